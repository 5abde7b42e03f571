// Pictures the generators draw: straight RGBA8, top row first, written as PNG.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/Screenshot.h"

namespace cb::tools {

inline bool writeRGBAPNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                         std::string* error) {
  // The PNG writer takes rows bottom first, as GL reads them.
  std::vector<uint8_t> flipped(rgba.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(rgba.begin() + static_cast<ptrdiff_t>(y * row), row,
                flipped.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row));
  return platform::writePNG(path, flipped, width, height, error);
}

}  // namespace cb::tools
