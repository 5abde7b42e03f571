/*
 * Draws a player's current picture fitted into the view and, when asked, lays Done, play/pause and
 * a position bar over it. Each draw compares the player's frame serial with the last one uploaded,
 * and uploads only when it has moved. showControls builds or removes the controls. layoutControls
 * places them whenever the frame or bounds change, and refreshControls copies the player's state
 * and progress into them. Every use of the player goes through player_, which may be null, so a
 * view that outlives its player draws only its background.
 */
#include "platform/media/MovieView.h"

#include <algorithm>
#include <functional>

#include "platform/media/MoviePlayer.h"
#include "platform/ui/ViewDrawer.h"

namespace cb {

namespace {
const ui::Color kControlBackground = ui::Color::rgba(0, 0, 0, 0.6f);
const ui::Color kTrack = ui::Color::rgba(1, 1, 1, 0.3f);
}  // namespace

// Values outside the range are pinned: 1.4 fills the whole track and -0.2 shows none.
void MoviePositionBar::setProgress(float progress) { progress_ = std::clamp(progress, 0.0f, 1.0f); }

void MoviePositionBar::drawContent(ui::ViewDrawer& drawer) {
  const CGRect b = bounds();
  // A radius of half the height makes both ends fully round.
  const float radius = b.size.height / 2;
  drawer.fillRoundedRect(b, radius, kTrack);
  if (progress_ > 0) {
    // The fill shares the track's left edge and radius. A 200-point track at 0.25 gets a 50-point
    // fill.
    drawer.fillRoundedRect(CGRectMake(b.origin.x, b.origin.y, b.size.width * progress_, b.size.height), radius,
                           ui::Color::white());
  }
}

MovieView::~MovieView() = default;

bool MovieView::initWithFrame(const CGRect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(ui::Color::black());
  return true;
}

void MovieView::setFrame(const CGRect& frame) {
  View::setFrame(frame);
  // The controls are placed against the bounds, so any resize lays them out again. This does
  // nothing while they are hidden.
  layoutControls();
}

void MovieView::setBounds(const CGRect& bounds) {
  View::setBounds(bounds);
  layoutControls();
}

void MovieView::showControls(bool shown) {
  // Hiding removes the three views and drops the references, so the next show builds new ones.
  if (!shown) {
    for (ui::View* v : {static_cast<ui::View*>(done_.get()), static_cast<ui::View*>(playPause_.get()),
                        static_cast<ui::View*>(bar_.get())})
      if (v) v->removeFromSuperview();
    done_ = nullptr;
    playPause_ = nullptr;
    bar_ = nullptr;
    return;
  }
  // The controls are already shown, so asking again changes nothing.
  if (done_) return;
  auto button = [this](const char* title, std::function<void(MoviePlayer*)> action) {
    ui::Button* b = ui::Button::buttonWithFrame(CGRectZero);
    b->setTitle(title, ui::kControlStateNormal);
    b->setTitleColor(ui::Color::white(), ui::kControlStateNormal);
    b->setBackgroundColor(kControlBackground);
    b->setCornerRadius(6);
    // The player may be gone while its view stays on screen.
    b->addHandler(
        [this, action](ui::Control*) {
          if (player_) action(player_);
        },
        ui::kControlEventTouchUpInside);
    addSubview(b);
    return Ref<ui::Button>(b);
  };
  done_ = button("Done", [](MoviePlayer* p) { p->exitPlayback(); });
  playPause_ = button("Play", [](MoviePlayer* p) {
    if (p->playbackState() == MoviePlaybackState::Playing) p->pause();
    else p->play();
  });
  bar_ = adopt(new MoviePositionBar());
  bar_->initWithFrame(CGRectZero);
  bar_->setUserInteractionEnabled(false);
  addSubview(bar_.get());
  layoutControls();
  // The new play/pause button starts titled Play. This sets its real title and the bar's progress
  // at once.
  refreshControls();
}

void MovieView::layoutControls() {
  if (!done_) return;
  const CGRect b = bounds();
  // With 320x240 bounds at the origin: Done sits at (8, 8), play/pause at (8, 202), and the bar
  // starts at x 80, y 214 and is 232 wide. The bar's width is floored at 0 in a narrow view.
  const float m = kControlMargin;
  done_->setFrame(CGRectMake(b.origin.x + m, b.origin.y + m, kButtonWidth, kButtonHeight));
  const float bottom = b.origin.y + b.size.height - m - kButtonHeight;
  playPause_->setFrame(CGRectMake(b.origin.x + m, bottom, kButtonWidth, kButtonHeight));
  const float barX = b.origin.x + 2 * m + kButtonWidth;
  bar_->setFrame(CGRectMake(barX, bottom + (kButtonHeight - kBarHeight) / 2,
                            std::max(0.0f, b.origin.x + b.size.width - m - barX), kBarHeight));
}

void MovieView::refreshControls() {
  if (!done_) return;
  const bool playing = player_ && player_->playbackState() == MoviePlaybackState::Playing;
  playPause_->setTitle(playing ? "Pause" : "Play", ui::kControlStateNormal);
  // Without a player, or before the duration is known, the bar stays empty instead of dividing by
  // 0.
  const double duration = player_ ? player_->duration() : 0;
  bar_->setProgress(duration > 0 ? static_cast<float>(player_->currentPlaybackTime() / duration) : 0.0f);
}

CGRect MovieView::pictureRect() const {
  const std::shared_ptr<const MovieFrame> frame = player_ ? player_->currentFrame() : nullptr;
  const CGRect b = bounds();
  if (!frame || frame->width <= 0 || frame->height <= 0 || b.size.width <= 0 || b.size.height <= 0) {
    return CGRectZero;
  }
  // The smaller scale keeps the whole picture inside. A 640x360 frame in 320x240 bounds scales by
  // 0.5 to 320x180, centred 30 points down.
  const float fit = std::min(b.size.width / frame->width, b.size.height / frame->height);
  const float w = frame->width * fit;
  const float h = frame->height * fit;
  return CGRectMake(b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h);
}

void MovieView::drawContent(ui::ViewDrawer& drawer) {
  if (!player_) return;
  const std::shared_ptr<const MovieFrame> frame = player_->currentFrame();
  if (!frame) return;
  // The GL context is current while drawing: the place to upload.
  if (!texture_ || uploadedSerial_ != player_->frameSerial()) {
    const uint8_t* pixels = frame->rgba.data();
    if (texture_) {
      texture_->update(pixels, frame->width, frame->height, ui::ViewTexture::Alpha::Premultiplied);
    } else {
      texture_ = Ref<ui::ViewTexture>(ui::ViewTexture::textureWithPixels(pixels, frame->width, frame->height,
                                                                         ui::ViewTexture::Alpha::Premultiplied));
    }
    uploadedSerial_ = player_->frameSerial();
  }
  if (texture_) drawer.drawTexture(texture_, pictureRect());
}

}  // namespace cb
