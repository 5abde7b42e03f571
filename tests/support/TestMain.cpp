// Every test program runs inside an autorelease pool that is drained after
// each test, as the frame loop drains one after every frame.
#include <gtest/gtest.h>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/Object.h"

namespace {
class PoolPerTest : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { cb::AutoreleasePool::drainCurrent(); }
};
}  // namespace

int main(int argc, char** argv) {
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
  return RUN_ALL_TESTS();
}
