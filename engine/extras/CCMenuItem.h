// Menu items: a bare item with an action, label items (any label, the
// character-map and system-font kinds), sprite and image items with normal,
// selected and disabled pictures, and a toggle that cycles through sub-items.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"

namespace cb {

// Declares the menu item classes: a base item with enabled and selected flags and an action held
// as a std::function, label items that pass colour and opacity through to a label child, sprite
// and image items with three image slots, and a toggle that switches among sub-items. Each target
// and selector factory or setter sits beside a Block overload, and the older "From" names only
// forward to the "With" names, moving the block along. Subclasses override the virtual selected,
// unselected, setIsEnabled and activate to add their own look on top of the base flags.
// CCSpriteFrame is only forward-declared because it is used here only through pointers.
class CCSpriteFrame;

// Base item whose state is an action block plus the enabled and selected flags; the virtual hooks
// let subclasses react to presses and enable changes.
class CCMenuItem : public CCNode {
  CB_OBJECT(CCMenuItem)
 public:
  using Block = std::function<void(Object* sender)>;

  // Factories come in pairs: one takes a target and selector, the other takes a ready-made Block.
  static CCMenuItem* itemWithTarget(Object* target, SelObject selector);
  static CCMenuItem* itemWithBlock(Block block);
  bool init() override;  // no action
  bool initWithTarget(Object* target, SelObject selector);
  virtual bool initWithBlock(Block block);

  // The target is retained by the block (initWithTarget does not retain it).
  void setTarget(Object* target, SelObject selector);
  // Replaces any earlier action outright; the block is moved in, not copied.
  void setBlock(Block block) { block_ = std::move(block); }
  virtual void activate();
  // The base versions only flip the flag; the label, sprite and toggle subclasses override them.
  virtual void selected() { isSelected_ = true; }
  virtual void unselected() { isSelected_ = false; }
  virtual void setIsEnabled(bool enabled) { isEnabled_ = enabled; }
  bool isEnabled() const { return isEnabled_; }
  bool isSelected() const { return isSelected_; }
  CGRect rect() const;
  void cleanup() override;

 protected:
  // Returns a Block made from a target and selector pair, so both kinds of action end up stored in
  // block_.
  static Block targetBlock(Object* target, SelObject selector);
  Block block_;
  // Defaults to false, so an item counts as enabled only once setIsEnabled(true) or an init sets
  // it.
  bool isEnabled_ = false;
  bool isSelected_ = false;
};

// Label item: the label is stored as a plain CCNode, and the colour and opacity calls reach it
// through rgba().
class CCMenuItemLabel : public CCMenuItem, public CCRGBAProtocol {
  CB_OBJECT(CCMenuItemLabel)
 public:
  // The zoom while pressed runs under this tag.
  static constexpr int kZoomActionTag = static_cast<int>(0xC0C05002u);

  // The label must be a CCLabelProtocol and CCRGBAProtocol node.
  static CCMenuItemLabel* itemWithLabel(CCNode* label);
  // Same choice of target and selector or Block as the base factories.
  static CCMenuItemLabel* itemWithLabel(CCNode* label, Object* target, SelObject selector);
  static CCMenuItemLabel* itemWithLabel(CCNode* label, Block block);
  bool initWithLabel(CCNode* label, Object* target, SelObject selector);
  virtual bool initWithLabel(CCNode* label, Block block);

  CCNode* label() const { return label_; }
  void setLabel(CCNode* label);
  void setString(const std::string& string);
  void activate() override;
  void selected() override;
  void unselected() override;
  void setIsEnabled(bool enabled) override;
  void setOpacity(GLubyte opacity) override;
  GLubyte opacity() const override;
  void setColor(const ccColor3B& color) override;
  ccColor3B color() const override;
  ccColor3B disabledColor() const { return disabledColor_; }
  void setDisabledColor(const ccColor3B& color) { disabledColor_ = color; }

