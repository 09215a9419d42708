// Wildcards in the names given on a command line. A POSIX shell expands
// `*.ms` before the program starts; cmd and Explorer hand the pattern over
// as it was typed, so on Windows each companion program expands it itself,
// as a shell would: in name order, a name that starts with "." matched only
// by a pattern that starts with one.
//
// The matching and the walk through the folders are portable, so that they
// are tested everywhere; only the listing of a folder and the choice to
// expand at all are the system's.

#ifndef MARROWGATE_PLATFORM_WILDCARDS_H_
#define MARROWGATE_PLATFORM_WILDCARDS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_names.h"

namespace marrowgate {

// Whether `text` holds a wildcard: '*' or '?'.
bool hasWildcards(std::string_view text);

// Whether the file name `name` matches `pattern`: '*' stands for any run of
// characters, '?' for one character (of UTF-8), anything else for itself,
// ASCII letters in either case when `nameCase` is kInsensitive.
bool wildcardMatches(std::string_view pattern, std::string_view name, NameCase nameCase);

// Lists the names in the folder `folder`, as written and ending in its
// separator ("" for the current folder, "C:" for a drive's), in byte
// order, as listFolder does; false when it is no folder that can be read.
using FolderLister = std::function<bool(const std::string& folder, std::vector<std::string>*)>;

// The paths that `pattern` matches, found through `list`, in name order:
// a wildcard may stand in any part of the path, which "/" and "\" separate
// (and ":" after a drive letter); the parts before the first one are taken
// as they are. Empty when nothing
// matches.
std::vector<std::string> expandPattern(std::string_view pattern, NameCase nameCase,
                                       const FolderLister& list);

// What `argument`, as given on the command line, stands for: on POSIX the
// argument itself, which the shell has expanded already; on Windows the
// paths its wildcards match (expandPattern), none when nothing matches, or
// the argument itself when it has no wildcard.
std::vector<std::string> expandArgument(const std::string& argument);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_WILDCARDS_H_
