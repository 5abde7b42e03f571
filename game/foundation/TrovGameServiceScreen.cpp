/*
 * Draws the game service's leaderboard or achievement list as engine layers and finishes the
 * screen on a touch in its Done corner, and draws the overlay that sits on top of every frame. A
 * screen builds its layer lazily on the first draw after each appearance, so the lines always show
 * the service's current scores. The overlay draws a presented controller that is not the
 * navigation stack's top, then the top alert. It builds the alert's box again only when a
 * different alert comes to the top. The overlay's input handler maps a touch in the alert's bottom
 * row to one of the buttons.
 */
#include "game/foundation/TrovGameServiceScreen.h"

#include <cstdio>

#include "engine/render/CCLabelTTF.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovWinSize.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/services/GameService.h"

namespace cb {

namespace {

using look::kFont;
// The Done area is a kDoneWidth by kDoneHeight rectangle in the lower right corner;
// handleInputEvent tests that rectangle and build centres the Done label in it.
constexpr float kDoneWidth = 120, kDoneHeight = 60;
// The alert box is centred by alertRect; its lowest kAlertButtonHeight points form the button row,
// split evenly among the buttons.
constexpr float kAlertWidth = 320, kAlertHeight = 170, kAlertButtonHeight = 44;

// The touch's point with the origin at the bottom left.
CGPoint glPoint(const platform::InputEvent& e) { return CGPointMake(e.x, winSize().height - e.y); }

// Returns nullptr when the label cannot be made, so each caller adds it only when it is non-null.
CCLabelTTF* label(const std::string& text, float size, CGPoint at, ccColor3B color = ccc3(255, 255, 255)) {
  CCLabelTTF* l = CCLabelTTF::labelWithString(text, kFont, size);
  if (!l) return nullptr;
  l->setPosition(at);
  l->setColor(color);
  return l;
}

}  // namespace

// The creation callback sets the kind and moves the callback into the new screen; returning true
// lets creation go on.
TrovGameServiceScreen* TrovGameServiceScreen::screenOfKind(Kind kind, Finished finished) {
  return createAutoreleased<TrovGameServiceScreen>([&](TrovGameServiceScreen* s) {
    s->kind_ = kind;
    s->finished_ = std::move(finished);
    return true;
  });
}

TrovGameServiceScreen* TrovGameServiceScreen::leaderboards(Finished f) { return screenOfKind(Kind::Leaderboards, f); }
TrovGameServiceScreen* TrovGameServiceScreen::achievements(Finished f) { return screenOfKind(Kind::Achievements, f); }

// Board scores are printed as whole numbers; achievement percents are rounded to no decimals, so
// 37.6 shows as "id  38%". snprintf cuts any line at 255 characters.
std::vector<std::string> TrovGameServiceScreen::lines() const {
  std::vector<std::string> out;
  char buf[256];
  if (kind_ == Kind::Leaderboards) {
    for (const auto& [board, best] : GameService::shared().scores()) {
      std::snprintf(buf, sizeof buf, "%s  %lld", board.c_str(), static_cast<long long>(best));
      out.push_back(buf);
    }
  } else {
    for (const auto& [id, percent] : GameService::shared().achievements()) {
      std::snprintf(buf, sizeof buf, "%s  %.0f%%", id.c_str(), percent);
      out.push_back(buf);
    }
  }
  // The placeholder line keeps the screen from ever showing no lines at all.
  if (out.empty()) out.push_back(kind_ == Kind::Leaderboards ? "No scores yet" : "No achievements yet");
  return out;
}

void TrovGameServiceScreen::build() {
  CGSize win = winSize();
  content_ = CCLayerColor::layerWithColor(ccc4(10, 20, 40, 230), win.width, win.height);
  if (!content_) return;
  const char* title = kind_ == Kind::Leaderboards ? "Leaderboards" : "Achievements";
  if (CCLabelTTF* t = label(title, 24, CGPointMake(win.width / 2, win.height - 24))) content_->addChild(t);
  float y = win.height - 60;
  for (const std::string& line : lines()) {
    if (y < kDoneHeight) break;
    if (CCLabelTTF* l = label(line, 14, CGPointMake(win.width / 2, y))) content_->addChild(l);
    y -= 20;
  }
  if (CCLabelTTF* d = label("Done", 20, CGPointMake(win.width - kDoneWidth / 2, kDoneHeight / 2), ccc3(255, 240, 0)))
    content_->addChild(d);
}

// Dropping the layer makes the next drawContent build it again from the service's current lists.
void TrovGameServiceScreen::viewWillAppear(bool) { content_ = nullptr; }

// If the layer could not be made, nothing is drawn this frame and the build is tried again on the
// next one.
void TrovGameServiceScreen::drawContent() {
  if (!content_) build();
  if (content_) content_->visit();
}

// Every event is taken (true), so no touch passes through the screen. Only a released touch is
// tested: on a 480-point-wide window it must have x of at least 360 and y of at most 60 after
// flipping.
bool TrovGameServiceScreen::handleInputEvent(const platform::InputEvent& e) {
  if (e.type != platform::InputEvent::Type::TouchEnded) return true;
  CGPoint p = glPoint(e);
  if (p.x >= winSize().width - kDoneWidth && p.y <= kDoneHeight) done();
  return true;
}

void TrovGameServiceScreen::done() {
  // Holds a reference to the screen while finished_ runs, so the callback can drop the presenter's
  // reference without freeing the screen mid-call.
  Ref<TrovGameServiceScreen> keep(this);
  if (finished_) finished_(this);
}

// ---- overlay ------------------------------------------------------------------

namespace {

// Returns nullptr when there is no key window or when its root controller is not a navigation
// controller.
app::NavigationController* rootNavigation() {
  app::Window* w = app::Application::shared().keyWindow();
  return w ? dynamic_cast<app::NavigationController*>(w->rootViewController()) : nullptr;
}

CGRect alertRect() {
  CGSize win = winSize();
  return CGRectMake((win.width - kAlertWidth) / 2, (win.height - kAlertHeight) / 2, kAlertWidth, kAlertHeight);
}

// The result is a full-screen dim layer that holds the centred box. If the box cannot be made, the
// bare dim layer is still returned, so the screen is only dimmed.
CCNode* alertBox(app::AlertView* alert) {
  CGSize win = winSize();
  CCLayerColor* dim = CCLayerColor::layerWithColor(ccc4(0, 0, 0, 153), win.width, win.height);
  if (!dim) return nullptr;
  CGRect r = alertRect();
  CCLayerColor* box = CCLayerColor::layerWithColor(ccc4(40, 40, 60, 255), r.size.width, r.size.height);
  if (!box) return dim;
  box->setPosition(r.origin);
  dim->addChild(box);
  if (CCLabelTTF* t = label(alert->title(), 20, CGPointMake(r.size.width / 2, r.size.height - 24))) box->addChild(t);
  if (CCLabelTTF* m = label(alert->message(), 14, CGPointMake(r.size.width / 2, r.size.height / 2 + 10)))
    box->addChild(m);
  const auto& buttons = alert->buttonTitles();
  // Each button gets an equal column, and the fallback of 1 avoids dividing by zero when there are
  // no buttons. For a 320-point box with two buttons the columns are 160 wide and the labels
  // centre at 80 and 240.
  float w = r.size.width / static_cast<float>(buttons.empty() ? 1 : buttons.size());
  for (size_t i = 0; i < buttons.size(); ++i)
    if (CCLabelTTF* b = label(buttons[i], 18, CGPointMake(w * (i + 0.5f), kAlertButtonHeight / 2), ccc3(255, 240, 0)))
      box->addChild(b);
  return dim;
}

}  // namespace

// A visible controller that differs from the top one is one presented over the stack, and it is
// the only kind drawn here. The alert box is cached and replaced only when the top alert changes.
void TrovOverlay::visit() {
  if (app::NavigationController* nav = rootNavigation()) {
    app::ViewController* visible = nav->visibleViewController();
    if (visible && visible != nav->topViewController()) visible->drawContent();
  }
  app::AlertView* top = app::AlertCenter::shared().topAlert();
  // The check compares alert addresses only, so a changed title or message on the same alert keeps
  // the old box.
  if (top != alertShown_) {
    alertShown_ = top;
    alertBox_ = top ? alertBox(top) : nullptr;
  }
  if (alertBox_) alertBox_->visit();
}

// While an alert is shown, every touch began, moved or cancelled is taken, and so is every
// released touch, even outside the buttons. Other event types return false.
bool TrovOverlay::handleAlertInput(const platform::InputEvent& e) {
  app::AlertView* top = app::AlertCenter::shared().topAlert();
  if (!top) return false;
  using Type = platform::InputEvent::Type;
  if (e.type != Type::TouchEnded) return e.type == Type::TouchBegan || e.type == Type::TouchMoved ||
                                         e.type == Type::TouchCancelled;
  CGRect r = alertRect();
  CGPoint p = glPoint(e);
  size_t n = top->buttonTitles().size();
  if (n == 0 || p.x < r.origin.x || p.x > r.origin.x + r.size.width || p.y < r.origin.y ||
      p.y > r.origin.y + kAlertButtonHeight)
    return true;
  // The column index for the touch: with the box at x 80, width 320 and two buttons, a touch at x
  // 250 gives 170 / 160 = 1, the second button. A touch exactly on the right edge gives n, which
  // the next line clamps to n - 1.
  size_t index = static_cast<size_t>((p.x - r.origin.x) / (r.size.width / static_cast<float>(n)));
  top->dismissWithClickedButtonIndex(static_cast<int>(index < n ? index : n - 1));
  return true;
}

}  // namespace cb
