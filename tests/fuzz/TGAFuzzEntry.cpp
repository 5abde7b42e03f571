/*
 * Loads the input as a TGA image. A successful load must have positive dimensions, unflipped rows
 * and exactly width × height × bytes per pixel of data.
 */
#include "tests/fuzz/TGAFuzzEntry.h"

#include <cstdlib>

#include "engine/extras/TGAlib.h"

namespace cb::fuzz {

int tgaFuzzOne(const uint8_t* data, size_t size) {
  auto info = tgaLoadBuffer(data, size);
  if (!info) std::abort();
  if (info->status == TGA_OK) {
    // A loaded image holds exactly its pixels, bottom row first.
    const size_t expected = size_t(info->width) * size_t(info->height) * (info->pixelDepth / 8u);
    if (info->width <= 0 || info->height <= 0 || info->imageData.size() != expected || info->flipped) std::abort();
    // Reading every byte into a volatile value keeps the reads from being optimized away.
    volatile uint8_t sum = 0;
    for (uint8_t b : info->imageData) sum = static_cast<uint8_t>(sum + b);
  }
  return 0;
}

}  // namespace cb::fuzz
