// Glyph images for the generators: white pixels whose alpha is the coverage
// a font rasteriser left, written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/Screenshot.h"

namespace cb::tools {

// `coverage` holds width x height bytes, top row first.
inline bool writeCoveragePNG(const std::string& path, const std::vector<uint8_t>& coverage, int width, int height,
                             std::string* error) {
  // The PNG writer takes rows bottom first.
  std::vector<uint8_t> rgba(coverage.size() * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = coverage[static_cast<size_t>(y) * width + x];
    }
  }
  return platform::writePNG(path, rgba, width, height, error);
}

}  // namespace cb::tools
