// A scene that records its life-cycle calls by name, and the dt of every
// update it gets, for tests of scene switching.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/CCScene.h"

namespace cb::test {

// Records its life-cycle calls and the dt of every update it gets.
class LoggingScene : public CCScene {
  CB_OBJECT(LoggingScene)
 public:
  static LoggingScene* make(const char* name, std::vector<std::string>* log) {
    return createAutoreleased<LoggingScene>([&](LoggingScene* s) {
      s->name_ = name;
      s->log_ = log;
      return s->init();
    });
  }
  void onEnter() override {
    log_->push_back(name_ + ".enter");
    CCScene::onEnter();
  }
  void onEnterTransitionDidFinish() override {
    log_->push_back(name_ + ".enterDone");
    CCScene::onEnterTransitionDidFinish();
  }
  void onExitTransitionDidStart() override {
    log_->push_back(name_ + ".exitStart");
    CCScene::onExitTransitionDidStart();
  }
  void onExit() override {
    log_->push_back(name_ + ".exit");
    CCScene::onExit();
  }
  void cleanup() override {
    log_->push_back(name_ + ".cleanup");
    CCScene::cleanup();
  }
  void update(float dt) override { dts.push_back(dt); }
  std::vector<float> dts;

 private:
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
};

}  // namespace cb::test
