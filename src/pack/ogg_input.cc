#include "pack/ogg_input.h"

#include <ogg/ogg.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "ogg/page_builder.h"
#include "platform/interruption.h"
#include "platform/utf8_path.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

constexpr long kReadBytes = 1 << 16;

std::string serialName(uint32_t serial) { return "logical stream " + std::to_string(serial); }

// Whether the `count` bytes at `bytes` start with a whole Ogg page, capture
// pattern and all, whose CRC is wrong.
bool startsWithBadChecksum(const unsigned char* bytes, long count) {
  const size_t length = wholePageLength(bytes, static_cast<size_t>(count));
  return length != 0 && !hasGoodChecksum(bytes, length);
}

// The page's sequence number, an unsigned 32-bit field. libogg gives it as a
// long, negative from 2^31 on, and a long has 32 bits on Windows and 64 on
// Linux: counting on from it would differ between the two.
uint32_t pageNumber(const ogg_page* page) { return static_cast<uint32_t>(ogg_page_pageno(page)); }

// The libogg state of one logical stream while its pages are read.
struct OpenStream {
  explicit OpenStream(size_t index, int serial, uint32_t firstPage)
      : index(index), nextPage(firstPage) {
    ogg_stream_init(&state, serial);
  }
  ~OpenStream() { ogg_stream_clear(&state); }
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;

  size_t index;       // into the streams read
  uint32_t nextPage;  // the sequence number the next page must carry
  ogg_stream_state state;
};

class OggFileReader {
 public:
  OggFileReader(std::vector<OggLogicalStream>* streams, std::string* error)
      : streams_(streams), error_(error) {
    ogg_sync_init(&sync_);
  }
  ~OggFileReader() { ogg_sync_clear(&sync_); }
  OggFileReader(const OggFileReader&) = delete;
  OggFileReader& operator=(const OggFileReader&) = delete;

  // Reads the file whose first bytes, already read from `input`, are `head`.
  bool read(std::FILE* input, std::string_view head) {
    for (;;) {
      // Asking for room moves the bytes not yet returned to the front.
      dataOffset_ += static_cast<uint64_t>(sync_.returned);
      if (interruption() != 0) return fail("interrupted");
      char* buffer = ogg_sync_buffer(&sync_, kReadBytes);
      if (buffer == nullptr) return fail("out of memory");
      size_t got = head.size();
      // An empty view may hold no pointer, which memcpy must not be given.
      if (got != 0) std::memcpy(buffer, head.data(), got);
      head = {};
      got += std::fread(buffer + got, 1, kReadBytes - got, input);
      ogg_sync_wrote(&sync_, static_cast<long>(got));
      ogg_page page;
      for (;;) {
        const long at = sync_.returned;
        const int status = ogg_sync_pageout(&sync_, &page);
        if (status == 0) break;
        if (status < 0) {
          // libogg skips bytes it cannot take for a page with a good CRC.
          if (pagesRead_ != 0) {
            return fail("damaged: bytes that are not a valid Ogg page after " +
                        counted(pagesRead_, "good page"));
          }
          if (startsWithBadChecksum(sync_.data + at, sync_.fill - at)) {
            return fail("damaged: bad checksum at byte " +
                        std::to_string(dataOffset_ + static_cast<uint64_t>(at)));
          }
          return fail("not an Ogg file");
        }
        if (!takePage(&page)) return false;
        ++pagesRead_;
      }
      if (got == 0) break;
    }
    if (std::ferror(input)) return fail(std::string("cannot read: ") + std::strerror(errno));
    if (pagesRead_ == 0) return fail("not an Ogg file");
    if (sync_.fill > sync_.returned) {
      return fail(
          "truncated: " + counted(static_cast<uint64_t>(sync_.fill - sync_.returned), "byte") +
          " after the last whole page");
    }
    if (!open_.empty()) {
      return fail(serialName(open_.begin()->first) +
                  " ends on a page without the end-of-stream flag (cut short, or never ended)");
    }
    return true;
  }

