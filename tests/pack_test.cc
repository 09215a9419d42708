// marrowgate-pack run as a real process on Ogg input it must refuse: each
// refusal is one line on standard error, exit status 1 and no output file,
// not even a partial one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_harness.h"
#include "support/folder_test.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

// Builds small Ogg streams in memory, with libogg or by hand-editing bytes, runs the packer on
// them as a child process and checks its exit status, its output text and the files in the test's
// folder. Most inputs start from one valid Opus packet list, which a case then alters in a single
// way, so that the refusal can be pinned to that change. The later tests take the packed container
// apart byte by byte, or extract it again and compare packets. This serial number is spelled out
// as "logical stream 5" in the expected messages, so the two must change together.
constexpr uint32_t kSerial = 5;

// An Ogg stream made with libogg; also returns where each page starts.
std::string oggStream(const std::vector<OggPacket>& packets, std::vector<size_t>* pageStarts,
                      uint32_t serial = kSerial) {
  // The page starts index into the returned string, so a test can cut, drop or damage a chosen
  // page by its offset.
  return writeOggPages(static_cast<int>(serial), packets, pageStarts);
}

// For callers that treat the stream as a whole; the page offsets are computed and dropped.
std::string oggStream(const std::vector<OggPacket>& packets) {
  std::vector<size_t> pageStarts;
  return oggStream(packets, &pageStarts);
}

// An Opus stream: its two headers, then `audio` packets of 20 ms (960
// samples at 48 kHz, as their first byte says), one per page.
std::vector<OggPacket> opusPackets(size_t audio) {
  // The explicit length is needed because the literal holds zero bytes, at which the plain
  // constructor would stop. The 19 bytes are the 8-byte magic, version 1, one channel, a pre-skip
  // of 0, the rate 48000 as 80 BB 00 00, no gain and mapping family 0.
  std::string head("OpusHead\x01\x01\x00\x00\x80\xBB\x00\x00\x00\x00\x00", 19);
  // 8 bytes of magic, the vendor length 4 as a little-endian word, the vendor "test" and a comment
  // count of 0 make 20 bytes.
  std::string tags("OpusTags\x04\x00\x00\x00test\x00\x00\x00\x00", 20);
  std::vector<OggPacket> packets{{head, 0}, {tags, 0}};
  for (size_t i = 0; i < audio; ++i) {
    // Length and fill byte vary with i, so a swapped or shortened packet shows up in a comparison:
    // packet 2 has 11 bytes, packet 8 has 17, packet 9 has 11 again. The granule position counts
    // the samples up to the packet's end, 960 for the first audio packet and 19200 for the
    // twentieth.
    packets.push_back({"\xF8" + std::string(10 + i % 7, static_cast<char>(i)),
                       static_cast<int64_t>(960 * (i + 1))});
  }
  return packets;
}

// `page`, an Ogg page, with its CRC set anew.
std::string withChecksum(std::string page) {
  // The view only points into `page`, which this function owns as a copy, so libogg writes the CRC
  // straight into the string that is returned.
  ogg_page view;
  view.header = reinterpret_cast<unsigned char*>(page.data());
  // An Ogg page header has 27 fixed bytes, the last of which counts the segment table entries that
  // follow. The cast keeps a count above 127 from turning negative.
  view.header_len = 27 + static_cast<unsigned char>(page[26]);
  view.body = view.header + view.header_len;
  view.body_len = static_cast<long>(page.size()) - view.header_len;
  ogg_page_checksum_set(&view);
  return page;
}

// Works on its own copy, so each case starts from a sound list. The change is a plain function
// pointer, which means the lambdas passed in cannot capture anything.
std::vector<OggPacket> changed(std::vector<OggPacket> packets,
                               void (*change)(std::vector<OggPacket>&)) {
  change(packets);
  return packets;
}

// The tests write files through path() and then hand the program bare names, so both have to mean
// the same folder.
class PackTest : public FolderTest {
 protected:
  PackTest() : FolderTest("pack") {}
};

