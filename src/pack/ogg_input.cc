#include "pack/ogg_input.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "ogg/page_builder.h"
#include "platform/file_io.h"
#include "platform/interruption.h"
#include "platform/utf8_path.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

constexpr long kReadBytes = 1 << 16;

// The files a PacketReader keeps open: enough for streams laid out in turn
// from a few inputs, few beside the descriptors a system allows.
constexpr size_t kOpenSources = 16;
// What a PacketReader reads of a file at once, for each file it keeps open.
constexpr size_t kWindowBytes = size_t{1} << 16;

// What a file read again that is no longer the one first read says.
constexpr char kInputChanged[] = "changed while it was read";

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

// A logical stream while its pages are read, and the packet it has begun on
// an earlier page and not yet ended. Its pages are laced here rather than by
// libogg, whose state for a stream takes 28 KiB before a packet is read.
struct OpenStream {
  size_t index = 0;       // into the streams read
  uint32_t nextPage = 0;  // the sequence number the next page must carry
  bool unfinished = false;
  uint64_t length = 0;  // of the packet begun, counted past kMaxPayloadBytes unkept
  uint8_t head[2] = {};
  std::vector<PacketPiece> pieces;  // where it lies, read from a file
  std::vector<uint8_t> bytes;       // or what it holds
};

class OggFileReader {
 public:
  OggFileReader(std::vector<OggLogicalStream>* streams, std::string* error,
                const OggReadLimits& limits)
      : streams_(streams), error_(error), limits_(limits), firstStream_(streams->size()) {
    ogg_sync_init(&sync_);
  }
  ~OggFileReader() { ogg_sync_clear(&sync_); }
  OggFileReader(const OggFileReader&) = delete;
  OggFileReader& operator=(const OggFileReader&) = delete;

  // Reads the file `path` whose first bytes, already read from `input`, are
  // `head`.
  bool read(std::FILE* input, const std::string& path, std::string_view head) {
    // Only a regular file can be read again, and only one that stays itself.
    if (const std::optional<FileFacts> facts = factsOf(input); facts && facts->regular()) {
      source_ = std::make_shared<const OggSource>(OggSource{path, *facts});
    }
    const bool ok = readPages(input, head);
    // Held until the container is written, without the room they grew into.
    for (size_t i = firstStream_; ok && i < streams_->size(); ++i) {
      OggLogicalStream& stream = (*streams_)[i];
      stream.packets.shrink_to_fit();
      stream.pieces.shrink_to_fit();
      stream.held.shrink_to_fit();
    }
    return ok;
  }

