// Real crashes: a child process enables the reporter and crashes; the child
// must still die by its own signal and leave a report that decodes and names
// where it crashed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analytics/crash/CrashReport.h"
#include "analytics/crash/CrashReporter.h"
#include "analytics/crash/TextFormatter.h"
#include "tests/support/TempDir.h"

// Passed to posix_spawn so that the child inherits this process's environment, including
// CB_CRASH_LIBRARY when a test sets it.
extern char** environ;

namespace cb {
namespace {

// status is the raw waitpid status, and output is everything the child wrote to stdout.
struct ChildRun {
  int status = 0;
  std::string output;
};

// Runs the crash child with args after its path and collects its stdout through a pipe. cargv
// points into the strings of argv, which outlive the spawn. If spawning fails, status stays 0 and
// there is no wait.
ChildRun runChild(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {CB_CRASH_CHILD};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the pipe's write end and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close first, or read would never see end of file once the child is
  // gone.
  close(pipefd[1]);
  ChildRun run;
  EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
  char buf[512];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  // The child is reaped only after the pipe has drained, so a child that fills the pipe is not
  // left blocked while the parent waits.
  if (rc == 0) waitpid(pid, &run.status, 0);
  return run;
}

// A missing file gives an empty vector.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The child's reports go under caches/kDataDirectoryName/crash-child, where crash-child is the
// name the child gives its reporter.
std::string reportDirectory(const test::TempDir& caches) {
  return caches.path() + "/" + TallyLTCrashReporter::kDataDirectoryName + "/crash-child";
}

// Resolved to an absolute path, the form the report's image names are compared with; falls back to
// the raw path if realpath fails.
std::string childPath() {
  char buf[PATH_MAX];
  return realpath(CB_CRASH_CHILD, buf) ? std::string(buf) : std::string(CB_CRASH_CHILD);
}

// The checks every crash report of a child must pass.
void expectWellFormed(const TallyLTCrashReport& report, const std::vector<std::string>& knownFunctions,
                      size_t firstFrames) {
  // Exactly one thread may be marked crashed; its first register must be rip and must equal the
  // first frame's instruction pointer.
  int crashedThreads = 0;
  const TallyLTCrashReportThreadInfo* crashed = nullptr;
  for (const auto& t : report.threads())
    if (t.crashed) {
      crashedThreads++;
      crashed = &t;
    }
  ASSERT_EQ(crashedThreads, 1);
  EXPECT_FALSE(crashed->registers.empty());
  EXPECT_EQ(crashed->registers[0].registerName, "rip");
  ASSERT_FALSE(crashed->stackFrames.empty());
  EXPECT_EQ(crashed->registers[0].registerValue, crashed->stackFrames[0].instructionPointer);

  // At least one of the first firstFrames frames must carry a name from knownFunctions; seen
  // gathers every name, with ? for frames that have none, for the failure message.
  bool named = false;
  std::string seen;
  for (size_t i = 0; i < crashed->stackFrames.size() && i < firstFrames; i++) {
    const auto& symbol = crashed->stackFrames[i].symbolInfo;
    seen += (symbol ? symbol->symbolName : std::string("?")) + " ";
    for (const auto& fn : knownFunctions)
      if (symbol && symbol->symbolName == fn) named = true;
  }
  EXPECT_TRUE(named) << "first frames: " << seen;

  // The executable must appear among the images under its resolved path, with a build id.
  bool executableListed = false;
  for (const auto& image : report.images())
    if (image.imageName == childPath()) {
      executableListed = true;
      EXPECT_TRUE(image.hasImageUUID);
      EXPECT_EQ(image.imageUUID.value_or("").size(), 40u);  // a 20-byte build id
    }
  EXPECT_TRUE(executableListed);
  EXPECT_EQ(report.applicationInfo().applicationIdentifier, "crash-child");
}

// Decodes the report a crash leaves at kReportFileName in the report folder, which is the one kept
// for the next launch.
std::unique_ptr<TallyLTCrashReport> decodePending(const test::TempDir& caches) {
  std::string path = reportDirectory(caches) + "/" + TallyLTCrashReporter::kReportFileName;
  auto bytes = readFile(path);
  CrashError error;
  auto report = TallyLTCrashReport::initWithData(bytes, &error);
  EXPECT_TRUE(report) << path << ": " << error.description;
  return report;
}

// One crash mode: the signal that must end the child, the name and code the report gives that
// signal, and the functions of which any one must appear among the first frames.
struct CrashCase {
  const char* mode;
  int signal;
  const char* signalName;
  const char* signalCode;
  std::vector<std::string> knownFunctions;
};

class CrashChildTest : public testing::TestWithParam<CrashCase> {};

// Each mode runs in a fresh folder; the report must decode with the expected signal, carry
// exception info only in exception mode, pass the common checks within 12 frames, and format to
// text that names the signal.
TEST_P(CrashChildTest, DiesByItsSignalAndLeavesAReport) {
  const CrashCase& c = GetParam();
  test::TempDir caches("cb-crash");
  ChildRun run = runChild({c.mode, caches.path()});
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
  EXPECT_EQ(WTERMSIG(run.status), c.signal);

  auto report = decodePending(caches);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->signalInfo().name, c.signalName);
  EXPECT_EQ(report->signalInfo().code, c.signalCode);
  EXPECT_EQ(report->hasExceptionInfo(), std::string(c.mode) == "exception");
  expectWellFormed(*report, c.knownFunctions, 12);
  // What a person would read must come out too.
  std::string text = TallyLTCrashReportTextFormatter::stringValueForCrashReport(*report, 0);
  EXPECT_NE(text.find("Exception Type:  " + std::string(c.signalName)), std::string::npos);
}

// An uncaught exception reaches std::terminate, whose default calls abort, hence SIGABRT for the
// exception case; the lambda names each instance after its mode, as in
// Crashes/CrashChildTest.DiesByItsSignalAndLeavesAReport/segv.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashChildTest,
    testing::Values(CrashCase{"segv", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", {"crash_child_segv"}},
                    // abort() runs in the C library, which keeps no frame pointers:
                    // the stack scan finds its caller, or the one above.
                    CrashCase{"abort", SIGABRT, "SIGABRT", "SI_TKILL", {"crash_child_abort", "main"}},
                    // Integer division by zero on x86-64.
                    CrashCase{"fpe", SIGFPE, "SIGFPE", "FPE_INTDIV", {"crash_child_divide"}},
                    CrashCase{"exception", SIGABRT, "SIGABRT", "SI_TKILL", {"crash_child_throw", "main"}},
                    CrashCase{"thread", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", {"crash_child_segv"}}),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.mode); });

// The child's allocator ends the process with status 86 once the fault is
// near: a report written all the same shows the crash path never used the heap.
TEST(CrashChild, CrashPathUsesNoHeap) {
  // Only the first 3 frames are searched here; the heap-probe run at the end reuses the same
  // folder and ends by exit rather than by signal.
  test::TempDir caches("cb-crash");
  ChildRun run = runChild({"segv-no-heap", caches.path()});
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "exit status " << WEXITSTATUS(run.status);
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  auto report = decodePending(caches);
  ASSERT_TRUE(report);
  expectWellFormed(*report, {"crash_child_segv"}, 3);
  EXPECT_EQ(WEXITSTATUS(runChild({"heap-probe", caches.path()}).status), 86);  // the guard does catch a use
}

TEST(CrashChild, UncaughtExceptionCarriesItsNameReasonAndThrowSite) {
  test::TempDir caches("cb-crash");
  // Goes beyond the parametrized case: it checks the exception's type name, its what() text, the
  // exception's own frames down to the thrower, and the terminating line of the text form.
  ChildRun run = runChild({"exception", caches.path()});
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGABRT);
  auto report = decodePending(caches);
  ASSERT_TRUE(report);
  ASSERT_TRUE(report->hasExceptionInfo());
  EXPECT_EQ(report->exceptionInfo()->exceptionName, "std::runtime_error");
  EXPECT_EQ(report->exceptionInfo()->exceptionReason, "the cave collapsed");
  ASSERT_TRUE(report->exceptionInfo()->stackFrames);
  bool thrower = false;
  for (const auto& f : *report->exceptionInfo()->stackFrames)
    if (f.symbolInfo && f.symbolInfo->symbolName == "crash_child_throw") thrower = true;
  EXPECT_TRUE(thrower);
  std::string text = TallyLTCrashReportTextFormatter::stringValueForCrashReport(*report, 0);
  EXPECT_NE(text.find("*** Terminating app due to uncaught exception 'std::runtime_error', reason: 'the cave collapsed'"),
            std::string::npos);
}

TEST(CrashChild, CrashOnAWorkerThreadListsEveryThread) {
  test::TempDir caches("cb-crash");
  // Non-crashed threads must carry no registers yet still have stack frames.
  ChildRun run = runChild({"thread", caches.path()});
  ASSERT_TRUE(WIFSIGNALED(run.status));
  auto report = decodePending(caches);
  ASSERT_TRUE(report);
  // Main, three idle threads and the worker that crashed.
  ASSERT_EQ(report->threads().size(), 5u);
  int withFrames = 0;
  for (const auto& t : report->threads()) {
    if (!t.crashed) {
      EXPECT_TRUE(t.registers.empty());
    }
    if (!t.stackFrames.empty()) withFrames++;
  }
  EXPECT_EQ(withFrames, 5);  // the parked threads' stacks were read too
}

TEST(CrashChild, LiveReportOfTheCallingThread) {
  test::TempDir caches("cb-crash");
  // The live mode writes its report without crashing and exits 0; the report names SIGTRAP with
  // TRAP_TRACE, and main must be within the first 3 frames.
  ChildRun run = runChild({"live", caches.path()});
  ASSERT_TRUE(WIFEXITED(run.status));
  ASSERT_EQ(WEXITSTATUS(run.status), 0);
  auto bytes = readFile(reportDirectory(caches) + "/live.bin");
  CrashError error;
  auto report = TallyLTCrashReport::initWithData(bytes, &error);
  ASSERT_TRUE(report) << error.description;
  EXPECT_EQ(report->signalInfo().name, "SIGTRAP");
  EXPECT_EQ(report->signalInfo().code, "TRAP_TRACE");
  expectWellFormed(*report, {"main"}, 3);
  // A live report is no crash: nothing waits for the next launch.
  EXPECT_FALSE(std::ifstream(reportDirectory(caches) + "/" + TallyLTCrashReporter::kReportFileName).good());
}

TEST(CrashChild, SecondEnableIsRefusedAsBusy) {
  test::TempDir caches("cb-crash");
  ChildRun run = runChild({"enable-twice", caches.path()});
  ASSERT_TRUE(WIFEXITED(run.status));
  // The child prints the success flag, the error code and the description of the refused second
  // enable.
  EXPECT_EQ(run.output, "0 3 A LTCrashReporter instance has already been enabled\n");
}

TEST(CrashChild, ExceptionServerReportsAFault) {
  test::TempDir caches("cb-crash");
  // Handler type 1 is the exception-server path this test is named for; the report then carries
  // machExceptionInfo alongside the signal.
  ChildRun run = runChild({"segv", caches.path(), "1"});
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  auto report = decodePending(caches);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->signalInfo().name, "SIGSEGV");
  ASSERT_TRUE(report->machExceptionInfo());
  EXPECT_EQ(report->machExceptionInfo()->type, 1u);  // bad access
  EXPECT_EQ(report->machExceptionInfo()->codes.size(), 2u);
  expectWellFormed(*report, {"crash_child_segv"}, 3);
  // The server thread wrote it: it is among the threads, not crashed.
  EXPECT_GE(report->threads().size(), 2u);
}

}  // namespace
}  // namespace cb

