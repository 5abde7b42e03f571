// The story book: the nine quests as nine pages of a horizontal paging
// scroll. A finger pages; a tap that did not move chooses the page's quest;
// a tap on a page's hint button buys a fortune cookie for that quest.
#pragma once

#include "engine/base/CCArray.h"
#include "game/foundation/TrovAlertLayer.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"
#include "game/frontend/TrovMain.h"

namespace cb {

class TrovStoryHint;

class TrovStoryHintDelegate {
 public:
  virtual ~TrovStoryHintDelegate() = default;
  virtual void storeFromTrovStoryHinCookie(TrovStoryHint* sender) = 0;
  virtual void backFromTrovStoryHintCookie(TrovStoryHint* sender) = 0;
};

class TrovStoryItem : public TrovSprite {
  CB_OBJECT(TrovStoryItem)
 public:
  static constexpr float kTitleSize = 32, kTitleSmallSize = 28, kTitleFitWidth = 220;
  static constexpr float kQuestionSize = 100;

  static TrovStoryItem* itemWithIndex(unsigned index);
  bool initWithIndex(unsigned index);

  void createBossConditions();
  void createRewardWithItem(const TrovStoryEntry& entry);
  void createStarWithItem(const TrovStoryEntry& entry);
  void createHintWithItem(const TrovStoryEntry& entry);
  void highlightHintBtn(bool highlight);
  void openHint();
  void changeTitleColor(ccColor3B color);

  TrovShadowLabel* mTitle() const { return mTitle_.get(); }
  TrovShadowLabel* mHint() const { return mHint_.get(); }
  TrovShadowLabel* mHintDetail() const { return mHintDetail_.get(); }
  CCSprite* mHintIcon() const { return mHintIcon_.get(); }
  CCSprite* mHintBtn() const { return mHintBtn_.get(); }
  CCSprite* mHintBtnHighlight() const { return mHintBtnHighlight_.get(); }
  TrovShadowLabel* mHintBtnTitle() const { return mHintBtnTitle_.get(); }
  TrovShadowLabel* mHintBtnPrice() const { return mHintBtnPrice_.get(); }
  // The dragon page's two condition ticks (nullptr on other pages).
  CCSprite* conditionTick(unsigned row) const { return row < 2 ? ticks_[row].get() : nullptr; }
  TrovShadowLabel* conditionLabel(unsigned row) const { return row < 2 ? conditionLabels_[row].get() : nullptr; }
  // The dragon page's "?" while it is still hidden.
  TrovShadowLabel* question() const { return question_.get(); }
  TrovShadowLabel* rewardValue() const { return rewardValue_.get(); }
  TrovShadowLabel* starValue() const { return starValue_.get(); }
  CCSprite* thumbnail() const { return thumbnail_.get(); }

 private:
  // A caption ("Rewards", "Stars", "Hint") at `at`.
  TrovShadowLabel* heading(const std::string& key, CGPoint at);
  // The value beside a caption.
  TrovShadowLabel* valueLabel(const std::string& text, float size, ccColor3B color, const CGPoint& headingAt);

  Ref<TrovShadowLabel> mTitle_, mHint_, mHintDetail_;
  Ref<CCSprite> mHintIcon_, mHintBtn_, mHintBtnHighlight_;
  Ref<TrovShadowLabel> mHintBtnTitle_, mHintBtnPrice_;
  Ref<CCSprite> ticks_[2];
  Ref<TrovShadowLabel> conditionLabels_[2];
  Ref<TrovShadowLabel> question_, rewardValue_, starValue_;
  Ref<CCSprite> thumbnail_;
};

class TrovStoryScroll : public TrovLayer {
  CB_OBJECT(TrovStoryScroll)
 public:
  static constexpr unsigned kPages = 9;
  static constexpr float kPageWidth = 368;
  static constexpr float kPageY = 183;
  enum Direction : int { kFree = 0, kSettleLeft = 2, kSettleRight = 3 };

  static TrovStoryScroll* node() { return createAutoreleased<TrovStoryScroll>(); }
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;

  // Highlights the hint button under p (YES) or clears the highlight (NO).
  void isHintButtonAtPoint(CGPoint p, bool forHighlight);
  // The page whose story area holds p, or -1.
  int isStoryButtonAtPoint(CGPoint p) const;
  // Page k's two tap areas in the scroll's space.
  static CGRect storyRectOfPage(unsigned k);
  static CGRect hintRectOfPage(unsigned k);
  // Outlines every page's two tap areas.
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  CCArray* mItems() const { return mItems_.get(); }
  TrovStoryItem* item(unsigned k) const;
  int mClickedHintIndex() const { return mClickedHintIndex_; }
  int mDirection() const { return mDirection_; }
  float mXvel() const { return mXvel_; }
  bool mIsDragging() const { return mIsDragging_; }
  void setMIsDragging(bool dragging) { mIsDragging_ = dragging; }
  CGPoint mBackupPos() const { return mBackupPos_; }
  void setMBackupPos(CGPoint p) { mBackupPos_ = p; }
  double mLimitedX() const { return mLimitedX_; }
  void setMLimitedX(double x) { mLimitedX_ = x; }

 private:
  Ref<CCArray> mItems_;
  int mClickedHintIndex_ = -1;
  int mDirection_ = kFree;
  float mLasty_ = 0;
  float mXvel_ = 0;
  bool mIsDragging_ = false;
  CGPoint mBackupPos_ = CGPointZero;
  double mLimitedX_ = 0;
};

class TrovStory : public TrovLayer,
                  public TrovRoundButtonDelegate,
                  public TrovAlertLayerDelegate,
                  public TrovStoryHintDelegate {
  CB_OBJECT(TrovStory)
 public:
  static constexpr int kBack = 7;
  static constexpr int kTurnDistance = 51;

  static TrovStory* node() { return createAutoreleased<TrovStory>(); }
  // Makes the hub find the book ("TrovStory") and the board ("TrovStoryEx").
  static void registerPanels();
  static void unregisterPanels();

  ~TrovStory() override;
  bool init() override;

  TrovStoryDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoryDelegate* d) { delegate_ = d; }
  TrovStoryScroll* mScroll() const { return mScroll_.get(); }
  TrovPage* mPage() const { return mPage_.get(); }
  TrovRoundButton* mBackBtn() const { return mBackBtn_.get(); }
  CCSprite* mGuide() const { return mGuide_.get(); }
  bool mDidDragged() const { return mDidDragged_; }
  // The cookie screen while it is open.
  TrovStoryHint* hintScreen() const;

  void moveToStoryAtIndex(unsigned k);
  void createHintCookie();
  void runStoryAtIndex(unsigned k);
  void hiddenAllObjects(bool hidden);
  void enableTouch(bool enable);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchCancelled(CCTouch* touch, CCTouchEvent* event) override;
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;
  void backFromTrovStoryHintCookie(TrovStoryHint* sender) override;
  void storeFromTrovStoryHinCookie(TrovStoryHint* sender) override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

 private:
  TrovStoryDelegate* delegate_ = nullptr;  // not retained
  Ref<TrovStoryScroll> mScroll_;
  Ref<TrovPage> mPage_;
  Ref<TrovRoundButton> mBackBtn_;
  Ref<CCSprite> mGuide_;
  bool mDidDragged_ = false;
};

}  // namespace cb
