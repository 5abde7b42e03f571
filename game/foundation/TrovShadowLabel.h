// Three small drawing classes many screens share: the game's label with a
// dark drop shadow, the row of page dots, and a sprite that shows only a
// fraction of its image cut from one side.
#pragma once

#include <string>

#include "engine/base/CCArray.h"
#include "engine/render/CCLabelTTF.h"
#include "game/foundation/TrovNode.h"

namespace cb {

// The label itself is the shadow (black, opacity 153); its child
// mUpperLabel is the text.
class TrovShadowLabel : public CCLabelTTF {
  CB_OBJECT(TrovShadowLabel)
 public:
  static constexpr GLubyte kShadowOpacity = 153;

  static TrovShadowLabel* labelWithString(const std::string& string, CGSize dimensions, CCTextAlignment alignment,
                                          const std::string& fontName, float fontSize, ccColor3B color,
                                          CGPoint shadowOffset);
  bool initWithString(const std::string& string, CGSize dimensions, CCTextAlignment alignment,
                      const std::string& fontName, float fontSize, ccColor3B color, CGPoint shadowOffset);
  using CCLabelTTF::initWithString;

  CCLabelTTF* mUpperLabel() const { return mUpperLabel_.get(); }
  const std::string& string() const override;
  void changeString(const std::string& string);
  void changeFontSize(float size);
  void changeString(const std::string& string, ccColor3B color);
  void changeColor(ccColor3B color);
  void changeOpacity(float opacity);
  void changeOpacityWithAni(float opacity, float duration);

 private:
  Ref<CCLabelTTF> mUpperLabel_;
};

class TrovPage : public TrovSprite {
  CB_OBJECT(TrovPage)
 public:
  static constexpr float kDotSpacing = 8;

  static TrovPage* pageWithMaxPage(unsigned maxPage);
  bool initWithMaxPage(unsigned maxPage);

  unsigned mMaxPage() const { return mMaxPage_; }
  unsigned mCurrentPage() const { return mCurrentPage_; }
  void setCurrentPage(unsigned page);
  CCArray* mEnabled() const { return mEnabled_.get(); }
  CCArray* mDisabled() const { return mDisabled_.get(); }

 private:
  Ref<CCArray> mEnabled_, mDisabled_;
  unsigned mMaxPage_ = 0;
  unsigned mCurrentPage_ = 0;
};

class TrovClippingSprite : public TrovSprite {
  CB_OBJECT(TrovClippingSprite)
 public:
  enum Location : unsigned { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

  static TrovClippingSprite* spriteWithSpriteFrameName(const std::string& name);
  static TrovClippingSprite* spriteWithSpriteFrame(CCSpriteFrame* frame);
  static TrovClippingSprite* spriteWithFile(const std::string& file);

  bool initWithSpriteFrameName(const std::string& name);
  bool initWithSpriteFrame(CCSpriteFrame* frame);
  bool initWithFile(const std::string& file);
  // The sprite's own, then the clipping rectangle again (not the quad:
  // callers set the ratio again after changing the frame).
  void setTextureRect(const CGRect& rect);

  unsigned mLocation() const { return mLocation_; }
  void setMLocation(unsigned location) { mLocation_ = location; }
  float mMinimumRatio() const { return mMinimumRatio_; }
  void setMMinimumRatio(float ratio) { mMinimumRatio_ = ratio; }
  float mVisibleRatio() const { return mVisibleRatio_; }
  const CGRect& mRect() const { return mRect_; }
  const CGPoint& mOffset() const { return mOffset_; }

  void convertRect();
  // The larger of r and the minimum, within 0 … 1; rebuilds the quad.
  void setVisibleRatio(float ratio);
  void updateSpriteData();

 private:
  unsigned mLocation_ = kLeft;
  float mMinimumRatio_ = 0;
  float mVisibleRatio_ = 0;
  CGRect mRect_;
  CGPoint mOffset_;
};

}  // namespace cb
