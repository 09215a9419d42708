#include "pack/sound_encoder.h"

#include <soxr.h>

#include <algorithm>

#include "demux/demultiplexer.h"
#include "platform/interruption.h"

namespace marrowgate {

namespace {

// The frames held back before the codec starts: at the lowest rate a codec
// takes, many more than the packets a stream needs to bind.
constexpr size_t kHeldFrames = size_t{1} << 16;
// The frames one call gives the resampler.
constexpr size_t kResampleFrames = 4096;
// Opus frame sizes at 48 kHz, largest first: 20, 10, 5 and 2.5 ms.
constexpr uint32_t kOpusFrameSizes[] = {960, 480, 240, 120};
// The steps a short Vorbis sound's silence grows by.
constexpr uint64_t kVorbisPaddingStep = 64;
// The audio packets a stream needs beside its headers.
uint32_t audioPacketsNeeded(uint32_t headers) { return kBindingRunRecords - headers; }

soxr_t resamplerOf(void* handle) { return static_cast<soxr_t>(handle); }

// `frames` of `from` Hz as frames of `to` Hz, rounded to the nearest.
uint64_t framesAt(uint64_t frames, uint32_t from, uint32_t to) {
  if (from == to) return frames;
  return (frames * to * 2 + from) / (uint64_t{from} * 2);
}

}  // namespace

SoundEncoder::SoundEncoder(const SoundTarget& target, uint32_t sourceRate, uint32_t sourceChannels)
    : target_(target),
      codecRate_(target.codec == Codec::kOpus ? kOpusSampleRate : target.sampleRate),
      sourceRate_(sourceRate),
      sourceChannels_(sourceChannels) {
  stream_.serial = 1;
}

SoundEncoder::~SoundEncoder() {
  if (resampler_ != nullptr) soxr_delete(resamplerOf(resampler_));
}

bool SoundEncoder::write(const float* frames, size_t count, std::string* error) {
  // A long sound, read or decoded, is the run's longest wait.
  if (interruption() != 0) {
    *error = "interrupted";
    return false;
  }
  const uint32_t channels = target_.channels;
  while (count != 0) {
    const size_t chunk = std::min(count, kResampleFrames);
    // The channels first, so that no more of them are resampled than kept.
    mixed_.resize(chunk * channels);
    for (size_t i = 0; i < chunk; ++i) {
      const float* in = frames + i * sourceChannels_;
      float* out = mixed_.data() + i * channels;
      if (channels == sourceChannels_) {
        std::copy(in, in + channels, out);
      } else if (channels < sourceChannels_) {
        std::fill(out, out + channels, 0.0f);
        for (uint32_t c = 0; c < sourceChannels_; ++c) out[c % channels] += in[c];
        for (uint32_t t = 0; t < channels; ++t) {
          const uint32_t mixedFrom = (sourceChannels_ - t + channels - 1) / channels;
          out[t] /= static_cast<float>(mixedFrom);
        }
      } else {
        for (uint32_t t = 0; t < channels; ++t) out[t] = in[t % sourceChannels_];
      }
    }
    sourceFrames_ += chunk;
    if (!resampled(mixed_.data(), chunk, error)) return false;
    frames += chunk * sourceChannels_;
    count -= chunk;
  }
  return true;
}

bool SoundEncoder::resampled(const float* frames, size_t count, std::string* error) {
  if (codecRate_ == sourceRate_) return toCodec(frames, count, error);
  if (resampler_ == nullptr) {
    soxr_error_t failure = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    resampler_ =
        soxr_create(sourceRate_, codecRate_, target_.channels, &failure, &io, &quality, nullptr);
    if (resampler_ == nullptr || failure != nullptr) {
      *error = std::string("libsoxr: ") + (failure != nullptr ? failure : "cannot resample");
      return false;
    }
  }
  const uint32_t channels = target_.channels;
  // No frames: the end, where what the resampler holds comes out.
  const bool flushing = frames == nullptr;
  const size_t room =
      framesAt(std::max<size_t>(count, kResampleFrames), sourceRate_, codecRate_) + 64;
  resampledFrames_.resize(room * channels);
  for (;;) {
    size_t used = 0;
    size_t made = 0;
    const soxr_error_t failure = soxr_process(resamplerOf(resampler_), frames, count, &used,
                                              resampledFrames_.data(), room, &made);
    if (failure != nullptr) {
      *error = std::string("libsoxr: ") + failure;
      return false;
    }
    // Never more frames than the sound has at the new rate.
    const uint64_t wanted = framesAt(sourceFrames_, sourceRate_, codecRate_);
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(made, wanted - codecFrames_));
    if (kept != 0 && !toCodec(resampledFrames_.data(), kept, error)) return false;
    if (!flushing) {
      frames += used * channels;
      count -= used;
      if (count == 0) return true;
    } else if (made == 0) {
      return true;
    }
  }
}

