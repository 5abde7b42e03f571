// Packs pictures into one atlas: transparent margins trimmed, tall pictures
// turned a quarter clockwise, shelves from the tallest down. Writes the atlas
// PNG and the property list (format 2) the sprite-frame cache reads.
#pragma once

#include <string>
#include <vector>

#include "tools/resources/Painter.h"

namespace cb::resources {

struct PackedFrame {
  std::string name;
  Pixels pixels;             // the whole picture as drawn
  int trimX = 0, trimY = 0;  // the kept part of it (pixels, from the top left)
  int trimW = 0, trimH = 0;
  bool rotated = false;
  int x = 0, y = 0;  // where the kept part sits in the atlas
};

// Fills x, y, rotated and the trim of every frame; returns the atlas size.
bool packFrames(std::vector<PackedFrame>& frames, int* atlasWidth, int* atlasHeight, std::string* error);

// Writes `base`.png and `base`.plist into `dir`.
bool writeSheet(const std::string& dir, const std::string& base, const std::vector<PackedFrame>& frames, int atlasWidth,
                int atlasHeight, std::string* error);

// Escapes text for an XML property list.
std::string xmlEscape(const std::string& text);

}  // namespace cb::resources
