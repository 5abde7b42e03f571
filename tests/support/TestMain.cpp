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
  const int result = RUN_ALL_TESTS();
  // ctest runs a suite at a time: one whose every case skipped (a tool or a
  // device missing here) is reported as skipped, not as passed.
  const auto* unit = testing::UnitTest::GetInstance();
  if (result == 0 && unit->successful_test_count() == 0 && unit->skipped_test_count() > 0) return 77;
  return result;
}
