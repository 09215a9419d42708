#include "info/info_command.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "demux/demultiplexer.h"
#include "info/container_report.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/input_file.h"
#include "platform/wildcards.h"
#include "util/printable_name.h"
#include "util/version.h"

namespace marrowgate {

namespace {

constexpr char kProgram[] = "marrowgate-info";

// The command line is wrong, or the input or the report cannot be read or
// written, or the input is no container.
constexpr int kUsageOrInputError = kExitUsage;

enum Row : size_t { kGranules, kJson };
constexpr OptionSpec kOptions[] = {
    {"--granules", "", "", "add the columns first granule and last granule"},
    {"--json", "", "", "print the report as one JSON object, with every field"},
};

// What --help says between the usage and the options.
constexpr char kAbout[] =
    "Reports on the streams of a media stream container, and how marrowgate would\n"
    "end on it; writes no file. The columns header words and filler words appear\n"
    "when some stream has some. Of several containers, each report comes under\n"
    "the container's name, or in the JSON object's array \"containers\".\n";

// What --help says after the options.
constexpr char kExitStatus[] =
    "Exit status: 0 when marrowgate would say Done!, 1 when it would stop at an\n"
    "error, 2 when the command line is wrong or the input is unreadable or no\n"
    "container; of several containers, the highest of theirs.\n";

std::string usageLine(const std::string& program) {
  return "usage: " + program + " [--json] [--granules] in.mediastream_s...";
}

// Writes `line` and a newline to `err` through its descriptor, which waits
// when a pipe set not to wait is full, as the report does.
void complain(std::FILE* err, std::string_view line) { Console(err).printLine(line); }

// Writes `text` to `out`; false, having said so on `err`, when it cannot.
bool writeOut(const std::string& text, std::FILE* out, std::FILE* err) {
  // Through the descriptor, which waits when a pipe set not to wait is full.
  if (std::fflush(out) != 0 || !writeAll(descriptorOf(out), text.data(), text.size())) {
    complain(err, complaintLine(kProgram, "cannot write the report"));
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
    complain(err, complaintLine(kProgram, "cannot read " + printableName(path)));
    return {};
  }
  std::optional<uint64_t> bytes;  // known ahead for a regular file alone
  if (const std::optional<FileFacts> facts = factsOf(input.descriptor())) {
    if (facts->regular()) bytes = facts->size;
  }
  const ContainerReport report = surveyContainer(input.file, path, bytes);
  if (report.readFailed) {
    complain(err, complaintLine(kProgram, "cannot read " + printableName(path)));
    return {};
  }
  // The survey ran out of memory, not marrowgate, whose run it cannot foretell then.
  if (report.outcome.kind == OutcomeKind::kOutOfMemory) {
    complain(err, outOfMemoryLine(kProgram));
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
  const std::string program = programName(argc > 0 ? argv[0] : "", kProgram);
  const CommandLine line = readCommandLine(kOptions, argc, argv);
  if (line.help) {
    const std::string help =
        usageLine(program) + "\n\n" + kAbout + "\n" + optionsHelp(kOptions) + "\n" + kExitStatus;
    return writeOut(help, out, err) ? kExitSuccess : kUsageOrInputError;
  }
  if (line.version) {
    return writeOut(versionLine(kProgram) + "\n", out, err) ? kExitSuccess : kUsageOrInputError;
  }
  if (!line.ok() || line.operands.empty()) {
    complain(err, usageComplaint(kProgram, usageLine(program),
                                 line.ok() ? "no container was given" : line.complaint));
    return kUsageOrInputError;
  }
  const bool json = line.has(kJson);
  TextColumns columns;
  columns.granules = line.has(kGranules);
  // An operand whose wildcards match nothing stays in the list, said when
  // its turn comes: nullptr beside it.
  std::vector<std::string> expanded;
  std::vector<const std::string*> unmatched;
  for (const std::string& operand : line.operands) {
    const std::vector<std::string> matches = expandArgument(operand);
    if (matches.empty()) {
      expanded.push_back(operand);
      unmatched.push_back(&operand);
    }
    for (const std::string& match : matches) {
      expanded.push_back(match);
      unmatched.push_back(nullptr);
    }
  }
  std::vector<const char*> paths;
  for (const std::string& path : expanded) paths.push_back(path.c_str());
  if (paths.size() == 1 && unmatched[0] == nullptr) {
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
  for (size_t i = 0; i < paths.size(); ++i) {
    const char* path = paths[i];
    if (unmatched[i] != nullptr) {
      complain(err, complaintLine(kProgram, "no file matches " + printableName(*unmatched[i])));
      status = kUsageOrInputError;
      continue;
    }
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
    char line[64];
    complain(err, outOfMemoryLine(kProgram, line));
    return kUsageOrInputError;
  }
}

}  // namespace marrowgate
