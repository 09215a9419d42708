// Where the tests find the programs' outputs: by the programs' own naming
// (output/output_names.h), so that every test follows it wherever it goes.
// Only src/output/output_names_test.cc spells a name out, and so pins it.

#ifndef MARROWGATE_TESTS_SUPPORT_OUTPUT_PATH_H_
#define MARROWGATE_TESTS_SUPPORT_OUTPUT_PATH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "output/output_names.h"

namespace marrowgate::test {

// The output numbered `number` of `container`, or of the prefix that stands
// in its place (marrowgate-extract -d FOLDER: FOLDER/NAME).
inline std::string outputPath(std::string_view container, size_t number) {
  return outputName(container, number);
}

// All the outputs of `container` at once, as a line names them.
inline std::string outputPattern(std::string_view container) {
  return outputNamePattern(container);
}

// The number of the output `name`, where it is one of `container`'s.
inline std::optional<size_t> outputNumber(std::string_view name, std::string_view container) {
  if (prefixOfOutputName(name) != container) return std::nullopt;
  const std::string_view rest = name.substr(container.size());
  const size_t digits = rest.find_first_of("0123456789");
  if (digits == std::string_view::npos) return std::nullopt;
  size_t number = 0;
  for (size_t i = digits; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    number = number * 10 + static_cast<size_t>(rest[i] - '0');
  }
  if (outputPath(container, number) != name) return std::nullopt;
  return number;
}

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_OUTPUT_PATH_H_
