// Where the tests find the programs' outputs: by the programs' own naming
// (app/output_names.h), so that every test follows it wherever it goes.
// Only src/app/output_names_test.cc spells a name out, and so pins it.

#ifndef MARROWGATE_TESTS_SUPPORT_OUTPUT_PATH_H_
#define MARROWGATE_TESTS_SUPPORT_OUTPUT_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "app/output_names.h"

namespace marrowgate::test {

// The output numbered `number` of `container`, or of the prefix that stands
// in its place (marrowgate-extract -d FOLDER: FOLDER/NAME).
inline std::string outputPath(std::string_view container, size_t number) {
  return outputName(container, number);
}

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_OUTPUT_PATH_H_
