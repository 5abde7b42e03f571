// Writes the particle image the presets draw with: a soft round white dot
// fading to transparent at its rim.
//
//   particletexture OUTPUT.png [SIZE]
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/foundation/NumberText.h"

namespace {

constexpr unsigned kDefaultSize = 32;

// Alpha falls off smoothly from the centre (opaque) to the rim (clear).
unsigned char alphaAt(unsigned x, unsigned y, unsigned size) {
  const double centre = size / 2.0;
  const double dx = (x + 0.5 - centre) / centre;
  const double dy = (y + 0.5 - centre) / centre;
  const double t = std::clamp(1.0 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
  return static_cast<unsigned char>(std::lround(255 * t * t * (3 - 2 * t)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [SIZE]\n", argv[0]);
    return 2;
  }
  long long asked = kDefaultSize;
  if (argc == 3 && !cb::parseWholeNumber(argv[2], 2, 1024, &asked)) {
    std::fprintf(stderr, "%s: size must be 2 ... 1024\n", argv[0]);
    return 2;
  }
  const auto size = static_cast<unsigned>(asked);
  std::vector<unsigned char> rgba(size_t{size} * size * 4);
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      unsigned char* px = &rgba[(size_t{y} * size + x) * 4];
      px[0] = px[1] = px[2] = 255;
      px[3] = alphaAt(x, y, size);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = size;
  png.height = size;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, argv[1], 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], png.message);
    return 1;
  }
  return 0;
}
