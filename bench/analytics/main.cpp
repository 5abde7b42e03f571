// Analytics agent benchmark: the cost of logEvent on the calling thread (the
// work itself happens on the agent's queue) and the cost of encoding a
// session report. One line of figures per scene.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analytics/agent/Tally.h"
#include "analytics/agent/TallyImpl.h"
#include "analytics/agent/TallyNetworkUtil.h"
#include "analytics/agent/TallySession.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts a copy and takes the upper middle element for even sizes: {4,1,3,2} sorts to {1,2,3,4} and
// index 2 gives 3. An empty vector gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

void usage() {
  std::printf(
      "cinderbramble-bench-analytics [--events N] [--sessions N] [--session-events N] [--repeats N]\n"
      "  log-event: N calls of Tally::logEvent (2 parameters, timed) from this thread;\n"
      "             median and 99th percentile time per call\n"
      "  encode:    a report of S sessions x E events (2 parameters each), median of R builds\n"
      "Files go to a temporary folder that is removed at the end; nothing is sent.\n");
}

}  // namespace

int main(int argc, char** argv) {
  int events = 20000, sessions = 50, sessionEvents = 100, repeats = 20;
  for (int i = 1; i < argc; ++i) {
    // Consumes the argument after a flag. A missing value or one outside 1 to 100000000 exits with
    // status 2, so every count is at least 1 and fits in an int.
    auto next = [&](int& out) {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      long long n = 0;
      if (!cb::parseWholeNumber(argv[++i], 1, 100000000, &n)) {
        std::fprintf(stderr, "cinderbramble-bench-analytics: %s takes a whole number from 1\n", argv[i - 1]);
        std::exit(2);
      }
      out = static_cast<int>(n);
    };
    if (!std::strcmp(argv[i], "--events")) next(events);
    else if (!std::strcmp(argv[i], "--sessions")) next(sessions);
    else if (!std::strcmp(argv[i], "--session-events")) next(sessionEvents);
    else if (!std::strcmp(argv[i], "--repeats")) next(repeats);
    else {
      // Any unknown argument prints usage. Only --help exits with status 0.
      usage();
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }

  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  // The process id in the folder name keeps concurrent runs apart. If the temporary path fails,
  // creating the folder is skipped and the error is reported below.
  const std::string dir = (temp / ("cb-bench-analytics-" + std::to_string(getpid()))).string();
  if (!ec) std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "cinderbramble-bench-analytics: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  cb::AutoreleasePool pool;
  // These are set before startSession so the agent's files go under the temporary folder.
  cb::TallyUtil::setApplicationSupportDirectory(dir + "/support");
  cb::TallyUtil::setLibraryDirectory(dir + "/library");
  cb::TallyUtil::setLogLevel(0);
  cb::TallyNetworkUtil::setServerURL("");

  // Scene 1: logEvent from the calling thread.
  cb::Tally::startSession("BENCHKEY");
  // Both scenes share these two parameters.
  cb::Ref<cb::Dictionary> params(cb::Dictionary::dictionary());
  params->setObject(cb::String::string("Red"), "world");
  params->setObject(cb::Number::numberWithInt(3), "stage");
  std::vector<double> perCall;
  perCall.reserve(events);
  for (int i = 0; i < events; ++i) {
    auto t0 = Clock::now();
    // Only the call on this thread is timed. The queued work is measured by the drain below.
    cb::Tally::logEvent("stage_start", params, true);
    perCall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    // Drains the pool after calls 999, 1999 and so on, so autoreleased objects from each call do
    // not pile up across the loop.
    if (i % 1000 == 999) cb::AutoreleasePool::drainCurrent();
  }
  auto drainStart = Clock::now();
  // Waits for everything logEvent queued. The time is reported apart from the per-call figures.
  cb::TallyImpl::instance()->queue().drain();
  double drainMs = std::chrono::duration<double, std::milli>(Clock::now() - drainStart).count();
  std::printf("log-event calls=%d median_us=%.3f p99_us=%.3f queue_drain_ms=%.1f\n", events, median(perCall),
              percentile(perCall, 0.99), drainMs);

  // Scene 2: encoding a report of many sessions.
  double encodeMs = 0;
  size_t bytes = 0;
  // Building and encoding run inside the agent's queue through sync. encodeMs and bytes are
  // captured by reference and are read only after sync returns.
  cb::TallyImpl::instance()->queue().sync([&] {
    std::vector<cb::Ref<cb::TallySession>> list;
    for (int s = 0; s < sessions; ++s) {
      cb::Ref<cb::TallySession> session(cb::TallySession::sessionWithApiKey("BENCHKEY", cb::Date::date()));
      // Event names cycle through event0 to event19, so each session repeats 20 distinct names.
      for (int e = 0; e < sessionEvents; ++e) session->recordEvent("event" + std::to_string(e % 20), params, true);
      session->finishSession();
      list.push_back(session);
    }
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
      auto t0 = Clock::now();
      std::vector<std::optional<cb::ByteBuffer>> records;
      records.reserve(list.size());
      // Each repeat times data() for every session plus the combined report. list.front() is valid
      // because sessions is at least 1.
      for (auto& s : list) records.push_back(s->data());
      cb::ByteBuffer report = list.front()->dataForSessions(records);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      // Keeps the size of the last report built.
      bytes = report.size();
    }
    encodeMs = median(times);
  });
  std::printf("encode sessions=%d events_per_session=%d bytes=%zu median_ms=%.3f\n", sessions, sessionEvents, bytes,
              encodeMs);

  // The agent is shut down before its folder is removed. Removal errors land in ec and are
  // ignored.
  cb::Tally::shutdown();
  std::filesystem::remove_all(dir, ec);
  return 0;
}
