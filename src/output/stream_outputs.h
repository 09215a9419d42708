// StreamOutputs owns the writers of every stream of a run and shares two
// scarce things among them: memory for gathering pages, and open files.
//
// Memory: all writers draw their buffers from one budget. A writer's buffer
// starts empty and grows with what it gathers, up to kMaxWriterBufferBytes,
// after which it writes out its pages and starts filling it again. A stream
// that ends leaves its buffer as the spare, and a writer that has none takes
// that when it is large enough, so that streams that follow one another grow
// one buffer once, not each its own from the smallest. When the budget is
// spent, buffers holding nothing are given up first, then the writers
// holding the most gathered bytes write them out and give up theirs, until
// half the budget is free again. Memory thus stays bounded whatever the
// number of streams and the size of the input.
//
// Open files: at most `openFiles` outputs have their file open at once (and
// fewer when the system refuses one sooner). Opening another closes the one
// left unused the longest, after writing out what it gathered; it is opened
// again, to append, when it next has pages to write. A stream's pages are
// all written out as soon as its last page is; its file stays open, and so
// the run's own (see OutputFile), until it is closed for good, or until
// another needs its place.
//
// Memory the system will not give, below the budget, is made up for by
// writing out and giving up the other writers' buffers; when even that does
// not do, the run is out of memory, and every page gathered so far can
// still be written out.
//
// Outputs are named after one prefix, by their stream's number, and each is
// announced on the console as it is created (output_names.h).
//
// Every failure to create, write or close a file, or to find it as it was
// left, is remembered with the output's name; the writer concerned is
// abandoned and never written again.
//
// Once the run is over, every writer is closed, each file checked as it is
// closed, and only then is every output checked again by its name
// (confirmOutputs), so that no output changes unseen between its own close
// and the end of the run.
//
// A page goes one way: the Demultiplexer hands the record to StreamOutputs,
// its sink; the stream's StreamWriter builds the page in its buffer;
// StreamOutputs writes the gathered pages to the stream's OutputFile, which
// the OpenFileCache holds open.
//
// A full buffer is written on another thread (see WriteBehind) while the
// writer gathers again in another buffer, one that an earlier such write gave
// back; a few such writes may be on their way, to two files at once. Each
// output's writes go to one thread, chosen by its number, so that outputs
// that take turns are written at once. An output found holding more than a
// full buffer when it is created is emptied there too, ahead of its pages,
// and told as not created when that fails. Everything else that touches a
// file, and every call that could tell the run's outcome (a stream begun, a
// stream closed, the outputs confirmed, settle()), first waits for them, and
// a failure among them is reported there as the failure of its own output. So the
// run learns of a failed write before it announces another output or tells
// any outcome, and the files hold whole pages either way. A large payload is
// copied into the buffer too while there is a thread to write it; without
// one it leaves from where it was read.

#ifndef MARROWGATE_OUTPUT_STREAM_OUTPUTS_H_
#define MARROWGATE_OUTPUT_STREAM_OUTPUTS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "container/record_header.h"
#include "output/open_file_cache.h"
#include "output/stream_writer.h"
#include "output/write_behind.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/owned_files.h"
#include "util/byte_buffer.h"

namespace marrowgate {

// The most bytes any one writer gathers before writing them out.
constexpr size_t kMaxWriterBufferBytes = 1024 * 1024;
// The smallest buffer a writer is given.
constexpr size_t kMinWriterBufferBytes = 1024;
// The memory all writers' buffers may take together. It must leave room for
// several of the largest buffers.
constexpr size_t kDefaultBufferBudgetBytes = 8 * 1024 * 1024;
// More outputs than a run can ever have, and so more files than it can ever
// have open: 8,191 bound streams and one new one.
constexpr size_t kMaxOpenOutputs = 8192;

struct OutputLimits {
  size_t bufferBudgetBytes = kDefaultBufferBudgetBytes;
  size_t openFiles = kMaxOpenOutputs;
};

// The limits for this process, for a run on an input of `inputBytes` (0 when
// not known). Raises its limit on open files as far as useful and allowed,
// and leaves a handful of descriptors for the console, the input and the
// platform. Makes room for them all in the table of descriptors too, which
// must be done before a second thread starts, reading the input ahead or
// writing the outputs (reserveDescriptorTable), unless the input fits in
// the reader's first block: such a run starts no thread, and grows the
// table at no cost.
OutputLimits processOutputLimits(uint64_t inputBytes);

class StreamOutputs {
 public:
  // The Demultiplexer's sink (see demultiplexer.h): a stream is its writer.
  using Handle = StreamWriter*;
  // A payload of this many bytes or more that lies whole in the reader's
  // block is written from there, in its own write call, rather than copied
  // into the stream's buffer: the copy would cost more than the call.
  static constexpr uint32_t kInPlacePayloadBytes = 16 * 1024;

  // Names the outputs after `prefix` and announces them on `console`. No
  // output may be the file `input`, the run's input, when given; one that
  // is fails to be created.
  StreamOutputs(std::string prefix, Console& console, const OutputLimits& limits = {},
                std::optional<FileIdentity> input = std::nullopt);
  // The same for a run of many inputs: no output may be one of `owned`,
  // the run's own files, which each output joins as it is created.
  StreamOutputs(std::string prefix, Console& console, const OutputLimits& limits,
                OwnedFiles& owned);

  StreamOutputs(const StreamOutputs&) = delete;
  StreamOutputs& operator=(const StreamOutputs&) = delete;

