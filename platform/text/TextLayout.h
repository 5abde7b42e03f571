// Measuring and drawing strings with a Font: line breaking in six modes,
// explicit newlines, three alignments, and rasterising into an 8-bit gray
// buffer (white text, coverage as gray) whose origin is the top-left corner.
//
// Everything is in points; drawing takes pixels per point as `scale`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Geometry.h"

namespace cb {

class Font;
class String;

// Values equal to the engine's own, so callers may cast their integers.
// Unknown values break lines like WordWrap.
enum class LineBreakMode : int32_t {
  WordWrap = 0,
  CharacterWrap = 1,
  Clip = 2,
  HeadTruncation = 3,
  TailTruncation = 4,
  MiddleTruncation = 5,
};

// Unknown values align left.
enum class TextAlignment : int32_t { Left = 0, Center = 1, Right = 2 };
enum class VerticalTextAlignment : int32_t { Top = 0, Center = 1, Bottom = 2 };

// The ellipsis that truncation puts in place of the missing text.
inline constexpr char32_t kTextEllipsis = U'\u2026';

struct TextLine {
  std::string text;  // UTF-8, as drawn (an ellipsis included)
  float width = 0;   // points, without the blanks at its end
};

struct TextLayout {
  std::vector<TextLine> lines;
  // What measuring reports: the widest line rounded up to whole points and
  // the whole lines' height rounded up, neither beyond the constraint, except
  // that a first line always counts even when it is taller than the constraint.
  CGSize size = CGSizeZero;
};

// Breaking: the wrap modes fill lines up to the width, WordWrap at blanks (a
// word wider than a line is split), CharacterWrap anywhere; the other modes
// keep each newline-separated paragraph on one line, Clip cutting it at the
// edge and the truncations replacing its head, tail or middle with the
// ellipsis. Lines that do not fit the height whole are dropped. A newline at
// the very end adds no line.
TextLayout layoutText(std::string_view text, const Font* font, CGSize constrainedToSize, LineBreakMode mode);

// (0, 0) for a nil string or font.
CGSize sizeWithFont(std::string_view text, const Font* font, CGSize constrainedToSize, LineBreakMode mode);
CGSize sizeWithFont(const String* text, const Font* font, CGSize constrainedToSize, LineBreakMode mode);
// nullopt when the font name is not known.
std::optional<CGSize> sizeWithFontName(const String* text, const std::string& fontName, float fontSize,
                                       CGSize constrainedToSize, LineBreakMode mode);

// Draws the laid-out lines from the top of `rect`, each aligned within its
// width, into `buffer` (bufferWidth × bufferHeight bytes, rows top to bottom).
// Coverage is blended over what the buffer holds and never lands outside
// `rect` (scaled to pixels) or the buffer. Nothing for a nil string or font.
void drawInRect(std::string_view text, const Font* font, CGRect rect, LineBreakMode mode, TextAlignment alignment,
                uint8_t* buffer, uint32_t bufferWidth, uint32_t bufferHeight, float scale = 1.0f);
void drawInRect(const String* text, const Font* font, CGRect rect, LineBreakMode mode, TextAlignment alignment,
                uint8_t* buffer, uint32_t bufferWidth, uint32_t bufferHeight, float scale = 1.0f);

// Draws text into a box of `dimensions` points at the buffer's top-left
// corner, as a text texture does: top alignment lays it out in the whole box;
// centre and bottom measure it within the box first and draw it in a
// rectangle of the measured height placed in the middle or at the bottom.
void drawInBox(const String* text, const Font* font, CGSize dimensions, TextAlignment alignment,
               VerticalTextAlignment verticalAlignment, LineBreakMode mode, uint8_t* buffer, uint32_t bufferWidth,
               uint32_t bufferHeight, float scale = 1.0f);

}  // namespace cb