TEST_F(PackTest, RefusesWhatItCannotPack) {
  std::vector<size_t> pages;
  const std::string good = oggStream(opusPackets(20), &pages);
  ASSERT_GT(pages.size(), 8u);
  auto withoutPage = [&](size_t page) {
    return good.substr(0, pages[page]) + good.substr(pages[page + 1]);
  };
  const std::string lastPage = good.substr(pages.back());
  std::string badCrc = good;
  badCrc[pages[4] + 30] ^= 0x20;  // in the body of page 4
  std::string badSecondCrc = good;
  badSecondCrc[pages[2] - 1] ^= 0x20;  // in the body of page 1
  std::string badFirstCrc = good;
  badFirstCrc[pages[1] - 1] ^= 0x20;  // in the body of page 0
  // The end-of-stream flag moved from the last packet's page onto a page of
  // its own that ends no packet.
  std::string lastPageUnflagged = lastPage;
  lastPageUnflagged[5] = 0;
  std::string emptyEnd = lastPage.substr(0, 27);
  emptyEnd[18] = static_cast<char>(pages.size());  // the next page sequence number
  emptyEnd[26] = 0;                                // no segment
  const std::string packetlessEnd =
      good.substr(0, pages.back()) + withChecksum(lastPageUnflagged) + withChecksum(emptyEnd);

  // Packets of 20,000 bytes (79 lacing values) on a page of their own: libogg
  // ends it at 255 values, within the fourth, which the next page
  // continues; that page's flag saying so cleared.
  std::vector<size_t> spanningPages;
  const std::string spanning = oggStream(changed(opusPackets(20),
                                                 [](std::vector<OggPacket>& p) {
                                                   for (size_t i : {4, 5, 6, 7}) {
                                                     p[i].bytes = "\xF8" + std::string(19999, 'x');
                                                     p[i].endsPage = i == 7;
                                                   }
                                                 }),
                                         &spanningPages);
  spanningPages.push_back(spanning.size());
  std::string unfinished;
  size_t unfinishedPage = 0;
  for (size_t k = 0; k + 1 < spanningPages.size() && unfinished.empty(); ++k) {
    std::string page = spanning.substr(spanningPages[k], spanningPages[k + 1] - spanningPages[k]);
    if ((page[5] & 1) == 0) continue;
    page[5] &= ~1;
    unfinishedPage = k;
    unfinished = spanning.substr(0, spanningPages[k]) + withChecksum(page) +
                 spanning.substr(spanningPages[k + 1]);
  }
  ASSERT_FALSE(unfinished.empty()) << "no packet over two pages";

  struct {
    const char* name;
    std::string input;
    std::string message;
  } cases[] = {
      {"not Ogg", "just some text, no Ogg page\n", "not an Ogg file"},
      {"empty", "", "not an Ogg file"},
      {"bad CRC", badCrc, "damaged: bytes that are not a valid Ogg page after 4 good pages"},
      {"bad CRC on the second page", badSecondCrc,
       "damaged: bytes that are not a valid Ogg page after 1 good page"},
      {"bad CRC on the first page", badFirstCrc, "damaged: bad checksum at byte 0"},
      {"missing page", withoutPage(5), "damaged: logical stream 5 lacks page 5 (page 6 follows)"},
      {"missing first page", good.substr(pages[1]),
       "damaged: a page of logical stream 5 outside it"},
      {"cut inside a page", good.substr(0, good.size() - 10),
       "truncated: " + std::to_string(lastPage.size() - 10) + " bytes after the last whole page"},
      {"cut one byte into the last page", good.substr(0, pages.back() + 1),
       "truncated: 1 byte after the last whole page"},
      {"cut before the last page", good.substr(0, pages.back()),
       "logical stream 5 ends on a page without the end-of-stream flag"},
      {"last page ending no packet", packetlessEnd,
       "logical stream 5: its last page ends no packet"},
      {"packet too large",
       oggStream(changed(
           opusPackets(20),
           [](std::vector<OggPacket>& p) { p[6].bytes = "\xF8" + std::string(65024, 'x'); })),
       "logical stream 5: packet 6 has 65025 bytes; a container record holds at most 65024"},
      {"too few packets", oggStream(opusPackets(10)),
       "12 packets, and output 1 needs at least 13 to bind in a container: give the sound as WAV, "
       "or --convert"},
      {"one packet", oggStream({opusPackets(0).front()}),
       "1 packet, and output 1 needs at least 13 to bind in a container: give the sound as WAV, "
       "or --convert"},
      {"granule beyond 32 bits",
       oggStream(
           changed(opusPackets(20),
                   [](std::vector<OggPacket>& p) { p.back().granulePosition = int64_t{1} << 32; })),
       "logical stream 5: packet 21 has granule position 4294967296, more than the container's "
       "32 bits hold"},
      {"granule that reads back as none",
       oggStream(changed(opusPackets(20),
                         [](std::vector<OggPacket>& p) { p.back().granulePosition = 0xFFFFFFFF; })),
       "logical stream 5: packet 21 has granule position 4294967295"},
      {"flac",
       oggStream(changed(opusPackets(20),
                         [](std::vector<OggPacket>& p) {
                           p[0].bytes = std::string(
                                            "\x7F"
                                            "FLAC\x01\x00\x00\x01"
                                            "fLaC",
                                            13) +
                                        std::string(38, '\0');
                         })),
       "logical stream 5: codec flac; marrowgate-pack packs Vorbis and Opus only"},
      {"skeleton",
       oggStream(changed(opusPackets(20),
                         [](std::vector<OggPacket>& p) {
                           p[0].bytes = std::string("fishead\0\x04\0", 10) + std::string(70, '\0');
                         })),
       "logical stream 5: codec skeleton; marrowgate-pack packs Vorbis and Opus only"},
      {"unknown codec",
       oggStream(changed(opusPackets(20),
                         [](std::vector<OggPacket>& p) { p[0].bytes = "something else"; })),
       "logical stream 5: codec unknown; marrowgate-pack packs Vorbis and Opus only"},
      {"broken Vorbis header",
       oggStream(changed(
           opusPackets(20),
           [](std::vector<OggPacket>& p) { p[0].bytes = "\x01vorbis" + std::string(23, '\0'); })),
       "logical stream 5: packet 0 is not Vorbis header 0"},
      {"no OpusTags",
       oggStream(
           changed(opusPackets(20), [](std::vector<OggPacket>& p) { p[1].bytes = "OpusTagz"; })),
       "logical stream 5: packet 1 is not the OpusTags header"},
      {"empty Opus packet",
       oggStream(changed(opusPackets(20), [](std::vector<OggPacket>& p) { p[5].bytes = ""; })),
       "logical stream 5: packet 5 is not an Opus packet"},
      {"a page continuing a packet no page began",
       [&] {
         std::string page = good.substr(pages[3], pages[4] - pages[3]);
         page[5] |= 1;
         return good.substr(0, pages[3]) + withChecksum(page) + good.substr(pages[4]);
       }(),
       "damaged: page 3 of logical stream 5 continues a packet no page began"},
      {"a packet left unfinished that no page continues", unfinished,
       "damaged: page " + std::to_string(unfinishedPage) +
           " of logical stream 5 does not continue the packet the page before left"},
      {"a page of another Ogg version",
       [&] {
         std::string page = good.substr(pages[3], pages[4] - pages[3]);
         page[4] = 1;
         return good.substr(0, pages[3]) + withChecksum(page) + good.substr(pages[4]);
       }(),
       "damaged: page 3 of logical stream 5 cannot be read"},
      {"start trimmed by the first page",
       oggStream(changed(opusPackets(20),
                         [](std::vector<OggPacket>& p) {
                           p[2].endsPage = false;
                           p[3].granulePosition = 1000;
                         })),
       "logical stream 5: starts 920 samples before granule position 0"},
  };
  const std::string goodFirst = path("good.opus");
  writeFile(goodFirst, good);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = path("input.ogg");
    writeFile(input, c.input);
    // A good stream first: nothing is written even when only a later one is refused.
    ProcessResult result = run({MARROWGATE_PACKER, "-o", "out.mediastream_s", goodFirst, input});
    EXPECT_EQ(result.exitStatus, 1);
    const std::string expected = "marrowgate-pack: " + input + ": " + c.message;
    EXPECT_EQ(result.standardError.substr(0, expected.size()), expected) << result.standardError;
    EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 2)
        << "only the two inputs";
  }
}

