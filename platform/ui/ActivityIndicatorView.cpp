/*
 * Times and draws the spinner. setStyle sizes the view around its current centre and picks the
 * colour; startAnimating and stopAnimating record wall-clock times, and spokeAt turns a time into
 * the brightest spoke. willDraw stores that spoke in spoke_, which drawContent reads to paint
 * twelve rotated bars, each fainter the further it lies behind the brightest. On stopping, the
 * spoke is kept in stoppedAt_ so that a restart continues from it.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/ViewDrawer.h"

namespace cb::ui {

namespace {
constexpr float kLargeSide = 37, kSmallSide = 20;
constexpr Color kGray{0.5f, 0.5f, 0.5f, 1};
// The faintest spoke, as a fraction of the brightest.
constexpr float kFaintest = 0.25f;
}  // namespace

// A zero frame is enough here, because setStyle gives the view its side length right after.
ActivityIndicatorView* ActivityIndicatorView::indicatorWithStyle(ActivityIndicatorStyle style) {
  return createAutoreleased<ActivityIndicatorView>([&](ActivityIndicatorView* v) {
    if (!v->initWithFrame(CGRectZero)) return false;
    v->setStyle(style);
    return true;
  });
}

bool ActivityIndicatorView::initWithFrame(const CGRect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setUserInteractionEnabled(false);
  // A new indicator is not animating and hidesWhenStopped_ starts true, so it begins hidden.
  setHidden(true);  // stopped, and hiding when stopped
  return true;
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle style) {
  style_ = style;
  float side = style == ActivityIndicatorStyle::WhiteLarge ? kLargeSide : kSmallSide;
  // The centre is read before resizing and set again after it, so a change of style keeps the
  // indicator where it was.
  CGPoint c = center();
  setBounds(CGRectMake(0, 0, side, side));
  setCenter(c);
  color_ = style == ActivityIndicatorStyle::Gray ? kGray : Color::white();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
  if (animating_) return;
  // Backdating startedAt_ by stoppedAt_ steps of 1/12 s makes spokeAt return stoppedAt_ straight
  // away; with stoppedAt_ 5 the start lies about 0.417 s in the past.
  animating_ = true;
  // It goes on from the spoke where it stopped.
  startedAt_ = WallClock::current().now() - stoppedAt_ * (kTurnSeconds / kSpokes);
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  if (!animating_) return;
  // This must run while animating_ is still true; otherwise spokeAt would return the old
  // stoppedAt_ instead of reading the clock.
  stoppedAt_ = spokeAt(WallClock::current().now());
  spoke_ = stoppedAt_;
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

int ActivityIndicatorView::spokeAt(double now) const {
  if (!animating_) return stoppedAt_;
  // One step is kTurnSeconds / kSpokes, which is 1/12 s. The epsilon stops floor from losing a
  // step when the division lands just under a whole number. For example, 1.25 s elapsed gives 15
  // steps, which is spoke 3.
  double steps = std::floor((now - startedAt_) / (kTurnSeconds / kSpokes) + 1e-9);
  long s = static_cast<long>(steps) % kSpokes;
  // A time before startedAt_ gives a negative remainder, and adding kSpokes brings it back into
  // 0..11.
  return static_cast<int>(s < 0 ? s + kSpokes : s);
}

void ActivityIndicatorView::willDraw(double now) { spoke_ = spokeAt(now); }

void ActivityIndicatorView::drawContent(ViewDrawer& drawer) {
  CGRect b = presentation().bounds;
  float side = std::min(b.size.width, b.size.height);
  if (side <= 0) return;
  float cx = CGRectGetMidX(b), cy = CGRectGetMidY(b);
  // For the 37-point style, each bar is about 3.3 points wide and runs from 8.1 to 18.5 points
  // from the centre.
  float width = side * 0.09f, inner = side * 0.22f, outer = side * 0.5f;
  for (int i = 0; i < kSpokes; ++i) {
    // Spoke i points at i/12 of a turn clockwise from the top; the ones
    // behind the brightest fade.
    int behind = (spoke_ - i + kSpokes) % kSpokes;
    // Behind 0 gives full brightness and behind 11 gives kFaintest. For example, with spoke_ 2 and
    // i 5, behind is 9 and brightness is 1 − 0.75·9/11 ≈ 0.39.
    float brightness = 1.0f - (1.0f - kFaintest) * static_cast<float>(behind) / (kSpokes - 1);
    float angle = static_cast<float>(2 * M_PI * i / kSpokes);
    // save and restore stop each spoke's rotation from adding onto the next one's.
    drawer.save();
    CGAffineTransform t = CGAffineTransformMakeTranslation(cx, cy);
    t = CGAffineTransformRotate(t, angle);
    drawer.concat(t);
    Color c = color_;
    c.a *= brightness;
    // In the rotated frame the bar spans y from −outer to −inner, so before rotation it points
    // straight up from the centre.
    drawer.fillRect(CGRectMake(-width / 2, -outer, width, outer - inner), c);
    drawer.restore();
  }
}

}  // namespace cb::ui
