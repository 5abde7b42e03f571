/*
 * Checks the render texture's storage size when non-power-of-two textures are unsupported, and the
 * top-row-first readback of a drawn layer. It also checks clear values, framebuffer restoring
 * under nested begin and end, the upright on-screen sprite, and PNG and JPEG saving. SetUp points
 * XDG_DATA_HOME at a temporary folder, so saved files land under its cinderbramble/Documents
 * folder. TearDown restores the variable before the scene teardown. readJPEG decodes saved JPEGs
 * with libjpeg so their pixels can be compared.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/gl/CCConfiguration.h"
#include "engine/extras/CCRenderTexture.h"
#include "engine/render/CCSprite.h"
#include "engine/render/Image.h"
#include "tests/engine/extras/ExtrasSupport.h"
#include "tests/support/TempDir.h"

using namespace cb;
using namespace cb::test;

namespace {

Rgba imagePixel(const Image& image, unsigned x, unsigned y) {
  // Pixels are stored as RGBA, row by row, 4 bytes each. Widening y to size_t keeps y * width from
  // wrapping in unsigned arithmetic.
  const uint8_t* p = image.pixels().data() + (size_t{y} * image.width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Red in the lower left quarter of a 64 x 64 texture, the rest cleared to transparent.
CCRenderTexture* quarterTexture() {
  // Returns null when the texture cannot be made.
  CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidth(64, 64);
  if (!rt) return nullptr;
  rt->beginWithClear(0, 0, 0, 0);
  // The 32 point layer sits at the origin, which in GL coordinates is the lower left.
  CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255), 32, 32)->visit();
  rt->end();
  return rt;
}

// Decodes a JPEG file into RGB rows, top first.
std::vector<uint8_t> readJPEG(const std::string& path, unsigned* w, unsigned* h) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  // If the file cannot be opened, the result is empty and w and h are left unchanged.
  if (!f) return out;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Set after the header is read, this asks for 3 bytes per pixel whatever the file's components.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  *w = cinfo.output_width;
  *h = cinfo.output_height;
  out.resize(size_t{*w} * *h * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each row is written at its scanline's offset, so rows come out top first.
    JSAMPROW row = out.data() + size_t{cinfo.output_scanline} * *w * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return out;
}

class RenderTextureTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
    // The old value is kept so TearDown can restore it, or unset the variable if there was none.
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) oldDataHome_ = old;
    hadDataHome_ = old != nullptr;
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadDataHome_)
      setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    SceneTest::TearDown();
  }
  // The Documents path under the redirected data home, where saveToFile is expected to write.
  std::string documents(const std::string& name) const { return dir_.path() + "/cinderbramble/Documents/" + name; }

  TempDir dir_{"cb-rendertexture"};
  std::string oldDataHome_;
  bool hadDataHome_ = false;
};

TEST_F(RenderTextureTest, StorageIsRoundedUpWithoutNonPowerOfTwoTextures) {
  CCConfiguration* config = CCConfiguration::sharedConfiguration();
  const bool npot = config->supportsNPOT();
  // NPOT is forced off and content scale set to 2 before creation. So 100 by 50 points become 200
  // by 100 pixels, rounded up to 256 by 128. Both settings are restored at once, so a failed
  // assertion cannot leave them changed.
  config->setSupportsNPOTForTesting(false);
  director_->setContentScaleFactor(2);
  CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidth(100, 50);
  director_->setContentScaleFactor(1);
  config->setSupportsNPOTForTesting(npot);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->texture()->pixelsWide(), 256u);
  EXPECT_EQ(rt->texture()->pixelsHigh(), 128u);
  EXPECT_EQ(rt->texture()->contentSizeInPixels(), CGSizeMake(200, 100));
  // A zero dimension yields null.
  EXPECT_EQ(CCRenderTexture::renderTextureWithWidth(0, 10), nullptr);
}

TEST_F(RenderTextureTest, ReadsBackADrawnLayerTopRowFirst) {
  CCRenderTexture* rt = quarterTexture();
  ASSERT_NE(rt, nullptr);
  Ref<Image> image = adopt(rt->newCGImage());
  ASSERT_NE(image.get(), nullptr);
  ASSERT_EQ(image->width(), 64u);
  // With the top row first, the GL lower-left quarter becomes image rows 32 to 63, columns 0 to
  // 31.
  EXPECT_TRUE(PixelNear(imagePixel(*image, 10, 50), kRed));  // lower left
  EXPECT_TRUE(PixelNear(imagePixel(*image, 10, 10), Rgba{0, 0, 0, 0}));
  EXPECT_TRUE(PixelNear(imagePixel(*image, 50, 50), Rgba{0, 0, 0, 0}));
  EXPECT_EQ(rt->getUIImage()->height(), 64u);
}

TEST_F(RenderTextureTest, ClearingKeepsThePreviousClearValues) {
  // clear is expected to fill with its own arguments yet leave GL's clear colour as set here. The
  // colour is reset to zero at the end so later tests are unaffected.
  glClearColor(0.25f, 0.5f, 0.75f, 1);
  CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidth(16, 16);
  ASSERT_NE(rt, nullptr);
  rt->clear(0, 0, 1, 1);
  GLfloat c[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
  EXPECT_FLOAT_EQ(c[0], 0.25f);
  EXPECT_FLOAT_EQ(c[2], 0.75f);
  Ref<Image> image = adopt(rt->newCGImage());
  EXPECT_TRUE(PixelNear(imagePixel(*image, 8, 8), kBlue));
  glClearColor(0, 0, 0, 0);
}

TEST_F(RenderTextureTest, NestedTexturesRebindTheOuterFramebuffer) {
  CCRenderTexture* outer = CCRenderTexture::renderTextureWithWidth(32, 32);
  CCRenderTexture* inner = CCRenderTexture::renderTextureWithWidth(32, 32);
  GLint screen = 0;
  // This is the framebuffer bound before any begin, which the outer end must restore.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);
  outer->beginWithClear(1, 0, 0, 1);
  inner->beginWithClear(0, 0, 1, 1);
  inner->end();
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // Ending the inner texture rebinds the outer texture's framebuffer, not the screen's.
  EXPECT_EQ(GLuint(bound), outer->fbo());
  outer->end();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, screen);
  Ref<Image> a = adopt(outer->newCGImage());
  Ref<Image> b = adopt(inner->newCGImage());
  // Each texture keeps its own clear colour.
  EXPECT_TRUE(PixelNear(imagePixel(*a, 4, 4), kRed));
  EXPECT_TRUE(PixelNear(imagePixel(*b, 4, 4), kBlue));
}

TEST_F(RenderTextureTest, ItsSpriteShowsTheTextureUpright) {
  CCScene* scene = colourScene(kBlack);
  CCRenderTexture* rt = quarterTexture();
  rt->setPosition(CGPointMake(240, 160));
  scene->addChild(rt);
  director_->runWithScene(scene);
  // 16 points left of and below the centre falls in the red quarter, so the sprite shows the
  // texture upright.
  EXPECT_TRUE(PixelNear(pixel(240 - 16, 160 - 16), kRed));
  EXPECT_TRUE(PixelNear(pixel(240 + 16, 160 + 16), kBlack));
  EXPECT_TRUE(PixelNear(pixel(240 - 16, 160 + 16), kBlack));
}

TEST_F(RenderTextureTest, SavesPNGAndJPEGIntoTheDocumentsFolder) {
  CCRenderTexture* rt = quarterTexture();
  // The file name is taken relative to the Documents folder.
  ASSERT_TRUE(rt->saveToFile("snap.png", kCCImageFormatPNG));
  Image* png = Image::imageWithContentsOfFile(documents("snap.png"));
  ASSERT_NE(png, nullptr);
  EXPECT_TRUE(PixelNear(imagePixel(*png, 10, 50), kRed));
  // PNG keeps alpha, so the cleared upper right stays transparent.
  EXPECT_EQ(imagePixel(*png, 50, 10)[3], 0);

  // With no format given the file is written as JPEG, which the decoding below relies on.
  ASSERT_TRUE(rt->saveToFile("snap.jpg"));
  unsigned w = 0, h = 0;
  std::vector<uint8_t> rgb = readJPEG(documents("snap.jpg"), &w, &h);
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 64u);
  // JPEG is lossy; a flat area away from the edges stays within a few levels.
  const uint8_t* red = rgb.data() + (size_t{50} * w + 10) * 3;
  EXPECT_GT(red[0], 240);
  EXPECT_LT(red[1], 16);
  // The upper-right area, cleared to transparent, decodes dark.
  const uint8_t* clear = rgb.data() + (size_t{10} * w + 50) * 3;
  EXPECT_LT(clear[0], 16);
}

TEST_F(RenderTextureTest, UnknownFormatsAndPathsAreRefused) {
  CCRenderTexture* rt = quarterTexture();
  // Format value 2 is not recognised, so the save fails and no file appears.
  EXPECT_FALSE(rt->saveToFile("two.png", static_cast<tCCImageFormat>(2)));
  EXPECT_FALSE(std::filesystem::exists(documents("two.png")));
  // Names that climb out of the folder, and empty names, are refused.
  EXPECT_FALSE(rt->saveToFile("../escape.png", kCCImageFormatPNG));
  EXPECT_FALSE(rt->saveToFile("", kCCImageFormatPNG));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/cinderbramble/escape.png"));
}

}  // namespace