TEST_F(PackTest, RefusesOutputItCannotWriteAndBadUsage) {
  writeFile(path("good.opus"), oggStream(opusPackets(20)));
  ProcessResult result = run({MARROWGATE_PACKER, "-o", "missing/out.mediastream_s", "good.opus"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(
      result.standardError.rfind("marrowgate-pack: cannot create missing/out.mediastream_s", 0), 0u)
      << result.standardError;

  // A command line pack cannot read: what is wrong, then the usage, exit
  // status 2.
  const struct {
    std::vector<std::string> arguments;
    std::string complaint;
  } wrong[] = {
      {{}, "no output was given (-o out.mediastream_s)"},
      {{"good.opus"}, "no output was given (-o out.mediastream_s)"},
      {{"-o", "out.mediastream_s"}, "no input was given"},
      {{"--shuffle", "-o", "out.mediastream_s", "good.opus"}, "unknown option --shuffle"},
      {{"-o", "a.ms", "-o", "b.ms", "good.opus"}, "-o is given twice"},
      {{"--output=a.ms", "--like"}, "--like needs a value (reference.mediastream_s)"},
      {{"--like=", "-o", "a.ms", "good.opus"}, "--like needs a reference"},
      {{"--like", "r.ms", "--interleave", "-o", "a.ms", "good.opus"},
       "--interleave and --like do not go together: --like lays it out as the reference"},
      {{"--like", "r.ms", "-o", "a.ms", "--replace", "b\x1b.ogg"},
       "--replace b\\x1b.ogg: not N=in.ogg, N the number of a stream of the reference"},
  };
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.complaint);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), MARROWGATE_PACKER);
    result = run(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError.rfind("marrowgate-pack: " + c.complaint + "\nusage: ", 0), 0u)
        << result.standardError;
    EXPECT_TRUE(result.standardError.ends_with("(marrowgate-pack --help lists the options)\n"));
    EXPECT_EQ(result.standardOutput, "");
  }
  EXPECT_FALSE(fs::exists(path("out.mediastream_s")));
}

