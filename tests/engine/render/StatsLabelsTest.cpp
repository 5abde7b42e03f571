#include <gtest/gtest.h>

#include <string>

#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "engine/render/CCDirectorStatsLabels.h"
#include "engine/render/CCLabelAtlas.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "tests/engine/render/LabelSupport.h"
#include "tests/engine/render/SheetFixture.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/support/DirectorFixture.h"

using namespace cb;

namespace {

constexpr const char* kMapCharacters = "./0123456789";
constexpr unsigned kTiles = 12;

// A stand-in statistics map: tile k a flat gray of 17 × (k + 1), a value
// that RGBA4444 keeps exactly.
uint8_t tileGray(unsigned k) { return static_cast<uint8_t>(17 * (k + 1)); }

class StatsLabels : public test::DirectorTest {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    writeMap("fps_images.png", 1);
    writeMap("fps_images-hd.png", 2);
  }
  void TearDown() override {
    DirectorTest::TearDown();
    director_->setStats(nullptr);
    director_->setDisplayStats(false);
    CCTextureCache::purgeSharedTextureCache();
  }

  void writeMap(const std::string& name, unsigned scale) {
    const unsigned w = kTiles * 12 * scale, h = 32 * scale;
    std::vector<uint8_t> px(size_t{w} * h * 4, 255);
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x)
        for (unsigned c = 0; c < 3; ++c) px[(size_t{y} * w + x) * 4 + c] = tileGray(x / (12 * scale));
    ASSERT_TRUE(test::writePNG(resources_.dir().file(name), w, h, PNG_FORMAT_RGBA, px));
  }

  CCDirectorStatsLabels* stats() { return CCDirectorStatsLabels::shared(); }

  test::ResourceFolder resources_;
};

TEST_F(StatsLabels, ThreeLabelsOnTheCharacterMap) {
  attachView(480, 320);
  CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGB565);
  CCDirectorStatsLabels::install();
  // The map is made in 16 bits and the default comes back afterwards.
  EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGB565);
  CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);

  const struct {
    CCLabelAtlas* label;
    const char* text;
    float y;
  } rows[] = {{stats()->FPSLabel(), "00.0", 0}, {stats()->SPFLabel(), "0.000", 17}, {stats()->drawsLabel(), "000", 34}};
  for (const auto& r : rows) {
    ASSERT_NE(r.label, nullptr) << r.text;
    EXPECT_EQ(r.label->string(), r.text);
    EXPECT_EQ(r.label->position().x, 0);
    EXPECT_EQ(r.label->position().y, r.y);
    EXPECT_EQ(r.label->mapStartChar(), static_cast<unsigned>('.'));
    EXPECT_EQ(r.label->itemWidth(), 12u);
    EXPECT_EQ(r.label->itemHeight(), 32u);
    EXPECT_EQ(r.label->texture()->pixelFormat(), kCCTexture2DPixelFormat_RGBA4444);
  }

  // The director's end lets them go.
  director_->end();
  EXPECT_EQ(stats()->FPSLabel(), nullptr);
  EXPECT_EQ(stats()->drawsLabel(), nullptr);
}

// Every readout stays within the map's characters (the draw count is padded
// with zeros, not blanks) and shows the tiles of its characters.
TEST_F(StatsLabels, ReadoutsShowTheirDigits) {
  attachView(480, 320);
  CCDirectorStatsLabels::install();
  director_->setDisplayStats(true);
  director_->runWithScene(CCScene::node());
  director_->startAnimation();
  stepFrames(30);

  // Frames of exactly 1/60 s (the very first one counts with no time).
  EXPECT_NEAR(std::stof(stats()->FPSLabel()->string()), 60.0f, 0.5f) << stats()->FPSLabel()->string();
  EXPECT_EQ(stats()->drawsLabel()->string().size(), 4u);
  for (CCLabelAtlas* l : {stats()->FPSLabel(), stats()->SPFLabel(), stats()->drawsLabel()}) {
    EXPECT_EQ(l->string().find_first_not_of(kMapCharacters), std::string::npos) << "'" << l->string() << "'";
  }

  // The frame rate's characters read back as their tiles' grays, one cell each.
  const std::string fps = stats()->FPSLabel()->string();
  for (size_t i = 0; i < fps.size(); ++i) {
    uint8_t g = tileGray(static_cast<unsigned>(fps[i] - '.'));
    EXPECT_TRUE(test::PixelNear(pixel(static_cast<int>(12 * i + 6), 8), {g, g, g, 255})) << "character " << i;
  }
}

TEST_F(StatsLabels, RetinaRebuildsThemFromTheLargerMap) {
  attachView(480, 320);
  CCDirectorStatsLabels::install();
  Ref<CCTexture2D> plain(stats()->FPSLabel()->texture());
  EXPECT_EQ(plain->pixelsWide(), 144u);

  attachView(480, 320, 2);
  ASSERT_NE(stats()->FPSLabel(), nullptr);
  EXPECT_EQ(stats()->FPSLabel()->texture()->pixelsWide(), 288u);
  // The old map no longer sits in the texture cache.
  EXPECT_NE(CCTextureCache::sharedTextureCache()->textureForKey("fps_images.png"), plain.get());
}

}  // namespace
