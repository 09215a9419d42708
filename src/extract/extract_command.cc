#include "extract/extract_command.h"

#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "container/container_input.h"
#include "container/input_kind.h"
#include "demux/demultiplexer.h"
#include "extract/chosen_outputs.h"
#include "extract/container_walk.h"
#include "extract/extract_summary.h"
#include "extract/name_clashes.h"
#include "extract/output_list.h"
#include "extract/progress_meter.h"
#include "output/stream_outputs.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/folder_making.h"
#include "platform/interruption.h"
#include "platform/owned_files.h"
#include "platform/path_names.h"
#include "platform/terminal.h"
#include "util/json_text.h"
#include "util/number_format.h"
#include "util/printable_name.h"
#include "util/version.h"

namespace marrowgate {

namespace {

constexpr char kProgram[] = "marrowgate-extract";

enum Row : size_t { kOutputDir, kOnly, kJson };
constexpr OptionSpec kOptions[] = {
    {"--output-dir", "-d", "DIR",
     "write the outputs into the folder DIR, made when\n"
     "missing; of a folder, into the same subfolders there"},
    {"--only", "", "LIST",
     "write only the outputs numbered in LIST, such as 0,3\nor 2-5; every record is still checked"},
    {"--json", "", "",
     "print one JSON document that sums up the run, and\nnothing else, on standard output"},
};

// What --help says between the usage and the options.
constexpr char kAbout[] =
    "Extracts every Ogg stream of each container as its own Ogg file, named\n"
    "NAME_0.ogg, NAME_1.ogg, ... after the container's file name NAME, beside\n"
    "the container or in the folder given: the files marrowgate writes. Of a\n"
    "folder, every container in it and its subfolders, in name order; Ogg, WAVE\n"
    "and text files there are skipped.\n";

// What --help says after the options.
constexpr char kExitStatus[] =
    "Exit status: 0 when every container was extracted whole, 1 otherwise, 2 when\n"
    "the command line is wrong.\n";

// What a program started with nothing to do says, as when it is opened by a
// double click rather than by dropping containers on it. Its status is a
// failed run's, 1: nothing is wrong with a command line no one typed.
constexpr char kNothingGiven[] =
    "No container was given: drag one or more containers onto marrowgate-extract,\n"
    "or name them after it (marrowgate-extract --help tells more).";

// Said once in a run in which an output could not be created where it was
// to go; the question follows in a console window of the program's own.
constexpr char kElsewhere[] = "marrowgate-extract -d FOLDER puts the outputs elsewhere";
constexpr char kWhichFolder[] = "Type a folder to put them in, or press Enter to stop: ";

std::string usageLine(const std::string& program) {
  return "usage: " + program + " [options] CONTAINER|FOLDER...";
}

struct ExtractOptions {
  std::string outputFolder;  // empty: beside each container
  OutputList only;
  bool json = false;
  std::vector<std::string> containers;
};

// Reads the options of `line` into `options`; the complaint when one is
// wrong, empty when they are right.
std::string readOptions(const CommandLine& line, ExtractOptions* options) {
  if (line.has(kOutputDir)) {
    options->outputFolder = line.value(kOutputDir);
    if (options->outputFolder.empty()) return "--output-dir needs a folder";
  }
  if (line.has(kOnly)) {
    const std::string value = line.value(kOnly);
    const std::optional<OutputList> list = OutputList::parse(value);
    if (!list) {
      return "--only takes output numbers such as 0,3 or 2-5, not \"" + printableName(value) + "\"";
    }
    options->only = *list;
  }
  options->json = line.has(kJson);
  options->containers = line.operands;
  if (options->containers.empty()) return "no container was given";
  return "";
}

// The name every output of `container` is numbered after.
std::string outputPrefix(const std::string& container, const std::string& outputFolder) {
  // Without a folder the container's own path is the prefix, which puts the outputs beside it.
  // With one, only the file name is kept, so x/a.ms and y/a.ms get the same prefix, which
  // nameClashes then refuses.
  if (outputFolder.empty()) return container;
  return pathInFolder(outputFolder, fileNameOf(container));
}

// Where the outputs go: beside each container, or under the output folder,
// made when the first container that gets so far needs it.
struct OutputPlace {
  std::string root;  // empty: beside each container
  bool rootReady = false;

