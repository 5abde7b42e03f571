// The spinner: twelve spokes around a centre, the brightest one stepping
// round once a second while it animates. Stopped, it stands still, and is
// hidden when hidesWhenStopped is on (the default).
#pragma once

#include "platform/ui/View.h"

namespace cb::ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
  CB_OBJECT(ActivityIndicatorView)
 public:
  static constexpr int kSpokes = 12;
  static constexpr double kTurnSeconds = 1.0;

  static ActivityIndicatorView* indicatorWithStyle(ActivityIndicatorStyle style);
  bool initWithFrame(const CGRect& frame) override;

  ActivityIndicatorStyle style() const { return style_; }
  // Also sets the size (37 points large, 20 otherwise) and the colour.
  void setStyle(ActivityIndicatorStyle style);
  Color color() const { return color_; }
  void setColor(const Color& c) { color_ = c; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);

  // Starts from the wall clock's now.
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The brightest spoke (0 at the top, clockwise) at the time `now`.
  int spokeAt(double now) const;
  int currentSpoke() const { return spoke_; }

  void willDraw(double now) override;
  void drawContent(ViewDrawer& drawer) override;

 private:
  ActivityIndicatorStyle style_ = ActivityIndicatorStyle::White;
  Color color_ = Color::white();
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
  double startedAt_ = 0;
  int spoke_ = 0;      // the spoke shown brightest
  int stoppedAt_ = 0;  // where it stood still
};

}  // namespace cb::ui