 protected:
  // dynamic_cast yields nullptr when label_ is null or does not implement CCRGBAProtocol, so
  // callers must check the result.
  CCRGBAProtocol* rgba() const { return dynamic_cast<CCRGBAProtocol*>(label_); }
  // Raw pointer; this field does not own the label.
  CCNode* label_ = nullptr;  // a child
  // Defaults to white.
  ccColor3B colorBackup_{255, 255, 255};
  // Mid grey by default; changeable through setDisabledColor.
  ccColor3B disabledColor_{126, 126, 126};
  float originalScale_ = 1;
};

// Label item built from a character-map image with fixed cell width and height and a starting
// character; the block is optional.
class CCMenuItemAtlasFont : public CCMenuItemLabel {
  CB_OBJECT(CCMenuItemAtlasFont)
 public:
  static CCMenuItemAtlasFont* itemWithString(const std::string& value, const std::string& charMapFile,
                                             unsigned itemWidth, unsigned itemHeight, unsigned startCharMap,
                                             Block block = nullptr);
  bool initWithString(const std::string& value, const std::string& charMapFile, unsigned itemWidth,
                      unsigned itemHeight, unsigned startCharMap, Block block);
  // Older names.
  static CCMenuItemAtlasFont* itemFromString(const std::string& value, const std::string& charMapFile,
                                             unsigned itemWidth, unsigned itemHeight, unsigned startCharMap,
                                             Block block = nullptr) {
    // The block is moved through so the std::function is not copied again.
    return itemWithString(value, charMapFile, itemWidth, itemHeight, startCharMap, std::move(block));
  }
  bool initFromString(const std::string& value, const std::string& charMapFile, unsigned itemWidth,
                      unsigned itemHeight, unsigned startCharMap, Block block) {
    return initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap, std::move(block));
  }
};

// Font label item: the static font name and size are shared by the whole class, while fontSize_
// and fontName_ hold this item's own values.
class CCMenuItemFont : public CCMenuItemLabel {
  CB_OBJECT(CCMenuItemFont)
 public:
  static void setFontSize(unsigned size);
  static unsigned fontSize();
  static void setFontName(const std::string& name);
  static const std::string& fontName();

  static CCMenuItemFont* itemWithString(const std::string& value, Block block = nullptr);
  static CCMenuItemFont* itemWithString(const std::string& value, Object* target, SelObject selector);
  bool initWithString(const std::string& value, Block block);
  // Older names.
  static CCMenuItemFont* itemFromString(const std::string& value, Block block = nullptr) {
    return itemWithString(value, std::move(block));
  }
  static CCMenuItemFont* itemFromString(const std::string& value, Object* target, SelObject selector) {
    return itemWithString(value, target, selector);
  }
  bool initFromString(const std::string& value, Block block) { return initWithString(value, std::move(block)); }

  void setItemFontSize(unsigned size);
  unsigned itemFontSize() const { return fontSize_; }
  void setItemFontName(const std::string& name);
  const std::string& itemFontName() const { return fontName_; }
  void recreateLabel();

 private:
  // Zero until a size is set for this item.
  unsigned fontSize_ = 0;
  std::string fontName_;
};

