#include "pack/container_layout.h"

#include <algorithm>

#include "container/record_header.h"
#include "platform/interruption.h"

namespace marrowgate {

namespace {

// Calls `visit` with each record's source in order, until it returns false;
// false then. The order is not held: a run may have a million records.
template <typename Visit>
bool visitRecords(const std::vector<size_t>& packetCounts, bool interleave, Visit visit) {
  if (!interleave) {
    for (size_t stream = 0; stream < packetCounts.size(); ++stream) {
      for (size_t packet = 0; packet < packetCounts[stream]; ++packet) {
        if (!visit(RecordSource{stream, packet})) return false;
      }
    }
    return true;
  }
  for (size_t stream = 0; stream < packetCounts.size(); ++stream) {
    for (size_t packet = 0; packet < kBindingRunRecords; ++packet) {
      if (!visit(RecordSource{stream, packet})) return false;
    }
  }
  const size_t longest =
      packetCounts.empty() ? 0 : *std::max_element(packetCounts.begin(), packetCounts.end());
  for (size_t packet = kBindingRunRecords; packet < longest; ++packet) {
    for (size_t stream = 0; stream < packetCounts.size(); ++stream) {
      if (packet < packetCounts[stream] && !visit(RecordSource{stream, packet})) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<RecordSource> recordOrder(const std::vector<size_t>& packetCounts, bool interleave) {
  std::vector<RecordSource> order;
  visitRecords(packetCounts, interleave, [&](const RecordSource& source) {
    order.push_back(source);
    return true;
  });
  return order;
}

bool writeContainer(std::FILE* output, const std::vector<PackedStream>& streams, bool interleave,
                    std::string* readError) {
  std::vector<size_t> packetCounts;
  for (const PackedStream& stream : streams) packetCounts.push_back(stream.size());
  PacketReader reader;
  std::vector<uint8_t> payload;
  const bool written = visitRecords(packetCounts, interleave, [&](const RecordSource& source) {
    // A run asked to stop leaves its container unfinished.
    if (interruption() != 0) return false;
    const PackedStream& stream = streams[source.stream];
    if (!reader.read(stream.stream, source.packet, &payload, readError)) return false;
    RecordHeader header;
    header.streamId = stream.streamId;
    header.payloadLength = static_cast<uint32_t>(payload.size());
    header.firstFlag = source.packet == 0 ? 1 : 0;
    header.lastFlag = source.packet + 1 == stream.size() ? 1 : 0;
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
    return true;
  });
  // Read for the last time: what was written is what was read only if no
  // input changed meanwhile.
  return written && reader.close(readError);
}

}  // namespace marrowgate
