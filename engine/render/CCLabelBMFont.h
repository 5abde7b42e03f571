// Text in a bitmap font: a sprite batch node with one sprite per character,
// tagged with the character's index in the laid-out text, so that changing
// the text moves existing sprites and the label draws in one call. Text
// wraps at a width and lines align left, centre or right.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/CCProtocols.h"
#include "engine/render/CCBMFontConfiguration.h"
#include "engine/render/CCSpriteBatchNode.h"
#include "engine/render/CCTexture2D.h"

namespace cb {

class CCLabelBMFont : public CCSpriteBatchNode, public CCLabelProtocol, public CCRGBAProtocol {
  CB_OBJECT(CCLabelBMFont)
 public:
  // Width at or below 0: no wrapping.
  static constexpr float kNoWrapping = -1;
  // The previous character of a line's first one: no pair has it.
  static constexpr uint32_t kNoPreviousCharacter = 0xFFFF;

  static CCLabelBMFont* labelWithString(const std::string& string, const std::string& fntFile);
  static CCLabelBMFont* labelWithString(const std::string& string, const std::string& fntFile, float width,
                                        CCTextAlignment alignment);
  static CCLabelBMFont* labelWithString(const std::string& string, const std::string& fntFile, float width,
                                        CCTextAlignment alignment, CGPoint imageOffset);
  // Empties the shared font configurations.
  static void purgeCachedData();

  // No font and no text.
  bool init() override;
  bool initWithString(const std::string& string, const std::string& fntFile);
  bool initWithString(const std::string& string, const std::string& fntFile, float width,
                      CCTextAlignment alignment);
  // `imageOffset` (points) moves every glyph's rectangle in the sheet. An
  // unreadable font gives a label that shows nothing.
  bool initWithString(const std::string& string, const std::string& fntFile, float width, CCTextAlignment alignment,
                      CGPoint imageOffset);

  // Lays the text out, wrapped and aligned.
  void setString(const std::string& label) override;
  // The laid-out text (line breaks of the wrapping included).
  const std::string& string() const override { return string_; }
  // With `updateLabel` the text is the user's and is wrapped and aligned;
  // without, it is laid out as it is.
  void setString(const std::string& label, bool updateLabel);
  void setCString(const char* label);
  const std::string& initialString() const { return initialString_; }

  const std::string& fntFile() const { return fntFile_; }
  void setFntFile(const std::string& fntFile);
  CCBMFontConfiguration* configuration() const { return configuration_.get(); }
  float width() const { return width_; }
  void setWidth(float width);
  CCTextAlignment alignment() const { return alignment_; }
  void setAlignment(CCTextAlignment alignment);
  CGPoint imageOffset() const { return imageOffset_; }

  // ---- CCRGBAProtocol: passed to every glyph ----
  void setColor(const ccColor3B& color) override;
  ccColor3B color() const override { return color_; }
  GLubyte opacity() const override { return opacity_; }
  void setOpacity(GLubyte opacity) override;
  void setOpacityModifyRGB(bool modify) override;
  bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

  void setAnchorPoint(const CGPoint& point) override;

  // Places a sprite for every character of the laid-out text.
  void createFontChars();
  // Lays the user's text out again, wrapping and aligning it.
  void updateLabel();
  int32_t kerningAmountForFirst(uint32_t first, uint32_t second) const;

 private:
  void wrapLines();
  void alignLines();
  // The sprite of the character at `index` when it shows a glyph.
  CCSprite* glyphSprite(size_t index) const;

  std::string string_;
  std::string fntFile_;
  std::string initialString_;
  float width_ = kNoWrapping;
  CCTextAlignment alignment_ = kCCTextAlignmentLeft;
  Ref<CCBMFontConfiguration> configuration_;
  GLubyte opacity_ = 0;
  ccColor3B color_;
  bool opacityModifyRGB_ = false;
  CGPoint imageOffset_;
};

}  // namespace cb
