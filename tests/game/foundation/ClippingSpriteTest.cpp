// The clipping sprite's quad for each kept side and ratio, on frames stored
// upright and turned in their sheet; the shadow label and the page dots.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/CCTexture2D.h"
#include "game/foundation/TrovShadowLabel.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb {
namespace {

class ClippingSpriteTest : public test::GameTest {};

struct Quad {
  float x1, y1, x2, y2;  // vertices
  float L, T, R, B;      // texture edges before flips
};

// The frame: 40 x 20 points at (16, 32) of a 256 x 256 texture, scale 1.
constexpr float kW = 40, kH = 20, kX = 16, kY = 32, kTex = 256;

// Each row of the table builds its expected quad from scratch. Upright frame: L = 33/512 and T =
// 65/512, R = L + 78/512 and B = T + 38/512. The texture edges sit half a texel inside the frame's
// pixel rectangle.
TEST_F(ClippingSpriteTest, QuadForEverySideAndRatio) {
  AutoreleasePool pool;
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotated" : "upright");
    test::addFrame(rotated ? "turned.png" : "upright.png", CGSizeMake(kW, kH), CGPointMake(kX, kY), rotated);
    // Full texture edges, half a texel inside.
    const float L = (2 * kX + 1) / (2 * kTex), T = (2 * kY + 1) / (2 * kTex);
    // A rotated frame lies turned in the sheet, so its width runs along v and its height along u.
    // The 40 and 20 trade places: R = L + 38/512 and B = T + 78/512.
    const float R = L + (2 * (rotated ? kH : kW) - 2) / (2 * kTex);
    const float B = T + (2 * (rotated ? kW : kH) - 2) / (2 * kTex);
    for (unsigned side = 0; side < 4; ++side) {
      for (float r : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "side " << side << " ratio " << r);
        TrovClippingSprite* s = TrovClippingSprite::spriteWithSpriteFrameName(rotated ? "turned.png" : "upright.png");
        ASSERT_NE(s, nullptr);
        s->setMLocation(side);
        s->setVisibleRatio(r);
        // Starts from the whole frame (vertices 0..40 by 0..20, full texture edges); the switches
        // then narrow exactly one vertex edge and one texture edge.
        Quad e{0, 0, kW, kH, L, T, R, B};
        // Vertices: the kept side stays, the opposite edge moves in.
        switch (side) {
          // Side 0 keeps the left edge: at r = 0.5 the right edge x2 moves in to 20.
          case 0: e.x2 = kW * r; break;
          case 1: e.x1 = kW * (1 - r); break;
          // Side 2 keeps the top (y2 = 20) and raises the bottom: at r = 0.5, y1 = 10.
          case 2: e.y1 = kH * (1 - r); break;
          default: e.y2 = kH * r; break;
        }
        // Texture: the same cut in the image's own directions.
        if (!rotated) {
          // Upright, v runs from T at the top to B at the bottom. So side 2, which keeps the top,
          // keeps T and pulls B toward it. Side 3 keeps B and pulls T.
          switch (side) {
            case 0: e.R = L + (R - L) * r; break;
            case 1: e.L = R - (R - L) * r; break;
            case 2: e.B = T + (B - T) * r; break;
            default: e.T = B - (B - T) * r; break;
          }
        } else {
          // Turned, the image's horizontal cut lands on v (T..B) and its vertical cut on u. Side 2
          // keeps R and moves L; side 3 keeps L and moves R.
          switch (side) {
            case 0: e.B = T + (B - T) * r; break;
            case 1: e.T = B - (B - T) * r; break;
            case 2: e.L = R - (R - L) * r; break;
            default: e.R = L + (R - L) * r; break;
          }
        }
        // Vertices are checked on bl and tr plus one coordinate each of br and tl, which pins down
        // the whole rectangle.
        const auto& q = s->quad();
        EXPECT_FLOAT_EQ(q.bl.vertices.x, e.x1);
        EXPECT_FLOAT_EQ(q.bl.vertices.y, e.y1);
        EXPECT_FLOAT_EQ(q.tr.vertices.x, e.x2);
        EXPECT_FLOAT_EQ(q.tr.vertices.y, e.y2);
        EXPECT_FLOAT_EQ(q.br.vertices.x, e.x2);
        EXPECT_FLOAT_EQ(q.tl.vertices.y, e.y2);
        if (!rotated) {
          EXPECT_FLOAT_EQ(q.bl.texCoords.u, e.L);
          EXPECT_FLOAT_EQ(q.bl.texCoords.v, e.B);
          EXPECT_FLOAT_EQ(q.tr.texCoords.u, e.R);
          EXPECT_FLOAT_EQ(q.tr.texCoords.v, e.T);
        } else {
          // In the turned frame bl reads (L, T) and tr reads (R, B). The corners map onto the
          // sheet a quarter turn round, so br and tl are checked as well.
          EXPECT_FLOAT_EQ(q.bl.texCoords.u, e.L);
          EXPECT_FLOAT_EQ(q.bl.texCoords.v, e.T);
          EXPECT_FLOAT_EQ(q.br.texCoords.v, e.B);
          EXPECT_FLOAT_EQ(q.tl.texCoords.u, e.R);
          EXPECT_FLOAT_EQ(q.tr.texCoords.u, e.R);
          EXPECT_FLOAT_EQ(q.tr.texCoords.v, e.B);
        }
      }
    }
  }
}

