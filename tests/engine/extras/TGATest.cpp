/*
 * Checks the TGA reader on hand-built buffers: raw and run-length true colour, grey, row order and
 * the ID field. It also covers refused kinds and truncated input, then file loading and a replay
 * of the fuzz corpus. header builds the 18-byte header, join appends pixel bytes, and load passes
 * the result to tgaLoadBuffer. tgaLoadBuffer returns a status and the decoded imageData.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/extras/TGAlib.h"
#include "tests/fuzz/TGAFuzzEntry.h"
#include "tests/support/TempDir.h"

using namespace cb;

namespace {

std::vector<uint8_t> header(uint8_t type, int w, int h, uint8_t depth, uint8_t descriptor = 0, uint8_t idLength = 0) {
  // Byte 0 is the ID length, byte 2 the image type, and bytes 12 to 15 the width and height, low
  // byte first. Byte 16 holds bits per pixel, byte 17 the descriptor, and the rest stay zero.
  std::vector<uint8_t> hdr(18, 0);
  hdr[0] = idLength;
  hdr[2] = type;
  // Only the low 16 bits are stored, so 0xFFFF passes through and the reader takes it as a
  // negative width.
  hdr[12] = uint8_t(w & 0xFF);
  hdr[13] = uint8_t((w >> 8) & 0xFF);
  hdr[14] = uint8_t(h & 0xFF);
  hdr[15] = uint8_t((h >> 8) & 0xFF);
  hdr[16] = depth;
  hdr[17] = descriptor;
  return hdr;
}

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The tests dereference the result directly, so it is expected to be non-null even on failure.
std::unique_ptr<sImageTGA> load(const std::vector<uint8_t>& bytes) { return tgaLoadBuffer(bytes.data(), bytes.size()); }

TEST(TGA, RawTrueColourSwapsToRedGreenBlue) {
  // Two pixels per row, bottom row first: blue-green-red in the file.
  auto info = load(join(header(2, 2, 2, 24), {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
  ASSERT_EQ(info->status, TGA_OK);
  // Each BGR triple becomes RGB, and the rows stay bottom first, as they are in the file.
  EXPECT_EQ(info->imageData, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(info->flipped, 0);
}

TEST(TGA, TopFirstRowsAreFlippedAndTheIdFieldSkipped) {
  // Descriptor 0x20 marks top-first rows, and ID length 2 skips 0xAA and 0xBB. At 32 bits, BGRA
  // becomes RGBA.
  auto info = load(join(header(2, 1, 2, 32, 0x20, 2), {0xAA, 0xBB, 3, 2, 1, 255, 6, 5, 4, 128}));
  ASSERT_EQ(info->status, TGA_OK);
  // The file's first row is the top: it ends up last.
  EXPECT_EQ(info->imageData, (std::vector<uint8_t>{4, 5, 6, 128, 1, 2, 3, 255}));
  // flipped stays 0 because the reader has already reversed the rows.
  EXPECT_EQ(info->flipped, 0);
}

TEST(TGA, RunLengthPackets) {
  // A run of 3 copies of one pixel, then a raw packet of 2 pixels.
  auto info = load(join(header(10, 5, 1, 24), {0x82, 3, 2, 1, 0x01, 6, 5, 4, 9, 8, 7}));
  ASSERT_EQ(info->status, TGA_OK);
  EXPECT_EQ(info->imageData, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A short file ends the image quietly; the rest stays zero.
  auto cut = load(join(header(10, 4, 1, 8), {0x81, 7}));
  ASSERT_EQ(cut->status, TGA_OK);
  EXPECT_EQ(cut->imageData, (std::vector<uint8_t>{7, 7, 0, 0}));
}

TEST(TGA, GreyImagesKeepOneBytePerPixel) {
  // Type 3 is grey. At 8 bits it keeps one byte per pixel with no reordering.
  auto info = load(join(header(3, 3, 1, 8), {10, 20, 30}));
  ASSERT_EQ(info->status, TGA_OK);
  EXPECT_EQ(info->imageData, (std::vector<uint8_t>{10, 20, 30}));
}

TEST(TGA, RefusedKinds) {
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    int status;
  };
  // Type 1 is refused as indexed. Other unsupported types share the compressed-file status, as do
  // depths that are not whole bytes from 8 to 32 and sizes that are not positive. 0x7FFF by 0x7FFF
  // at 4 bytes needs about 4 GiB and fails as a memory error. Data that ends inside the header,
  // the pixels or the ID field gives a reading error.
  const Row rows[] = {
      {"indexed", join(header(1, 1, 1, 8), {0}), TGA_ERROR_INDEXED_COLOR},
      {"other type", join(header(9, 1, 1, 8), {0}), TGA_ERROR_COMPRESSED_FILE},
      {"depth below 8", join(header(2, 2, 2, 4), {0, 0}), TGA_ERROR_COMPRESSED_FILE},
      {"depth not whole bytes", join(header(2, 1, 1, 12), {0, 0}), TGA_ERROR_COMPRESSED_FILE},
      {"depth above 32", join(header(2, 1, 1, 40), {0, 0, 0, 0, 0}), TGA_ERROR_COMPRESSED_FILE},
      {"negative width", join(header(2, 0xFFFF, 2, 24), {}), TGA_ERROR_COMPRESSED_FILE},
      {"zero height", join(header(2, 2, 0, 24), {}), TGA_ERROR_COMPRESSED_FILE},
      {"too large", join(header(2, 0x7FFF, 0x7FFF, 32), {}), TGA_ERROR_MEMORY},
      {"short header", std::vector<uint8_t>(10, 0), TGA_ERROR_READING_FILE},
      {"short pixels", join(header(2, 2, 2, 24), {1, 2, 3}), TGA_ERROR_READING_FILE},
      {"id field past the end", header(2, 1, 1, 24, 0, 200), TGA_ERROR_READING_FILE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(load(row.bytes)->status, row.status);
  }
  EXPECT_EQ(tgaLoadFile("/nonexistent/map.tga")->status, TGA_ERROR_FILE_OPEN);
  // A null path is refused like a missing file.
  EXPECT_EQ(tgaLoadFile(nullptr)->status, TGA_ERROR_FILE_OPEN);
}

TEST(TGA, LoadsFromAFile) {
  test::TempDir dir("cb-tga");
  // write is expected to return the full path of the file it creates.
  const std::string path = dir.write("map.tga", join(header(2, 1, 1, 24), {3, 2, 1}));
  auto info = tgaLoadFile(path.c_str());
  ASSERT_EQ(info->status, TGA_OK);
  EXPECT_EQ(info->imageData, (std::vector<uint8_t>{1, 2, 3}));
}

// A name that cannot be read as a file (here a folder, whose read fails as a
// bad sector's would) is refused like a missing file; no exception escapes.
TEST(TGA, AFileThatCannotBeReadIsRefusedWithoutThrowing) {
  test::TempDir dir("cb-tga");
  const std::string path = dir.file("map.tga");
  std::filesystem::create_directory(path);
  std::unique_ptr<sImageTGA> info;
  EXPECT_NO_THROW(info = tgaLoadFile(path.c_str()));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->status, TGA_ERROR_FILE_OPEN);
}

// Replays the TGA fuzz corpus (seeds and inputs that once broke the reader).
TEST(TGACorpus, EveryInputReplaysCleanly) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(CB_TGA_CORPUS_DIR))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Sorting keeps the replay order stable from run to run. The assertion after it fails the test
  // when the folder holds no files, rather than passing with nothing checked.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no corpus in " << CB_TGA_CORPUS_DIR;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // tgaFuzzOne must return 0 for every input.
    EXPECT_EQ(fuzz::tgaFuzzOne(bytes.data(), bytes.size()), 0);
  }
}

}  // namespace
