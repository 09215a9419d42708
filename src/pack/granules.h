// The granule position each packet of a stream would carry on a page of its
// own, which is what a container record holds.
//
// On a page holding several packets, the page's granule position belongs to
// the last packet that ends on it; the packets before it have none. Each of
// those gets the position it ends at, counted from packet durations:
//
//   - after a packet whose position is known, forward: that position plus the
//     durations of the packets since, but never past the granule position of
//     the page the packet ends on, where a stream's end may be trimmed;
//   - at the start of the stream, where nothing is known yet, backward from
//     the first page that has a granule position: that position less the
//     durations of the packets after it on the page. A stream that starts
//     before 0 this way, its first page trimming samples from its start,
//     cannot be laid out one packet per page and is refused, unless that
//     page is its last: then the position trims the end, and the stream is
//     counted forward from 0 as a short sound all on one page is.
//
// Header packets get granule position 0.

#ifndef MARROWGATE_PACK_GRANULES_H_
#define MARROWGATE_PACK_GRANULES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace marrowgate {

// 16 bytes: a stream being laid out may have a million packets.
struct PacketTiming {
  int64_t pageGranule = -1;  // of the page it ends on; -1 when none
  int32_t duration = 0;      // samples the packet adds, in granule units (Opus's most, 5,760)
  bool header = false;
  bool endsPage = false;  // whether the page's granule position is its own
};

// The granule position of each of `packets`, in `granules`. False, with
// `error` naming the packet, when one cannot be had.
bool assignGranules(const std::vector<PacketTiming>& packets, std::vector<int64_t>* granules,
                    std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_GRANULES_H_
