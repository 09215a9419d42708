// Which containers of one marrowgate-extract run would meet by their
// outputs' names: two that would write the same outputs, or one whose
// outputs would overwrite another container given. Such a run is refused
// before anything is written. Names are compared as the system compares
// them, by their text (comparablePath), and, where they differ only in the
// case of letters, as the folder holding them compares them. A file reached
// by two names otherwise ("./", "..", a link) is not seen here: the outputs
// themselves refuse to be created over a file the run owns
// (platform/owned_files.h).

#ifndef MARROWGATE_EXTRACT_NAME_CLASHES_H_
#define MARROWGATE_EXTRACT_NAME_CLASHES_H_

#include <functional>
#include <string>
#include <vector>

namespace marrowgate {

// Whether the file system of `folder` ("" for the working folder) takes
// names that differ only in case for one name (platform's namesFoldCase).
using FoldsCase = std::function<bool(const std::string& folder)>;

// The lines refusing a run on `containers`, whose outputs are numbered
// after `prefixes` (one each); none when the names are apart. `foldsCase`
// is asked only of a folder where two names differ in case alone.
std::vector<std::string> nameClashes(const std::vector<std::string>& containers,
                                     const std::vector<std::string>& prefixes,
                                     const FoldsCase& foldsCase);

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_NAME_CLASHES_H_
