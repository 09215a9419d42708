// An independent judge of the tool's output: parses Ogg bytes with libogg,
// which checks the capture pattern, the version and the CRC of every page.
// libogg also writes the tests' own Ogg input, so that no test input is laid
// out by the code it tests.

#ifndef MARROWGATE_TESTS_SUPPORT_OGG_CHECK_H_
#define MARROWGATE_TESTS_SUPPORT_OGG_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

namespace marrowgate::test {

struct ParsedPage {
  bool firstPage = false;
  bool lastPage = false;
  bool continued = false;
  int64_t granulePosition = 0;
  int serialNumber = 0;
  long sequenceNumber = 0;
  std::string packet;  // the one packet the page holds
};

struct ParsedOgg {
  bool ok = false;
  std::string error;  // why not ok
  std::vector<ParsedPage> pages;
};

// Parses `bytes` as whole Ogg pages of one logical stream, each holding
// exactly one complete packet. Anything else (a bad CRC, trailing bytes, a
// page without a whole packet) is an error.
ParsedOgg parseOgg(const std::string& bytes);

struct OggPacket {
  std::string bytes;
  int64_t granulePosition = 0;  // of the page, when the packet is the last to end on it
  bool endsPage = true;         // whether a page ends after it
};

// `packets` written by libogg as one logical stream of serial number
// `serial`, a page ending after each packet that says so (and wherever
// libogg ends one of its own accord): the first page marked first, the last
// marked last. Where each page starts goes to `pageStarts` when given.
std::string writeOggPages(int serial, const std::vector<OggPacket>& packets,
                          std::vector<size_t>* pageStarts = nullptr);

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_OGG_CHECK_H_
