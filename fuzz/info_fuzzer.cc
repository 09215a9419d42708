// Runs marrowgate-info's survey on arbitrary bytes, in-process, and then the
// extractor on the same bytes, and aborts when a promise breaks:
//   - the text and the JSON report come out, and the JSON parses back with
//     one entry per stream;
//   - info's outcome is the extractor's: the same exit status, and the
//     message the extractor printed last;
//   - an error at a record names the offset of that record's header, inside
//     the input, though info skipped the payloads before it unread (this
//     build skips every one it can, however short).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "container/record_header.h"
#include "extract_in_process.h"
#include "fuzz_files.h"
#include "info/container_report.h"

namespace {

namespace fs = std::filesystem;

const char kInputName[] = "in.mediastream_s";

fs::path folder;

using marrowgate::fuzz::fail;

// The last line of `text`, without its newline.
std::string lastLine(const std::string& text) {
  if (text.empty()) return "";
  const size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = marrowgate::fuzz::makeFuzzFolder("info_fuzzer", "marrowgate-infofuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = (folder / kInputName).string();
  marrowgate::fuzz::writeInput(input, data, size);

  std::FILE* file = std::fopen(input.c_str(), "rb");
  if (file == nullptr) fail("cannot open " + input);
  const marrowgate::ContainerReport report = marrowgate::surveyContainer(file, input, size);
  std::fclose(file);
  const marrowgate::DemuxOutcome& outcome = report.outcome;
  if (marrowgate::formatText(report).empty()) fail("no text report");
  const nlohmann::json json = nlohmann::json::parse(marrowgate::formatJson(report), nullptr, false);
  if (json.is_discarded()) fail("the JSON report does not parse");
  if (json["streams"].size() != report.streams.size()) fail("JSON streams differ");
  if (outcome.atRecord && outcome.recordOffset + 32 > size) {
    fail("record offset " + std::to_string(outcome.recordOffset) + " outside the input");
  }
  // The offset names the record itself: its header carries the stream id.
  if (outcome.atRecord &&
      marrowgate::decodeStreamId(data + outcome.recordOffset) != outcome.streamId) {
    fail("the record at offset " + std::to_string(outcome.recordOffset) + " is not of stream " +
         std::to_string(outcome.streamId));
  }

  std::string extracted;
  const int result = marrowgate::extractInProcess(input, extracted);
  if (result < 0) fail("cannot open a temporary file");
  if (result != outcome.exitStatus) {
    fail("marrowgate exits with " + std::to_string(result) + ", info says " +
         std::to_string(outcome.exitStatus));
  }
  if (lastLine(extracted) != outcome.message) {
    fail("marrowgate ends with \"" + lastLine(extracted) + "\", info says \"" + outcome.message +
         "\"");
  }

  marrowgate::fuzz::emptyFolder(folder);
  return 0;
}
