// Reads a whole Ogg file with libogg into its logical streams, each a list of
// packets, in the order the streams begin. Any paging is accepted, and
// multiplexed and chained streams alike; what makes the file unusable is
// refused with a message: bytes that are not Ogg pages (a page whose CRC is
// wrong among them, named as such when it is the first), a page missing from
// a stream's sequence, a stream without its first page or without one marked
// as its end, a last page on which no packet ends, and a file cut inside a
// page.
//
// Every packet is kept in memory, up to kMaxPayloadBytes each: a larger one
// is refused as soon as it is complete.

#ifndef MARROWGATE_PACK_OGG_INPUT_H_
#define MARROWGATE_PACK_OGG_INPUT_H_

#include <ogg/ogg.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace marrowgate {

struct OggPacket {
  std::vector<uint8_t> bytes;
  // The granule position of the page the packet ends on; -1 when it has none.
  int64_t pageGranule = -1;
  // Whether the packet is the last to end on its page, the one the page's
  // granule position belongs to.
  bool endsPage = false;
};

// `packet`, the stream's packet numbered `number`, as libvorbis takes one:
// a view of its bytes, which libvorbis only reads, with no granule position.
ogg_packet packetView(const OggPacket& packet, size_t number);

struct OggLogicalStream {
  uint32_t serial = 0;
  std::vector<OggPacket> packets;
};

// Reads the Ogg file `path` and appends its logical streams to `streams`.
// False, with `error` saying what is wrong (without the path), when it cannot
// be read or holds anything but whole, unbroken logical streams.
bool readOggFile(const std::string& path, std::vector<OggLogicalStream>* streams,
                 std::string* error);

// The same for the file open for reading at `input`, whose first bytes,
// already read from it, are `head` (at most 64 KiB).
bool readOggFile(std::FILE* input, std::string_view head, std::vector<OggLogicalStream>* streams,
                 std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_OGG_INPUT_H_