// The ratio clamps to 1 above, to the minimum ratio below, and becomes 0 for NaN while the minimum
// is 0.
TEST_F(ClippingSpriteTest, RatioIsClampedAndFlipsSwapEdges) {
  AutoreleasePool pool;
  test::addFrame("gauge.png", CGSizeMake(kW, kH), CGPointMake(kX, kY));
  TrovClippingSprite* s = TrovClippingSprite::spriteWithSpriteFrameName("gauge.png");
  s->setVisibleRatio(1.5f);
  EXPECT_FLOAT_EQ(s->mVisibleRatio(), 1.0f);
  s->setMMinimumRatio(0.1f);
  s->setVisibleRatio(-0.2f);
  EXPECT_FLOAT_EQ(s->mVisibleRatio(), 0.1f);
  s->setMMinimumRatio(0);
  s->setVisibleRatio(0);
  // Ratio 0 leaves a quad of zero width, not a missing one.
  EXPECT_FLOAT_EQ(s->quad().br.vertices.x - s->quad().bl.vertices.x, 0) << "nothing visible";
  s->setVisibleRatio(std::nanf(""));
  EXPECT_FLOAT_EQ(s->mVisibleRatio(), 0);

  s->setFlipX(true);
  s->setVisibleRatio(1);
  // With flipX the left corner takes the larger u, so bl and br trade their u values.
  EXPECT_GT(s->quad().bl.texCoords.u, s->quad().br.texCoords.u);
  // Changing the rectangle refreshes the clipping rectangle; the cut comes
  // back only when the ratio is set again.
  s->setFlipX(false);
  s->setVisibleRatio(0.5f);
  EXPECT_FLOAT_EQ(s->quad().tr.vertices.x, kW / 2);
  // A new 10-wide rectangle resets the quad to the full rectangle (tr.x = 10), dropping the 0.5
  // cut; setting 0.5 again gives 5.
  s->setTextureRect(CGRectMake(kX, kY, 10, 10));
  EXPECT_FLOAT_EQ(s->mRect().size.width, 10);
  EXPECT_FLOAT_EQ(s->quad().tr.vertices.x, 10);
  s->setVisibleRatio(0.5f);
  EXPECT_FLOAT_EQ(s->quad().tr.vertices.x, 5);
}

TEST_F(ClippingSpriteTest, ATextureWithoutPixelsLeavesTheTextureCoordinatesAlone) {
  AutoreleasePool pool;
  test::addFrame("empty.png", CGSizeMake(kW, kH), CGPointMake(kX, kY));
  TrovClippingSprite* s = TrovClippingSprite::spriteWithSpriteFrameName("empty.png");
  ASSERT_NE(s, nullptr);
  s->setVisibleRatio(1);
  const auto before = s->quad();
  // A texture whose image failed to load: no pixels to divide by.
  Ref<CCTexture2D> none = adopt(new CCTexture2D());
  s->setTexture(none.get());
  // Each ratio is set after the swap to the pixel-less texture.
  for (float r : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(r);
    s->setVisibleRatio(r);
    const auto& q = s->quad();
    for (const auto* corner : {&q.bl, &q.br, &q.tl, &q.tr}) {
      EXPECT_TRUE(std::isfinite(corner->texCoords.u));
      EXPECT_TRUE(std::isfinite(corner->texCoords.v));
    }
    // bl.u and tr.v stay at the values taken at ratio 1 before the swap, even at ratios 0 and 0.5.
    // The texture cut is not applied at all there.
    EXPECT_FLOAT_EQ(q.bl.texCoords.u, before.bl.texCoords.u);
    EXPECT_FLOAT_EQ(q.tr.texCoords.v, before.tr.texCoords.v);
  }
}

