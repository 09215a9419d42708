// Broken containers, each with the error the extractor stops at and where,
// shared by the extractor's tests and marrowgate-info's, so that both judge
// the same inputs and info is held to the extractor's own last line.

#ifndef MARROWGATE_TESTS_SUPPORT_BROKEN_CONTAINERS_H_
#define MARROWGATE_TESTS_SUPPORT_BROKEN_CONTAINERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/container_builder.h"

namespace marrowgate::test {

struct BrokenContainer {
  std::string name;
  ContainerBuilder container;
  std::string message;  // the extractor's last line, and info's message
  std::string kind;     // info's outcome.kind, which names the message's rule
  int exitStatus = 1;   // the extractor's, and info's
  // Whether the error is about one record, whose header starts at `offset`;
  // otherwise it is about the end of the input, at the container's size.
  bool atRecord = true;
  uint64_t offset = 0;
  uint16_t streamId = 0;  // the stream concerned; 0: none
  int64_t expected = -1;  // sequence numbers, for "Bad seqno!"
  int64_t found = -1;
};

// Every broken container, each fixture with the offset of its offending
// record noted as it is built.
std::vector<BrokenContainer> brokenContainers();

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_BROKEN_CONTAINERS_H_
