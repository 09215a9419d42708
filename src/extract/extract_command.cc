#include "extract/extract_command.h"

#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/container_input.h"
#include "app/output_names.h"
#include "app/stream_outputs.h"
#include "app/version.h"
#include "demux/demultiplexer.h"
#include "extract/chosen_outputs.h"
#include "extract/output_list.h"
#include "extract/progress_meter.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/interruption.h"
#include "platform/path_names.h"
#include "platform/terminal.h"
#include "util/json_text.h"
#include "util/number_format.h"
#include "util/printable_name.h"

namespace marrowgate {

namespace {

constexpr char kProgram[] = "marrowgate-extract";

constexpr char kUsage[] = "usage: marrowgate-extract [options] CONTAINER...";

constexpr char kHelp[] =
    "\n"
    "Extracts every Ogg stream of each container as its own Ogg file, named\n"
    "NAME_0.ogg, NAME_1.ogg, ... after the container's file name NAME, beside\n"
    "the container or in the folder given: the files marrowgate writes.\n"
    "\n"
    "options:\n"
    "  -d, --output-dir DIR  write the outputs into the folder DIR\n"
    "  --only LIST           write only the outputs numbered in LIST, such as 0,3\n"
    "                        or 2-5; every record is still checked\n"
    "  --json                print one JSON document that sums up the run, and\n"
    "                        nothing else, on standard output\n"
    "  --help                print this help\n"
    "  --version             print the version\n"
    "\n"
    "Exit status: 0 when every container was extracted whole, 1 otherwise.";

// What a program started with nothing to do says, as when it is opened by a
// double click rather than by dropping containers on it.
constexpr char kNothingGiven[] =
    "No container was given: drag one or more containers onto marrowgate-extract,\n"
    "or name them after it (marrowgate-extract --help tells more).";

struct ExtractOptions {
  std::string outputFolder;  // empty: beside each container
  OutputList only;
  bool json = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> containers;
};

// Reads the command line into `options`; the complaint when it is wrong,
// empty when it is right.
std::string parseOptions(int argc, const char* const* argv, ExtractOptions* options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options->containers.emplace_back(argument);
      continue;
    }
    // Both "--option VALUE" and "--option=VALUE".
    std::string_view name = argument;
    std::optional<std::string_view> value;
    if (const size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const bool takesValue = name == "-d" || name == "--output-dir" || name == "--only";
    if (takesValue && !value) {
      if (i + 1 >= argc) return std::string(name) + " needs a value";
      value = argv[++i];
    } else if (!takesValue && value) {
      return std::string(name) + " takes no value";
    }
    if (name == "--") {
      optionsEnded = true;
    } else if (name == "-d" || name == "--output-dir") {
      if (value->empty()) return std::string(name) + " needs a folder";
      if (!options->outputFolder.empty()) return "only one output folder can be given";
      options->outputFolder = *value;
    } else if (name == "--only") {
      const std::optional<OutputList> list = OutputList::parse(*value);
      if (!list) {
        return "--only takes output numbers such as 0,3 or 2-5, not \"" + printableName(*value) +
               "\"";
      }
      options->only = *list;
    } else if (name == "--json") {
      options->json = true;
    } else if (name == "--help") {
      options->help = true;
    } else if (name == "--version") {
      options->version = true;
    } else {
      return "unknown option " + printableName(argument);
    }
  }
  if (options->containers.empty() && !options->help && !options->version) {
    return "no container was given";
  }
  return "";
}

// The name every output of `container` is numbered after.
std::string outputPrefix(const std::string& container, const std::string& outputFolder) {
  if (outputFolder.empty()) return container;
  return pathInFolder(outputFolder, fileNameOf(container));
}

// The lines refusing a run whose containers would write the same output
// twice, or write an output over a container still to be read; none when
// the names are apart. Names are compared as the system compares them,
// by their text: one file named by two different paths (through "./" or a
// link) is not seen here.
std::vector<std::string> nameClashes(const std::vector<std::string>& containers,
                                     const std::vector<std::string>& prefixes) {
  std::vector<std::string> lines;
  std::map<std::string, size_t> byPrefix;
  for (size_t i = 0; i < containers.size(); ++i) {
    const auto [earlier, added] = byPrefix.emplace(comparablePath(prefixes[i]), i);
    if (added) continue;
    const std::string& first = containers[earlier->second];
    lines.push_back(comparablePath(first) == comparablePath(containers[i])
                        ? printableName(first) + " is given twice"
                        : printableName(first) + " and " + printableName(containers[i]) +
                              " would both be extracted to " +
                              printableName(outputNamePattern(prefixes[i])));
  }
  for (const std::string& container : containers) {
    const std::optional<std::string_view> prefix = prefixOfOutputName(container);
    if (!prefix) continue;
    const auto writer = byPrefix.find(comparablePath(*prefix));
    if (writer == byPrefix.end()) continue;
    lines.push_back("the outputs of " + printableName(containers[writer->second]) +
                    " would overwrite " + printableName(container));
  }
  return lines;
}

// What came of one container.
struct ContainerResult {
  struct Output {
    size_t number;
    std::string name;
    uint64_t bytes;
  };
  std::string container;
  std::vector<Output> outputs;
  DemuxOutcome outcome;
  std::string location;  // where the run stopped, as outcomeLocation says

