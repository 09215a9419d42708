#include "pack/slot_fit.h"

#include "demux/demultiplexer.h"
#include "pack/like_container.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

// The one logical stream of the input `input` of --like, in `logical`;
// empty when it is taken, otherwise the line that refuses it.
std::string readLikeInput(const std::string& input, PackInput& opened, size_t* packetsLeft,
                          std::vector<OggLogicalStream>* logical) {
  std::string error;
  // Past what stream ids go to, the count is no longer worth the memory.
  const size_t most = kStreamIdCount - 1;
  if (!opened.readOgg(logical, &error, {most, most, packetsLeft})) return input + ": " + error;
  if (logical->size() != 1) {
    return input + ": " + counted(logical->size(), "logical stream") +
           "; with --like each input holds one";
  }
  return {};
}

// Whether `logical` is the reference's stream whose records are `slots` as
// marrowgate wrote it out: its packets, one a page, with the records'
// granules as its pages' granule positions. That needs no codec, so a
// stream given back unchanged is the reference's own whatever it holds.
// False, with `error`, when the reference cannot be read back, or with
// `inputError` when the input cannot.
bool sameAsWritten(std::FILE* file, const ReferenceContainer& container,
                   const std::vector<uint32_t>& slots, OggLogicalStream& logical, bool* same,
                   std::string* error, std::string* inputError) {
  *same = false;
  PackedStream written;
  for (const OggPacket& packet : logical.packets) {
    const int64_t granule = packet.pageGranule;
    if (!packet.endsPage || granule < -1 || granule > kMaxRecordGranule) return true;
    written.granules.push_back(granule == -1 ? kNoGranule : static_cast<uint32_t>(granule));
  }
  // Lent for the comparison, and given back.
  written.stream = std::move(logical);
  const bool read = sameAsReference(file, container, slots, written, same, error, inputError);
  logical = std::move(written.stream);
  return read;
}

}  // namespace

// The line that refuses a stream too short to bind in a container.
std::string shortStreamRefusal(const std::string& file, size_t output, size_t packets) {
  return file + ": " + counted(packets, "packet") + ", and output " + std::to_string(output) +
         " needs at least " + std::to_string(kBindingRunRecords) +
         " to bind in a container: give the sound as WAV, or --convert";
}

// What output `i` of `container`, whose records are `slots`, must be for a
// sound to be encoded into it; nothing when it is of a codec pack does not
// encode. Its bitrate is the one its Vorbis header names, else what it
// holds: its audio packets' bytes over its length.
std::optional<SoundTarget> slotTarget(const ReferenceContainer& container,
                                      const std::vector<uint32_t>& slots, size_t i) {
  const CodecFacts& facts = container.streams[i].codec;
  if (!codecTraits(facts.codec).encodable) return std::nullopt;
  SoundTarget target;
  target.codec = facts.codec;
  target.sampleRate =
      facts.inputRate != 0 ? facts.inputRate : facts.sampleRate;  // Opus names its input's
  target.channels = facts.channels;
  target.bitrate = facts.nominalBitrate;
  if (target.bitrate == 0 && slots.size() > facts.headerPackets) {
    uint64_t bytes = 0;
    for (size_t k = facts.headerPackets; k < slots.size(); ++k) {
      bytes += container.records[slots[k]].payloadLength;
    }
    const uint32_t last = container.records[slots.back()].granule;
    const double seconds = durationSeconds(facts, 0, last);
    if (seconds > 0)
      target.bitrate = static_cast<uint32_t>(static_cast<double>(bytes) * 8 / seconds);
  }
  return target;
}

