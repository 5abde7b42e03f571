// The local ad service on its own: its request log and its program's stop on
// a signal.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "AdService.h"

extern char** environ;

namespace cb {
namespace {

TEST(AdServiceLog, KeepsTheLatestRequestsOnly) {
  adservice::AdService service;
  ASSERT_TRUE(service.start());
  httplib::Client client("127.0.0.1", service.port());
  // Each request goes once the one before has its answer, and a request is
  // logged before it is answered: the log holds them in the order sent.
  client.set_keep_alive(true);
  const int sent = 1500;
  for (int i = 0; i < sent; ++i) ASSERT_TRUE(client.Get("/imp?n=" + std::to_string(i)));
  const std::string last = "n=" + std::to_string(sent - 1);
  const auto log = service.requests();
  EXPECT_LT(log.size(), static_cast<size_t>(sent));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().query, last);
  // What is kept is the run up to the newest, in order.
  EXPECT_EQ(log.front().query, "n=" + std::to_string(sent - static_cast<int>(log.size())));
  service.stop();
}

// Runs the program, waits until it serves, signals it and returns how it ended.
int serveThenSignal(int signal) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char program[] = CB_ADSERVICE_PROGRAM;
  char port[] = "--port", zero[] = "0";
  char* argv[] = {program, port, zero, nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) return -1;
  std::string text;
  char buffer[256];
  while (text.find("ad_host") == std::string::npos) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(text.find("adservice: serving on http://127.0.0.1:"), std::string::npos) << text;
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  return status;
}

TEST(AdServiceProgram, StopsCleanlyOnASignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    int status = serveThenSignal(signal);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << " status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << signal;
  }
}

}  // namespace
}  // namespace cb
