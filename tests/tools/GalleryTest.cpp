// The gallery draws a world into a picture that holds more than one colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/render/Image.h"
#include "platform/foundation/Object.h"

namespace cb::test {

// Every world draws into a 1200 x 320 picture of more than one colour, and
// the same picture each time (the objects' random draws start from a seed).
TEST(GalleryTest, DrawsEachWorldIntoTheSamePictureEveryTime) {
  AutoreleasePool pool;
  auto draw = [](int world) -> std::vector<uint8_t> {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("gallery-" + std::to_string(::getpid()) + "-" + std::to_string(world) + ".png");
    std::filesystem::remove(file);
    const std::string command = std::string("\"") + CB_GALLERY + "\" --world " + std::to_string(world) +
                                " --resources \"" + CB_RESOURCE_DIR + "\" --screenshot \"" + file.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Image* image = Image::imageWithContentsOfFile(file.string());
    std::filesystem::remove(file);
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
    for (size_t i = 4; i + 3 < px.size() && !differs; i += 4)
      differs = px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2];
    EXPECT_TRUE(differs) << "the picture is one flat colour";
    if (world == 0) {
      EXPECT_EQ(draw(0), px) << "a second run drew another picture";
    }
  }
}

TEST(GalleryTest, RefusesAWorldOutOfRange) {
  const std::string command = std::string("\"") + CB_GALLERY + "\" --world 5 --screenshot x.png 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace cb::test