  bool extracted() const { return outcome.exitStatus == 0; }
};

// A result that failed before or after the demultiplexer with `message`, of
// `kind`.
void failResult(ContainerResult* result, OutcomeKind kind, std::string message) {
  result->outcome = DemuxOutcome{};
  result->outcome.exitStatus = 1;
  result->outcome.kind = kind;
  result->outcome.message = std::move(message);
  result->location.clear();
}

// Extracts `container` into outputs numbered after `prefix`: the chosen ones
// of `only`, announced on `lines`, with progress on `terminal` (when not
// nullptr).
ContainerResult extractContainer(const std::string& container, const std::string& prefix,
                                 const OutputList& only, Console& lines, std::FILE* terminal) {
  ContainerResult result;
  result.container = container;
  // The reader's diagnostics and the demultiplexer's lines are the
  // extractor's; here the outcome is told once, with where it happened.
  Console quiet(nullptr);
  ContainerInput input(container, quiet);
  // Before any second thread: reading ahead and writing the outputs start them.
  const OutputLimits limits = processOutputLimits(input.size());
  if (!input.prime(!only.everyOutput())) {
    // A FIFO waits in its opening for a writer, which a stop ends.
    if (interruption() != 0) {
      failResult(&result, OutcomeKind::kInterrupted, "Interrupted");
      return result;
    }
    failResult(&result, OutcomeKind::kReadError, openingErrorMessage(container));
    return result;
  }
  StreamOutputs outputs(prefix, lines, limits, input.identity());
  ProgressMeter progress(terminal, input.size());
  ChosenOutputs sink(outputs, only, progress, input.reader());
  Demultiplexer<ChosenOutputs> demultiplexer(input.reader(), container, quiet, sink);
  demultiplexer.run();
  progress.clear();
  result.outcome = demultiplexer.outcome();
  result.location = outcomeLocation(result.outcome, input.reader().bytesTaken());
  for (const ChosenOutputs::Written& written : sink.written()) {
    result.outputs.push_back({written.number, written.name, outputs.writtenBytes(written.writer)});
  }
  if (result.extracted() && !only.everyOutput() && only.largest() >= sink.streamsBegun()) {
    // The output asked for is one the container cannot give.
    failResult(&result, OutcomeKind::kOutputFailed,
               "it has no output " + std::to_string(only.largest()) + ": it has " +
                   counted(sink.streamsBegun(), "stream"));
  }
  return result;
}

ContainerResult extractOrRunOutOfMemory(const std::string& container, const std::string& prefix,
                                        const OutputList& only, Console& lines,
                                        std::FILE* terminal) {
  try {
    return extractContainer(container, prefix, only, lines, terminal);
  } catch (const std::bad_alloc&) {
    // Before or after the demultiplexer, which catches its own.
    ContainerResult result;
    result.container = container;
    failResult(&result, OutcomeKind::kOutOfMemory, kOutOfMemoryMessage);
    return result;
  }
}

// "3 containers: 2 extracted, 1 failed (b.ms)".
std::string summaryLine(const std::vector<ContainerResult>& results, size_t containers) {
  size_t extracted = 0;
  std::string failed;
  size_t failures = 0;
  for (const ContainerResult& result : results) {
    if (result.extracted()) {
      ++extracted;
      continue;
    }
    failed += (failures++ == 0 ? "" : ", ") + printableName(result.container);
  }
  std::string line =
      counted(containers, "container") + ": " + std::to_string(extracted) + " extracted";
  if (failures > 0) line += ", " + std::to_string(failures) + " failed (" + failed + ")";
  if (results.size() < containers) {
    line += ", " + std::to_string(containers - results.size()) + " not started";
  }
  return line;
}

void appendMember(std::string& text, size_t indent, const char* name, std::string_view value,
                  bool last = false) {
  text.append(indent, ' ');
  text += '"';
  text += name;
  text += "\": ";
  text += value;
  text += last ? "\n" : ",\n";
}

std::string jsonString(std::string_view value) {
  std::string text;
  appendJsonString(text, value);
  return text;
}

std::string jsonNumberOrNull(bool present, uint64_t value) {
  return present ? std::to_string(value) : "null";
}

// The run as one JSON document: each container with its outputs and its
// outcome, the outcome in the words and fields marrowgate-info uses.
std::string jsonReport(const std::vector<ContainerResult>& results, size_t containers) {
  std::string text = "{\n";
  text += results.empty() ? "  \"containers\": [],\n" : "  \"containers\": [\n";
  size_t extracted = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    const ContainerResult& result = results[i];
    if (result.extracted()) ++extracted;
    text += "    {\n";
    appendMember(text, 6, "container", jsonString(result.container));
    text += result.outputs.empty() ? "      \"outputs\": [],\n" : "      \"outputs\": [\n";
    for (size_t j = 0; j < result.outputs.size(); ++j) {
      const ContainerResult::Output& output = result.outputs[j];
      text += "        {\"number\": " + std::to_string(output.number) +
              ", \"name\": " + jsonString(output.name) +
              ", \"bytes\": " + std::to_string(output.bytes) + "}";
      text += j + 1 < result.outputs.size() ? ",\n" : "\n";
    }
    if (!result.outputs.empty()) text += "      ],\n";
    const DemuxOutcome& outcome = result.outcome;
    text += "      \"outcome\": {\n";
    appendMember(text, 8, "exitStatus", std::to_string(outcome.exitStatus));
    appendMember(text, 8, "kind", jsonString(outcomeKindName(outcome.kind)));
    appendMember(text, 8, "message", jsonString(outcome.message));
    appendMember(text, 8, "recordOffset", jsonNumberOrNull(outcome.atRecord, outcome.recordOffset));
    appendMember(text, 8, "atEndOfInput", outcome.atEndOfInput ? "true" : "false");
    appendMember(text, 8, "streamId", jsonNumberOrNull(outcome.streamId != 0, outcome.streamId));
    appendMember(
        text, 8, "expectedSequence",
        jsonNumberOrNull(outcome.kind == OutcomeKind::kBadSequence, outcome.expectedSequence));
    appendMember(
        text, 8, "foundSequence",
        jsonNumberOrNull(outcome.kind == OutcomeKind::kBadSequence, outcome.foundSequence));
    appendMember(text, 8, "location",
                 result.location.empty() ? "null" : jsonString(result.location), true);
    text += "      }\n";
    text += i + 1 < results.size() ? "    },\n" : "    }\n";
  }
  if (!results.empty()) text += "  ],\n";
  appendMember(text, 2, "extracted", std::to_string(extracted));
  appendMember(text, 2, "failed", std::to_string(results.size() - extracted));
  appendMember(text, 2, "notStarted", std::to_string(containers - results.size()), true);
  text += "}";
  return text;
}

