// The quest's reward after a story clear: the quest's extended gold on an
// extended stage, else its bead or its gold. The reward is booked as the
// panel opens, so it stands even if the panel is never dismissed.
#pragma once

#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"

namespace cb {

class TrovGameUIStoryReward;

class TrovGameUIStoryRewardDelegate {
 public:
  virtual ~TrovGameUIStoryRewardDelegate() = default;
  virtual void doneFromTrovGameUIStoryReward(TrovGameUIStoryReward* panel) = 0;
};

class TrovGameUIStoryReward : public TrovLayerColor, public TrovRoundButtonDelegate {
  CB_OBJECT(TrovGameUIStoryReward)
 public:
  static constexpr unsigned kExtendedGold = 2000;
  static constexpr uint32_t kBeadReward = 1;
  static constexpr int kCheckButton = 14;
  enum class Kind { Extended, Bead, Gold };

  static TrovGameUIStoryReward* node() { return createAutoreleased<TrovGameUIStoryReward>(); }
  ~TrovGameUIStoryReward() override { delegate_ = nullptr; }
  bool init() override;
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;

  TrovGameUIStoryRewardDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovGameUIStoryRewardDelegate* d) { delegate_ = d; }
  Kind kind() const { return kind_; }
  // The line under the picture.
  const std::string& text() const { return text_; }
  CCNode* picture() const { return picture_; }

 private:
  CCNode* goldPack(unsigned amount, float width);

  TrovGameUIStoryRewardDelegate* delegate_ = nullptr;  // not retained: the play layer
  Kind kind_ = Kind::Gold;
  std::string text_;
  CCNode* picture_ = nullptr;  // a child
};

}  // namespace cb
