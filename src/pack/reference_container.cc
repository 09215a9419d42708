#include "pack/reference_container.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <new>
#include <optional>

#include "container/record_reader.h"
#include "demux/demultiplexer.h"
#include "pack/ogg_input.h"
#include "platform/console.h"
#include "util/byte_buffer.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

// Why the reference could not be read, errno saying what failed.
std::string unreadable() { return std::string("cannot be read: ") + std::strerror(errno); }

// What the demultiplexer hands the reference's records to: it notes where
// each lies and names each stream's codec from its first payload, the only
// one it reads.
class ReferenceSink;
using ReferenceDemultiplexer = Demultiplexer<ReferenceSink>;

class ReferenceSink {
 public:
  struct Stream {
    uint32_t number = 0;
    ReferenceStream facts;
  };
  using Handle = Stream*;
  static constexpr uint32_t kInPlacePayloadBytes = 0;

  ReferenceSink(const RecordReader& reader, ReferenceContainer* container, bool indexRecords)
      : reader_(reader), container_(container), indexRecords_(indexRecords) {}

  Handle beginStream(size_t number) {
    return &streams_.emplace_back(Stream{static_cast<uint32_t>(number), {}});
  }
  bool needsPayload(Handle stream) const { return stream->facts.records == 0; }
  // The demultiplexer never asks for more than kMaxPayloadBytes.
  uint8_t* payloadSlot(Handle, uint32_t) { return payload_.data(); }
  bool writeRecord(Handle stream, const RecordHeader& header) {
    return writeRecordFrom(stream, header, payload_.data());
  }
  bool writeRecordFrom(Handle stream, const RecordHeader& header, const uint8_t* payload) {
    if (stream->facts.records == 0) {
      stream->facts.codec = identifyCodec(payload, header.payloadLength);
    }
    // The demultiplexer binds a stream after handing over the record that
    // completes its run: the last one handed over while it is unbound.
    const ReferenceDemultiplexer::Stream* bound = demultiplexer_->registry().find(header.streamId);
    if (bound == nullptr || bound->handle != stream) {
      stream->facts.boundAfter = static_cast<uint32_t>(stream->facts.records);
    }
    ++stream->facts.records;
    if (!indexRecords_) return true;
    // Past what a run keeps count of, the index is not built on.
    if (container_->records.size() == kMaxReferenceRecords) {
      tooLarge_ = true;
      return false;
    }
    // The payload has just been passed, and follows its header directly.
    container_->records.push_back({reader_.offset() - header.payloadLength - kRecordHeaderBytes,
                                   header.payloadLength, stream->number, header.granule,
                                   header.streamId});
    container_->headers.push_back(
        {header.sequenceNumber, header.firstFlag != 0, header.lastFlag != 0});
    return true;
  }
  bool close(Handle) { return true; }
  bool confirmOutputs() { return true; }
  // Never asked for: only an index too large fails, which the reading says.
  std::string failureMessage() const { return "error reading the reference"; }
  bool tooLarge() const { return tooLarge_; }

  const std::deque<Stream>& streams() const { return streams_; }
  // The demultiplexer that hands the records over, which says which streams
  // are bound.
  void watch(const ReferenceDemultiplexer& demultiplexer) { demultiplexer_ = &demultiplexer; }

 private:
  const RecordReader& reader_;
  const ReferenceDemultiplexer* demultiplexer_ = nullptr;
  ReferenceContainer* container_;
  bool indexRecords_;
  bool tooLarge_ = false;
  ByteBuffer payload_{kMaxPayloadBytes};
  std::deque<Stream> streams_;
};

}  // namespace

bool ReferenceContainer::headerMatches(size_t i, const uint8_t* bytes) const {
  const RecordHeader header = decodeRecordHeader(bytes);
  const ReferenceRecord& record = records[i];
  const IndexedHeader& indexed = headers[i];
  return header.streamId == record.streamId && header.sequenceNumber == indexed.sequenceNumber &&
         header.payloadLength == record.payloadLength && header.granule == record.granule &&
         (header.firstFlag != 0) == indexed.firstFlag && (header.lastFlag != 0) == indexed.lastFlag;
}

