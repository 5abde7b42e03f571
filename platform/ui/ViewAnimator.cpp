/*
 * Records property changes made inside animate() blocks as tracks, each moving one property of one
 * view from its presented value to the new model value. On update() it writes the in-between
 * values into the view's presentation. A stack of captures tells propertyWillChange which block's
 * timing and curve apply. Tracks of one block share a group counting the unended ones. At zero,
 * the group's completion is queued and runs at the end of an update.
 */
#include "platform/ui/ViewAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/Clock.h"
#include "platform/ui/View.h"

namespace cb::ui {

namespace {

// Values of any animated property as six floats.
struct Values {
  float v[6] = {0, 0, 0, 0, 0, 0};
};

int valueCount(AnimatedProperty p) {
  switch (p) {
    case AnimatedProperty::Center: return 2;
    case AnimatedProperty::Bounds: return 4;
    case AnimatedProperty::Transform: return 6;
    case AnimatedProperty::Alpha: return 1;
  }
  return 0;
}

Values read(AnimatedProperty p, const void* value) {
  Values out;
  // Copies valueCount floats from the start of the value, so each property type is read as that
  // many consecutive floats.
  std::memcpy(out.v, value, sizeof(float) * static_cast<size_t>(valueCount(p)));
  return out;
}

Values presented(const View::Presentation& pr, AnimatedProperty p) {
  switch (p) {
    case AnimatedProperty::Center: return read(p, &pr.center);
    case AnimatedProperty::Bounds: return read(p, &pr.bounds);
    case AnimatedProperty::Transform: return read(p, &pr.transform);
    case AnimatedProperty::Alpha: return read(p, &pr.alpha);
  }
  return {};
}

void present(View::Presentation& pr, AnimatedProperty p, const Values& v) {
  size_t n = sizeof(float) * static_cast<size_t>(valueCount(p));
  switch (p) {
    case AnimatedProperty::Center: std::memcpy(&pr.center, v.v, n); break;
    case AnimatedProperty::Bounds: std::memcpy(&pr.bounds, v.v, n); break;
    case AnimatedProperty::Transform: std::memcpy(&pr.transform, v.v, n); break;
    case AnimatedProperty::Alpha: std::memcpy(&pr.alpha, v.v, n); break;
  }
}

// The x of a cubic Bézier from (0,0) to (1,1) with control points (x1, y1), (x2, y2).
float bezier(float x1, float y1, float x2, float y2, float x) {
  auto curve = [](float a, float b, float t) {
    float u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  // Bisection finds the t whose x equals the input, then returns the curve's y at that t; 40
  // halvings narrow t to within 2^-40.
  float lo = 0, hi = 1, t = x;
  for (int i = 0; i < 40; ++i) {  // bisection: stable and plenty precise for 40 steps
    t = (lo + hi) / 2;
    if (curve(x1, x2, t) < x) lo = t;
    else hi = t;
  }
  return curve(y1, y2, t);
}

// Sums of frame times land a hair off the exact end; they count as the end.
constexpr double kTimeEpsilon = 1e-9;

}  // namespace

struct ViewAnimator::Group {
  int pending = 0;
  bool allFinished = true;
  Completion completion;
};

struct ViewAnimator::Track {
  Ref<View> view;
  AnimatedProperty property;
  Values from, to;
  double start, delay, duration;
  AnimationCurve curve;
  std::shared_ptr<Group> group;
  bool ended = false;
};

ViewAnimator& ViewAnimator::shared() {
  static ViewAnimator animator;
  return animator;
}

ViewAnimator::ViewAnimator() = default;
ViewAnimator::~ViewAnimator() = default;

float ViewAnimator::ease(AnimationCurve curve, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return bezier(0.42f, 0, 1, 1, t);
    case AnimationCurve::EaseOut: return bezier(0, 0, 0.58f, 1, t);
    case AnimationCurve::EaseInOut: return bezier(0.42f, 0, 0.58f, 1, t);
  }
  return t;
}

void ViewAnimator::animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& animations,
                           Completion completion) {
  auto group = std::make_shared<Group>();
  group->completion = std::move(completion);
  // Negative durations and delays become zero. Every track of this block shares one start time, so
  // they stay in step however long the block runs.
  captures_.push_back({WallClock::current().now(), std::max(0.0, duration), std::max(0.0, delay), curve, group});
  if (animations) animations();
  captures_.pop_back();
  // A block that changed nothing still gets its completion, with true, at the next update.
  if (group->pending == 0) dueGroups_.push_back(group);
}

