// Draws one picture of the manifest: its shape, outline, stripes and text,
// at a pixels-per-point scale. Pure arithmetic, so the same input always
// gives the same pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/resources/Manifest.h"

namespace cb::resources {

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, top row first
};

// `index` picks the picture of a sequence (ignored otherwise).
Pixels paint(const Picture& picture, int index, int scale);

}  // namespace cb::resources
