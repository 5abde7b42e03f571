#include "game/modes/TrovAutopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace cb {

namespace {

constexpr int kHorizon = TrovAutopilot::kBlockFrames * TrovAutopilot::kBlocks;
// Costs of the cruise search, in points of distance from the wanted altitude.
constexpr double kCrash = 1e6;
constexpr double kCrashEarlier = 1e3;  // per frame: a later crash leaves more time to find a way
constexpr double kScrape = 500;        // per frame on the floor or the ceiling
constexpr double kNearEdge = 40;       // per frame within kEdgeMargin of them
constexpr float kEdgeMargin = 8;
constexpr double kSoftContact = 200;  // per frame against a gate lip
constexpr double kTrack = 0.02;       // per frame and point off the wanted altitude
constexpr double kTrackEnd = 0.5;     // per point off at the end of the look-ahead
constexpr double kSpeedEnd = 0.02;    // per point a second still moving at the end
// How long a drop is followed.
constexpr int kDropFrames = 150;
// Past the tree by this much, the drop has missed it.
constexpr float kTreePassed = 30;

bool hit(const CGRect& a, const CGRect& b) {
  return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
         a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

CGRect movedRect(const TrovAutopilotObstacle& o, float t) {
  const float grow = o.drift * t;
  return CGRectMake(o.rect.origin.x + o.vx * t, o.rect.origin.y + o.vy * t - grow, o.rect.size.width,
                    o.rect.size.height + 2 * grow);
}

CGRect shifted(const CGRect& r, float dx) {
  return CGRectMake(r.origin.x + dx, r.origin.y, r.size.width, r.size.height);
}

}  // namespace

TrovAutopilotObstacle TrovAutopilotObstacle::pillar(const CGRect& r, float vx, float H, float margin) {
  // The body reaches 10 below the wings' position and 8 above it.
  constexpr float kBelow = 10, kAbove = 8;
  TrovAutopilotObstacle o;
  o.rect = r;
  o.vx = vx;
  const bool floor = r.origin.y <= 0.5f;
  o.lo = floor ? r.origin.y + r.size.height + kBelow + margin : TrovAutopilot::kEdge + margin;
  o.hi = floor ? H - TrovAutopilot::kEdge - margin : r.origin.y - kAbove - margin;
  return o;
}

void TrovAutopilot::stepWings(TrovWingsPhysics& w, bool fly, float dt, float height) {
  if (w.mIsFlying != fly) w.setFlying(fly);
  w.step(dt);
  if (w.y < kEdge) w.y = kEdge;
  if (w.y > height - kEdge) w.y = height - kEdge;
}

bool TrovAutopilot::hover(const TrovWingsPhysics& w, float target) {
  // Bang-bang with the stopping distance: full lift below the point where
  // braking from the present speed would come to rest on the target.
  const float accel = std::fabs(w.mGravity) * 60;
  const float stop = w.mLinearVelocity * std::fabs(w.mLinearVelocity) / (2 * accel);
  return w.y + stop < target;
}

struct TrovAutopilot::Search {
  const TrovAutopilotView& view;
  std::vector<const TrovAutopilotObstacle*> near;
  std::array<float, kHorizon + 1> target{};
  double best = std::numeric_limits<double>::infinity();

  explicit Search(const TrovAutopilotView& v, float fallbackTarget) : view(v) {
    const float reach = v.wingsX + 20;
    const float horizonTime = kHorizon * v.dt;
    for (const TrovAutopilotObstacle& o : v.obstacles) {
      // Only what can come level with the wings within the look-ahead.
      const float left = o.rect.origin.x + std::min(0.0f, o.vx * horizonTime);
      const float right = o.rect.origin.x + o.rect.size.width + std::max(0.0f, o.vx * horizonTime);
      if (right < v.wingsX - 20 || left > reach + 1000) continue;
      near.push_back(&o);
    }
    const float wingsLeft = v.wingsX - 10 * v.wingsScale;
    // The altitude wanted at each frame: inside the free band of the next
    // pillar (or passage), on the side of the one after it.
    for (int k = 0; k <= kHorizon; ++k) {
      const float t = k * v.dt;
      const TrovAutopilotObstacle* next = nullptr;
      const TrovAutopilotObstacle* after = nullptr;
      float nextX = std::numeric_limits<float>::infinity(), afterX = nextX;
      for (const TrovAutopilotObstacle& o : v.obstacles) {
        if (o.lo > o.hi) continue;
        const float x = o.rect.origin.x + o.vx * t;
        if (x + o.rect.size.width < wingsLeft) continue;
        if (x < nextX) {
          after = next;
          afterX = nextX;
          next = &o;
          nextX = x;
        } else if (x < afterX) {
          after = &o;
          afterX = x;
        }
      }
      if (!next) target[k] = fallbackTarget;
      else if (!after) target[k] = (next->lo + next->hi) / 2;
      else target[k] = std::clamp((after->lo + after->hi) / 2, next->lo, next->hi);
    }
  }