// The output is never one of the inputs, under any name: the run is refused
// and the input left as it was. A file that happens to hold a name the
// output could be written under first is not touched.
TEST_F(PackTest, OutputIsNeverAnInputNorAnotherFile) {
  const std::string good = oggStream(opusPackets(20));
  struct Case {
    std::string name;
    // The output name must stay at index 1, right after "-o": the checks below read it from there.
    std::vector<std::string> arguments;
    void (*prepare)(const fs::path& directory);
    std::string refusal;  // empty when the run must succeed
  };
  const Case cases[] = {
      {"the input itself",
       {"-o", "a.opus", "b.opus", "a.opus"},
       [](const fs::path&) {},
       "a.opus is the input a.opus"},
      {"a symbolic link to an input",
       {"-o", "link.mediastream_s", "a.opus"},
       [](const fs::path& directory) {
         // A relative target is resolved from the link's own folder, so this reaches the a.opus
         // beside it.
         fs::create_symlink("a.opus", directory / "link.mediastream_s");
       },
       "link.mediastream_s is the input a.opus"},
      {"a hard link to an input",
       {"-o", "hard.mediastream_s", "b.opus", "a.opus"},
       [](const fs::path& directory) {
         fs::create_hard_link(directory / "a.opus", directory / "hard.mediastream_s");
       },
       "hard.mediastream_s is the input a.opus"},
      {"an input named like a temporary output",
       {"-o", "out.mediastream_s", "out.mediastream_s.partial"},
       [](const fs::path& directory) {
         // The copy has the same bytes as the other inputs, so the content check at the end covers
         // it too.
         fs::copy_file(directory / "a.opus", directory / "out.mediastream_s.partial");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(directory_)) fs::remove(entry.path());
    writeFile(path("a.opus"), good);
    writeFile(path("b.opus"), good);
    // Has to run after a.opus exists, since links and copies are made from it, and before the
    // listing, so that what it adds counts as already there.
    c.prepare(directory_);
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      before.push_back(entry.path().filename().string());
    }
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), MARROWGATE_PACKER);
    const ProcessResult result = run(arguments);
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      after.push_back(entry.path().filename().string());
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(result.exitStatus, 0) << result.standardError;
      // A successful run may add the output and nothing else.
      before.push_back(c.arguments[1]);
    } else {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardError.rfind("marrowgate-pack: " + c.refusal, 0), 0u)
          << result.standardError;
    }
    // Directory iteration has no set order, so both lists are sorted before they are compared.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "no file left behind, none removed";
    for (const std::string& name : before) {
      // The output name is left out because after a successful run it holds a container, not the
      // Ogg bytes. In the link cases a write through the link would still show in a.opus, which is
      // compared.
      if (name != c.arguments[1]) {
        EXPECT_EQ(readFile(path(name)), good) << name;
      }
    }
  }
}

