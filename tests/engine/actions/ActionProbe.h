// Test targets and recording actions for the action families.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"

namespace cb::test {

// A node with every capability actions reach: colour and opacity, flips and
// shown sprite frames (what the sprite will offer).
struct Probe : CCNode, CCRGBAProtocol, CCFlipProtocol, CCDisplayFrameProtocol {
  CB_OBJECT(Probe)
 public:
  static Probe* make() { return createAutoreleased<Probe>(); }
  static int alive;
  Probe() { ++alive; }
  ~Probe() override { --alive; }
  bool init() override {
    if (!CCNode::init()) return false;
    visible_ = true;
    return true;
  }

  ccColor3B color_;
  GLubyte opacity_ = 255;
  bool flipX_ = false, flipY_ = false;
  Ref<Object> frame_;
  std::vector<Object*> shownFrames;  // every setDisplayFrame, in order

  void setColor(const ccColor3B& color) override { color_ = color; }
  ccColor3B color() const override { return color_; }
  GLubyte opacity() const override { return opacity_; }
  void setOpacity(GLubyte opacity) override { opacity_ = opacity; }
  bool flipX() const override { return flipX_; }
  void setFlipX(bool flip) override { flipX_ = flip; }
  bool flipY() const override { return flipY_; }
  void setFlipY(bool flip) override { flipY_ = flip; }
  Object* displayFrame() override { return frame_.get(); }
  void setDisplayFrame(Object* frame) override {
    frame_ = frame;
    shownFrames.push_back(frame);
  }
  bool isFrameDisplayed(Object* frame) const override { return frame_.get() == frame; }
};
inline int Probe::alive = 0;

inline std::string fmt(const char* what, float t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %.4g", what, t);
  return buf;
}

// An interval action that writes "name start", "name update t" and
// "name stop" to a shared log.
struct Recorder : CCActionInterval {
  CB_OBJECT(Recorder)
 public:
  static Recorder* make(const std::string& name, float duration, std::vector<std::string>* log) {
    return createAutoreleased<Recorder>([&](Recorder* r) {
      r->name = name;
      r->log = log;
      return r->initWithDuration(duration);
    });
  }
  std::string name;
  std::vector<std::string>* log = nullptr;
  std::vector<float> values;

  void startWithTarget(Object* target) override {
    CCActionInterval::startWithTarget(target);
    log->push_back(name + " start");
  }
  void update(float t) override {
    values.push_back(t);
    log->push_back(fmt((name + " update").c_str(), t));
  }
  void stop() override {
    log->push_back(name + " stop");
    CCActionInterval::stop();
  }
};

// An instant action that logs like Recorder and counts its effects.
struct InstantRecorder : CCActionInstant {
  CB_OBJECT(InstantRecorder)
 public:
  static InstantRecorder* make(const std::string& name, std::vector<std::string>* log) {
    return createAutoreleased<InstantRecorder>([&](InstantRecorder* r) {
      r->name = name;
      r->log = log;
      return r->init();
    });
  }
  std::string name;
  std::vector<std::string>* log = nullptr;

  [[nodiscard]] InstantRecorder* copy() const override {
    Ref<InstantRecorder> c = adopt(new InstantRecorder());
    c->name = name;
    c->log = log;
    c->init();
    return c.detach();
  }
  void startWithTarget(Object* target) override {
    CCActionInstant::startWithTarget(target);
    log->push_back(name + " start");
  }
  void update(float) override { log->push_back(name + " run"); }
  void stop() override {
    log->push_back(name + " stop");
    CCActionInstant::stop();
  }
};

inline int countOf(const std::vector<std::string>& log, const std::string& entry) {
  int n = 0;
  for (const std::string& e : log) n += e == entry;
  return n;
}

// Starts the action on the target and steps it with each dt in turn, as the
// action manager would (without stopping it).
inline void stepAction(CCAction* action, Object* target, std::initializer_list<float> dts) {
  action->startWithTarget(target);
  for (float dt : dts) action->step(dt);
}

// Runs an action to its end in steps of dt and stops it, as the action
// manager would.
inline void runToEnd(CCAction* action, Object* target, float dt = 1.0f / 60) {
  action->startWithTarget(target);
  for (int i = 0; i < 100000; ++i) {
    action->step(dt);
    if (action->isDone()) break;
  }
  action->stop();
}

}  // namespace cb::test
