/*
 * Decodes a TGA image held in memory into an sImageTGA record; tgaLoadFile reads the file into a
 * buffer first. tgaLoadBuffer checks the 18-byte header, refuses indexed, unknown and unreadable
 * formats with a status, allocates the pixels, then either copies raw pixels or expands run-length
 * packets, swapping blue and red in each. All reads go through Reader, which stops at the buffer's
 * end, and images stored top row first are turned bottom-up by tgaFlipRows before returning.
 */
#include "engine/extras/TGAlib.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/foundation/FileReader.h"

namespace cb {

namespace {

constexpr size_t kHeaderSize = 18;
constexpr uint8_t kTypeIndexed = 1;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeGrey = 3;
constexpr uint8_t kTypeRunLength = 10;
constexpr uint8_t kTopFirstBit = 0x20;
// The largest image read, each 32-bit pixel in a run-length packet of its
// own, with room for the header, id, colour map and footer.
constexpr size_t kTGAMaxFileSize = kTGAMaxPixels * 5 + (size_t{1} << 20);

// Bounded cursor: each read or skip moves fully or fails without moving, so pos_ never passes
// size_; comparing n with size_ - pos_ keeps a huge n from wrapping round as pos_ + n could.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool read(void* out, size_t n) {
    if (n > size_ - pos_) return false;
    std::copy_n(data_ + pos_, n, static_cast<uint8_t*>(out));
    pos_ += n;
    return true;
  }
  bool skip(size_t n) {
    if (n > size_ - pos_) return false;
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Little-endian: bytes 0x20, 0x03 give 800.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Blue-green-red to red-green-blue.
void swapRedBlue(uint8_t* pixel, size_t bytes) {
  // One- and two-byte pixels are left unchanged.
  if (bytes >= 3) std::swap(pixel[0], pixel[2]);
}

// A packet's low seven bits are one less than the pixels it covers: 0x83 is a run repeating one
// pixel four times, 0x03 is four raw pixels each read in turn. Pixels past a truncated stream keep
// the zeros from the allocation.
void readRunLength(Reader& in, sImageTGA* info, size_t bytesPerPixel) {
  const size_t total = size_t(info->width) * size_t(info->height);
  uint8_t pixel[4] = {0, 0, 0, 0};
  unsigned pending = 0;
  bool isRun = false;
  for (size_t i = 0; i < total; ++i) {
    if (pending == 0) {
      uint8_t packet = 0;
      if (!in.read(&packet, 1)) return;  // a short file ends the image quietly
      isRun = (packet & 0x80) != 0;
      pending = packet & 0x7F;
      if (!in.read(pixel, bytesPerPixel)) return;
      swapRedBlue(pixel, bytesPerPixel);
    } else {
      --pending;
      if (!isRun) {
        if (!in.read(pixel, bytesPerPixel)) return;
        swapRedBlue(pixel, bytesPerPixel);
      }
    }
    std::copy_n(pixel, bytesPerPixel, info->imageData.data() + i * bytesPerPixel);
  }
}

}  // namespace

std::unique_ptr<sImageTGA> tgaLoadBuffer(const uint8_t* data, size_t size) {
  auto info = std::make_unique<sImageTGA>();
  Reader in(data, size);
  uint8_t header[kHeaderSize];
  if (!data || !in.read(header, kHeaderSize)) {
    info->status = TGA_ERROR_READING_FILE;
    return info;
  }
  info->type = header[2];
  // Read as signed 16-bit, so widths or heights above 32767 come out negative and are refused
  // below.
  info->width = static_cast<int16_t>(le16(header + 12));
  info->height = static_cast<int16_t>(le16(header + 14));
  info->pixelDepth = header[16];
  info->flipped = (header[17] & kTopFirstBit) ? 1 : 0;
  if (info->type == kTypeIndexed) {
    info->status = TGA_ERROR_INDEXED_COLOR;
    return info;
  }
  if (info->type != kTypeTrueColour && info->type != kTypeGrey && info->type != kTypeRunLength) {
    info->status = TGA_ERROR_COMPRESSED_FILE;
    return info;
  }
  // Whole bytes of 1 to 4 per pixel and a positive size only: anything else cannot be read.
  const size_t bytesPerPixel = info->pixelDepth / 8u;
  // Depth 24 gives 3 bytes per pixel; depth 15 fails the multiple-of-eight test, and depth 40
  // gives 5 and is refused.
  if (info->pixelDepth % 8 != 0 || bytesPerPixel < 1 || bytesPerPixel > 4 || info->width <= 0 ||
      info->height <= 0) {
    std::fprintf(stderr, "TGA: unsupported depth %u or size %dx%d\n", info->pixelDepth, info->width, info->height);
    info->status = TGA_ERROR_COMPRESSED_FILE;
    return info;
  }
  const size_t pixels = size_t(info->width) * size_t(info->height);
  // At most 64M pixels, so the buffer stays within 256 MiB even at four bytes each.
  if (pixels > kTGAMaxPixels) {
    info->status = TGA_ERROR_MEMORY;
    return info;
  }
  // The image ID field sits between the header and the pixels.
  if (!in.skip(header[0])) {
    info->status = TGA_ERROR_READING_FILE;
    return info;
  }
  try {
    // Allocation failure is turned into TGA_ERROR_MEMORY rather than escaping.
    info->imageData.assign(pixels * bytesPerPixel, 0);
  } catch (const std::bad_alloc&) {
    info->status = TGA_ERROR_MEMORY;
    return info;
  }
  if (info->type == kTypeRunLength) {
    readRunLength(in, info.get(), bytesPerPixel);
  } else {
    // Uncompressed pixels must all be present; a short file fails the whole read.
    if (!in.read(info->imageData.data(), info->imageData.size())) {
      info->status = TGA_ERROR_READING_FILE;
      return info;
    }
    for (size_t i = 0; i < pixels; ++i) swapRedBlue(info->imageData.data() + i * bytesPerPixel, bytesPerPixel);
  }
  info->status = TGA_OK;
  // tgaFlipRows clears flipped only after swapping the rows, so a flag still set means it
  // declined, and the image is reported as TGA_ERROR_MEMORY.
  if (info->flipped) {
    tgaFlipRows(info.get());
    if (info->flipped) info->status = TGA_ERROR_MEMORY;
  }
  return info;
}

std::unique_ptr<sImageTGA> tgaLoadFile(const char* path) {
  std::vector<uint8_t> bytes;
  // The file is read whole with kTGAMaxFileSize as its limit; a null path or a failed read gives
  // TGA_ERROR_FILE_OPEN.
  if (!path || !readRegularFile(path, &bytes, kTGAMaxFileSize)) {
    auto info = std::make_unique<sImageTGA>();
    info->status = TGA_ERROR_FILE_OPEN;
    return info;
  }
  return tgaLoadBuffer(bytes.data(), bytes.size());
}

// Reverses row order in place by swapping row y with row height-1-y over the top half: height 5
// swaps rows 0 and 4, 1 and 3, and leaves row 2. On a null record, non-positive size or a buffer
// shorter than all rows it returns with flipped still set.
void tgaFlipRows(sImageTGA* info) {
  if (!info || info->width <= 0 || info->height <= 0) return;
  const size_t rowSize = size_t(info->width) * (info->pixelDepth / 8u);
  if (info->imageData.size() < rowSize * size_t(info->height)) return;
  uint8_t* rows = info->imageData.data();
  for (size_t y = 0; y < size_t(info->height) / 2; ++y)
    std::swap_ranges(rows + y * rowSize, rows + (y + 1) * rowSize, rows + (size_t(info->height) - 1 - y) * rowSize);
  info->flipped = 0;
}

}  // namespace cb
