// JSON text for the programs that write theirs with the standard library
// alone. A string is written between quotes with the quote, the backslash
// and every control byte escaped; since JSON text is UTF-8 and a file name
// need not be, each byte that is not part of a well-formed UTF-8 sequence
// is written as U+FFFD, the replacement character.

#ifndef MARROWGATE_UTIL_JSON_TEXT_H_
#define MARROWGATE_UTIL_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace marrowgate {

// Appends `value` to `text` as a JSON string.
void appendJsonString(std::string& text, std::string_view value);

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_JSON_TEXT_H_
