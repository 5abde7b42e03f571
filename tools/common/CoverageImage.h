// Glyph images for the generators: white pixels whose alpha is the coverage
// a font rasteriser left, written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/RGBAImage.h"

namespace cb::tools {

// `coverage` holds width x height bytes, top row first.
inline bool writeCoveragePNG(const std::string& path, const std::vector<uint8_t>& coverage, int width, int height,
                             std::string* error) {
  std::vector<uint8_t> rgba(coverage.size() * 4);
  for (size_t i = 0; i < coverage.size(); ++i) {
    uint8_t* p = &rgba[i * 4];
    p[0] = p[1] = p[2] = 255;
    p[3] = coverage[i];
  }
  return writeRGBAPNG(path, rgba, width, height, error);
}

}  // namespace cb::tools
