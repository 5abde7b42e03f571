/*
 * Lays out bitmap-font text as one sprite per UTF-16 character, tagged with the character's index
 * so that later layouts reuse the sprites. setString with update stores the user's text and calls
 * updateLabel. updateLabel lays the text out on one line through the non-update path, which hides
 * every glyph and runs createFontChars. When a width is set, wrapLines inserts line breaks and
 * lays the text out again. alignLines then shifts each line's sprites. Font metrics are in pixels
 * and are divided by the content scale factor into points. Colour, opacity and opacity-modify
 * flags are stored so that sprites created later pick them up.
 */
#include "engine/render/CCLabelBMFont.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/base/CCGlobals.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCTextureCache.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

// White space that separates words (line breaks apart).
bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

void trimTrailingBlanks(std::u16string& s) {
  while (!s.empty() && isBlank(s.back())) s.pop_back();
}

// Whether the last line of `text` shows anything but blanks.
bool lastLineHasInk(const std::u16string& text) {
  // The scan goes back from the end and stops at the last line break, so only the last line is
  // checked.
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == u'\n') return false;
    if (!isBlank(text[i])) return true;
  }
  return false;
}

template <class Apply>
void forEachGlyph(CCArray* children, Apply apply) {
  if (!children) return;
  for (Object* o : *children)
    if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(o)) apply(rgba);
}

}  // namespace

CCLabelBMFont* CCLabelBMFont::labelWithString(const std::string& string, const std::string& fntFile) {
  return labelWithString(string, fntFile, kNoWrapping, kCCTextAlignmentLeft, CGPointZero);
}

CCLabelBMFont* CCLabelBMFont::labelWithString(const std::string& string, const std::string& fntFile, float width,
                                              CCTextAlignment alignment) {
  return labelWithString(string, fntFile, width, alignment, CGPointZero);
}

CCLabelBMFont* CCLabelBMFont::labelWithString(const std::string& string, const std::string& fntFile, float width,
                                              CCTextAlignment alignment, CGPoint imageOffset) {
  return createAutoreleased<CCLabelBMFont>(
      [&](CCLabelBMFont* l) { return l->initWithString(string, fntFile, width, alignment, imageOffset); });
}

void CCLabelBMFont::purgeCachedData() { fontConfigRemoveCache(); }

// An empty font name loads no configuration, so this label gets the empty texture.
bool CCLabelBMFont::init() { return initWithString("", "", kNoWrapping, kCCTextAlignmentLeft, CGPointZero); }

bool CCLabelBMFont::initWithString(const std::string& string, const std::string& fntFile) {
  return initWithString(string, fntFile, kNoWrapping, kCCTextAlignmentLeft, CGPointZero);
}

bool CCLabelBMFont::initWithString(const std::string& string, const std::string& fntFile, float width,
                                   CCTextAlignment alignment) {
  return initWithString(string, fntFile, width, alignment, CGPointZero);
}

bool CCLabelBMFont::initWithString(const std::string& string, const std::string& fntFile, float width,
                                   CCTextAlignment alignment, CGPoint imageOffset) {
  Ref<CCTexture2D> sheet;
  // Both fields are reset so that a re-init without a font forgets the previous one.
  configuration_ = nullptr;
  fntFile_.clear();
  if (!fntFile.empty()) {
    configuration_ = fontConfigLoadFile(fntFile);
    fntFile_ = fntFile;
    if (configuration_) sheet = CCTextureCache::sharedTextureCache()->addImage(configuration_->atlasName());
  }
  // Without a sheet the label has an empty texture and shows nothing.
  if (!sheet) {
    sheet = adopt(new CCTexture2D());
    sheet->init();
  }
  // The batch node's initial capacity is the text's length in UTF-16 units, which is also how
  // glyphs are indexed.
  if (!CCSpriteBatchNode::initWithTexture(sheet, static_cast<uint32_t>(String::toUTF16(string).size()))) return false;

  width_ = width;
  alignment_ = alignment;
  opacity_ = 255;
  color_ = ccWHITE;
  setContentSize(CGSizeZero);
  // Glyph colour follows the sheet: a premultiplied sheet scales RGB by opacity.
  opacityModifyRGB_ = sheet->hasPremultipliedAlpha();
  anchorPoint_ = CGPointMake(0.5f, 0.5f);
  imageOffset_ = imageOffset;
  string_.clear();
  setString(string, true);
  return true;
}

void CCLabelBMFont::setString(const std::string& label) { setString(label, true); }

void CCLabelBMFont::setString(const std::string& label, bool update) {
  if (update) {
    // Laid out from the user's text: wrapped and aligned.
    initialString_ = label;
    updateLabel();
    return;
  }
  // When update is false the text is laid out exactly as given, line breaks included, and tags
  // index into this text.
  string_ = label;
  // Sprites beyond the new text stay, hidden, for later texts.
  if (CCArray* glyphs = children())
    for (Object* o : *glyphs) static_cast<CCNode*>(o)->setVisible(false);
  createFontChars();
}

