/*
 * Checks text layout and drawing. layoutText splits UTF-8 text into TextLines for a box, a font
 * and a LineBreakMode, and sizeWithFont returns the size of that layout. drawInRect and drawInBox
 * lay the text out the same way and blend its coverage into a one-byte-per-pixel buffer. The tests
 * measure lines in characters of a monospaced face, compare the ink bounds a drawing leaves, and
 * run seeded random texts through every mode and alignment to check the size, height and clipping
 * rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Values.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"

namespace cb {
namespace {

using Lines = std::vector<std::string>;

// Reduces a layout to the text of each line, so whole expected line lists can be compared.
Lines lineTexts(const TextLayout& layout) {
  Lines out;
  for (const TextLine& l : layout.lines) out.push_back(l.text);
  return out;
}

// Courier stands on a monospaced face, so boxes can be sized in characters.
class MonoLayoutTest : public testing::Test {
 protected:
  // Checks that the ellipsis is as wide as a letter, so a truncated line can also be counted in
  // cells.
  void SetUp() override {
    font_ = Font::fontWithName("Courier", 10);
    ASSERT_NE(font_, nullptr);
    cell_ = font_->advanceForCharacter(U'a');
    ASSERT_FLOAT_EQ(font_->advanceForCharacter(kTextEllipsis), cell_);
  }
  // A box n characters wide with a little room to spare.
  CGSize box(int chars, float height = FLT_MAX) const { return CGSizeMake(chars * cell_ + cell_ / 4, height); }

  Ref<Font> font_;
  float cell_ = 0;
};

TEST_F(MonoLayoutTest, LineBreakModes) {
  const struct {
    const char* text;
    int chars;
    LineBreakMode mode;
    Lines expected;
  } cases[] = {
      {"hello world", 20, LineBreakMode::WordWrap, {"hello world"}},
      {"hello world", 8, LineBreakMode::WordWrap, {"hello", "world"}},
      {"aaaa bbbb", 9, LineBreakMode::WordWrap, {"aaaa bbbb"}},
      // Blanks hang past the edge and vanish at the break.
      {"aaaa    bbbb", 8, LineBreakMode::WordWrap, {"aaaa", "bbbb"}},
      // A word wider than the line is split where it overflows.
      {"hello wonderful world", 8, LineBreakMode::WordWrap, {"hello", "wonderfu", "l world"}},
      {"well-known", 6, LineBreakMode::WordWrap, {"well-", "known"}},
      {"-known", 3, LineBreakMode::WordWrap, {"-kn", "own"}},
      {"abcdefghij", 4, LineBreakMode::CharacterWrap, {"abcd", "efgh", "ij"}},
      {"ab cd ef", 4, LineBreakMode::CharacterWrap, {"ab c", "d ef"}},
      {"abcdefghij", 4, LineBreakMode::Clip, {"abcdefghij"}},
      {"abcdefghij", 5, LineBreakMode::TailTruncation, {"abcd…"}},
      {"abcdefghij", 5, LineBreakMode::HeadTruncation, {"…ghij"}},
      {"abcdefghij", 5, LineBreakMode::MiddleTruncation, {"ab…ij"}},
      {"abcdefghij", 6, LineBreakMode::MiddleTruncation, {"abc…ij"}},
      {"abcdefghij", 10, LineBreakMode::TailTruncation, {"abcdefghij"}},
      {"abcdefghij", 1, LineBreakMode::TailTruncation, {"…"}},
      // Truncation and clipping keep each paragraph on one line.
      {"abcdefgh\nxy", 5, LineBreakMode::TailTruncation, {"abcd…", "xy"}},
      {"abcdefgh\nxy", 4, LineBreakMode::Clip, {"abcdefgh", "xy"}},
      // Characters, not bytes: two-byte letters and letters with a combining accent.
      {"ééééééé", 5, LineBreakMode::TailTruncation, {"éééé…"}},
      {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", 4, LineBreakMode::TailTruncation,
       {"e\u0301e\u0301e\u0301…"}},
      {"e\u0301e\u0301e\u0301e\u0301", 2, LineBreakMode::CharacterWrap, {"e\u0301e\u0301", "e\u0301e\u0301"}},
      {"ωωωωω", 2, LineBreakMode::HeadTruncation, {"…ω"}},
      // An unknown mode wraps words.
      {"hello world", 8, static_cast<LineBreakMode>(42), {"hello", "world"}},
  };
  // Each case also checks that sizeWithFont agrees with the layout's own size, and that the
  // measured width never exceeds the box.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.chars) + " mode " +
                 std::to_string(static_cast<int>(c.mode)));
    // The box has no height limit, so only the width and the mode decide the lines.
    TextLayout layout = layoutText(c.text, font_, box(c.chars), c.mode);
    EXPECT_EQ(lineTexts(layout), c.expected);
    CGSize size = sizeWithFont(c.text, font_, box(c.chars), c.mode);
    EXPECT_EQ(size, layout.size);
    EXPECT_LE(size.width, box(c.chars).width);
  }
}

// Expected heights use ceil(lines × lineHeight − 0.001). The small margin stops a product that
// lands a hair above a whole number, such as 23.0000004, from rounding up to 24.
TEST_F(MonoLayoutTest, NewlinesAndTheHeightConstraint) {
  const float lh = font_->lineHeight();
  const struct {
    const char* text;
    float height;
    size_t lines;
  } cases[] = {
      {"", FLT_MAX, 0},
      {"a", FLT_MAX, 1},
      {"a\n", FLT_MAX, 1},  // a newline at the very end adds no line
      {"\n", FLT_MAX, 1},
      {"\n\n", FLT_MAX, 2},
      {"a\nb", FLT_MAX, 2},
      {"a\r\nb", FLT_MAX, 2},
      {"a\rb\u2028c", FLT_MAX, 3},
      {"a\n\nb", FLT_MAX, 3},
      // Only whole lines: two fit in 2.5 line heights, three do not.
      {"a\nb\nc", std::ceil(2.5f * lh), 2},
      {"a\nb\nc", std::ceil(3 * lh), 3},
      // A first line counts even when the box is lower than one line.
      {"a\nb\nc", lh / 2, 1},
      {"a", 0, 0},
      {"a", -5, 0},
      {"a", NAN, 0},
  };
  // A box 1000 wide never wraps these short lines, so only line breaks and the height decide the
  // count.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" height " + std::to_string(c.height));
    TextLayout layout = layoutText(c.text, font_, CGSizeMake(1000, c.height), LineBreakMode::WordWrap);
    EXPECT_EQ(layout.lines.size(), c.lines);
    EXPECT_EQ(layout.size.height, std::ceil(c.lines * lh - 1e-3f));
    // Only layouts of two or more lines must fit the height. A lone first line is kept even when
    // the box is lower than one line.
    if (c.lines > 1) {
      EXPECT_LE(layout.size.height, c.height);
    }
  }
  // Two newlines in a row give an empty line between the paragraphs.
  EXPECT_EQ(lineTexts(layoutText("a\n\nb", font_, box(10), LineBreakMode::WordWrap)), (Lines{"a", "", "b"}));
}

TEST_F(MonoLayoutTest, MeasuredWidthIsTheWidestLineInWholePoints) {
  const struct {
    const char* text;
    LineBreakMode mode;
    int chars;
    int widestChars;
  } cases[] = {
      {"abc", LineBreakMode::WordWrap, 20, 3},
      {"abc\nabcdefg\nab", LineBreakMode::WordWrap, 20, 7},
      {"abc   ", LineBreakMode::WordWrap, 20, 3},  // blanks at the end are not ink
      {"   abc", LineBreakMode::WordWrap, 20, 6},
      {"abcdefghij", LineBreakMode::CharacterWrap, 4, 4},
      {"abcdefghij", LineBreakMode::TailTruncation, 5, 5},
  };
  // The width is the widest line rounded up to a whole point: seven cells of 6.1 would measure
  // ceil(42.7), which is 43. Trailing blanks do not count, and leading ones do.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CGSize size = sizeWithFont(c.text, font_, box(c.chars), c.mode);
    EXPECT_EQ(size.width, std::ceil(c.widestChars * cell_));
  }
  // Clipped lines measure no wider than the box.
  EXPECT_EQ(sizeWithFont("abcdefghij", font_, CGSizeMake(30.5f, 100), LineBreakMode::Clip).width, 30.5f);
}

TEST(TextLayoutTest, NilAndEmptyStringsAndFontsMeasureZero) {
  Font* font = Font::fontWithName("Helvetica", 12);
  ASSERT_NE(font, nullptr);
  // A null string, an empty string, a null font and a zero-width box each measure as CGSizeZero.
  EXPECT_EQ(sizeWithFont(static_cast<const String*>(nullptr), font, CGSizeMake(100, 100), LineBreakMode::WordWrap),
            CGSizeZero);
  EXPECT_EQ(sizeWithFont(String::string(""), font, CGSizeMake(100, 100), LineBreakMode::WordWrap), CGSizeZero);
  EXPECT_EQ(sizeWithFont("abc", nullptr, CGSizeMake(100, 100), LineBreakMode::WordWrap), CGSizeZero);
  EXPECT_EQ(sizeWithFont("abc", font, CGSizeMake(0, 100), LineBreakMode::WordWrap), CGSizeZero);
  // By name, an unknown face gives no value at all, while a known one measures the same as the
  // font object.
  EXPECT_EQ(sizeWithFontName(String::string("abc"), "NoSuchFont", 12, CGSizeMake(100, 100), LineBreakMode::WordWrap),
            std::nullopt);
  std::optional<CGSize> named =
      sizeWithFontName(String::string("abc"), "Helvetica", 12, CGSizeMake(100, 100), LineBreakMode::WordWrap);
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(*named, sizeWithFont("abc", font, CGSizeMake(100, 100), LineBreakMode::WordWrap));
}

TEST(TextLayoutTest, KerningNarrowsTheLine) {
  Font* font = Font::fontWithName("Helvetica", 40);
  ASSERT_NE(font, nullptr);
  TextLayout kerned = layoutText("AVAVAV", font, CGSizeMake(FLT_MAX, FLT_MAX), LineBreakMode::WordWrap);
  ASSERT_EQ(kerned.lines.size(), 1u);
  // AVAVAV has three A–V pairs and two V–A pairs. The line width is the sum of the plain advances
  // plus these five kerning adjustments.
  float plain = 3 * (font->advanceForCharacter(U'A') + font->advanceForCharacter(U'V'));
  float kerning = 3 * font->kerningBetween(U'A', U'V') + 2 * font->kerningBetween(U'V', U'A');
  EXPECT_LT(kerning, 0);
  EXPECT_NEAR(kerned.lines[0].width, plain + kerning, 1e-3);
}

// A text sized to itself (the unbounded measure a text texture makes) lays out
// the same lines again in a box of exactly that size.
TEST(TextLayoutTest, TextFitsTheBoxItMeasured) {
  const char* texts[] = {"CREDITS", "TAP TO TAKE OFF!", "Highest Record : 12,345m", "AVATAR Wa To",
                         "BACKGROUND MUSIC\nSCENARIO & ENDING MUSIC\n\nYOU", "Ünïcødé ñ 日本"};
  for (const char* name : {"Helvetica", "Nougat", "Marker Felt"}) {
    for (float size : {12.0f, 13.0f, 17.5f, 36.0f}) {
      Font* font = Font::fontWithName(name, size);
      ASSERT_NE(font, nullptr);
      for (const char* text : texts) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(size) + " " + text);
        // An unbounded CharacterWrap layout gives the natural size, with breaks only at newlines.
        // That size must be in whole points.
        TextLayout free = layoutText(text, font, CGSizeMake(FLT_MAX, FLT_MAX), LineBreakMode::CharacterWrap);
        EXPECT_EQ(free.size.width, std::ceil(free.size.width));
        EXPECT_EQ(free.size.height, std::ceil(free.size.height));
        // Laying out again in exactly that size, with word wrapping, must not wrap any line or
        // drop the last one.
        TextLayout boxed = layoutText(text, font, free.size, LineBreakMode::WordWrap);
        EXPECT_EQ(lineTexts(boxed), lineTexts(free));
        EXPECT_EQ(boxed.size, free.size);
      }
    }
  }
}

// ---- drawing ----

struct Ink {
  // The bounds are inclusive. The starting values only mean "no ink" while pixels is 0.
  int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;  // inclusive
  int pixels = 0;
  // Adding 1 to the right edge gives the middle of the pixel span: a single pixel at x = 4 has its
  // middle at 4.5.
  float midX() const { return (minX + maxX + 1) / 2.0f; }
  float midY() const { return (minY + maxY + 1) / 2.0f; }
};

// The buffer is read row by row, width bytes to a row. Any byte different from the background
// counts as ink.
Ink inkOf(const std::vector<uint8_t>& buffer, int width, uint8_t background = 0) {
  Ink ink;
  for (size_t i = 0; i < buffer.size(); ++i) {
    if (buffer[i] == background) continue;
    int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    ink.minX = std::min(ink.minX, x);
    ink.maxX = std::max(ink.maxX, x);
    ink.minY = std::min(ink.minY, y);
    ink.maxY = std::max(ink.maxY, y);
    ++ink.pixels;
  }
  return ink;
}

// Seeded random texts (invalid UTF-8 included) in random boxes and modes keep
// the rules every caller relies on.
TEST(TextLayoutTest, RandomTextKeepsTheLayoutRules) {
  Font* font = Font::fontWithName("Helvetica", 14);
  ASSERT_NE(font, nullptr);
  const float lh = font->lineHeight();
  // The pieces include invalid and cut-off UTF-8 ("\xff", "\xe2\x80"), a control byte, a tab, a
  // combining accent and line separators.
  const char* pieces[] = {"a", "W", " ", "  ", "\n", "\r\n", "-", "é", "e\u0301", "日", "\t", "\xff", "\xe2\x80",
                          "\u2028", "…", "\x01", "word"};
  // The fixed seed makes every round repeatable. The mode runs through the values 0 to 5, and the
  // alignment through 0 to 2.
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 30)(rng); n > 0; --n) {
      text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
    }
    const CGSize box = CGSizeMake(std::uniform_real_distribution<float>(1, 120)(rng),
                                  std::uniform_real_distribution<float>(1, 80)(rng));
    const auto mode = static_cast<LineBreakMode>(round % 6);
    SCOPED_TRACE(testing::Message() << "round " << round << " mode " << round % 6 << " box " << box.width << "x"
                                    << box.height);
    TextLayout layout = layoutText(text, font, box, mode);
    // At least one line is always allowed, because a first line counts even in a box lower than a
    // line.
    const size_t maxLines = std::max<size_t>(1, static_cast<size_t>(std::floor(box.height / lh)));
    EXPECT_LE(layout.lines.size(), maxLines);
    EXPECT_LE(layout.size.width, box.width);
    EXPECT_EQ(layout.size.height, std::ceil(layout.lines.size() * lh - 1e-3f));
    if (layout.lines.size() > 1) {
      EXPECT_LE(layout.size.height, box.height);
    }
    for (const TextLine& line : layout.lines) {
      if (mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap) {
        // Only a line of one character may stick out.
        if (line.width > box.width + 0.01f) {
          EXPECT_LE(String::string(line.text)->length(), 2u) << line.text;
        }
      }
      // For modes from HeadTruncation upward in the enum, a line wider than the box may only be
      // the lone ellipsis.
      if (mode >= LineBreakMode::HeadTruncation && line.width > box.width + 0.01f) {
        EXPECT_EQ(line.text, "…");
      }
    }
    // The text is drawn at (20, 10) in a 160×100 buffer, and any ink must stay inside that
    // rectangle.
    std::vector<uint8_t> buffer(160 * 100, 0);
    const CGRect rect = CGRectMake(20, 10, box.width, box.height);
    drawInRect(text, font, rect, mode, static_cast<TextAlignment>(round % 3), buffer.data(), 160, 100);
    Ink ink = inkOf(buffer, 160);
    if (ink.pixels > 0) {
      EXPECT_GE(ink.minX, 20);
      EXPECT_GE(ink.minY, 10);
      EXPECT_LT(ink.maxX, 20 + box.width);
      EXPECT_LT(ink.maxY, 10 + box.height);
    }
  }
}

// Helvetica at 16 points, drawn into a 200×100 buffer with one byte per pixel, with every byte
// first set to fill.
class DrawTest : public testing::Test {
 protected:
  void SetUp() override {
    font_ = Font::fontWithName("Helvetica", 16);
    ASSERT_NE(font_, nullptr);
  }
  std::vector<uint8_t> draw(const char* text, CGRect rect, LineBreakMode mode, TextAlignment alignment,
                            float scale = 1, uint8_t fill = 0) {
    std::vector<uint8_t> buffer(kW * kH, fill);
    // The rectangle is given in points. The scale sets the number of pixels per point.
    drawInRect(text, font_, rect, mode, alignment, buffer.data(), kW, kH, scale);
    return buffer;
  }
  static constexpr int kW = 200;
  static constexpr int kH = 100;
  Ref<Font> font_;
};

TEST_F(DrawTest, CoverageStaysInsideTheRectangle) {
  const struct {
    const char* text;
    CGRect rect;
    LineBreakMode mode;
  } cases[] = {
      {"Hello", CGRectMake(20, 10, 120, 40), LineBreakMode::WordWrap},
      {"gjpqy Ág", CGRectMake(20, 10, 120, 40), LineBreakMode::WordWrap},
      // Text wider and taller than the rectangle is cut at its edges.
      {"WWWWWWWWWWWWWWWWWWWW", CGRectMake(30, 20, 50, 8), LineBreakMode::Clip},
      {"WWWWWWWWWWWWWWWWWWWW\nWWWW", CGRectMake(30, 20, 50, 30), LineBreakMode::CharacterWrap},
      // Partly outside the buffer.
      {"Hello world", CGRectMake(-30, -5, 120, 40), LineBreakMode::WordWrap},
      {"Hello world", CGRectMake(150, 80, 120, 40), LineBreakMode::WordWrap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Ink ink = inkOf(draw(c.text, c.rect, c.mode, TextAlignment::Left), kW);
    ASSERT_GT(ink.pixels, 0);
    // The lower bounds are limited at 0 because a rectangle partly off the buffer can only leave
    // ink on the buffer.
    EXPECT_GE(ink.minX, std::max(0, static_cast<int>(c.rect.origin.x)));
    EXPECT_GE(ink.minY, std::max(0, static_cast<int>(c.rect.origin.y)));
    EXPECT_LT(ink.maxX, c.rect.origin.x + c.rect.size.width);
    EXPECT_LT(ink.maxY, c.rect.origin.y + c.rect.size.height);
  }
}

TEST_F(DrawTest, AlignmentMovesTheInk) {
  const CGRect rect = CGRectMake(10, 10, 180, 30);
  Ink left = inkOf(draw("Hi", rect, LineBreakMode::WordWrap, TextAlignment::Left), kW);
  Ink centre = inkOf(draw("Hi", rect, LineBreakMode::WordWrap, TextAlignment::Center), kW);
  Ink right = inkOf(draw("Hi", rect, LineBreakMode::WordWrap, TextAlignment::Right), kW);
  // The expected gap between right and left alignment is the free room in the box: 180 minus the
  // width of the laid-out line.
  const float width = layoutText("Hi", font_, rect.size, LineBreakMode::WordWrap).lines.at(0).width;
  constexpr float kBearing = 3;  // glyph side bearings leave a little blank at each end
  EXPECT_NEAR(left.minX, 10, kBearing);
  // The box spans x = 10 to 190, so centred ink should have its middle near 100.
  EXPECT_NEAR(centre.midX(), 10 + 90, kBearing);
  EXPECT_NEAR(right.maxX + 1, 190, kBearing);
  EXPECT_NEAR(right.minX - left.minX, 180 - width, 1);
  EXPECT_EQ(left.minY, right.minY);
  // An unknown alignment is left.
  EXPECT_EQ(draw("Hi", rect, LineBreakMode::WordWrap, static_cast<TextAlignment>(9)),
            draw("Hi", rect, LineBreakMode::WordWrap, TextAlignment::Left));
}

TEST_F(DrawTest, LinesStackByTheLineHeightFromTheTop) {
  const CGRect rect = CGRectMake(0, 0, 200, 100);
  Ink one = inkOf(draw("H", rect, LineBreakMode::WordWrap, TextAlignment::Left), kW);
  Ink two = inkOf(draw("H\nH", rect, LineBreakMode::WordWrap, TextAlignment::Left), kW);
  // The top of an H sits about 0.73 of the point size below the ascender, which is measured from
  // the rectangle's top.
  EXPECT_NEAR(one.minY, font_->ascender() - 0.73 * font_->pointSize(), 2);  // cap height below the top
  EXPECT_EQ(two.minY, one.minY);
  // A second line keeps the same top and moves the bottom down by one line height.
  EXPECT_NEAR(two.maxY - one.maxY, font_->lineHeight(), 1);
  // Wrapped lines likewise, each aligned on its own.
  Ink wrapped = inkOf(draw("HHH HH", CGRectMake(0, 0, 50, 100), LineBreakMode::WordWrap, TextAlignment::Right), kW);
  EXPECT_NEAR(wrapped.maxY - one.maxY, font_->lineHeight(), 1);
}

TEST_F(DrawTest, ScaleDrawsMorePixelsPerPoint) {
  const CGRect rect = CGRectMake(5, 5, 80, 40);
  Ink x1 = inkOf(draw("Hello", rect, LineBreakMode::WordWrap, TextAlignment::Left, 1), kW);
  Ink x2 = inkOf(draw("Hello", rect, LineBreakMode::WordWrap, TextAlignment::Left, 2), kW);
  // At scale 2 the ink spans twice as many pixels each way. The rectangle (5, 5, 80, 40) covers
  // pixels 10 to 170 and 10 to 90.
  EXPECT_NEAR(x2.maxX - x2.minX, 2 * (x1.maxX - x1.minX), 3);
  EXPECT_NEAR(x2.maxY - x2.minY, 2 * (x1.maxY - x1.minY), 3);
  EXPECT_GE(x2.minX, 10);
  EXPECT_LT(x2.maxX, 170);
  EXPECT_GE(x2.minY, 10);
  EXPECT_LT(x2.maxY, 90);
}

TEST_F(DrawTest, InkBlendsOverTheBufferAndLeavesTheRestAlone) {
  const CGRect rect = CGRectMake(20, 20, 100, 40);
  std::vector<uint8_t> clean = draw("Hello", rect, LineBreakMode::WordWrap, TextAlignment::Left);
  // The second buffer starts at 100 everywhere, so drawing the ink can show how it blends.
  std::vector<uint8_t> gray = draw("Hello", rect, LineBreakMode::WordWrap, TextAlignment::Left, 1, 100);
  // Ink only brightens toward 255. Pixels that take no coverage keep 100, and pixels that take
  // full coverage reach 255 on either background.
  for (size_t i = 0; i < gray.size(); ++i) {
    ASSERT_GE(gray[i], 100);
    ASSERT_GE(gray[i], clean[i]);
    if (clean[i] == 0) {
      ASSERT_EQ(gray[i], 100);
    }
    if (clean[i] == 255) {
      ASSERT_EQ(gray[i], 255);
    }
  }
  // Full coverage exists: stems of H are solid white.
  Ink ink = inkOf(clean, kW);
  EXPECT_GT(ink.pixels, 0);
  EXPECT_NE(std::find(clean.begin(), clean.end(), 255), clean.end());
}

// Each call lacks text, font, room, a usable scale, a usable rectangle, or the buffer. None may
// write a pixel.
TEST_F(DrawTest, NothingIsDrawnWithoutTextFontOrRoom) {
  std::vector<uint8_t> buffer(kW * kH, 0);
  const CGRect rect = CGRectMake(0, 0, 100, 50);
  drawInRect(static_cast<const String*>(nullptr), font_, rect, LineBreakMode::WordWrap, TextAlignment::Left,
             buffer.data(), kW, kH);
  drawInRect("abc", nullptr, rect, LineBreakMode::WordWrap, TextAlignment::Left, buffer.data(), kW, kH);
  drawInRect("", font_, rect, LineBreakMode::WordWrap, TextAlignment::Left, buffer.data(), kW, kH);
  drawInRect("abc", font_, CGRectMake(0, 0, 0, 50), LineBreakMode::WordWrap, TextAlignment::Left, buffer.data(), kW,
             kH);
  drawInRect("abc", font_, CGRectMake(0, 0, -100, 50), LineBreakMode::WordWrap, TextAlignment::Left, buffer.data(),
             kW, kH);
  drawInRect("abc", font_, rect, LineBreakMode::WordWrap, TextAlignment::Left, buffer.data(), kW, kH, 0);
  drawInRect("abc", font_, rect, LineBreakMode::WordWrap, TextAlignment::Left, buffer.data(), kW, kH, NAN);
  drawInRect("abc", font_, CGRectMake(FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX), LineBreakMode::WordWrap,
             TextAlignment::Right, buffer.data(), kW, kH);
  drawInRect("abc", font_, CGRectMake(0, 0, FLT_MAX, FLT_MAX), LineBreakMode::WordWrap, TextAlignment::Right,
             buffer.data(), kW, kH);
  drawInRect("abc", font_, CGRectMake(NAN, 0, 100, 50), LineBreakMode::WordWrap, TextAlignment::Left, buffer.data(),
             kW, kH);
  drawInRect("abc", font_, rect, LineBreakMode::WordWrap, TextAlignment::Left, nullptr, kW, kH);
  EXPECT_EQ(inkOf(buffer, kW).pixels, 0);
}

TEST_F(DrawTest, TruncatedLinesDrawTheEllipsisAtTheCut) {
  const CGRect rect = CGRectMake(0, 0, 60, 30);
  const char* text = "WWWWWWWWWW";
  TextLayout tail = layoutText(text, font_, rect.size, LineBreakMode::TailTruncation);
  ASSERT_EQ(tail.lines.size(), 1u);
  ASSERT_GE(tail.lines[0].text.size(), 3u);
  // The ellipsis is three bytes in UTF-8, so the last three bytes of the line hold it.
  EXPECT_EQ(tail.lines[0].text.substr(tail.lines[0].text.size() - 3), "…");
  EXPECT_LE(tail.lines[0].width, 60);
  // The ellipsis is three dots low on the line: its ink ends the row at the right.
  std::vector<uint8_t> buffer = draw(text, rect, LineBreakMode::TailTruncation, TextAlignment::Left);
  Ink all = inkOf(buffer, kW);
  std::vector<uint8_t> lowBand(buffer.size(), 0);
  // The rectangle starts at y = 0, so the first baseline is the ascender rounded to a pixel. The
  // band copies only the three rows just above it, where the dots sit.
  const int baseline = static_cast<int>(std::round(font_->ascender()));
  for (int y = baseline - 3; y < baseline; ++y)
    for (int x = 0; x < kW; ++x) lowBand[y * kW + x] = buffer[y * kW + x];
  Ink dots = inkOf(lowBand, kW);
  // The dots' rightmost ink matches the rightmost ink of the whole line, so the ellipsis is drawn
  // last and before the 60-point edge.
  EXPECT_EQ(dots.maxX, all.maxX);
  EXPECT_LT(all.maxX, 60);
}

TEST_F(DrawTest, BoxesPlaceTheTextByVerticalAlignment) {
  const CGSize dims = CGSizeMake(150, 80);
  String* text = String::string("Hello\nworld");
  // drawInBox places the box at the buffer's origin with the given size, and aligns the text both
  // across and down.
  auto drawBox = [&](VerticalTextAlignment v) {
    std::vector<uint8_t> buffer(kW * kH, 0);
    drawInBox(text, font_, dims, TextAlignment::Center, v, LineBreakMode::WordWrap, buffer.data(), kW, kH);
    return inkOf(buffer, kW);
  };
  Ink top = drawBox(VerticalTextAlignment::Top);
  Ink centre = drawBox(VerticalTextAlignment::Center);
  Ink bottom = drawBox(VerticalTextAlignment::Bottom);
  const float measured = sizeWithFont(text, font_, dims, LineBreakMode::WordWrap).height;
  // With the measured height h, centre alignment moves the text down by (80 − h) / 2 and bottom
  // alignment moves it down by 80 − h.
  EXPECT_NEAR(centre.minY - top.minY, (80 - measured) / 2, 1);
  EXPECT_NEAR(bottom.minY - top.minY, 80 - measured, 1);
  EXPECT_LT(bottom.maxY, 80);
  // Each line is centred across the 150-point box, so the ink's middle is near x = 75.
  EXPECT_NEAR(top.midX(), 75, 3);
  // Text taller than its box is centred on it and cut, not dropped.
  std::vector<uint8_t> buffer(kW * kH, 0);
  // "Hg" is taller than the 10-point box. It is centred and clipped, so some ink appears and all
  // of it lies above y = 10.
  drawInBox(String::string("Hg"), font_, CGSizeMake(60, 10), TextAlignment::Left, VerticalTextAlignment::Center,
            LineBreakMode::WordWrap, buffer.data(), kW, kH);
  Ink cut = inkOf(buffer, kW);
  EXPECT_GT(cut.pixels, 0);
  EXPECT_LT(cut.maxY, 10);
}

}  // namespace
}  // namespace cb
