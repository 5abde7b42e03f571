// Draws the statistics character map "fps_images.png": the characters from
// '.' on ("./0123456789"), one per 12 x 32 point cell in a single row, white
// with the glyph coverage as alpha. Writes the plain image and the "-hd" one
// at twice the pixels.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"
#include "tools/common/CoverageImage.h"

namespace {

// The layout the statistics labels read the map with.
constexpr std::string_view kCharacters = "./0123456789";
constexpr int kItemWidth = 12;
constexpr int kItemHeight = 32;

constexpr const char* kFontName = "Courier-Bold";
constexpr float kFontSize = 18;  // a monospaced digit of this size fills most of a cell

bool writeMap(const std::string& path, int scale) {
  cb::AutoreleasePool pool;
  cb::Font* font = cb::Font::fontWithName(kFontName, kFontSize);
  if (!font) {
    std::fprintf(stderr, "fpsimages: font %s not found\n", kFontName);
    return false;
  }
  const int width = static_cast<int>(kCharacters.size()) * kItemWidth * scale;
  const int height = kItemHeight * scale;
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * height, 0);
  const float top = (kItemHeight - font->lineHeight()) / 2;
  for (size_t i = 0; i < kCharacters.size(); ++i) {
    cb::CGRect cell = cb::CGRectMake(static_cast<float>(i * kItemWidth), top, kItemWidth, font->lineHeight());
    cb::drawInRect(kCharacters.substr(i, 1), font, cell, cb::LineBreakMode::Clip, cb::TextAlignment::Center,
                   coverage.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                   static_cast<float>(scale));
  }
  std::string error;
  if (!cb::tools::writeCoveragePNG(path, coverage, width, height, &error)) {
    std::fprintf(stderr, "fpsimages: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fpsimages OUTPUT_DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = writeMap(dir + "/fps_images.png", 1) && writeMap(dir + "/fps_images-hd.png", 2);
  return ok ? 0 : 1;
}
