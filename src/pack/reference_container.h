// The container marrowgate-pack --like makes a new one like: read once with
// marrowgate's own reader and demultiplexer, so that it is taken exactly as
// marrowgate takes it, into an index of where each record lies. Payloads
// are read again from the file when needed, never held.

#ifndef MARROWGATE_PACK_REFERENCE_CONTAINER_H_
#define MARROWGATE_PACK_REFERENCE_CONTAINER_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/codecs.h"
#include "container/record_header.h"
#include "pack/like_layout.h"
#include "pack/ogg_input.h"
#include "platform/file_identity.h"

namespace marrowgate {

struct ReferenceStream {
  uint16_t streamId = 0;  // the id marrowgate bound it to
  // The sequence number of the record after which marrowgate bound it.
  uint32_t boundAfter = 0;
  CodecFacts codec;  // from its first record
  uint64_t records = 0;
};

// What a reference that changed while it was read says: the one way the run
// learns it, whatever the check that caught it.
constexpr char kReferenceChanged[] = "changed while it was read";

// The words of a record's header that say where it belongs, beside those
// of ReferenceRecord, as the first reading found them: the bytes copied
// from the reference later must still say the same.
struct IndexedHeader {
  uint32_t sequenceNumber = 0;
  bool firstFlag = false;  // set, as marrowgate takes a nonzero flag
  bool lastFlag = false;
};

struct ReferenceContainer {
  uint64_t size = 0;                     // of the file, in bytes
  std::vector<ReferenceRecord> records;  // every record marrowgate takes, in file order
  std::vector<IndexedHeader> headers;    // of each of the records
  std::vector<ReferenceStream> streams;  // in output order
  // The file as it was opened, before its first byte was read: a file whose
  // facts differ later has changed since (file_identity.h).
  FileFacts opened;

  // Whether the 32 header bytes at `bytes` are those of record `i` as the
  // first reading found them.
  bool headerMatches(size_t i, const uint8_t* bytes) const;

  // Where the slot of record `i` starts: the end of the record before it, so
  // that the filler words between them belong to it.
  uint64_t slotBegin(size_t i) const { return i == 0 ? 0 : recordEnd(i - 1); }
  uint64_t recordEnd(size_t i) const {
    return records[i].headerOffset + kRecordHeaderBytes + records[i].payloadLength;
  }
  // Where the bytes after the last record, which belong to no stream, start.
  uint64_t tailBegin() const { return records.empty() ? 0 : recordEnd(records.size() - 1); }
};

// The records of a reference pack indexes at most: each costs about twice
// what a packet does (kMaxIndexedPackets), in the index and as the layout is
// planned and proved.
constexpr size_t kMaxReferenceRecords = kMaxIndexedPackets / 2;

// Reads the container `file`, a regular file named `path`, into
// `container`. False, with `error` saying why (without the path), when it
// cannot be read, changed while it was read, or marrowgate would not
// extract it whole: the error as marrowgate prints it, and where it
// happened. Without `indexRecords`, only its streams are kept, not where
// each record lies.
bool readReferenceContainer(std::FILE* file, const std::string& path, ReferenceContainer* container,
                            std::string* error, bool indexRecords = true);

// A stream a container just written must give back: the id it is bound to
// and how many records it has.
struct WrittenStream {
  uint16_t streamId = 0;
  uint64_t records = 0;
};

// Reads back the container just written to `file`, named `path`, as
// marrowgate would extract it. Empty when it would be extracted whole into
// exactly `streams`, in order; otherwise why not.
std::string checkWrittenContainer(std::FILE* file, const std::string& path,
                                  const std::vector<WrittenStream>& streams);

// Whether `file`, once the reference has been read from it for the last
// time, is still the file `container` indexed: the same identity, size and
// modification time as when it was opened. False, with `error` saying why,
// otherwise. A writer that puts the modification time back is caught only
// where the header words of a copied record changed (headerMatches).
bool referenceUnchanged(std::FILE* file, const ReferenceContainer& container, std::string* error);

// The granule units per second of a stream of `codec`; 0 when unknown.
double granuleRate(const CodecFacts& codec);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_REFERENCE_CONTAINER_H_
