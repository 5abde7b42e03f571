// The lounge, the last panel before a run: the bead and ingredient windows,
// the gold balance, the hovering wings showing the choice, and the back and
// play buttons. Choices go straight into the save records.
#pragma once

#include "engine/base/CCArray.h"
#include "engine/render/CCLabelTTF.h"
#include "game/foundation/TrovAlertLayer.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/frontend/TrovMain.h"
#include "game/world/TrovWingsNode.h"

namespace cb {

class TrovLoungeWindow;
class TrovLoungeWindowItem;

// Implemented by windows. An item calls it once for each completed tap inside its valid rectangle.
class TrovLoungeWindowItemDelegate {
 public:
  virtual ~TrovLoungeWindowItemDelegate() = default;
  virtual void selectedItemFromTrovLoungeWindowItem(TrovLoungeWindowItem* item) = 0;
};

// Implemented by the lounge. Windows report a new bead or ingredient selection, a tap on a locked
// bead, or a tap on an unbought ingredient together with its index.
class TrovLoungeWindowDelegate {
 public:
  virtual ~TrovLoungeWindowDelegate() = default;
  virtual void changeBeadFromTrovLoungeWindow(TrovLoungeWindow* window) = 0;
  virtual void changeIngredientFromTrovLoungeWindow(TrovLoungeWindow* window) = 0;
  virtual void showBeadGuideFromTrovLoungeWindow(TrovLoungeWindow* window) = 0;
  virtual void purchasingIngredientFromTrovLoungeWindow(TrovLoungeWindow* window, unsigned index) = 0;
};

// One selectable icon; its tag is its index in the window.
class TrovLoungeWindowItem : public TrovSprite {
  CB_OBJECT(TrovLoungeWindowItem)
 public:
  // kBead selects bead frames and the bead subclass, and the factory treats any other value as an
  // ingredient.
  enum Type : unsigned { kBead = 0, kIngredient = 1 };
  // The opacity of a disabled icon, out of 255.
  static constexpr GLubyte kDisabledOpacity = 100;

  static TrovLoungeWindowItem* itemWithType(unsigned type, unsigned index);
  ~TrovLoungeWindowItem() override { delegate_ = nullptr; }
  virtual bool initWithType(unsigned type, unsigned index);

  TrovLoungeWindowItemDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovLoungeWindowItemDelegate* d) { delegate_ = d; }
  virtual void setEnabled(bool enabled, bool used);
  // Stored inverted: touches are refused while this flag is true.
  void enableTouch(bool enable) { mIsDisabledTouch_ = !enable; }
  void setHighlight(bool highlight);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  CCSprite* mItem() const { return mItem_.get(); }
  CCSprite* mHighlightItem() const { return mHighlightItem_.get(); }
  CCSprite* mNewIcon() const { return mNewIcon_.get(); }
  bool mIsDisabledTouch() const { return mIsDisabledTouch_; }
  const CGRect& mValidRect() const { return mValidRect_; }

 protected:
  bool inside(CCTouch* touch);

  TrovLoungeWindowItemDelegate* delegate_ = nullptr;  // not retained
  // mItem_ is the icon and mHighlightItem_ is the additive copy flashed on a tap. mNewIcon_ may be
  // null.
  Ref<CCSprite> mItem_, mHighlightItem_, mNewIcon_;
  bool mIsDisabledTouch_ = false;
  // The touch area in the item's own node space, centred on its position. It stays zero in the
  // base init, and each subclass init sets it.
  CGRect mValidRect_ = CGRectZero;
};

class TrovLoungeBeadsItem : public TrovLoungeWindowItem {
  CB_OBJECT(TrovLoungeBeadsItem)
 public:
  bool initWithType(unsigned type, unsigned index) override;
};

class TrovLoungeIngredientsItem : public TrovLoungeWindowItem {
  CB_OBJECT(TrovLoungeIngredientsItem)
 public:
  bool initWithType(unsigned type, unsigned index) override;
  void setEnabled(bool enabled, bool used) override;
  CCSprite* mGold() const { return mGold_.get(); }

 private:
  // Shown while the ingredient is unbought. May be null if its frame is missing.
  Ref<CCSprite> mGold_;
};

