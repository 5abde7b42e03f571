/*
 * Checks the PVR reader by building version 2 and version 3 files byte by byte, with little-endian
 * header fields. The parse tests feed those files to the unpackers through ParseRow and
 * checkParse, which check the format and the slice each mipmap takes of the buffer, and also check
 * that damaged input is refused or read in bounds. The upload tests write files to a temp dir,
 * load them through CCTexture2D or CCTexturePVR, and check GL filters or the drawn pixels. The PVR
 * fixture resets the global NPOT and premultiplied-alpha settings after each test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

#include "engine/gl/CCConfiguration.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTexturePVR.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/support/TempDir.h"

using namespace cb;

namespace {

constexpr int kPVRChannelTolerance = 1;  // n-bit channels read back through float and 8 bits

// Writes v low byte first into b[at..at+3]; b must already hold those bytes. For example, 0x12 at
// 16 gives 12 00 00 00.
void putLE32(ByteBuffer& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Lays out a version 2 header of kHeaderSize bytes: header length at 0, height at 4, width at 8,
// flags at 16, data length at 20, alpha mask at 40, tag at 44. The levels follow at once. A
// negative dataLength stores the real levels size; any other value lets a row declare a length the
// file does not have.
ByteBuffer pvrV2(uint32_t w, uint32_t h, uint32_t type, const ByteBuffer& levels, uint32_t alphaMask = 0,
                 int64_t dataLength = -1, uint32_t tag = CCTexturePVR::kPVRv2Tag) {
  ByteBuffer b(CCTexturePVR::kHeaderSize, 0);
  putLE32(b, 0, 52);
  putLE32(b, 4, h);
  putLE32(b, 8, w);
  putLE32(b, 16, 0x8000 | type);  // the flags' high bits are not the type
  putLE32(b, 20, dataLength < 0 ? static_cast<uint32_t>(levels.size()) : static_cast<uint32_t>(dataLength));
  putLE32(b, 40, alphaMask);
  putLE32(b, 44, tag);
  putLE32(b, 48, 1);
  b.insert(b.end(), levels.begin(), levels.end());
  return b;
}

// Packs up to four channel letters into the low 32 bits, first letter in the lowest byte, and the
// per-channel bit widths into the high 32 bits. A shorter string stops at its terminator and
// leaves the upper letter bytes zero, so "rgb" fills three bytes.
constexpr uint64_t v3Code(const char* letters, uint32_t bits) {
  uint64_t low = 0;
  for (int i = 0; i < 4 && letters[i]; ++i) low |= uint64_t{static_cast<unsigned char>(letters[i])} << (8 * i);
  return low | (uint64_t{bits} << 32);
}
constexpr uint64_t kV3RGBA8888 = v3Code("rgba", 0x08080808);
constexpr uint64_t kV3RGBA4444 = v3Code("rgba", 0x04040404);
constexpr uint64_t kV3RGBA5551 = v3Code("rgba", 0x01050505);
constexpr uint64_t kV3RGB565 = v3Code("rgb", 0x050605);
constexpr uint64_t kV3RGB888 = v3Code("rgb", 0x080808);
constexpr uint64_t kV3A8 = v3Code("a", 0x08);
constexpr uint64_t kV3L8 = v3Code("l", 0x08);
constexpr uint64_t kV3LA88 = v3Code("la", 0x0808);
constexpr uint64_t kV3BGRA8888 = v3Code("bgra", 0x08080808);

// Lays out a version 3 header: version at 0, the 64-bit format split over 8 and 12, height at 24,
// width at 28, mipmap count at 44, metadata length at 48. Then come metadataLength bytes of 0xEE,
// then the levels, so level 0 starts at kHeaderSize plus the metadata length.
ByteBuffer pvrV3(uint64_t format, uint32_t w, uint32_t h, uint32_t mipmaps, uint32_t metadataLength,
                 const ByteBuffer& levels, uint32_t version = CCTexturePVR::kPVRv3Version) {
  ByteBuffer b(CCTexturePVR::kHeaderSize, 0);
  putLE32(b, 0, version);
  putLE32(b, 8, static_cast<uint32_t>(format));
  putLE32(b, 12, static_cast<uint32_t>(format >> 32));
  putLE32(b, 24, h);
  putLE32(b, 28, w);
  putLE32(b, 32, 1);
  putLE32(b, 36, 1);
  putLE32(b, 40, 1);
  putLE32(b, 44, mipmaps);
  putLE32(b, 48, metadataLength);
  b.insert(b.end(), metadataLength, 0xEE);
  b.insert(b.end(), levels.begin(), levels.end());
  return b;
}

// Byte i is (31 + 41 i) mod 256, for example 31, 72, 113, so neighbouring pixels and channels
// differ and a misplaced byte shows in the read-back.
ByteBuffer bytes(size_t n) {
  ByteBuffer b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(31 + i * 41);
  return b;
}

class PVR : public test::GLTest {
 protected:
  void TearDown() override {
    CCConfiguration::sharedConfiguration()->setSupportsNPOTForTesting(true);
    CCTexture2D::PVRImagesHavePremultipliedAlpha(false);
  }
};

// format and levels are checked only when the parse was expected to succeed and did.
struct ParseRow {
  const char* what;
  ByteBuffer file;
  bool ok;
  int format;
  std::vector<unsigned> levels;
};

// The parser must point each mipmap into the caller's buffer, back to back. So the expected
// address starts after the header, plus the metadata length read from bytes 48 and 49 for version
// 3, and moves on by each expected level length.
void checkParse(const ParseRow& r, bool v2) {
  Ref<CCTexturePVR> pvr = adopt(new CCTexturePVR());
  bool ok = v2 ? pvr->unpackPVRv2Data(r.file.data(), r.file.size()) : pvr->unpackPVRv3Data(r.file.data(), r.file.size());
  EXPECT_EQ(ok, r.ok) << r.what;
  // A mismatch in ok has already been reported; a failed parse has nothing more to compare.
  if (!ok || !r.ok) return;
  EXPECT_EQ(pvr->format(), r.format) << r.what;
  ASSERT_EQ(pvr->numberOfMipmaps(), r.levels.size()) << r.what;
  size_t offset = CCTexturePVR::kHeaderSize;
  if (!v2) offset += r.file[48] | (r.file[49] << 8);  // the metadata length
  for (unsigned i = 0; i < r.levels.size(); ++i) {
    EXPECT_EQ(pvr->mipmap(i).len, r.levels[i]) << r.what << " level " << i;
    EXPECT_EQ(pvr->mipmap(i).address, r.file.data() + offset) << r.what << " level " << i;
    offset += r.levels[i];
  }
}

TEST_F(PVR, Version2Headers) {
  // In version 2 the declared data length must lie within the file and be used up exactly by the
  // level chain. For A8 4x1 the levels are 4 + 2 + 1 = 7 bytes, so 8 bytes leaves one over and is
  // refused. A 1x1 file with 2 bytes would need a second level below 1x1 and is refused too. For
  // RGBA8888 4x4 the chain is 64 + 16 + 4 = 84.
  ParseRow rows[] = {
      // PVRTC never takes less than 2 x 2 blocks, down to 1 x 1 pixel.
      {"PVRTC 4bpp 8x8", pvrV2(8, 8, 0x19, bytes(128)), true, 8, {32, 32, 32, 32}},
      {"PVRTC 2bpp 8x8", pvrV2(8, 8, 0x18, bytes(64)), true, 9, {32, 32}},
      // Raw levels are exactly their pixels: 4x1, 2x1, 1x1.
      {"A8 4x1 chain", pvrV2(4, 1, 0x1B, bytes(7)), true, 3, {4, 2, 1}},
      {"RGBA8888 4x4 chain", pvrV2(4, 4, 0x12, bytes(84)), true, 0, {64, 16, 4}},
      {"RGB565 2x2 chain", pvrV2(2, 2, 0x13, bytes(10)), true, 2, {8, 2}},
      {"LA88", pvrV2(2, 2, 0x17, bytes(8)), true, 5, {8}},
      {"L8", pvrV2(2, 2, 0x16, bytes(4)), true, 4, {4}},
      {"RGBA4444", pvrV2(2, 2, 0x10, bytes(8)), true, 6, {8}},
      {"RGBA5551", pvrV2(2, 2, 0x11, bytes(8)), true, 7, {8}},
      {"RGB888", pvrV2(2, 2, 0x15, bytes(12)), true, 1, {12}},
      {"more levels than the size allows", pvrV2(1, 1, 0x1B, bytes(2)), false, 0, {}},
      {"data after the last level", pvrV2(4, 1, 0x1B, bytes(8)), false, 0, {}},
      {"data length beyond the file", pvrV2(2, 2, 0x12, bytes(16), 0, 17), false, 0, {}},
      {"data length far beyond the file", pvrV2(2, 2, 0x12, bytes(16), 0, 0xFFFFFFF0), false, 0, {}},
      {"level cut short", pvrV2(2, 2, 0x12, bytes(16 + 3)), false, 0, {}},
      {"no level data", pvrV2(2, 2, 0x12, bytes(0)), false, 0, {}},
      {"unknown pixel type", pvrV2(2, 2, 0x14, bytes(16)), false, 0, {}},
      {"wrong tag", pvrV2(2, 2, 0x12, bytes(16), 0, -1, 0x21525651), false, 0, {}},
      {"zero width", pvrV2(0, 2, 0x12, bytes(16)), false, 0, {}},
      {"absurd size", pvrV2(0x80000000u, 0x80000000u, 0x12, bytes(16)), false, 0, {}},
      {"header cut short", [] { ByteBuffer f = pvrV2(2, 2, 0x12, bytes(16)); f.resize(51); return f; }(), false, 0, {}},
  };
  for (const ParseRow& r : rows) checkParse(r, true);

  // hasAlpha follows the alpha mask at offset 40, nonzero or zero. Reusing one reader also shows
  // that a second unpack replaces the first result.
  Ref<CCTexturePVR> pvr = adopt(new CCTexturePVR());
  ByteBuffer alpha = pvrV2(2, 2, 0x12, bytes(16), 0xFF000000u);
  ASSERT_TRUE(pvr->unpackPVRv2Data(alpha.data(), alpha.size()));
  EXPECT_TRUE(pvr->hasAlpha());
  ByteBuffer opaque = pvrV2(2, 2, 0x12, bytes(16), 0);
  ASSERT_TRUE(pvr->unpackPVRv2Data(opaque.data(), opaque.size()));
  EXPECT_FALSE(pvr->hasAlpha());
}

TEST_F(PVR, Version3Headers) {
  // Version 3 takes its level count from the header: extra bytes after the last level are
  // accepted, unlike in version 2, but a count the size cannot reach is refused. The full 8x8
  // chain is 64 + 16 + 4 + 1 = 85 bytes, so 17 levels cannot fit.
  ParseRow rows[] = {
      {"RGBA8888 after 15 bytes of metadata", pvrV3(kV3RGBA8888, 2, 2, 1, 15, bytes(16)), true, 0, {16}},
      {"PVRTC 4bpp RGBA", pvrV3(3, 8, 8, 4, 0, bytes(128)), true, 8, {32, 32, 32, 32}},
      {"PVRTC 4bpp RGB", pvrV3(2, 8, 8, 1, 0, bytes(32)), true, 8, {32}},
      {"PVRTC 2bpp RGB", pvrV3(0, 8, 8, 1, 0, bytes(32)), true, 9, {32}},
      {"LA88", pvrV3(kV3LA88, 2, 1, 2, 0, bytes(6)), true, 5, {4, 2}},
      {"RGB565", pvrV3(kV3RGB565, 2, 2, 1, 0, bytes(8)), true, 2, {8}},
      {"RGBA5551", pvrV3(kV3RGBA5551, 2, 2, 1, 0, bytes(8)), true, 7, {8}},
      {"A8 4x1 chain", pvrV3(kV3A8, 4, 1, 3, 0, bytes(7)), true, 3, {4, 2, 1}},
      {"level data beyond the file is ignored", pvrV3(kV3A8, 2, 2, 1, 0, bytes(9)), true, 3, {4}},
      {"more levels than the size allows", pvrV3(kV3A8, 1, 1, 2, 0, bytes(20)), false, 0, {}},
      {"8x8 claiming 17 levels", pvrV3(kV3A8, 8, 8, 17, 0, bytes(200)), false, 0, {}},
      {"8x8 with its full chain", pvrV3(kV3A8, 8, 8, 4, 0, bytes(85)), true, 3, {64, 16, 4, 1}},
      {"metadata beyond the file", pvrV3(kV3RGBA8888, 2, 2, 1, 15, bytes(0)), false, 0, {}},
      {"levels beyond the file", pvrV3(kV3RGBA8888, 2, 2, 2, 0, bytes(16)), false, 0, {}},
      {"no levels", pvrV3(kV3RGBA8888, 2, 2, 0, 0, bytes(16)), false, 0, {}},
      {"unknown format", pvrV3(v3Code("argb", 0x08080808), 2, 2, 1, 0, bytes(16)), false, 0, {}},
      {"wrong version", pvrV3(kV3RGBA8888, 2, 2, 1, 0, bytes(16), 0x03525651), false, 0, {}},
      {"zero height", pvrV3(kV3RGBA8888, 2, 0, 1, 0, bytes(16)), false, 0, {}},
  };
  for (const ParseRow& r : rows) checkParse(r, false);

  Ref<CCTexturePVR> pvr = adopt(new CCTexturePVR());
  ByteBuffer file = pvrV3(kV3RGBA8888, 2, 2, 1, 15, bytes(16));
  ASSERT_TRUE(pvr->unpackPVRv3Data(file.data(), file.size()));
  // 67 is the 52-byte header plus the 15 metadata bytes.
  EXPECT_EQ(pvr->mipmap(0).address, file.data() + 67);
  // A version 3 header is not taken for a version 2 one.
  EXPECT_FALSE(pvr->unpackPVRv2Data(file.data(), file.size()));
  // PVRTC codes 1 and 3 must report alpha, where rows above used 0 and 2 as the RGB forms.
  for (uint64_t code : {uint64_t{1}, uint64_t{3}}) {
    ByteBuffer f = pvrV3(code, 8, 8, 1, 0, bytes(32));
    ASSERT_TRUE(pvr->unpackPVRv3Data(f.data(), f.size()));
    EXPECT_TRUE(pvr->hasAlpha());
  }
}

TEST_F(PVR, NonPowerOfTwoNeedsSupport) {
  // 100 x 64 A8 is 6400 bytes. The width of 100 is not a power of two, so the file parses only
  // while the configuration claims NPOT support.
  ByteBuffer file = pvrV2(100, 64, 0x1B, bytes(6400));
  Ref<CCTexturePVR> pvr = adopt(new CCTexturePVR());
  CCConfiguration::sharedConfiguration()->setSupportsNPOTForTesting(false);
  EXPECT_FALSE(pvr->unpackPVRv2Data(file.data(), file.size()));
  CCConfiguration::sharedConfiguration()->setSupportsNPOTForTesting(true);
  EXPECT_TRUE(pvr->unpackPVRv2Data(file.data(), file.size()));
}

// Every prefix and every single-byte change of the header of a valid file is
// either refused or read within the file (ASan watches the reads).
TEST_F(PVR, DamagedFilesAreRefusedOrReadInBounds) {
  // Both files are valid: three RGBA8888 levels of 64 + 16 + 4 = 84 bytes, with 5 metadata bytes
  // in the version 3 file.
  for (const ByteBuffer& valid : {pvrV2(4, 4, 0x12, bytes(84)), pvrV3(kV3RGBA8888, 4, 4, 3, 5, bytes(84))}) {
    for (size_t n = 0; n < valid.size(); ++n) {
      ByteBuffer cut(valid.begin(), valid.begin() + static_cast<long>(n));
      Ref<CCTexturePVR> pvr = adopt(new CCTexturePVR());
      // Either unpacker may accept a prefix; whatever it accepts must keep every level inside the
      // bytes given.
      bool ok = pvr->unpackPVRv2Data(cut.data(), cut.size()) || pvr->unpackPVRv3Data(cut.data(), cut.size());
      if (ok) {
        for (unsigned i = 0; i < pvr->numberOfMipmaps(); ++i)
          EXPECT_LE(pvr->mipmap(i).address + pvr->mipmap(i).len, cut.data() + cut.size());
      }
    }
    // Each header byte in turn is set to 0, 0x7F and 0xFF, which reaches sizes, counts, tags and
    // format codes alike.
    for (size_t at = 0; at < CCTexturePVR::kHeaderSize; ++at) {
      for (unsigned char v : {0x00, 0x7F, 0xFF}) {
        ByteBuffer bad = valid;
        bad[at] = v;
        Ref<CCTexturePVR> pvr = adopt(new CCTexturePVR());
        bool ok = pvr->unpackPVRv2Data(bad.data(), bad.size()) || pvr->unpackPVRv3Data(bad.data(), bad.size());
        if (!ok) continue;
        for (unsigned i = 0; i < pvr->numberOfMipmaps(); ++i)
          EXPECT_LE(pvr->mipmap(i).address + pvr->mipmap(i).len, bad.data() + bad.size()) << at;
        pvr->createGLTexture();  // may fail; must not read outside the data
      }
    }
  }
}

struct PVRRgba {
  int r, g, b, a;
};
// Scales an n-bit value to 0..255 with rounding. For example, 4-bit 15 gives 255 and 5-bit 16
// gives lround(131.6) = 132.
int expand(int v, int bits) { return static_cast<int>(std::lround(v * 255.0 / ((1 << bits) - 1))); }
// Reads a little-endian 16-bit pixel word.
uint16_t word(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Adds an offscreen target to draw into. It is made after the GL setup and released before the
// base TearDown restores the global settings.
class PVRUpload : public PVR {
 protected:
  void SetUp() override {
    PVR::SetUp();
    target_ = std::make_unique<test::OffscreenTarget>();
  }
  void TearDown() override {
    target_.reset();
    PVR::TearDown();
  }
  std::unique_ptr<test::OffscreenTarget> target_;
  test::TempDir dir_;
};

// Each uncompressed format, in both header versions, drawn and read back.
TEST_F(PVRUpload, EveryUncompressedFormat) {
  constexpr unsigned kW = 4, kH = 2;
  // decode turns one stored pixel into the RGBA the draw should show. bytesPerPixel sets the
  // stride through the pixel bytes.
  struct Row {
    const char* what;
    uint32_t v2Type;
    uint64_t v3Format;
    unsigned bytesPerPixel;
    int format;
    PVRRgba (*decode)(const unsigned char* p);
  } rows[] = {
      {"RGBA8888", 0x12, kV3RGBA8888, 4, 0, [](const unsigned char* p) { return PVRRgba{p[0], p[1], p[2], p[3]}; }},
      {"RGBA4444", 0x10, kV3RGBA4444, 2, 6,
       [](const unsigned char* p) {
         uint16_t w = word(p);
         // Red is in bits 12 to 15, then green, blue, and alpha in the lowest four bits.
         return PVRRgba{expand(w >> 12, 4), expand((w >> 8) & 15, 4), expand((w >> 4) & 15, 4), expand(w & 15, 4)};
       }},
      {"RGBA5551", 0x11, kV3RGBA5551, 2, 7,
       [](const unsigned char* p) {
         uint16_t w = word(p);
         // Red is in bits 11 to 15, green in 6 to 10, blue in 1 to 5; the single low bit gives
         // alpha of 0 or 255.
         return PVRRgba{expand(w >> 11, 5), expand((w >> 6) & 31, 5), expand((w >> 1) & 31, 5), (w & 1) * 255};
       }},
      {"RGB565", 0x13, kV3RGB565, 2, 2,
       [](const unsigned char* p) {
         uint16_t w = word(p);
         // Green keeps six bits, in bits 5 to 10, so it expands on a 63 scale.
         return PVRRgba{expand(w >> 11, 5), expand((w >> 5) & 63, 6), expand(w & 31, 5), 255};
       }},
      {"RGB888", 0x15, kV3RGB888, 3, 1, [](const unsigned char* p) { return PVRRgba{p[0], p[1], p[2], 255}; }},
      {"A8", 0x1B, kV3A8, 1, 3, [](const unsigned char* p) { return PVRRgba{0, 0, 0, p[0]}; }},
      {"L8", 0x16, kV3L8, 1, 4, [](const unsigned char* p) { return PVRRgba{p[0], p[0], p[0], 255}; }},
      {"LA88", 0x17, kV3LA88, 2, 5, [](const unsigned char* p) { return PVRRgba{p[0], p[0], p[0], p[1]}; }},
  };
  // Each loaded texture must report premultiplied alpha while this global flag is set; TearDown
  // clears it again.
  CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
  for (const Row& r : rows) {
    // Both versions carry the same pixel bytes. The 3 metadata bytes in version 3 start its level
    // at an odd offset.
    ByteBuffer pixels = bytes(kW * kH * r.bytesPerPixel);
    for (int version : {2, 3}) {
      std::string path = dir_.write(std::string(r.what) + std::to_string(version) + ".pvr",
                                    version == 2 ? pvrV2(kW, kH, r.v2Type, pixels) : pvrV3(r.v3Format, kW, kH, 1, 3, pixels));
      Ref<CCTexture2D> t = adopt(new CCTexture2D());
      ASSERT_TRUE(t->initWithPVRFile(path)) << r.what << " v" << version;
      EXPECT_EQ(t->pixelFormat(), r.format) << r.what;
      EXPECT_EQ(t->pixelsWide(), kW);
      EXPECT_EQ(t->contentSizeInPixels(), CGSizeMake(kW, kH));
      EXPECT_EQ(t->maxS(), 1.0f);
      EXPECT_TRUE(t->hasPremultipliedAlpha());
      EXPECT_FALSE(t->hasMipmaps());
      EXPECT_EQ(t->resolutionType(), kCCResolutioniPhone);

      target_->clear();
      t->setAliasTexParameters();
      t->drawInRect(CGRectMake(0, 0, kW, kH));  // no program of its own: draws with the plain texture program
      // Rows come top first, 4 bytes per pixel, so index i lines up with stored pixel i.
      std::vector<uint8_t> got = target_->topDown(kW, kH);
      for (unsigned i = 0; i < kW * kH; ++i) {
        PVRRgba w = r.decode(&pixels[i * r.bytesPerPixel]);
        const uint8_t* g = &got[i * 4];
        // Each channel may differ from the expected value by kPVRChannelTolerance.
        EXPECT_TRUE(std::abs(g[0] - w.r) <= kPVRChannelTolerance && std::abs(g[1] - w.g) <= kPVRChannelTolerance &&
                    std::abs(g[2] - w.b) <= kPVRChannelTolerance && std::abs(g[3] - w.a) <= kPVRChannelTolerance)
            << r.what << " v" << version << " pixel " << i << ": got " << int(g[0]) << "," << int(g[1]) << ","
            << int(g[2]) << "," << int(g[3]) << " want " << w.r << "," << w.g << "," << w.b << "," << w.a;
      }
    }
  }
}

TEST_F(PVRUpload, CompressedWrappersAndFilters) {
  // 84 bytes at 4 x 4 RGBA8888 give three levels: 64 + 16 + 4.
  ByteBuffer file = pvrV2(4, 4, 0x12, bytes(84));  // three levels
  // .pvr.ccz
  uLongf zlen = compressBound(file.size());
  ByteBuffer z(zlen);
  compress(z.data(), &zlen, file.data(), file.size());
  // The container starts with its magic and fixed bytes; the loop then appends the uncompressed
  // length high byte first, then the zlib stream.
  ByteBuffer ccz = {'C', 'C', 'Z', '!', 0, 0, 0, 1, 0, 0, 0, 0};
  for (int i = 3; i >= 0; --i) ccz.push_back(static_cast<unsigned char>(file.size() >> (8 * i)));
  ccz.insert(ccz.end(), z.begin(), z.begin() + static_cast<long>(zlen));
  // .pvr.gz
  std::string gzPath = dir_.file("Bg.pvr.gz");
  gzFile gz = gzopen(gzPath.c_str(), "wb");
  gzwrite(gz, file.data(), static_cast<unsigned>(file.size()));
  gzclose(gz);

  // The same file read through CCZ with a capitalised suffix, gzip and plain must give three
  // levels. A mipmapped texture must get the LINEAR_MIPMAP_NEAREST min filter.
  for (const std::string& path : {dir_.write("Bg.PVR.CCZ", ccz), gzPath, dir_.write("Bg.pvr", file)}) {
    Ref<CCTexturePVR> pvr = adopt(new CCTexturePVR());
    ASSERT_TRUE(pvr->initWithContentsOfFile(path)) << path;
    EXPECT_EQ(pvr->numberOfMipmaps(), 3u);
    glBindTexture(GL_TEXTURE_2D, pvr->name());
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
  }
  Ref<CCTexturePVR> single = adopt(new CCTexturePVR());
  // 64 bytes make one level only, so the min filter is plain LINEAR.
  ASSERT_TRUE(single->initWithContentsOfFile(dir_.write("one.pvr", pvrV2(4, 4, 0x12, bytes(64)))));
  glBindTexture(GL_TEXTURE_2D, single->name());
  GLint minFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);

  Ref<CCTexture2D> t = adopt(new CCTexture2D());
  ASSERT_TRUE(t->initWithPVRFile(dir_.file("Bg.pvr")));
  EXPECT_TRUE(t->hasMipmaps());
  // The premultiplied flag is at its reset value here, so the texture does not claim premultiplied
  // alpha.
  EXPECT_FALSE(t->hasPremultipliedAlpha());

  // Byte 20 lies inside the compressed stream, after the 16-byte container header, so inflating
  // fails and no texture is made.
  ccz[20] ^= 0xFF;
  Ref<CCTexturePVR> damaged = adopt(new CCTexturePVR());
  EXPECT_FALSE(damaged->initWithContentsOfFile(dir_.write("bad.pvr.ccz", ccz)));
}

TEST_F(PVRUpload, UnsupportedFormatsAndMissingFilesGiveNoTexture) {
  struct Row {
    const char* what;
    std::string path;
  } rows[] = {
      {"PVRTC (no GPU support here)", dir_.write("c.pvr", pvrV2(8, 8, 0x19, bytes(128)))},
      {"PVRTC version 3", dir_.write("c3.pvr", pvrV3(3, 8, 8, 1, 0, bytes(32)))},
      {"BGRA8888 (no GPU support here)", dir_.write("bgra.pvr", pvrV3(kV3BGRA8888, 2, 2, 1, 0, bytes(16)))},
      {"not a PVR file", dir_.write("text.pvr", "hello")},
      {"missing", dir_.file("missing.pvr")},
  };
  // The PVRTC rows expect no texture only because this context lacks PVRTC support.
  ASSERT_FALSE(CCConfiguration::sharedConfiguration()->supportsPVRTC());
  for (const Row& r : rows) {
    EXPECT_EQ(CCTexturePVR::pvrTextureWithContentsOfFile(r.path), nullptr) << r.what;
    Ref<CCTexture2D> t = adopt(new CCTexture2D());
    EXPECT_FALSE(t->initWithPVRFile(r.path)) << r.what;
    // A failed init must leave no GL name behind.
    EXPECT_EQ(t->name(), 0u) << r.what;
  }
}

TEST_F(PVRUpload, FileURLs) {
  std::string path = dir_.write("with space.pvr", pvrV2(2, 2, 0x12, bytes(16)));
  std::string url = "file://" + path;
  // The path holds a space, sent as %20; the reader must turn the URL back into the path. A URL
  // that is not a file URL gives no texture.
  url.replace(url.find(' '), 1, "%20");
  CCTexturePVR* pvr = CCTexturePVR::pvrTextureWithContentsOfURL(url);
  ASSERT_NE(pvr, nullptr);
  EXPECT_EQ(pvr->width(), 2u);
  EXPECT_EQ(CCTexturePVR::pvrTextureWithContentsOfURL("http://127.0.0.1/a.pvr"), nullptr);
}

// The GL name must stay valid while the texture lives and be deleted once the last reference goes
// at the end of the scope.
TEST_F(PVRUpload, TheTextureOwnsTheNameAfterTheReaderIsGone) {
  std::string path = dir_.write("a.pvr", pvrV2(2, 2, 0x12, bytes(16)));
  GLuint name = 0;
  {
    Ref<CCTexture2D> t = adopt(new CCTexture2D());
    ASSERT_TRUE(t->initWithPVRFile(path));
    name = t->name();
    EXPECT_TRUE(glIsTexture(name));
  }
  EXPECT_FALSE(glIsTexture(name));
}

}  // namespace
