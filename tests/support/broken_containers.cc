/*
 * Builds the list of broken inputs in memory, pairing each with the error it must provoke. Each
 * block opens a case with add(), lays down leading records and then either hands the faulty one to
 * offending() or lets the input end and clears atRecord. Offsets are measured from the bytes built
 * so far, so the order of calls within a block matters. Expected and found numbers are set just
 * for the sequence errors and otherwise stay -1.
 */
#include "support/broken_containers.h"

namespace marrowgate::test {

std::vector<BrokenContainer> brokenContainers() {
  std::vector<BrokenContainer> cases;
  // The reference points into `cases`, and the next add() may reallocate the vector, so each block
  // keeps its own `c` and drops it before the next case.
  auto add = [&](const char* name) -> BrokenContainer& {
    BrokenContainer& c = cases.emplace_back();
    c.name = name;
    return c;
  };
  // Adds `record` to `c`'s container as the record the run stops at.
  auto offending = [](BrokenContainer& c, const Record& record) {
    // Taken before the record is added, while the size is still the position where its header will
    // start.
    c.offset = c.container.bytes().size();
    c.streamId = static_cast<uint16_t>(record.tagWord & 0xFFF8);
    c.container.add(record);
  };
  {
    BrokenContainer& c = add("sequence number skipped");
    c.container.pages(0x10, 0, 15, 20);
    offending(c, streamPage(0x10, 16, 20));
    c.message = "Bad seqno!";
    c.kind = "badSequence";
    c.expected = 15, c.found = 16;
  }
  {
    BrokenContainer& c = add("second stream's sequence skipped, after filler words");
    // The second filler's tag word 0x0003 still has stream id 0, since 3 & 0xFFF8 is 0.
    c.container.stream(0x10, 20).pages(0x20, 0, 14, 20).filler().filler(0x1234, 0x0003);
    offending(c, streamPage(0x20, 17, 20));
    c.message = "Bad seqno!";
    c.kind = "badSequence";
    c.expected = 14, c.found = 17;
  }
  {
    BrokenContainer& c = add("bound stream starting again at sequence number 0");
    c.container.pages(0x10, 0, 15, 20);
    offending(c, streamPage(0x10, 0, 20));
    c.message = "Bad seqno!";
    c.kind = "badSequence";
    c.expected = 15, c.found = 0;
  }
  {
    BrokenContainer& c = add("switch while the new stream is unbound");
    c.container.pages(0x10, 0, 13, 20).pages(0x20, 0, 1, 20);
    offending(c, streamPage(0x10, 13, 20));
    c.message = "Bad seqno!";
    c.kind = "badSequence";
    // The number expected is 0x20's next one, 1, although 13 would be the right continuation of
    // 0x10.
    c.expected = 1, c.found = 13;
  }
  {
    BrokenContainer& c = add("stream never bound");
    c.container.pages(0x10, 0, 15, 20);
    offending(c, streamPage(0x40, 3, 20));
    c.message = "Stream 0x40 not known";
    c.kind = "streamNotKnown";
  }
  {
    BrokenContainer& c = add("payload too large");
    c.container.pages(0x18, 0, 3, 20);
    Record record = streamPage(0x18, 3, 20);
    // Overrides just the length in the header; the record still carries (3 * 97 + 24) % 600 = 315
    // bytes.
    record.payloadLength = 65025;
    offending(c, record);
    c.message = "Payload too large: 65025 bytes";
    c.kind = "payloadTooLarge";
  }
  {
    BrokenContainer& c = add("payload of 4 GiB declared");
    c.container.pages(0x10, 0, 3, 20);
    Record record = streamPage(0x10, 3, 20);
    record.payloadLength = 0xFFFFFFFF;
    offending(c, record);
    c.message = "Payload too large: 4294967295 bytes";
    c.kind = "payloadTooLarge";
  }
  {
    BrokenContainer& c = add("record after the end of its stream");
    // Both streams stop after number 12, so 13 is next for either and the sequence number cannot
    // be what is wrong.
    c.container.stream(0x10, 13).pages(0x20, 0, 13, 20);
    offending(c, streamPage(0x10, 13, 20));
    c.message = "Payload after end of stream!";
    c.kind = "recordAfterLast";
  }
  {
    // Offending only at its 13th record, once its payload has been read.
    BrokenContainer& c = add("stream id bound twice");
    c.container.stream(0x10, 20).pages(0x20, 0, 13, 20).pages(0x10, 0, 12, 20);
    offending(c, streamPage(0x10, 12, 20));
    c.message = "Stream 0x10 already known";
    c.kind = "streamAlreadyKnown";
  }
  {
    BrokenContainer& c = add("first flag on a later page");
    c.container.pages(0x10, 0, 4, 20);
    Record record = streamPage(0x10, 4, 20);
    // Number 4 follows pages 0 to 3 correctly, which leaves the flag as the one thing wrong.
    record.firstFlag = 1;
    offending(c, record);
    c.message = "First flag set but seqno > 0";
    c.kind = "firstFlagInMiddle";
  }
  {
    BrokenContainer& c = add("no first flag");
    // Two filler words put the offending header at offset 8 rather than 0.
    c.container.filler().filler();
    Record record = streamPage(0x10, 0, 20);
    record.firstFlag = 0;
    offending(c, record);
    c.message = "First flag not set on seqno == 0";
    c.kind = "firstFlagMissing";
  }
  {
    BrokenContainer& c = add("input ends before the stream is bound");
    // Page 4 of 5 carries the last flag, so 0x20 is complete and the error is not about a missing
    // end.
    c.container.stream(0x10, 20).pages(0x20, 0, 5, 5);
    c.message = "Stream ended unidentified";
    c.kind = "endedUnidentified";
    c.atRecord = false;
  }
  {
    BrokenContainer& c = add("lowest of two incomplete streams");
    // The higher id is written first, so that reporting the first stream met would give 0x30
    // instead.
    c.container.pages(0x30, 0, 13, 20).pages(0x28, 0, 14, 20);
    c.message = "Stream 0x28 incomplete!";
    c.kind = "streamIncomplete";
    c.atRecord = false;
    c.streamId = 0x28;
  }
  // Payloads too large to be worth reading, which info skips unread.
  auto largePages = [](ContainerBuilder& container, uint32_t first, uint32_t last) {
    for (uint32_t sequence = first; sequence < last; ++sequence) {
      Record record = streamPage(0x10, sequence, 20);
      record.payload.assign(60000, static_cast<char>(sequence));
      container.add(record);
    }
  };
  {
    BrokenContainer& c = add("sequence number skipped after large payloads");
    largePages(c.container, 0, 15);
    offending(c, streamPage(0x10, 16, 20));
    c.message = "Bad seqno!";
    c.kind = "badSequence";
    c.expected = 15, c.found = 16;
  }
  {
    BrokenContainer& c = add("input ends inside a large payload");
    largePages(c.container, 0, 20);
    // Leaves page 19's header, last flag included, and half of its 60000 payload bytes.
    c.container.cut(30000);
    c.message = "Stream 0x10 incomplete!";
    c.kind = "streamIncomplete";
    c.atRecord = false;
    c.streamId = 0x10;
  }
  {
    BrokenContainer& c = add("input ends inside the last record");
    // Page 19 has (19 * 97 + 16) % 600 = 59 payload bytes, of which 52 remain behind an intact
    // header.
    c.container.pages(0x10, 0, 20, 20).cut(7);
    c.message = "Stream 0x10 incomplete!";
    c.kind = "streamIncomplete";
    c.atRecord = false;
    c.streamId = 0x10;
  }
  return cases;
}

}  // namespace marrowgate::test
