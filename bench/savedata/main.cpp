// Save-data benchmark: a fully used saved game (every quest, bead and
// ingredient touched) saved with its fsyncs and loaded back, in a temporary
// folder (or --dir). One line per scene:
//
//   scene=save repeats=200 median_ms=... p90_ms=... max_ms=... bytes=...
//   scene=save_in_background repeats=200 median_ms=... p90_ms=... max_ms=... bytes=...
//   scene=load repeats=200 median_ms=... p90_ms=... max_ms=... bytes=...
//
// save covers archive, encrypt, temporary file, fsync, rename, folder fsync;
// save_in_background what the asking frame pays (a copy of the records;
// archive, encryption, the file and its syncs run on the manager's writer
// thread, waited for outside the timing); load covers read, decrypt (both
// key readings when needed) and checked decode.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/foundation/TrovDataManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: cinderbramble-bench-savedata [--repeats N] [--dir DIR]\n"
               "  --repeats N   saves and loads measured (default 200)\n"
               "  --dir DIR     folder to save in (default: a new temporary folder, removed after)\n");
}

void fillEverything(cb::TrovDataManager* m) {
  cb::TrovGameData& g = *m->gameData();
  g.gold = 123456789;
  g.infinity = {true, true, 98765, 4321};
  g.skewer.height = 54321;
  g.skewer.stackedCount = 999;
  g.skewer.filledCount = 9;
  for (auto& q : m->storyData()->story) {
    q.rewardSend = q.rewardGolds = q.hintOpened = true;
    for (auto& x : q.exStory) {
      x.isUnlock = x.didSeenUnlock = x.starSend = true;
      x.starAcquired = x.starMax;
    }
  }
  for (auto& b : m->beadData()->bead) b.acquired = b.didUsed = true;
  for (auto& i : m->ingredientData()->ingredient) i.didAcquired = i.didUsed = true;
}

struct Figures {
  double median, p90, max;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back()};
}

template <class F>
std::vector<double> time(int repeats, F&& f) {
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(repeats));
  for (int i = 0; i < repeats; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    if (!f()) {
      std::fprintf(stderr, "cinderbramble-bench-savedata: a step failed\n");
      std::exit(1);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  int repeats = 200;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "--repeats" && i + 1 < argc) {
      long long n = 0;
      repeats = cb::parseWholeNumber(argv[++i], 1, 1000000, &n) ? static_cast<int>(n) : 0;
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      usage(stderr);
      return 2;
    }
  }
  if (repeats < 1) {
    std::fprintf(stderr, "cinderbramble-bench-savedata: --repeats takes a positive number\n");
    return 2;
  }
  bool temporary = dir.empty();
  if (temporary) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "cb-bench-savedata-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  }

  cb::TrovDataManager* m = cb::TrovDataManager::managerWithFolder(dir);
  fillEverything(m);
  struct stat st {};
  auto bytes = [&] { return ::stat(m->userFilePath().c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0; };

  Figures save = figures(time(repeats, [&] {
    cb::AutoreleasePool inner;
    return m->save();
  }));
  std::printf("scene=save repeats=%d median_ms=%.3f p90_ms=%.3f max_ms=%.3f bytes=%lld\n", repeats, save.median,
              save.p90, save.max, bytes());
  std::vector<double> asked;
  asked.reserve(static_cast<size_t>(repeats));
  for (int i = 0; i < repeats; ++i) {
    cb::AutoreleasePool inner;
    auto t0 = std::chrono::steady_clock::now();
    m->saveInBackground();
    asked.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    m->waitForBackgroundSaves();
  }
  Figures background = figures(asked);
  std::printf("scene=save_in_background repeats=%d median_ms=%.3f p90_ms=%.3f max_ms=%.3f bytes=%lld\n", repeats,
              background.median, background.p90, background.max, bytes());
  Figures load = figures(time(repeats, [&] {
    cb::AutoreleasePool inner;
    return m->load();
  }));
  std::printf("scene=load repeats=%d median_ms=%.3f p90_ms=%.3f max_ms=%.3f bytes=%lld\n", repeats, load.median,
              load.p90, load.max, bytes());

  if (temporary) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return 0;
}