void CCLabelBMFont::setCString(const char* label) { setString(label ? label : ""); }

void CCLabelBMFont::createFontChars() {
  const std::u16string text = String::toUTF16(string_);
  // With no text or no font, no sprite is placed and the size is zero; the hidden sprites stay as
  // children.
  if (text.empty() || !configuration_) {
    setContentSize(CGSizeZero);
    return;
  }
  const float f = CC_CONTENT_SCALE_FACTOR();
  const float lineHeight = static_cast<float>(configuration_->commonHeight());

  // A line break as the last character opens no line.
  size_t lines = 1;
  // The last character is not examined, so "ab\n" counts one line while "ab\ncd" counts two.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u'\n') ++lines;
  const float totalHeight = lineHeight * static_cast<float>(lines);

  float x = 0;
  // Layout starts at the top line and moves down. With a line height of 20 and two lines, the
  // first line sits at y 20 and the second at y 0.
  float y = totalHeight - lineHeight;
  uint32_t previous = kNoPreviousCharacter;
  float longestLine = 0;
  CCTexture2D* sheet = texture();

  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\n') {
      x = 0;
      y -= lineHeight;
      // A new line's first glyph has no neighbour to kern with.
      previous = kNoPreviousCharacter;
      continue;
    }
    // Characters the font lacks take no room.
    const BMFontDef* def = configuration_->fontDef(c);
    if (!def) continue;
    const int32_t kerning = kerningAmountForFirst(previous, c);

    CGRect rect = CGRectMake(def->rect.origin.x / f + imageOffset_.x, def->rect.origin.y / f + imageOffset_.y,
                             def->rect.size.width / f, def->rect.size.height / f);
    // The tag is the index in the whole text, so line breaks and missing characters leave gaps in
    // the tags.
    const int tag = static_cast<int>(i);
    auto* glyph = dynamic_cast<CCSprite*>(getChildByTag(tag));
    if (glyph) {
      glyph->setTextureRect(rect, false, rect.size);
      glyph->setVisible(true);
      // A reused sprite is reset to full opacity here, and opacity_ is applied again below only
      // when it is not 255.
      glyph->setOpacity(255);
    } else {
      glyph = CCSprite::spriteWithTexture(sheet, rect);
      // When no sprite can be made, the character is skipped without advancing x.
      if (!glyph) continue;
      addChild(glyph, 0, tag);
    }

    // The position is the glyph's centre. With x 10, xOffset 2, a width of 12 and kerning -1, the
    // centre is at 17 pixels, which is 8.5 points at scale 2.
    glyph->setPosition(CGPointMake((x + def->xOffset + def->rect.size.width / 2 + kerning) / f,
                                   (y + (lineHeight - def->yOffset) - def->rect.size.height / 2) / f));
    x += def->xAdvance + kerning;
    previous = c;

    glyph->setOpacityModifyRGB(opacityModifyRGB_);
    glyph->setColor(color_);
    if (opacity_ != 255) glyph->setOpacity(opacity_);
    // Measured after the advance, so the longest line is the largest pen position reached and not
    // the right edge of the last glyph.
    longestLine = std::max(longestLine, x);
  }
  setContentSize(CGSizeMake(longestLine / f, totalHeight / f));
}

CCSprite* CCLabelBMFont::glyphSprite(size_t index) const {
  auto* glyph = dynamic_cast<CCSprite*>(getChildByTag(static_cast<int>(index)));
  // Hidden sprites left over from a longer text count as absent.
  return glyph && glyph->visible() ? glyph : nullptr;
}

void CCLabelBMFont::updateLabel() {
  // The user's text is laid out first, because wrapping reads the glyph positions of that
  // single-line layout.
  setString(initialString_, false);
  // A width of 0 or below, such as kNoWrapping, skips wrapping.
  if (width_ > 0) wrapLines();
  if (alignment_ != kCCTextAlignmentLeft) alignLines();
}

