#include "app/command_line_driver.h"

#include <new>
#include <optional>
#include <string>

#include "app/stream_outputs.h"
#include "container/record_reader.h"
#include "demux/demultiplexer.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "util/printable_name.h"

namespace marrowgate {

int CommandLineDriver::run(int argc, const char* const* argv) {
  int status;
  try {
    status = extract(argc, argv);
  } catch (const std::bad_alloc&) {
    // Only before the demultiplexer runs, which catches its own.
    console_.printLine(kOutOfMemoryMessage);
    status = 1;
  }
  // The messages are part of the result: a run whose console was lost on
  // the way has not told what it did, however it went.
  if (console_.lost()) {
    if (errors_ != nullptr) {
      std::fputs("marrowgate: standard output was lost; messages are missing\n", errors_);
    }
    status = 1;
  }
  return status;
}

int CommandLineDriver::extract(int argc, const char* const* argv) {
  console_.printLine("Marrowgate 0.0");
  console_.printLine("");
  if (argc != 2) {
    printUsage(argc > 0 ? argv[0] : "marrowgate");
    return 1;
  }

  const std::string inputPath = argv[1];
  InputFile input(inputPath);
  RecordReader reader(input.file, console_);
  // A directory opens like a file on some systems but fails its first read.
  if (input.file == nullptr || !reader.prime()) {
    console_.printLine("error opening " + printableName(inputPath));
    return 1;
  }
  std::optional<FileIdentity> inputIdentity;
  if (const std::optional<FileFacts> facts = factsOf(input.descriptor())) {
    inputIdentity = facts->identity;
  }
  StreamOutputs outputs(processOutputLimits(), inputIdentity);
  return Demultiplexer<StreamOutputs>(reader, inputPath, console_, outputs).run();
}

void CommandLineDriver::printUsage(const char* programName) {
  console_.printLine("usage: " + printableName(programName) + " in.mediastream_s");
  console_.printLine("");
  console_.printLine("\"Really, it's just a question of reassembling the components in the ");
  console_.printLine("   correct sequence...\" - Watchmen");
}

}  // namespace marrowgate
