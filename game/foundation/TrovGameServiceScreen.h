// The game service's leaderboard and achievement screens, drawn with the
// engine over the director's view while presented, and the overlay node that
// draws whatever is presented and the alerts on top of every frame.
#pragma once

#include <functional>

#include "engine/scene/CCLayer.h"
#include "engine/scene/CCNode.h"
#include "platform/app/ViewController.h"

namespace cb {

class TrovGameServiceScreen : public app::ViewController {
  CB_OBJECT(TrovGameServiceScreen)
 public:
  enum class Kind { Leaderboards, Achievements };
  using Finished = std::function<void(app::ViewController*)>;

  static TrovGameServiceScreen* leaderboards(Finished finished);
  static TrovGameServiceScreen* achievements(Finished finished);
  static TrovGameServiceScreen* screenOfKind(Kind kind, Finished finished);

  Kind kind() const { return kind_; }
  // The lines shown: "name  value", one per board or achievement.
  std::vector<std::string> lines() const;
  // A touch released on "Done" (the lower right corner) finishes the screen.
  bool handleInputEvent(const platform::InputEvent& event) override;
  void drawContent() override;
  void viewWillAppear(bool animated) override;
  void done();

 private:
  void build();

  Kind kind_ = Kind::Leaderboards;
  Finished finished_;
  Ref<CCLayerColor> content_;
};

// The director's notification node: draws the visible presented controller
// and the top alert over the scene, and takes the touches of the alert.
class TrovOverlay : public CCNode {
  CB_OBJECT(TrovOverlay)
 public:
  static TrovOverlay* node() { return createAutoreleased<TrovOverlay>(); }
  void visit() override;
  // A touch for the top alert; true when an alert took it.
  static bool handleAlertInput(const platform::InputEvent& event);

 private:
  Ref<CCNode> alertBox_;
  const void* alertShown_ = nullptr;
};

}  // namespace cb
