// Reads a whole Ogg file into its logical streams, each a list of packets, in
// the order the streams begin. Any paging is accepted, and multiplexed and
// chained streams alike; what makes the file unusable is refused with a
// message: bytes that are not Ogg pages (a page whose CRC is wrong among
// them, named as such when it is the first), a page missing from a stream's
// sequence, a stream without its first page or without one marked as its
// end, a packet continued where none was left unfinished or left unfinished
// where none is continued, a last page on which no packet ends, and a file
// cut inside a page.
//
// Of a regular file only where each packet lies is kept: the bytes are read
// again when needed (PacketReader), from the file checked to be the one
// first read. The bytes of anything else (a FIFO, a pipe), and of a stream an
// encoder makes, are held in memory. A packet larger than kMaxPayloadBytes
// is refused as soon as it is complete; so are more streams or packets than
// OggReadLimits allows, before they take memory.

#ifndef MARROWGATE_PACK_OGG_INPUT_H_
#define MARROWGATE_PACK_OGG_INPUT_H_

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace marrowgate {

// Where a packet is, in a few words: a run may index a million.
struct OggPacket {
  // Its first byte, in the file it was read from or in its stream's held
  // bytes; for a packet in pieces, the index of its first piece.
  uint64_t at = 0;
  // The granule position of the page the packet ends on; -1 when it has none.
  int64_t pageGranule = -1;
  uint32_t length = 0;
  // Its first two bytes (0 past its end), which are all its duration needs.
  uint8_t head[2] = {};
  // Whether the packet is the last to end on its page, the one the page's
  // granule position belongs to.
  bool endsPage = false;
  bool inPieces = false;  // laid over several pages of its file
};

// Bytes of a packet that lie together in its file.
struct PacketPiece {
  uint64_t at = 0;
  uint32_t length = 0;
};

// The file a stream's packets are read again from, and what it was when
// first read.
struct OggSource {
  std::string path;
  FileFacts facts;
};

struct OggLogicalStream {
  uint32_t serial = 0;
  std::vector<OggPacket> packets;
  std::vector<PacketPiece> pieces;          // of the packets in pieces, in order
  std::vector<uint8_t> held;                // the packets' bytes, without a source
  std::shared_ptr<const OggSource> source;  // null when the bytes are held
};

// Appends a packet of `bytes` to the held bytes of `stream`.
void holdPacket(const uint8_t* bytes, size_t count, int64_t pageGranule, bool endsPage,
                OggLogicalStream* stream);

// What one run may take from its inputs: the memory a stream or a packet
// costs stays within bounds whatever the files hold.
struct OggReadLimits {
  size_t streams = SIZE_MAX;      // logical streams one file may begin
  size_t containerStreams = 0;    // named in the refusal: what a container holds
  size_t* packetsLeft = nullptr;  // packets every file read may still add; null for any
};

// The packets a run of pack keeps count of at most, in all its inputs: about
// 28 bytes each, and as much again for the stream being laid out.
constexpr size_t kMaxIndexedPackets = 1000000;

// Reads the bytes of packets again, from their files or their streams' held
// bytes, keeping a few files open between calls.
class PacketReader {
 public:
  // With `namesFiles`, each error starts with the name of the file it
  // concerns; without, the caller names it.
  explicit PacketReader(bool namesFiles = true) : namesFiles_(namesFiles) {}
  ~PacketReader();
  PacketReader(const PacketReader&) = delete;
  PacketReader& operator=(const PacketReader&) = delete;

  // Packet `i` of `stream` into `bytes`. False, with `error`, when its file
  // cannot be read or is no longer the one first read.
  bool read(const OggLogicalStream& stream, size_t i, std::vector<uint8_t>* bytes,
            std::string* error);

  // Closes every file, checking each once more. False, with `error`, when
  // one changed since it was first read.
  bool close(std::string* error);

 private:
  struct OpenSource {
    const OggSource* source;
    std::FILE* file;
    // The bytes read last, from `windowAt` on: the packets after one are
    // most often read next.
    std::vector<uint8_t> window;
    uint64_t windowAt = 0;
  };
  static bool readRange(OpenSource* open, uint64_t at, uint8_t* bytes, size_t count);
  bool closeOne(size_t k, std::string* error);
  // `why` the file of `source` failed, as an error says it.
  std::string failure(const OggSource& source, const std::string& why) const;

  bool namesFiles_;
  std::vector<OpenSource> open_;  // the most recent last
};

// Reads exactly `count` bytes at `offset` of `file` into `bytes`; false when
// the file ends before or cannot be read.
bool readExactly(std::FILE* file, uint64_t offset, uint8_t* bytes, size_t count);

// The bytes of packet `i` of `stream`, read with a reader of its own; an
// error does not name the file, which is the one the caller is reading.
bool readPacket(const OggLogicalStream& stream, size_t i, std::vector<uint8_t>* bytes,
                std::string* error);

// `bytes`, packet `number` of a stream, as libvorbis takes one: a view,
// which libvorbis only reads, with no granule position.
ogg_packet packetView(const std::vector<uint8_t>& bytes, size_t number);

// Reads the Ogg file `path` and appends its logical streams to `streams`.
// False, with `error` saying what is wrong (without the path), when it cannot
// be read or holds anything but whole, unbroken logical streams.
bool readOggFile(const std::string& path, std::vector<OggLogicalStream>* streams,
                 std::string* error, const OggReadLimits& limits = {});

// The same for the file `path` open for reading at `input`, whose first
// bytes, already read from it, are `head` (at most 64 KiB).
bool readOggFile(std::FILE* input, const std::string& path, std::string_view head,
                 std::vector<OggLogicalStream>* streams, std::string* error,
                 const OggReadLimits& limits = {});

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_OGG_INPUT_H_
