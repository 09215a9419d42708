/*
 * Parses text such as "0,2-5" into a table of chosen output numbers, one number or range per turn,
 * and rejects the whole text at the first thing out of place.
 */
#include "extract/output_list.h"

#include <charconv>

#include "output/stream_outputs.h"

namespace marrowgate {

namespace {

// Reads a number at the start of `text` and moves past it.
std::optional<size_t> takeNumber(std::string_view& text) {
  size_t number = 0;
  // Empty text, a sign or a leading space is an error here, as is overflow.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || number >= kMaxOpenOutputs) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return number;
}

}  // namespace

std::optional<OutputList> OutputList::parse(std::string_view text) {
  OutputList list;
  for (;;) {
    const std::optional<size_t> first = takeNumber(text);
    if (!first) return std::nullopt;
    std::optional<size_t> last = first;
    if (!text.empty() && text.front() == '-') {
      text.remove_prefix(1);
      last = takeNumber(text);
      if (!last || *last < *first) return std::nullopt;
    }
    // Grows only as far as needed, so the last entry is always a chosen one, as largest() relies
    // on: "2-5,0" leaves six entries.
    if (list.chosen_.size() <= *last) list.chosen_.resize(*last + 1);
    for (size_t number = *first; number <= *last; ++number) list.chosen_[number] = true;
    if (text.empty()) return list;
    if (text.front() != ',') return std::nullopt;
    // A number must follow the comma, so "1," fails on the next turn.
    text.remove_prefix(1);
  }
}

}  // namespace marrowgate
