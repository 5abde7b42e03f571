// A layer of menu items that tracks one touch at a time: the item under the
// finger is highlighted, and lifting the finger on it fires its action. Also
// the layer multiplex, which shows one of several layers.
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/extras/CCMenuItem.h"
#include "engine/scene/CCLayer.h"

namespace cb {

enum tCCMenuState {
  kCCMenuStateWaiting = 0,
  kCCMenuStateTrackingTouch = 1,
};

inline constexpr int kCCMenuTouchPriority = -128;

class CCMenu : public CCLayer, public CCRGBAProtocol {
  CB_OBJECT(CCMenu)
 public:
  static CCMenu* menuWithItems(std::initializer_list<CCMenuItem*> items);
  static CCMenu* menuWithArray(Array* items);
  bool init() override;  // no items
  virtual bool initWithArray(Array* items);

  using CCLayer::addChild;
  void onExit() override;
  void registerWithTouchDispatcher() override;
  void setHandlerPriority(int priority);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchCancelled(CCTouch* touch, CCTouchEvent* event) override;
  int implementedTargetedTouchSelectors() const override;
  CCMenuItem* itemForTouch(CCTouch* touch);

  void alignItemsVertically();
  void alignItemsVerticallyWithPadding(float padding);
  void alignItemsHorizontally();
  void alignItemsHorizontallyWithPadding(float padding);
  // Items per row, top row first; the counts must cover the items exactly.
  void alignItemsInColumns(const std::vector<unsigned>& columns);
  // Items per column, left column first; the counts must cover the items exactly.
  void alignItemsInRows(const std::vector<unsigned>& rows);

  void setOpacity(GLubyte opacity) override;
  GLubyte opacity() const override { return opacity_; }
  void setColor(const ccColor3B& color) override;
  ccColor3B color() const override { return color_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  tCCMenuState state() const { return state_; }
  CCMenuItem* selectedItem() const { return selectedItem_; }

 private:
  tCCMenuState state_ = kCCMenuStateWaiting;
  CCMenuItem* selectedItem_ = nullptr;  // one of the children
  GLubyte opacity_ = 0;
  ccColor3B color_{0, 0, 0};
  bool enabled_ = false;
};

class CCLayerMultiplex : public CCLayer {
  CB_OBJECT(CCLayerMultiplex)
 public:
  static CCLayerMultiplex* layerWithLayers(std::initializer_list<CCLayer*> layers);
  bool initWithLayers(std::initializer_list<CCLayer*> layers);
  // An index past the layers, or a released slot, changes nothing.
  void switchTo(unsigned n);
  // As switchTo, and the multiplex lets go of the layer shown before.
  void switchToAndReleaseMe(unsigned n);
  unsigned enabledLayer() const { return enabledLayer_; }
  Array* layers() const { return layers_.get(); }

 private:
  CCLayer* layerAt(unsigned n) const;
  unsigned enabledLayer_ = 0;
  Ref<Array> layers_;
};

}  // namespace cb
