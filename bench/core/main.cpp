// Core benchmark: what the scene graph costs per frame with nothing drawn.
//
//   EasedSequences/10000   10,000 nodes, each repeating a sequence of eased
//                          moves and rotations, stepped through the scheduler
//                          and the action manager at 1/60 s a frame
//   ScheduledUpdates/10000 10,000 nodes with a per-frame update selector each
//   TransformVisit/10000   a 10,000-node tree (100 groups of 100) whose
//                          positions all change every frame, then one visit
//                          that only multiplies transforms
//
// One iteration is one frame; with --benchmark_repetitions=N the median line
// is the figure to compare. Build it optimised:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
//   ninja -C build/release cinderbramble-bench-core
//   build/release/bench/core/cinderbramble-bench-core --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/gl/MatrixStack.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Object.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// A node whose per-frame update does a little work of its own.
class Ticker : public cb::CCNode {
  CB_OBJECT(Ticker)
 public:
  void update(float dt) override { elapsed_ += dt; }
  float elapsed() const { return elapsed_; }

 private:
  float elapsed_ = 0;
};

// A running scene with `count` children built by `make`, torn down with it.
class Scene {
 public:
  template <class Make>
  Scene(int count, Make make) : scene_(cb::CCScene::node()) {
    for (int i = 0; i < count; ++i) scene_->addChild(make(i));
    scene_->onEnter();
    scene_->onEnterTransitionDidFinish();
    cb::AutoreleasePool::drainCurrent();
  }
  ~Scene() {
    scene_->onExit();
    scene_->removeAllChildrenWithCleanup(true);
    cb::AutoreleasePool::drainCurrent();
  }
  cb::CCScene* scene() const { return scene_.get(); }

 private:
  cb::Ref<cb::CCScene> scene_;
};

void stepFrames(benchmark::State& state) {
  cb::CCScheduler* scheduler = cb::CCDirector::sharedDirector()->scheduler();
  for (auto _ : state) scheduler->update(kFrame);
}

void EasedSequences(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), [](int i) {
    cb::CCNode* node = cb::CCNode::node();
    node->setPosition({static_cast<float>(i % 100) * 4, static_cast<float>(i / 100) * 3});
    // Durations differ so that the nodes are not all in the same phase.
    const float d = 0.5f + static_cast<float>(i % 7) * 0.1f;
    auto* sequence = cb::CCSequence::actionOne(
        cb::CCSequence::actionOne(cb::CCEaseInOut::actionWithAction(cb::CCMoveBy::actionWithDuration(d, {40, 10}), 2),
                                  cb::CCEaseSineInOut::actionWithAction(cb::CCRotateBy::actionWithDuration(d, 90))),
        cb::CCSequence::actionOne(
            cb::CCEaseInOut::actionWithAction(cb::CCMoveBy::actionWithDuration(d, {-40, -10}), 3),
            cb::CCEaseExponentialOut::actionWithAction(cb::CCRotateBy::actionWithDuration(d, -90))));
    node->runAction(cb::CCRepeatForever::actionWithAction(sequence));
    return node;
  });
  stepFrames(state);
}

void ScheduledUpdates(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), [](int) {
    Ticker* node = cb::createAutoreleased<Ticker>();
    node->scheduleUpdate();
    return node;
  });
  stepFrames(state);
}

void TransformVisit(benchmark::State& state) {
  constexpr int kGroup = 100;
  std::vector<cb::CCNode*> nodes;  // held by the scene
  Scene scene(static_cast<int>(state.range(0)) / kGroup, [&](int) {
    cb::CCNode* group = cb::CCNode::node();
    nodes.push_back(group);
    for (int j = 1; j < kGroup; ++j) {
      cb::CCNode* leaf = cb::CCNode::node();
      leaf->setRotation(static_cast<float>(j));
      group->addChild(leaf);
      nodes.push_back(leaf);
    }
    return group;
  });
  cb::matrixModeSelect(cb::kMatrixModeModelView);
  cb::matrixLoadIdentity();
  float t = 0;
  for (auto _ : state) {
    t += kFrame;
    const float dx = std::sin(t) * 10;
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i]->setPosition({static_cast<float>(i % 100) + dx, static_cast<float>(i / 100) - dx});
    }
    scene.scene()->visit();
  }
}

BENCHMARK(EasedSequences)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScheduledUpdates)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(TransformVisit)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
