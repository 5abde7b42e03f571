/*
 * Tests how a CCLabelTTF's texture and content size follow its text, font, box and the global
 * content scale factor, and that it renders a new texture only when a property really changes.
 * Each test gets a GL context from GLTest. SetUp creates the director before any label is made,
 * and TearDown puts the scale factor back to 1 so a scale-2 case does not carry into the next
 * test. measured gives the expected size of an unboxed label by laying the text out with the
 * platform font directly.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>

#include "engine/scene/CCDirector.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCLabelTTF.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"
#include "tests/support/GLFixture.h"

using namespace cb;

namespace {

class LabelTTF : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    CCDirector::sharedDirector();  // its creation resets the scale factor
  }
  void TearDown() override { globalContentScaleFactor = 1; }
};

// Lays the text out with unlimited width and height, so it never wraps. The result is the label's
// size in pixels at this point size.
CGSize measured(const char* text, float pointSize) {
  Ref<Font> font(Font::fontWithName("Helvetica", pointSize));
  return sizeWithFont(text, font, CGSizeMake(FLT_MAX, FLT_MAX), LineBreakMode::CharacterWrap);
}

TEST_F(LabelTTF, TextureAndContentSizesAtBothScales) {
  // hi2 is measured at 24 because a 12-point label at scale 2 is rendered at 24 pixels. Its
  // content size in points is then half of that.
  const CGSize hi1 = measured("Hi", 12), hi2 = measured("Hi", 24);
  // The boxed texture sides are the box in pixels rounded up to a power of two: 100x40 gives
  // 128x64, and at scale 2, 200x80 gives 256x128. A box of zero height, as in the third case, is
  // laid out like no box.
  const struct {
    float scale;
    CGSize dimensions;
    unsigned wide, high;
    CGSize content;
  } cases[] = {
      // No box: the texture takes the text's size, measured at the pixel size.
      {1, CGSizeZero, 0, 0, hi1},
      {2, CGSizeZero, 0, 0, CGSizeMake(hi2.width / 2, hi2.height / 2)},
      {2, CGSizeMake(100, 0), 0, 0, CGSizeMake(hi2.width / 2, hi2.height / 2)},
      // A box: the texture covers it in pixels, the content is the box in points.
      {1, CGSizeMake(100, 40), 128, 64, CGSizeMake(100, 40)},
      {2, CGSizeMake(100, 40), 256, 128, CGSizeMake(100, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " box " << c.dimensions.width << "x"
                                    << c.dimensions.height);
    globalContentScaleFactor = c.scale;
    CCLabelTTF* l = CCLabelTTF::labelWithString("Hi", "Helvetica", 12, c.dimensions, kCCTextAlignmentLeft,
                                                kCCVerticalTextAlignmentBottom);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->texture(), nullptr);
    // A zero `wide` marks the unboxed cases, whose texture size depends on the font and is not
    // checked.
    if (c.wide) {
      EXPECT_EQ(l->texture()->pixelsWide(), c.wide);
      EXPECT_EQ(l->texture()->pixelsHigh(), c.high);
    }
    EXPECT_FLOAT_EQ(l->contentSize().width, c.content.width);
    EXPECT_FLOAT_EQ(l->contentSize().height, c.content.height);
    // The texture rect is in points, so it matches the content size at both scales.
    EXPECT_FLOAT_EQ(l->textureRect().size.width, c.content.width);
    EXPECT_EQ(l->texture()->resolutionType(),
              c.scale == 2 ? kCCResolutioniPhoneRetinaDisplay : kCCResolutioniPhone);
  }
}

TEST_F(LabelTTF, RendersOnlyForChanges) {
  CCLabelTTF* l = CCLabelTTF::labelWithString("Score", "Helvetica", 12);
  ASSERT_NE(l, nullptr);
  CCTexture2D* shown = l->texture();
  ASSERT_NE(shown, nullptr);

  // Setting a property to the value it already has must keep the same texture object. The
  // vertical-alignment call therefore also shows that a label made without alignment arguments is
  // top-aligned.
  l->setString("Score");
  EXPECT_EQ(l->texture(), shown);
  l->setFontSize(12);
  l->setFontName("Helvetica");
  l->setDimensions(CGSizeZero);
  l->setHorizontalAlignment(kCCTextAlignmentLeft);
  l->setVerticalAlignment(kCCVerticalTextAlignmentTop);
  EXPECT_EQ(l->texture(), shown);

  // Any other text renders, whatever its hash.
  l->setString("Score!");
  EXPECT_NE(l->texture(), shown);
  shown = l->texture();
  // The width is kept so the test can check that a bigger font makes a wider label, not just a new
  // texture.
  const float width = l->contentSize().width;
  l->setFontSize(24);
  EXPECT_NE(l->texture(), shown);
  EXPECT_GT(l->contentSize().width, width);
  EXPECT_EQ(l->fontSize(), 24);
}

// A font name the platform cannot find gives no texture and a zero size, and the label stays
// usable.
TEST_F(LabelTTF, UnknownFontsAndEmptyTextsShowNothing) {
  CCLabelTTF* unknown = CCLabelTTF::labelWithString("Hi", "No Such Font", 12);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->texture(), nullptr);
  EXPECT_EQ(unknown->contentSize().width, 0);
  EXPECT_EQ(unknown->contentSize().height, 0);
  // A known font brings the text up.
  unknown->setFontName("Helvetica");
  EXPECT_NE(unknown->texture(), nullptr);
  EXPECT_GT(unknown->contentSize().width, 0);

  // Nothing set yet: layout changes are kept without rendering.
  CCLabelTTF* empty = createAutoreleased<CCLabelTTF>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->fontName(), "Helvetica");
  EXPECT_EQ(empty->fontSize(), 12);
  empty->setFontSize(30);
  EXPECT_EQ(empty->fontSize(), 30);
  EXPECT_EQ(empty->texture(), nullptr);

  char want[64];
  // The description prints the object's address and the font size with one decimal.
  std::snprintf(want, sizeof want, "<CCLabelTTF = %p | FontSize = 30.0>", static_cast<void*>(empty));
  EXPECT_EQ(empty->description(), want);
}

}  // namespace
