/*
 * Turns packed streams into one container file. recordOrder decides the sequence from the packet
 * counts alone, and writeContainer walks that sequence, building each record's header from the
 * packet's place in its stream and writing header and payload back to back.
 */
#include "pack/container_layout.h"

#include <algorithm>

#include "container/record_header.h"
#include "platform/interruption.h"

namespace marrowgate {

std::vector<RecordSource> recordOrder(const std::vector<size_t>& packetCounts, bool interleave) {
  std::vector<RecordSource> order;
  if (!interleave) {
    for (size_t stream = 0; stream < packetCounts.size(); ++stream) {
      for (size_t packet = 0; packet < packetCounts[stream]; ++packet) {
        order.push_back({stream, packet});
      }
    }
    return order;
  }
  for (size_t stream = 0; stream < packetCounts.size(); ++stream) {
    // The counts are not consulted here: a stream of fewer than kBindingRunRecords packets would
    // yield records for packets it does not have.
    for (size_t packet = 0; packet < kBindingRunRecords; ++packet)
      order.push_back({stream, packet});
  }
  // max_element returns end() for an empty list, which must not be dereferenced.
  const size_t longest =
      packetCounts.empty() ? 0 : *std::max_element(packetCounts.begin(), packetCounts.end());
  for (size_t packet = kBindingRunRecords; packet < longest; ++packet) {
    for (size_t stream = 0; stream < packetCounts.size(); ++stream) {
      // Streams that have run out drop out of the turn: counts 13 and 15 end with packets 13 and
      // 14 of stream 1, one after the other.
      if (packet < packetCounts[stream]) order.push_back({stream, packet});
    }
  }
  return order;
}

bool writeContainer(std::FILE* output, const std::vector<PackedStream>& streams, bool interleave) {
  std::vector<size_t> packetCounts;
  for (const PackedStream& stream : streams) packetCounts.push_back(stream.payloads.size());
  for (const RecordSource& source : recordOrder(packetCounts, interleave)) {
    // A run asked to stop leaves its container unfinished.
    if (interruption() != 0) return false;
    const PackedStream& stream = streams[source.stream];
    const std::vector<uint8_t>& payload = stream.payloads[source.packet];
    RecordHeader header;
    header.streamId = stream.streamId;
    header.payloadLength = static_cast<uint32_t>(payload.size());
    header.firstFlag = source.packet == 0 ? 1 : 0;
    header.lastFlag = source.packet + 1 == stream.payloads.size() ? 1 : 0;
    // granules is indexed in step with payloads and must be at least as long.
    header.granule = stream.granules[source.packet];
    header.sequenceNumber = static_cast<uint32_t>(source.packet);
    uint8_t bytes[kRecordHeaderBytes];
    encodeRecordHeader(bytes, header);
    // An empty payload has no data() to hand to fwrite.
    if (std::fwrite(bytes, 1, sizeof(bytes), output) != sizeof(bytes) ||
        (!payload.empty() &&
         std::fwrite(payload.data(), 1, payload.size(), output) != payload.size())) {
      return false;
    }
  }
  // fwrite may still hold bytes in its buffer, so a later flush or close of output can fail even
  // after true.
  return true;
}

}  // namespace marrowgate