// Every input is looked at before the run stops: each refused one is named
// in a line of its own, in the order given, plain and with --like, and
// nothing is written. Counts read right: "1 stream", "2 inputs were given".
TEST_F(PackTest, NamesEveryRefusedInputInOrder) {
  writeFile(path("good.opus"), oggStream(opusPackets(20)));
  writeFile(path("text.ogg"), "no Ogg page here\n");
  writeFile(path("short.opus"), oggStream(opusPackets(10)));
  ASSERT_EQ(
      run({MARROWGATE_PACKER, "-o", "ref.mediastream_s", "good.opus", "good.opus", "good.opus"})
          .exitStatus,
      0);
  ASSERT_EQ(run({MARROWGATE_PACKER, "-o", "one.mediastream_s", "good.opus"}).exitStatus, 0);
  const std::string text = "text.ogg: not an Ogg file";
  // Named for the output it was meant for.
  auto tooShort = [](int output) {
    return "short.opus: 12 packets, and output " + std::to_string(output) +
           " needs at least 13 to bind in a container: give the sound as WAV, or --convert";
  };
  const std::string missing = "missing.ogg: cannot open: No such file or directory";
  const std::string out = "out.mediastream_s";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;  // after "marrowgate-pack: "
  } cases[] = {
      {"three among good ones",
       {"-o", out, "good.opus", "text.ogg", "good.opus", "short.opus", "missing.ogg", "good.opus"},
       {text, tooShort(2), missing}},
      {"the first and the last",
       {"-o", out, "short.opus", "good.opus", "text.ogg"},
       {tooShort(0), text}},
      {"--like",
       {"--like", "ref.mediastream_s", "-o", out, "short.opus", "good.opus", "text.ogg"},
       {tooShort(0), text}},
      {"--replace, in the order given",
       {"--like", "ref.mediastream_s", "-o", out, "--replace", "2=text.ogg", "--replace",
        "7=good.opus", "--replace", "0=good.opus", "--replace", "1=short.opus"},
       {text,
        "ref.mediastream_s holds 3 streams, numbered from 0; --replace 7=good.opus names none "
        "of them",
        tooShort(1)}},
      {"a reference of one stream",
       {"--like", "one.mediastream_s", "-o", out, "good.opus", "good.opus"},
       {"one.mediastream_s holds 1 stream and 2 inputs were given; --like takes one input for "
        "each stream, in order"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = names();
    std::vector<std::string> argv = c.arguments;
    argv.insert(argv.begin(), MARROWGATE_PACKER);
    const ProcessResult result = run(argv);
    EXPECT_EQ(result.exitStatus, 1);
    std::string expected;
    for (const std::string& line : c.lines) expected += "marrowgate-pack: " + line + "\n";
    EXPECT_EQ(result.standardError, expected);
    EXPECT_EQ(names(), before) << "nothing written";
  }
}

// --help and --version answer on standard output with exit status 0,
// wherever they stand among other arguments, and write nothing.
TEST_F(PackTest, HelpAndVersion) {
  const std::string version = std::string("marrowgate-pack ") + MARROWGATE_VERSION + "\n";
  const std::string usage = "usage: marrowgate-pack [--interleave]";
  const struct {
    std::vector<std::string> arguments;
    bool help;
  } cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"-o", "out.mediastream_s", "--help", "in.ogg"}, true},
      {{"--version"}, false},
      {{"--like", "ref.mediastream_s", "--version"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    std::vector<std::string> argv = c.arguments;
    argv.insert(argv.begin(), MARROWGATE_PACKER);
    const ProcessResult result = run(argv);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    if (c.help) {
      EXPECT_EQ(result.standardOutput.rfind(usage, 0), 0u) << result.standardOutput;
      // Every option, in the list of options.
      for (const char* option :
           {"-o, --output out.mediastream_s", "--interleave", "--keep-granules",
            "--like reference.mediastream_s", "--replace N=in.wav", "--codec vorbis|opus",
            "--convert", "--as-is", "--json", "-q, --quiet", "-h, --help", "--version"}) {
        EXPECT_NE(result.standardOutput.find(std::string("\n  ") + option), std::string::npos)
            << option;
      }
    } else {
      EXPECT_EQ(result.standardOutput, version);
    }
    EXPECT_TRUE(fs::is_empty(directory_));
  }
}

