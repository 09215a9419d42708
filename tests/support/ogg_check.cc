/*
 * Reads and writes Ogg through libogg. Parsing hands the complete input to a sync state, takes
 * pages out one at a time and passes each through a single stream state that turns it back into
 * packets; the first thing that does not fit ends the parse with an error and no pages. Writing
 * runs the other way: packets enter a stream state, and the pages it finishes are appended to one
 * string.
 */
#include "support/ogg_check.h"

#include <ogg/ogg.h>

#include <cstring>

namespace marrowgate::test {

namespace {

ParsedOgg failure(std::string error) {
  ParsedOgg result;
  result.error = std::move(error);
  return result;
}

}  // namespace

ParsedOgg parseOgg(const std::string& bytes) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // libogg hands out no buffer for zero bytes, and memcpy must not get a null one.
  if (!bytes.empty()) {
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  }
  // One stream state for the whole file, so that libogg also sees any gap in
  // the page sequence or any change of serial number.
  ogg_stream_state stream;
  bool streamStarted = false;

  // Every early return goes through here, so that libogg's buffers are freed; the stream state is
  // cleared only once a first page has initialised it.
  auto finish = [&](std::string error) {
    ogg_sync_clear(&sync);
    if (streamStarted) ogg_stream_clear(&stream);
    return failure(std::move(error));
  };

  ParsedOgg result;
  size_t consumed = 0;
  ogg_page page;
  for (;;) {
    int status = ogg_sync_pageout(&sync, &page);
    // Zero means that no whole page is left, either at the end of the input or before a page cut
    // short; the byte count after the loop tells the two apart.
    if (status == 0) break;
    const std::string where = "page " + std::to_string(result.pages.size());
    if (status < 0) return finish("bytes skipped (bad capture pattern or CRC) at " + where);
    consumed += static_cast<size_t>(page.header_len + page.body_len);

    // The first page sets the serial number, so a later page with another one is refused by
    // ogg_stream_pagein below.
    if (!streamStarted) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      streamStarted = true;
    }
    ParsedPage parsed;
    parsed.firstPage = ogg_page_bos(&page) != 0;
    parsed.lastPage = ogg_page_eos(&page) != 0;
    parsed.continued = ogg_page_continued(&page) != 0;
    parsed.granulePosition = ogg_page_granulepos(&page);
    parsed.serialNumber = ogg_page_serialno(&page);
    parsed.sequenceNumber = ogg_page_pageno(&page);
    if (ogg_stream_pagein(&stream, &page) != 0) return finish(where + " refused by the stream");
    int packets = 0;
    ogg_packet packet;
    int got;
    while ((got = ogg_stream_packetout(&stream, &packet)) != 0) {
      if (got < 0) return finish("gap in the page sequence before " + where);
      ++packets;
      parsed.packet.assign(reinterpret_cast<const char*>(packet.packet),
                           static_cast<size_t>(packet.bytes));
    }
    // Counting packets is not enough. A 315-byte body with a finished 60-byte packet and the first
    // 255 bytes of the next yields one packet, but 60 differs from 315, so the page is rejected.
    if (packets != 1 || static_cast<long>(parsed.packet.size()) != page.body_len) {
      return finish(where + " does not hold exactly one whole packet");
    }
    result.pages.push_back(std::move(parsed));
  }
  ogg_sync_clear(&sync);
  if (streamStarted) ogg_stream_clear(&stream);
  // With one 48-byte page in a 50-byte input, 2 bytes are reported as left over. Empty input
  // passes, as ok with no pages.
  if (consumed != bytes.size()) {
    return failure(std::to_string(bytes.size() - consumed) + " bytes after the last whole page");
  }
  result.ok = true;
  return result;
}

std::string writeOggPages(int serial, const std::vector<OggPacket>& packets,
                          std::vector<size_t>* pageStarts) {
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);
  std::string bytes;
  for (size_t i = 0; i < packets.size(); ++i) {
    ogg_packet packet{};
    // libogg copies the packet and never writes through this pointer.
    packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(packets[i].bytes.data()));
    packet.bytes = static_cast<long>(packets[i].bytes.size());
    packet.b_o_s = i == 0;
    packet.e_o_s = i + 1 == packets.size();
    packet.granulepos = packets[i].granulePosition;
    packet.packetno = static_cast<int64_t>(i);
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    // Flushing forces out whatever is waiting, while pageout lets libogg decide whether enough has
    // gathered. Both are repeated until they return 0, since a large packet can fill several
    // pages.
    while (packets[i].endsPage ? ogg_stream_flush(&stream, &page) != 0
                               : ogg_stream_pageout(&stream, &page) != 0) {
      // Taken before the page is appended, so the size so far is its offset: 0 for the first, 48
      // for the second if the first takes 48 bytes.
      if (pageStarts != nullptr) pageStarts->push_back(bytes.size());
      bytes.append(reinterpret_cast<const char*>(page.header), page.header_len);
      bytes.append(reinterpret_cast<const char*>(page.body), page.body_len);
    }
  }
  ogg_stream_clear(&stream);
  return bytes;
}

}  // namespace marrowgate::test
