// Names as every program prints them in its lines: a file name comes from
// outside and may hold any byte, but a line printed with it must stay one
// line and must not reach the terminal's controls. So each control byte
// (below 0x20, and 0x7f) is shown as an escape: \t, \n and \r by their
// letters, every other as \x and two lowercase hexadecimal digits. Every
// other byte, UTF-8 included, and the backslash itself (a Windows path's
// separator) is printed as it is, so an ordinary name reads as it always did.

#ifndef MARROWGATE_UTIL_PRINTABLE_NAME_H_
#define MARROWGATE_UTIL_PRINTABLE_NAME_H_

#include <string>
#include <string_view>

namespace marrowgate {

// Appends `name` to `line` with its control bytes escaped.
inline void appendPrintableName(std::string& line, std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      line += c;
      continue;
    }
    line += '\\';
    switch (byte) {
      case '\t':
        line += 't';
        break;
      case '\n':
        line += 'n';
        break;
      case '\r':
        line += 'r';
        break;
      default:
        line += 'x';
        line += "0123456789abcdef"[byte >> 4];
        line += "0123456789abcdef"[byte & 0xf];
    }
  }
}

// `name` with its control bytes escaped.
inline std::string printableName(std::string_view name) {
  std::string line;
  line.reserve(name.size());
  appendPrintableName(line, name);
  return line;
}

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_PRINTABLE_NAME_H_
