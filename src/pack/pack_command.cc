#include "pack/pack_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/codec_header.h"
#include "pack/container_layout.h"
#include "pack/granules.h"
#include "pack/ogg_input.h"
#include "pack/packet_durations.h"
#include "platform/file_identity.h"
#include "platform/utf8_path.h"

namespace marrowgate {

namespace {

// The packed streams' ids: 0x10, 0x20, ... up to the largest stream id.
constexpr uint16_t kPackedStreamIdStep = 0x10;
constexpr size_t kMaxStreams = kStreamIdMask / kPackedStreamIdStep;
// The container keeps 32 bits of a granule position, and 0xFFFFFFFF there
// means none.
constexpr int64_t kMaxGranule = 0xFFFFFFFE;

struct PackOptions {
  bool interleave = false;
  bool keepGranules = false;
  std::string output;
  std::vector<std::string> inputs;
};

bool parseArguments(int argc, const char* const* argv, PackOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--interleave") {
      options->interleave = true;
    } else if (argument == "--keep-granules") {
      options->keepGranules = true;
    } else if (argument == "-o" && i + 1 < argc && options->output.empty()) {
      options->output = argv[++i];
    } else if (argument.empty() || argument[0] == '-') {
      return false;
    } else {
      options->inputs.push_back(argument);
    }
  }
  return !options->output.empty() && !options->inputs.empty();
}

// Turns `logical` into the container stream `packed`. False, with `error`,
// when it cannot be packed so that marrowgate gives it back.
bool packStream(OggLogicalStream& logical, const PackOptions& options, PackedStream* packed,
                std::string* error) {
  if (logical.packets.empty()) {
    *error = "no packet";
    return false;
  }
  const std::vector<uint8_t>& first = logical.packets.front().bytes;
  const CodecFacts facts = identifyCodec(first.data(), first.size());
  if (facts.codec == Codec::kVorbis || facts.codec == Codec::kOpus) {
    // Too short for the container says more than how its packets are timed.
    if (logical.packets.size() < kBindingRunRecords) {
      *error = std::to_string(logical.packets.size()) +
               " packets; a container stream needs at least " + std::to_string(kBindingRunRecords);
      return false;
    }
  }
  std::vector<PacketTiming> timings;
  std::vector<int64_t> granules;
  if (!timePackets(facts.codec, logical, &timings, error) ||
      !assignGranules(timings, &granules, error)) {
    return false;
  }
  size_t firstAudio = 0;
  while (firstAudio < timings.size() && timings[firstAudio].header) ++firstAudio;
  if (facts.codec == Codec::kVorbis && !options.keepGranules && firstAudio < granules.size() &&
      granules[firstAudio] == 0) {
    for (size_t i = firstAudio; i < granules.size(); ++i) ++granules[i];
  }
  for (size_t i = 0; i < granules.size(); ++i) {
    if (granules[i] > kMaxGranule) {
      *error = "packet " + std::to_string(i) + " has granule position " +
               std::to_string(granules[i]) +
               ", more than the container's 32 bits hold (0xFFFFFFFF means none)";
      return false;
    }
  }
  for (size_t i = 0; i < logical.packets.size(); ++i) {
    packed->payloads.push_back(std::move(logical.packets[i].bytes));
    packed->granules.push_back(static_cast<uint32_t>(granules[i]));
  }
  return true;
}

// The first of `inputs` that is the file `output` names, under its own name
// or another (a link), if any.
std::optional<std::string> inputAtOutput(const std::string& output,
                                         const std::vector<std::string>& inputs) {
  const std::optional<FileFacts> there = factsAt(output, true);
  if (!there) return std::nullopt;
  for (const std::string& input : inputs) {
    const std::optional<FileFacts> facts = factsAt(input, true);
    if (facts && facts->identity == there->identity) return input;
  }
  return std::nullopt;
}

// Writes the container to a new temporary file beside `path`, under a name
// no other file had, and renames it to `path`; on failure that file alone
// is removed.
bool writeOutput(const std::string& path, const std::vector<PackedStream>& streams, bool interleave,
                 std::string* error) {
  std::string temporary;
  std::FILE* output = createUniqueBeside(path, &temporary);
  if (output == nullptr) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = writeContainer(output, streams, interleave);
  ok = std::fclose(output) == 0 && ok;
  if (!ok) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
  } else if (!renameReplacing(temporary, path)) {
    *error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) removeFile(temporary);
  return ok;
}

}  // namespace

int runPackCommand(int argc, const char* const* argv, std::FILE* err) {
  const char* program = argc > 0 ? argv[0] : "marrowgate-pack";
  PackOptions options;
  if (!parseArguments(argc, argv, &options)) {
    std::fprintf(err, "usage: %s [--interleave] [--keep-granules] -o out.mediastream_s in.ogg...\n",
                 program);
    return 1;
  }
  auto refuse = [&](const std::string& message) {
    std::fprintf(err, "marrowgate-pack: %s\n", message.c_str());
    return 1;
  };

  // Written over, an input would be gone before it was read.
  if (const std::optional<std::string> input = inputAtOutput(options.output, options.inputs)) {
    return refuse(options.output + " is the input " + *input + "; the output must be another file");
  }

  std::vector<PackedStream> packed;
  for (const std::string& input : options.inputs) {
    std::vector<OggLogicalStream> logical;
    std::string error;
    if (!readOggFile(input, &logical, &error)) return refuse(input + ": " + error);
    for (OggLogicalStream& stream : logical) {
      if (packed.size() == kMaxStreams) {
        return refuse(input + ": a container holds at most " + std::to_string(kMaxStreams) +
                      " streams");
      }
      PackedStream& next = packed.emplace_back();
      next.streamId = static_cast<uint16_t>(kPackedStreamIdStep * packed.size());
      if (!packStream(stream, options, &next, &error)) {
        return refuse(input + ": logical stream " + std::to_string(stream.serial) + ": " + error);
      }
    }
  }
  std::string error;
  if (!writeOutput(options.output, packed, options.interleave, &error)) return refuse(error);
  return 0;
}

}  // namespace marrowgate