  // Cost of frames [frame, frame + kBlockFrames) flown with `fly`, and of
  // the best continuation.
  double run(TrovWingsPhysics w, bool fly, int block, double sofar) {
    const float H = view.height;
    int frame = block * kBlockFrames;
    for (int i = 0; i < kBlockFrames; ++i) {
      ++frame;
      const float before = w.y;
      stepWings(w, fly, view.dt, H);
      const float t = frame * view.dt;
      const CGRect was = trovWingsHitRect(CGPointMake(view.wingsX, before), view.wingsScale, view.wingsMicro);
      const CGRect now = trovWingsHitRect(CGPointMake(view.wingsX, w.y), view.wingsScale, view.wingsMicro);
      for (const TrovAutopilotObstacle* o : near) {
        const CGRect r = movedRect(*o, t);
        if (!hit(was, r) && !hit(now, r)) continue;
        if (o->hard) return sofar + kCrash + (kHorizon - frame) * kCrashEarlier;
        sofar += kSoftContact;
      }
      if (view.hasTree && hit(now, shifted(view.treeHitRect, view.treeVx * t)))
        return sofar + kCrash + (kHorizon - frame) * kCrashEarlier;
      if (w.y <= kEdge || w.y >= H - kEdge) sofar += kScrape;
      else if (w.y < kEdge + kEdgeMargin || w.y > H - kEdge - kEdgeMargin) sofar += kNearEdge;
      sofar += kTrack * std::fabs(w.y - target[frame]);
      if (sofar >= best) return sofar;
    }
    if (block + 1 == kBlocks) {
      sofar += kTrackEnd * std::fabs(w.y - target[frame]) + kSpeedEnd * std::fabs(w.mLinearVelocity);
      best = std::min(best, sofar);
      return sofar;
    }
    // The hover rule's choice first: a good bound early prunes the rest.
    const bool first = hover(w, target[frame]);
    double a = run(w, first, block + 1, sofar);
    double b = run(w, !first, block + 1, sofar);
    return std::min(a, b);
  }
};

bool TrovAutopilot::cruise(const TrovAutopilotView& view, float targetY) {
  Search s(view, targetY);
  const bool first = hover(view.wings, s.target[0]);
  const double a = s.run(view.wings, first, 0, 0);
  const double b = s.run(view.wings, !first, 0, 0);
  return a <= b ? first : !first;
}

int TrovAutopilot::dropOutcome(const TrovAutopilotView& view, TrovWingsPhysics w, int frames, int startFrame) {
  const float stabTop = view.treeStabRect.origin.y + view.treeStabRect.size.height;
  for (int k = 1; k <= frames; ++k) {
    stepWings(w, false, view.dt, view.height);
    const float dx = view.treeVx * (startFrame + k) * view.dt;
    const CGPoint p = CGPointMake(view.wingsX, w.y);
    if (hit(trovWingsHitRect(p, view.wingsScale, view.wingsMicro), shifted(view.treeHitRect, dx))) return -1;
    if (hit(trovWingsStabRect(p), shifted(view.treeStabRect, dx)) && w.mHeightHighRecord > stabTop + kStabClearance)
      return 1;
    if (view.treeHitRect.origin.x + view.treeHitRect.size.width + dx < view.wingsX - kTreePassed) return -1;
    if (w.y <= kEdge) return -1;
  }
  return 0;
}

bool TrovAutopilot::planDrop(const TrovAutopilotView& view, float target) {
  // Lifting the finger now (or keeping it up) lands on the tip.
  if (dropOutcome(view, view.wings, kDropFrames) > 0) {
    mode_ = Mode::Drop;
    return false;
  }
  mode_ = Mode::Hover;
  return hover(view.wings, target);
}

bool TrovAutopilot::fly(const TrovAutopilotView& view) {
  if (view.landing && view.hasTree) {
    const float stabTop = view.treeStabRect.origin.y + view.treeStabRect.size.height;
    const float target = std::min(stabTop + kHoverAboveTree, view.height - kEdge - 2 * kEdgeMargin);
    return planDrop(view, target);
  }
  mode_ = Mode::Cruise;
  return cruise(view, view.cruiseAltitude >= 0 ? view.cruiseAltitude : view.height / 2);
}

}  // namespace cb
