/*
 * Checks how sound files are matched to a container's streams by the numbers in their names, and
 * how a folder's entries are listed. The first three tests are tables of made-up names, each run
 * through one loop that compares every result field, with refusals compared word for word, so
 * rewording a message means changing its row. The last two tests create real entries on disk and
 * call listFolder, whose output has the form numberedFilesInFolder takes as its names.
 */
#include "pack/numbered_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_names.h"
#include "support/folder_test.h"

namespace marrowgate {
namespace {

constexpr NameCase kSensitive = NameCase::kSensitive;
constexpr NameCase kInsensitive = NameCase::kInsensitive;

TEST(NumberedInputsTest, ReadsTheOutputNumberOfAName) {
  const struct {
    std::string_view reference;
    std::string_view name;
    // Being optional, it keeps number 0 apart from no number: "ui.ms_0.ogg" expects 0, while
    // "ui.ms_.ogg" expects nothing.
    std::optional<size_t> number;
    // Last and with a default, so that only the rows about case need to give it.
    NameCase nameCase = kSensitive;
  } cases[] = {
      {"ui.ms", "ui.ms_0.ogg", 0},
      {"ui.ms", "ui.ms_12.ogg", 12},
      {"banks/ui.ms", "ui.ms_3.ogg", 3},
      {"ui.ms", "edited/ui.ms_3.wav", 3},
      {"banks/ui.ms", "/tmp/edited/ui.ms_3.wav", 3},
      {"a_1.ogg", "a_1.ogg_2.ogg", 2},
      {"ui.ms", "ui.ms_1.oga", 1},
      {"ui.ms", "ui.ms_1.opus", 1},
      {"ui.ms", "ui.ms_1.wave", 1},
      {"ui.ms", "ui.ms_1.aif", 1},
      {"ui.ms", "ui.ms_1.aiff", 1},
      {"ui.ms", "ui.ms_1.aifc", 1},
      {"ui.ms", "ui.ms_1.flac", 1},
      // The extension in any case, as editors and Windows write them.
      {"ui.ms", "ui.ms_4.OGG", 4},
      {"ui.ms", "ui.ms_4.Wav", 4},
      // Zero-padded, as names are made to sort.
      {"ui.ms", "ui.ms_03.ogg", 3},
      {"ui.ms", "ui.ms_00.ogg", 0},
      {"ui.ms", "ui.ms_99999999999999999999999.ogg", SIZE_MAX},
      // The reference's own name in its case, unless the system ignores it.
      {"ui.ms", "UI.MS_5.ogg", std::nullopt},
      {"UI.MS", "ui.ms_5.ogg", std::nullopt},
      {"ui.ms", "UI.MS_5.ogg", 5, kInsensitive},
      {"Banks/UI.ms", "edited/ui.MS_5.WAV", 5, kInsensitive},
      {"ui.ms", "ui.ms_5.ogg", 5, kInsensitive},
      {"ui.ms", "ui.mx_5.ogg", std::nullopt, kInsensitive},
      // No output's name.
      {"ui.ms", "ui.ms", std::nullopt},
      {"ui.ms", "ui.ms_3", std::nullopt},
      {"ui.ms", "ui.ms_.ogg", std::nullopt},
      {"ui.ms", "ui.ms_3.mp3", std::nullopt},
      {"ui.ms", "ui.ms_3.ogg.bak", std::nullopt},
      {"ui.ms", "ui.ms_3..ogg", std::nullopt},
      {"ui.ms", "ui.ms_+3.ogg", std::nullopt},
      {"ui.ms", "ui.ms_-3.ogg", std::nullopt},
      {"ui.ms", "ui.ms_ 3.ogg", std::nullopt},
      {"ui.ms", "ui.ms_3a.ogg", std::nullopt},
      {"ui.ms", "ui.ms_0x3.ogg", std::nullopt},
      {"ui.ms", "ui.ms_1_3.ogg", std::nullopt},
      {"ui.ms", "ui.ms3.ogg", std::nullopt},
      {"ui.ms", "ui.ms-3.ogg", std::nullopt},
      {"ui.ms", "xui.ms_3.ogg", std::nullopt},
      {"ui.ms", "i.ms_3.ogg", std::nullopt},
      {"ui.ms", "ui.ms_3.ogg/notes.ogg", std::nullopt},
      {"ui.ms", "ui.ms_3.ogg/", std::nullopt},
      {"ui.ms", "", std::nullopt},
      {"banks/", "_3.ogg", std::nullopt},
      {"", "_3.ogg", std::nullopt},
  };
  for (const auto& c : cases) {
    // The rows carry no title, so the two names tell which one failed.
    SCOPED_TRACE(std::string(c.reference) + " " + std::string(c.name));
    EXPECT_EQ(outputNumberInName(c.reference, c.name, c.nameCase), c.number);
  }
}

// The names a shell's glob gives for the `count` outputs of `reference`, in
// its order: byte order, _10 before _2.
std::vector<std::string> globbed(const std::string& reference, size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.push_back(reference + "_" + std::to_string(i) + ".ogg");
  // The numbers are not padded, so the sort compares them digit by digit. For 12 names the order
  // is _0, _1, _10, _11, _2 and on to _9; "_1.ogg" still precedes "_10.ogg" because '.' sorts
  // below '0'.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NumberedInputsTest, PlacesOrderedInputsByTheirNumbers) {
  const std::vector<std::string> glob = globbed("ui/ui.ms", 12);
  // Guards the premise of the first row: if the names came in number order, that row would pass
  // even with the numbers ignored. Here _10 stands at index 2 and _2 at index 4, hence the 4
  // expected for stream 2 and the 2 for stream 10.
  ASSERT_EQ(glob[2], "ui/ui.ms_10.ogg");
  const struct {
    const char* name;
    std::string reference;
    std::vector<std::string> inputs;
    size_t streamCount;
    // Indexed by stream and holding input indexes, not the other way round. For the inputs _2, _0,
    // _1 it is {1, 2, 0}: stream 0 comes from input 1, stream 1 from input 2 and stream 2 from
    // input 0. The inverse would be {2, 0, 1}.
    std::vector<size_t> inputOfStream;
    // Empty in the rows that must succeed. It alone tells success from refusal when there are no
    // streams, since the list of places is then empty either way.
    std::string refusal;
    NameCase nameCase = kSensitive;
  } cases[] = {
      {"the glob's order", "ui.ms", glob, 12, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3}, ""},
      {"another order than the numbers'",
       "ui.ms",
       {"ui.ms_2.ogg", "ui.ms_0.ogg", "ui.ms_1.ogg"},
       3,
       {1, 2, 0},
       ""},
      {"from several folders, a reference with a path",
       "banks/ui.ms",
       {"edited/ui.ms_1.wav", "ui/ui.ms_0.ogg"},
       2,
       {1, 0},
       ""},
      {"zero-padded", "ui.ms", {"ui.ms_01.ogg", "ui.ms_00.ogg"}, 2, {1, 0}, ""},
      {"none named: in order", "ui.ms", {"c.ogg", "a.ogg", "b.wav"}, 3, {0, 1, 2}, ""},
      {"named after another container: in order",
       "ui.ms",
       {"music.ms_1.ogg", "music.ms_0.ogg"},
       2,
       {0, 1},
       ""},
      {"none given for none", "ui.ms", {}, 0, {}, ""},
      {"Windows' case", "banks/UI.MS", {"ui.ms_1.ogg", "Ui.Ms_0.OGG"}, 2, {1, 0}, "", kInsensitive},
      {"none named, too few",
       "ui.ms",
       {"a.ogg"},
       2,
       {},
       "ui.ms holds 2 streams and 1 input was given; --like takes one input for each stream, in "
       "order"},
      {"none named, too many",
       "ui.ms",
       {"a.ogg", "b.ogg"},
       1,
       {},
       "ui.ms holds 1 stream and 2 inputs were given; --like takes one input for each stream, in "
       "order"},
      {"a number given twice",
       "ui.ms",
       {"ui.ms_0.ogg", "ui.ms_3.ogg", "ui.ms_1.ogg", "edited/ui.ms_3.wav", "ui.ms_2.ogg"},
       4,
       {},
       "ui.ms_3.ogg and edited/ui.ms_3.wav both give output 3"},
      {"a number given twice, once zero-padded",
       "ui.ms",
       {"ui.ms_1.ogg", "ui.ms_01.ogg"},
       2,
       {},
       "ui.ms_1.ogg and ui.ms_01.ogg both give output 1"},
      {"a number past the streams",
       "banks/ui.ms",
       {"ui.ms_0.ogg", "ui.ms_2.ogg", "ui.ms_1.ogg"},
       2,
       {},
       "banks/ui.ms holds 2 streams, numbered from 0; ui.ms_2.ogg names none of them"},
      {"a number past any count",
       "ui.ms",
       {"ui.ms_99999999999999999999999.ogg"},
       1,
       {},
       "ui.ms holds 1 stream, numbered from 0; ui.ms_99999999999999999999999.ogg names none of "
       "them"},
      {"a number missing",
       "banks/ui.ms",
       {"ui.ms_0.ogg", "ui.ms_2.ogg", "ui.ms_3.ogg"},
       4,
       {},
       "no input gives output 1 of banks/ui.ms"},
      {"some named and some not, each in its place",
       "banks/ui.ms",
       {"ui.ms_0.ogg", "voice.ogg", "ui.ms_2.ogg"},
       3,
       {0, 1, 2},
       ""},
      {"some named and some not, one out of its place",
       "banks/ui.ms",
       {"notes.ogg", "ui.ms_2.ogg", "ui.ms_1.ogg"},
       3,
       {},
       "ui.ms_2.ogg is named as output 2 of banks/ui.ms but given as input 1 among inputs not "
       "all so named; name every input ui.ms_N.ogg, or give each in its place"},
      {"Windows' case on a system that tells it",
       "ui.ms",
       {"UI.MS_1.ogg", "ui.ms_0.ogg"},
       2,
       {},
       "ui.ms_0.ogg is named as output 0 of ui.ms but given as input 1 among inputs not all so "
       "named; name every input ui.ms_N.ogg, or give each in its place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InputPlacement placement =
        placeOrderedInputs(c.reference, c.inputs, c.streamCount, c.nameCase);
    // Both fields are compared in every row, so a refused row also proves that no half-made
    // placement is left behind.
    EXPECT_EQ(placement.refusal, c.refusal);
    EXPECT_EQ(placement.inputOfStream, c.inputOfStream);
  }
}

TEST(NumberedInputsTest, TakesEachStreamsFileFromAFolder) {
  using Files = std::vector<std::optional<size_t>>;
  using Indexes = std::vector<size_t>;
  // Marks, in the expected lists, a stream that no file gives.
  constexpr std::nullopt_t kOwn = std::nullopt;
  const struct {
    const char* name;
    std::vector<std::string> names;
    size_t streamCount;
    // One entry for each stream, even those without a file. In the row with "notes.txt", files 3
    // and 4 give streams 0 and 2, so it is {3, kOwn, 4, kOwn}.
    Files fileOfStream;
    // Holds a numbered name too when its extension is not accepted: "ui.ms_3.mp3" is index 5 of
    // its row and is expected here, leaving stream 3 without a file.
    Indexes ignored;
    // Which file gives way depends on the extension, not on the order of the names. With the .ogg
    // at index 1 and the .wav at 2, index 1 is expected here; with the .wav at 0 and the .ogg at
    // 2, it is index 2.
    Indexes superseded;
    std::string refusal;
    NameCase nameCase = kSensitive;
    // The same for all rows so far. It comes after nameCase, so a row that sets it must give
    // nameCase as well.
    std::string reference = "banks/ui.ms";
  } cases[] = {
      {"every stream extracted, in the glob's order",
       globbed("ui.ms", 12),
       12,
       {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3},
       {},
       {},
       ""},
      {"some streams, and files that are no outputs",
       {"new.ms", "notes.txt", "ui.ms", "ui.ms_0.ogg", "ui.ms_2.ogg", "ui.ms_3.mp3", "old"},
       4,
       {3, kOwn, 4, kOwn},
       {0, 1, 2, 5, 6},
       {},
       ""},
      {"an edited one beside the extracted one",
       {"ui.ms_0.ogg", "ui.ms_1.ogg", "ui.ms_1.wav", "ui.ms_2.flac"},
       3,
       {0, 2, 3},
       {},
       {1},
       ""},
      {"the same, the names in another order",
       {"ui.ms_1.wav", "ui.ms_0.ogg", "ui.ms_1.ogg"},
       2,
       {1, 0},
       {},
       {2},
       ""},
      {"an edited one zero-padded beside the extracted one",
       {"ui.ms_03.aiff", "ui.ms_3.ogg"},
       4,
       {kOwn, kOwn, kOwn, 0},
       {},
       {1},
       ""},
      {"Windows' case", {"UI.MS_1.WAV", "Ui.Ms_1.ogg"}, 2, {kOwn, 0}, {}, {1}, "", kInsensitive},
      {"Windows' case on a system that tells it",
       {"UI.MS_1.WAV", "ui.ms_0.ogg"},
       2,
       {1, kOwn},
       {0},
       {},
       ""},
      {"two edited ones",
       {"ui.ms_1.flac", "ui.ms_1.ogg", "ui.ms_1.wav"},
       2,
       {},
       {},
       {},
       "ui/ui.ms_1.flac and ui/ui.ms_1.wav both give output 1"},
      {"two extracted ones",
       {"ui.ms_01.ogg", "ui.ms_1.wav", "ui.ms_1.ogg"},
       2,
       {},
       {},
       {},
       "ui/ui.ms_01.ogg and ui/ui.ms_1.ogg both give output 1"},
      {"a number past the streams",
       {"ui.ms_0.ogg", "ui.ms_2.wav"},
       2,
       {},
       {},
       {},
       "banks/ui.ms holds 2 streams, numbered from 0; ui/ui.ms_2.wav names none of them"},
      {"no output at all",
       {"ui.ms", "music.ms_0.ogg", "UI.MS_0.ogg"},
       2,
       {},
       {},
       {},
       "no file in ui is named as an output of banks/ui.ms (ui.ms_N.ogg, or .wav, .aiff, .flac "
       "for an edited one)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The names carry no folder, but the refusals show them joined to it: "ui.ms_2.wav" is
    // reported as "ui/ui.ms_2.wav".
    const FolderPlacement placement =
        numberedFilesInFolder(c.reference, "ui", c.names, c.streamCount, c.nameCase);
    // A refused row expects all three lists empty, even where some names, such as "ui.ms" in the
    // last row, would otherwise be ignored ones.
    EXPECT_EQ(placement.refusal, c.refusal);
    EXPECT_EQ(placement.fileOfStream, c.fileOfStream);
    EXPECT_EQ(placement.ignored, c.ignored);
    EXPECT_EQ(placement.superseded, c.superseded);
  }
}

// Gives the tests below the base's folder, through directory_ and path().
class FolderNamesTest : public test::FolderTest {
 protected:
  FolderNamesTest() : FolderTest("names") {}
};

TEST_F(FolderNamesTest, ListsEveryNameInAFolderInByteOrder) {
  // Chosen so that byte order differs from both number order and the order of creation: 'B' (0x42)
  // comes before 'b' (0x62), and _10 before _2. The name with bytes past ASCII must come back byte
  // for byte.
  for (const char* name : {"ui.ms_2.ogg", "ui.ms_10.ogg", "b\xc3\xa9.wav", "B.ogg"}) {
    // The temporary stream is closed at the end of the statement, so each file is complete before
    // the folder is listed.
    std::ofstream(path(name)) << "x";
  }
  // A folder inside the folder is listed like any file; the caller has to sort it out by its name.
  std::filesystem::create_directory(path("edited"));
  // Starts out filled, to show that listFolder replaces what the vector held and does not append
  // to it.
  std::vector<std::string> names = {"left over"};
  std::string error;
  ASSERT_TRUE(listFolder(directory_.string(), &names, &error)) << error;
  EXPECT_EQ(names, (std::vector<std::string>{"B.ogg", "b\xc3\xa9.wav", "edited", "ui.ms_10.ogg",
                                             "ui.ms_2.ogg"}));
  // An empty folder is a success with no names, not an error. The five names from the call before
  // must be gone.
  ASSERT_TRUE(listFolder(path("edited"), &names, &error)) << error;
  EXPECT_TRUE(names.empty());
}

TEST_F(FolderNamesTest, SaysWhyAFolderCannotBeListed) {
  std::ofstream(path("file")) << "x";
  // Two ways to fail: nothing at that path, and something there that is not a folder.
  for (const char* name : {"missing", "file"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> names = {"left over"};
    std::string error;
    EXPECT_FALSE(listFolder(path(name), &names, &error));
    // A failed call must clear the old names too, so that a caller cannot take them for the
    // folder's.
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace marrowgate
