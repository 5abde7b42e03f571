// Reader of TGA images (uncompressed true colour and grey, run-length true
// colour) into bottom-up rows of red, green, blue (, alpha) bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cb {

enum {
  TGA_OK = 0,
  TGA_ERROR_FILE_OPEN = 1,
  TGA_ERROR_READING_FILE = 2,
  TGA_ERROR_INDEXED_COLOR = 3,
  TGA_ERROR_MEMORY = 4,
  TGA_ERROR_COMPRESSED_FILE = 5,  // any other image type, or a depth or size that cannot be read
};

struct sImageTGA {
  int status = TGA_OK;
  uint8_t type = 0;
  uint8_t pixelDepth = 0;  // bits per pixel: 8, 16, 24 or 32
  int16_t width = 0;
  int16_t height = 0;
  std::vector<uint8_t> imageData;  // width x height x pixelDepth / 8, bottom row first
  int flipped = 0;                  // 1 while the rows run top first
};

// Larger images are refused before their pixels are allocated.
inline constexpr size_t kTGAMaxPixels = size_t{64} << 20;

// The record always comes back, with its status.
std::unique_ptr<sImageTGA> tgaLoadFile(const char* path);
std::unique_ptr<sImageTGA> tgaLoadBuffer(const uint8_t* data, size_t size);
void tgaFlipRows(sImageTGA* info);

}  // namespace cb
