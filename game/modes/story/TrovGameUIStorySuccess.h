// The result of a cleared story stage. It settles the stage as it opens
// (the next stage unlocked, the ingredient stacked, the best star count
// kept, the star reward paid the first time the best count reaches the
// stage's stars), then counts the skewer and the stars up one a frame.
#pragma once

#include <string>

#include "game/world/TrovGameUISuccess.h"

namespace cb {

class TrovGameUIStorySuccess : public TrovGameUISuccess {
  CB_OBJECT(TrovGameUIStorySuccess)
 public:
  enum StoryStep : unsigned { kStepLength = 0, kStepStars = 1 };
  static constexpr int kHome = 12, kAgain = 10, kContinue = 9;
  static constexpr uint32_t kBatsToUnlock = 3;

  static TrovGameUIStorySuccess* successWithAcquiredItem(unsigned stars);
  bool initWithAcquiredItem(unsigned stars);

  void countHeight() override;
  void tick(float dt) override;
  void ccTouchesBegan(Set* touches, CCTouchEvent* event) override;
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;

  TrovShadowLabel* mResultLabel() const { return mResultLabel_.get(); }
  bool mIsShowGold() const { return mIsShowGold_; }
  const std::string& title() const { return title_; }
  const std::string& result() const { return result_; }
  // The skewer and star counters finished (counted or skipped).
  bool finished() const { return finished_; }

 private:
  void finish();

  Ref<TrovShadowLabel> mResultLabel_;
  bool mIsShowGold_ = false;
  bool finished_ = false;
  std::string title_, result_;
};

}  // namespace cb
