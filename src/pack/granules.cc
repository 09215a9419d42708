#include "pack/granules.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "util/number_format.h"

namespace marrowgate {

bool assignGranules(const std::vector<PacketTiming>& packets, std::vector<int64_t>* granules,
                    std::string* error) {
  granules->assign(packets.size(), 0);
  bool known = false;
  int64_t position = 0;  // where the last packet with a position ends
  // The packets at the start before any position is known: those from
  // `pendingFrom` to the one being read that are not headers, which may
  // be a million.
  std::optional<size_t> pendingFrom;
  for (size_t i = 0; i < packets.size(); ++i) {
    const PacketTiming& packet = packets[i];
    // Only -1, for none, may stand below 0; a damaged page can say anything.
    if (packet.pageGranule < -1) {
      *error = "packet " + std::to_string(i) + " ends on a page with the negative granule " +
               "position " + std::to_string(packet.pageGranule);
      return false;
    }
    if (packet.header) continue;
    const bool pageIsItsOwn = packet.endsPage && packet.pageGranule != -1;
    if (known) {
      if (packet.duration > std::numeric_limits<int64_t>::max() - position) {
        *error = "packet " + std::to_string(i) + " ends past the largest granule position";
        return false;
      }
      position += packet.duration;
      if (pageIsItsOwn) {
        position = packet.pageGranule;
      } else if (packet.pageGranule != -1) {
        position = std::min(position, packet.pageGranule);
      }
      (*granules)[i] = position;
      continue;
    }
    if (!pendingFrom) pendingFrom = i;
    if (!pageIsItsOwn) continue;
    int64_t end = packet.pageGranule;
    for (size_t j = i + 1; j-- > *pendingFrom;) {
      if (packets[j].header) continue;
      (*granules)[j] = end;
      end -= packets[j].duration;
    }
    // A stream whose first position is on its last page, as a short sound's
    // all on one page: that position trims its end, and the stream starts
    // at 0, counted forward.
    if (end < 0 && i + 1 == packets.size()) {
      int64_t forward = 0;
      for (size_t j = *pendingFrom; j <= i; ++j) {
        if (packets[j].header) continue;
        forward += packets[j].duration;
        (*granules)[j] = std::min(forward, packet.pageGranule);
      }
      end = 0;
    }
    // What comes before 0 is to be trimmed by the decoder, which it does only
    // to the packets of the first page as they were paged.
    if (end < 0) {
      *error = "starts " + counted(static_cast<uint64_t>(-end), "sample") +
               " before granule position 0, trimmed by its first page; laid out one "
               "packet per page it would not be";
      return false;
    }
    pendingFrom.reset();
    known = true;
    position = packet.pageGranule;
  }
  if (pendingFrom) {
    *error = "packet " + std::to_string(*pendingFrom) + " ends on no page with a granule position";
    return false;
  }
  return true;
}

}  // namespace marrowgate
