/*
 * Cuts interleaved float input into fixed-size frames and turns each into one libopus packet
 * appended to the caller's stream. The calls go `open`, `begin`, `encode` any number of times,
 * then `finish`: `begin` needs the lookahead and stream layout that `open` obtains, and keeps the
 * stream pointer for the later calls. Input gathers in `frame_` across calls until `encodeFrame`
 * empties it. The running count `encoded_` gives the granule positions and is not reset by
 * `begin`, so an object serves one stream.
 */
#include "pack/opus_encoder.h"

#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codecs.h"
#include "util/coding.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

// libopus's largest packet of one stream's frame, for each stream.
constexpr size_t kMaxStreamPacketBytes = 1275 * 3 + 7;

// Headers carry granule position 0, since they decode to no sound, and each ends its own page.
void appendHeader(const std::vector<uint8_t>& bytes, OggLogicalStream* stream) {
  holdPacket(bytes.data(), bytes.size(), 0, true, stream);
}

}  // namespace

OpusStreamEncoder::~OpusStreamEncoder() {
  if (encoder_ != nullptr) opus_multistream_encoder_destroy(encoder_);
}

bool OpusStreamEncoder::open(uint32_t channels, uint32_t bitrate, std::string* error) {
  channels_ = channels;
  family_ = channels > 2 ? 1 : 0;
  int status = OPUS_OK;
  encoder_ = opus_multistream_surround_encoder_create(
      static_cast<opus_int32>(kOpusCodec.fixedRate), static_cast<int>(channels), family_, &streams_,
      &coupledStreams_, mapping_, OPUS_APPLICATION_AUDIO, &status);
  // A failed allocation is the run's, as any other.
  if (status == OPUS_ALLOC_FAIL) throw std::bad_alloc();
  if (encoder_ == nullptr || status != OPUS_OK) {
    *error = "libopus cannot encode " + counted(channels, "channel") + ": " + opus_strerror(status);
    return false;
  }
  if (bitrate != 0) {
    opus_multistream_encoder_ctl(encoder_, OPUS_SET_BITRATE(static_cast<opus_int32>(bitrate)));
  }
  opus_int32 lookahead = 0;
  opus_multistream_encoder_ctl(encoder_, OPUS_GET_LOOKAHEAD(&lookahead));
  lookahead_ = static_cast<uint32_t>(lookahead);
  return true;
}

void OpusStreamEncoder::begin(uint32_t inputRate, uint32_t frameSamples, uint32_t leadSamples,
                              OggLogicalStream* stream) {
  stream_ = stream;
  frameSamples_ = frameSamples;
  preSkip_ = lookahead_ + leadSamples;
  // Family 0 needs 19 bytes; family 1 adds two stream counts and a byte per channel, so six
  // channels take 27.
  std::vector<uint8_t> head(family_ == 0 ? 19 : 21 + channels_);
  std::memcpy(head.data(), "OpusHead", 8);
  head[8] = 1;
  head[9] = static_cast<uint8_t>(channels_);
  encodeFixed16(head.data() + 10, static_cast<uint16_t>(preSkip_));
  encodeFixed32(head.data() + 12, inputRate);
  encodeFixed16(head.data() + 16, 0);
  head[18] = static_cast<uint8_t>(family_);
  if (family_ != 0) {
    head[19] = static_cast<uint8_t>(streams_);
    head[20] = static_cast<uint8_t>(coupledStreams_);
    std::memcpy(head.data() + 21, mapping_, channels_);
  }
  appendHeader(head, stream_);
  const char* vendor = opus_get_version_string();
  const auto vendorLength = static_cast<uint32_t>(std::strlen(vendor));
  std::vector<uint8_t> tags(8 + 4 + vendorLength + 4);
  std::memcpy(tags.data(), "OpusTags", 8);
  encodeFixed32(tags.data() + 8, vendorLength);
  std::memcpy(tags.data() + 12, vendor, vendorLength);
  encodeFixed32(tags.data() + 12 + vendorLength, 0);
  appendHeader(tags, stream_);
  frame_.assign(size_t{frameSamples_} * channels_, 0.0f);
  // The silence before the sound: whole frames of it, then the start of the
  // frame the sound begins in. A frame of silence always encodes.
  std::string none;
  for (uint32_t frame = 0; frame < leadSamples / frameSamples_; ++frame) {
    std::fill(frame_.begin(), frame_.end(), 0.0f);
    gathered_ = frameSamples_;
    encodeFrame(&none);
  }
  std::fill(frame_.begin(), frame_.end(), 0.0f);
  // The sound starts part-way into this frame: with a lead of 300 and frames of 120, two silent
  // frames are encoded and the sound's first frame lands at index 60.
  gathered_ = leadSamples % frameSamples_;
}

bool OpusStreamEncoder::encode(const float* frames, size_t count, std::string* error) {
  while (count != 0) {
    // With 900 of 960 frames gathered and 100 arriving, 60 complete the frame and 40 wait in the
    // buffer for the next call or `finish`.
    const size_t take = std::min<size_t>(count, frameSamples_ - gathered_);
    std::memcpy(frame_.data() + gathered_ * channels_, frames, take * channels_ * sizeof(float));
    gathered_ += take;
    frames += take * channels_;
    count -= take;
    if (gathered_ == frameSamples_ && !encodeFrame(error)) return false;
  }
  return true;
}

bool OpusStreamEncoder::finish(uint64_t length, std::string* error) {
  // `length` counts the sound alone, without the lead, which `preSkip_` already includes. For a
  // pre-skip of 312 and a length of 1000, `end` is 1312: after one frame of 960, a second padded
  // one brings `encoded_` to 1920.
  const uint64_t end = preSkip_ + length;
  // Silence until the decoder's output, which lags by the lookahead, has
  // reached the sound's end.
  while (encoded_ < end) {
    std::fill(frame_.begin() + static_cast<std::ptrdiff_t>(gathered_ * channels_), frame_.end(),
              0.0f);
    gathered_ = frameSamples_;
    if (!encodeFrame(error)) return false;
  }
  // Replaces the whole-frame position `encodeFrame` gave the last packet, 1920 in that example,
  // with 1312, so decoders drop the 608 padding frames.
  stream_->packets.back().pageGranule = static_cast<int64_t>(end);
  return true;
}

bool OpusStreamEncoder::encodeFrame(std::string* error) {
  std::vector<uint8_t> bytes(kMaxStreamPacketBytes * static_cast<size_t>(streams_));
  const opus_int32 length =
      opus_multistream_encode_float(encoder_, frame_.data(), static_cast<int>(frameSamples_),
                                    bytes.data(), static_cast<opus_int32>(bytes.size()));
  if (length < 0) {
    *error = std::string("libopus: ") + opus_strerror(length);
    return false;
  }
  bytes.resize(static_cast<size_t>(length));
  // Counted before the packet is held, because its granule position includes its own frames. A
  // failed encode returns earlier, leaving the count and the gathered frames as they were.
  encoded_ += frameSamples_;
  holdPacket(bytes.data(), bytes.size(), static_cast<int64_t>(encoded_), true, stream_);
  gathered_ = 0;
  return true;
}

}  // namespace marrowgate
