/*
 * Holds three drawing helpers. The shadow label is itself a black, half-transparent copy of the
 * text with the coloured text as a child shifted by the shadow offset, and each change method
 * applies to both. The page dots keep an on and an off sprite per page in two parallel arrays and
 * swap their visibility. The clipping sprite stores its texture rect and offset in pixel-ready
 * form. setVisibleRatio then rewrites the quad's corners and texture coordinates so only a
 * fraction of the image, measured from one side, is drawn.
 */
#include "game/foundation/TrovShadowLabel.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/CCActionInterval.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovLocalized.h"
#include "platform/app/Screen.h"

namespace cb {

// ---- shadow label -----------------------------------------------------------

TrovShadowLabel* TrovShadowLabel::labelWithString(const std::string& string, CGSize dimensions,
                                                  CCTextAlignment alignment, const std::string& fontName,
                                                  float fontSize, ccColor3B color, CGPoint shadowOffset) {
  return createAutoreleased<TrovShadowLabel>([&](TrovShadowLabel* l) {
    return l->initWithString(string, dimensions, alignment, fontName, fontSize, color, shadowOffset);
  });
}

bool TrovShadowLabel::initWithString(const std::string& string, CGSize dimensions, CCTextAlignment alignment,
                                     const std::string& fontName, float fontSize, ccColor3B color,
                                     CGPoint shadowOffset) {
  // The size delta is added once here and used for both labels, so shadow and text keep matching
  // sizes.
  float size = fontSize + trovTextSizeDelta();
  if (!CCLabelTTF::initWithString(string, fontName, size, dimensions, alignment, kCCVerticalTextAlignmentCenter))
    return false;
  setColor(ccc3(0, 0, 0));
  setOpacity(kShadowOpacity);
  mUpperLabel_ = CCLabelTTF::labelWithString(string, fontName, size, dimensions, alignment,
                                             kCCVerticalTextAlignmentCenter);
  if (!mUpperLabel_) return false;
  mUpperLabel_->setColor(color);
  CGSize content = contentSize();
  // The text sits at the centre of the shadow minus the offset, so the shadow shows shifted by
  // +offset. With content 100×20 and offset (1,-1), the text is placed at (49,11).
  mUpperLabel_->setPosition(
      CGPointMake(content.width / 2 - shadowOffset.x, content.height / 2 - shadowOffset.y));
  addChild(mUpperLabel_);
  return true;
}

const std::string& TrovShadowLabel::string() const {
  // The text child's string is returned when it exists; it always mirrors the shadow's after
  // changeString.
  return mUpperLabel_ ? mUpperLabel_->string() : CCLabelTTF::string();
}

void TrovShadowLabel::changeString(const std::string& s) {
  setString(s);
  if (mUpperLabel_) mUpperLabel_->setString(s);
}

void TrovShadowLabel::changeFontSize(float size) {
  setFontSize(size);
  if (mUpperLabel_) mUpperLabel_->setFontSize(size);
}

void TrovShadowLabel::changeString(const std::string& s, ccColor3B color) {
  changeString(s);
  changeColor(color);
}

// Only the text is recoloured; the shadow stays black.
void TrovShadowLabel::changeColor(ccColor3B color) {
  if (mUpperLabel_) mUpperLabel_->setColor(color);
}

// Both get the same byte, so after this the shadow is no longer at kShadowOpacity but at the
// text's opacity.
void TrovShadowLabel::changeOpacity(float opacity) {
  GLubyte o = opacityByte(opacity);
  setOpacity(o);
  if (mUpperLabel_) mUpperLabel_->setOpacity(o);
}

void TrovShadowLabel::changeOpacityWithAni(float opacity, float duration) {
  GLubyte o = opacityByte(opacity);
  runAction(CCFadeTo::actionWithDuration(duration, o));
  // Both fades run for the same duration and end at the same byte.
  if (mUpperLabel_) mUpperLabel_->runAction(CCFadeTo::actionWithDuration(duration, o));
}

// ---- page dots --------------------------------------------------------------

TrovPage* TrovPage::pageWithMaxPage(unsigned maxPage) {
  return createAutoreleased<TrovPage>([&](TrovPage* p) { return p->initWithMaxPage(maxPage); });
}

// The dot for page i sits at i × (dot width + kDotSpacing). With 10-point dots that gives x = 0,
// 18, 36. Every dot starts off, including page 0, until setCurrentPage is called. If a frame is
// missing, init fails with the dots made so far already added.
bool TrovPage::initWithMaxPage(unsigned n) {
  if (!init()) return false;
  mMaxPage_ = n;
  mEnabled_ = adopt(new CCArray());
  mDisabled_ = adopt(new CCArray());
  if (!mEnabled_->initWithCapacity(n) || !mDisabled_->initWithCapacity(n)) return false;
  for (unsigned i = 0; i < n; ++i) {
    CCSprite* on = CCSprite::spriteWithSpriteFrameName("PageOn.png");
    CCSprite* off = CCSprite::spriteWithSpriteFrameName("PageOff.png");
    if (!on || !off) return false;
    CGPoint at = CGPointMake(i * (on->contentSize().width + kDotSpacing), 0);
    on->setAnchorPoint(CGPointZero);
    on->setPosition(at);
    on->setVisible(false);
    off->setAnchorPoint(CGPointZero);
    off->setPosition(at);
    addChild(on);
    addChild(off);
    mEnabled_->addObject(on);
    mDisabled_->addObject(off);
  }
  return true;
}

void TrovPage::setCurrentPage(unsigned p) {
  // An out-of-range page is ignored; with zero pages, every call returns here before any array is
  // touched.
  if (p >= mMaxPage_) return;
  // The previous page's dots are hidden before the new ones are shown, so passing the current page
  // leaves it on.
  static_cast<CCNode*>(mEnabled_->objectAtIndex(mCurrentPage_))->setVisible(false);
  static_cast<CCNode*>(mDisabled_->objectAtIndex(mCurrentPage_))->setVisible(true);
  mCurrentPage_ = p;
  static_cast<CCNode*>(mEnabled_->objectAtIndex(p))->setVisible(true);
  static_cast<CCNode*>(mDisabled_->objectAtIndex(p))->setVisible(false);
}

// ---- clipping sprite --------------------------------------------------------

TrovClippingSprite* TrovClippingSprite::spriteWithSpriteFrameName(const std::string& name) {
  return createAutoreleased<TrovClippingSprite>(
      [&](TrovClippingSprite* s) { return s->initWithSpriteFrameName(name); });
}

TrovClippingSprite* TrovClippingSprite::spriteWithSpriteFrame(CCSpriteFrame* frame) {
  return createAutoreleased<TrovClippingSprite>([&](TrovClippingSprite* s) { return s->initWithSpriteFrame(frame); });
}

TrovClippingSprite* TrovClippingSprite::spriteWithFile(const std::string& file) {
  return createAutoreleased<TrovClippingSprite>([&](TrovClippingSprite* s) { return s->initWithFile(file); });
}

bool TrovClippingSprite::initWithSpriteFrameName(const std::string& name) {
  if (!CCSprite::initWithSpriteFrameName(name)) return false;
  convertRect();
  return true;
}

bool TrovClippingSprite::initWithSpriteFrame(CCSpriteFrame* frame) {
  if (!CCSprite::initWithSpriteFrame(frame)) return false;
  convertRect();
  return true;
}

bool TrovClippingSprite::initWithFile(const std::string& file) {
  if (!CCSprite::initWithFile(file)) return false;
  convertRect();
  return true;
}

void TrovClippingSprite::setTextureRect(const CGRect& rect) {
  CCSprite::setTextureRect(rect);
  convertRect();
}

// Without an image manager or retina support, the sprite's own rect and offset are used unchanged.
void TrovClippingSprite::convertRect() {
  TrovImageManager* im = TrovImageManager::im();
  CGRect r = textureRect();
  CGPoint o = offsetPosition();
  if (!im || !im->isRetinaSupported()) {
    mOffset_ = o;
    mRect_ = r;
    return;
  }
  // Kept as the game always did: the offset scales by the screen, the size
  // by content scale over screen scale (they agree for frames without offset).
  float screen = app::Screen::main().scale();
  float content = CC_CONTENT_SCALE_FACTOR();
  // With a screen scale of 2 and a content scale of 2, an offset of (3,4) becomes (6,8), and a
  // rect of (10,10,40,20) becomes origin (20,20) with size (40,20).
  mOffset_ = CGPointMake(o.x * screen, o.y * screen);
  mRect_ = CGRectMake(r.origin.x * content, r.origin.y * content, r.size.width * content / screen,
                      r.size.height * content / screen);
}

void TrovClippingSprite::setVisibleRatio(float ratio) {
  // The minimum is applied before clamping, so a ratio of 0.1 with a minimum of 0.25 gives 0.25. A
  // NaN survives std::max and is turned into 0 here.
  float r = std::max(ratio, mMinimumRatio_);
  if (std::isnan(r)) r = 0;
  mVisibleRatio_ = std::clamp(r, 0.0f, 1.0f);
  updateSpriteData();
}

void TrovClippingSprite::updateSpriteData() {
  const float r = mVisibleRatio_;
  const float w = mRect_.size.width, h = mRect_.size.height;
  const float ox = mOffset_.x, oy = mOffset_.y;
  float x1 = ox, y1 = oy, x2 = ox + w, y2 = oy + h;
  // The location names the side that stays. With w = 100 and r = 0.3, kLeft spans ox…ox+30 and
  // kRight spans ox+70…ox+100. kTop moves the bottom edge up. kBottom, or any other value, moves
  // the top edge down.
  switch (mLocation_) {
    case kLeft: x2 = ox + w * r; break;
    case kRight: x1 = ox + w * (1 - r); break;
    case kTop: y1 = oy + h * (1 - r); break;
    default: y2 = oy + h * r; break;
  }
  ccV3F_C4B_T2F_Quad& q = mutableQuad();
  q.bl.vertices = {x1, y1, 0};
  q.br.vertices = {x2, y1, 0};
  q.tl.vertices = {x1, y2, 0};
  q.tr.vertices = {x2, y2, 0};

  // A batched sprite draws from its atlas's texture, so its coordinates are taken from that
  // texture.
  CCTexture2D* tex = batchNode() && textureAtlas() ? textureAtlas()->texture() : texture();
  // A texture with no pixels (failed to load) has no coordinates to cut.
  if (!tex || tex->pixelsWide() == 0 || tex->pixelsHigh() == 0) return;
  const float W = static_cast<float>(tex->pixelsWide()), H = static_cast<float>(tex->pixelsHigh());
  const float scale = CC_CONTENT_SCALE_FACTOR();
  const CGRect t = textureRect();
  const float x = t.origin.x * scale, y = t.origin.y * scale;
  const float wp = t.size.width * scale, hp = t.size.height * scale;
  // These are half-texel insets, aimed at the centres of the first and last texels. With x = 0, W
  // = 256 and wp = 64, L = 1/512 and R = 127/512.
  float L = (2 * x + 1) / (2 * W);
  float T = (2 * y + 1) / (2 * H);
  if (!textureRectRotated()) {
    float R = L + (2 * wp - 2) / (2 * W);
    float B = T + (2 * hp - 2) / (2 * H);
    switch (mLocation_) {
      // The texture edges are cut by the same ratio and from the same side as the corners above,
      // so the visible part keeps the image unstretched. Flips swap them afterwards.
      case kLeft: R = L + (R - L) * r; break;
      case kRight: L = R - (R - L) * r; break;
      case kTop: B = T + (B - T) * r; break;
      default: T = B - (B - T) * r; break;
    }
    if (flipX()) std::swap(L, R);
    if (flipY()) std::swap(T, B);
    q.bl.texCoords = {L, B};
    q.br.texCoords = {R, B};
    q.tl.texCoords = {L, T};
    q.tr.texCoords = {R, T};
  } else {
    // A rotated frame lies sideways in the texture: its width runs along the V axis. So kLeft and
    // kRight cut T and B, kTop and kBottom cut L and R, and the flips swap the other axis.
    float R = L + (2 * hp - 2) / (2 * W);
    float B = T + (2 * wp - 2) / (2 * H);
    switch (mLocation_) {
      case kLeft: B = T + (B - T) * r; break;
      case kRight: T = B - (B - T) * r; break;
      case kTop: L = R - (R - L) * r; break;
      default: R = L + (R - L) * r; break;
    }
    if (flipX()) std::swap(T, B);
    if (flipY()) std::swap(L, R);
    q.bl.texCoords = {L, T};
    q.br.texCoords = {L, B};
    q.tl.texCoords = {R, T};
    q.tr.texCoords = {R, B};
  }
}

}  // namespace cb