// A stream packed whole: records in order, one per packet, each with the
// granule position of its page when it has one of its own.
TEST_F(PackTest, PacksOnePacketPerRecord) {
  // Walks the container record by record: a 32-byte header, then as many payload bytes as the word
  // at offset 4 says. The first packet has 19 bytes, so the second record starts at 32 + 19 = 51.
  const std::vector<OggPacket> packets = opusPackets(20);
  writeFile(path("in.opus"), oggStream(packets));
  ProcessResult result = run({MARROWGATE_PACKER, "-o", "out.mediastream_s", "in.opus"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const std::string container = readFile(path("out.mediastream_s"));
  size_t at = 0;
  // Reads a little-endian word of the current record, highest byte first: 00 00 10 00 becomes
  // 0x00100000. `at` is captured by reference, so the offsets move along with the loop.
  auto word = [&](size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(container[at + offset + i]);
    }
    return value;
  };
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(i);
    // Stops the test before word() could index past the end of a container that is too short.
    ASSERT_LE(at + 32, container.size());
    EXPECT_EQ(word(0), 0x00100000u);  // tag word 0x10 at offset 2
    // The word at 8 is 1 on the first record only and the one at 12 on the last only; the word at
    // 24 numbers the records from 0.
    EXPECT_EQ(word(8), i == 0 ? 1u : 0u);
    EXPECT_EQ(word(12), i + 1 == packets.size() ? 1u : 0u);
    EXPECT_EQ(word(16), static_cast<uint32_t>(packets[i].granulePosition));
    EXPECT_EQ(word(24), i);
    EXPECT_EQ(container.substr(at + 32, word(4)), packets[i].bytes);
    at += 32 + word(4);
  }
  // Catches bytes after the last record as well as a last payload cut short, since substr would
  // return less without complaint.
  EXPECT_EQ(at, container.size());
}

// Two logical streams multiplexed in one file, their pages alternating, become
// two container streams in the order they begin, each given back whole:
// packets of a page each, and packets laid over several pages (read again
// in pieces from between the other stream's pages), one stream after the
// other and interleaved.
TEST_F(PackTest, MultiplexedStreamsBecomeOneStreamEach) {
  // Four packets of 20,000 bytes (79 lacing values each) to a page: libogg
  // ends pages at 255 values, within the fourth.
  std::vector<OggPacket> spanning = opusPackets(30);
  for (size_t i = 2; i < spanning.size(); ++i) {
    spanning[i].bytes = "\xF8" + std::string(19999, static_cast<char>(i));
    spanning[i].endsPage = i % 4 == 1;
  }
  std::vector<OggPacket> longer = spanning;
  longer.resize(20);
  longer.back().endsPage = true;
  const struct {
    const char* name;
    std::vector<OggPacket> streams[2];
  } cases[] = {
      {"a packet a page", {opusPackets(20), opusPackets(14)}},
      {"packets over several pages", {spanning, longer}},
  };
  for (const auto& c : cases) {
    const std::vector<OggPacket>(&streams)[2] = c.streams;
    std::string pages[2];
    std::vector<size_t> starts[2];
    for (size_t s = 0; s < 2; ++s) {
      pages[s] = oggStream(streams[s], &starts[s], static_cast<uint32_t>(40 + s));
      starts[s].push_back(pages[s].size());
    }
    std::string multiplexed;
    for (size_t page = 0; page + 1 < std::max(starts[0].size(), starts[1].size()); ++page) {
      for (size_t s = 0; s < 2; ++s) {
        if (page + 1 < starts[s].size()) {
          multiplexed += pages[s].substr(starts[s][page], starts[s][page + 1] - starts[s][page]);
        }
      }
    }
    writeFile(path("both.opus"), multiplexed);
    for (const bool interleave : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interleave ? ", interleaved" : ""));
      std::vector<std::string> command{MARROWGATE_PACKER, "-o", "both.mediastream_s", "both.opus"};
      if (interleave) command.insert(command.begin() + 1, "--interleave");
      ProcessResult packed = run(command);
      ASSERT_EQ(packed.exitStatus, 0) << packed.standardError;
      ProcessResult extracted = run({MARROWGATE_BINARY, "both.mediastream_s"});
      ASSERT_EQ(extracted.exitStatus, 0) << extracted.standardOutput;
      for (size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const ParsedOgg parsed = parseOgg(readFile(path(outputPath("both.mediastream_s", s))));
        ASSERT_TRUE(parsed.ok) << parsed.error;
        ASSERT_EQ(parsed.pages.size(), streams[s].size());
        for (size_t i = 0; i < streams[s].size(); ++i) {
          EXPECT_EQ(parsed.pages[i].packet, streams[s][i].bytes) << i;
          if (streams[s][i].endsPage) {
            EXPECT_EQ(parsed.pages[i].granulePosition, streams[s][i].granulePosition) << i;
          }
        }
      }
    }
  }
}

// `command` run in the folder under `ulimit -v` of `kibibytes` on its
// address space. AddressSanitizer cannot map its shadow memory under such a
// limit: there the run is only checked for what it says.
std::vector<std::string> underMemoryLimit(int kibibytes, std::vector<std::string> command) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  return command;
#endif
  command.insert(
      command.begin(),
      {"/bin/sh", "-c", "ulimit -v " + std::to_string(kibibytes) + " && exec \"$0\" \"$@\""});
  return command;
}

