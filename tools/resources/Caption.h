// Text on a picture, laid out the way the generator writes it (the game's
// font, centred, as large as the box allows), and the test the checker uses
// to find such text where a picture should carry none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cb::resources {

struct CaptionMask {
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;  // 0-255 per pixel, top row first; empty when the box is too small
};

CaptionMask layOutCaption(const std::string& text, int width, int height, float scale);

// Whether straight-alpha RGBA pixels show `text` laid out that way: strokes
// of one colour that stand out from the pixels just around them.
bool showsCaption(const std::vector<uint8_t>& rgba, int width, int height, float scale, const std::string& text);

// Texts a stand-in picture of this name would have carried as a label: its
// name and its words, its index, their initials, and single letters and digits.
std::vector<std::string> captionCandidates(const std::string& name);

}  // namespace cb::resources
