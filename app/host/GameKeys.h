// The keyboard for players without a touchscreen. In a stage the keys stand
// for the player's fingers and go the fingers' way (the GL view's touches,
// read by the heads-up display): Space or Up held is a finger held on the
// right half (fly), X is a finger on the left half (the bead's ability),
// Escape or P taps the pause corner. Escape also goes back: it resumes from
// the pause overlay and presses the back button of the menu's panels.
#pragma once

#include <functional>

#include "platform/gl/Surface.h"

namespace cb::host {

class GameKeys {
 public:
  static constexpr int kFlyKey = ' ';
  static constexpr int kFlyKeyToo = platform::kKeyUp;
  static constexpr int kAbilityKey = 'x';
  static constexpr int kPauseKey = 'p';
  static constexpr int kBackKey = platform::kKeyEscape;

  // The touches the keys stand for, as the window's own would arrive.
  using Deliver = std::function<void(const platform::InputEvent&)>;
  // `sceneInFront`: true while the player sees the game's scene with nothing
  // over it (no alert, no presented screen); the keys do nothing otherwise.
  GameKeys(Deliver deliver, std::function<bool()> sceneInFront)
      : deliver_(std::move(deliver)), sceneInFront_(std::move(sceneInFront)) {}

  // A key event; true when it was one of the game's keys.
  bool handleKey(const platform::InputEvent& event);

  bool flying() const { return flyTouch_; }

 private:
  // Touch ids of their own: the mouse and the fingers use small positive ones.
  static constexpr intptr_t kFlyTouchId = -101;
  static constexpr intptr_t kAbilityTouchId = -102;
  static constexpr intptr_t kPauseTouchId = -103;

  void keyDown(int key);
  void keyUp(int key);
  void touch(platform::InputEvent::Type type, intptr_t id, float x, float y);
  bool back();

  Deliver deliver_;
  std::function<bool()> sceneInFront_;
  bool flyKeyDown_ = false, flyKeyTooDown_ = false;
  // Fingers the keys have put down and not lifted yet.
  bool flyTouch_ = false, abilityTouch_ = false;
  float abilityX_ = 0, abilityY_ = 0;
};

}  // namespace cb::host
