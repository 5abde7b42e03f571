// Fingers on a timetable, for tests that step the director one 1/60 s frame
// at a time. Each step is (frame -> finger goes down, moves, goes up or is
// cancelled at a point); the script hands the steps of a frame to the view as
// the window's own input events, so they take the path the mouse and real
// fingers take: CCGLView (one touch object per finger, the multi-touch rule)
// -> the director's touch dispatcher -> the handlers.
//
// Points are in the game's coordinates (points, origin bottom left), the ones
// `locationPointAtTouch` gives back. Frames count from 0, the first frame the
// script plays. Several steps of one frame are sent in the order they were
// added. Typical use in a DirectorTest:
//
//   test::TouchScript script;
//   script.down(0, 1, {400, 100})        // finger 1 holds the right half
//       .down(30, 2, {100, 100})         // finger 2 taps the left half...
//       .up(31, 2, {100, 100})
//       .up(90, 1, {400, 100});
//   script.play(director_->view(), 120, [&] { stepFrames(1); });
//
// or, to interleave with other per-frame work, call feed(view, frame) before
// stepping frame `frame` yourself. A second finger only reaches the handlers
// while the view allows multiple touches (a layer's enableMultiTouchOnEnter).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "platform/foundation/Geometry.h"
#include "platform/gl/Surface.h"

namespace cb::test {

class TouchScript {
 public:
  enum class Phase { Down, Move, Up, Cancel };
  struct Step {
    unsigned frame;
    int finger;
    Phase phase;
    CGPoint point;  // game coordinates
  };
  static constexpr double kFrameSeconds = 1.0 / 60;

  TouchScript& add(unsigned frame, int finger, Phase phase, CGPoint point) {
    // Kept ordered by frame; equal frames keep the order they were added in.
    auto at = std::upper_bound(steps_.begin(), steps_.end(), frame,
                               [](unsigned f, const Step& s) { return f < s.frame; });
    steps_.insert(at, Step{frame, finger, phase, point});
    return *this;
  }
  TouchScript& down(unsigned frame, int finger, CGPoint p) { return add(frame, finger, Phase::Down, p); }
  TouchScript& move(unsigned frame, int finger, CGPoint p) { return add(frame, finger, Phase::Move, p); }
  TouchScript& up(unsigned frame, int finger, CGPoint p) { return add(frame, finger, Phase::Up, p); }
  TouchScript& cancel(unsigned frame, int finger, CGPoint p) { return add(frame, finger, Phase::Cancel, p); }
  // Down at `from`, up at `to`, at the same point.
  TouchScript& hold(unsigned from, unsigned to, int finger, CGPoint p) { return down(from, finger, p).up(to, finger, p); }
  TouchScript& tap(unsigned frame, int finger, CGPoint p) { return hold(frame, frame + 1, finger, p); }

  const std::vector<Step>& steps() const { return steps_; }
  bool empty() const { return steps_.empty(); }
  // The frame of the last step (0 for an empty script).
  unsigned lastFrame() const { return steps_.empty() ? 0 : steps_.back().frame; }

  // The window's input event for a step: view points, origin top left.
  static platform::InputEvent eventFor(const Step& s) {
    using Type = platform::InputEvent::Type;
    platform::InputEvent e{};
    e.type = s.phase == Phase::Down   ? Type::TouchBegan
             : s.phase == Phase::Move ? Type::TouchMoved
             : s.phase == Phase::Up   ? Type::TouchEnded
                                      : Type::TouchCancelled;
    e.touchId = static_cast<intptr_t>(s.finger);
    // Not convertToUI: it cuts y to whole points, and scripts may aim between them.
    e.x = s.point.x;
    e.y = CCDirector::sharedDirector()->winSize().height - s.point.y;
    e.timestamp = s.frame * kFrameSeconds;
    return e;
  }

  // Sends the steps of `frame` through the view; returns how many.
  size_t feed(CCGLView* view, unsigned frame) const {
    auto range = std::equal_range(steps_.begin(), steps_.end(), Step{frame, 0, Phase::Down, CGPointZero},
                                  [](const Step& a, const Step& b) { return a.frame < b.frame; });
    std::vector<platform::InputEvent> events;
    for (auto it = range.first; it != range.second; ++it) events.push_back(eventFor(*it));
    if (view && !events.empty()) view->handleInputEvents(events);
    return events.size();
  }

  // Plays frames 0 .. frames-1: the steps of each frame, then stepFrame().
  void play(CCGLView* view, unsigned frames, const std::function<void()>& stepFrame) const {
    for (unsigned f = 0; f < frames; ++f) {
      feed(view, f);
      stepFrame();
    }
  }

 private:
  std::vector<Step> steps_;
};

}  // namespace cb::test