namespace cb {
namespace {

// Decodes live.bin, the file that the child's live modes write.
std::unique_ptr<TallyLTCrashReport> decodeLive(const test::TempDir& caches) {
  auto bytes = readFile(reportDirectory(caches) + "/live.bin");
  CrashError error;
  auto report = TallyLTCrashReport::initWithData(bytes, &error);
  EXPECT_TRUE(report) << error.description;
  return report;
}

TEST(CrashChild, FaultInALibraryOpenedAfterEnablingIsNamed) {
  test::TempDir caches("cb-crash");
  // Set before spawning so the child inherits it through environ, and removed right after so that
  // later tests do not see it.
  setenv("CB_CRASH_LIBRARY", CB_CRASH_LIBRARY, 1);
  ChildRun run = runChild({"library", caches.path()});
  unsetenv("CB_CRASH_LIBRARY");
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "exit " << WEXITSTATUS(run.status);
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  auto report = decodePending(caches);
  ASSERT_TRUE(report);
  const TallyLTCrashReportThreadInfo* crashed = nullptr;
  for (const auto& t : report->threads())
    if (t.crashed) crashed = &t;
  ASSERT_NE(crashed, nullptr);
  ASSERT_FALSE(crashed->stackFrames.empty());
  const auto& top = crashed->stackFrames[0];
  // The top frame's address must fall in an image: the library loaded after enabling, listed by
  // file name and build id, with its fault function named.
  const auto* image = report->imageForAddress(top.instructionPointer);
  ASSERT_NE(image, nullptr) << "the library's code has no image";
  const std::string library = std::filesystem::path(CB_CRASH_LIBRARY).filename().string();
  EXPECT_EQ(std::filesystem::path(image->imageName).filename().string(), library);
  EXPECT_TRUE(image->hasImageUUID);  // its build id
  ASSERT_TRUE(top.symbolInfo);
  EXPECT_EQ(top.symbolInfo->symbolName, "cb_crash_library_fault");
  // And the frame it was called from, back in the program.
  ASSERT_GE(crashed->stackFrames.size(), 2u);
  ASSERT_TRUE(crashed->stackFrames[1].symbolInfo);
  EXPECT_EQ(crashed->stackFrames[1].symbolInfo->symbolName, "main");
}

TEST(CrashChild, LiveReportCarriesEveryRegisterOfTheCallingThread) {
  test::TempDir caches("cb-crash");
  ChildRun run = runChild({"live", caches.path()});
  ASSERT_TRUE(WIFEXITED(run.status));
  ASSERT_EQ(WEXITSTATUS(run.status), 0);
  auto report = decodeLive(caches);
  ASSERT_TRUE(report);
  const TallyLTCrashReportThreadInfo* crashed = nullptr;
  for (const auto& t : report->threads())
    if (t.crashed) crashed = &t;
  ASSERT_NE(crashed, nullptr);
#if defined(__x86_64__)
  // A map's count is 0 or 1, so the loop below checks that each name is present.
  std::map<std::string, uint64_t> values;
  for (const auto& r : crashed->registers) values[r.registerName] = r.registerValue;
  for (const char* name : {"rip", "rbp", "rsp", "rax", "rbx", "rcx", "rdx", "rdi", "rsi", "r8", "r9", "r10", "r11",
                           "r12", "r13", "r14", "r15", "rflags"})
    EXPECT_EQ(values.count(name), 1u) << name;
  // Bit 1 of the flags register always reads as one: a captured value, not a blank.
  EXPECT_EQ(values["rflags"] & 2, 2u);
  // If only rip, rbp, rsp and rflags were filled, this count could not exceed four.
  size_t nonZero = 0;
  for (const auto& [name, value] : values) nonZero += value != 0;
  EXPECT_GT(nonZero, 4u) << "only the frame registers were taken";
#endif
}

TEST(CrashChild, LiveReportsWhileAWorkerIsBusyParkAndReleaseIt) {
  test::TempDir caches("cb-crash");
  ChildRun run = runChild({"live-busy", caches.path()});
  ASSERT_TRUE(WIFEXITED(run.status));
  ASSERT_EQ(WEXITSTATUS(run.status), 0);
  int moved = 0;
  double seconds = 0;
  // The child prints whether the worker moved on and how many seconds the five reports took, for
  // example "1 0.120".
  ASSERT_EQ(std::sscanf(run.output.c_str(), "%d %lf", &moved, &seconds), 2) << run.output;
  EXPECT_EQ(moved, 1) << "the worker did not run on after the reports";
  EXPECT_LT(seconds, 2.5) << "five reports waited on the worker";
  auto report = decodeLive(caches);
  ASSERT_TRUE(report);
  // Two threads: main and the busy worker.
  ASSERT_EQ(report->threads().size(), 2u);
  for (const auto& t : report->threads()) EXPECT_FALSE(t.stackFrames.empty());  // the worker was parked and read
}

TEST(CrashChild, ParkingSignalFromElsewhereReachesTheHandlerThatWasThere) {
  test::TempDir caches("cb-crash");
  ChildRun run = runChild({"park-chain", caches.path()});
  ASSERT_TRUE(WIFEXITED(run.status));
  ASSERT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output, "1\n");  // the one foreign signal, and none of the report's own
  auto report = decodeLive(caches);
  ASSERT_TRUE(report);
  // Every thread, the parked worker included, must have frames.
  for (const auto& t : report->threads()) EXPECT_FALSE(t.stackFrames.empty());
}

TEST(CrashChild, EnableFailsCleanlyWhenTheSignalStackCannotBeMade) {
  test::TempDir caches("cb-crash");
  ChildRun run = runChild({"no-signal-stack", caches.path()});
  ASSERT_TRUE(WIFEXITED(run.status)) << "the child died";
  // Enabling returns false with code 1 and this description, and the child exits normally.
  EXPECT_EQ(run.output, "0 1 Could not initialize alternative signal stack\n");
}

}  // namespace
}  // namespace cb
