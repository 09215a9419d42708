// CommandLineDriver is the program's entry point: it prints the banner,
// checks the single argument, opens the container and runs the
// Demultiplexer over it, whose result is the exit status.
//
// What concerns the whole process (its standard descriptors, its signals)
// is the entry point's to set up (app/main.cc, platform/program_entry.h);
// the driver can run many times in one process.
//
// A run may also have a watcher, which sees every record the extraction
// accepts in the same read of the input (see paired_sink.h), as the page
// surveys the container while it extracts it. A Watcher provides:
//
//   using Sink = ...;                     // a Demultiplexer sink that never fails
//   Sink& startWatching(RecordReader&);   // once the input is open
//   template <typename Demux>
//   void finishWatching(const Demux&, const RecordReader&);  // after the run

#ifndef MARROWGATE_APP_COMMAND_LINE_DRIVER_H_
#define MARROWGATE_APP_COMMAND_LINE_DRIVER_H_

#include <cstdio>
#include <new>
#include <string>
#include <type_traits>

#include "container/container_input.h"
#include "container/record_reader.h"
#include "demux/demultiplexer.h"
#include "demux/paired_sink.h"
#include "output/stream_outputs.h"
#include "platform/console.h"
#include "platform/interruption.h"

namespace marrowgate {

class CommandLineDriver {
 public:
  // Prints the messages on `consoleOutput`, and on `errors` the one line
  // that says the console was lost, when it was (nowhere when nullptr).
  explicit CommandLineDriver(std::FILE* consoleOutput, std::FILE* errors = nullptr)
      : console_(consoleOutput), errors_(errors) {}

  // Runs the tool on `argv`, the program name followed by its arguments.
  // Returns the exit status: 0 when every stream was complete and every
  // message printed, 1 otherwise.
  int run(int argc, const char* const* argv) {
    NoWatcher none;
    return run(argc, argv, none);
  }

  // Runs the tool as above, with `watcher` looking on; it is not started
  // when the input cannot be opened.
  template <typename Watcher>
  int run(int argc, const char* const* argv, Watcher& watcher) {
    int status;
    try {
      status = extract(argc, argv, watcher);
    } catch (const std::bad_alloc&) {
      // Only before the demultiplexer runs, which catches its own.
      console_.printLine(kOutOfMemoryMessage);
      status = 1;
    }
    return endRun(status);
  }

 private:
  struct NoWatcher {};

  template <typename Watcher>
  int extract(int argc, const char* const* argv, Watcher& watcher) {
    if (!checkArguments(argc, argv)) return 1;
    const std::string inputPath = argv[1];
    ContainerInput input(inputPath, console_);
    // Before any second thread: reading ahead and writing the outputs start them.
    const OutputLimits limits = processOutputLimits(input.size());
    if (!input.prime()) {
      // A FIFO waits in its opening for a writer, which a stop ends.
      console_.printLine(interruption() != 0 ? "Interrupted" : openingErrorMessage(inputPath));
      return 1;
    }
    RecordReader& reader = input.reader();
    StreamOutputs outputs(inputPath, console_, limits, input.identity());
    if constexpr (std::is_same_v<Watcher, NoWatcher>) {
      Demultiplexer<StreamOutputs> demultiplexer(reader, inputPath, console_, outputs);
      const int status = demultiplexer.run();
      settleWhenDone(demultiplexer.outcome());
      return status;
    } else {
      using Sink = PairedSink<StreamOutputs, typename Watcher::Sink>;
      Sink sink(outputs, watcher.startWatching(reader));
      Demultiplexer<Sink> demultiplexer(reader, inputPath, console_, sink);
      const int status = demultiplexer.run();
      settleWhenDone(demultiplexer.outcome());
      watcher.finishWatching(demultiplexer, reader);
      return status;
    }
  }

  // Once "Done!" is on the console the run's result stands, whatever signal
  // came since the demultiplexer last looked (see interruption.h).
  void settleWhenDone(const DemuxOutcome& outcome) {
    if (outcome.kind == OutcomeKind::kDone && !console_.lost()) settleResult();
  }

  // Prints the banner; false, after the usage, unless `argv` names one input.
  bool checkArguments(int argc, const char* const* argv);
  void printUsage(const char* programName);
  // The exit status of a run that ended with `status`, and the line on
  // errors when the console was lost.
  int endRun(int status);

  Console console_;
  std::FILE* errors_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_COMMAND_LINE_DRIVER_H_