  // Announces the output of the stream numbered `number`, then starts its
  // writer and creates its file, emptying one that exists. nullptr when that
  // fails; see failure().
  StreamWriter* beginStream(size_t number);

  // Every payload becomes a page.
  static constexpr bool needsPayload(Handle) { return true; }

  // Where the next page's `payloadLength` payload bytes go in `writer` (at
  // most kMaxPayloadBytes). May write out pages to make room; nullptr when
  // that fails.
  uint8_t* payloadSlot(StreamWriter* writer, uint32_t payloadLength) {
    if (writer->hasRoomFor(payloadLength)) return writer->payloadSlot(payloadLength);
    return makeRoom(*writer, payloadLength) ? writer->payloadSlot(payloadLength) : nullptr;
  }

  // Completes the page placed in payloadSlot(). After the stream's last page,
  // writes everything out. False when that fails.
  bool writeRecord(StreamWriter* writer, const RecordHeader& header) {
    writer->writeRecord(header);
    return header.lastFlag == 0 || finish(*writer);
  }

  // Writes the gathered pages and then the page of `header`, whose payload
  // lies at `payload`, straight to the file, without gathering it, unless
  // there is a thread to write it: it is then gathered like any other.
  // After the stream's last page, writes everything out. False when that
  // fails.
  bool writeRecordFrom(StreamWriter* writer, const RecordHeader& header, const uint8_t* payload);

  // Writes out what `writer` gathered and closes its file for good. False
  // when that fails, or when the file does not hold exactly what the run
  // wrote into it. Closing a closed or abandoned writer succeeds.
  bool close(StreamWriter* writer);

  // Once every writer is closed: whether every output created is still at
  // its name, the file the run created, as its close left it. False, and
  // the first one that is not remembered as failed, when one is not.
  bool confirmOutputs();

  // Waits for the pages being written on other threads: false when
  // they failed to land, which is then the last failure.
  bool settle();

  struct Failure {
    enum class Kind { kCreating, kOverwriting, kWriting, kOutOfMemory };
    Kind kind = Kind::kWriting;
    std::string output;        // the output's name; empty when out of memory
    bool partialPage = false;  // a write failed and could not be taken back
    OwnedFile owned;           // kOverwriting: the run's file at the output's name
    int systemError = 0;       // of creating: the system's reason, when it gave one
  };
  // The last failure.
  const Failure& failure() const { return failure_; }
  // The line that reports the last failure.
  std::string failureMessage() const;

  // The name of `writer`'s output.
  const std::string& outputNameOf(const StreamWriter* writer) const {
    return files_.name(writer->output());
  }

  // The bytes `writer` has written whole into its file so far.
  uint64_t writtenBytes(const StreamWriter* writer) const {
    return files_.length(writer->output());
  }

  // Bytes of buffer the writers hold together, with the spare one.
  size_t bufferBytes() const { return spent_; }
  // Outputs whose file is open now.
  size_t openFiles() const { return files_.size(); }

 private:
  // Writes out or grows `writer`'s buffer until the page of a
  // `payloadLength` payload fits. False when writing fails.
  bool makeRoom(StreamWriter& writer, uint32_t payloadLength);
  // Frees buffers until at most `spentBytes` are spent, never `requester`'s.
  bool relieveBudget(const StreamWriter& requester, size_t spentBytes);
  void releaseBuffer(StreamWriter& writer);

  // Writes the pages `writer` gathered to its file, opening it if need be.
  bool writeOut(StreamWriter& writer);
  // The same, on another thread where there is one.
  bool writeOutBehind(StreamWriter& writer);
  // Waits for the oldest write handed to another thread, keeps its
  // buffer or gives it up, and abandons its writer when it failed: false then.
  bool collectWrite();
  // Keeps the larger of `bytes` and the spare buffer, giving the other up.
  void keepSpare(ByteBuffer bytes);
  // After the stream's last page: writes out its pages, and keeps its
  // buffer as the spare or gives it up.
  bool finish(StreamWriter& writer);
  // Writes the pages `writer` gathered to its open `file`; on failure
  // abandons the writer.
  bool writeGathered(StreamWriter& writer, OutputFile& file);
  // Makes sure `writer`'s file is open, closing others if need be, and
  // returns it; nullptr when that fails.
  OutputFile* open(StreamWriter& writer);
  // `writer`'s `file`, just created, once it is emptied or on its way to be,
  // on a writing thread; nullptr when that fails.
  OutputFile* emptyBehind(StreamWriter& writer, OutputFile& file);
  // Writes out the pages of the output whose file was used the longest ago
  // and closes it, to make room for another.
  bool closeLeastRecentlyUsed();

  // Abandons `writer` and remembers why: for kOverwriting, the run's file
  // `owned` at its name. Always false.
  bool fail(StreamWriter& writer, Failure::Kind kind, OwnedFile owned = {});
  // Remembers that memory ran out. Always false.
  bool failOutOfMemory();

  std::string prefix_;
  Console& console_;
  OwnedFiles ownInput_;               // the run's files, unless the run keeps them: its input alone
  std::deque<StreamWriter> writers_;  // by output; never moved
  std::vector<StreamWriter*> holders_;  // relieveBudget's, with room for every writer
  OpenFileCache files_;
  size_t budget_;
  size_t spent_ = 0;  // every buffer, the one being written from included
  Failure failure_;
  // A buffer given back by a writing thread or left by a finished stream,
  // for the next writer that hands its own over or has none; counted in
  // spent_.
  ByteBuffer spare_;
  // Destroyed before the files, it lets the writes handed over end first.
  WriteBehind behind_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_OUTPUT_STREAM_OUTPUTS_H_
