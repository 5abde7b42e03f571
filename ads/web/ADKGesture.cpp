/*
 * Recognises the ticket gesture as a small state machine fed by the touch handlers. Its counters
 * live in a separate private object that init attaches to this recogniser through
 * ADKPrivateUtilities and that the destructor removes, so init must run before any other call.
 * gestureState counts legs (0 none, 1 and 3 rightwards, 2 and 4 leftwards), and distanceMoved is
 * the length of the current leg. Reaching touchesEnded in leg 4 ends the gesture and runs the
 * action.
 */
#include "ads/web/ADKGesture.h"

#include <cmath>

#include "ads/foundation/ADKUtilities.h"

namespace cb {

bool ADKImpressionTicketGestureRecognizer::init() {
  Ref<ADKImpressionTicketGestureRecognizerPrivate> vars = adopt(new ADKImpressionTicketGestureRecognizerPrivate());
  ADKPrivateUtilities::setPrivateObject(vars, this);
  return true;
}

ADKImpressionTicketGestureRecognizer::~ADKImpressionTicketGestureRecognizer() {
  ADKPrivateUtilities::removePrivateObjectForKey(this);
}

ADKImpressionTicketGestureRecognizerPrivate* ADKImpressionTicketGestureRecognizer::vars() const {
  return static_cast<ADKImpressionTicketGestureRecognizerPrivate*>(ADKPrivateUtilities::privateObjectForKey(this));
}

void ADKImpressionTicketGestureRecognizer::reset() {
  vars()->gestureState = 0;
  vars()->distanceMoved = 0;
  state_ = kPossible;
  sequenceOver_ = false;
}

void ADKImpressionTicketGestureRecognizer::touchesBegan(int count, int touchesDown) {
  // A new sequence starts only after the previous one finished and when every finger down is one
  // that has just begun.
  if (sequenceOver_ && touchesDown == count) reset();  // a new sequence
  if (state_ != kPossible) return;
  // A second finger, or starting with more than one, fails the gesture.
  if (count != 1 || touchesDown != 1) fail();
}

void ADKImpressionTicketGestureRecognizer::addDistance(double dx) {
  double sum = static_cast<double>(vars()->distanceMoved) + std::fabs(dx);
  // A NaN move is ignored instead of poisoning the unsigned distance.
  if (std::isnan(sum)) return;
  vars()->distanceMoved = static_cast<unsigned>(sum);
}

void ADKImpressionTicketGestureRecognizer::touchesMoved(CGPoint current, CGPoint previous) {
  if (state_ == kFailed || state_ == kEnded) return;
  const double dx = static_cast<double>(current.x) - previous.x;
  if (std::fabs(static_cast<double>(current.y) - previous.y) > kMaximumVerticalStep) {
    fail();
    return;
  }
  auto* v = vars();
  // Each leg: moving its way adds to it; the first move the other way turns
  // into the next leg, once this one is long enough.
  const bool rightwards = v->gestureState == 1 || v->gestureState == 3;
  switch (v->gestureState) {
    case 0:
      // The first move must not go left; a zero move is accepted and starts leg 1.
      if (dx < 0) {
        fail();
        return;
      }
      addDistance(dx);
      v->gestureState = 1;
      break;
    case 1:
    case 2:
    case 3: {
      const bool sameWay = rightwards ? dx >= 0 : dx <= 0;
      const bool turned = rightwards ? dx < 0 : dx > 0;
      if (sameWay) {
        addDistance(dx);
      } else if (turned) {
        // Because the distance is truncated, a leg of 14.9 points counts as 14 and fails at the
        // turn.
        if (v->distanceMoved < kMinimumLegLength) {
          fail();
          return;
        }
        v->distanceMoved = 0;
        addDistance(dx);
        ++v->gestureState;
      }
      break;
    }
    case 4:
      // The last leftward leg needs no minimum length; any rightward move fails it.
      if (dx <= 0) addDistance(dx);
      else if (dx > 0) fail();
      break;
    default: break;
  }
}

void ADKImpressionTicketGestureRecognizer::touchesEnded(int touchesStillDown) {
  if (state_ == kPossible) {
    if (vars()->gestureState == 4) {
      state_ = kEnded;
      // The action may drop the last other reference to this recogniser, so it is held until the
      // call returns.
      Ref<ADKImpressionTicketGestureRecognizer> keep(this);
      if (action) action(this);
    } else {
      fail();
      vars()->gestureState = 0;
    }
  }
  (void)touchesStillDown;
  sequenceOver_ = true;
}

// A cancel always fails the gesture, even one already in its last leg.
void ADKImpressionTicketGestureRecognizer::touchesCancelled() {
  vars()->gestureState = 0;
  vars()->distanceMoved = 0;
  fail();
  sequenceOver_ = true;
}

}  // namespace cb
