/*
 * Checks Ogg streams page by page and serializes the accepted ones into one byte buffer of
 * little-endian records. addStream() runs pageProblem(), and through it packetProblem(), on the
 * pages before it stores them in streams_. containerBytes() then only reads streams_, relying on
 * those checks for the run length, the id range and the narrowing casts in appendRecord().
 */
#include "container_packer.h"

#include <algorithm>
#include <cstdint>

namespace marrowgate::tools {

namespace {

// Stream ids 0x10, 0x20, ... up to 0xFFF0, the largest tag word with its three
// low bits clear.
constexpr size_t kMaxStreams = 0xFFF0 / 0x10;

// The container keeps 32 bits of a granule position, and 0xFFFFFFFF there
// means none, so only smaller ones come back as they were.
constexpr int64_t kNoGranule32 = 0xFFFFFFFF;

void put16(uint16_t value, std::vector<unsigned char>* bytes) {
  bytes->push_back(static_cast<unsigned char>(value & 0xFF));
  bytes->push_back(static_cast<unsigned char>(value >> 8));
}

// Low half first, so 0x12345678 is written as 78 56 34 12.
void put32(uint32_t value, std::vector<unsigned char>* bytes) {
  put16(static_cast<uint16_t>(value & 0xFFFF), bytes);
  put16(static_cast<uint16_t>(value >> 16), bytes);
}

// How the page fails to hold exactly one packet that starts and ends on it,
// or "" when it does.
std::string packetProblem(const ogg_page* page) {
  // Tested first because the packet count can't reveal it: a page holding just the tail of an
  // earlier packet also counts as one packet.
  if (ogg_page_continued(page)) return "continues a packet from the page before";
  const unsigned char* lacing = page->header + 27;
  const int lacingCount = page->header[26];
  if (lacingCount == 0) return "holds no packet";
  // A lacing value of 255 means the packet goes on, a smaller one ends it. Lacing 255, 255, 10 is
  // one whole packet of 520 bytes, while 255, 255 alone has no end.
  if (lacing[lacingCount - 1] == 255) return "leaves a packet unfinished";
  if (ogg_page_packets(page) != 1)
    return "holds " + std::to_string(ogg_page_packets(page)) + " packets";
  return "";
}

// What is wrong with page `index` of a stream of `count` pages, or "".
std::string pageProblem(const ogg_page* page, size_t index, size_t count, int serial) {
  const std::string where = "page " + std::to_string(index);
  const std::string packet = packetProblem(page);
  if (!packet.empty()) {
    return where + " " + packet +
           "; each page must hold exactly one whole packet: lay the stream out one packet per "
           "page first";
  }
  if (ogg_page_serialno(page) != serial) return where + " belongs to another logical stream";
  if (ogg_page_pageno(page) != static_cast<long>(index)) {
    return where + " has sequence number " + std::to_string(ogg_page_pageno(page));
  }
  if ((ogg_page_bos(page) != 0) != (index == 0)) {
    return where + (index == 0 ? " is not marked as the first" : " is marked as the first");
  }
  if ((ogg_page_eos(page) != 0) != (index + 1 == count)) {
    return where + (index + 1 == count ? " is not marked as the last" : " is marked as the last");
  }
  const int64_t granule = ogg_page_granulepos(page);
  // Accepts -1 (no granule position) and 0 to 0xFFFFFFFE. 0xFFFFFFFF itself is refused because
  // appendRecord() writes -1 as that same word.
  if (granule != -1 && (granule < 0 || granule >= kNoGranule32)) {
    return where + " has granule position " + std::to_string(granule) +
           ", which the container cannot carry";
  }
  return "";
}

}  // namespace

// Takes the pages by value and moves them into streams_ only after every check has passed, so a
// refused stream leaves the packer as it was.
bool ContainerPacker::addStream(const std::string& name, std::vector<OggPage> pages,
                                std::string* error) {
  if (streams_.size() == kMaxStreams) {
    *error = name + ": a container holds at most " + std::to_string(kMaxStreams) + " streams";
    return false;
  }
  // The first page sets the serial number the others must match. An empty list skips the loop and
  // is refused by the length check below.
  ogg_page first = pages.empty() ? ogg_page{} : pages.front().view();
  const int serial = pages.empty() ? 0 : ogg_page_serialno(&first);
  for (size_t i = 0; i < pages.size(); ++i) {
    ogg_page page = pages[i].view();
    std::string problem = pageProblem(&page, i, pages.size(), serial);
    if (!problem.empty()) {
      *error = name + ": " + problem;
      return false;
    }
  }
  if (pages.size() < kBindingRunRecords) {
    *error = name + ": " + std::to_string(pages.size()) + " pages; a stream needs at least " +
             std::to_string(kBindingRunRecords);
    return false;
  }
  streams_.push_back(std::move(pages));
  return true;
}

// With streams A of 14 pages and B of 16, the order is A0 to A12, B0 to B12, A13, B13, B14, B15:
// 30 records.
std::vector<unsigned char> ContainerPacker::containerBytes() const {
  std::vector<unsigned char> bytes;
  for (size_t stream = 0; stream < streams_.size(); ++stream) {
    // Indexes without a bounds check, which holds because addStream() refuses streams shorter than
    // the run.
    for (size_t page = 0; page < kBindingRunRecords; ++page) appendRecord(stream, page, &bytes);
  }
  size_t longest = 0;
  for (const auto& pages : streams_) longest = std::max(longest, pages.size());
  for (size_t page = kBindingRunRecords; page < longest; ++page) {
    for (size_t stream = 0; stream < streams_.size(); ++stream) {
      // A stream that has run out is skipped while longer ones go on.
      if (page < streams_[stream].size()) appendRecord(stream, page, &bytes);
    }
  }
  return bytes;
}

// Writes a 32-byte record header, then the page body. The Ogg page header isn't copied; only the
// fields below carry its information.
void ContainerPacker::appendRecord(size_t stream, size_t index,
                                   std::vector<unsigned char>* bytes) const {
  const OggPage& source = streams_[stream][index];
  ogg_page page = source.view();
  put16(0, bytes);
  // The cast loses nothing: at the limit of 4095 streams the last id is 0x10 * 4095 = 0xFFF0.
  put16(static_cast<uint16_t>(0x10 * (stream + 1)), bytes);
  put32(static_cast<uint32_t>(page.body_len), bytes);
  put32(ogg_page_bos(&page) != 0 ? 1 : 0, bytes);
  put32(ogg_page_eos(&page) != 0 ? 1 : 0, bytes);
  put32(static_cast<uint32_t>(ogg_page_granulepos(&page)), bytes);  // -1 becomes 0xFFFFFFFF
  put32(0, bytes);
  put32(static_cast<uint32_t>(ogg_page_pageno(&page)), bytes);
  put32(0, bytes);
  bytes->insert(bytes->end(), source.body.begin(), source.body.end());
}

}  // namespace marrowgate::tools