  // The folder the outputs of `found` go in; empty: beside it.
  std::string folderOf(const FoundContainer& found) const {
    if (root.empty() || found.subfolder.empty()) return root;
    return pathInFolder(root, found.subfolder);
  }

  // Makes the folder the outputs of `found` go in, when missing, saying so
  // on `lines` for the output folder itself. Why it cannot be made, or
  // empty.
  std::string prepare(const FoundContainer& found, Console& lines) {
    if (root.empty()) return "";
    std::string error;
    if (!rootReady) {
      const FolderMade made = makeFolders(root, &error);
      if (made == FolderMade::kFailed) {
        return "cannot make the folder " + printableName(root) + ": " + error;
      }
      if (made == FolderMade::kMade) lines.printLine("Made the folder " + printableName(root));
      rootReady = true;
    }
    const std::string folder = folderOf(found);
    if (folder != root && makeFolders(folder, &error) == FolderMade::kFailed) {
      return "cannot make the folder " + printableName(folder) + ": " + error;
    }
    return "";
  }
};

// The outputs that `sink` wrote into `outputs` in the run of `demultiplexer`,
// each with the state the run left it in.
template <typename Demux>
std::vector<ContainerResult::Output> outputsOf(const ChosenOutputs& sink,
                                               const StreamOutputs& outputs,
                                               const Demux& demultiplexer) {
  const DemuxOutcome& outcome = demultiplexer.outcome();
  // The stream the run stopped on: by its id when it was bound, else the
  // newest, which is the one still unbound.
  std::optional<size_t> stoppedOn;
  if (outcome.atRecord) {
    const auto* stream =
        outcome.streamId != 0 ? demultiplexer.registry().find(outcome.streamId) : nullptr;
    if (stream != nullptr) {
      stoppedOn = stream->number;
    } else if (sink.streamsBegun() > 0) {
      stoppedOn = sink.streamsBegun() - 1;
    }
  }
  const bool outputFailed = outcome.exitStatus != 0 && outcome.kind == OutcomeKind::kOutputFailed;
  std::vector<ContainerResult::Output> written;
  for (const ChosenOutputs::Written& output : sink.written()) {
    OutputState state = output.ended ? OutputState::kWhole : OutputState::kIncomplete;
    if ((outputFailed && output.name == outputs.failure().output) ||
        (stoppedOn == output.number && !output.ended)) {
      state = OutputState::kBroken;
    }
    written.push_back({output.number, output.name, outputs.writtenBytes(output.writer), state});
  }
  return written;
}

// What came of one container, and whether an output could not be created
// where it was to go.
struct Extraction {
  ContainerResult result;
  bool notCreated = false;
};

// Extracts `found` into outputs numbered after `prefix`, in `place`: the
// chosen ones of `only`, announced on `lines`, with progress on `terminal`
// (when not nullptr). What is no container is refused before any file is
// made. No output is created over one of `owned`, the run's files, which the
// container and its outputs join.
Extraction extractContainer(const FoundContainer& found, const std::string& prefix,
                            OutputPlace& place, const OutputList& only, OwnedFiles& owned,
                            Console& lines, std::FILE* terminal) {
  Extraction extraction;
  ContainerResult& result = extraction.result;
  const std::string& container = found.path;
  result.container = container;
  if (!found.problem.empty()) {
    failResult(&result, OutcomeKind::kReadError, found.problem);
    return extraction;
  }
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
      return extraction;
    }
    failResult(&result, OutcomeKind::kReadError, openingErrorMessage(container));
    return extraction;
  }
  // Judged by the first bytes, which the reader holds and still reads from.
  if (const InputKind kind = inputKindOf(input.reader().bytesAhead());
      kind != InputKind::kContainer) {
    failResult(&result, OutcomeKind::kReadError, notAContainerLine(kind, printableName(container)));
    result.kindName = "notAContainer";
    return extraction;
  }
  if (std::string problem = place.prepare(found, lines); !problem.empty()) {
    failResult(&result, OutcomeKind::kOutputFailed, std::move(problem));
    extraction.notCreated = true;
    return extraction;
  }
  // Known already, unless the system could not tell it before the run.
  if (const std::optional<FileIdentity> identity = input.identity()) {
    owned.add(*identity, OwnedFile::Kind::kInput, container);
  }
  StreamOutputs outputs(prefix, lines, limits, owned);
  ProgressMeter progress(terminal, input.size());
  ChosenOutputs sink(outputs, only, progress, input.reader());
  Demultiplexer<ChosenOutputs> demultiplexer(input.reader(), container, quiet, sink);
  demultiplexer.run();
  progress.clear();
  result.outcome = demultiplexer.outcome();
  result.location = outcomeLocation(result.outcome, input.reader().bytesTaken());
  result.outputs = outputsOf(sink, outputs, demultiplexer);
  const StreamOutputs::Failure& failure = outputs.failure();
  // A place the system refused to write to, rather than a file another run
  // holds: marrowgate's own line, and the system's reason.
  if (result.outcome.kind == OutcomeKind::kOutputFailed &&
      failure.kind == StreamOutputs::Failure::Kind::kCreating && failure.systemError != 0) {
    extraction.notCreated = true;
    result.outcome.message += ": " + std::generic_category().message(failure.systemError);
  }
  if (result.extracted() && !only.everyOutput() && only.largest() >= sink.streamsBegun()) {
    // The output asked for is one the container cannot give.
    failResult(&result, OutcomeKind::kOutputFailed,
               "it has no output " + std::to_string(only.largest()) + ": it has " +
                   counted(sink.streamsBegun(), "stream"));
  }
  return extraction;
}

