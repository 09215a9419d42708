// Lays packed streams out as a media stream container, one record per packet.
//
// marrowgate binds a new stream only after kBindingRunRecords (13)
// consecutive records of it, and
// only bound streams may be interleaved, so every stream's first 13 records
// stand in one run. By default streams follow one another whole. Interleaved,
// the first 13 records of each stream come stream after stream, and then the
// remaining records round robin, one of each stream in turn.

#ifndef MARROWGATE_PACK_CONTAINER_LAYOUT_H_
#define MARROWGATE_PACK_CONTAINER_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demux/demultiplexer.h"
#include "pack/ogg_input.h"

namespace marrowgate {

// One stream ready for the container: its packets, read from where they
// lie as each record is written, and their granule positions, already
// checked to fit a record.
struct PackedStream {
  uint16_t streamId = 0;
  OggLogicalStream stream;
  std::vector<uint32_t> granules;

  size_t size() const { return stream.packets.size(); }
};

// Where each record comes from.
struct RecordSource {
  size_t stream;
  size_t packet;
  bool operator==(const RecordSource&) const = default;
};

// The order of the records of streams of `packetCounts` packets each (every
// one at least kBindingRunRecords).
std::vector<RecordSource> recordOrder(const std::vector<size_t>& packetCounts, bool interleave);

// Writes the container of `streams` to `output`. False when writing fails
// or a signal asks the run to stop (interruption.h), or, with `readError`
// saying why, when a packet cannot be read back from its input as it was.
bool writeContainer(std::FILE* output, const std::vector<PackedStream>& streams, bool interleave,
                    std::string* readError);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_CONTAINER_LAYOUT_H_