 private:
  bool takePage(ogg_page* page) {
    const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(page));
    auto found = open_.find(serial);
    if (ogg_page_bos(page) != 0) {
      if (found != open_.end()) return fail(serialName(serial) + " begins twice");
      const size_t index = streams_->size();
      streams_->push_back(OggLogicalStream{serial, {}});
      found = open_
                  .emplace(serial, std::make_unique<OpenStream>(index, ogg_page_serialno(page),
                                                                pageNumber(page)))
                  .first;
      if (ogg_page_continued(page) != 0) {
        return fail(serialName(serial) + " begins in the middle of a packet");
      }
    } else if (found == open_.end()) {
      return fail("damaged: a page of " + serialName(serial) +
                  " outside it (its first page is missing, or it has ended)");
    }
    OpenStream& stream = *found->second;
    if (pageNumber(page) != stream.nextPage) {
      return fail("damaged: " + serialName(serial) + " lacks page " +
                  std::to_string(stream.nextPage) + " (page " + std::to_string(pageNumber(page)) +
                  " follows)");
    }
    ++stream.nextPage;
    if (ogg_stream_pagein(&stream.state, page) != 0) {
      return fail("damaged: page " + std::to_string(pageNumber(page)) + " of " +
                  serialName(serial) + " cannot be read");
    }
    OggLogicalStream& logical = (*streams_)[stream.index];
    const int64_t granule = ogg_page_granulepos(page);
    bool ended = false;
    ogg_packet packet;
    for (int status; (status = ogg_stream_packetout(&stream.state, &packet)) != 0;) {
      if (status < 0) return fail("damaged: data missing in " + serialName(serial));
      if (packet.bytes > static_cast<long>(kMaxPayloadBytes)) {
        return fail(serialName(serial) + ": packet " + std::to_string(logical.packets.size()) +
                    " has " + std::to_string(packet.bytes) +
                    " bytes; a container record holds at most " + std::to_string(kMaxPayloadBytes));
      }
      OggPacket& taken = logical.packets.emplace_back();
      taken.bytes.assign(packet.packet, packet.packet + packet.bytes);
      taken.pageGranule = granule;
      ended = true;
    }
    if (ended) logical.packets.back().endsPage = true;
    if (ogg_page_eos(page) != 0) {
      // A packet still unfinished on the last page is lost with it.
      const int lacingCount = page->header[kSegmentCountOffset];
      if (lacingCount != 0 && page->header[kPageHeaderBytes + lacingCount - 1] == 255) {
        return fail("damaged: " + serialName(serial) + " ends inside a packet");
      }
      // Its granule position, which may trim the stream's end, belongs to
      // no packet: one packet per page would drop it and change the sound.
      if (!ended) {
        return fail(serialName(serial) +
                    ": its last page ends no packet; one packet per page cannot keep it");
      }
      open_.erase(found);
    }
    return true;
  }

  bool fail(std::string message) {
    *error_ = std::move(message);
    return false;
  }

  std::vector<OggLogicalStream>* streams_;
  std::string* error_;
  ogg_sync_state sync_;
  std::map<uint32_t, std::unique_ptr<OpenStream>> open_;  // streams begun, not ended
  size_t pagesRead_ = 0;
  uint64_t dataOffset_ = 0;  // where in the file the sync buffer's first byte was read
};

}  // namespace

ogg_packet packetView(const OggPacket& packet, size_t number) {
  ogg_packet view{};
  view.packet = const_cast<unsigned char*>(packet.bytes.data());
  view.bytes = static_cast<long>(packet.bytes.size());
  view.b_o_s = number == 0;
  view.granulepos = -1;
  view.packetno = static_cast<ogg_int64_t>(number);
  return view;
}

bool readOggFile(const std::string& path, std::vector<OggLogicalStream>* streams,
                 std::string* error) {
  // Read in blocks of kReadBytes, into libogg's buffer, without stdio's.
  std::FILE* input = openForReading(path);
  if (input == nullptr) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  OggFileReader reader(streams, error);
  const bool ok = reader.read(input, {});
  std::fclose(input);
  return ok;
}

bool readOggFile(std::FILE* input, std::string_view head, std::vector<OggLogicalStream>* streams,
                 std::string* error) {
  OggFileReader reader(streams, error);
  return reader.read(input, head);
}

}  // namespace marrowgate
