// What the game's code asks for by name: the sheets and when they are
// loaded, every frame and the sheets it may come from, standalone pictures,
// sounds, fonts and data files, and the sizes its geometry depends on.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cb::resourcecheck {

// Sheets that stay loaded on every screen and during every game.
extern const std::vector<std::string> kAlwaysLoadedSheets;
// Every sheet the game loads.
extern const std::vector<std::string> kSheets;

// A frame (or "%d" sequence first..last) and the sheets, beside the always
// loaded ones, that are loaded whenever it is drawn.
struct RequiredFrame {
  RequiredFrame(std::string n, int f = 0, int l = 0, std::vector<std::string> s = {})
      : name(std::move(n)), first(f), last(l), sheets(std::move(s)) {}
  std::string name;
  int first = 0, last = 0;
  std::vector<std::string> sheets;
  std::vector<std::string> names() const;
};
extern const std::vector<RequiredFrame> kFrames;

// Standalone pictures; `highResolution` ones also as "-HD" at twice the pixels.
struct RequiredImage {
  RequiredImage(std::string n, int f = 0, int l = 0, bool hd = true)
      : name(std::move(n)), first(f), last(l), highResolution(hd) {}
  std::string name;
  int first = 0, last = 0;
  bool highResolution = true;
  std::vector<std::string> names() const;
};
extern const std::vector<RequiredImage> kImages;

extern const std::vector<std::string> kEffects;
extern const std::vector<std::string> kMusic;

// Sizes in points (at scale 1) the geometry depends on: width and height
// within [min, max], after multiplying by the scale the game draws it at.
struct SizeRule {
  SizeRule(std::string n, float w0, float w1, float h0, float h1, float scale = 1)
      : name(std::move(n)), minWidth(w0), maxWidth(w1), minHeight(h0), maxHeight(h1), drawScale(scale) {}
  std::string name;
  float minWidth, maxWidth, minHeight, maxHeight;
  float drawScale = 1;
};
extern const std::vector<SizeRule> kFrameSizes;
extern const std::vector<SizeRule> kImageSizes;

// A point the game places something at, which must lie inside the frame.
struct PointRule {
  std::string name;
  float x, y;
};
extern const std::vector<PointRule> kFramePoints;

// Frames drawn one after another in one place: they must have one size.
extern const std::vector<std::vector<std::string>> kSameSize;

// Frames and pictures that are text in the game (titles, labels); every
// other one must carry no caption.
extern const std::vector<std::string> kTextPictures;

// Characters the bitmap font must carry.
extern const char* const kFontCharacters;

}  // namespace cb::resourcecheck