bool readReferenceContainer(std::FILE* file, const std::string& path, ReferenceContainer* container,
                            std::string* error, bool indexRecords) {
  const std::optional<FileFacts> opened = factsOf(file);
  if (!opened) {
    *error = unreadable();
    return false;
  }
  container->opened = *opened;
  // The extractor's lines are not pack's to print; its outcome is kept.
  Console silent(nullptr);
  RecordReader reader(file, silent);
  // Only the first payload of each stream is read.
  reader.allowSkipping();
  if (!reader.prime()) {
    *error = "cannot be read";
    return false;
  }
  ReferenceSink sink(reader, container, indexRecords);
  ReferenceDemultiplexer demultiplexer(reader, path, silent, sink);
  sink.watch(demultiplexer);
  demultiplexer.run();
  if (reader.inputEnd() == RecordReader::InputEnd::kReadError) {
    *error = "cannot be read";
    return false;
  }
  const DemuxOutcome& outcome = demultiplexer.outcome();
  // Pack's own run out of memory, not marrowgate's.
  if (outcome.kind == OutcomeKind::kOutOfMemory) throw std::bad_alloc();
  if (sink.tooLarge()) {
    *error =
        "more records than pack takes in one run (" + withThousands(kMaxReferenceRecords) + ")";
    return false;
  }
  // Held as the run goes on, without the room they grew into.
  container->records.shrink_to_fit();
  container->headers.shrink_to_fit();
  if (outcome.exitStatus != 0) {
    *error = "marrowgate would not extract it whole: " + outcome.message;
    const std::string location = outcomeLocation(outcome, reader.bytesTaken());
    if (!location.empty()) *error += ", " + location;
    return false;
  }
  container->size = reader.bytesTaken();
  // Every byte of the file is the index's: one that grew or shrank as it
  // was read holds bytes the index never saw, or lacks some it did.
  if (container->size != container->opened.size) {
    *error = kReferenceChanged;
    return false;
  }
  for (const ReferenceSink::Stream& stream : sink.streams()) {
    container->streams.push_back(stream.facts);
  }
  for (const auto& [streamId, stream] : demultiplexer.registry()) {
    container->streams[stream->number].streamId = streamId;
  }
  return true;
}

std::string checkWrittenContainer(std::FILE* file, const std::string& path,
                                  const std::vector<WrittenStream>& streams) {
  ReferenceContainer written;
  std::string error;
  // Its streams' counts are all the check needs: a record each would take
  // more memory than the run held to write it.
  if (!readReferenceContainer(file, path, &written, &error, false)) return error;
  if (written.streams.size() != streams.size()) {
    return "marrowgate would give back " + counted(written.streams.size(), "stream") + ", not " +
           std::to_string(streams.size());
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    const ReferenceStream& stream = written.streams[i];
    if (stream.streamId != streams[i].streamId || stream.records != streams[i].records) {
      return "marrowgate would give back stream " + std::to_string(i) + " as stream 0x" +
             hex(stream.streamId) + " of " + counted(stream.records, "record") + ", not stream 0x" +
             hex(streams[i].streamId) + " of " + std::to_string(streams[i].records);
    }
  }
  return {};
}

bool referenceUnchanged(std::FILE* file, const ReferenceContainer& container, std::string* error) {
  const std::optional<FileFacts> now = factsOf(file);
  if (!now) {
    *error = unreadable();
    return false;
  }
  const FileFacts& opened = container.opened;
  if (now->identity != opened.identity || now->size != opened.size ||
      now->modified != opened.modified) {
    *error = kReferenceChanged;
    return false;
  }
  return true;
}

double granuleRate(const CodecFacts& codec) {
  return codecTraits(codec.codec).granuleCountsSamples ? codec.sampleRate : 0;
}

}  // namespace marrowgate
