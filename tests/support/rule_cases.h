// The rules of the container as a table of cases: each a container built
// record by record and everything a run over it must make of it. The
// demultiplexer's unit test checks what its sink receives; the process test
// checks what marrowgate prints, the exit status and the files it writes.
// What only one level can bring about (a failing sink, an unwritable folder,
// a signal) is not in the table but tested at that level.

#ifndef MARROWGATE_TESTS_SUPPORT_RULE_CASES_H_
#define MARROWGATE_TESTS_SUPPORT_RULE_CASES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "demux/demultiplexer.h"
#include "support/container_builder.h"

namespace marrowgate::test {

// One line of the console after the banner: the announcement of a stream's
// output, whose name each level knows, or a line as it stands.
struct ConsoleLine {
  // Implicit, so that a case lists its lines as text.
  ConsoleLine(const char* text) : text(text) {}
  ConsoleLine(std::string text) : text(std::move(text)) {}
  std::optional<size_t> announcedStream;
  std::string text;
};

// The line announcing the output of the stream numbered `stream`, from 0 in
// the order the streams begin.
ConsoleLine writingTo(size_t stream);

// A container and everything a run over it must make of it.
struct RuleCase {
  std::string name;
  ContainerBuilder container;
  std::vector<std::pair<size_t, Record>> deliveries;  // stream and record, in order
  std::vector<ConsoleLine> console;
  DemuxOutcome outcome;

  // Adds `record` and expects it as the next record handed to `stream`.
  RuleCase& to(size_t stream, const Record& record);
  // Pages [first, last) of a well-formed stream of `pageCount` pages.
  RuleCase& pagesTo(size_t stream, uint16_t streamId, uint32_t first, uint32_t last,
                    uint32_t pageCount);
  // Adds `record`, which the run must stop at without handing it over.
  RuleCase& rejected(const Record& record);
  // Adds `record`, which is handed to `stream` before the run stops at it.
  RuleCase& toThenStop(size_t stream, const Record& record);
  // The lines printed, the last one the outcome's message, and the exit status.
  RuleCase& expect(std::vector<ConsoleLine> printed, int exitStatus);
  // The run stops at the end of the input, about `streamId` (0: no stream).
  RuleCase& atEndOfInput(uint16_t streamId = 0);
  RuleCase& badSequence(uint32_t expected, uint32_t found);

  // The console's lines, each stream's output named by `outputName`.
  std::vector<std::string> lines(const std::function<std::string(size_t)>& outputName) const;
  // How many streams the run begins: each one announced, with an output.
  size_t streamCount() const;
  // The records handed to `stream`, in order: the pages of its output.
  std::vector<Record> recordsOf(size_t stream) const;

 private:
  void atRecord(const Record& record);
};

inline void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// `record` as `change` leaves it.
Record with(Record record, void (*change)(Record&));

// Every rule case, named for GoogleTest.
const std::vector<RuleCase>& ruleCases();

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_RULE_CASES_H_
