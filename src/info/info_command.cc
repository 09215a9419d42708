#include "info/info_command.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/version.h"
#include "demux/demultiplexer.h"
#include "info/container_report.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/input_file.h"
#include "util/printable_name.h"

namespace marrowgate {

namespace {

// The command line is wrong, or the input or the report cannot be read or
// written, or the input is no container.
constexpr int kUsageOrInputError = 2;

constexpr char kOutOfMemoryLine[] = "marrowgate-info: out of memory";

// What --help adds to the usage line.
constexpr char kHelp[] =
    "Reports on the streams of a media stream container, and how marrowgate would\n"
    "end on it; writes no file. The columns header words and filler words appear\n"
    "when some stream has some.\n"
    "\n"
    "  --granules  add the columns first granule and last granule\n"
    "  --json      print the report as one JSON object, with every field\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when marrowgate would say Done!, 1 when it would stop at an\n"
    "error, 2 when the command line is wrong or the input is unreadable or no\n"
    "container.\n";

std::string usageLine(const char* program) {
  return "usage: " + printableName(program) + " [--json] [--granules] in.mediastream_s";
}

// Writes `line` and a newline to `err` through its descriptor, which waits
// when a pipe set not to wait is full, as the report does.
void complain(std::FILE* err, std::string_view line) { Console(err).printLine(line); }

// Writes `text` to `out`; false, having said so on `err`, when it cannot.
bool writeOut(const std::string& text, std::FILE* out, std::FILE* err) {
  // Through the descriptor, which waits when a pipe set not to wait is full.
  if (std::fflush(out) != 0 || !writeAll(descriptorOf(out), text.data(), text.size())) {
    complain(err, "marrowgate-info: cannot write the report");
    return false;
  }
  return true;
}

// The run, up to memory running out.
int reportOn(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const char* program = argc > 0 ? argv[0] : "marrowgate-info";
  bool json = false;
  TextColumns columns;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      return writeOut(usageLine(program) + "\n\n" + kHelp, out, err) ? 0 : kUsageOrInputError;
    } else if (argument == "--version") {
      return writeOut(versionLine("marrowgate-info") + "\n", out, err) ? 0 : kUsageOrInputError;
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--granules") {
      columns.granules = true;
    } else if (path == nullptr && (!argument.starts_with('-') || argument == "-")) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    complain(err, usageLine(program));
    return kUsageOrInputError;
  }

  // Whatever marrowgate reads: a file, a pipe, a FIFO. A directory opens
  // on some systems, and fails its first read.
  InputFile input(path);
  if (input.file == nullptr) {
    complain(err, "marrowgate-info: cannot read " + printableName(path));
    return kUsageOrInputError;
  }
  std::optional<uint64_t> bytes;  // known ahead for a regular file alone
  if (const std::optional<FileFacts> facts = factsOf(input.descriptor())) {
    if (facts->regular()) bytes = facts->size;
  }
  const ContainerReport report = surveyContainer(input.file, path, bytes);
  if (report.readFailed) {
    complain(err, "marrowgate-info: cannot read " + printableName(path));
    return kUsageOrInputError;
  }
  // The survey ran out of memory, not marrowgate, whose run it cannot foretell then.
  if (report.outcome.kind == OutcomeKind::kOutOfMemory) {
    complain(err, kOutOfMemoryLine);
    return kUsageOrInputError;
  }
  // What marrowgate extracts whole is a container, whatever it starts with.
  if (report.outcome.exitStatus != 0 && report.inputKind != InputKind::kContainer) {
    complain(err, notAContainerLine(report.inputKind, printableName(path)));
    return kUsageOrInputError;
  }
  const std::string text = json ? formatJson(report) : formatText(report, columns);
  if (!writeOut(text, out, err)) return kUsageOrInputError;
  return report.outcome.exitStatus == 0 ? 0 : 1;
}

}  // namespace

int runInfoCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // Every stream takes memory of its own, and the report grows with them.
  try {
    return reportOn(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    complain(err, kOutOfMemoryLine);
    return kUsageOrInputError;
  }
}

}  // namespace marrowgate
