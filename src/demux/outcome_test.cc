#include "demux/outcome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace marrowgate {
namespace {

// Every message the table makes is read back as its own kind, with or
// without its varying part, and a sink's own line as an output's failure.
TEST(OutcomeTest, MessagesAreReadBackAsTheirKind) {
  for (const OutcomeWords& words : outcomeTable()) {
    if (words.kind == OutcomeKind::kOutputFailed) continue;
    SCOPED_TRACE(words.jsonName);
    const bool varies =
        words.messageEnd[0] != '\0' || std::string(words.messageStart).ends_with(' ');
    const std::string message = outcomeMessage(words.kind, varies ? "2a" : "");
    EXPECT_EQ(outcomeKindOfMessage(message), words.kind) << message;
    EXPECT_EQ(outcomeKindName(words.kind), std::string(words.jsonName));
  }
  EXPECT_EQ(outcomeMessage(OutcomeKind::kStreamNotKnown, "20"), "Stream 0x20 not known");
  EXPECT_EQ(outcomeMessage(OutcomeKind::kPayloadTooLarge, "65025"),
            "Payload too large: 65025 bytes");
  for (const char* line : {"error writing a.ms_0.ogg", "Done! ", "Stream 0x not known", "Bad"}) {
    EXPECT_EQ(outcomeKindOfMessage(line), OutcomeKind::kOutputFailed) << line;
  }
}

// marrowgate-info's manual lists every kind by its JSON name.
TEST(OutcomeTest, TheManualNamesEveryKind) {
  std::ifstream manual(MARROWGATE_DOCS "/marrowgate-info.1");
  ASSERT_TRUE(manual) << MARROWGATE_DOCS;
  std::stringstream text;
  text << manual.rdbuf();
  for (const OutcomeWords& words : outcomeTable()) {
    const std::string name = words.jsonName;
    EXPECT_TRUE(text.str().find("\n.B " + name + "\n") != std::string::npos ||
                text.str().find("\n.BR " + name + " ") != std::string::npos ||
                text.str().find("\n.BR " + name + "\n") != std::string::npos)
        << name;
  }
}

}  // namespace
}  // namespace marrowgate