Extraction extractOrRunOutOfMemory(const FoundContainer& found, const std::string& prefix,
                                   OutputPlace& place, const OutputList& only, OwnedFiles& owned,
                                   Console& lines, std::FILE* terminal) {
  try {
    return extractContainer(found, prefix, place, only, owned, lines, terminal);
  } catch (const std::bad_alloc&) {
    // Before or after the demultiplexer, which catches its own.
    Extraction extraction;
    extraction.result.container = found.path;
    failResult(&extraction.result, OutcomeKind::kOutOfMemory, kOutOfMemoryMessage);
    return extraction;
  }
}

// Writes `line` and a newline to `err` through its descriptor, which waits
// when a pipe set not to wait is full, as standard output does.
void complain(std::FILE* err, std::string_view line) { Console(err).printLine(line); }

// The output prefixes of `found` from `first` on, in `place`, into
// `prefixes`; false, having said why on `err`, when they clash. `foldsCase`
// tells whether a folder takes names that differ in case alone for one.
bool planOutputs(const std::vector<FoundContainer>& found, size_t first, const OutputPlace& place,
                 const std::function<bool(const std::string&)>& foldsCase,
                 std::vector<std::string>* prefixes, std::FILE* err) {
  std::vector<std::string> containers;
  prefixes->resize(first);
  for (size_t i = first; i < found.size(); ++i) {
    containers.push_back(found[i].path);
    prefixes->push_back(outputPrefix(found[i].path, place.folderOf(found[i])));
  }
  const std::vector<std::string> later(prefixes->begin() + first, prefixes->end());
  const std::vector<std::string> clashes = nameClashes(containers, later, foldsCase);
  if (clashes.empty()) return true;
  for (const std::string& clash : clashes) complain(err, complaintLine(kProgram, clash));
  complain(err, complaintLine(kProgram,
                              first == 0 ? "nothing was written" : "nothing more was written"));
  return false;
}

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        const FolderQuestion& ask) {
  if (argc <= 1) {
    complain(err, kNothingGiven);
    return kExitFailure;
  }
  const std::string program = programName(argv[0], kProgram);
  const CommandLine line = readCommandLine(kOptions, argc, argv);
  Console console(out);
  if (line.help || line.version) {
    console.printLine(line.help ? usageLine(program) + "\n\n" + kAbout + "\n" +
                                      optionsHelp(kOptions) + "\n" + kExitStatus
                                : versionLine(kProgram));
    return console.lost() ? kExitFailure : kExitSuccess;
  }
  ExtractOptions options;
  std::string complaint = line.complaint;
  if (complaint.empty()) complaint = readOptions(line, &options);
  if (!complaint.empty()) {
    complain(err, usageComplaint(kProgram, usageLine(program), complaint));
    return kExitUsage;
  }
  if (!options.outputFolder.empty()) {
    const std::optional<FileFacts> folder = factsAt(options.outputFolder, true);
    if (folder && folder->kind != FileKind::kDirectory) {
      complain(err, complaintLine(kProgram, printableName(options.outputFolder) +
                                                " is not a folder; nothing was written"));
      return kExitFailure;
    }
  }
  const FoundContainers found = findContainers(options.containers);
  OutputPlace place{options.outputFolder};
  // A folder is asked how it compares names only where two of them differ
  // in case alone, and once.
  std::map<std::string, bool> foldingFolders;
  auto foldsCase = [&](const std::string& folder) {
    const auto [known, added] = foldingFolders.emplace(comparablePath(folder), false);
    if (added) known->second = namesFoldCase(folder);
    return known->second;
  };
  std::vector<std::string> prefixes;
  if (!planOutputs(found.containers, 0, place, foldsCase, &prefixes, err)) return kExitFailure;

  // Every container given is the run's from the start, so that no output
  // overwrites one still to be read, under whatever name it is reached.
  OwnedFiles owned;
  for (const FoundContainer& container : found.containers) {
    if (const std::optional<FileFacts> facts = factsAt(container.path, true)) {
      owned.add(facts->identity, OwnedFile::Kind::kInput, container.path);
    }
  }

  Console quiet(nullptr);
  Console& lines = options.json ? quiet : console;
  std::FILE* terminal = isTerminal(err) ? err : nullptr;
  std::vector<ContainerResult> results;
  bool elsewhereTold = false;
  bool stopped = false;
  for (size_t i = 0; i < found.containers.size() && !stopped && interruption() == 0; ++i) {
    const FoundContainer& container = found.containers[i];
    lines.printLine("Extracting " + printableName(container.path));
    Extraction extraction = extractOrRunOutOfMemory(container, prefixes[i], place, options.only,
                                                    owned, lines, terminal);
    results.push_back(std::move(extraction.result));
    const ContainerResult& result = results.back();
    if (result.extracted()) continue;
    lines.printLine(result.failureLine());
    if (!extraction.notCreated || options.json) continue;
    if (!elsewhereTold) lines.printLine(kElsewhere);
    elsewhereTold = true;
    // Dropped on the program, the containers came with no -d: the window
    // asks for a folder, and this container and the rest go there.
    const std::optional<std::string> answer = ask ? ask(kWhichFolder) : std::nullopt;
    if (!answer) continue;
    if (answer->empty()) {
      stopped = true;
    } else {
      place = OutputPlace{*answer};
      if (!planOutputs(found.containers, i, place, foldsCase, &prefixes, err)) {
        stopped = true;
      } else {
        results.pop_back();
        --i;
      }
    }
  }
  const size_t containers = found.containers.size();
  // A stop asked before the summary ends the run by its signal; once the
  // summary is out, the result it tells stands (see interruption.h).
  const bool stopAsked = interruption() != 0;
  console.printLine(options.json ? jsonReport(results, containers, found.skipped)
                                 : summaryLines(results, containers, found.skipped));
  if (!stopAsked && !console.lost()) settleResult();

  bool whole = results.size() == containers;
  for (const ContainerResult& result : results) whole = whole && result.extracted();
  if (console.lost()) {
    complain(err, complaintLine(kProgram, "standard output was lost; messages are missing"));
    return kExitFailure;
  }
  return whole ? kExitSuccess : kExitFailure;
}

}  // namespace

int runExtractCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                      const FolderQuestion& ask) {
  try {
    return run(argc, argv, out, err, ask);
  } catch (const std::bad_alloc&) {
    // Built on the stack: no memory is left to build it in.
    char line[64];
    complain(err, outOfMemoryLine(kProgram, line));
    return kExitFailure;
  }
}

}  // namespace marrowgate
