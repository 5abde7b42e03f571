// The cheaper program for opaque-white quads and the chunked batch draws are
// for speed only: a scene of rotated, scaled sprites (batched and single,
// white and tinted, opaque and with alpha) reads back byte for byte the same
// frame with each of them on and off, at scale 1 and 2.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteBatchNode.h"
#include "engine/render/CCTextureAtlas.h"
#include "engine/render/detail/WhiteQuadProgram.h"
#include "tests/engine/render/SpriteSupport.h"

using namespace cb;

namespace {

// A sheet of soft-edged discs of many colours, premultiplied like the game's.
test::Rgba8 discTexel(unsigned x, unsigned y) {
  const float fx = static_cast<float>(x % 32) - 15.5f, fy = static_cast<float>(y % 32) - 15.5f;
  const float r = std::sqrt(fx * fx + fy * fy);
  const auto edge = static_cast<uint8_t>(r < 12 ? 255 : r < 16 ? (16 - r) * 63 : 0);
  return {static_cast<uint8_t>(40 + x * 3), static_cast<uint8_t>(200 - y * 2), static_cast<uint8_t>((x * y) % 256),
          edge};
}

// Pixels showing some colour (the cleared view is black).
size_t colouredPixels(const std::vector<uint8_t>& rgba) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] || rgba[i + 1] || rgba[i + 2];
  return n;
}

class SameFrameTest : public test::SpriteSceneTest {
 protected:
  // The shared configuration reads GL limits once, when first asked: only
  // once a context is current, or every texture would be refused.
  void SetUp() override {
    test::SpriteSceneTest::SetUp();
    white_ = CCConfiguration::sharedConfiguration()->whiteQuadProgram();
    chunks_ = CCConfiguration::sharedConfiguration()->chunkedBatchDraws();
  }
  void TearDown() override {
    CCConfiguration::sharedConfiguration()->setWhiteQuadProgram(white_);
    CCConfiguration::sharedConfiguration()->setChunkedBatchDraws(chunks_);
    test::SpriteSceneTest::TearDown();
  }

  // Sprites spread over the view: `count` in one batch, then single sprites;
  // every `tintEvery`-th one tinted or faded (0: none).
  void populate(CCTexture2D* sheet, unsigned count, unsigned singles, unsigned tintEvery) {
    ASSERT_NE(sheet, nullptr);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(sheet, count);
    scene_->addChild(batch);
    for (unsigned i = 0; i < count + singles; ++i) {
      const float fx = static_cast<float>((i % 2) * 32), fy = static_cast<float>((i / 2 % 2) * 32);
      CCSprite* s = CCSprite::spriteWithTexture(sheet, CGRectMake(fx, fy, 32, 32));
      s->setPosition(CGPointMake(static_cast<float>((i * 37) % 480), static_cast<float>((i * 53) % 320)));
      s->setRotation(static_cast<float>((i * 29) % 360));
      s->setScale(0.4f + static_cast<float>(i % 7) * 0.15f);
      if (tintEvery && i % tintEvery == 0) s->setColor(ccc3(255, 160, 90));
      if (tintEvery && i % tintEvery == 1) s->setOpacity(140);
      if (i < count) batch->addChild(s);
      else scene_->addChild(s);
    }
  }

  std::vector<uint8_t> frame(bool white, bool chunks, float scale) {
    CCConfiguration::sharedConfiguration()->setWhiteQuadProgram(white);
    CCConfiguration::sharedConfiguration()->setChunkedBatchDraws(chunks);
    return render(static_cast<int>(480 * scale), static_cast<int>(320 * scale));
  }

  bool white_ = true;
  bool chunks_ = false;
};

TEST_F(SameFrameTest, EachChangeOnAndOffDrawsTheSamePixels) {
  struct Row {
    const char* scene;
    unsigned batched, singles, tintEvery;
  };
  // A batch past the chunking threshold; white only (the cheaper program
  // everywhere) and mixed (the batch keeps the colour program, some singles not).
  const Row rows[] = {{"white", 3000, 40, 0}, {"mixed", 3000, 40, 3}};
  for (float scale : {1.0f, 2.0f}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.scene << " at scale " << scale);
      start(480, 320, scale);
      ASSERT_NO_FATAL_FAILURE(
          populate(test::premultipliedTexture(64, 64, discTexel), row.batched, row.singles, row.tintEvery));
      const std::vector<uint8_t> reference = frame(false, false, scale);
      ASSERT_EQ(reference.size(), static_cast<size_t>(480 * scale * 320 * scale * 4));
      // The discs cover much of the view; a blank frame would compare equal too.
      EXPECT_GT(colouredPixels(reference), reference.size() / 4 / 4);
      EXPECT_TRUE(frame(true, false, scale) == reference) << "the white-quad program changed pixels";
      EXPECT_TRUE(frame(false, true, scale) == reference) << "chunked draws changed pixels";
      EXPECT_TRUE(frame(true, true, scale) == reference) << "both together changed pixels";
      director_->end();
      test::forgetSharedContextPrograms();
    }
  }
}

TEST_F(SameFrameTest, WithTheSwitchesOffEveryNodeDrawsOnce) {
  start(480, 320);
  ASSERT_NO_FATAL_FAILURE(populate(test::premultipliedTexture(64, 64, discTexel), 3000, 25, 3));
  frame(false, false, 1);
  test::GLCallCounter calls;
  frame(false, false, 1);
  // One call for the batch, one for each single sprite.
  EXPECT_EQ(calls.count("DrawElements"), 1);
  EXPECT_EQ(calls.count("DrawArrays"), 25);
  calls.reset();
  frame(false, true, 1);
  EXPECT_EQ(calls.count("DrawElements"), static_cast<int>(CCTextureAtlas::kChunkedDrawParts));
}

TEST_F(SameFrameTest, OpaqueWhiteQuadsDrawWithThePositionTextureProgram) {
  start(480, 320);
  CCShaderCache* cache = CCShaderCache::sharedShaderCache();
  CCGLProgram* colour = cache->programForKey(kCCShader_PositionTextureColor);
  CCGLProgram* plain = cache->programForKey(kCCShader_PositionTexture);
  CCConfiguration::sharedConfiguration()->setWhiteQuadProgram(true);
  EXPECT_EQ(programForOpaqueWhiteQuads(colour), plain);
  CCGLProgram* other = cache->programForKey(kCCShader_PositionColor);
  EXPECT_EQ(programForOpaqueWhiteQuads(other), other);  // someone's own program stays
  CCConfiguration::sharedConfiguration()->setWhiteQuadProgram(false);
  EXPECT_EQ(programForOpaqueWhiteQuads(colour), colour);
}

TEST(SoftwareRenderer, NamesOfSoftwareRasterisers) {
  struct Row {
    const char* renderer;
    bool software;
  };
  const Row rows[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                      {"softpipe", true},
                      {"Software Rasterizer (swrast)", true},
                      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
                      {"", false}};
  for (const Row& row : rows)
    EXPECT_EQ(CCConfiguration::isSoftwareRendererName(row.renderer), row.software) << row.renderer;
}

}  // namespace
