// The mouse as two fingers, for a desktop without a touchscreen: the game
// needs two touches at once (fly with the right half while firing with the
// left). The left button is the first finger and follows the pointer; the
// right button puts a second finger down where the pointer is and holds it
// there, without following the pointer, until the button is released.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gl/Surface.h"

namespace cb::platform {

class MousePointers {
 public:
  static constexpr intptr_t kLeftFinger = 1;
  static constexpr intptr_t kRightFinger = 2;
  enum class Button { Left, Right };

  // A press or release at (x, y) in view points, origin top left.
  void button(Button b, bool down, float x, float y, double timestamp, std::vector<InputEvent>& out) {
    bool& held = b == Button::Left ? left_ : right_;
    if (held == down) return;  // a repeated press or a release of nothing
    held = down;
    (b == Button::Left ? leftAt_ : rightAt_) = {x, y};
    out.push_back(event(down ? InputEvent::Type::TouchBegan : InputEvent::Type::TouchEnded,
                        b == Button::Left ? kLeftFinger : kRightFinger, x, y, timestamp));
  }
  // The pointer moved: only the left finger follows it.
  void motion(float x, float y, double timestamp, std::vector<InputEvent>& out) {
    if (!left_) return;
    leftAt_ = {x, y};
    out.push_back(event(InputEvent::Type::TouchMoved, kLeftFinger, x, y, timestamp));
  }
  // The window lost the pointer: every held finger is cancelled.
  void cancelAll(std::vector<InputEvent>& out) {
    if (left_) out.push_back(event(InputEvent::Type::TouchCancelled, kLeftFinger, leftAt_.x, leftAt_.y, 0));
    if (right_) out.push_back(event(InputEvent::Type::TouchCancelled, kRightFinger, rightAt_.x, rightAt_.y, 0));
    left_ = right_ = false;
  }
  bool leftDown() const { return left_; }
  bool rightDown() const { return right_; }

 private:
  static InputEvent event(InputEvent::Type type, intptr_t id, float x, float y, double timestamp) {
    InputEvent e{};
    e.type = type;
    e.touchId = id;
    e.x = x;
    e.y = y;
    e.timestamp = timestamp;
    return e;
  }
  struct At {
    float x = 0, y = 0;
  };
  bool left_ = false, right_ = false;
  At leftAt_, rightAt_;
};

}  // namespace cb::platform