// Breaks the single-line layout into lines no wider than width_: a word that
// crosses the edge moves to the next line whole, and a word wider than a
// whole line is broken before the character that crosses it.
void CCLabelBMFont::wrapLines() {
  const std::u16string text = String::toUTF16(string_);
  std::u16string result;
  std::u16string word;
  // These edges, in points, come from the positions of the first layout; line breaks already in
  // the text reset them.
  std::optional<float> startOfLine;
  std::optional<float> startOfWord;

  for (size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    if (c == u'\n') {
      result += word;
      result += c;
      word.clear();
      startOfLine.reset();
      startOfWord.reset();
      continue;
    }
    // A character the font lacks has no sprite: it joins the word but never decides a break.
    CCSprite* glyph = glyphSprite(k);
    float left = 0, right = 0;
    if (glyph) {
      const float half = glyph->contentSize().width / 2;
      left = glyph->position().x - half;
      right = glyph->position().x + half;
      if (!startOfWord) startOfWord = left;
      if (!startOfLine) startOfLine = startOfWord;
    }
    // A blank ends the word and goes straight into the result, so blanks never cause a break
    // themselves.
    if (isBlank(c)) {
      result += word;
      result += c;
      word.clear();
      startOfWord.reset();
      continue;
    }
    word += c;
    // Nothing happens until this glyph's right edge passes width_ measured from the start of the
    // line.
    if (!glyph || !startOfLine || right - *startOfLine <= width_) continue;

    // The whole word moves down when the current line already shows something; the trailing blanks
    // are dropped first. With width 100, a word starting at 80 whose glyph ends at 110 moves down,
    // and the line then starts at 80.
    if (lastLineHasInk(result)) {
      trimTrailingBlanks(result);
      result += u'\n';
      startOfLine = startOfWord;
    }
    // If the word alone is still too wide, it is cut before the crossing character, which starts
    // the new line. A single character is never cut, so it may overflow.
    if (right - *startOfLine > width_ && word.size() > 1) {
      word.pop_back();
      result += word;
      result += u'\n';
      word.assign(1, c);
      startOfWord = startOfLine = left;
    }
  }
  result += word;
  // Laying the text out again makes sprite tags index into the wrapped text with its added line
  // breaks.
  setString(String::fromUTF16(result), false);
}

// Shifts each line within the label's width by its own width.
void CCLabelBMFont::alignLines() {
  const std::u16string text = String::toUTF16(string_);
  // The label width is the longest line from the last layout, and each line is shifted within it.
  const float labelWidth = contentSize().width;
  size_t lineStart = 0;
  // Using <= lets a text that ends in a line break visit its empty last line; the break below ends
  // the loop.
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find(u'\n', lineStart);
    if (lineEnd == std::u16string::npos) lineEnd = text.size();

    CCSprite* last = nullptr;
    // The line's width is found from its last visible glyph, scanning back past characters that
    // have no sprite.
    for (size_t k = lineEnd; k > lineStart && !last; --k) last = glyphSprite(k - 1);
    if (last) {
      // Whole pixels, halved towards zero, in float: a very long line can be
      // wider than an int holds.
      const float lineWidth = std::trunc(last->position().x + last->contentSize().width / 2);
      float shift = 0;
      // With a label width of 100 and a line ending at 60.7, lineWidth is 60; centring shifts it
      // by 50 - 30 = 20, and right alignment shifts it by 40.
      if (alignment_ == kCCTextAlignmentCenter) shift = labelWidth / 2 - std::trunc(lineWidth / 2);
      if (alignment_ == kCCTextAlignmentRight) shift = labelWidth - lineWidth;
      if (shift != 0) {
        for (size_t k = lineStart; k < lineEnd; ++k) {
          if (CCSprite* glyph = glyphSprite(k))
            glyph->setPosition(CGPointMake(glyph->position().x + shift, glyph->position().y));
        }
      }
    }
    if (lineEnd == text.size()) break;
    lineStart = lineEnd + 1;
  }
}

int32_t CCLabelBMFont::kerningAmountForFirst(uint32_t first, uint32_t second) const {
  return configuration_ ? configuration_->kerningAmount(first, second) : 0;
}

void CCLabelBMFont::setFntFile(const std::string& fntFile) {
  // Setting the same file again is ignored. A file that fails to load clears the configuration,
  // which leaves the old texture and an empty layout.
  if (fntFile == fntFile_) return;
  fntFile_ = fntFile;
  configuration_ = fontConfigLoadFile(fntFile);
  if (configuration_) {
    if (CCTexture2D* sheet = CCTextureCache::sharedTextureCache()->addImage(configuration_->atlasName()))
      setTexture(sheet);
  }
  // The new metrics wrap and align afresh.
  updateLabel();
}

void CCLabelBMFont::setWidth(float width) {
  width_ = width;
  updateLabel();
}

void CCLabelBMFont::setAlignment(CCTextAlignment alignment) {
  alignment_ = alignment;
  updateLabel();
}

void CCLabelBMFont::setColor(const ccColor3B& color) {
  // The value is stored for sprites that createFontChars makes later, and then applied to the
  // existing ones.
  color_ = color;
  forEachGlyph(children(), [&](CCRGBAProtocol* g) { g->setColor(color); });
}

void CCLabelBMFont::setOpacity(GLubyte opacity) {
  opacity_ = opacity;
  forEachGlyph(children(), [&](CCRGBAProtocol* g) { g->setOpacity(opacity); });
}

void CCLabelBMFont::setOpacityModifyRGB(bool modify) {
  opacityModifyRGB_ = modify;
  forEachGlyph(children(), [&](CCRGBAProtocol* g) { g->setOpacityModifyRGB(modify); });
}

void CCLabelBMFont::setAnchorPoint(const CGPoint& point) {
  // An unchanged anchor point skips the full relayout.
  if (point.x == anchorPoint_.x && point.y == anchorPoint_.y) return;
  CCSpriteBatchNode::setAnchorPoint(point);
  // Laid out again whole, so wrapping and alignment stay.
  updateLabel();
}

}  // namespace cb
