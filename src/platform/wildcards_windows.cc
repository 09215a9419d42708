#include "platform/folder_names.h"
#include "platform/wildcards.h"

namespace marrowgate {

std::vector<std::string> expandArgument(const std::string& argument) {
  if (!hasWildcards(argument)) return {argument};
  // Every name is listed and matched here: the system's own matching would
  // match the short 8.3 names too.
  return expandPattern(argument, NameCase::kInsensitive,
                       [](const std::string& folder, std::vector<std::string>* names) {
                         std::string error;
                         return listFolder(folder.empty() ? "." : folder, names, &error);
                       });
}

}  // namespace marrowgate