// The length of output `i` of `container`, whose records are `slots`.
double slotSeconds(const ReferenceContainer& container, const std::vector<uint32_t>& slots,
                   size_t i) {
  std::vector<uint32_t> granules;
  for (const uint32_t slot : slots) granules.push_back(container.records[slot].granule);
  // Its payloads are not read for this: an Opus stream is taken to start at
  // 0, as encoders start it; a Vorbis one starts where its first audio
  // packet, which completes no sample, ends.
  const CodecFacts& facts = container.streams[i].codec;
  const bool fromZero = codecTraits(facts.codec).firstAudioSamples != nullptr &&
                        granules.size() > facts.headerPackets;
  return streamSeconds(facts, granules, fromZero ? granules[facts.headerPackets] : 0);
}

// The sound `file` as the stream output `i` of `container` gets, in
// `stream`, with `how` it was made: a sound file encoded to fit the slot; an
// Ogg file's stream as it is where its format fits, encoded to fit with
// --convert, as it is with --as-is, else refused. `*same` when the stream is
// the slot's own, given back as marrowgate wrote it. Empty when taken,
// otherwise the line that refuses it.
std::string fitToSlot(const FormatChoice& choice, const std::string& referenceName,
                      std::FILE* reference, const ReferenceContainer& container,
                      const std::vector<uint32_t>& slots, size_t i, const std::string& file,
                      size_t* packetsLeft, OggLogicalStream* stream, StreamOrigin* how, bool* same,
                      std::string* error) {
  *same = false;
  const std::optional<SoundTarget> target = slotTarget(container, slots, i);
  const std::string slotName = "output " + std::to_string(i);
  const CodecFacts& slotFacts = container.streams[i].codec;
  auto cannotEncode = [&] {
    return file + ": " + slotName + " is " + codecTraits(slotFacts.codec).title +
           "; pack encodes sounds to " + listCodecs(&CodecTraits::encodable, true, "and") + " only";
  };
  PackInput opened;
  std::string why;
  if (!opened.open(file, &why)) return file + ": " + why;
  if (opened.isSound()) {
    if (!target) return cannotEncode();
    FittedSound fitted;
    if (!opened.encodeSound(*target, &fitted, &why)) return file + ": " + why;
    *stream = std::move(fitted.encoded.stream);
    *how = convertedFrom(fitted, decodedRate(target->codec, target->sampleRate));
    return {};
  }
  std::vector<OggLogicalStream> logical;
  if (std::string refusal = readLikeInput(file, opened, packetsLeft, &logical); !refusal.empty()) {
    return refusal;
  }
  // Given back as marrowgate wrote it: copied from the reference when
  // written, of whatever codec. Only a stream that changes is packed.
  std::string inputError;
  if (!sameAsWritten(reference, container, slots, logical.front(), same, error, &inputError)) {
    if (!inputError.empty()) return inputError;
    *error = referenceName + ": " + *error;
    return {};
  }
  if (*same) return {};
  *stream = std::move(logical.front());
  if (stream->packets.empty()) return {};
  std::vector<uint8_t> first;
  if (!readPacket(*stream, 0, &first, &why)) return file + ": " + why;
  const CodecFacts facts = identifyCodec(first.data(), first.size());
  const bool fits = target && fitsTarget(facts, *target);
  const bool tooShort =
      codecTraits(facts.codec).packable && stream->packets.size() < kBindingRunRecords;
  if ((!fits || tooShort) && choice.convert) {
    if (!target) return cannotEncode();
    FittedSound fitted;
    if (!convertStream(*stream, facts, *target, &fitted, &why)) return file + ": " + why;
    *stream = std::move(fitted.encoded.stream);
    *how = convertedFrom(fitted, decodedRate(target->codec, target->sampleRate));
    return {};
  }
  if (!fits && !choice.asIs) {
    return file + " is " + formatName(facts) + "; " + slotName + " is " + formatName(slotFacts) +
           ", and a game may not play it: --convert encodes it to fit, --as-is keeps it as it is";
  }
  if (tooShort) return shortStreamRefusal(file, i, stream->packets.size());
  *how = StreamOrigin{};
  return {};
}

}  // namespace marrowgate
