/*
 * Checks that a CCTexture2D made from a string holds the same coverage the text layer draws for
 * the same box, size and alignment. Each texture comes from initWithString through
 * createAutoreleased, which returns null when init fails. readCoverage draws the whole texture,
 * padding included, one texel per pixel onto the fixture's offscreen target and keeps only the
 * alpha. reference renders the same string with drawInBox into a gray buffer of the texture's
 * padded size. maxDifference then compares the two within one step. Other tests check power-of-two
 * sizing against the box, the inputs that are refused, and where the ink lands.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCGlobals.h"
#include "engine/render/CCTexture2D.h"
#include "platform/foundation/Values.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"
#include "tests/engine/render/RenderSupport.h"

using namespace cb;

namespace {

// Luminance-alpha texels sampled at their centres come back unchanged; one
// step is allowed for the framebuffer's rounding.
constexpr int kCoverageTolerance = 1;

// The textures and the reference renders share this font and size, so both lay out the same
// glyphs.
constexpr const char* kFont = "Helvetica";
constexpr float kFontSize = 10;

// A GL context plus an offscreen target; readCoverage needs the target that SetUp creates.
class TextTexture : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    target_ = std::make_unique<test::OffscreenTarget>();
    // An incomplete target would make every readback meaningless, so the test stops here.
    ASSERT_TRUE(target_->complete());
  }
  void TearDown() override { target_.reset(); }

  // Wraps the boxed form of initWithString with the shared font; a refused box or font comes back
  // as null.
  static CCTexture2D* text(const std::string& s, CGSize box, CCTextAlignment h, CCVerticalTextAlignment v,
                           CCLineBreakMode mode) {
    return createAutoreleased<CCTexture2D>(
        [&](CCTexture2D* t) { return t->initWithString(s, kFont, kFontSize, box, h, v, mode); });
  }

  // The alpha of the whole texture, padding included, drawn one texel per
  // pixel, top row first.
  std::vector<uint8_t> readCoverage(CCTexture2D* t) {
    // pixelsWide and pixelsHigh are the padded power-of-two size, so the readback also covers the
    // padding beyond the box.
    int w = static_cast<int>(t->pixelsWide()), h = static_cast<int>(t->pixelsHigh());
    target_->clear();
    // Nearest sampling stops neighbouring texels from blending, so each pixel is exactly one
    // texel.
    t->setAliasTexParameters();
    // maxS and maxT normally stop drawing at the content edge. Setting both to 1 draws the padding
    // too, and the saved values are restored so later checks such as maxS in SizesFollowTheBox
    // still see the texture's own values.
    float maxS = t->maxS(), maxT = t->maxT();
    t->setMaxS(1);
    t->setMaxT(1);
    t->drawAtPoint(CGPointZero);
    t->setMaxS(maxS);
    t->setMaxT(maxT);
    // Rows come back top first, the same layout as the reference gray buffer.
    std::vector<uint8_t> rgba = target_->topDown(w, h);
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < alpha.size(); ++i) {
      // White text: every colour channel reads full wherever there is ink.
      if (rgba[i * 4 + 3] > 0) {
        // Only the red channel is compared; a value below 255 would mean the luminance was not
        // kept white.
        EXPECT_EQ(rgba[i * 4], 255) << "texel " << i;
      }
      // The texture is AI88, so coverage lives in alpha.
      alpha[i] = rgba[i * 4 + 3];
    }
    return alpha;
  }

  std::unique_ptr<test::OffscreenTarget> target_;
};

// What the text layer draws for the same box, as the texture should hold it.
std::vector<uint8_t> reference(const std::string& s, CGSize box, unsigned w, unsigned h, CCTextAlignment ha,
                               CCVerticalTextAlignment va, CCLineBreakMode mode) {
  // Sized to the texture's padded dimensions and zero-filled, so texels outside the box read as no
  // ink, as in the texture.
  std::vector<uint8_t> gray(size_t{w} * h, 0);
  Ref<Font> font(Font::fontWithName(kFont, kFontSize));
  // The casts rely on the CC alignment and break-mode enums having the same numeric values as the
  // text layer's enums.
  drawInBox(String::string(s), font, box, static_cast<TextAlignment>(ha), static_cast<VerticalTextAlignment>(va),
            static_cast<LineBreakMode>(mode), gray.data(), w, h);
  return gray;
}

// Gives the largest per-byte difference, e.g. {0, 10} against {3, 8} gives 3.
int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  // Buffers of different sizes give 256, above any byte difference, so a size mismatch always
  // exceeds the tolerance.
  return a.size() == b.size() ? worst : 256;
}

// Width and height round up to powers of two while the content size keeps the box. For example,
// 100.5 by 20 gives 128 by 32 and maxS = 100.5 / 128, about 0.785. A 64 square stays 64, and 1 by
// 3 becomes 1 by 4.
TEST_F(TextTexture, SizesFollowTheBox) {
  const struct {
    CGSize box;
    unsigned wide, high;
  } cases[] = {
      {CGSizeMake(100.5f, 20), 128, 32},
      {CGSizeMake(64, 64), 64, 64},
      {CGSizeMake(1, 3), 1, 4},
  };
  for (const auto& c : cases) {
    CCTexture2D* t = text("Hi", c.box, kCCTextAlignmentLeft, kCCVerticalTextAlignmentTop, kCCLineBreakModeWordWrap);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pixelsWide(), c.wide);
    EXPECT_EQ(t->pixelsHigh(), c.high);
    EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_AI88);
    EXPECT_EQ(t->contentSizeInPixels().width, c.box.width);
    EXPECT_EQ(t->contentSizeInPixels().height, c.box.height);
    EXPECT_FLOAT_EQ(t->maxS(), c.box.width / c.wide);
    // Text textures store plain, not premultiplied, alpha.
    EXPECT_FALSE(t->hasPremultipliedAlpha());
  }
}

TEST_F(TextTexture, RefusesBoxesWithoutPixelsAndUnknownFonts) {
  // Refused in turn: zero width, a height under one pixel, a negative width, a NaN width, and a
  // height too large to allocate.
  const CGSize boxes[] = {CGSizeMake(0, 20), CGSizeMake(20, 0.5f), CGSizeMake(-4, 20), CGSizeMake(NAN, 20),
                          CGSizeMake(20, 1.0e9f)};
  for (CGSize box : boxes)
    EXPECT_EQ(text("x", box, kCCTextAlignmentLeft, kCCVerticalTextAlignmentTop, kCCLineBreakModeWordWrap), nullptr)
        << box.width << "x" << box.height;
  // An unknown font is refused both with an explicit box and (below) when the box is measured from
  // the text.
  EXPECT_EQ(createAutoreleased<CCTexture2D>([](CCTexture2D* t) {
              return t->initWithString("x", "No Such Font", 12, CGSizeMake(8, 8), kCCTextAlignmentLeft,
                                       kCCVerticalTextAlignmentTop);
            }),
            nullptr);
  EXPECT_EQ(createAutoreleased<CCTexture2D>([](CCTexture2D* t) { return t->initWithString("x", "No Such Font", 12); }),
            nullptr);
  // Nothing to measure makes an empty box.
  EXPECT_EQ(createAutoreleased<CCTexture2D>([](CCTexture2D* t) { return t->initWithString("", kFont, 12); }), nullptr);
}

// Without a box, the content size must equal the text's own measured size, for single, two-line
// and punctuated strings.
TEST_F(TextTexture, SizedToTheTextWhenNoBoxIsGiven) {
  Ref<Font> font(Font::fontWithName(kFont, kFontSize));
  for (const char* s : {"Hi", "Two\nlines", "a, b!"}) {
    CCTexture2D* t = createAutoreleased<CCTexture2D>([&](CCTexture2D* x) { return x->initWithString(s, kFont, kFontSize); });
    ASSERT_NE(t, nullptr) << s;
    // An unbounded box means the measurement never wraps, so the result is the text's natural
    // extent.
    CGSize measured = sizeWithFont(s, font, CGSizeMake(FLT_MAX, FLT_MAX), LineBreakMode::CharacterWrap);
    EXPECT_EQ(t->contentSizeInPixels().width, measured.width) << s;
    EXPECT_EQ(t->contentSizeInPixels().height, measured.height) << s;
    // The text fills its measured box, so it draws in full: centred at the
    // box's own width, every line has ink.
    std::vector<uint8_t> got = readCoverage(t);
    // The reference is drawn into the measured box, but in a buffer of the padded texture size so
    // the two line up texel for texel.
    std::vector<uint8_t> want = reference(s, measured, t->pixelsWide(), t->pixelsHigh(), kCCTextAlignmentCenter,
                                          kCCVerticalTextAlignmentTop, kCCLineBreakModeWordWrap);
    EXPECT_LE(maxDifference(got, want), kCoverageTolerance) << s;
  }
}

// Every line-break mode and alignment reaches the text layer and comes back
// from GL the right way up.
TEST_F(TextTexture, LineBreakModesAndAlignmentsThroughTheTexture) {
  // A 60 by 40 box becomes a 64 by 64 texture, which is why the reference below is built at 64 by
  // 64.
  const std::string s = "The quick brown fox jumps";
  const CGSize box = CGSizeMake(60, 40);
  const CCLineBreakMode modes[] = {kCCLineBreakModeWordWrap,       kCCLineBreakModeCharacterWrap,
                                   kCCLineBreakModeClip,           kCCLineBreakModeHeadTruncation,
                                   kCCLineBreakModeTailTruncation, kCCLineBreakModeMiddleTruncation};
  std::vector<std::vector<uint8_t>> images;
  for (CCLineBreakMode mode : modes) {
    // Horizontal and vertical alignments are cast from 0, 1 and 2, so this covers three values of
    // each.
    for (int h = 0; h < 3; ++h) {
      for (int v = 0; v < 3; ++v) {
        auto ha = static_cast<CCTextAlignment>(h);
        auto va = static_cast<CCVerticalTextAlignment>(v);
        SCOPED_TRACE(testing::Message() << "mode " << mode << " h " << h << " v " << v);
        CCTexture2D* t = text(s, box, ha, va, mode);
        ASSERT_NE(t, nullptr);
        std::vector<uint8_t> got = readCoverage(t);
        EXPECT_LE(maxDifference(got, reference(s, box, 64, 64, ha, va, mode)), kCoverageTolerance);
        // Only the top-left image of each mode is kept, so the later comparison varies the mode
        // alone.
        if (h == 0 && v == 0) images.push_back(got);
      }
    }
  }
  // The modes really lay the text out differently, so a mix-up would show.
  for (size_t i = 0; i < images.size(); ++i)
    for (size_t j = i + 1; j < images.size(); ++j) EXPECT_GT(maxDifference(images[i], images[j]), 64) << i << " " << j;
}

// Ink lands inside the box and where the alignment puts it; the rest of the
// power-of-two texture stays clear.
TEST_F(TextTexture, CoverageStaysInsideItsBox) {
  // A 50 by 30 box inside a 64 by 32 texture leaves a padding strip that must stay clear.
  const CGSize box = CGSizeMake(50, 30);
  const struct {
    CCTextAlignment h;
    CCVerticalTextAlignment v;
    bool leftHalf, topHalf;  // where the ink's centre should be
  } cases[] = {
      {kCCTextAlignmentLeft, kCCVerticalTextAlignmentTop, true, true},
      {kCCTextAlignmentRight, kCCVerticalTextAlignmentBottom, false, false},
      {kCCTextAlignmentLeft, kCCVerticalTextAlignmentBottom, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << " v " << c.v);
    CCTexture2D* t = text("Ab", box, c.h, c.v, kCCLineBreakModeWordWrap);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> a = readCoverage(t);
    const int w = static_cast<int>(t->pixelsWide());
    long inked = 0;
    double sumX = 0, sumY = 0;
    // The scan covers the whole padded texture, so ink spilling into the padding is caught by the
    // check below.
    for (int y = 0; y < static_cast<int>(t->pixelsHigh()); ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t cov = a[static_cast<size_t>(y) * w + x];
        if (!cov) continue;
        EXPECT_TRUE(x < box.width && y < box.height) << "ink outside the box at " << x << "," << y;
        ++inked;
        sumX += x;
        sumY += y;
      }
    }
    // More than ten inked texels are required so that the centroid reflects the text rather than a
    // stray texel.
    ASSERT_GT(inked, 10);
    // Rows are counted top first, so bottom alignment means a mean y of at least 15 here, and
    // right alignment a mean x of at least 25.
    EXPECT_EQ(sumX / inked < box.width / 2, c.leftHalf);
    EXPECT_EQ(sumY / inked < box.height / 2, c.topHalf);
  }
}

}  // namespace
