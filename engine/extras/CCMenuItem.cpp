/*
 * Menu items: the base keeps an action block and the enabled and selected flags, and runs the
 * block on activate. The label item zooms its label while pressed and greys it while disabled. The
 * atlas and font items build that label. The sprite item shows its normal, selected or disabled
 * image by state, and the image item loads those images from files or sprite frames. The toggle
 * moves to its next sub-item on each activation before running its block. targetBlock turns a
 * target and selector into a block, so every kind runs its action the same way.
 */
#include "engine/extras/CCMenuItem.h"

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCLabelAtlas.h"
#include "engine/render/CCLabelTTF.h"
#include "engine/render/CCSprite.h"
#include "platform/foundation/Collections.h"

namespace cb {

namespace {
// Pressing a label item scales it over 0.1 s to 1.2 times its resting scale, so a scale of 1
// becomes 1.2.
constexpr float kZoomDuration = 0.1f;
constexpr float kZoomFactor = 1.2f;
}  // namespace

// ---- base -----------------------------------------------------------------------

CCMenuItem* CCMenuItem::itemWithTarget(Object* target, SelObject selector) {
  return createAutoreleased<CCMenuItem>([&](CCMenuItem* i) { return i->initWithTarget(target, selector); });
}

CCMenuItem* CCMenuItem::itemWithBlock(Block block) {
  return createAutoreleased<CCMenuItem>([&](CCMenuItem* i) { return i->initWithBlock(std::move(block)); });
}

// Without a block, activate does nothing.
bool CCMenuItem::init() { return initWithBlock(nullptr); }

CCMenuItem::Block CCMenuItem::targetBlock(Object* target, SelObject selector) {
  // Returns an empty block when either part is missing. Otherwise the block captures the target as
  // a plain pointer, so the target must outlive the item or the block must be replaced.
  if (!target || !selector) return nullptr;
  return [target, selector](Object* sender) { selector(target, sender); };
}

bool CCMenuItem::initWithTarget(Object* target, SelObject selector) {
  return initWithBlock(targetBlock(target, selector));
}

bool CCMenuItem::initWithBlock(Block block) {
  // The item starts enabled, not selected and anchored at its centre, which is what CCMenu's hit
  // box and the toggle's centring assume.
  if (!CCNode::init()) return false;
  block_ = std::move(block);
  setAnchorPoint(CGPointMake(0.5f, 0.5f));
  isEnabled_ = true;
  isSelected_ = false;
  return true;
}

void CCMenuItem::setTarget(Object* target, SelObject selector) {
  // A missing target or selector clears the action rather than keeping the old one.
  if (!target || !selector) {
    setBlock(nullptr);
    return;
  }
  // Unlike initWithTarget, this block keeps its target alive until the block is
  // replaced or the item cleaned up.
  Ref<Object> retained(target);
  setBlock([retained, selector](Object* sender) { selector(retained.get(), sender); });
}

void CCMenuItem::activate() {
  if (isEnabled_ && block_) {
    Ref<CCMenuItem> alive(this);  // the action may remove the item
    // Runs a copy, so the action can replace block_ through setTarget or cleanup without
    // destroying the function while it is still running.
    Block block = block_;
    block(this);
  }
}

// The box in the parent's space. The position is offset by the anchor fraction of the size, so
// position (100,50), size 80x20 and anchor 0.5 give (60, 40, 80, 20).
CGRect CCMenuItem::rect() const {
  return CGRectMake(position_.x - contentSize_.width * anchorPoint_.x,
                    position_.y - contentSize_.height * anchorPoint_.y, contentSize_.width, contentSize_.height);
}

void CCMenuItem::cleanup() {
  // Dropping the block also releases a target that setTarget kept alive.
  block_ = nullptr;
  CCNode::cleanup();
}

// ---- label item -----------------------------------------------------------------

CCMenuItemLabel* CCMenuItemLabel::itemWithLabel(CCNode* label) { return itemWithLabel(label, Block()); }

CCMenuItemLabel* CCMenuItemLabel::itemWithLabel(CCNode* label, Object* target, SelObject selector) {
  return createAutoreleased<CCMenuItemLabel>(
      [&](CCMenuItemLabel* i) { return i->initWithLabel(label, target, selector); });
}

CCMenuItemLabel* CCMenuItemLabel::itemWithLabel(CCNode* label, Block block) {
  return createAutoreleased<CCMenuItemLabel>(
      [&](CCMenuItemLabel* i) { return i->initWithLabel(label, std::move(block)); });
}

bool CCMenuItemLabel::initWithLabel(CCNode* label, Object* target, SelObject selector) {
  return initWithLabel(label, targetBlock(target, selector));
}

bool CCMenuItemLabel::initWithLabel(CCNode* label, Block block) {
  if (!initWithBlock(std::move(block))) return false;
  // Disabled labels are tinted grey 126, and colorBackup_ starts white until a disable saves the
  // real color.
  originalScale_ = 1;
  colorBackup_ = ccc3(255, 255, 255);
  disabledColor_ = ccc3(126, 126, 126);
  setLabel(label);
  return true;
}

void CCMenuItemLabel::setLabel(CCNode* label) {
  // Setting the same label again changes nothing. Otherwise the old label is removed with cleanup.
  if (label == label_) return;
  if (label_) removeChild(label_, true);
  label_ = label;
  if (!label) return;
  addChild(label);
  // The label is anchored at its bottom-left, so it fills the item's content box while the item
  // itself stays anchored at its centre.
  label->setAnchorPoint(CGPointMake(0, 0));
  setContentSize(label->contentSize());
}

void CCMenuItemLabel::setString(const std::string& string) {
  // Labels that do not implement CCLabelProtocol keep their text, but the item still resizes to
  // the label.
  if (auto* text = dynamic_cast<CCLabelProtocol*>(label_)) text->setString(string);
  if (label_) setContentSize(label_->contentSize());
}

void CCMenuItemLabel::activate() {
  if (!isEnabled_) return;
  // Stops any zoom and puts back the resting scale before running the action, so the action sees
  // the item at rest.
  stopAllActions();
  setScale(originalScale_);
  CCMenuItem::activate();
}

void CCMenuItemLabel::selected() {
  if (!isEnabled_) return;
  CCMenuItem::selected();
  // While the zoom runs the scale is on its way: keep the one saved before it.
  if (CCAction* zoom = getActionByTag(kZoomActionTag))
    stopAction(zoom);
  else
    originalScale_ = scale();
  // Scales from the saved resting scale, so a press that begins during the zoom back still ends at
  // 1.2 times the resting scale, not more.
  CCAction* zoomIn = CCScaleTo::actionWithDuration(kZoomDuration, originalScale_ * kZoomFactor);
  zoomIn->setTag(kZoomActionTag);
  runAction(zoomIn);
}

void CCMenuItemLabel::unselected() {
  if (!isEnabled_) return;
  CCMenuItem::unselected();
  // Replaces any running zoom-in with a zoom back to the scale saved in selected().
  stopActionByTag(kZoomActionTag);
  CCAction* zoomOut = CCScaleTo::actionWithDuration(kZoomDuration, originalScale_);
  zoomOut->setTag(kZoomActionTag);
  runAction(zoomOut);
}

void CCMenuItemLabel::setIsEnabled(bool enabled) {
  // Acts only on a real change, so disabling twice does not overwrite the saved color with the
  // grey. When rgba() gives nothing, only the flag changes.
  if (isEnabled_ != enabled) {
    if (CCRGBAProtocol* c = rgba()) {
      if (enabled) {
        c->setColor(colorBackup_);
      } else {
        colorBackup_ = c->color();
        c->setColor(disabledColor_);
      }
    }
  }
  CCMenuItem::setIsEnabled(enabled);
}

void CCMenuItemLabel::setOpacity(GLubyte opacity) {
  if (CCRGBAProtocol* c = rgba()) c->setOpacity(opacity);
}
// A label without color support reads as opacity 0 and color black.
GLubyte CCMenuItemLabel::opacity() const { return rgba() ? rgba()->opacity() : 0; }
void CCMenuItemLabel::setColor(const ccColor3B& color) {
  if (CCRGBAProtocol* c = rgba()) c->setColor(color);
}
ccColor3B CCMenuItemLabel::color() const { return rgba() ? rgba()->color() : ccc3(0, 0, 0); }

// ---- character-map and font items ---------------------------------------------------

CCMenuItemAtlasFont* CCMenuItemAtlasFont::itemWithString(const std::string& value, const std::string& charMapFile,
                                                         unsigned itemWidth, unsigned itemHeight,
                                                         unsigned startCharMap, Block block) {
  return createAutoreleased<CCMenuItemAtlasFont>([&](CCMenuItemAtlasFont* i) {
    return i->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap, std::move(block));
  });
}

