// Inputs placed by the output numbers in their names (marrowgate-pack
// --like): marrowgate writes stream N of REF to REF_N.ogg, and a sound
// editor exports the edited one as REF_N.wav or the like, so such a name
// says which stream its file gives. A shell's glob lists REF_10.ogg before
// REF_2.ogg; taken by the names, the inputs land where they came from
// whatever order they were given in.
//
// A name is an output's when its last part is the reference's file name,
// "_", a decimal number and a sound file's extension (ogg, oga, opus, wav,
// wave, aif, aiff, aifc or flac, in any case). Where it lies does not
// matter: "edited/ui.ms_3.wav" gives output 3 of "banks/ui.ms".
//
// Names in, places out: the caller lists the folder and opens the files.
// A refusal is one line, the names in it as given, control bytes and all,
// for the line's printer to escape.

#ifndef MARROWGATE_PACK_NUMBERED_INPUTS_H_
#define MARROWGATE_PACK_NUMBERED_INPUTS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_names.h"

namespace marrowgate {

// The output number of REF, the container at `referencePath`, that
// `fileName` (a path, or a name alone) is named as: 3 of "ui.ms_3.ogg" and
// of "ui.ms_03.wav"; SIZE_MAX for a number too large to hold, which names no
// stream. `nameCase` says whether the reference's name must match in case
// too (kSystemNameCase for the system's own rule). Nothing when the name is
// no output's of REF.
std::optional<size_t> outputNumberInName(std::string_view referencePath, std::string_view fileName,
                                         NameCase nameCase);

// Where the inputs of `--like REF -o OUT IN...` go.
struct InputPlacement {
  // For each of REF's streams, the index in the inputs of the one that gives
  // it; empty when refused.
  std::vector<size_t> inputOfStream;
  std::string refusal;  // why the inputs cannot be placed; empty when they are
};

// Places `inputs`, paths as given, among the `streamCount` streams of the
// reference at `referencePath`. When every input is named as an output of
// REF, each gives the stream of its number, whatever its place among them;
// the numbers must then cover 0 to `streamCount` - 1 once each. When none
// is, the i-th input gives stream i, and there must be one for each stream.
// Some named and some not are taken in order, as when one extracted file
// is swapped for another sound: each named one must then stand where its
// number says.
InputPlacement placeOrderedInputs(std::string_view referencePath,
                                  const std::vector<std::string>& inputs, size_t streamCount,
                                  NameCase nameCase);

// What the files of a folder give in `--like REF -o OUT FOLDER`.
struct FolderPlacement {
  // For each of REF's streams, the index in the names of the file that gives
  // it, or nothing: REF's own stream stays as it is. Empty when refused.
  std::vector<std::optional<size_t>> fileOfStream;
  // The indexes of the names that are no output's of REF (REF itself, notes,
  // folders), in order, which give nothing.
  std::vector<size_t> ignored;
  // The indexes of the extracted files (.ogg) that an edited one of the
  // same number stands in for, in order.
  std::vector<size_t> superseded;
  std::string refusal;  // why the folder cannot be used; empty when it can
};

// The file of `names`, the entries of the folder `folder`, that gives each
// of the `streamCount` streams of the reference at `referencePath`. Two of
// one number: the .ogg is the file marrowgate extracted, any other the one
// a modder made from it since, which is the one wanted, so the other file
// wins; two extracted or two others are refused, naming both. A number
// past the streams is refused, since the file would go unused; so is a
// folder where no file gives a stream, since the run would only copy REF.
FolderPlacement numberedFilesInFolder(std::string_view referencePath, std::string_view folder,
                                      const std::vector<std::string>& names, size_t streamCount,
                                      NameCase nameCase);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_NUMBERED_INPUTS_H_
