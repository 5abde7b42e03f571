// Text on a picture, laid out the way the generator writes it (the game's
// font, centred, as large as the box allows), and the test the checker uses
// to find such text where a picture should carry none.
#pragma once

#include <cstdint>
#include <memory>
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

// The same test over many pictures: a text is laid out once for each picture
// size in a row, however many pictures of that size it is looked for on (so
// pictures are best asked about size by size).
class CaptionFinder {
 public:
  CaptionFinder();
  ~CaptionFinder();
  CaptionFinder(const CaptionFinder&) = delete;
  CaptionFinder& operator=(const CaptionFinder&) = delete;

  // As showsCaption.
  bool shows(const std::vector<uint8_t>& rgba, int width, int height, float scale, const std::string& text);

 private:
  struct Points;
  struct Scratch;
  bool layOut(const std::string& text, int width, int height, float scale, Points* points);
  static bool matches(const std::vector<uint8_t>& rgba, int width, int height, const Points& mask, int dx, int dy);

  std::unique_ptr<Scratch> scratch_;  // the layouts, and buffers reused from one to the next
};

// Texts a stand-in picture of this name would have carried as a label: its
// name and its words, its index, their initials, and single letters and digits.
std::vector<std::string> captionCandidates(const std::string& name);

}  // namespace cb::resources
