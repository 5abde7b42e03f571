// The extended-story board of one quest: the main quest on a large board and
// its ten extended stages on small numbered boards, locked ones in chains.
// Stages unlocked since the board was last seen break their chains when it
// opens.
#pragma once

#include "game/foundation/TrovData.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"
#include "game/frontend/TrovMain.h"

namespace cb {

class TrovStoryExMain;
class TrovStoryExItem;

// A quest's reward as the book and the board write it: "Obtained" in gold
// once sent, else what it will be; empty for a kind with no text.
std::string trovRewardText(const TrovStoryEntry& entry, ccColor3B* color);

class TrovStoryExMainDelegate {
 public:
  virtual ~TrovStoryExMainDelegate() = default;
  virtual void playFromTrovStoryExMain(TrovStoryExMain* sender) = 0;
};

class TrovStoryExItemDelegate {
 public:
  virtual ~TrovStoryExItemDelegate() = default;
  virtual void playFromTrovStoryExItem(TrovStoryExItem* sender) = 0;
};

// What the two kinds of board share: a touch area grown by 4 points, a
// highlight under the finger, and a play when the finger lifts inside.
class TrovStoryExBoard : public TrovSprite {
  CB_OBJECT(TrovStoryExBoard)
 public:
  static constexpr float kTouchMargin = 4;
  void setHighlight(bool highlight);
  const CGRect& mValidRect() const { return mValidRect_; }

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchCancelled(CCTouch* touch, CCTouchEvent* event) override;

 protected:
  bool initBoard(const std::string& frame);
  bool isInside(CCTouch* touch);
  // A touch on a locked board: refused or claimed.
  virtual bool isPlayable() const { return true; }
  virtual void play() {}

  CGRect mValidRect_ = CGRectZero;
};

class TrovStoryExMain : public TrovStoryExBoard {
  CB_OBJECT(TrovStoryExMain)
 public:
  static TrovStoryExMain* node() { return createAutoreleased<TrovStoryExMain>(); }
  ~TrovStoryExMain() override { delegate_ = nullptr; }
  bool init() override;
  void createRewardWithItem(const TrovStoryEntry& entry);
  void createStarWithExItem(const TrovStoryEntry& entry);

  TrovStoryExMainDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoryExMainDelegate* d) { delegate_ = d; }
  TrovShadowLabel* rewardValue() const { return rewardValue_.get(); }
  TrovShadowLabel* starValue() const { return starValue_.get(); }

 protected:
  void play() override;

 private:
  TrovShadowLabel* caption(const std::string& key, CGPoint at);
  TrovShadowLabel* value(const std::string& text, float size, ccColor3B color, CGPoint at);

  TrovStoryExMainDelegate* delegate_ = nullptr;  // not retained
  Ref<TrovShadowLabel> rewardValue_, starValue_;
};

class TrovStoryExItem : public TrovStoryExBoard {
  CB_OBJECT(TrovStoryExItem)
 public:
  static constexpr float kUnlockFall = 60;
  static constexpr float kChainFall = 10;

  static TrovStoryExItem* itemWithIndex(unsigned index);
  ~TrovStoryExItem() override;
  bool initWithIndex(unsigned index);

  // The unlock animation, one step calling the next.
  void shrink();
  void push();
  void shiny();
  void shinySound();
  void unlock();

  TrovStoryExItemDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoryExItemDelegate* d) { delegate_ = d; }
  CCSprite* mLockBody() const { return mLockBody_.get(); }
  CCSprite* mLockChain() const { return mLockChain_.get(); }
  TrovShadowLabel* mTitle() const { return mTitle_.get(); }
  CCSprite* mStarIcon() const { return mStarIcon_.get(); }
  TrovShadowLabel* mStarLabel() const { return mStarLabel_.get(); }
  CCSprite* mLight1() const { return mLight1_.get(); }
  CCSprite* mLight2() const { return mLight2_.get(); }
  CCSprite* mBeadIcon() const { return mBeadIcon_.get(); }
  bool mIsUnlock() const { return mIsUnlock_; }
  bool mDoAnimation() const { return mDoAnimation_; }
  void setMDoAnimation(bool animate) { mDoAnimation_ = animate; }

 protected:
  bool isPlayable() const override { return mIsUnlock_; }
  void play() override;

 private:
  TrovExStoryEntry* entry() const;

  TrovStoryExItemDelegate* delegate_ = nullptr;  // not retained
  Ref<CCSprite> mLockBody_, mLockChain_;
  Ref<TrovShadowLabel> mTitle_;
  Ref<CCSprite> mStarIcon_;
  Ref<TrovShadowLabel> mStarLabel_;
  Ref<CCSprite> mLight1_, mLight2_, mBeadIcon_;
  bool mIsUnlock_ = false;
  bool mDoAnimation_ = false;
};

class TrovStoryEx : public TrovLayer,
                    public TrovStoryExMainDelegate,
                    public TrovStoryExItemDelegate,
                    public TrovRoundButtonDelegate {
  CB_OBJECT(TrovStoryEx)
 public:
  static constexpr unsigned kItems = 10;
  static constexpr int kBack = 7;

  static TrovStoryEx* node() { return createAutoreleased<TrovStoryEx>(); }
  ~TrovStoryEx() override;
  bool init() override;

  TrovStoryExDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovStoryExDelegate* d) { delegate_ = d; }
  TrovRoundButton* mBackBtn() const { return mBackBtn_.get(); }
  void setMBackBtn(TrovRoundButton* b) { mBackBtn_ = b; }
  TrovShadowLabel* title() const { return title_.get(); }
  TrovShadowLabel* percentage() const { return percentage_.get(); }
  TrovStoryExMain* mainBoard() const;
  // The item of extended index k (1 to 10), while it is on the board.
  TrovStoryExItem* item(unsigned k) const;

  void playFromTrovStoryExMain(TrovStoryExMain* sender) override;
  void playFromTrovStoryExItem(TrovStoryExItem* sender) override;
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

 private:
  TrovStoryExDelegate* delegate_ = nullptr;  // not retained
  Ref<TrovRoundButton> mBackBtn_;
  Ref<TrovShadowLabel> title_, percentage_;
};

}  // namespace cb