bool CCMenuItemAtlasFont::initWithString(const std::string& value, const std::string& charMapFile,
                                         unsigned itemWidth, unsigned itemHeight, unsigned startCharMap,
                                         Block block) {
  CCLabelAtlas* label = CCLabelAtlas::labelWithString(value, charMapFile, itemWidth, itemHeight, startCharMap);
  // A label that cannot be made fails the init.
  return label && initWithLabel(label, std::move(block));
}

namespace {
// The class-wide defaults new font items start from.
unsigned gFontSize = 32;
// A function-local static, built on its first call, so it exists even when another static's
// initializer asks for it.
std::string& defaultFontName() {
  static std::string name = "Marker Felt";
  return name;
}
}  // namespace

// Changes only items made afterwards, because each item copies the default into its own fontSize_
// when it is built.
void CCMenuItemFont::setFontSize(unsigned size) { gFontSize = size; }
unsigned CCMenuItemFont::fontSize() { return gFontSize; }
void CCMenuItemFont::setFontName(const std::string& name) { defaultFontName() = name; }
const std::string& CCMenuItemFont::fontName() { return defaultFontName(); }

CCMenuItemFont* CCMenuItemFont::itemWithString(const std::string& value, Block block) {
  return createAutoreleased<CCMenuItemFont>(
      [&](CCMenuItemFont* i) { return i->initWithString(value, std::move(block)); });
}

