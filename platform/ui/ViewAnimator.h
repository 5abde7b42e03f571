// Animations of a view's frame, centre, bounds, alpha and transform.
//
// Inside the block given to animate(), setting those properties records an
// animation from what is shown now to the new value; the property itself
// (what hit testing and reading see) takes the new value at once. The views
// draw the in-between values. Time is the process wall clock
// (WallClock::current(): real in a window, manual headless and in tests);
// update() advances every animation and is called once per drawn frame.
//
// A second animation of a property replaces the first, starting from where
// the first had got to; a property set outside a block stops its
// animation. A completion runs once, when every animation of its block has
// ended: with true when all ran to the end, false when one was replaced.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb::ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

enum class AnimatedProperty { Center, Bounds, Transform, Alpha };

class ViewAnimator {
 public:
  static ViewAnimator& shared();

  using Completion = std::function<void(bool finished)>;
  void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& animations,
               Completion completion = nullptr);
  void animate(double duration, const std::function<void()>& animations, Completion completion = nullptr) {
    animate(duration, 0, AnimationCurve::EaseInOut, animations, std::move(completion));
  }

  // Advances every animation to `now` (seconds of the wall clock) and runs
  // the completions that are due. Without an argument: the current clock.
  void update(double now);
  void update();

  bool isAnimating(const View* view) const;
  size_t runningCount() const;
  // Drops every animation without running completions (tests, shutdown).
  void reset();

  // Eased progress for a linear progress t in 0 … 1.
  static float ease(AnimationCurve curve, float t);

  // The views' setters report every change here; `newValue` points at the
  // property's type (CGPoint, CGRect, CGAffineTransform or float).
  void propertyWillChange(View* view, AnimatedProperty property, const void* newValue);

 private:
  struct Group;
  struct Track;
  ViewAnimator();
  ~ViewAnimator();
  void endTrack(Track& track, bool finished, std::vector<std::shared_ptr<Group>>& due);

  struct Capture {
    double start, duration, delay;
    AnimationCurve curve;
    std::shared_ptr<Group> group;
  };
  std::vector<Capture> captures_;
  std::vector<std::unique_ptr<Track>> tracks_;
  // Ended groups whose completion runs at the next update (empty blocks, replaced animations).
  std::vector<std::shared_ptr<Group>> dueGroups_;
};

}  // namespace cb::ui
