// OwnedFiles is what a run must never create an output over: the containers
// it was given to read and the outputs it has created, known by identity
// (file_identity.h), so that a second name of one is seen for what it is,
// whether it goes through "./" or "..", a link, or the other case of its
// letters on a file system that ignores case.

#ifndef MARROWGATE_PLATFORM_OWNED_FILES_H_
#define MARROWGATE_PLATFORM_OWNED_FILES_H_

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_identity.h"

namespace marrowgate {

struct OwnedFile {
  enum class Kind { kInput, kOutput };
  Kind kind = Kind::kInput;
  // The name the run knows it by; empty for an input a program has no need
  // to name.
  std::string name;
};

class OwnedFiles {
 public:
  // Notes the file `identity` as the run's; a file already noted keeps the
  // name it was noted with first.
  void add(const FileIdentity& identity, OwnedFile::Kind kind, std::string name) {
    files_.try_emplace(identity, OwnedFile{kind, std::move(name)});
  }

  // The run's file of `identity`; nullptr when it is none of them. A file
  // noted with a name must still be the one at that name: once removed (an
  // output deleted by someone else, say), its identity may be given to
  // another file. One without a name the run holds open.
  const OwnedFile* find(const FileIdentity& identity) const {
    const auto file = files_.find(identity);
    if (file == files_.end()) return nullptr;
    const OwnedFile& owned = file->second;
    if (owned.name.empty()) return &owned;
    // A container is read through a link at its name, an output never.
    const std::optional<FileFacts> atName =
        factsAt(owned.name, owned.kind == OwnedFile::Kind::kInput);
    return atName && atName->identity == identity ? &owned : nullptr;
  }

 private:
  std::map<FileIdentity, OwnedFile> files_;  // nodes never move: find() stays valid
};

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_OWNED_FILES_H_
