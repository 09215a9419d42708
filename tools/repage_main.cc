// ogg-repage: rewrites an Ogg file of one logical stream with every packet on
// a page of its own, as marrowgate-pack needs. ffmpeg already lays audio
// packets out that way but keeps Vorbis's second and third header packets on
// one page; those are what this splits.
//
// A page's granule position belongs to the last packet that ends on it, so
// the packets before it on the page have none of their own. Only on a page
// with granule position 0, as header pages have, is 0 right for them too; a
// packet without a granule position anywhere else is refused.
//
// With --start-offset HEADERS OFFSET, OFFSET is added to the granule position
// of every packet after the first HEADERS, so that the stream begins OFFSET
// samples into its timeline. Vorbis needs that once every packet has a page of
// its own: its first audio packet completes no sample, so on a page alone it
// would get granule position 0, and an audio page's granule position must be
// positive (ogginfo reports such a file as made by a buggy encoder). Decoders
// give the same samples for a stream that starts later.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ogg_file.h"

namespace marrowgate::tools {
namespace {

// Appends every page `stream` can make of what it holds to `bytes`; returns
// how many pages that was.
int takePages(ogg_stream_state* stream, std::vector<unsigned char>* bytes) {
  int count = 0;
  ogg_page page;
  while (ogg_stream_flush(stream, &page) != 0) {
    bytes->insert(bytes->end(), page.header, page.header + page.header_len);
    bytes->insert(bytes->end(), page.body, page.body + page.body_len);
    ++count;
  }
  return count;
}

// Where the stream's timeline starts: the granule offset of every packet
// after the header packets.
struct StartOffset {
  long headerPackets = 0;
  int64_t offset = 0;
};

bool repage(const std::vector<OggPage>& pages, StartOffset start,
            std::vector<unsigned char>* output, std::string* error) {
  ogg_page first = pages.front().view();
  ogg_stream_state in;
  ogg_stream_state out;
  ogg_stream_init(&in, ogg_page_serialno(&first));
  ogg_stream_init(&out, ogg_page_serialno(&first));
  bool ok = true;
  long packetCount = 0;
  for (size_t i = 0; ok && i < pages.size(); ++i) {
    const std::string where = "page " + std::to_string(i);
    ogg_page page = pages[i].view();
    if (ogg_stream_pagein(&in, &page) != 0) {
      *error = where + " belongs to another logical stream";
      ok = false;
      break;
    }
    const int64_t pageGranule = ogg_page_granulepos(&page);
    ogg_packet packet;
    int got;
    while (ok && (got = ogg_stream_packetout(&in, &packet)) != 0) {
      if (got < 0) {
        *error = "data missing before " + where;
        ok = false;
      } else if (packet.granulepos == -1 && pageGranule != 0) {
        *error = where + " holds several packets, and its granule position " +
                 std::to_string(pageGranule) + " tells only the last one's";
        ok = false;
      } else {
        if (packet.granulepos == -1) packet.granulepos = 0;
        if (packetCount++ >= start.headerPackets) packet.granulepos += start.offset;
        ogg_stream_packetin(&out, &packet);
        if (takePages(&out, output) != 1) {
          *error = "a packet ending on " + where + " is too large for one page";
          ok = false;
        }
      }
    }
  }
  ogg_stream_clear(&in);
  ogg_stream_clear(&out);
  return ok;
}

}  // namespace
}  // namespace marrowgate::tools

int main(int argc, char** argv) {
  using namespace marrowgate::tools;
  StartOffset start;
  if (argc == 6 && std::strcmp(argv[1], "--start-offset") == 0) {
    start.headerPackets = std::atol(argv[2]);
    start.offset = std::atoll(argv[3]);
    argv += 3;
    argc -= 3;
  }
  if (argc != 3 || start.headerPackets < 0 || start.offset < 0) {
    std::fprintf(stderr, "usage: %s [--start-offset HEADERS OFFSET] in.ogg out.ogg\n", argv[0]);
    return 1;
  }
  std::vector<OggPage> pages;
  std::vector<unsigned char> output;
  std::string error;
  if (!readOggPages(argv[1], &pages, &error)) {
    std::fprintf(stderr, "ogg-repage: %s\n", error.c_str());
    return 1;
  }
  if (!repage(pages, start, &output, &error)) {
    std::fprintf(stderr, "ogg-repage: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!writeWholeFile(argv[2], output, &error)) {
    std::fprintf(stderr, "ogg-repage: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
