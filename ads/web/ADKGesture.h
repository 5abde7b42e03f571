// The impression-ticket gesture: one finger drawing a horizontal zig-zag
// right, left, right, left; the first three legs at least 15 points long,
// never more than 5 points of vertical movement between two moves. The view
// that carries it feeds it the touches it sees.
#pragma once

#include <functional>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

class ADKImpressionTicketGestureRecognizer;

class ADKImpressionTicketGestureRecognizerPrivate : public Object {
  CB_OBJECT(ADKImpressionTicketGestureRecognizerPrivate)
 public:
  int gestureState = 0;
  unsigned distanceMoved = 0;
};

class ADKImpressionTicketGestureRecognizer : public Object {
  CB_OBJECT(ADKImpressionTicketGestureRecognizer)
 public:
  // The platform's recogniser states.
  enum State { kPossible = 0, kEnded = 3, kFailed = 5 };
  static constexpr double kMinimumLegLength = 15.0;
  static constexpr double kMaximumVerticalStep = 5.0;

  bool init() override;
  ~ADKImpressionTicketGestureRecognizer() override;

  // `count` touches began in one event; `touchesDown` are down in all.
  void touchesBegan(int count, int touchesDown);
  void touchesMoved(CGPoint current, CGPoint previous);
  void touchesEnded(int touchesStillDown);
  void touchesCancelled();
  void reset();

  State state() const { return state_; }
  int gestureState() const { return vars()->gestureState; }
  unsigned distanceMoved() const { return vars()->distanceMoved; }
  ADKImpressionTicketGestureRecognizerPrivate* vars() const;

  // The target's action, run when the gesture is recognised.
  std::function<void(ADKImpressionTicketGestureRecognizer*)> action;

 private:
  void fail() { state_ = kFailed; }
  // Adds |dx| to the leg, as the double sum truncated to whole points.
  void addDistance(double dx);
  State state_ = kPossible;
  bool sequenceOver_ = false;  // ended or failed: reset when the last finger lifts
};

// Lets the ticket gesture run beside the page's own gestures.
class ADKUIWebViewGestureDelgate : public Object {
  CB_OBJECT(ADKUIWebViewGestureDelgate)
 public:
  bool gestureRecognizerShouldBegin(Object*) const { return true; }
  bool shouldReceiveTouch(Object*) const { return true; }
  bool shouldRecognizeSimultaneouslyWith(Object* other) const {
    return dynamic_cast<ADKImpressionTicketGestureRecognizer*>(other) == nullptr;
  }
};

}  // namespace cb