void ViewAnimator::propertyWillChange(View* view, AnimatedProperty property, const void* newValue) {
  if (!view) return;
  std::vector<std::shared_ptr<Group>> due;
  // Read before the old track ends, so the new animation starts where the old one had got to, not
  // at the model value.
  Values current = presented(view->presentation_, property);
  // Whatever animated this property before stops where it is.
  for (auto& t : tracks_)
    if (!t->ended && t->view.get() == view && t->property == property) endTrack(*t, false, due);
  Values to = read(property, newValue);
  if (!captures_.empty()) {
    const Capture& c = captures_.back();
    auto track = std::make_unique<Track>();
    track->view = view;
    track->property = property;
    track->from = current;
    track->to = to;
    track->start = c.start;
    track->delay = c.delay;
    track->duration = c.duration;
    track->curve = c.curve;
    track->group = c.group;
    ++c.group->pending;
    tracks_.push_back(std::move(track));
    view->animating_ = true;
  } else {
    // Outside a block the presentation jumps to the new value; any earlier track has already
    // ended, so nothing moves it back.
    present(view->presentation_, property, to);
  }
  // Completions of replaced animations run at the next update, not inside the caller's block.
  dueGroups_.insert(dueGroups_.end(), due.begin(), due.end());
}

void ViewAnimator::endTrack(Track& track, bool finished, std::vector<std::shared_ptr<Group>>& due) {
  // Ending twice is ignored, so each track lowers its group's count once.
  if (track.ended) return;
  track.ended = true;
  if (!finished) track.group->allFinished = false;
  if (--track.group->pending == 0) due.push_back(track.group);
}

void ViewAnimator::update() { update(WallClock::current().now()); }

void ViewAnimator::update(double now) {
  std::vector<std::shared_ptr<Group>> due;
  // Groups queued since the last update run this time; those queued during this call wait for the
  // next one.
  due.swap(dueGroups_);
  // Completions may start animations: walk a snapshot of the tracks.
  size_t count = tracks_.size();
  for (size_t i = 0; i < count; ++i) {
    Track& t = *tracks_[i];
    if (t.ended) continue;
    double begin = t.start + t.delay;
    if (now < begin) continue;  // waiting for its delay: the old value shows
    // Example: start 10, delay 0.5, duration 2 and now 11.5 give progress 0.5; a zero duration
    // gives 1 and jumps to the end.
    double progress = t.duration > 0 ? (now - begin) / t.duration : 1.0;
    // A time within 1e-9 of the end counts as the end, so the track lands exactly on its target.
    if (progress >= 1.0 || now >= begin + t.duration - kTimeEpsilon) {
      present(t.view->presentation_, t.property, t.to);
      endTrack(t, true, due);
      continue;
    }
    float k = ease(t.curve, static_cast<float>(progress));
    Values v;
    // Componentwise. Example: EaseInOut at progress 0.5 gives about 0.5, so an alpha going from 0
    // to 1 shows about 0.5.
    for (int j = 0; j < valueCount(t.property); ++j) v.v[j] = t.from.v[j] + (t.to.v[j] - t.from.v[j]) * k;
    present(t.view->presentation_, t.property, v);
  }
  // Ended tracks go; a view with none left shows its own values.
  std::vector<Ref<View>> settled;
  for (auto& t : tracks_)
    if (t->ended) settled.push_back(t->view);
  tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(), [](const auto& t) { return t->ended; }), tracks_.end());
  // Recomputed after the erase, so a view that still has a live track stays marked as animating.
  for (auto& v : settled) v->animating_ = isAnimating(v.get());
  // Completions run last, after presentations and the track list are settled, so one that starts
  // an animation sees a consistent state.
  for (auto& g : due)
    if (g->completion) g->completion(g->allFinished);
}

bool ViewAnimator::isAnimating(const View* view) const {
  return std::any_of(tracks_.begin(), tracks_.end(),
                     [view](const auto& t) { return !t->ended && t->view.get() == view; });
}

size_t ViewAnimator::runningCount() const {
  return static_cast<size_t>(std::count_if(tracks_.begin(), tracks_.end(), [](const auto& t) { return !t->ended; }));
}

void ViewAnimator::reset() {
  for (auto& t : tracks_) {
    // Each view is left showing its target values; completions are dropped, not run.
    present(t->view->presentation_, t->property, t->to);
    t->view->animating_ = false;
  }
  tracks_.clear();
  dueGroups_.clear();
  captures_.clear();
}

}  // namespace cb::ui