// A framed window of items with the name and description of the current one.
class TrovLoungeWindow : public TrovSprite, public TrovLoungeWindowItemDelegate {
  CB_OBJECT(TrovLoungeWindow)
 public:
  ~TrovLoungeWindow() override { delegate_ = nullptr; }
  bool init() override;
  TrovLoungeWindowDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovLoungeWindowDelegate* d) { delegate_ = d; }
  void moveCheckAtIndex(unsigned index);
  void enableTouch(bool enable);
  // The base window ignores taps, and the bead and ingredient windows override this.
  void selectedItemFromTrovLoungeWindowItem(TrovLoungeWindowItem*) override {}
  // Only the ingredient window refreshes after a purchase, and the base does nothing.
  virtual void updateSelectedItem() {}

  CCArray* mItems() const { return mItems_.get(); }
  CCLabelTTF* mLabel() const { return mLabel_.get(); }
  CCLabelTTF* mSubLabel() const { return mSubLabel_.get(); }
  CCSprite* mCheck() const { return mCheck_.get(); }
  TrovLoungeWindowItem* itemAt(unsigned index) const;

 protected:
  TrovLoungeWindowDelegate* delegate_ = nullptr;  // not retained
  // Holds the items in index order, so each item's position in the array equals its tag.
  Ref<CCArray> mItems_;
  // mLabel_ shows the current item's name, and mSubLabel_ shows its ability or its height bonus.
  Ref<CCLabelTTF> mLabel_, mSubLabel_;
  // Moved onto the selected item by moveCheckAtIndex.
  Ref<CCSprite> mCheck_;
};

class TrovLoungeBeads : public TrovLoungeWindow {
  CB_OBJECT(TrovLoungeBeads)
 public:
  static TrovLoungeBeads* node() { return createAutoreleased<TrovLoungeBeads>(); }
  bool init() override;
  void selectedItemFromTrovLoungeWindowItem(TrovLoungeWindowItem* item) override;
  void changeSignalAtIndex(unsigned index);
  void changeGuideAtIndex(unsigned index);
  CCArray* mSignals() const { return mSignals_.get(); }

 private:
  // The signal sprites that loaded, at most three, with at most one visible.
  Ref<CCArray> mSignals_;
};

class TrovLoungeIngredients : public TrovLoungeWindow {
  CB_OBJECT(TrovLoungeIngredients)
 public:
  static TrovLoungeIngredients* node() { return createAutoreleased<TrovLoungeIngredients>(); }
  bool init() override;
  void updateSelectedItem() override;
  void selectedItemFromTrovLoungeWindowItem(TrovLoungeWindowItem* item) override;
  void changeGuideWithName(const std::string& name, int addingHeight);
};

class TrovLounge : public TrovLayer,
                   public TrovRoundButtonDelegate,
                   public TrovLoungeWindowDelegate,
                   public TrovAlertLayerDelegate {
  CB_OBJECT(TrovLounge)
 public:
  // Tags of the back and play buttons, read in clickedButtonFromTrovRoundButton.
  enum Tag : int { kBack = 7, kPlay = 9 };
  // The wings rise above 165 and sink below 155.
  static constexpr float kHoverHigh = 165, kHoverLow = 155;

  static TrovLounge* node() { return createAutoreleased<TrovLounge>(); }
  ~TrovLounge() override;
  bool init() override;
  void onEnter() override;
  void onExit() override;
  // Runs once per frame between onEnter and onExit to keep the wings hovering.
  void tick(float dt);

  TrovLoungeDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovLoungeDelegate* d) { delegate_ = d; }
  void enableTouch(bool enable);
  void updateGoldLabel();

  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void changeBeadFromTrovLoungeWindow(TrovLoungeWindow* window) override;
  void changeIngredientFromTrovLoungeWindow(TrovLoungeWindow* window) override;
  void showBeadGuideFromTrovLoungeWindow(TrovLoungeWindow* window) override;
  void purchasingIngredientFromTrovLoungeWindow(TrovLoungeWindow* window, unsigned index) override;
  void clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;
  void purchaseIngredientFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;
  void moveStoreFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;

  TrovLoungeBeads* mBeadWindow() const { return mBeadWindow_.get(); }
  TrovLoungeIngredients* mIngredientWindow() const { return mIngredientWindow_.get(); }
  TrovRoundButton* mBackBtn() const { return mBackBtn_.get(); }
  TrovRoundButton* mPlayBtn() const { return mPlayBtn_.get(); }
  CCLabelTTF* mGoldLabel() const { return mGoldLabel_.get(); }
  TrovWings* mWings() const { return mWings_.get(); }
  CCSprite* guide() const { return guide_; }
  // The text the guide line was drawn from.
  const std::string& guideText() const { return guideText_; }

 private:
  // Detaches an alert if it is still a child and always re-enables touch.
  void removeAlert(TrovAlertLayer* alert);

  TrovLoungeDelegate* delegate_ = nullptr;  // not retained
  Ref<TrovLoungeBeads> mBeadWindow_;
  Ref<TrovLoungeIngredients> mIngredientWindow_;
  Ref<TrovRoundButton> mBackBtn_, mPlayBtn_;
  Ref<CCLabelTTF> mGoldLabel_;
  Ref<TrovWings> mWings_;
  // Kept alive only by the child list. Stays null when the guide image cannot be made.
  CCSprite* guide_ = nullptr;  // a child
  // Either the endless-mode record line or the instruction line.
  std::string guideText_;
};

}  // namespace cb
