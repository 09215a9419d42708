// The containers a marrowgate-extract run reads, found from what was given:
// a container by its name; every container in a folder and its subfolders,
// known by its first bytes as marrowgate-info knows them, in name order;
// and, where the shell left them (Windows), the paths that wildcards match.

#ifndef MARROWGATE_EXTRACT_CONTAINER_WALK_H_
#define MARROWGATE_EXTRACT_CONTAINER_WALK_H_

#include <cstddef>
#include <string>
#include <vector>

namespace marrowgate {

// One container of the run.
struct FoundContainer {
  std::string path;
  // Of one found in a folder given: the folder it is in, under that one
  // ("level2/deep", with the system's separator), which the outputs mirror
  // under an output folder.
  std::string subfolder;
  // Why it cannot be read, found already: "no file matches X"; empty when
  // it is to be read.
  std::string problem;
};

struct FoundContainers {
  std::vector<FoundContainer> containers;  // in the order they are read
  size_t skipped = 0;  // files in the folders that are no containers, and links to folders
};

// The containers that `operands` name, each a container, a folder or a
// pattern. A file given by name is a container whatever it holds: the run
// says what it is when it is none.
FoundContainers findContainers(const std::vector<std::string>& operands);

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_CONTAINER_WALK_H_
