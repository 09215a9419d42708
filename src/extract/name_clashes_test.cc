#include "extract/name_clashes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "output/output_names.h"
#include "platform/path_names.h"

namespace marrowgate {
namespace {

// Each run's containers, with -d out or beside them, on file systems that
// keep case and that ignore it: the lines refusing it, and the folders
// asked how they compare names.
TEST(NameClashesTest, ComparesNamesAsTheirFolderDoes) {
  const std::string out = pathInFolder("out", "");
  const struct {
    std::vector<std::string> containers;
    bool intoOut;  // -d out, else beside each container
    bool foldsCase;
    std::vector<std::string> lines;
    std::set<std::string> asked;
  } cases[] = {
      {{"d1/Music.ms", "d2/music.ms"}, true, false, {}, {out}},
      {{"d1/Music.ms", "d2/music.ms"},
       true,
       true,
       {"d1/Music.ms and d2/music.ms would both be extracted to " +
        outputNamePattern(out + "Music.ms") + ", where case is ignored"},
       {out}},
      {{"d/A.ms", "d/a.ms"},
       false,
       true,
       {"d/A.ms and d/a.ms would both be extracted to d/A.ms_N.ogg, where case is ignored"},
       {"d/"}},
      {{"A.ms", "a.MS_1.OGG"},
       false,
       true,
       {"the outputs of A.ms would overwrite a.MS_1.OGG, where case is ignored"},
       {""}},
      {{"A.ms", "a.MS_1.OGG"}, false, false, {}, {""}},
      // Apart by more than case: no folder is asked.
      {{"d/a.ms", "d/b.ms", "d/a.ms_x.ogg"}, false, true, {}, {}},
      {{"d1/a.ms", "d2/A.ms"}, false, true, {}, {}},
      // By text, whatever the folder.
      {{"a/x.ms", "b/x.ms"},
       true,
       false,
       {"a/x.ms and b/x.ms would both be extracted to " + outputNamePattern(out + "x.ms")},
       {}},
      {{"a/x.ms", "a/x.ms"}, false, true, {"a/x.ms is given twice"}, {}},
      {{"a/x.ms", "a/x.ms_1.ogg"},
       false,
       false,
       {"the outputs of a/x.ms would overwrite a/x.ms_1.ogg"},
       {}},
  };
  for (const auto& test : cases) {
    std::vector<std::string> prefixes;
    for (const std::string& container : test.containers) {
      prefixes.push_back(test.intoOut ? pathInFolder("out", fileNameOf(container)) : container);
    }
    std::set<std::string> asked;
    const std::vector<std::string> lines =
        nameClashes(test.containers, prefixes, [&](const std::string& folder) {
          asked.insert(folder);
          return test.foldsCase;
        });
    SCOPED_TRACE(test.containers[0] + " " + test.containers[1] +
                 (test.foldsCase ? ", folding" : ", keeping case"));
    EXPECT_EQ(lines, test.lines);
    EXPECT_EQ(asked, test.asked);
  }
}

}  // namespace
}  // namespace marrowgate