// The 64 MiB that pack's memory stays within, whatever its input.
constexpr int kMemoryBound = 64 * 1024;

// A page of serial `serial` that begins a stream and never ends it, holding
// one packet of one byte.
std::string beginningPage(uint32_t serial) {
  std::string page("OggS\0\x02", 6);
  page += std::string(8, '\0');  // granule position
  for (int i = 0; i < 4; ++i) page += static_cast<char>(serial >> (8 * i));
  page += std::string(4, '\0');  // sequence number
  page += std::string(4, '\0');  // CRC, set below
  page += std::string("\x01\x01", 2);
  page += 'x';
  return withChecksum(page);
}

// A file of 200,000 pages, each beginning a stream of its own (5 MB): libogg's
// state for each, 28 KiB, would take 5 GB. The streams are refused as soon
// as there are more than a container holds, before the rest of the file is
// read, in the run's plain line, within pack's memory bound, plain and with
// --like, and nothing is written.
TEST_F(PackTest, MoreStreamsThanAContainerHoldsAreRefusedInBoundedMemory) {
  std::string many;
  for (uint32_t serial = 1; serial <= 200000; ++serial) many += beginningPage(serial);
  // Never reached: the streams are refused as they begin.
  many += "not an Ogg page";
  writeFile(path("many.ogg"), many);
  fs::copy_file(std::string(MARROWGATE_SAMPLES) + "/arpeggio.mediastream_s",
                path("ref.mediastream_s"));
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {"plain",
       {"-o", "out.mediastream_s", "many.ogg"},
       "many.ogg: a container holds at most 4095 streams"},
      {"--like",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--replace", "1=many.ogg"},
       "many.ogg: a container holds at most 8191 streams"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> command{MARROWGATE_PACKER};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = run(underMemoryLimit(kMemoryBound, command));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "marrowgate-pack: " + c.message + "\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"many.ogg", "ref.mediastream_s"}));
  }
}

// Empty packets, 255 to a page of 282 bytes, cost pack nothing to read but
// their place in its index: a file of 5 million (5.6 MB) is refused once
// the inputs hold more packets than a run takes, within pack's memory bound;
// 900,000 of them in a Vorbis stream are packed within it, every one a
// record that marrowgate gives back; that container, as a reference of
// --like, holds more records than a run indexes.
TEST_F(PackTest, EmptyPacketsAreCountedWithinBoundedMemory) {
  const std::vector<OggPacket> opus = opusPackets(20);
  std::vector<OggPacket> packets(opus.begin(), opus.begin() + 2);
  packets.resize(2 + 5000000, OggPacket{"", -1, false});
  packets.insert(packets.end(), opus.begin() + 2, opus.end());
  writeFile(path("empty.opus"), oggStream(packets));
  ASSERT_LT(fs::file_size(path("empty.opus")), 6000000u);
  ProcessResult result = run(
      underMemoryLimit(kMemoryBound, {MARROWGATE_PACKER, "-o", "out.mediastream_s", "empty.opus"}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "marrowgate-pack: empty.opus: more packets than one run of pack takes (about 1,000,000 "
            "in all its inputs)\n");
  EXPECT_EQ(names(), std::vector<std::string>{"empty.opus"});

  // The bundled Vorbis stream, 900,000 empty packets after its headers.
  const ParsedOgg vorbis =
      parseOgg(readFile(std::string(MARROWGATE_SAMPLES) + "/arpeggio-vorbis.ogg"));
  ASSERT_TRUE(vorbis.ok) << vorbis.error;
  std::vector<OggPacket> padded;
  for (const ParsedPage& page : vorbis.pages) {
    if (padded.size() == 3) padded.resize(3 + 900000, OggPacket{"", -1, false});
    padded.push_back({page.packet, page.granulePosition, true});
  }
  writeFile(path("empty.ogg"), oggStream(padded));
  result = run(underMemoryLimit(kMemoryBound,
                                {MARROWGATE_PACKER, "-q", "-o", "out.mediastream_s", "empty.ogg"}));
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  ASSERT_EQ(run({MARROWGATE_BINARY, "out.mediastream_s"}).exitStatus, 0);
  const ParsedOgg given = parseOgg(readFile(path(outputPath("out.mediastream_s", 0))));
  ASSERT_TRUE(given.ok) << given.error;
  ASSERT_EQ(given.pages.size(), padded.size());
  for (size_t i = 0; i < padded.size(); i += 1000)
    EXPECT_EQ(given.pages[i].packet, padded[i].bytes);
  EXPECT_EQ(given.pages.back().packet, padded.back().bytes);

  // As a reference, its records are more than --like indexes, and it is
  // refused as it is read.
  result =
      run(underMemoryLimit(kMemoryBound, {MARROWGATE_PACKER, "--like", "out.mediastream_s", "-o",
                                          "like.mediastream_s", "--replace", "0=empty.ogg"}));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "marrowgate-pack: out.mediastream_s: more records than pack takes in one run "
            "(500,000)\n");
  EXPECT_FALSE(fs::exists(path("like.mediastream_s")));
}

