/*
 * Checks CCSprite in two ways. Without drawing, it covers texture coordinates with their
 * half-texel inset under flips, rotation and scale, where a trimmed frame's quad sits, and how
 * opacity reaches the quad colour for premultiplied and straight textures. It also covers child
 * order, display frames, animations, actions, the frame cache and physics sprites in a batch.
 * SpriteDrawing runs a real director scene and reads pixels back with y counted from the bottom.
 * Several tests assign globalContentScaleFactor directly and rely on the Sprite fixture's TearDown
 * to reset it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCAnimate.h"
#include "engine/scene/CCDirector.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCPhysicsSprite.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteBatchNode.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "tests/engine/render/SpriteSupport.h"

using namespace cb;
using cb::test::PixelNear;
using cb::test::Rgba8;
using cb::test::tagsOf;

namespace {

class Sprite : public test::GLTest {
 protected:
  // The director comes to life with scale 1; have it before a test sets 2.
  void SetUp() override {
    GLTest::SetUp();
    CCDirector::sharedDirector();
  }
  void TearDown() override {
    // Reset unconditionally, since tests change the global scale without a guard.
    globalContentScaleFactor = 1;
    // Programs built on the shared test context are purged so they do not reach the next test's
    // view.
    test::forgetSharedContextPrograms();
  }
};

// The texture coordinates of a quad's four vertices, by corner: top left, bottom left, top right,
// bottom right.
struct Corners {
  ccTex2F tl, bl, tr, br;
};

Corners texCoordsOf(const CCSprite* s) {
  const ccV3F_C4B_T2F_Quad& q = s->quad();
  return {q.tl.texCoords, q.bl.texCoords, q.tr.texCoords, q.br.texCoords};
}

// Compares corner by corner and fails on the first one that is out by more than 1e-6 in u or v.
// The message names that corner and gives both pairs.
testing::AssertionResult SameCorners(const Corners& got, const Corners& want) {
  const ccTex2F g[4] = {got.tl, got.bl, got.tr, got.br};
  const ccTex2F w[4] = {want.tl, want.bl, want.tr, want.br};
  const char* names[4] = {"tl", "bl", "tr", "br"};
  for (int i = 0; i < 4; ++i) {
    // The coordinates are exact binary fractions here; allow float rounding only.
    if (std::fabs(g[i].u - w[i].u) > 1e-6f || std::fabs(g[i].v - w[i].v) > 1e-6f)
      return testing::AssertionFailure() << names[i] << " is (" << g[i].u << ", " << g[i].v << "), want (" << w[i].u
                                         << ", " << w[i].v << ")";
  }
  return testing::AssertionSuccess();
}

// The rect is in points; rotated says the region is stored turned in the texture.
CCSprite* spriteOn(CCTexture2D* t, CGRect rect, bool rotated) {
  return createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithTexture(t, rect, rotated); });
}

}  // namespace

// Edges sit half a texel inside the region. For the 64x32 region of the 128x32 texture, left is
// 0.5/128 = 1/256 and right is 63.5/128 = 127/256, while top is 0.5/32 = 1/64 and bottom is
// 31.5/32 = 63/64.
TEST_F(Sprite, TextureCoordinatesCutHalfATexelAndFollowFlipsAndRotation) {
  CCTexture2D* wide = test::solidTexture(128, 32, {255, 255, 255, 255});
  CCTexture2D* square = test::solidTexture(64, 64, {255, 255, 255, 255});
  // Not rotated, 64 x 32 of 128 x 32: left 1/256, right 127/256, top 1/64, bottom 63/64.
  const float l = 1 / 256.f, r = 127 / 256.f, t = 1 / 64.f, b = 63 / 64.f;
  // Rotated, 10 x 20 at (8, 4) of 64 x 64: the stored image is 20 wide, 10 high.
  const float rl = 17 / 128.f, rr = 55 / 128.f, rt = 9 / 128.f, rb = 27 / 128.f;
  // For the rotated 10x20 rect at (8,4), the stored region is 20 wide and 10 high. Its u runs from
  // 8.5/64 to 27.5/64 (17/128 to 55/128) and its v from 4.5/64 to 13.5/64 (9/128 to 27/128). The
  // sprite's top left therefore reads the stored top right.
  struct Row {
    const char* what;
    CCTexture2D* texture;
    CGRect rect;  // points
    float scale;
    bool rotated, flipX, flipY;
    Corners want;
  } rows[] = {
      {"plain", wide, CGRectMake(0, 0, 64, 32), 1, false, false, false, {{l, t}, {l, b}, {r, t}, {r, b}}},
      {"flip x", wide, CGRectMake(0, 0, 64, 32), 1, false, true, false, {{r, t}, {r, b}, {l, t}, {l, b}}},
      {"flip y", wide, CGRectMake(0, 0, 64, 32), 1, false, false, true, {{l, b}, {l, t}, {r, b}, {r, t}}},
      {"points at scale 2", wide, CGRectMake(0, 0, 32, 16), 2, false, false, false, {{l, t}, {l, b}, {r, t}, {r, b}}},
      {"rotated", square, CGRectMake(8, 4, 10, 20), 1, true, false, false,
       {{rr, rt}, {rl, rt}, {rr, rb}, {rl, rb}}},
      {"rotated, flip x", square, CGRectMake(8, 4, 10, 20), 1, true, true, false,
       {{rr, rb}, {rl, rb}, {rr, rt}, {rl, rt}}},
      {"rotated, flip y", square, CGRectMake(8, 4, 10, 20), 1, true, false, true,
       {{rl, rt}, {rr, rt}, {rl, rb}, {rr, rb}}},
  };
  for (const Row& row : rows) {
    // Set before the sprite is built. At scale 2 the 32x16 point rect covers the same 64x32
    // pixels, so that row expects the plain row's coordinates. Later rows set 1 again.
    globalContentScaleFactor = row.scale;
    CCSprite* s = spriteOn(row.texture, row.rect, row.rotated);
    // Flips are applied after construction, so the expected corners also show that the flip
    // setters recompute the coordinates.
    s->setFlipX(row.flipX);
    s->setFlipY(row.flipY);
    EXPECT_TRUE(SameCorners(texCoordsOf(s), row.want)) << row.what;
  }
}

// The trimmed rect is 20x30 inside a 40x40 untrimmed box, with offset (3,-2). The bottom left is
// (40-20)/2+3 = 13 and (40-30)/2-2 = 3, and the top right is 13+20 = 33 and 3+30 = 33. Flipping x
// negates the x offset, giving 10-3 = 7. Flipping y then negates the y offset, giving 5+2 = 7.
TEST_F(Sprite, TrimmedFramesPlaceTheQuadInsideTheUntrimmedBox) {
  CCTexture2D* t = test::solidTexture(64, 64, {255, 255, 255, 255});
  CCSpriteFrame* frame = CCSpriteFrame::frameWithTexture(t, CGRectMake(0, 0, 20, 30), false, CGPointMake(3, -2),
                                                         CGSizeMake(40, 40));
  CCSprite* s = CCSprite::spriteWithSpriteFrame(frame);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->contentSize(), CGSizeMake(40, 40));
  EXPECT_EQ(s->offsetPosition(), CGPointMake(13, 3));
  EXPECT_EQ(s->quad().bl.vertices.x, 13);
  EXPECT_EQ(s->quad().bl.vertices.y, 3);
  EXPECT_EQ(s->quad().tr.vertices.x, 33);
  EXPECT_EQ(s->quad().tr.vertices.y, 33);
  s->setFlipX(true);
  EXPECT_EQ(s->offsetPosition(), CGPointMake(7, 3));
  EXPECT_EQ(s->quad().bl.vertices.x, 7);
  s->setFlipY(true);
  EXPECT_EQ(s->offsetPosition(), CGPointMake(7, 7));
}

// With colour (255,128,0) and opacity 128, a premultiplied texture has the colour scaled by
// 128/255 in the quad, so 255 becomes 128 and 128 becomes 64. A straight texture keeps the colour,
// and only alpha becomes 128. The blend source factor follows the same split: ONE for
// premultiplied, SRC_ALPHA for straight.
TEST_F(Sprite, OpacityDarkensTheColourOnlyForPremultipliedTextures) {
  struct Row {
    const char* what;
    CCTexture2D* texture;
    ccBlendFunc blend;
    bool modifies;
    ccColor4B quadColour;
  } rows[] = {
      {"premultiplied", test::premultipliedTexture(4, 4, [](unsigned, unsigned) { return Rgba8{9, 9, 9, 200}; }),
       {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, true, {128, 64, 0, 128}},
      {"straight", test::solidTexture(4, 4, {9, 9, 9, 200}), {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, false,
       {255, 128, 0, 128}},
  };
  for (const Row& row : rows) {
    ASSERT_NE(row.texture, nullptr) << row.what;
    CCSprite* s = CCSprite::spriteWithTexture(row.texture);
    EXPECT_EQ(s->blendFunc(), row.blend) << row.what;
    EXPECT_EQ(s->doesOpacityModifyRGB(), row.modifies) << row.what;
    s->setColor({255, 128, 0});
    s->setOpacity(128);
    EXPECT_EQ(s->quad().tl.colors, row.quadColour) << row.what;
    EXPECT_EQ(s->quad().br.colors, row.quadColour) << row.what;
    // color() returns the colour as set, not the scaled one stored in the quad.
    EXPECT_EQ(s->color(), ccc3(255, 128, 0)) << row.what;
  }

  // Switching the rule keeps the colour the user set.
  CCSprite* s = CCSprite::spriteWithTexture(rows[0].texture);
  s->setOpacity(128);
  s->setColor({200, 100, 50});
  // With scaling turned off, the quad gets back the full colour that was set, (200,100,50), and
  // keeps alpha 128.
  s->setOpacityModifyRGB(false);
  EXPECT_EQ(s->color(), ccc3(200, 100, 50));
  EXPECT_EQ(s->quad().bl.colors, ccc4(200, 100, 50, 128));
}

TEST_F(Sprite, FlippingToTheCurrentValueLeavesTheQuadAlone) {
  CCSprite* s = spriteOn(test::solidTexture(32, 32, {255, 255, 255, 255}), CGRectMake(0, 0, 16, 16), false);
  // Coordinates of another rectangle: a recomputation would overwrite them.
  s->setTextureCoords(CGRectMake(8, 8, 8, 8));
  const Corners before = texCoordsOf(s);
  s->setFlipX(false);
  s->setFlipY(false);
  EXPECT_TRUE(SameCorners(texCoordsOf(s), before));
  // An actual change recomputes the coordinates and so overwrites the custom ones.
  s->setFlipX(true);
  EXPECT_FALSE(SameCorners(texCoordsOf(s), before));
}

// Z orders come first and arrival breaks ties. The z 0 children, tags 2 and 4, come before the z 1
// children, tags 1 and 3, each pair in the order added.
TEST_F(Sprite, ChildrenSortByZThenArrival) {
  CCSprite* parent = CCSprite::node();
  const int zs[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) parent->addChild(CCSprite::node(), zs[i], i + 1);
  parent->sortAllChildren();
  EXPECT_EQ(tagsOf(parent->children()), (std::vector<int>{2, 4, 1, 3}));
}

// At scale 2, the pixel rect (4,8,20,12) becomes the point textureRect (2,4,10,6), and the
// untrimmed (24,30) becomes the content size (12,15).
TEST_F(Sprite, FramesAreShownComparedAndDescribed) {
  globalContentScaleFactor = 2;
  CCTexture2D* a = test::solidTexture(64, 64, {255, 255, 255, 255});
  CCTexture2D* b = test::premultipliedTexture(32, 32, [](unsigned, unsigned) { return Rgba8{1, 2, 3, 4}; });
  CCSpriteFrame* fa =
      CCSpriteFrame::frameWithTexture(a, CGRectMake(4, 8, 20, 12), true, CGPointMake(2, -4), CGSizeMake(24, 30));
  CCSpriteFrame* fb = CCSpriteFrame::frameWithTexture(b, CGRectMake(0, 0, 32, 32));
  CCSprite* s = CCSprite::spriteWithSpriteFrame(fa);
  EXPECT_TRUE(s->isFrameDisplayed(fa));
  EXPECT_FALSE(s->isFrameDisplayed(fb));
  EXPECT_TRUE(s->textureRectRotated());
  EXPECT_EQ(s->textureRect(), CGRectMake(2, 4, 10, 6));
  EXPECT_EQ(s->contentSize(), CGSizeMake(12, 15));

  // The returned frame matches fa in texture, pixel rect, offset, untrimmed size and rotation, and
  // isFrameDisplayed accepts it.
  CCSpriteFrame* shown = s->displayFrame();
  EXPECT_EQ(shown->texture(), a);
  EXPECT_EQ(shown->rectInPixels(), fa->rectInPixels());
  EXPECT_EQ(shown->offsetInPixels(), fa->offsetInPixels());
  EXPECT_EQ(shown->originalSizeInPixels(), fa->originalSizeInPixels());
  EXPECT_TRUE(shown->rotated());
  EXPECT_TRUE(s->isFrameDisplayed(shown));

  // A frame of another texture brings its texture and that texture's blending.
  s->setDisplayFrame(fb);
  EXPECT_EQ(s->texture(), b);
  EXPECT_FALSE(s->textureRectRotated());
  // The blending comes from b, which went through the premultiplying image path.
  EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  EXPECT_TRUE(s->isFrameDisplayed(fb));
}

TEST_F(Sprite, AnimationFramesAreShownByNameAndIndex) {
  CCTexture2D* t = test::solidTexture(64, 64, {255, 255, 255, 255});
  CCSpriteFrame* f0 = CCSpriteFrame::frameWithTexture(t, CGRectMake(0, 0, 8, 8));
  CCSpriteFrame* f1 = CCSpriteFrame::frameWithTexture(t, CGRectMake(8, 0, 8, 8));
  Array* frames = Array::array();
  for (CCSpriteFrame* f : {f0, f1}) {
    Ref<CCAnimationFrame> af = adopt(new CCAnimationFrame());
    ASSERT_TRUE(af->initWithSpriteFrame(f, 1, nullptr));
    frames->addObject(af);
  }
  CCAnimationCache::sharedAnimationCache()->addAnimation(CCAnimation::animationWithAnimationFrames(frames, 0.1f, 1),
                                                         "walk");
  CCSprite* s = CCSprite::spriteWithSpriteFrame(f0);
  // Index 1 of "walk" is f1.
  s->setDisplayFrameWithAnimationName("walk", 1);
  EXPECT_TRUE(s->isFrameDisplayed(f1));
  // An index past the end of the two frames and an unknown animation name are both ignored, and f1
  // stays shown.
  s->setDisplayFrameWithAnimationName("walk", 2);
  s->setDisplayFrameWithAnimationName("run", 0);
  EXPECT_TRUE(s->isFrameDisplayed(f1));
  // Purged so that "walk" does not carry into later tests.
  CCAnimationCache::purgeSharedAnimationCache();
}

TEST_F(Sprite, FramesByNameAndActionsReachTheSpriteThroughItsProtocols) {
  CCTexture2D* t = test::solidTexture(64, 64, {255, 255, 255, 255});
  CCSpriteFrame* f0 = CCSpriteFrame::frameWithTexture(t, CGRectMake(0, 0, 8, 8));
  CCSpriteFrame* f1 = CCSpriteFrame::frameWithTexture(t, CGRectMake(8, 0, 8, 16));
  CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(f0, "idle.png");
  CCSprite* s = CCSprite::spriteWithSpriteFrameName("idle.png");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isFrameDisplayed(f0));
  // An unknown name gives an empty sprite, as a nil frame does.
  CCSprite* unknown = CCSprite::spriteWithSpriteFrameName("missing.png");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->textureRect(), CGRectZero);
  // Purged so that "idle.png" does not carry into later tests.
  CCSpriteFrameCache::purgeSharedSpriteFrameCache();

  CCFlipX* flip = CCFlipX::actionWithFlipX(true);
  flip->startWithTarget(s);
  // update(1) right after startWithTarget sets the flag, with no scheduler running.
  flip->update(1);
  EXPECT_TRUE(s->flipX());

  Array* frames = Array::array();
  Ref<CCAnimationFrame> af = adopt(new CCAnimationFrame());
  ASSERT_TRUE(af->initWithSpriteFrame(f1, 1, nullptr));
  frames->addObject(af);
  CCAnimation* animation = CCAnimation::animationWithAnimationFrames(frames, 0.1f, 1);
  // Makes stop() put back the frame that was shown when the action started, f0.
  animation->setRestoreOriginalFrame(true);
  CCAnimate* animate = CCAnimate::actionWithAnimation(animation);
  animate->startWithTarget(s);
  // Halfway through the one-frame animation, f1 is shown and its 8x16 size becomes the content
  // size.
  animate->update(0.5f);
  EXPECT_TRUE(s->isFrameDisplayed(f1));
  EXPECT_EQ(s->contentSize(), CGSizeMake(8, 16));
  animate->stop();
  EXPECT_TRUE(s->isFrameDisplayed(f0));

  // Through the protocol, objects other than frames change nothing.
  static_cast<CCDisplayFrameProtocol*>(s)->setDisplayFrame(f1->texture());
  EXPECT_TRUE(s->isFrameDisplayed(f0));
}

// A file that cannot be loaded gives a null sprite from either factory. A sprite from node() has
// no texture, the premultiplied blending and no atlas index.
TEST_F(Sprite, MissingFilesGiveNoSprite) {
  EXPECT_EQ(CCSprite::spriteWithFile("no-such-image.png"), nullptr);
  EXPECT_EQ(CCSprite::spriteWithFile("no-such-image.png", CGRectMake(0, 0, 1, 1)), nullptr);
  CCSprite* empty = CCSprite::node();
  EXPECT_EQ(empty->texture(), nullptr);
  // No texture to look at: the blending set up front stays.
  EXPECT_EQ(empty->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  EXPECT_EQ(empty->atlasIndex(), CCSpriteIndexNotInitialized);
}

// ---- drawn -------------------------------------------------------------------

namespace {

class SpriteDrawing : public test::SpriteSceneTest {};

const std::array<uint8_t, 4> kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
                             kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255};

// Four quadrants of an upright w x h picture: red top left, green top right,
// blue bottom left, white bottom right.
Rgba8 quadrant(unsigned x, unsigned y, unsigned w, unsigned h) {
  // Halves use integer division, so for w = 16 the left half is x 0..7. y counts from the top of
  // the picture.
  const bool left = x < w / 2, top = y < h / 2;
  if (top) return left ? Rgba8{255, 0, 0, 255} : Rgba8{0, 255, 0, 255};
  return left ? Rgba8{0, 0, 255, 255} : Rgba8{255, 255, 255, 255};
}

}  // namespace

// Both sprites are 16x24 points at scale 1, centred at (12,16) and (40,16). The view's y runs up,
// so the picture's upper quadrants are sampled at y 22 and the lower ones at y 10.
TEST_F(SpriteDrawing, RotatedFramesAndFlipsShowTheImageTheRightWayRound) {
  start(64, 64);
  constexpr unsigned W = 16, H = 24;
  // The same picture stored upright at (0, 0) and turned 90° clockwise at (20, 0).
  CCTexture2D* sheet = test::straightTexture(64, 32, [&](unsigned x, unsigned y) -> Rgba8 {
    if (x < W && y < H) return quadrant(x, y, W, H);
    // The turned copy occupies x 20..43 and y 0..15 of the sheet.
    if (x >= 20 && x < 20 + H && y < W) {
      // Turning clockwise sends picture (px, py) to stored (H - 1 - py, px).
      const unsigned px = y, py = H - 1 - (x - 20);
      return quadrant(px, py, W, H);
    }
    return {0, 0, 0, 0};
  });
  // Alias parameters, so each sampled centre takes its quadrant's colour without neighbouring
  // texels mixed in.
  sheet->setAliasTexParameters();
  CCSprite* upright = spriteOn(sheet, CGRectMake(0, 0, W, H), false);
  CCSprite* turned = spriteOn(sheet, CGRectMake(20, 0, W, H), true);
  upright->setPosition({12, 16});
  turned->setPosition({40, 16});
  scene_->addChild(upright);
  scene_->addChild(turned);
  director_->drawScene();
  // Quadrant centres: the sprite spans x 4..20 / 32..48 and y 4..28.
  for (int dx : {0, 28}) {
    EXPECT_TRUE(PixelNear(pixel(8 + dx, 22), kRed)) << dx;
    EXPECT_TRUE(PixelNear(pixel(16 + dx, 22), kGreen)) << dx;
    EXPECT_TRUE(PixelNear(pixel(8 + dx, 10), kBlue)) << dx;
    EXPECT_TRUE(PixelNear(pixel(16 + dx, 10), kWhite)) << dx;
  }
  // Mirrored both ways, each shows white top left and red bottom right.
  for (CCSprite* s : {upright, turned}) {
    // Flipping both ways turns the picture half round, so the expected colours swap diagonally.
    s->setFlipX(true);
    s->setFlipY(true);
  }
  director_->drawScene();
  for (int dx : {0, 28}) {
    EXPECT_TRUE(PixelNear(pixel(8 + dx, 22), kWhite)) << dx;
    EXPECT_TRUE(PixelNear(pixel(16 + dx, 10), kRed)) << dx;
  }
}

// The expected colour is red at alpha 128/255 over blue: about 128 red and 255*127/255 = 127 blue.
// All four combinations of texture kind and sprite opacity should give it.
TEST_F(SpriteDrawing, PremultipliedAndStraightTexturesBlendAlike) {
  start(64, 32);
  // Over opaque blue: a half-transparent red texel, and an opaque red texel at half opacity.
  CCSprite* background = spriteOn(test::solidTexture(64, 32, {0, 0, 255, 255}), CGRectMake(0, 0, 64, 32), false);
  background->setPosition({32, 16});
  // z -1 so the background is drawn before the sprites.
  scene_->addChild(background, -1);
  auto halfRed = [](unsigned, unsigned) { return Rgba8{255, 0, 0, 128}; };
  auto opaqueRed = [](unsigned, unsigned) { return Rgba8{255, 0, 0, 255}; };
  CCSprite* sprites[4] = {
      CCSprite::spriteWithTexture(test::premultipliedTexture(8, 8, halfRed)),
      CCSprite::spriteWithTexture(test::straightTexture(8, 8, halfRed)),
      CCSprite::spriteWithTexture(test::premultipliedTexture(8, 8, opaqueRed)),
      CCSprite::spriteWithTexture(test::straightTexture(8, 8, opaqueRed)),
  };
  for (int i = 0; i < 4; ++i) {
    sprites[i]->setPosition({8.f + 16 * i, 16});
    // The opaque textures get their half transparency from sprite opacity instead of texel alpha.
    if (i >= 2) sprites[i]->setOpacity(128);
    scene_->addChild(sprites[i]);
  }
  director_->drawScene();
  // Colour only: the two blend functions leave different alpha in the framebuffer.
  const std::array<uint8_t, 4> mixed = {128, 0, 127, 255};
  for (int i = 0; i < 4; ++i) {
    std::array<uint8_t, 4> p = pixel(8 + 16 * i, 16);
    p[3] = 255;
    EXPECT_TRUE(PixelNear(p, mixed)) << "sprite " << i;
  }
  // Below the 8x8 sprites, which span y 12..20, only the background shows.
  EXPECT_TRUE(PixelNear(pixel(8, 2), kBlue));
}

// Even with a 32x32 texture rect, a textureless sprite adds no draw call and the centre pixel
// stays black.
TEST_F(SpriteDrawing, ASpriteWithoutTextureDrawsNothing) {
  start(32, 32);
  CCSprite* s = CCSprite::node();
  s->setTextureRect(CGRectMake(0, 0, 32, 32));
  s->setPosition({16, 16});
  scene_->addChild(s);
  unsigned before = globalDrawCount;
  director_->drawScene();
  EXPECT_EQ(globalDrawCount, before);
  EXPECT_TRUE(PixelNear(pixel(16, 16), kBlack));
}

// The batch has capacity 4. After updateTransform a plain sprite in a batch is no longer dirty,
// but a physics sprite still reports dirty, so the batch recomputes it on every pass.
TEST_F(Sprite, PhysicsSpritesAreRecomputedEveryTimeInABatch) {
  CCTexture2D* t = test::solidTexture(16, 16, {255, 255, 255, 255});
  CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(t, 4);
  auto* plain = createAutoreleased<CCSprite>([&](CCSprite* s) { return s->initWithTexture(t); });
  auto* physics = createAutoreleased<CCPhysicsSprite>([&](CCPhysicsSprite* s) { return s->initWithTexture(t); });
  batch->addChild(plain, 0, 0);
  batch->addChild(physics, 0, 0);
  plain->updateTransform();
  physics->updateTransform();
  EXPECT_FALSE(plain->dirty());
  EXPECT_TRUE(physics->dirty());  // it follows a body, so it never settles
  // The setter's value reads back unchanged.
  physics->setIgnoreBodyRotation(true);
  EXPECT_TRUE(physics->ignoreBodyRotation());
}
