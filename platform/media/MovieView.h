// The movie player's view: the current picture, fitted into the view's
// bounds with its proportions kept (the rest shows the background, black
// by default). New pictures are uploaded to one texture in place when the
// view is drawn, so an unchanged picture costs no upload. With the
// player's full-screen controls it also shows Done (top left), play/pause
// and a position bar (along the bottom) over the picture.
#pragma once

#include <cstdint>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewDrawer.h"

namespace cb {

class MoviePlayer;

// How far the movie has played: a track, filled from the left.
class MoviePositionBar : public ui::View {
  CB_OBJECT(MoviePositionBar)
 public:
  float progress() const { return progress_; }
  // Kept within 0-1.
  void setProgress(float progress);
  void drawContent(ui::ViewDrawer& drawer) override;

 private:
  float progress_ = 0;
};

class MovieView : public ui::View {
  CB_OBJECT(MovieView)
 public:
  static constexpr float kControlMargin = 8;
  static constexpr float kButtonWidth = 64, kButtonHeight = 30;
  static constexpr float kBarHeight = 6;

  bool initWithFrame(const CGRect& frame) override;
  void setFrame(const CGRect& frame) override;
  void setBounds(const CGRect& bounds) override;

  // Not retained: the player owns its view and lets go of it when it goes.
  MoviePlayer* player() const { return player_; }

  // Where the picture lies in the view's own points (empty without one).
  CGRect pictureRect() const;

  void drawContent(ui::ViewDrawer& drawer) override;

  // The full-screen controls (nullptr until the player's style asks for them).
  ui::Button* doneButton() const { return done_.get(); }
  ui::Button* playPauseButton() const { return playPause_.get(); }
  MoviePositionBar* positionBar() const { return bar_.get(); }

 protected:
  ~MovieView() override;

 private:
  friend class MoviePlayer;
  void showControls(bool shown);
  // The play/pause title and the bar follow the player.
  void refreshControls();
  void layoutControls();

  MoviePlayer* player_ = nullptr;
  Ref<ui::ViewTexture> texture_;
  uint64_t uploadedSerial_ = 0;
  Ref<ui::Button> done_, playPause_;
  Ref<MoviePositionBar> bar_;
};

}  // namespace cb