// More inputs than pack keeps open at once, their streams interleaved one
// record of each in turn: each input is opened again as its turn comes, and
// every stream is given back whole.
TEST_F(PackTest, ManyInputsInterleavedAreEachGivenBackWhole) {
  constexpr size_t kInputs = 20;
  std::vector<std::string> command{MARROWGATE_PACKER, "--interleave", "-q", "-o",
                                   "out.mediastream_s"};
  std::vector<std::vector<OggPacket>> streams;
  for (size_t i = 0; i < kInputs; ++i) {
    streams.push_back(opusPackets(14 + i));
    const std::string name = "in" + std::to_string(i) + ".opus";
    writeFile(path(name), oggStream(streams.back(), nullptr, static_cast<uint32_t>(100 + i)));
    command.push_back(name);
  }
  const ProcessResult packed = run(command);
  ASSERT_EQ(packed.exitStatus, 0) << packed.standardError;
  ASSERT_EQ(run({MARROWGATE_BINARY, "out.mediastream_s"}).exitStatus, 0);
  for (size_t i = 0; i < kInputs; ++i) {
    SCOPED_TRACE(i);
    const ParsedOgg parsed = parseOgg(readFile(path(outputPath("out.mediastream_s", i))));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.pages.size(), streams[i].size());
    for (size_t k = 0; k < streams[i].size(); ++k) {
      EXPECT_EQ(parsed.pages[k].packet, streams[i][k].bytes) << k;
    }
  }
}

// Packets are read from the inputs again as the container is written: an
// input changed in place meanwhile (its size the same) is refused, and
// nothing written; an input that is a FIFO, read once, is held and packed.
TEST_F(PackTest, InputChangedBeforeItIsReadAgainIsRefused) {
  const std::string first = oggStream(opusPackets(20));
  const std::string fed = oggStream(opusPackets(14), nullptr, 9);
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "changed" : "as it was");
    startAfresh();
    writeFile(path("a.opus"), first);
    // Written a day ago, so that any change shows in its modification time.
    fs::last_write_time(path("a.opus"), fs::file_time_type::clock::now() - std::chrono::hours(24));
    ASSERT_EQ(mkfifo(path("late.opus").c_str(), 0600), 0);
    ProcessResult result;
    std::atomic<bool> ended = false;
    std::thread packing([&] {
      result = run({MARROWGATE_PACKER, "-q", "-o", "out.mediastream_s", "a.opus", "late.opus"});
      ended = true;
    });
    // Open once the run opens it: a.opus is read by then.
    int fifo = -1;
    while (!ended && (fifo = open(path("late.opus").c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      usleep(1000);
    }
    if (fifo >= 0) {
      if (change) {
        std::string changed = first;
        changed[changed.size() - 3] ^= 1;  // in the last packet
        writeFile(path("a.opus"), changed);
      }
      fcntl(fifo, F_SETFL, 0);
      EXPECT_EQ(write(fifo, fed.data(), fed.size()), static_cast<ssize_t>(fed.size()));
      close(fifo);
    }
    packing.join();
    ASSERT_GE(fifo, 0) << "the run never read its FIFO: " << result.standardError;
    if (change) {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardError, "marrowgate-pack: a.opus: changed while it was read\n");
      EXPECT_EQ(names(), (std::vector<std::string>{"a.opus", "late.opus"}));
      continue;
    }
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    ASSERT_EQ(run({MARROWGATE_BINARY, "out.mediastream_s"}).exitStatus, 0);
    EXPECT_EQ(readFile(path(outputPath("out.mediastream_s", 0))).size(), first.size());
    const ParsedOgg late = parseOgg(readFile(path(outputPath("out.mediastream_s", 1))));
    ASSERT_TRUE(late.ok) << late.error;
    const std::vector<OggPacket> packets = opusPackets(14);
    ASSERT_EQ(late.pages.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(late.pages[i].packet, packets[i].bytes);
  }
}

}  // namespace
}  // namespace marrowgate::test