CCMenuItemFont* CCMenuItemFont::itemWithString(const std::string& value, Object* target, SelObject selector) {
  return itemWithString(value, targetBlock(target, selector));
}

bool CCMenuItemFont::initWithString(const std::string& value, Block block) {
  // Copies the class-wide defaults into this item, so the item-level setters below can change it
  // alone.
  fontName_ = defaultFontName();
  fontSize_ = gFontSize;
  CCLabelTTF* label = CCLabelTTF::labelWithString(value, fontName_, static_cast<float>(fontSize_));
  return label && initWithLabel(label, std::move(block));
}

void CCMenuItemFont::setItemFontSize(unsigned size) {
  fontSize_ = size;
  recreateLabel();
}

void CCMenuItemFont::setItemFontName(const std::string& name) {
  fontName_ = name;
  recreateLabel();
}

// Builds a new TTF label with the old text, or with empty text if the old label had no string, and
// swaps it in through setLabel, which also resizes the item. If the new label cannot be made, the
// old one stays.
void CCMenuItemFont::recreateLabel() {
  auto* text = dynamic_cast<CCLabelProtocol*>(label_);
  CCLabelTTF* label = CCLabelTTF::labelWithString(text ? text->string() : "", fontName_, static_cast<float>(fontSize_));
  if (label) setLabel(label);
}

// ---- sprite and image items -------------------------------------------------------

CCMenuItemSprite* CCMenuItemSprite::itemWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                         Block block) {
  return createAutoreleased<CCMenuItemSprite>(
      [&](CCMenuItemSprite* i) { return i->initWithNormalSprite(normal, selected, disabled, std::move(block)); });
}

CCMenuItemSprite* CCMenuItemSprite::itemWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                         Object* target, SelObject selector) {
  return itemWithNormalSprite(normal, selected, disabled, targetBlock(target, selector));
}

bool CCMenuItemSprite::initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Block block) {
  if (!initWithBlock(std::move(block))) return false;
  setNormalImage(normal);
  setSelectedImage(selected);
  setDisabledImage(disabled);
  // The item takes its size from the normal image. With no normal image it keeps the size it had.
  if (normalImage_) setContentSize(normalImage_->contentSize());
  return true;
}

// slot refers to one of the three image members. The new image is anchored at its bottom-left, the
// old one is removed with cleanup, and a nullptr image leaves the slot empty.
void CCMenuItemSprite::replaceImage(CCNode*& slot, CCNode* image) {
  if (image == slot) return;
  if (image) image->setAnchorPoint(CGPointMake(0, 0));
  if (slot) removeChild(slot, true);
  slot = image;
  if (image) addChild(image);
}

void CCMenuItemSprite::setNormalImage(CCNode* image) {
  if (image == normalImage_) return;
  replaceImage(normalImage_, image);
  if (image) setContentSize(image->contentSize());
  updateImagesVisibility();
}