bool SoundEncoder::toCodec(const float* frames, size_t count, std::string* error) {
  codecFrames_ += count;
  const uint32_t channels = target_.channels;
  if (started_) {
    if (target_.codec == Codec::kVorbis) {
      vorbis_.encode(frames, count);
      return true;
    }
    return opus_.encode(frames, count, error);
  }
  held_.insert(held_.end(), frames, frames + count * channels);
  if (held_.size() / channels < kHeldFrames) return true;
  if (target_.codec == Codec::kOpus && !opus_.open(channels, target_.bitrate, error)) return false;
  return startCodec(kOpusFrameSizes[0], 0, error);
}

bool SoundEncoder::startCodec(uint32_t frameSamples, uint32_t leadSamples, std::string* error) {
  started_ = true;
  const size_t frames = held_.size() / target_.channels;
  if (target_.codec == Codec::kVorbis) {
    if (!vorbis_.start(codecRate_, target_.channels, target_.bitrate, &stream_, error)) {
      return false;
    }
    vorbis_.encode(held_.data(), frames);
  } else {
    opus_.begin(target_.sampleRate, frameSamples, leadSamples, &stream_);
    if (!opus_.encode(held_.data(), frames, error)) return false;
  }
  held_.clear();
  held_.shrink_to_fit();
  return true;
}

bool SoundEncoder::finish(EncodedSound* sound, std::string* error) {
  if (resampler_ != nullptr && !resampled(nullptr, 0, error)) return false;
  // What the resampler fell short of, as silence.
  const uint64_t wanted = framesAt(sourceFrames_, sourceRate_, codecRate_);
  const std::vector<float> silence(kResampleFrames * target_.channels, 0.0f);
  while (codecFrames_ < wanted) {
    const size_t count =
        static_cast<size_t>(std::min<uint64_t>(kResampleFrames, wanted - codecFrames_));
    if (!toCodec(silence.data(), count, error)) return false;
  }
  const uint64_t length = codecFrames_;
  playedFrames_ = length;
  if (!started_ && target_.codec == Codec::kVorbis) {
    if (!finishShortVorbis(error)) return false;
  } else if (target_.codec == Codec::kVorbis) {
    vorbis_.finish(length);
    playedFrames_ = static_cast<uint64_t>(stream_.packets.back().pageGranule);
  } else {
    if (!started_) {
      if (!opus_.open(target_.channels, target_.bitrate, error)) return false;
      // The largest frame that still gives enough packets; else the
      // smallest, after silence the pre-skip drops.
      const uint64_t decoded = opus_.lookahead() + length;
      const uint32_t needed = audioPacketsNeeded(kOpusHeaderPackets);
      uint32_t frameSamples = 0;
      for (const uint32_t size : kOpusFrameSizes) {
        if ((decoded + size - 1) / size >= needed) {
          frameSamples = size;
          break;
        }
      }
      uint32_t lead = 0;
      if (frameSamples == 0) {
        frameSamples = kOpusFrameSizes[std::size(kOpusFrameSizes) - 1];
        lead = static_cast<uint32_t>((needed - 1) * frameSamples + 1 - decoded);
      }
      if (!startCodec(frameSamples, lead, error)) return false;
    }
    if (!opus_.finish(length, error)) return false;
  }
  sound->stream = std::move(stream_);
  sound->frames = length;
  sound->playedFrames = playedFrames_;
  return true;
}

bool SoundEncoder::finishShortVorbis(std::string* error) {
  const uint32_t channels = target_.channels;
  const uint64_t length = held_.size() / channels;
  const size_t needed = kBindingRunRecords;
  std::vector<float> padded = held_;
  for (uint64_t padding = 0;; padding += kVorbisPaddingStep) {
    padded.resize((length + padding) * channels, 0.0f);
    OggLogicalStream trial;
    trial.serial = stream_.serial;
    VorbisEncoder encoder;
    if (!encoder.start(codecRate_, channels, target_.bitrate, &trial, error)) return false;
    encoder.encode(padded.data(), length + padding);
    encoder.finish(length);
    if (trial.packets.size() >= needed) {
      stream_ = std::move(trial);
      playedFrames_ = static_cast<uint64_t>(stream_.packets.back().pageGranule);
      started_ = true;
      return true;
    }
  }
}

}  // namespace marrowgate
