// ogg-repage: rewrites an Ogg file of one logical stream with every packet on
// a page of its own, as marrowgate-pack needs. ffmpeg already lays audio
// packets out that way but keeps Vorbis's second and third header packets on
// one page; those are what this splits.
//
// A page's granule position belongs to the last packet that ends on it, so
// the packets before it on the page have none of their own. Only on a page
// with granule position 0, as header pages have, is 0 right for them too; a
// packet without a granule position anywhere else is refused.

#include <cstdio>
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

bool repage(const std::vector<OggPage>& pages, std::vector<unsigned char>* output,
            std::string* error) {
  ogg_page first = pages.front().view();
  ogg_stream_state in;
  ogg_stream_state out;
  ogg_stream_init(&in, ogg_page_serialno(&first));
  ogg_stream_init(&out, ogg_page_serialno(&first));
  bool ok = true;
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
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s in.ogg out.ogg\n", argv[0]);
    return 1;
  }
  std::vector<OggPage> pages;
  std::vector<unsigned char> output;
  std::string error;
  if (!readOggPages(argv[1], &pages, &error)) {
    std::fprintf(stderr, "ogg-repage: %s\n", error.c_str());
    return 1;
  }
  if (!repage(pages, &output, &error)) {
    std::fprintf(stderr, "ogg-repage: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!writeWholeFile(argv[2], output, &error)) {
    std::fprintf(stderr, "ogg-repage: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
