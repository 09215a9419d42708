// Writes the fuzzer's seed corpus into the folder named by its argument: small
// containers in the shapes the program tests use, one file each, so that the
// fuzzer starts from inputs that reach every part of the program. Payloads
// are kept to a few bytes, since their contents only get copied.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/container_builder.h"

namespace {

using marrowgate::test::ContainerBuilder;
using marrowgate::test::Record;

Record smallPage(uint16_t streamId, uint32_t sequenceNumber, uint32_t pageCount) {
  Record record = marrowgate::test::streamPage(streamId, sequenceNumber, pageCount);
  // Payload sizes cycle through 0, 1, 2 and 3 bytes, so pages 0, 4 and 8 are empty.
  record.payload.resize(sequenceNumber % 4);
  return record;
}

ContainerBuilder& pages(ContainerBuilder& builder, uint16_t streamId, uint32_t first, uint32_t last,
                        uint32_t pageCount) {
  // The range stops before last, so first 0 and last 13 give pages 0 to 12.
  for (uint32_t sequence = first; sequence < last; ++sequence) {
    builder.add(smallPage(streamId, sequence, pageCount));
  }
  return builder;
}

std::vector<std::pair<std::string, ContainerBuilder>> seeds() {
  std::vector<std::pair<std::string, ContainerBuilder>> all;
  // The reference points into the vector, and the next add may move its elements, so each seed is
  // finished before the next is begun.
  auto add = [&](const char* name) -> ContainerBuilder& {
    all.emplace_back(name, ContainerBuilder());
    return all.back().second;
  };

  add("empty");
  pages(add("one_stream"), 0x10, 0, 14, 14);
  // Thirteen pages are just enough to bind a stream: the first sets the id and twelve more repeat
  // it.
  pages(pages(add("two_streams"), 0x10, 0, 13, 13), 0x18, 0, 13, 13);
  {
    ContainerBuilder& b = add("interleaved");
    // Each stream gets its 13 binding pages in one piece; pages 13 and 14 then alternate, so the
    // writer changes on every record.
    pages(pages(b, 0x20, 0, 13, 15), 0x18, 0, 13, 15);
    for (uint32_t sequence = 13; sequence < 15; ++sequence) {
      pages(pages(b, 0x20, sequence, sequence + 1, 15), 0x18, sequence, sequence + 1, 15);
    }
  }
  {
    ContainerBuilder& b = add("filler_words");
    for (uint32_t sequence = 0; sequence < 13; ++sequence) {
      b.filler(0xFFFF, 0x0007);
      b.add(smallPage(0x10, sequence, 13));
    }
    b.filler();
  }
  {
    ContainerBuilder& b = add("unusual_words");
    Record first = smallPage(0x10, 0, 13);
    first.firstFlag = 2;
    first.word20 = 0xDEADBEEF;
    first.word28 = 0x1F40;
    first.granule = 0xFFFFFFFF;
    pages(b.add(first), 0x10, 1, 12, 13);
    Record last = smallPage(0x10, 12, 13);
    last.lastFlag = 0xFFFFFFFF;
    b.add(last);
  }
  // Five pages are too few to bind 0x20, so the input ends while it is unidentified.
  pages(pages(add("last_stream_unbound"), 0x10, 0, 13, 13), 0x20, 0, 5, 5);
  pages(add("bad_seqno"), 0x10, 0, 3, 20).add(smallPage(0x10, 5, 20));
  pages(add("unknown_stream"), 0x10, 0, 14, 20).add(smallPage(0x40, 3, 20));
  // The second run of 0x10 opens a third output and fails only on its thirteenth page, where
  // binding finds the id taken.
  pages(pages(pages(add("already_known"), 0x10, 0, 13, 13), 0x20, 0, 13, 13), 0x10, 0, 13, 13);
  {
    Record huge = smallPage(0x10, 3, 20);
    huge.payloadLength = 0xFFFFFFFF;
    // Sequence 3 is the one due, so the record passes checkRecord and reaches the length check.
    pages(add("huge_length"), 0x10, 0, 3, 20).add(huge);
  }
  pages(add("payload_cut_short"), 0x10, 0, 14, 20).cut(1);
  {
    ContainerBuilder& b = add("other_id_while_unbound");
    Record other = smallPage(0x10, 4, 20);
    other.tagWord = 0x30;
    // Pages 4 and 5 each differ in id from the page before and restart the count, so 0x10 is bound
    // at page 17, its twelfth repeat.
    pages(pages(b, 0x10, 0, 4, 20).add(other), 0x10, 5, 20, 20);
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 1;
  }
  for (const auto& [name, builder] : seeds()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      return 1;
    }
    const std::string& bytes = builder.bytes();
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it can also report
    // a failure to flush buffered bytes.
    if (std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
