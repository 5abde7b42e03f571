// The gallery draws a world into a picture that holds more than one colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/render/Image.h"
#include "platform/foundation/Object.h"

namespace cb::test {

TEST(GalleryTest, DrawsTheRedWorldIntoAPictureOfManyColours) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("gallery-" + std::to_string(::getpid()) + ".png");
  std::filesystem::remove(file);
  const std::string command = std::string("\"") + CB_GALLERY + "\" --world 0 --resources \"" + CB_RESOURCE_DIR +
                              "\" --screenshot \"" + file.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_TRUE(std::filesystem::exists(file));

  AutoreleasePool pool;
  Image* image = Image::imageWithContentsOfFile(file.string());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 1200u);
  EXPECT_EQ(image->height(), 320u);
  const auto& px = image->pixels();
  ASSERT_GE(px.size(), 4u);
  bool differs = false;
  for (size_t i = 4; i + 3 < px.size() && !differs; i += 4)
    differs = px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2];
  EXPECT_TRUE(differs) << "the picture is one flat colour";
  std::filesystem::remove(file);
}

TEST(GalleryTest, RefusesAWorldOutOfRange) {
  const std::string command = std::string("\"") + CB_GALLERY + "\" --world 5 --screenshot x.png 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace cb::test