// Item drawn from up to three image nodes for the normal, selected and disabled states.
class CCMenuItemSprite : public CCMenuItem, public CCRGBAProtocol {
  CB_OBJECT(CCMenuItemSprite)
 public:
  // The disabled image and the block are optional and default to nullptr.
  static CCMenuItemSprite* itemWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled = nullptr,
                                                Block block = nullptr);
  static CCMenuItemSprite* itemWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                Object* target, SelObject selector);
  virtual bool initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Block block);
  // Older names.
  static CCMenuItemSprite* itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled = nullptr,
                                                Block block = nullptr) {
    return itemWithNormalSprite(normal, selected, disabled, std::move(block));
  }
  static CCMenuItemSprite* itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                Object* target, SelObject selector) {
    return itemWithNormalSprite(normal, selected, disabled, target, selector);
  }
  bool initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, Block block) {
    return initWithNormalSprite(normal, selected, disabled, std::move(block));
  }

  CCNode* normalImage() const { return normalImage_; }
  CCNode* selectedImage() const { return selectedImage_; }
  CCNode* disabledImage() const { return disabledImage_; }
  void setNormalImage(CCNode* image);
  void setSelectedImage(CCNode* image);
  void setDisabledImage(CCNode* image);
  void selected() override;
  void unselected() override;
  void setIsEnabled(bool enabled) override;
  void updateImagesVisibility();
  void setOpacity(GLubyte opacity) override;
  GLubyte opacity() const override;
  void setColor(const ccColor3B& color) override;
  ccColor3B color() const override;

 protected:
  // Takes the slot by reference, so one helper can rewrite whichever of the three image fields is
  // passed.
  void replaceImage(CCNode*& slot, CCNode* image);
  // Raw pointers; these fields do not own the images.
  CCNode* normalImage_ = nullptr;  // the children own the images
  CCNode* selectedImage_ = nullptr;
  CCNode* disabledImage_ = nullptr;
};

// Sprite item whose images are given by file names or sprite frames instead of ready-made nodes.
class CCMenuItemImage : public CCMenuItemSprite {
  CB_OBJECT(CCMenuItemImage)
 public:
  // Empty names leave the selected or disabled image out.
  static CCMenuItemImage* itemWithNormalImage(const std::string& normal, const std::string& selected,
                                              const std::string& disabled = "", Block block = nullptr);
  // Per the comment above, an empty selected or disabled name leaves that slot out.
  bool initWithNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                           Block block);
  // Older names.
  static CCMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                              const std::string& disabled = "", Block block = nullptr) {
    return itemWithNormalImage(normal, selected, disabled, std::move(block));
  }
  bool initFromNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                           Block block) {
    return initWithNormalImage(normal, selected, disabled, std::move(block));
  }
  void setNormalSpriteFrame(CCSpriteFrame* frame);
  void setSelectedSpriteFrame(CCSpriteFrame* frame);
  void setDisabledSpriteFrame(CCSpriteFrame* frame);
};

// Item that holds a list of sub-items and shows one of them at a time.
class CCMenuItemToggle : public CCMenuItem, public CCRGBAProtocol {
  CB_OBJECT(CCMenuItemToggle)
 public:
  // The factories take an initializer list, while initWithItems takes an Array.
  static CCMenuItemToggle* itemWithItems(std::initializer_list<CCMenuItem*> items, Block block = nullptr);
  static CCMenuItemToggle* itemWithTarget(Object* target, SelObject selector,
                                          std::initializer_list<CCMenuItem*> items);
  bool initWithItems(Array* items, Block block);

  unsigned selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(unsigned index);
  CCMenuItem* selectedItem() const;
  void selected() override;
  void unselected() override;
  // Advances to the next sub-item before the action runs.
  void activate() override;
  void setIsEnabled(bool enabled) override;
  void setOpacity(GLubyte opacity) override;
  // Returns the stored opacity_, not a value read from a sub-item.
  GLubyte opacity() const override { return opacity_; }
  void setColor(const ccColor3B& color) override;
  ccColor3B color() const override { return color_; }
  CCMenuItem* currentItem() const { return currentItem_; }
  // Returns the raw pointer; subItems_ keeps ownership.
  Array* subItems() const { return subItems_.get(); }
  void setSubItems(Array* items);

 private:
  // Starts at ~0u, the largest unsigned value, which matches no valid index into subItems_.
  unsigned selectedIndex_ = ~0u;
  Ref<Array> subItems_;
  // Opacity 0 and black until setOpacity or setColor stores other values.
  GLubyte opacity_ = 0;
  ccColor3B color_{0, 0, 0};
  // Raw pointer to the child currently shown.
  CCMenuItem* currentItem_ = nullptr;  // a child
};

}  // namespace cb
