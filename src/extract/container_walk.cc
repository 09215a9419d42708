#include "extract/container_walk.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "container/input_kind.h"
#include "platform/file_identity.h"
#include "platform/folder_names.h"
#include "platform/input_file.h"
#include "platform/path_names.h"
#include "platform/wildcards.h"
#include "util/printable_name.h"

namespace marrowgate {

namespace {

// Enough of a file's start for inputKindOf, which judges text by 512 bytes.
constexpr size_t kJudgedBytes = 512;

// Whether the file at `path` is to be read as a container, as
// marrowgate-info would take it: what cannot be opened is, for the run to
// say why.
bool startsLikeAContainer(const std::string& path) {
  const InputFile file(path);
  if (file.file == nullptr) return true;
  uint8_t start[kJudgedBytes];
  const size_t read = std::fread(start, 1, sizeof(start), file.file);
  return inputKindOf({start, read}) == InputKind::kContainer;
}

// Adds the containers in the folder `folder`, which stands at `subfolder`
// under the folder given, and in its subfolders.
void walkFolder(const std::string& folder, const std::string& subfolder, FoundContainers* found) {
  std::vector<std::string> names;
  std::string error;
  if (!listFolder(folder, &names, &error)) {
    found->containers.push_back(
        {folder, subfolder, "cannot read the folder " + printableName(folder) + ": " + error});
    return;
  }
  for (const std::string& name : names) {
    const std::string path = pathInFolder(folder, name);
    const std::string under = subfolder.empty() ? name : pathInFolder(subfolder, name);
    const std::optional<FileFacts> itself = factsAt(path, false);
    if (!itself) {
      // What it is cannot be told: it may be a folder of containers.
      found->containers.push_back({path, subfolder, "cannot look at " + printableName(path)});
      continue;
    }
    if (itself->kind == FileKind::kDirectory) {
      walkFolder(path, under, found);
      continue;
    }
    // A link is followed to a file, never to a folder, which could lead
    // back up the tree.
    std::optional<FileFacts> target = itself;
    if (itself->kind == FileKind::kSymbolicLink) target = factsAt(path, true);
    if (target && target->regular() && startsLikeAContainer(path)) {
      found->containers.push_back({path, subfolder, ""});
    } else {
      ++found->skipped;
    }
  }
}

}  // namespace

FoundContainers findContainers(const std::vector<std::string>& operands) {
  FoundContainers found;
  for (const std::string& operand : operands) {
    const std::vector<std::string> paths = expandArgument(operand);
    if (paths.empty()) {
      found.containers.push_back({operand, "", "no file matches " + printableName(operand)});
    }
    for (const std::string& path : paths) {
      const std::optional<FileFacts> facts = factsAt(path, true);
      if (facts && facts->kind == FileKind::kDirectory) {
        walkFolder(path, "", &found);
      } else {
        found.containers.push_back({path, "", ""});
      }
    }
  }
  return found;
}

}  // namespace marrowgate
