#include "pack/numbered_inputs.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "output/output_names.h"
#include "platform/path_names.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

// The extensions of the files pack reads: what marrowgate wrote, or what an
// editor or encoder saved an edited output as.
constexpr std::string_view kExtensions[] = {"ogg", "oga",  "opus", "wav", "wave",
                                            "aif", "aiff", "aifc", "flac"};
// The one marrowgate's own outputs carry.
constexpr std::string_view kExtractedExtension = "ogg";

// Only ASCII letters match in either case, as in comparablePath: a name
// that differs from REF's in the case of another letter is taken for no
// output's, which is refused or left unused, never put in another's place.
bool sameName(std::string_view a, std::string_view b, NameCase nameCase) {
  if (nameCase == NameCase::kSensitive) return a == b;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

struct NumberedName {
  size_t number = 0;
  bool extracted = false;  // a .ogg, as marrowgate writes it
};

std::optional<NumberedName> numberedName(std::string_view referencePath, std::string_view fileName,
                                         NameCase nameCase) {
  const std::string_view reference = fileNameOf(referencePath);
  std::string_view name = fileNameOf(fileName);
  const size_t dot = name.rfind('.');
  if (reference.empty() || dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (std::none_of(std::begin(kExtensions), std::end(kExtensions), [&](std::string_view known) {
        return sameName(extension, known, NameCase::kInsensitive);
      })) {
    return std::nullopt;
  }
  name = name.substr(0, dot);
  if (name.size() <= reference.size() + 1 || name[reference.size()] != '_' ||
      !sameName(name.substr(0, reference.size()), reference, nameCase)) {
    return std::nullopt;
  }
  // Leading zeros are taken, as marrowgate-extract takes them in the names it
  // finds (prefixOfOutputName): "ui.ms_03.ogg" is how names are made to sort
  // by number, and beside "ui.ms_3.ogg" it is a number given twice, which is
  // refused, so neither is ever taken for the other.
  const std::string_view digits = name.substr(reference.size() + 1);
  size_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // A number past any count of streams names none, however large.
    const auto digit = static_cast<size_t>(c - '0');
    number = number > (SIZE_MAX - digit) / 10 ? SIZE_MAX : number * 10 + digit;
  }
  return NumberedName{number, sameName(extension, kExtractedExtension, NameCase::kInsensitive)};
}

std::string pastTheStreams(std::string_view referencePath, size_t streamCount,
                           std::string_view file) {
  return std::string(referencePath) + " holds " + counted(streamCount, "stream") +
         ", numbered from 0; " + std::string(file) + " names none of them";
}

std::string givenTwice(std::string_view first, std::string_view second, size_t number) {
  return std::string(first) + " and " + std::string(second) + " both give output " +
         std::to_string(number);
}

FolderPlacement refusedFolder(std::string refusal) {
  FolderPlacement placement;
  placement.refusal = std::move(refusal);
  return placement;
}

}  // namespace

std::optional<size_t> outputNumberInName(std::string_view referencePath, std::string_view fileName,
                                         NameCase nameCase) {
  const std::optional<NumberedName> numbered = numberedName(referencePath, fileName, nameCase);
  if (!numbered) return std::nullopt;
  return numbered->number;
}

InputPlacement placeOrderedInputs(std::string_view referencePath,
                                  const std::vector<std::string>& inputs, size_t streamCount,
                                  NameCase nameCase) {
  InputPlacement placement;
  std::vector<std::optional<size_t>> numbers;
  std::optional<size_t> firstNamed;
  std::optional<size_t> firstUnnamed;
  for (size_t i = 0; i < inputs.size(); ++i) {
    numbers.push_back(outputNumberInName(referencePath, inputs[i], nameCase));
    std::optional<size_t>& first = numbers.back() ? firstNamed : firstUnnamed;
    if (!first) first = i;
  }
  const std::string reference(referencePath);
  // Some named and some not: in order, as a modder swaps one file among the
  // extracted ones, each named one where its number says.
  if (!firstNamed || firstUnnamed) {
    if (inputs.size() != streamCount) {
      const size_t given = inputs.size();
      placement.refusal = reference + " holds " + counted(streamCount, "stream") + " and " +
                          counted(given, "input") + (given == 1 ? " was" : " were") +
                          " given; --like takes one input for each stream, in order";
      return placement;
    }
    for (size_t i = 0; i < streamCount; ++i) {
      if (numbers[i] && *numbers[i] != i) {
        placement.refusal = inputs[i] + " is named as output " + std::to_string(*numbers[i]) +
                            " of " + reference + " but given as input " + std::to_string(i) +
                            " among inputs not all so named; name every input " +
                            outputNamePattern(fileNameOf(referencePath)) +
                            ", or give each in its place";
        placement.inputOfStream.clear();
        return placement;
      }
      placement.inputOfStream.push_back(i);
    }
    return placement;
  }
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> inputOfStream(streamCount, kNone);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const size_t number = *numbers[i];
    if (number >= streamCount) {
      placement.refusal = pastTheStreams(referencePath, streamCount, inputs[i]);
      return placement;
    }
    if (inputOfStream[number] != kNone) {
      placement.refusal = givenTwice(inputs[inputOfStream[number]], inputs[i], number);
      return placement;
    }
    inputOfStream[number] = i;
  }
  for (size_t stream = 0; stream < streamCount; ++stream) {
    if (inputOfStream[stream] == kNone) {
      placement.refusal = "no input gives output " + std::to_string(stream) + " of " + reference;
      return placement;
    }
  }
  placement.inputOfStream = std::move(inputOfStream);
  return placement;
}

FolderPlacement numberedFilesInFolder(std::string_view referencePath, std::string_view folder,
                                      const std::vector<std::string>& names, size_t streamCount,
                                      NameCase nameCase) {
  FolderPlacement placement;
  // Each kind apart, so that which file wins does not hang on the order of
  // the names.
  std::vector<std::optional<size_t>> extracted(streamCount);
  std::vector<std::optional<size_t>> edited(streamCount);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::optional<NumberedName> numbered = numberedName(referencePath, names[i], nameCase);
    if (!numbered) {
      placement.ignored.push_back(i);
      continue;
    }
    const std::string path = pathInFolder(folder, names[i]);
    if (numbered->number >= streamCount) {
      return refusedFolder(pastTheStreams(referencePath, streamCount, path));
    }
    std::optional<size_t>& file = (numbered->extracted ? extracted : edited)[numbered->number];
    if (file) {
      return refusedFolder(givenTwice(pathInFolder(folder, names[*file]), path, numbered->number));
    }
    file = i;
  }
  bool any = false;
  for (size_t stream = 0; stream < streamCount; ++stream) {
    if (edited[stream] && extracted[stream]) placement.superseded.push_back(*extracted[stream]);
    placement.fileOfStream.push_back(edited[stream] ? edited[stream] : extracted[stream]);
    any = any || placement.fileOfStream.back();
  }
  if (!any) {
    return refusedFolder("no file in " + std::string(folder) + " is named as an output of " +
                         std::string(referencePath) + " (" +
                         outputNamePattern(fileNameOf(referencePath)) +
                         ", or .wav, .aiff, .flac for an edited one)");
  }
  std::sort(placement.superseded.begin(), placement.superseded.end());
  return placement;
}

}  // namespace marrowgate
