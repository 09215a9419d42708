#include "pack/sound_encoder.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/interruption.h"

namespace marrowgate {

namespace {

// The frames held back before the codec starts: at the lowest rate a codec
// takes, many more than the packets a stream needs to bind.
constexpr size_t kHeldFrames = size_t{1} << 16;
// The frames one call gives the resampler.
constexpr size_t kResampleFrames = 4096;

soxr_t resamplerOf(void* handle) { return static_cast<soxr_t>(handle); }

// `frames` of `from` Hz as frames of `to` Hz, rounded to the nearest.
uint64_t framesAt(uint64_t frames, uint32_t from, uint32_t to) {
  if (from == to) return frames;
  return (frames * to * 2 + from) / (uint64_t{from} * 2);
}

}  // namespace

SoundEncoder::SoundEncoder(const SoundTarget& target, uint32_t sourceRate, uint32_t sourceChannels)
    : target_(target),
      codec_(&packCodec(target.codec)),
      codecRate_(decodedRate(target.codec, target.sampleRate)),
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
    // libsoxr's words for a failed allocation, which is the run's as any other.
    if (failure != nullptr && (std::strcmp(failure, "malloc failed") == 0 ||
                               std::strcmp(failure, "out of memory") == 0)) {
      throw std::bad_alloc();
    }
    if (resampler_ == nullptr || failure != nullptr) {
      *error = std::string("libsoxr: ") + (failure != nullptr ? failure : "cannot resample");
      return false;
    }
  }
  const uint32_t channels = target_.channels;
  // No frames: the end, where what the resampler holds comes out.
  const bool flushing = frames == nullptr;
  // Room for what a call makes of a chunk, but never more than a chunk's
  // worth at the new rate: a sound at a very low rate would otherwise ask
  // for gigabytes. The resampler takes what fits and the loop goes on.
  const size_t room = static_cast<size_t>(std::min<uint64_t>(
      framesAt(std::max<size_t>(count, kResampleFrames), sourceRate_, codecRate_) + 64,
      kResampleFrames * 16));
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
  if (started_) return codec_->encode(&encoders_, frames, count, error);
  held_.insert(held_.end(), frames, frames + count * channels);
  if (held_.size() / channels < kHeldFrames) return true;
  started_ = true;
  if (!codec_->startEncoding(target_, held_, &encoders_, &stream_, error)) return false;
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
  uint64_t playedFrames = length;
  // A sound that ended before the codec started is encoded whole, fitted.
  const bool encoded =
      started_ ? codec_->finishEncoding(&encoders_, length, &stream_, &playedFrames, error)
               : codec_->encodeShort(target_, held_, &encoders_, &stream_, &playedFrames, error);
  if (!encoded) return false;
  sound->stream = std::move(stream_);
  sound->frames = length;
  sound->playedFrames = playedFrames;
  return true;
}

}  // namespace marrowgate
