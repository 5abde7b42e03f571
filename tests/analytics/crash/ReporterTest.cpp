/*
 * Exercises the crash reporter against real files and processes. A reporter built on a temporary
 * caches folder derives its directory, queue and live-report paths, and the tests then write,
 * read, purge and break the pending report at that path. Other cases spawn the report-printing
 * tool as a child process with stderr sent to a file, and generate a live report of the calling
 * thread with TMPDIR pointed at a throwaway folder. The last case chains a callback onto SIGUSR2
 * through the shared signal handler. Each case makes its own temporary folders, so no report state
 * carries from one case to another.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "analytics/crash/CrashReport.h"
#include "analytics/crash/CrashReporter.h"
#include "analytics/crash/SignalHandler.h"
#include "tests/support/TempDir.h"

// posix_spawn takes the environment explicitly; passing this process's own gives the child the
// same variables.
extern char** environ;

namespace cb {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The previous value is saved before it is overwritten, so the destructor can put back exactly
  // what was there, including "not set".
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    // The 1 makes setenv replace a value that is already there.
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was unset on entry is removed, not set to an empty string, so the
    // environment after the scope matches the one before it.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable was not set on entry.
  std::optional<std::string> old_;
};

TEST(CrashReporter, PathsUnderTheCachesFolder) {
  test::TempDir caches("cb-crash");
  // The slash in the identifier does not survive into the folder name: "com.example/game" becomes
  // "com.example_game" in the expected path below.
  TallyLTCrashReporter reporter("com.example/game", "1.0", TallyLTCrashReporterConfig(0, 3), caches.path());
  std::string dir = caches.path() + "/com.cinderbramble.crashreporter.data/com.example_game";
  EXPECT_EQ(reporter.crashReportDirectory(), dir);
  EXPECT_EQ(reporter.queuedCrashReportDirectory(), dir + "/queued_reports");
  EXPECT_EQ(reporter.crashReportPath(), dir + "/live_report.ltcrash");
  // Creating the directory also creates queued_reports beneath it, as the next check shows.
  EXPECT_TRUE(reporter.populateCrashReportDirectory());
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/queued_reports"));
  // 0 maps to itself, while 7 comes back as 3.
  EXPECT_EQ(TallyLTCrashReporter::mapToAsyncSymbolicationStrategy(0), 0u);
  EXPECT_EQ(TallyLTCrashReporter::mapToAsyncSymbolicationStrategy(7), 3u);
  // An empty identifier is rejected with an exception at construction.
  EXPECT_THROW(TallyLTCrashReporter("", "1.0", TallyLTCrashReporterConfig()), LTCrashReporterException);
}

TEST(CrashReporter, PendingReportIsLoadedAndPurged) {
  test::TempDir caches("cb-crash");
  TallyLTCrashReporter reporter("game", "1.0", TallyLTCrashReporterConfig(0, 3), caches.path());
  CrashError error;
  EXPECT_FALSE(reporter.hasPendingCrashReport());
  // Before the directory or file exists, loading fails with an operating-system error in the
  // out-parameter. Purging a report that is not there fails too.
  EXPECT_FALSE(reporter.loadPendingCrashReportData(&error));
  EXPECT_EQ(error.code, LTCrashReporterErrorOperatingSystem);
  EXPECT_FALSE(reporter.purgePendingCrashReport(&error));
  // The directory must exist first; the ofstream below does not create parent folders.
  ASSERT_TRUE(reporter.populateCrashReportDirectory());
  // Any bytes count as a pending report; the file's presence is what is checked.
  std::ofstream(reporter.crashReportPath(), std::ios::binary) << "ltcrash\x01 bytes";
  EXPECT_TRUE(reporter.hasPendingCrashReport());
  auto data = reporter.loadPendingCrashReportData();
  ASSERT_TRUE(data);
  // The contents come back byte for byte, including the embedded 0x01.
  EXPECT_EQ(std::string(data->begin(), data->end()), "ltcrash\x01 bytes");
  EXPECT_TRUE(reporter.purgePendingCrashReport());
  EXPECT_FALSE(reporter.hasPendingCrashReport());
}

// A report that is there but cannot be read stays pending for a later
// launch; reading it never throws.
TEST(CrashReporter, PendingReportThatCannotBeReadStaysPending) {
  namespace fs = std::filesystem;
  // Each row names a kind of entry and a way to create it at the report path.
  struct Row {
    const char* what;
    std::function<void(const std::string&)> put;
  };
  // A directory reads with EISDIR through a stream, which throws.
  const Row rows[] = {
      {"directory", [](const std::string& p) { fs::create_directory(p); }},
      {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const Row& row : rows) {
    // A fresh folder for each row, so one row's leftover entry never meets the next row.
    test::TempDir caches("cb-crash");
    TallyLTCrashReporter reporter("game", "1.0", TallyLTCrashReporterConfig(0, 3), caches.path());
    ASSERT_TRUE(reporter.populateCrashReportDirectory());
    row.put(reporter.crashReportPath());
    CrashError error;
    EXPECT_FALSE(reporter.loadPendingCrashReportData(&error)) << row.what;
    EXPECT_EQ(error.code, LTCrashReporterErrorOperatingSystem) << row.what;
    // A read failure does not delete the entry; it still counts as pending.
    EXPECT_TRUE(reporter.hasPendingCrashReport()) << row.what;
    // symlink_status inspects the entry itself, so the check holds for a directory or FIFO without
    // following or opening it.
    EXPECT_TRUE(fs::exists(fs::symlink_status(reporter.crashReportPath()))) << row.what;
  }
}

// The report printer on a file it cannot read: a message and a failing exit.
TEST(CrashReportTool, AFileThatCannotBeReadIsAnErrorNotAnAbort) {
  test::TempDir dir("cb-crashreport");
  const std::string report = dir.file("live_report.ltcrash");
  // A directory in place of the report file makes the tool's read fail.
  std::filesystem::create_directory(report);
  const std::string said = dir.file("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptor 2 is opened on this file, so the tool's stderr can be read once it
  // exits. O_TRUNC keeps stale text from matching.
  posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv = {CB_CRASHREPORT_TOOL, report};
  std::vector<char*> cargv;
  // posix_spawn takes mutable char pointers. data() on the strings provides them, and the strings
  // stay alive in argv until after the call.
  for (auto& a : argv) cargv.push_back(a.data());
  // The argument list must end with a null pointer.
  cargv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must already be a usable path to the tool.
  ASSERT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ), 0);
  // The file actions are no longer needed once the child has been started.
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A tool that aborts ends by a signal rather than an exit; the message names that signal when
  // this fails.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  // Exit status 1 is the plain failure expected in place of an abort.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(said);
  std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("crashreport: cannot read " + report), std::string::npos) << message;
}

TEST(CrashReporter, LiveReportOfTheCallingThread) {
  test::TempDir caches("cb-crash");
  test::TempDir tmp("cb-crash-tmp");
  TallyLTCrashReporter reporter("game", "3.1", TallyLTCrashReporterConfig(0, 3), caches.path());
  CrashError error;
  std::optional<std::vector<uint8_t>> data;
  {
    // TMPDIR points at an empty folder of its own, so the test can later check that the live
    // report's temporary file was removed. The variable is restored when the block ends.
    ScopedEnv env("TMPDIR", tmp.path());
    data = reporter.generateLiveReport(&error);
  }
  ASSERT_TRUE(data) << error.description;
  auto report = TallyLTCrashReport::initWithData(*data, &error);
  ASSERT_TRUE(report) << error.description;
  // A live report is recorded as SIGTRAP with code TRAP_TRACE even though no such signal arrived.
  EXPECT_EQ(report->signalInfo().name, "SIGTRAP");
  EXPECT_EQ(report->signalInfo().code, "TRAP_TRACE");
  EXPECT_NE(report->signalInfo().address, 0u);  // where it was called from
  EXPECT_EQ(report->applicationInfo().applicationVersion, "3.1");
  int crashed = 0;
  for (const auto& t : report->threads())
    if (t.crashed) {
      crashed++;
      EXPECT_FALSE(t.registers.empty());
      EXPECT_FALSE(t.stackFrames.empty());
    }
  // Exactly one thread is marked crashed, the calling one, and it must carry both registers and
  // frames.
  EXPECT_EQ(crashed, 1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));  // the temporary file is gone
  // Generating a live report leaves the pending report path untouched.
  EXPECT_FALSE(reporter.hasPendingCrashReport());      // and nothing waits for a next launch
}

TEST(CrashReporter, LiveReportFailsWithoutATemporaryFolder) {
  test::TempDir caches("cb-crash");
  TallyLTCrashReporter reporter("game", "3.1", TallyLTCrashReporterConfig(0, 3), caches.path());
  CrashError error;
  {
    // TMPDIR names a folder that does not exist, so the temporary file cannot be created.
    ScopedEnv env("TMPDIR", caches.path() + "/missing");
    EXPECT_FALSE(reporter.generateLiveReport(&error));
  }
  EXPECT_EQ(error.code, LTCrashReporterErrorOperatingSystem);
  EXPECT_EQ(error.description, "Failed to create temporary path");
  // The error keeps the POSIX domain of the underlying failure alongside the reporter's own code.
  EXPECT_EQ(error.underlyingDomain, "POSIXErrorDomain");
}

// The callback chain on a harmless signal: our callback sees it, the
// pass-through then runs the action that was there before.
int gCalls = 0;
// Matches the callback shape the handler takes. It counts each call, then passes the signal to the
// next link through the continuation.
bool countingCallback(int, siginfo_t* info, ucontext_t* uap, void*, const ltcrash_signal_continuation* next) {
  gCalls++;
  return ltcrash_signal_forward(next, SIGUSR2, info, uap);
}

TEST(SignalHandler, ChainPassesTheSignalToThePreviousAction) {
  gCalls = 0;  // a repeated run starts the count again
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before;
  // SIG_IGN is installed first and the old action is kept in `before`. The chain saves SIG_IGN as
  // the action to forward to, so the raise below cannot end the process.
  sigaction(SIGUSR2, &ignore, &before);
  TallyLTCrashSignalHandler* handler = TallyLTCrashSignalHandler::sharedHandler();
  ASSERT_NE(handler, nullptr);
  CrashError error;
  ASSERT_TRUE(handler->registerHandlerForSignal(SIGUSR2, countingCallback, nullptr, &error)) << error.description;
  // A second registration of the same callback adds a second link; both run on one signal, which
  // is why the count below is 2.
  ASSERT_TRUE(handler->registerHandlerForSignal(SIGUSR2, countingCallback, nullptr, &error));
  struct sigaction installed;
  sigaction(SIGUSR2, nullptr, &installed);
  EXPECT_EQ(installed.sa_sigaction, ltcrash_signal_handler);
  // SA_SIGINFO gives the handler a siginfo_t; SA_ONSTACK lets it run on an alternate signal stack.
  EXPECT_EQ(installed.sa_flags & (SA_SIGINFO | SA_ONSTACK), SA_SIGINFO | SA_ONSTACK);
  raise(SIGUSR2);  // ignored before: counts as handled, the test goes on
  EXPECT_EQ(gCalls, 2);  // both registrations, then the saved action
  // The registrations are cleared first, then the original action is restored, so later tests see
  // SIGUSR2 as it was.
  TallyLTCrashSignalHandler::resetHandlers();
  sigaction(SIGUSR2, &before, nullptr);
}

}  // namespace
}  // namespace cb