// Writes `line` and a newline to `err` through its descriptor, which waits
// when a pipe set not to wait is full, as standard output does.
void complain(std::FILE* err, std::string_view line) { Console(err).printLine(line); }

void printComplaint(std::FILE* err, const std::string& complaint) {
  complain(err, std::string(kProgram) + ": " + complaint + "\n" + kUsage + "\n(" + kProgram +
                    " --help lists the options)");
}

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  if (argc <= 1) {
    complain(err, kNothingGiven);
    return 1;
  }
  ExtractOptions options;
  if (const std::string complaint = parseOptions(argc, argv, &options); !complaint.empty()) {
    printComplaint(err, complaint);
    return 1;
  }
  Console console(out);
  if (options.help || options.version) {
    console.printLine(options.help ? std::string(kUsage) + "\n" + kHelp : versionLine(kProgram));
    return console.lost() ? 1 : 0;
  }
  if (!options.outputFolder.empty()) {
    const std::optional<FileFacts> folder = factsAt(options.outputFolder, true);
    if (!folder || folder->kind != FileKind::kDirectory) {
      complain(err, std::string(kProgram) + ": no folder " + printableName(options.outputFolder));
      return 1;
    }
  }
  std::vector<std::string> prefixes;
  for (const std::string& container : options.containers) {
    prefixes.push_back(outputPrefix(container, options.outputFolder));
  }
  if (const std::vector<std::string> clashes = nameClashes(options.containers, prefixes);
      !clashes.empty()) {
    for (const std::string& clash : clashes) complain(err, std::string(kProgram) + ": " + clash);
    complain(err, std::string(kProgram) + ": nothing was written");
    return 1;
  }

  Console quiet(nullptr);
  Console& lines = options.json ? quiet : console;
  std::FILE* terminal = isTerminal(err) ? err : nullptr;
  std::vector<ContainerResult> results;
  for (size_t i = 0; i < options.containers.size() && interruption() == 0; ++i) {
    const std::string& container = options.containers[i];
    lines.printLine("Extracting " + printableName(container));
    results.push_back(
        extractOrRunOutOfMemory(container, prefixes[i], options.only, lines, terminal));
    const ContainerResult& result = results.back();
    if (!result.extracted()) {
      std::string line = printableName(container) + " failed: " + result.outcome.message;
      if (!result.location.empty()) line += " " + result.location;
      lines.printLine(line);
    }
  }
  const size_t containers = options.containers.size();
  // A stop asked before the summary ends the run by its signal; once the
  // summary is out, the result it tells stands (see interruption.h).
  const bool stopped = interruption() != 0;
  console.printLine(options.json ? jsonReport(results, containers)
                                 : summaryLine(results, containers));
  if (!stopped && !console.lost()) settleResult();

  bool whole = results.size() == containers;
  for (const ContainerResult& result : results) whole = whole && result.extracted();
  if (console.lost()) {
    complain(err, std::string(kProgram) + ": standard output was lost; messages are missing");
    return 1;
  }
  return whole ? 0 : 1;
}

}  // namespace

int runExtractCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  try {
    return run(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    // Built on the stack: no memory is left to build it in.
    char line[64];
    std::snprintf(line, sizeof(line), "%s: %s", kProgram, kOutOfMemoryMessage);
    complain(err, line);
    return 1;
  }
}

}  // namespace marrowgate
