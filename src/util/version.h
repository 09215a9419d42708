// The toolkit's version, one for every program: the project's VERSION in
// CMakeLists.txt, which the build hands to the code as MARROWGATE_VERSION.
// The extractor's banner and every program's --version line carry it.

#ifndef MARROWGATE_UTIL_VERSION_H_
#define MARROWGATE_UTIL_VERSION_H_

#include <string>
#include <string_view>

namespace marrowgate {

inline constexpr char kVersion[] = MARROWGATE_VERSION;

// What --version prints for `program`: "marrowgate-info 0.0".
inline std::string versionLine(std::string_view program) {
  return std::string(program) + " " + kVersion;
}

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_VERSION_H_
