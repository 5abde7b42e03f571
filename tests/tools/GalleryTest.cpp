// The gallery draws a world into a picture that holds more than one colour.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/render/Image.h"
#include "platform/foundation/Object.h"

namespace cb::test {

// Every world draws into a 1200 x 320 picture of more than one colour, and
// the same picture each time (the objects' random draws start from a seed).
TEST(GalleryTest, DrawsEachWorldIntoTheSamePictureEveryTime) {
  // Drained at the end of the test, for objects autoreleased during the draws.
  AutoreleasePool pool;
  auto draw = [](int world) -> std::vector<uint8_t> {
    // The process id and world number in the name keep concurrent runs and worlds apart; removing
    // the file first stops a picture left by an earlier run from passing as this run's.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("gallery-" + std::to_string(::getpid()) + "-" + std::to_string(world) + ".png");
    std::filesystem::remove(file);
    const std::string command = std::string("\"") + CB_GALLERY + "\" --world " + std::to_string(world) +
                                " --resources \"" + CB_RESOURCE_DIR + "\" --screenshot \"" + file.string() + "\"";
    // std::system gives the raw wait status; 0 means the tool exited with 0.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Image* image = Image::imageWithContentsOfFile(file.string());
    std::filesystem::remove(file);
    // The empty result then ends the test at the ASSERT_GE below.
    if (!image) {
      ADD_FAILURE() << "no picture for world " << world;
      return {};
    }
    EXPECT_EQ(image->width(), 1200u);
    EXPECT_EQ(image->height(), 320u);
    return image->pixels();
  };
  for (int world = 0; world < 5; ++world) {
    SCOPED_TRACE(testing::Message() << "world " << world);
    const std::vector<uint8_t> px = draw(world);
    ASSERT_GE(px.size(), 4u);
    bool differs = false;
    // Compares each pixel's red, green and blue with the first pixel's, ignoring alpha, and stops
    // at the first difference.
    for (size_t i = 4; i + 3 < px.size() && !differs; i += 4)
      differs = px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2];
    EXPECT_TRUE(differs) << "the picture is one flat colour";
    // Only world 0 is drawn a second time, to check that the seeded draw gives identical pixels.
    if (world == 0) {
      EXPECT_EQ(draw(0), px) << "a second run drew another picture";
    }
  }
}

// Runs a command with stderr captured; the exit status and what it printed.
struct ToolRun {
  int status = -1;
  std::string err;
};
// Stderr goes to a pid-named temporary file that is read back and removed; status is the exit
// code, or -1 if the shell did not exit normally.
ToolRun runCapturingStderr(const std::string& command) {
  const std::filesystem::path errFile =
      std::filesystem::temp_directory_path() / ("gallery-err-" + std::to_string(::getpid()) + ".txt");
  ToolRun run;
  const int raw = std::system((command + " 2>\"" + errFile.string() + "\"").c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(errFile);
  return run;
}

TEST(GalleryTest, ToolsWithoutTheGameResourcesSaySoInOneLine) {
  const std::string nowhere = (std::filesystem::temp_directory_path() / "cb-no-resources-here").string();
  const std::string notResources = std::filesystem::temp_directory_path().string();  // exists, holds no game
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("gallery-none-" + std::to_string(::getpid()) + ".png")).string();
  struct Row {
    const char* tool;
    std::string environment;
    std::string options;
  };
  // Covers both tools, with the folder missing or present but holding no game, given either by
  // option or by the CINDERBRAMBLE_RESOURCES variable.
  const Row rows[] = {
      {CB_GALLERY, "", "--world 0 --screenshot \"" + out + "\" --resources \"" + nowhere + "\""},
      {CB_GALLERY, "", "--world 0 --screenshot \"" + out + "\" --resources \"" + notResources + "\""},
      {CB_GALLERY, "CINDERBRAMBLE_RESOURCES=\"" + nowhere + "\"", "--world 0 --screenshot \"" + out + "\""},
      {CB_RESOURCECHECK, "", "--resources \"" + nowhere + "\""},
      {CB_RESOURCECHECK, "CINDERBRAMBLE_RESOURCES=\"" + notResources + "\"", ""},
  };
  for (const Row& row : rows) {
    // With an empty environment column, env just runs the tool in the current environment.
    const std::string command = "env " + row.environment + " \"" + row.tool + "\" " + row.options;
    SCOPED_TRACE(command);
    const ToolRun run = runCapturingStderr(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no game resources"), std::string::npos) << run.err;
    // Exactly one newline: the complaint must be a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Every row shares one output path, so a row that wrote a picture fails here.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(GalleryTest, FindsTheResourcesFromTheEnvironment) {
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("gallery-env-" + std::to_string(::getpid()) + ".png")).string();
  // No --resources option: the variable alone must lead the gallery to the resources.
  const ToolRun run = runCapturingStderr(std::string("env CINDERBRAMBLE_RESOURCES=\"") + CB_RESOURCE_DIR + "\" \"" +
                                     CB_GALLERY + "\" --world 1 --screenshot \"" + out + "\"");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(out));
  std::filesystem::remove(out);
}

TEST(GalleryTest, RefusesAWorldOutOfRange) {
  // World 5 is one past the five worlds drawn above; stderr is discarded and only a nonzero status
  // is checked.
  const std::string command = std::string("\"") + CB_GALLERY + "\" --world 5 --screenshot x.png 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace cb::test
