#include "info/info_command.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    "when some stream has some. Of several containers, each report comes under\n"
    "the container's name, or in the JSON object's array \"containers\".\n"
    "\n"
    "  --granules  add the columns first granule and last granule\n"
    "  --json      print the report as one JSON object, with every field\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when marrowgate would say Done!, 1 when it would stop at an\n"
    "error, 2 when the command line is wrong or the input is unreadable or no\n"
    "container; of several containers, the highest of theirs.\n";

std::string usageLine(const char* program) {
  return "usage: " + printableName(program) + " [--json] [--granules] in.mediastream_s...";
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

// One container's report, as JSON or as text, and its status: 0 when
// marrowgate would say Done!, 1 when it would stop at an error, 2 when the
// container cannot be read or is none, said on `err`, with no report.
struct OneReport {
  int status = kUsageOrInputError;
  std::string text;
};

OneReport reportOnOne(const char* path, bool json, TextColumns columns, std::FILE* err) {
  // Whatever marrowgate reads: a file, a pipe, a FIFO. A directory opens
  // on some systems, and fails its first read.
  InputFile input(path);
  if (input.file == nullptr) {
    complain(err, "marrowgate-info: cannot read " + printableName(path));
    return {};
  }
  std::optional<uint64_t> bytes;  // known ahead for a regular file alone
  if (const std::optional<FileFacts> facts = factsOf(input.descriptor())) {
    if (facts->regular()) bytes = facts->size;
  }
  const ContainerReport report = surveyContainer(input.file, path, bytes);
  if (report.readFailed) {
    complain(err, "marrowgate-info: cannot read " + printableName(path));
    return {};
  }
  // The survey ran out of memory, not marrowgate, whose run it cannot foretell then.
  if (report.outcome.kind == OutcomeKind::kOutOfMemory) {
    complain(err, kOutOfMemoryLine);
    return {};
  }
  // What marrowgate extracts whole is a container, whatever it starts with.
  if (report.outcome.exitStatus != 0 && report.inputKind != InputKind::kContainer) {
    complain(err, notAContainerLine(report.inputKind, printableName(path)));
    return {};
  }
  return {report.outcome.exitStatus == 0 ? 0 : 1,
          json ? formatJson(report) : formatText(report, columns)};
}

// `report`, a JSON object ending in a line break, as an element of the
// containers array: each line two levels in, and no line break at the end.
std::string asArrayElement(const std::string& report) {
  std::string element;
  size_t begin = 0;
  while (begin < report.size()) {
    size_t end = report.find('\n', begin);
    end = end == std::string::npos ? report.size() : end + 1;
    if (end - begin > 1) element += "    ";
    element.append(report, begin, end - begin);
    begin = end;
  }
  while (!element.empty() && element.back() == '\n') element.pop_back();
  return element;
}

// The run, up to memory running out.
int reportOn(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const char* program = argc > 0 ? argv[0] : "marrowgate-info";
  bool json = false;
  TextColumns columns;
  std::vector<const char*> paths;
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
    } else if (!argument.starts_with('-') || argument == "-") {
      paths.push_back(argv[i]);
    } else {
      paths.clear();
      break;
    }
  }
  if (paths.empty()) {
    complain(err, usageLine(program));
    return kUsageOrInputError;
  }
  if (paths.size() == 1) {
    const OneReport report = reportOnOne(paths[0], json, columns, err);
    if (report.text.empty()) return report.status;
    return writeOut(report.text, out, err) ? report.status : kUsageOrInputError;
  }

  // Of several containers, each report is written as soon as it is made:
  // as text under the container's name, a blank line between; as JSON,
  // one object whose array "containers" holds them in the order given.
  // A container that cannot be read is left out of either. The status is
  // the worst of theirs.
  if (json && !writeOut("{\n  \"containers\": [\n", out, err)) return kUsageOrInputError;
  int status = 0;
  bool first = true;
  for (const char* path : paths) {
    const OneReport report = reportOnOne(path, json, columns, err);
    status = std::max(status, report.status);
    if (report.text.empty()) continue;
    const std::string text = json ? (first ? "" : ",\n") + asArrayElement(report.text)
                                  : (first ? "" : "\n") + printableName(path) + ":\n" + report.text;
    if (!writeOut(text, out, err)) return kUsageOrInputError;
    first = false;
  }
  if (json && !writeOut(first ? "  ]\n}\n" : "\n  ]\n}\n", out, err)) {
    return kUsageOrInputError;
  }
  return status;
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
