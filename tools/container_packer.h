// ContainerPacker lays Ogg logical streams out as one media stream container,
// one record per page, so that marrowgate gives each stream back byte for
// byte. That is possible only for streams whose pages marrowgate would build
// the same way, so addStream() refuses any other: every page must hold
// exactly one whole packet, carry the stream's one serial number, number its
// pages from 0 without a gap, mark only its first page as the first and only
// its last page as the last, and have a granule position that fits the
// container's 32 bits.
//
// marrowgate binds a new stream only after 13 consecutive records of it, and
// only bound streams may be interleaved. So the container holds the first 13
// pages of each stream in one run, stream after stream, and then the
// remaining pages round robin. Stream n (from 0) gets stream id 0x10 * (n + 1).

#ifndef MARROWGATE_TOOLS_CONTAINER_PACKER_H_
#define MARROWGATE_TOOLS_CONTAINER_PACKER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "ogg_file.h"

namespace marrowgate::tools {

// How many consecutive records marrowgate needs to bind a new stream.
constexpr size_t kBindingRunRecords = 13;

class ContainerPacker {
 public:
  // Adds the pages of the logical stream read from `name` as the next stream.
  // False, with `error` naming `name` and what is wrong, when the stream
  // cannot be packed so that it comes back unchanged.
  bool addStream(const std::string& name, std::vector<OggPage> pages, std::string* error);

  // The container holding every stream added so far.
  std::vector<unsigned char> containerBytes() const;

 private:
  void appendRecord(size_t stream, size_t page, std::vector<unsigned char>* bytes) const;

  std::vector<std::vector<OggPage>> streams_;
};

}  // namespace marrowgate::tools

#endif  // MARROWGATE_TOOLS_CONTAINER_PACKER_H_
