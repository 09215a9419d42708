// OutputList is the outputs the user asked for with --only: numbers as in the
// output file names (NAME_3.ogg is output 3), written "0,3" or "2-5" or both
// ("0,2-5"), or every output when none were asked for.

#ifndef MARROWGATE_EXTRACT_OUTPUT_LIST_H_
#define MARROWGATE_EXTRACT_OUTPUT_LIST_H_

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace marrowgate {

class OutputList {
 public:
  // Every output.
  OutputList() = default;

  // The outputs `text` names; none when it is not a list of numbers and
  // ranges below the number of outputs a container can have.
  static std::optional<OutputList> parse(std::string_view text);

  bool everyOutput() const { return chosen_.empty(); }
  bool contains(size_t number) const {
    return everyOutput() || (number < chosen_.size() && chosen_[number]);
  }
  // The largest number asked for; only when not everyOutput().
  size_t largest() const { return chosen_.size() - 1; }

 private:
  std::vector<bool> chosen_;  // by number; empty for every output
};

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_OUTPUT_LIST_H_
