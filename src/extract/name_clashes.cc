/*
 * Finds the containers whose outputs would collide and returns a line for each clash found. A
 * first pass enters every output prefix in two maps, one by its comparable path and one with the
 * case of its file name folded; a second pass reads each container's own name as an output's and
 * looks its prefix up in both. The passes cannot be merged, since a container may be listed before
 * the one that would overwrite it.
 */
#include "extract/name_clashes.h"

#include <map>
#include <optional>
#include <string_view>

#include "output/output_names.h"
#include "platform/path_names.h"
#include "util/printable_name.h"

namespace marrowgate {

namespace {

constexpr std::string_view kExtension = ".ogg";

// `path` as a folder that ignores case compares it: its own name folded.
std::string foldedPath(std::string_view path) {
  // Only the file name is case-folded; the folder part is compared by comparablePath alone.
  return comparablePath(folderOf(path)) + caseFoldedName(fileNameOf(path));
}

// The prefix of `name` taken for an output's name where case is ignored:
// "a.ms" of "a.ms_1.OGG" too.
std::optional<std::string> prefixOfOutputNameInAnyCase(std::string_view name) {
  // Keeps the subtraction below from wrapping on a name shorter than the extension.
  if (name.size() < kExtension.size()) return std::nullopt;
  std::string spelled(name);
  const size_t extension = spelled.size() - kExtension.size();
  for (size_t i = 0; i < kExtension.size(); ++i) {
    char& c = spelled[extension + i];
    // Only the extension is lowered and the prefix keeps its case: "a.MS_1.OGG" is looked at as
    // "a.MS_1.ogg" and gives "a.MS".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::optional<std::string_view> prefix = prefixOfOutputName(spelled);
  if (!prefix) return std::nullopt;
  // Copied, because a view into `spelled` would dangle once this function returns.
  return std::string(*prefix);
}

}  // namespace

std::vector<std::string> nameClashes(const std::vector<std::string>& containers,
                                     const std::vector<std::string>& prefixes,
                                     const FoldsCase& foldsCase) {
  std::vector<std::string> lines;
  std::map<std::string, size_t> byPrefix;
  // Only the first prefix of each folded spelling: the others clash.
  std::map<std::string, size_t> byFoldedPrefix;
  auto foldsCaseOf = [&](std::string_view path) { return foldsCase(std::string(folderOf(path))); };
  for (size_t i = 0; i < containers.size(); ++i) {
    // emplace leaves an existing entry alone, so on a clash `earlier` holds the index of the first
    // container with this prefix.
    const auto [earlier, added] = byPrefix.emplace(comparablePath(prefixes[i]), i);
    const std::string& first = containers[earlier->second];
    if (!added) {
      lines.push_back(comparablePath(first) == comparablePath(containers[i])
                          ? printableName(first) + " is given twice"
                          : printableName(first) + " and " + printableName(containers[i]) +
                                " would both be extracted to " +
                                printableName(outputNamePattern(prefixes[i])));
      continue;
    }
    const auto [folded, foldedAdded] = byFoldedPrefix.emplace(foldedPath(prefixes[i]), i);
    // The folder is asked only after the folded names have met, so names that differ by more than
    // case cost no question.
    if (foldedAdded || !foldsCaseOf(prefixes[i])) continue;
    lines.push_back(printableName(containers[folded->second]) + " and " +
                    printableName(containers[i]) + " would both be extracted to " +
                    printableName(outputNamePattern(prefixes[folded->second])) +
                    ", where case is ignored");
  }
  for (const std::string& container : containers) {
    const std::optional<std::string_view> prefix = prefixOfOutputName(container);
    const std::optional<std::string> prefixInAnyCase = prefixOfOutputNameInAnyCase(container);
    if (!prefixInAnyCase) continue;
    const std::string overwrite = " would overwrite " + printableName(container);
    // An exact match is tried first and needs no question: "a/x.ms_1.ogg" gives "a/x.ms", found if
    // that container is in the run. Without an exact prefix, end() sends the search on to the
    // folded map.
    if (const auto writer = prefix ? byPrefix.find(comparablePath(*prefix)) : byPrefix.end();
        writer != byPrefix.end()) {
      lines.push_back("the outputs of " + printableName(containers[writer->second]) + overwrite);
    } else if (const auto folded = byFoldedPrefix.find(foldedPath(*prefixInAnyCase));
               folded != byFoldedPrefix.end() && foldsCaseOf(container)) {
      lines.push_back("the outputs of " + printableName(containers[folded->second]) + overwrite +
                      ", where case is ignored");
    }
  }
  return lines;
}

}  // namespace marrowgate
