/*
 * Exercises PNG decoding and the texture class from image or raw bytes to pixels on screen. A case
 * builds an Image from a PNG file or from RGBA bytes and turns it into a CCTexture2D under a
 * chosen default alpha pixel format. It draws the texture one texel per pixel into an offscreen
 * target and reads it back, then compares the result with colours that premul and quant compute
 * the way the GPU should show them. Other cases check GL state left by the texture: unpack
 * alignment, filter and wrap parameters, and the bound texture after deletion. The fixture gives
 * each case its own offscreen target, and TearDown puts back the process-wide settings the cases
 * change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/gl/CCConfiguration.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/Image.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/support/TempDir.h"

using namespace cb;

namespace {

// The sampler turns an n-bit channel into a float and the framebuffer rounds
// it back to 8 bits; the two roundings may land one step apart.
constexpr int kChannelTolerance = 1;

class Texture : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // Errors an earlier case left on the shared context are not this one's.
    while (glGetError() != GL_NO_ERROR) {
    }
    target_ = std::make_unique<test::OffscreenTarget>();
    // An incomplete framebuffer would make every read-back meaningless; a fatal failure in SetUp
    // makes gtest skip the test body.
    ASSERT_TRUE(target_->complete());
  }
  void TearDown() override {
    // Put back the settings cases change: the default alpha format decides the format of the next
    // texture made from an image, so one case's choice would leak into the next.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    CCConfiguration::sharedConfiguration()->setSupportsNPOTForTesting(true);
    globalContentScaleFactor = 1;
    target_.reset();
  }

  // Draws the texture's content one texel per pixel and reads it back, top row first.
  std::vector<uint8_t> drawAndRead(CCTexture2D* t) {
    // Size comes from the content size, not pixelsWide, so padding columns of a widened texture
    // are never read back: a 5-wide image stored 8 wide reads back 5 columns.
    int w = static_cast<int>(t->contentSizeInPixels().width), h = static_cast<int>(t->contentSizeInPixels().height);
    target_->clear();
    // Nearest filtering makes each pixel take exactly one texel, with no blending of neighbours or
    // padding.
    t->setAliasTexParameters();
    t->drawInRect(CGRectMake(0, 0, static_cast<float>(w), static_cast<float>(h)));
    // GL reads rows bottom-up; topDown flips them so pixel i here lines up with pixel i of the
    // source data.
    return target_->topDown(w, h);
  }

  std::unique_ptr<test::OffscreenTarget> target_;
};

// Textures are built through createAutoreleased running the given init; the cases below read a
// null result as a refused init.
CCTexture2D* textureFromImage(Image* image) {
  return createAutoreleased<CCTexture2D>(
      [&](CCTexture2D* t) { return t->initWithCGImage(image, kCCResolutioniPhone); });
}

// The content size passed equals the data's own width and height.
CCTexture2D* textureFromData(const void* data, CCTexture2DPixelFormat f, unsigned w, unsigned h) {
  return createAutoreleased<CCTexture2D>([&](CCTexture2D* t) {
    return t->initWithData(data, f, w, h, CGSizeMake(static_cast<float>(w), static_cast<float>(h)));
  });
}

// Channels are ints so expectPixels can subtract without unsigned wrap-around.
struct Rgba {
  int r, g, b, a;
};

// Channels step by different amounts mod 256, so neighbouring pixels differ in every channel;
// pixel 1 is 73, 102, 229 with alpha 0. Alphas cycle through opaque, clear and both sides of 128,
// the one-bit alpha threshold.
std::vector<uint8_t> straightPixels(unsigned count) {
  static const uint8_t kAlphas[] = {255, 0, 128, 127, 200, 64};
  std::vector<uint8_t> p(count * 4);
  for (unsigned i = 0; i < count; ++i) {
    p[i * 4 + 0] = static_cast<uint8_t>((i * 53 + 20) % 256);
    p[i * 4 + 1] = static_cast<uint8_t>((i * 97 + 5) % 256);
    p[i * 4 + 2] = static_cast<uint8_t>((i * 29 + 200) % 256);
    p[i * 4 + 3] = kAlphas[i % 6];
  }
  return p;
}

// Rounds to nearest: c = 200, a = 128 gives (25600 + 127) / 255 = 100.
int premul(int c, int a) { return (c * a + 127) / 255; }
// An 8-bit value kept to its top n bits, as GL shows it again in 8 bits.
int quant(int v, int bits) {
  // Example: v = 200, bits = 5 keeps q = 25, shown as round(25 * 255 / 31) = 206.
  int q = v >> (8 - bits);
  return static_cast<int>(std::lround(q * 255.0 / ((1 << bits) - 1)));
}

void expectPixels(const std::vector<uint8_t>& got, const std::vector<Rgba>& want, const char* what) {
  // A size mismatch ends this helper only, since ASSERT returns from the void function; each pixel
  // is then checked so every wrong one is reported.
  ASSERT_EQ(got.size(), want.size() * 4) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const uint8_t* g = &got[i * 4];
    const Rgba& w = want[i];
    bool near = std::abs(g[0] - w.r) <= kChannelTolerance && std::abs(g[1] - w.g) <= kChannelTolerance &&
                std::abs(g[2] - w.b) <= kChannelTolerance && std::abs(g[3] - w.a) <= kChannelTolerance;
    EXPECT_TRUE(near) << what << " pixel " << i << ": got " << int(g[0]) << "," << int(g[1]) << "," << int(g[2])
                      << "," << int(g[3]) << " want " << w.r << "," << w.g << "," << w.b << "," << w.a;
  }
}

// Each PNG colour type must decode to 2 x 1 RGBA: grey is copied into red, green and blue, a
// missing alpha reads as 255, and alphaInfo is Last only when the file carries alpha. Damaged
// input of each kind must yield null.
TEST(ImageDecode, PngColourTypesAndDamage) {
  test::TempDir dir;
  struct Row {
    const char* what;
    png_uint_32 format;
    std::vector<uint8_t> pixels;  // one 2 x 1 image
    ImageAlphaInfo alpha;
    std::vector<uint8_t> rgba;
  } rows[] = {
      {"rgba", PNG_FORMAT_RGBA, {10, 20, 30, 40, 50, 60, 70, 255}, ImageAlphaInfo::Last, {10, 20, 30, 40, 50, 60, 70, 255}},
      {"rgb", PNG_FORMAT_RGB, {10, 20, 30, 40, 50, 60}, ImageAlphaInfo::None, {10, 20, 30, 255, 40, 50, 60, 255}},
      {"grey", PNG_FORMAT_GRAY, {7, 200}, ImageAlphaInfo::None, {7, 7, 7, 255, 200, 200, 200, 255}},
      {"grey and alpha", PNG_FORMAT_GA, {7, 0, 200, 99}, ImageAlphaInfo::Last, {7, 7, 7, 0, 200, 200, 200, 99}},
  };
  for (const Row& r : rows) {
    std::string path = dir.file(std::string(r.what) + ".png");
    ASSERT_TRUE(test::writePNG(path, 2, 1, r.format, r.pixels)) << r.what;
    Image* image = Image::imageWithContentsOfFile(path);
    ASSERT_NE(image, nullptr) << r.what;
    EXPECT_EQ(image->width(), 2u);
    EXPECT_EQ(image->height(), 1u);
    EXPECT_TRUE(image->hasColorSpace());
    EXPECT_EQ(image->alphaInfo(), r.alpha) << r.what;
    EXPECT_EQ(image->pixels(), r.rgba) << r.what;
  }
  std::vector<uint8_t> png = test::encodePNG(2, 1, PNG_FORMAT_RGBA, rows[0].pixels);
  // Only the first half of a valid encoding.
  EXPECT_EQ(Image::imageWithPNGData(png.data(), png.size() / 2), nullptr);
  EXPECT_EQ(Image::imageWithPNGData("not a png", 9), nullptr);
  EXPECT_EQ(Image::imageWithContentsOfFile(dir.file("missing.png")), nullptr);
  // A 2 x 2 image needs 16 bytes; 15 is one short.
  EXPECT_EQ(Image::imageWithRGBA(2, 2, std::vector<uint8_t>(15), ImageAlphaInfo::Last), nullptr);
  EXPECT_EQ(Image::imageWithRGBA(0, 2, {}, ImageAlphaInfo::Last), nullptr);
}

// An image with alpha becomes the default alpha pixel format, premultiplied,
// then converted; each format is drawn and read back.
TEST_F(Texture, ImageWithAlphaInEveryUncompressedFormat) {
  constexpr unsigned kW = 5, kH = 3;  // odd width: rows are widened or read byte-aligned
  std::vector<uint8_t> src = straightPixels(kW * kH);
  Image* image = Image::imageWithRGBA(kW, kH, src, ImageAlphaInfo::Last);
  ASSERT_NE(image, nullptr);

  struct Row {
    CCTexture2DPixelFormat format;
    // Expected stored width. Five RGB565 pixels take 10 bytes, so the row widens to 6 pixels (12
    // bytes). A8 widens 5 bytes to 8. RGB888's 15-byte rows keep width 5 and are read byte-aligned
    // instead.
    unsigned pixelsWide;
    // Maps straight-alpha source channels, already premultiplied, to what the format shows once
    // read back in 8 bits.
    Rgba (*expect)(int r, int g, int b, int a);
  } rows[] = {
      {kCCTexture2DPixelFormat_RGBA8888, 5, [](int r, int g, int b, int a) { return Rgba{r, g, b, a}; }},
      {kCCTexture2DPixelFormat_RGB888, 5, [](int r, int g, int b, int) { return Rgba{r, g, b, 255}; }},
      {kCCTexture2DPixelFormat_RGB565, 6,
       [](int r, int g, int b, int) { return Rgba{quant(r, 5), quant(g, 6), quant(b, 5), 255}; }},
      {kCCTexture2DPixelFormat_RGBA4444, 6,
       [](int r, int g, int b, int a) { return Rgba{quant(r, 4), quant(g, 4), quant(b, 4), quant(a, 4)}; }},
      {kCCTexture2DPixelFormat_RGB5A1, 6,
       [](int r, int g, int b, int a) {
         // One alpha bit set when alpha is at least 128: alpha 128 shows opaque, 127 shows fully
         // transparent black.
         return a >= 128 ? Rgba{quant(r, 5), quant(g, 5), quant(b, 5), 255} : Rgba{0, 0, 0, 0};
       }},
      {kCCTexture2DPixelFormat_A8, 8, [](int, int, int, int a) { return Rgba{0, 0, 0, a}; }},
  };
  for (const Row& row : rows) {
    // For images with alpha the default alpha format picks the texture's format; TearDown restores
    // RGBA8888.
    CCTexture2D::setDefaultAlphaPixelFormat(row.format);
    CCTexture2D* t = textureFromImage(image);
    ASSERT_NE(t, nullptr) << row.format;
    EXPECT_EQ(t->pixelFormat(), row.format);
    EXPECT_EQ(t->pixelsWide(), row.pixelsWide) << t->stringForFormat();
    EXPECT_EQ(t->pixelsHigh(), kH);
    EXPECT_TRUE(t->hasPremultipliedAlpha());
    EXPECT_EQ(t->contentSizeInPixels(), CGSizeMake(kW, kH));
    std::vector<Rgba> want;
    for (unsigned i = 0; i < kW * kH; ++i) {
      int a = src[i * 4 + 3];
      // Premultiply first, then reduce bits, the order in which the texture is expected to
      // convert.
      want.push_back(row.expect(premul(src[i * 4], a), premul(src[i * 4 + 1], a), premul(src[i * 4 + 2], a), a));
    }
    expectPixels(drawAndRead(t), want, t->stringForFormat());
  }
}

// Pixels already premultiplied (drawn pictures, pictures decoded ahead) go
// up as they are: multiplied a second time, soft edges would darken. At the
// texture's own size they go up without a copy; widened rows are copied.
TEST_F(Texture, PremultipliedImagesAreNotMultipliedAgain) {
  constexpr unsigned kW = 5, kH = 3;
  const std::vector<uint8_t> straight = straightPixels(kW * kH);
  Image* image = Image::imageWithRGBA(kW, kH, straight, ImageAlphaInfo::Last);
  ASSERT_NE(image, nullptr);
  // After the first call alphaInfo reads PremultipliedLast.
  image->premultiplyAlpha();
  EXPECT_EQ(image->alphaInfo(), ImageAlphaInfo::PremultipliedLast);
  image->premultiplyAlpha();  // once only
  // Expected values are single premultiplications, so the second call above must have left the
  // pixels unchanged.
  std::vector<Rgba> want;
  for (unsigned i = 0; i < kW * kH; ++i) {
    const int a = straight[i * 4 + 3];
    want.push_back({premul(straight[i * 4], a), premul(straight[i * 4 + 1], a), premul(straight[i * 4 + 2], a), a});
  }
  // With NPOT support the texture keeps width 5; without it the width rounds up to the power of
  // two 8.
  for (bool npot : {true, false}) {
    CCConfiguration::sharedConfiguration()->setSupportsNPOTForTesting(npot);
    CCTexture2D* t = textureFromImage(image);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelsWide(), npot ? kW : 8u);
    EXPECT_TRUE(t->hasPremultipliedAlpha());
    expectPixels(drawAndRead(t), want, npot ? "own size" : "widened");
  }
}

TEST_F(Texture, OpaqueImagesAndMasks) {
  std::vector<uint8_t> src = straightPixels(4);
  Image* opaque = Image::imageWithRGBA(2, 2, src, ImageAlphaInfo::None);
  Image* mask = Image::maskWithCoverage(2, 2, {0, 90, 180, 255});

  // Opaque images follow the default only when it is RGBA8888; else RGB565.
  CCTexture2D* t = textureFromImage(opaque);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
  EXPECT_FALSE(t->hasPremultipliedAlpha());
  std::vector<Rgba> want;
  // No alpha in the image: the source alpha bytes are ignored, colours are not premultiplied and
  // every pixel reads opaque.
  for (int i = 0; i < 4; ++i) want.push_back({src[i * 4], src[i * 4 + 1], src[i * 4 + 2], 255});
  expectPixels(drawAndRead(t), want, "opaque RGBA8888");

  // Neither default is RGBA8888, so both must give RGB565.
  for (CCTexture2DPixelFormat f : {kCCTexture2DPixelFormat_RGBA4444, kCCTexture2DPixelFormat_RGB888}) {
    CCTexture2D::setDefaultAlphaPixelFormat(f);
    t = textureFromImage(opaque);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_RGB565);
    EXPECT_FALSE(t->hasPremultipliedAlpha());
  }

  // A mask is A8 whatever the default, and not premultiplied.
  t = textureFromImage(mask);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_A8);
  EXPECT_FALSE(t->hasPremultipliedAlpha());
  // Coverage becomes alpha unchanged, with black colour.
  expectPixels(drawAndRead(t), {{0, 0, 0, 0}, {0, 0, 0, 90}, {0, 0, 0, 180}, {0, 0, 0, 255}}, "mask");

  // Formats that images cannot be drawn in.
  CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_AI88);
  // An image with alpha under an AI88 default is refused.
  EXPECT_EQ(textureFromImage(Image::imageWithRGBA(2, 2, src, ImageAlphaInfo::Last)), nullptr);
  // A null image is refused rather than dereferenced.
  EXPECT_EQ(textureFromImage(nullptr), nullptr);
}

TEST_F(Texture, PowerOfTwoSizesAndRowWidening) {
  CCConfiguration* conf = CCConfiguration::sharedConfiguration();
  ASSERT_GE(conf->OSVersion(), 0x05000000u);  // the word-row rule applies on this system
  conf->setSupportsNPOTForTesting(false);
  CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
  // 100 x 60 with NPOT off stores as 128 x 64. maxS = 100 / 128 = 0.78125 and maxT = 60 / 64 =
  // 0.9375. The default is not RGBA8888, so the opaque image goes to RGB565.
  Image* opaque = Image::imageWithRGBA(100, 60, std::vector<uint8_t>(100 * 60 * 4, 200), ImageAlphaInfo::None);
  CCTexture2D* t = textureFromImage(opaque);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_RGB565);
  EXPECT_EQ(t->pixelsWide(), 128u);
  EXPECT_EQ(t->pixelsHigh(), 64u);
  EXPECT_EQ(t->contentSizeInPixels(), CGSizeMake(100, 60));
  EXPECT_FLOAT_EQ(t->maxS(), 0.78125f);
  EXPECT_FLOAT_EQ(t->maxT(), 0.9375f);
  EXPECT_FALSE(t->hasPremultipliedAlpha());
  // NPOT back on, so the rows below change width only to make rows whole words.
  conf->setSupportsNPOTForTesting(true);

  struct Row {
    Image* image;
    CCTexture2DPixelFormat defaultFormat;
    unsigned pixelsWide;
  } rows[] = {
      {Image::imageWithRGBA(131, 2, std::vector<uint8_t>(131 * 2 * 4), ImageAlphaInfo::None), kCCTexture2DPixelFormat_RGB565, 132},
      {Image::maskWithCoverage(5, 2, std::vector<uint8_t>(10)), kCCTexture2DPixelFormat_RGBA8888, 8},
      {Image::imageWithRGBA(5, 2, std::vector<uint8_t>(40), ImageAlphaInfo::Last), kCCTexture2DPixelFormat_RGB888, 5},
      {Image::imageWithRGBA(3, 2, std::vector<uint8_t>(24), ImageAlphaInfo::Last), kCCTexture2DPixelFormat_RGBA4444, 4},
      {Image::imageWithRGBA(7, 2, std::vector<uint8_t>(56), ImageAlphaInfo::Last), kCCTexture2DPixelFormat_RGBA8888, 7},
  };
  for (const Row& r : rows) {
    CCTexture2D::setDefaultAlphaPixelFormat(r.defaultFormat);
    t = textureFromImage(r.image);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelsWide(), r.pixelsWide) << t->description();
    EXPECT_EQ(t->contentSizeInPixels().width, static_cast<float>(r.image->width()));
  }
}

TEST_F(Texture, MaximumTextureSize) {
  // Exactly the maximum is accepted and one more is refused, along either axis.
  unsigned max = static_cast<unsigned>(CCConfiguration::sharedConfiguration()->maxTextureSize());
  ASSERT_GT(max, 0u);
  auto image = [](unsigned w, unsigned h) {
    // Widened to size_t before multiplying, so a large max cannot wrap the byte count.
    return Image::imageWithRGBA(w, h, std::vector<uint8_t>(size_t{w} * h * 4, 255), ImageAlphaInfo::None);
  };
  EXPECT_NE(textureFromImage(image(max, 1)), nullptr);
  EXPECT_NE(textureFromImage(image(1, max)), nullptr);
  EXPECT_EQ(textureFromImage(image(max + 1, 1)), nullptr);
  EXPECT_EQ(textureFromImage(image(1, max + 1)), nullptr);
}

// Rows are read 4-byte aligned only when they are whole words; the pixel
// buffers here are exactly as large as the pixels, so reading past a row
// end would show under ASan and in the colours read back.
TEST_F(Texture, UnpackAlignmentFollowsTheRowSize) {
  // Alignment 4 is expected exactly when width times bytes per pixel is a multiple of 4: 4 x 3 =
  // 12 gives 4, 3 x 2 = 6 gives 1.
  struct Row {
    CCTexture2DPixelFormat format;
    unsigned w, h, bytesPerPixel;
    GLint alignment;
  } rows[] = {
      {kCCTexture2DPixelFormat_RGB888, 2, 2, 3, 1},  // power of two, 6-byte rows
      {kCCTexture2DPixelFormat_RGB888, 4, 4, 3, 4},
      {kCCTexture2DPixelFormat_A8, 2, 2, 1, 1},
      {kCCTexture2DPixelFormat_A8, 1, 4, 1, 1},
      {kCCTexture2DPixelFormat_A8, 4, 2, 1, 4},
      {kCCTexture2DPixelFormat_AI88, 2, 4, 2, 4},
      {kCCTexture2DPixelFormat_AI88, 3, 2, 2, 1},
      {kCCTexture2DPixelFormat_RGBA8888, 3, 3, 4, 4},
      {kCCTexture2DPixelFormat_RGB565, 3, 3, 2, 1},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> data(r.w * r.h * r.bytesPerPixel);
    // Every byte differs from its neighbours, so reading with the wrong row stride shifts colours
    // visibly.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(17 + i * 23);
    CCTexture2D* t = textureFromData(data.data(), r.format, r.w, r.h);
    ASSERT_NE(t, nullptr);
    GLint alignment = 0;
    // Reads the alignment the upload left in GL state.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, r.alignment) << t->description();

    std::vector<Rgba> want;
    for (unsigned i = 0; i < r.w * r.h; ++i) {
      const uint8_t* p = &data[i * r.bytesPerPixel];
      switch (r.format) {
        case kCCTexture2DPixelFormat_RGB888: want.push_back({p[0], p[1], p[2], 255}); break;
        case kCCTexture2DPixelFormat_A8: want.push_back({0, 0, 0, p[0]}); break;
        // AI88 is luminance then alpha; luminance shows in red, green and blue.
        case kCCTexture2DPixelFormat_AI88: want.push_back({p[0], p[0], p[0], p[1]}); break;
        case kCCTexture2DPixelFormat_RGBA8888: want.push_back({p[0], p[1], p[2], p[3]}); break;
        // RGB565 gets no expected colours, so only its alignment is checked and it is not drawn.
        default: break;
      }
    }
    if (!want.empty()) expectPixels(drawAndRead(t), want, t->description().c_str());
  }
}

TEST_F(Texture, RawUploadRefusesFormatsWithoutARawForm) {
  uint8_t data[64] = {};
  for (int f : {4, 8, 9, 10, -1})  // I8, PVRTC4, PVRTC2, unknown values
    EXPECT_EQ(textureFromData(data, static_cast<CCTexture2DPixelFormat>(f), 2, 2), nullptr) << f;
}

TEST_F(Texture, DrawAtPointPlacesTheImageUprightAndCountsTheDraw) {
  // Top row red, bottom row blue.
  uint8_t data[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  // Data rows are given top row first.
  CCTexture2D* t = textureFromData(data, kCCTexture2DPixelFormat_RGBA8888, 2, 2);
  ASSERT_NE(t, nullptr);
  t->setAliasTexParameters();
  target_->clear();
  // Exactly one draw must be counted for drawAtPoint.
  unsigned draws = globalDrawCount;
  t->drawAtPoint(CGPointMake(10, 20));
  EXPECT_EQ(globalDrawCount, draws + 1);
  // The texture's bottom-left lands at (10, 20) in target coordinates counted upward: the top red
  // row shows at y = 21, the blue row at y = 20, and the pixels just outside stay clear.
  EXPECT_EQ(target_->pixel(10, 21), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(target_->pixel(11, 20), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(target_->pixel(9, 20), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(target_->pixel(12, 22), (std::vector<uint8_t>{0, 0, 0, 0}));

  // Stretched over a rectangle.
  target_->clear();
  // Stretched to 8 x 8 with nearest filtering, the top-right corner is still pure red and the
  // bottom-left pure blue.
  t->drawInRect(CGRectMake(0, 0, 8, 8));
  EXPECT_EQ(target_->pixel(7, 7), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(target_->pixel(0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(Texture, FilterParameters) {
  uint8_t data[4 * 4 * 4] = {};
  CCTexture2D* t = textureFromData(data, kCCTexture2DPixelFormat_RGBA8888, 4, 4);
  ASSERT_NE(t, nullptr);
  auto param = [&](GLenum p) {
    // glGetTexParameteriv reads the bound texture, so bind it before every query.
    glBindTexture(GL_TEXTURE_2D, t->name());
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
    return v;
  };
  // New textures start with linear filtering and edge clamping.
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  t->setAliasTexParameters();
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  // Once mipmaps exist, alias and antialias parameters switch to the mipmap forms of nearest and
  // linear.
  t->generateMipmap();
  EXPECT_TRUE(t->hasMipmaps());
  t->setAliasTexParameters();
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
  t->setAntiAliasTexParameters();
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  // Sets min and mag filters and both wrap modes in one call.
  ccTexParams p = {GL_NEAREST, GL_LINEAR, GL_REPEAT, GL_MIRRORED_REPEAT};
  t->setTexParameters(&p);
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
  // None of the calls above may leave a GL error behind.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Texture, QueriesAndDescription) {
  uint8_t data[4 * 2 * 2] = {};
  CCTexture2D* t = createAutoreleased<CCTexture2D>([&](CCTexture2D* x) {
    // Storage is 4 x 2 but content is 3 x 2, so maxS = 0.75 and maxT = 1, as the description
    // shows.
    return x->initWithData(data, kCCTexture2DPixelFormat_RGB565, 4, 2, CGSizeMake(3, 2));
  });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->shaderProgram(), CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture));
  // Raw data carries no resolution type.
  EXPECT_EQ(t->resolutionType(), kCCResolutionUnknown);
  // Content size in points is pixels divided by the scale factor: 3 x 2 at factor 2 is 1.5 x 1.
  // TearDown sets the factor back to 1.
  globalContentScaleFactor = 2;
  EXPECT_EQ(t->contentSize(), CGSizeMake(1.5f, 1));
  EXPECT_EQ(t->contentSizeInPixels(), CGSizeMake(3, 2));
  EXPECT_EQ(t->bitsPerPixelForFormat(), 16u);
  char want[200];
  std::snprintf(want, sizeof want,
                "<CCTexture2D = %p | Name = %u | Dimensions = 4x2 | Pixel format = RGB565 | Coordinates = (0.75, 1.00)>",
                static_cast<void*>(t), t->name());
  EXPECT_EQ(t->description(), want);

  struct Row {
    int format;
    unsigned bits;
    const char* name;
  } rows[] = {{0, 32, "RGBA8888"}, {1, 32, "RGB888"}, {2, 16, "RGB565"}, {3, 8, "A8"},     {4, 8, "I8"},
              {5, 16, "AI88"},     {6, 16, "RGBA4444"}, {7, 16, "RGB5A1"}, {8, 4, "PVRTC4"}, {9, 2, "PVRTC2"},
              {10, ~0u, nullptr}};
  for (const Row& r : rows)
    EXPECT_EQ(CCTexture2D::bitsPerPixelForFormat(static_cast<CCTexture2DPixelFormat>(r.format)), r.bits) << r.format;
}

TEST_F(Texture, DeletingATextureForgetsItsBinding) {
  uint8_t data[4] = {1, 2, 3, 4};
  GLuint name = 0;
  {
    Ref<CCTexture2D> t = adopt(new CCTexture2D());
    ASSERT_TRUE(t->initWithData(data, kCCTexture2DPixelFormat_RGBA8888, 1, 1, CGSizeMake(1, 1)));
    name = t->name();
    // Drawing binds the texture, so the one deleted below is the bound one.
    t->drawAtPoint(CGPointZero);
  }
  EXPECT_FALSE(glIsTexture(name));
  test::GLCallCounter calls;
  Ref<CCTexture2D> again = adopt(new CCTexture2D());
  ASSERT_TRUE(again->initWithData(data, kCCTexture2DPixelFormat_RGBA8888, 1, 1, CGSizeMake(1, 1)));
  // GL may reuse the freed name for the new texture. The count shows its init still issues a bind
  // rather than trusting the remembered binding of the deleted texture.
  EXPECT_GE(calls.count("BindTexture"), 1);
}

}  // namespace
