// SurveySink is what marrowgate-info's Demultiplexer hands its records to:
// it gathers each stream's statistics, and names its codec from the first
// packet, but never writes a file. The few payloads it looks at are read
// into one scratch buffer shared by all streams; the others are skipped.

#ifndef MARROWGATE_INFO_SURVEY_SINK_H_
#define MARROWGATE_INFO_SURVEY_SINK_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "codec/codecs.h"
#include "container/record_header.h"
#include "container/record_reader.h"
#include "ogg/page_builder.h"
#include "util/byte_buffer.h"

namespace marrowgate {

struct StreamStats {
  CodecFacts codec;  // from the stream's first packet
  uint64_t records = 0;
  uint64_t payloadBytes = 0;
  // Whether its last page, the one with the end-of-stream flag, was accepted.
  bool complete = false;
  // The granule positions of the first and last audio records that carry
  // one (every record's, when the codec's headers are not known), and where
  // the audio starts: the first position less the samples of its packet.
  // A stream cut from a longer one, or a live capture, starts anywhere.
  bool hasGranule = false;
  uint32_t firstGranule = 0;
  uint32_t lastGranule = 0;
  uint32_t startGranule = 0;
  // What marrowgate does not interpret, which a copy keeps: the records whose
  // header carries a nonzero word at offset 0, 20 or 28 or nonzero low bits
  // in its tag word, and the filler words before its records.
  uint64_t recordsWithHeaderWords = 0;
  uint64_t fillerWords = 0;
};

class SurveySink {
 public:
  using Handle = StreamStats*;
  // Every payload that lies whole in the reader's block is looked at there.
  static constexpr uint32_t kInPlacePayloadBytes = 0;

  // Reads the header words and offsets of the records from `reader`, which
  // must keep the words (RecordReader::keepHeaderWords).
  explicit SurveySink(const RecordReader& reader) : reader_(reader) {}

  Handle beginStream(size_t) { return &streams_.emplace_back(); }
  // Only the first packet, which names the codec, and the first audio one,
  // whose samples tell where the audio starts, are looked at.
  bool needsPayload(Handle stats) const {
    return stats->records == 0 ||
           (!stats->hasGranule && stats->records >= stats->codec.headerPackets);
  }
  // The demultiplexer never asks for more than kMaxPayloadBytes.
  uint8_t* payloadSlot(Handle, uint32_t) { return payload_.data(); }
  bool writeRecord(Handle stats, const RecordHeader& header) {
    return writeRecordFrom(stats, header, payload_.data());
  }
  bool writeRecordFrom(Handle stats, const RecordHeader& header, const uint8_t* payload) {
    if (stats->records == 0) stats->codec = identifyCodec(payload, header.payloadLength);
    // Records are handed over in file order, the payload just passed, and
    // only filler words stand between two records.
    const uint64_t end = reader_.offset();
    const uint64_t headerOffset = end - header.payloadLength - kRecordHeaderBytes;
    stats->fillerWords += (headerOffset - previousEnd_) / kFillerWordBytes;
    previousEnd_ = end;
    if (anyWordSet(reader_.headerWords())) ++stats->recordsWithHeaderWords;
    const bool audio = stats->records >= stats->codec.headerPackets;
    ++stats->records;
    stats->payloadBytes += header.payloadLength;
    if (header.lastFlag != 0) stats->complete = true;
    if (audio && header.granule != kNoGranule) {
      if (!stats->hasGranule) {
        stats->firstGranule = header.granule;
        const uint32_t samples =
            firstAudioPacketSamples(stats->codec.codec, payload, header.payloadLength);
        stats->startGranule = header.granule - std::min(header.granule, samples);
      }
      stats->hasGranule = true;
      stats->lastGranule = header.granule;
    }
    return true;
  }
  bool close(Handle) { return true; }
  bool confirmOutputs() { return true; }
  // Never asked for: nothing here fails.
  std::string failureMessage() const { return "error surveying"; }

  // Every stream begun, in order.
  const std::deque<StreamStats>& streams() const { return streams_; }

 private:
  const RecordReader& reader_;
  uint64_t previousEnd_ = 0;  // where the last record handed over ends
  ByteBuffer payload_{kMaxPayloadBytes};
  std::deque<StreamStats> streams_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_INFO_SURVEY_SINK_H_