void CCMenuItemSprite::setSelectedImage(CCNode* image) {
  if (image == selectedImage_) return;
  replaceImage(selectedImage_, image);
  updateImagesVisibility();
}

void CCMenuItemSprite::setDisabledImage(CCNode* image) {
  if (image == disabledImage_) return;
  replaceImage(disabledImage_, image);
  updateImagesVisibility();
}

// Missing images are skipped, so each state works with any subset of the three.
static void show(CCNode* node, bool visible) {
  if (node) node->setVisible(visible);
}

void CCMenuItemSprite::selected() {
  CCMenuItem::selected();
  // Without a selected image, a pressed item goes on showing its normal one.
  if (selectedImage_) {
    show(normalImage_, false);
    show(selectedImage_, true);
  } else {
    show(normalImage_, true);
  }
  show(disabledImage_, false);
}

void CCMenuItemSprite::unselected() {
  CCMenuItem::unselected();
  show(normalImage_, true);
  show(selectedImage_, false);
  show(disabledImage_, false);
}

void CCMenuItemSprite::setIsEnabled(bool enabled) {
  if (enabled == isEnabled_) return;
  CCMenuItem::setIsEnabled(enabled);
  updateImagesVisibility();
}

// A disabled item shows its disabled image when it has one. Otherwise it falls back to the normal
// image, for example to an ordinary button that only stops reacting.
void CCMenuItemSprite::updateImagesVisibility() {
  if (isEnabled_) {
    show(normalImage_, true);
    show(selectedImage_, false);
    show(disabledImage_, false);
  } else if (disabledImage_) {
    show(normalImage_, false);
    show(selectedImage_, false);
    show(disabledImage_, true);
  } else {
    show(normalImage_, true);
    show(selectedImage_, false);
  }
}

void CCMenuItemSprite::setOpacity(GLubyte opacity) {
  // Applies to every image that implements CCRGBAProtocol. Empty slots give nullptr from
  // dynamic_cast and are skipped.
  for (CCNode* image : {normalImage_, selectedImage_, disabledImage_})
    if (auto* c = dynamic_cast<CCRGBAProtocol*>(image)) c->setOpacity(opacity);
}

GLubyte CCMenuItemSprite::opacity() const {
  // Reads only the normal image, so a missing normal image reads as 0 even when the other images
  // exist.
  auto* c = dynamic_cast<CCRGBAProtocol*>(normalImage_);
  return c ? c->opacity() : 0;
}

void CCMenuItemSprite::setColor(const ccColor3B& color) {
  for (CCNode* image : {normalImage_, selectedImage_, disabledImage_})
    if (auto* c = dynamic_cast<CCRGBAProtocol*>(image)) c->setColor(color);
}

ccColor3B CCMenuItemSprite::color() const {
  auto* c = dynamic_cast<CCRGBAProtocol*>(normalImage_);
  return c ? c->color() : ccc3(0, 0, 0);
}

CCMenuItemImage* CCMenuItemImage::itemWithNormalImage(const std::string& normal, const std::string& selected,
                                                      const std::string& disabled, Block block) {
  return createAutoreleased<CCMenuItemImage>(
      [&](CCMenuItemImage* i) { return i->initWithNormalImage(normal, selected, disabled, std::move(block)); });
}

bool CCMenuItemImage::initWithNormalImage(const std::string& normal, const std::string& selected,
                                          const std::string& disabled, Block block) {
  CCNode* normalSprite = CCSprite::spriteWithFile(normal);
  // An empty file name means that image is not used. The normal image is always requested.
  CCNode* selectedSprite = selected.empty() ? nullptr : CCSprite::spriteWithFile(selected);
  CCNode* disabledSprite = disabled.empty() ? nullptr : CCSprite::spriteWithFile(disabled);
  return initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, std::move(block));
}

// Each frame becomes a new sprite, and setNormalImage also resizes the item to it.
void CCMenuItemImage::setNormalSpriteFrame(CCSpriteFrame* frame) { setNormalImage(CCSprite::spriteWithSpriteFrame(frame)); }
void CCMenuItemImage::setSelectedSpriteFrame(CCSpriteFrame* frame) {
  setSelectedImage(CCSprite::spriteWithSpriteFrame(frame));
}
void CCMenuItemImage::setDisabledSpriteFrame(CCSpriteFrame* frame) {
  setDisabledImage(CCSprite::spriteWithSpriteFrame(frame));
}

// ---- toggle ---------------------------------------------------------------------