 private:
  bool readPages(std::FILE* input, std::string_view head) {
    for (;;) {
      // Asking for room moves the bytes not yet returned to the front.
      dataOffset_ += static_cast<uint64_t>(sync_.returned);
      if (interruption() != 0) return fail("interrupted");
      char* buffer = ogg_sync_buffer(&sync_, kReadBytes);
      // libogg's one allocation: as any other that fails.
      if (buffer == nullptr) throw std::bad_alloc();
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
        const uint64_t pageAt = dataOffset_ + static_cast<uint64_t>(page.header - sync_.data);
        if (!takePage(&page, pageAt)) return false;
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

  bool takePage(const ogg_page* page, uint64_t pageAt) {
    const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(page));
    auto found = open_.find(serial);
    if (ogg_page_bos(page) != 0) {
      if (found != open_.end()) return fail(serialName(serial) + " begins twice");
      // Each stream costs memory, here and when packed: more than a
      // container holds are refused before they take it.
      if (streams_->size() - firstStream_ == limits_.streams) {
        return fail("a container holds at most " + std::to_string(limits_.containerStreams) +
                    " streams");
      }
      OggLogicalStream& begun = streams_->emplace_back();
      begun.serial = serial;
      begun.source = source_;
      found = open_.emplace(serial, OpenStream{}).first;
      found->second.index = streams_->size() - 1;
      found->second.nextPage = pageNumber(page);
      if (ogg_page_continued(page) != 0) {
        return fail(serialName(serial) + " begins in the middle of a packet");
      }
    } else if (found == open_.end()) {
      return fail("damaged: a page of " + serialName(serial) +
                  " outside it (its first page is missing, or it has ended)");
    }
    OpenStream& stream = found->second;
    const std::string pageName =
        "page " + std::to_string(pageNumber(page)) + " of " + serialName(serial);
    if (pageNumber(page) != stream.nextPage) {
      return fail("damaged: " + serialName(serial) + " lacks page " +
                  std::to_string(stream.nextPage) + " (page " + std::to_string(pageNumber(page)) +
                  " follows)");
    }
    ++stream.nextPage;
    // Of Ogg's version 0 alone, as libogg reads pages.
    if (page->header[4] != 0) return fail("damaged: " + pageName + " cannot be read");
    const bool continued = ogg_page_continued(page) != 0;
    if (continued && !stream.unfinished) {
      return fail("damaged: " + pageName + " continues a packet no page began");
    }
    if (!continued && stream.unfinished) {
      return fail("damaged: " + pageName + " does not continue the packet the page before left");
    }
    OggLogicalStream& logical = (*streams_)[stream.index];
    const int64_t granule = ogg_page_granulepos(page);
    const int segments = page->header[kSegmentCountOffset];
    const unsigned char* lacing = page->header + kPageHeaderBytes;
    const uint64_t bodyAt = pageAt + static_cast<uint64_t>(page->header_len);
    size_t begin = 0;  // where on the page the packet being laced starts
    size_t end = 0;
    bool ended = false;
    for (int s = 0; s < segments; ++s) {
      end += lacing[s];
      if (lacing[s] == 255) continue;
      take(&stream, bodyAt, page->body, begin, end);
      if (!endPacket(&stream, &logical, granule, serial)) return false;
      begin = end;
      ended = true;
    }
    if (segments != 0 && lacing[segments - 1] == 255) {
      take(&stream, bodyAt, page->body, begin, end);
      stream.unfinished = true;
    }
    if (ended) logical.packets.back().endsPage = true;
    if (ogg_page_eos(page) != 0) {
      // A packet still unfinished on the last page is lost with it.
      if (stream.unfinished)
        return fail("damaged: " + serialName(serial) + " ends inside a packet");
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

  // Adds the bytes from `begin` to `end` of the page's body, which starts at
  // `bodyAt` in the file, to the packet `stream` has begun.
  void take(OpenStream* stream, uint64_t bodyAt, const unsigned char* body, size_t begin,
            size_t end) {
    const size_t count = end - begin;
    for (size_t k = 0; k < count && stream->length + k < 2; ++k) {
      stream->head[stream->length + k] = body[begin + k];
    }
    // Past the largest a record holds it is only counted, to be refused.
    if (count != 0 && stream->length + count <= kMaxPayloadBytes) {
      if (source_) {
        stream->pieces.push_back({bodyAt + begin, static_cast<uint32_t>(count)});
      } else {
        stream->bytes.insert(stream->bytes.end(), body + begin, body + end);
      }
    }
    stream->length += count;
  }

  // Ends the packet `stream` has begun on a page of `granule`.
  bool endPacket(OpenStream* stream, OggLogicalStream* logical, int64_t granule, uint32_t serial) {
    if (stream->length > kMaxPayloadBytes) {
      return fail(serialName(serial) + ": packet " + std::to_string(logical->packets.size()) +
                  " has " + std::to_string(stream->length) +
                  " bytes; a container record holds at most " + std::to_string(kMaxPayloadBytes));
    }
    // Each piece past a packet's first costs as much as a packet.
    const size_t cost = std::max<size_t>(1, stream->pieces.size());
    if (limits_.packetsLeft != nullptr) {
      if (*limits_.packetsLeft < cost) {
        return fail("more packets than one run of pack takes (about " +
                    withThousands(kMaxIndexedPackets) + " in all its inputs)");
      }
      *limits_.packetsLeft -= cost;
    }
    if (!source_) {
      holdPacket(stream->bytes.data(), stream->bytes.size(), granule, false, logical);
    } else {
      OggPacket& packet = logical->packets.emplace_back();
      packet.length = static_cast<uint32_t>(stream->length);
      packet.head[0] = stream->head[0];
      packet.head[1] = stream->head[1];
      packet.pageGranule = granule;
      if (stream->pieces.size() == 1) {
        packet.at = stream->pieces.front().at;
      } else if (stream->pieces.size() > 1) {
        packet.at = logical->pieces.size();
        packet.inPieces = true;
        logical->pieces.insert(logical->pieces.end(), stream->pieces.begin(), stream->pieces.end());
      }
    }
    stream->unfinished = false;
    stream->length = 0;
    stream->head[0] = stream->head[1] = 0;
    stream->pieces.clear();
    stream->bytes.clear();
    return true;
  }

  bool fail(std::string message) {
    *error_ = std::move(message);
    return false;
  }

  std::vector<OggLogicalStream>* streams_;
  std::string* error_;
  OggReadLimits limits_;
  size_t firstStream_;                       // the first of the streams this file gives
  std::shared_ptr<const OggSource> source_;  // null when the bytes are held
  ogg_sync_state sync_;
  std::map<uint32_t, OpenStream> open_;  // streams begun, not ended
  size_t pagesRead_ = 0;
  uint64_t dataOffset_ = 0;  // where in the file the sync buffer's first byte was read
};

}  // namespace

void holdPacket(const uint8_t* bytes, size_t count, int64_t pageGranule, bool endsPage,
                OggLogicalStream* stream) {
  OggPacket& packet = stream->packets.emplace_back();
  packet.at = stream->held.size();
  packet.length = static_cast<uint32_t>(count);
  if (count > 0) packet.head[0] = bytes[0];
  if (count > 1) packet.head[1] = bytes[1];
  packet.pageGranule = pageGranule;
  packet.endsPage = endsPage;
  // An empty packet may come with no pointer, which insert must not be given.
  if (count != 0) stream->held.insert(stream->held.end(), bytes, bytes + count);
}

bool readExactly(std::FILE* file, uint64_t offset, uint8_t* bytes, size_t count) {
  while (count != 0) {
    const std::optional<size_t> got = readAt(file, offset, bytes, count);
    if (!got || *got == 0) return false;
    offset += *got;
    bytes += *got;
    count -= *got;
  }
  return true;
}

PacketReader::~PacketReader() {
  for (const OpenSource& open : open_) std::fclose(open.file);
}

bool PacketReader::read(const OggLogicalStream& stream, size_t i, std::vector<uint8_t>* bytes,
                        std::string* error) {
  const OggPacket& packet = stream.packets[i];
  if (!stream.source) {
    const uint8_t* held = stream.held.data() + packet.at;
    bytes->assign(held, held + packet.length);
    return true;
  }
  const OggSource& source = *stream.source;
  size_t k = 0;
  while (k < open_.size() && open_[k].source != &source) ++k;
  if (k == open_.size()) {
    if (open_.size() == kOpenSources && !closeOne(0, error)) return false;
    std::FILE* file = openForReading(source.path);
    if (file == nullptr) {
      *error = failure(source, std::string("cannot open it again: ") + std::strerror(errno));
      return false;
    }
    open_.push_back({&source, file, {}, 0});
    k = open_.size() - 1;
    // The same file, as it was: not one that took its name since.
    const std::optional<FileFacts> now = factsOf(file);
    if (!now || now->identity != source.facts.identity || now->size != source.facts.size ||
        now->modified != source.facts.modified) {
      *error = failure(source, kInputChanged);
      return false;
    }
  }
  OpenSource* open = &open_[k];
  bytes->resize(packet.length);
  bool read = true;
  errno = 0;
  if (!packet.inPieces) {
    read = readRange(open, packet.at, bytes->data(), packet.length);
  } else {
    for (size_t done = 0, piece = packet.at; read && done < packet.length; ++piece) {
      const PacketPiece& part = stream.pieces[piece];
      read = readRange(open, part.at, bytes->data() + done, part.length);
      done += part.length;
    }
  }
  if (!read) {
    // Cut short since, it is not what was read; else the system says why.
    *error =
        failure(source, errno != 0 ? "cannot read it again: " + std::string(std::strerror(errno))
                                   : std::string(kInputChanged));
    return false;
  }
  return true;
}

bool PacketReader::readRange(OpenSource* open, uint64_t at, uint8_t* bytes, size_t count) {
  if (count == 0) return true;
  std::vector<uint8_t>& window = open->window;
  if (at >= open->windowAt && at - open->windowAt + count <= window.size()) {
    std::memcpy(bytes, window.data() + (at - open->windowAt), count);
    return true;
  }
  if (count > kWindowBytes / 2) return readExactly(open->file, at, bytes, count);
  // What is asked for at least, and as much more as one read gives.
  window.resize(kWindowBytes);
  size_t got = 0;
  while (got < count) {
    const std::optional<size_t> read =
        readAt(open->file, at + got, window.data() + got, window.size() - got);
    if (!read || *read == 0) {
      window.clear();
      return false;
    }
    got += *read;
  }
  window.resize(got);
  open->windowAt = at;
  std::memcpy(bytes, window.data(), count);
  return true;
}

bool PacketReader::closeOne(size_t k, std::string* error) {
  const OpenSource open = std::move(open_[k]);
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
  // Changed in place while read, it may have given other bytes.
  const std::optional<FileFacts> now = factsOf(open.file);
  std::fclose(open.file);
  const FileFacts& first = open.source->facts;
  if (!now || now->size != first.size || now->modified != first.modified) {
    *error = failure(*open.source, kInputChanged);
    return false;
  }
  return true;
}

std::string PacketReader::failure(const OggSource& source, const std::string& why) const {
  return namesFiles_ ? source.path + ": " + why : why;
}

bool PacketReader::close(std::string* error) {
  bool ok = true;
  while (!open_.empty()) {
    std::string why;
    if (!closeOne(open_.size() - 1, &why) && ok) {
      *error = why;
      ok = false;
    }
  }
  return ok;
}

bool readPacket(const OggLogicalStream& stream, size_t i, std::vector<uint8_t>* bytes,
                std::string* error) {
  PacketReader reader(false);
  return reader.read(stream, i, bytes, error) && reader.close(error);
}

ogg_packet packetView(const std::vector<uint8_t>& bytes, size_t number) {
  ogg_packet view{};
  view.packet = const_cast<unsigned char*>(bytes.data());
  view.bytes = static_cast<long>(bytes.size());
  view.b_o_s = number == 0;
  view.granulepos = -1;
  view.packetno = static_cast<ogg_int64_t>(number);
  return view;
}

bool readOggFile(const std::string& path, std::vector<OggLogicalStream>* streams,
                 std::string* error, const OggReadLimits& limits) {
  // Read in blocks of kReadBytes, into libogg's buffer, without stdio's.
  std::FILE* input = openForReading(path);
  if (input == nullptr) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  OggFileReader reader(streams, error, limits);
  const bool ok = reader.read(input, path, {});
  std::fclose(input);
  return ok;
}

bool readOggFile(std::FILE* input, const std::string& path, std::string_view head,
                 std::vector<OggLogicalStream>* streams, std::string* error,
                 const OggReadLimits& limits) {
  OggFileReader reader(streams, error, limits);
  return reader.read(input, path, head);
}

}  // namespace marrowgate
