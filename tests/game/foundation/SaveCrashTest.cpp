// A process killed at any moment of a save leaves a save that loads and
// holds one of the values it was saving.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "game/foundation/TrovDataManager.h"
#include "tests/game/foundation/SaveDataFixture.h"

namespace cb::test {
namespace {

// A fixed number of kills, however fast the machine: each lands at a random
// moment of a save loop whose saves take a few milliseconds each.
constexpr int kRounds = 80;
constexpr int kMaxDelayMicroseconds = 12000;

TEST_F(SaveDataTest, KilledWhileSavingAlwaysLeavesALoadableSave) {
  TrovDataManager* saver = launch();
  saver->gameData()->infinity.egg = saver->gameData()->gold;
  ASSERT_TRUE(saver->save());
  std::set<uint32_t> attempted{saver->gameData()->gold};
  std::mt19937 rng(20261212);
  for (int rounds = 0; rounds < kRounds; ++rounds) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const uint32_t first = 1000000u * static_cast<uint32_t>(rounds + 1);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      for (uint32_t v = first;; ++v) {
        // Announced before the save starts: a value being written counts.
        if (::write(fds[1], &v, sizeof v) != sizeof v) ::_exit(3);
        saver->gameData()->gold = v;
        saver->gameData()->infinity.egg = v;
        saver->save();
      }
    }
    ::close(fds[1]);
    ::usleep(std::uniform_int_distribution<int>(0, kMaxDelayMicroseconds)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended on its own";
    uint32_t v;
    while (::read(fds[0], &v, sizeof v) == sizeof v) attempted.insert(v);
    ::close(fds[0]);

    AutoreleasePool pool;
    TrovDataManager* back = launch();
    ASSERT_FALSE(fileExists("user.dat.bad")) << "round " << rounds;
    EXPECT_TRUE(attempted.count(back->gameData()->gold)) << "round " << rounds << ": " << back->gameData()->gold;
    EXPECT_EQ(back->gameData()->infinity.egg, back->gameData()->gold);
  }
}

}  // namespace
}  // namespace cb::test