CCMenuItemToggle* CCMenuItemToggle::itemWithItems(std::initializer_list<CCMenuItem*> items, Block block) {
  Array* array = Array::arrayWithCapacity(2);
  for (CCMenuItem* item : items)
    if (item) array->addObject(item);
  return createAutoreleased<CCMenuItemToggle>(
      [&](CCMenuItemToggle* t) { return t->initWithItems(array, std::move(block)); });
}

CCMenuItemToggle* CCMenuItemToggle::itemWithTarget(Object* target, SelObject selector,
                                                   std::initializer_list<CCMenuItem*> items) {
  return itemWithItems(items, targetBlock(target, selector));
}

bool CCMenuItemToggle::initWithItems(Array* items, Block block) {
  // A toggle always shows one of its items.
  if (!items || items->count() == 0) return false;
  if (!initWithBlock(std::move(block))) return false;
  subItems_ = Ref<Array>(Array::arrayWithArray(items));
  currentItem_ = nullptr;
  // A value no real index matches, so the setSelectedIndex(0) below is not skipped as a repeat.
  selectedIndex_ = ~0u;
  setSelectedIndex(0);
  return true;
}

void CCMenuItemToggle::setSubItems(Array* items) {
  // An empty or nullptr array is ignored. The item shown and selectedIndex_ stay, and
  // selectedItem() gives nullptr if the index is now past the end.
  if (items && items->count() > 0) subItems_ = Ref<Array>(items);
}

void CCMenuItemToggle::setSelectedIndex(unsigned index) {
  if (index == selectedIndex_ || !subItems_ || index >= subItems_->count()) return;
  selectedIndex_ = index;
  // The old item is removed without cleanup, so its actions and state survive until it is shown
  // again.
  if (currentItem_) currentItem_->removeFromParentAndCleanup(false);
  auto* item = static_cast<CCMenuItem*>(subItems_->objectAtIndex(index));
  addChild(item, 0);
  currentItem_ = item;
  const CGSize s = item->contentSize();
  // The toggle takes the size of the shown item and centres it. Sub-items are anchored at their
  // centre, so an 80x20 item placed at (40,10) covers the toggle's box exactly.
  setContentSize(s);
  item->setPosition(CGPointMake(s.width / 2, s.height / 2));
}

CCMenuItem* CCMenuItemToggle::selectedItem() const {
  if (!subItems_ || selectedIndex_ >= subItems_->count()) return nullptr;
  return static_cast<CCMenuItem*>(subItems_->objectAtIndex(selectedIndex_));
}

void CCMenuItemToggle::selected() {
  CCMenuItem::selected();
  // Passes the highlight to the shown sub-item, for example to zoom a label item inside the
  // toggle.
  if (CCMenuItem* item = selectedItem()) item->selected();
}

void CCMenuItemToggle::unselected() {
  CCMenuItem::unselected();
  if (CCMenuItem* item = selectedItem()) item->unselected();
}

void CCMenuItemToggle::activate() {
  if (isEnabled_ && subItems_) {
    // Advances before the block runs, so the block sees the new index. With 3 items, index 2 wraps
    // to 0.
    setSelectedIndex(static_cast<unsigned>((selectedIndex_ + 1) % subItems_->count()));
  }
  CCMenuItem::activate();
}

void CCMenuItemToggle::setIsEnabled(bool enabled) {
  if (enabled == isEnabled_) return;
  CCMenuItem::setIsEnabled(enabled);
  // Every sub-item changes, including the hidden ones, so the next one shown matches the toggle.
  for (size_t i = 0; i < subItems_->count(); ++i) static_cast<CCMenuItem*>(subItems_->objectAtIndex(i))->setIsEnabled(enabled);
}

void CCMenuItemToggle::setOpacity(GLubyte opacity) {
  // The value is kept and applied to every sub-item that supports it, shown or not.
  opacity_ = opacity;
  for (size_t i = 0; i < subItems_->count(); ++i)
    if (auto* c = dynamic_cast<CCRGBAProtocol*>(subItems_->objectAtIndex(i))) c->setOpacity(opacity);
}

void CCMenuItemToggle::setColor(const ccColor3B& color) {
  color_ = color;
  for (size_t i = 0; i < subItems_->count(); ++i)
    if (auto* c = dynamic_cast<CCRGBAProtocol*>(subItems_->objectAtIndex(i))) c->setColor(color);
}

}  // namespace cb