// The label itself is the shadow; mUpperLabel is the coloured text. The text sits at the box
// centre (50, 15) minus the offset, so offset (2, -2) puts it at (48, 17).
TEST_F(ClippingSpriteTest, ShadowLabelSitsUnderItsText) {
  AutoreleasePool pool;
  struct Case {
    CGPoint offset;
  } cases[] = {{{2, -2}}, {{0, 0}}, {{1, -1}}};
  for (const Case& c : cases) {
    TrovShadowLabel* l = TrovShadowLabel::labelWithString("GOLD", CGSizeMake(100, 30), kCCTextAlignmentCenter,
                                                          "Nougat", 18, ccc3(255, 240, 0), c.offset);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->opacity(), 153);  // the shadow is black at 153
    EXPECT_EQ(l->color().r, 0);
    EXPECT_EQ(l->mUpperLabel()->color().g, 240);
    EXPECT_FLOAT_EQ(l->mUpperLabel()->position().x, 50 - c.offset.x);
    EXPECT_FLOAT_EQ(l->mUpperLabel()->position().y, 15 - c.offset.y);
    EXPECT_EQ(l->string(), "GOLD");
  }
  TrovShadowLabel* l = TrovShadowLabel::labelWithString("A", CGSizeMake(50, 20), kCCTextAlignmentLeft, "Nougat", 18,
                                                        ccc3(255, 255, 255), CGPointMake(1, -1));
  // changeString updates the text of both labels and recolours only the upper one.
  l->changeString("B", ccc3(255, 0, 0));
  EXPECT_EQ(l->string(), "B");
  EXPECT_EQ(l->CCLabelTTF::string(), "B");
  EXPECT_EQ(l->mUpperLabel()->color().g, 0);
  EXPECT_EQ(l->color().r, 0) << "the shadow stays black";
  // Opacity goes to both labels alike.
  l->changeOpacity(200);
  EXPECT_EQ(l->opacity(), 200);
  EXPECT_EQ(l->mUpperLabel()->opacity(), 200);
  l->changeFontSize(30);
  EXPECT_FLOAT_EQ(l->mUpperLabel()->fontSize(), 30);
}

TEST_F(ClippingSpriteTest, PageDotsFollowTheCurrentPage) {
  AutoreleasePool pool;
  test::addFrame("PageOn.png", CGSizeMake(12, 12));
  test::addFrame("PageOff.png", CGSizeMake(12, 12), CGPointMake(20, 0));
  TrovPage* page = TrovPage::pageWithMaxPage(3);
  ASSERT_NE(page, nullptr);
  // The lambdas read the visibility of dot i in the on and off arrays.
  auto on = [&](unsigned i) { return static_cast<CCNode*>(page->mEnabled()->objectAtIndex(i))->visible(); };
  auto off = [&](unsigned i) { return static_cast<CCNode*>(page->mDisabled()->objectAtIndex(i))->visible(); };
  // At first all three dots show off, spaced 20 apart: x = 0, 20, 40.
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_FALSE(on(i));
    EXPECT_TRUE(off(i));
    EXPECT_FLOAT_EQ(static_cast<CCNode*>(page->mEnabled()->objectAtIndex(i))->position().x, i * 20.0f);
  }
  page->setCurrentPage(2);
  EXPECT_TRUE(on(2));
  EXPECT_FALSE(off(2));
  // Three pages use indices 0..2, so 3 is ignored and page 2 stays current.
  page->setCurrentPage(3);  // out of range: nothing changes
  EXPECT_EQ(page->mCurrentPage(), 2u);
  // Moving to page 0 turns dot 2 back off and dot 0 on.
  page->setCurrentPage(0);
  EXPECT_FALSE(on(2));
  EXPECT_TRUE(off(2));
  EXPECT_TRUE(on(0));
}

}  // namespace
}  // namespace cb
