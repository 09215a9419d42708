// FileMapping lays a regular file that is open for reading into memory,
// read-only, so that its bytes are used where the system caches them instead
// of being copied out by reads. Where the system maps no files for this
// program (Windows, a browser, whose mapping would copy the whole file in) or
// refuses this one, nothing is mapped and the file is read as ever.
//
// Touching a mapped byte the system cannot read (a read error, or a file cut
// short since it was mapped) would end the process with a signal, and the
// bytes of a file cut short within a page read as zeros. So bytes are
// touched only once load() has brought them in and found the file still long
// enough, which answers such a failure with false instead. A mapping whose
// loads the system cannot check (a kernel before Linux 5.14, an emulator) is
// refused. What a load cannot guard: the file cut short by another process
// after the load, before the bytes are used.
//
// Bytes the reader is done with are let go (release), so that the memory the
// mapping holds is that of the few blocks in use, not of the whole file.

#ifndef MARROWGATE_PLATFORM_FILE_MAPPING_H_
#define MARROWGATE_PLATFORM_FILE_MAPPING_H_

#include <cstddef>
#include <cstdint>

namespace marrowgate {

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { unmap(); }

  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps the first `length` bytes of the regular file open for reading at
  // `descriptor`, which must hold at least that many. False, with nothing
  // mapped, when the system cannot map it or check its loads.
  bool map(int descriptor, uint64_t length);
  bool mapped() const { return bytes_ != nullptr; }
  const uint8_t* bytes() const { return bytes_; }
  uint64_t length() const { return length_; }

  // Brings the `count` bytes at `offset` into memory, so that they can be
  // touched. False when the system cannot read them, or they lie past the
  // file's end now.
  bool load(uint64_t offset, size_t count);
  // Lets go of the memory of the bytes before `offset`, which are not
  // touched again.
  void release(uint64_t offset);
  void unmap();

 private:
  uint8_t* bytes_ = nullptr;
  uint64_t length_ = 0;
  uint64_t released_ = 0;  // the bytes let go, a whole number of pages
  int descriptor_ = -1;
};

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_FILE_MAPPING_H_
