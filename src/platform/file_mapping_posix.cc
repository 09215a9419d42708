#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/file_identity.h"
#include "platform/file_mapping.h"

namespace marrowgate {

namespace {

// Linux 5.14 and later; older kernels refuse it, and their mappings with it.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

uint64_t pageBytes() {
  static const uint64_t bytes = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

uint64_t wholePages(uint64_t bytes) {
  return (bytes + pageBytes() - 1) / pageBytes() * pageBytes();
}

}  // namespace

bool FileMapping::map(int descriptor, uint64_t length) {
  unmap();
#ifdef __EMSCRIPTEN__
  // A browser's mapping is a copy of the whole file in memory.
  (void)descriptor;
  (void)length;
  return false;
#else
  // One page more than the file's: it lies wholly past the end, where a
  // load must fail. One that does not (an older kernel, an emulator that
  // takes the advice and does nothing) would leave every load unchecked.
  if (length == 0 || length > SIZE_MAX / 2) return false;
  const uint64_t filePages = wholePages(length);
  void* address = ::mmap(nullptr, static_cast<size_t>(filePages + pageBytes()), PROT_READ,
                         MAP_SHARED, descriptor, 0);
  if (address == MAP_FAILED) return false;
  bytes_ = static_cast<uint8_t*>(address);
  length_ = length;
  released_ = 0;
  descriptor_ = descriptor;
  if (::madvise(bytes_ + filePages, static_cast<size_t>(pageBytes()), MADV_POPULATE_READ) == 0 ||
      errno != EFAULT) {
    unmap();
    return false;
  }
  // Read in order: the system reads further ahead, and drops what is behind.
  ::madvise(address, static_cast<size_t>(length), MADV_SEQUENTIAL);
  return true;
#endif
}

bool FileMapping::load(uint64_t offset, size_t count) {
  if (offset > length_ || count > length_ - offset) return false;
  if (count == 0) return true;
  const uint64_t start = offset / pageBytes() * pageBytes();
  if (::madvise(bytes_ + start, static_cast<size_t>(offset + count - start), MADV_POPULATE_READ) !=
      0) {
    return false;
  }
  // A file cut short within a page leaves that page, its bytes past the end
  // read as zeros.
  const std::optional<FileFacts> facts = factsOf(descriptor_);
  return facts && facts->size >= offset + count;
}

void FileMapping::release(uint64_t offset) {
  const uint64_t end = offset / pageBytes() * pageBytes();
  if (bytes_ == nullptr || end <= released_) return;
  // Only memory: the pages are read again from the file should they be
  // touched after all.
  ::madvise(bytes_ + released_, static_cast<size_t>(end - released_), MADV_DONTNEED);
  released_ = end;
}

void FileMapping::unmap() {
  if (bytes_ == nullptr) return;
  ::munmap(bytes_, static_cast<size_t>(wholePages(length_) + pageBytes()));
  bytes_ = nullptr;
  length_ = 0;
  released_ = 0;
}

}  // namespace marrowgate
