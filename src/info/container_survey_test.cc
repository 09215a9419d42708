// A survey that looks on as the extractor runs must find what marrowgate-info
// finds in its own read of the container, while the extractor prints and
// writes exactly what it does alone: the page relies on both from one pass.

#include "info/container_survey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line_driver.h"
#include "info/container_report.h"
#include "support/broken_containers.h"
#include "support/container_builder.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate {
namespace {

namespace fs = std::filesystem;
using test::ContainerBuilder;
using test::Record;

// What one run of the extractor left: its console and its outputs in order.
struct Extraction {
  int status = 0;
  std::string console;
  std::vector<std::string> outputs;
};

// Runs the extractor on `input`, watched by `survey` when given, and takes
// its outputs away afterwards.
Extraction extract(const fs::path& input, ContainerSurvey* survey) {
  Extraction run;
  std::FILE* console = std::tmpfile();
  CommandLineDriver driver(console);
  const std::string path = input.string();
  const char* const argv[] = {"marrowgate", path.c_str()};
  run.status = survey != nullptr ? driver.run(2, argv, *survey) : driver.run(2, argv);
  std::rewind(console);
  for (int c; (c = std::fgetc(console)) != EOF;) run.console.push_back(static_cast<char>(c));
  std::fclose(console);
  for (size_t output = 0;; ++output) {
    const fs::path file = test::outputPath(path, output);
    if (!fs::exists(file)) break;
    run.outputs.push_back(test::readFile(file.string()));
    fs::remove(file);
  }
  return run;
}

std::string infoJson(const fs::path& input) {
  std::FILE* file = std::fopen(input.string().c_str(), "rb");
  EXPECT_NE(file, nullptr);
  const std::string json = formatJson(surveyContainer(file, input.string(), fs::file_size(input)));
  std::fclose(file);
  return json;
}

// A stream whose first record, a Vorbis identification header, and some
// later ones are large enough to be written from where they lie in the
// reader's block, with header words and filler words the survey counts.
ContainerBuilder largeRecords() {
  ContainerBuilder container;
  std::string identification("\x01vorbis\0\0\0\0\x02\x44\xac\0\0", 16);
  identification.resize(40000, '\x5a');
  Record first = test::streamPage(0x10, 0, 20);
  first.payload = identification;
  first.word28 = 7;
  container.add(first).filler().filler(3);
  for (uint32_t sequence = 1; sequence < 20; ++sequence) {
    Record page = test::streamPage(0x10, sequence, 20);
    if (sequence % 3 == 0) page.payload.resize(30000 + sequence, '\x11');
    container.add(page);
  }
  return container;
}

struct Case {
  std::string name;
  std::string bytes;
};

std::vector<Case> cases() {
  std::vector<Case> all = {
      {"sample", test::readFile(MARROWGATE_SAMPLES "/arpeggio.mediastream_s")},
      {"large records", largeRecords().bytes()},
      {"two interleaved", ContainerBuilder().stream(0x10, 30).stream(0x20, 14).bytes()},
      {"empty", ""},
      {"junk", std::string(5000, '\x7f')},
  };
  for (const test::BrokenContainer& broken : test::brokenContainers()) {
    all.push_back({broken.name, broken.container.bytes()});
  }
  return all;
}

TEST(ContainerSurveyTest, WatchingTheExtractionFindsWhatInfoFindsAndChangesNothing) {
  const fs::path folder = test::makeTemporaryFolder("survey");
  ASSERT_FALSE(folder.empty());
  for (const Case& container : cases()) {
    SCOPED_TRACE(container.name);
    const fs::path input = folder / "in.mediastream_s";
    std::ofstream(input, std::ios::binary) << container.bytes;

    const Extraction alone = extract(input, nullptr);
    ContainerSurvey survey(input.string(), container.bytes.size());
    const Extraction watched = extract(input, &survey);

    EXPECT_EQ(watched.status, alone.status);
    EXPECT_EQ(watched.console, alone.console);
    EXPECT_EQ(watched.outputs, alone.outputs);
    ASSERT_TRUE(survey.report().has_value());
    EXPECT_EQ(formatJson(*survey.report()), infoJson(input));
    EXPECT_EQ(survey.report()->outcome.exitStatus, alone.status);
  }
  fs::remove_all(folder);
}

TEST(ContainerSurveyTest, AnInputThatCannotBeOpenedHasNoReport) {
  ContainerSurvey survey("no such container", 0);
  const Extraction run = extract("no such container", &survey);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.console.find("error opening no such container"), std::string::npos);
  EXPECT_FALSE(survey.report().has_value());
}

}  // namespace
}  // namespace marrowgate
