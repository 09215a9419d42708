/*
 * Joins a prefix and a number into an output's name, and takes such a name apart again. Both
 * directions share the two constants below, which keeps them in step.
 */
#include "output/output_names.h"

#include "util/printable_name.h"

namespace marrowgate {

namespace {

// What stands between the prefix and the number, and after the number.
constexpr std::string_view kSeparator = "_";
constexpr std::string_view kExtension = ".ogg";

std::string numbered(std::string_view prefix, std::string_view number) {
  std::string name(prefix);
  name += kSeparator;
  name += number;
  name += kExtension;
  return name;
}

}  // namespace

std::string outputName(std::string_view prefix, size_t number) {
  return numbered(prefix, std::to_string(number));
}

std::string outputNamePattern(std::string_view prefix) { return numbered(prefix, "N"); }

std::optional<std::string_view> prefixOfOutputName(std::string_view name) {
  if (!name.ends_with(kExtension)) return std::nullopt;
  name.remove_suffix(kExtension.size());
  // The last separator is the one before the number, as digits hold none: "a_1.ogg_3.ogg" gives
  // "a_1.ogg".
  const size_t separator = name.rfind(kSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view number = name.substr(separator + kSeparator.size());
  // Refuses "box.ms_.ogg" and the pattern "box.ms_N.ogg".
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // A view into the caller's characters, valid only as long as they are.
  return name.substr(0, separator);
}

std::string writingOggLine(std::string_view name) {
  std::string line = "Writing Ogg to ";
  appendPrintableName(line, name);
  return line;
}

}  // namespace marrowgate
