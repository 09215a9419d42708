/*
 * Words the line for a failed opening, and asks the system anew on each call for the open file's
 * identity and length.
 */
#include "container/container_input.h"

#include "util/printable_name.h"

namespace marrowgate {

std::string openingErrorMessage(const std::string& path) {
  return "error opening " + printableName(path);
}

std::optional<FileIdentity> ContainerInput::identity() const {
  if (file_.file == nullptr) return std::nullopt;
  if (const std::optional<FileFacts> facts = factsOf(file_.descriptor())) return facts->identity;
  return std::nullopt;
}

uint64_t ContainerInput::size() const {
  if (file_.file == nullptr) return 0;
  const std::optional<FileFacts> facts = factsOf(file_.descriptor());
  // An empty regular file gives 0 as well, so 0 alone does not mean an unknown length.
  return facts && facts->regular() ? facts->size : 0;
}

}  // namespace marrowgate
