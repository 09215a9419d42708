#include "info/info_command.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "demux/demultiplexer.h"
#include "info/container_report.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/input_file.h"
#include "util/printable_name.h"

namespace marrowgate {

namespace {

// The command line is wrong, or the input or the report cannot be read or written.
constexpr int kUsageOrInputError = 2;

constexpr char kOutOfMemoryLine[] = "marrowgate-info: out of memory\n";

// The run, up to memory running out.
int reportOn(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const char* program = argc > 0 ? argv[0] : "marrowgate-info";
  bool json = false;
  const char* path = nullptr;
  bool usable = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (path == nullptr && (argv[i][0] != '-' || argv[i][1] == '\0')) {
      path = argv[i];
    } else {
      usable = false;
    }
  }
  if (!usable || path == nullptr) {
    std::fprintf(err, "usage: %s [--json] in.mediastream_s\n", printableName(program).c_str());
    return kUsageOrInputError;
  }

  // Whatever marrowgate reads: a file, a pipe, a FIFO. A directory opens
  // on some systems, and fails its first read.
  InputFile input(path);
  if (input.file == nullptr) {
    std::fprintf(err, "marrowgate-info: cannot read %s\n", printableName(path).c_str());
    return kUsageOrInputError;
  }
  std::optional<uint64_t> bytes;  // known ahead for a regular file alone
  if (const std::optional<FileFacts> facts = factsOf(input.descriptor())) {
    if (facts->regular()) bytes = facts->size;
  }
  const ContainerReport report = surveyContainer(input.file, path, bytes);
  if (report.readFailed) {
    std::fprintf(err, "marrowgate-info: cannot read %s\n", printableName(path).c_str());
    return kUsageOrInputError;
  }
  // The survey ran out of memory, not marrowgate, whose run it cannot foretell then.
  if (report.outcome.message == kOutOfMemoryMessage) {
    std::fputs(kOutOfMemoryLine, err);
    return kUsageOrInputError;
  }
  const std::string text = json ? formatJson(report) : formatText(report);
  // Through the descriptor, which waits when a pipe set not to wait is full.
  if (std::fflush(out) != 0 || !writeAll(descriptorOf(out), text.data(), text.size())) {
    std::fprintf(err, "marrowgate-info: cannot write the report\n");
    return kUsageOrInputError;
  }
  return report.outcome.exitStatus == 0 ? 0 : 1;
}

}  // namespace

int runInfoCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // Every stream takes memory of its own, and the report grows with them.
  try {
    return reportOn(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    std::fputs(kOutOfMemoryLine, err);
    return kUsageOrInputError;
  }
}

}  // namespace marrowgate
