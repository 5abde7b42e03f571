/*
 * Installs and runs the crash reporter. enableCrashReporter prepares one process-wide handler
 * context (log writer, report path, saved exception ports) and registers handlers. After that, the
 * signal callback, the Mach exception callback and the terminate handler all work through that
 * context. On a crash a report is written to a fixed path under the reporter's directory through a
 * capped async file and unlinked if writing failed; the signal path calls the user's callback only
 * after a successful write. Other methods test for, read and purge that pending report, and
 * liveReport writes the same format for a running thread to a temporary file and reads it back.
 */
#include "analytics/crash/CrashReporter.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "analytics/crash/ExceptionServer.h"
#include "analytics/crash/ImageList.h"
#include "analytics/crash/LogWriter.h"
#include "analytics/crash/SignalHandler.h"
#include "analytics/crash/ThreadState.h"

namespace cb {

namespace {

// Everything the crash path needs, prepared at enable time.
struct ltcrash_handler_context {
  // Prepared by enableCrashReporter and used by every crash callback. The terminate handler also
  // stores exception details into it.
  ltcrash_log_writer writer;
  // strdup'd at enable time, so the crash path gets the report path without allocating.
  char* path = nullptr;
  // Filled by registerForTask with the ports that were in place, so the Mach callback can offer
  // exceptions to them first.
  ltcrash_mach_exception_port_set port_set;
};

// Every handler is registered with a pointer to this one object.
ltcrash_handler_context g_handler_context;
std::mutex g_enable_mutex;
// Set by the first enable attempt and never cleared.
bool g_enabled_once = false;
// Atomics let crash handlers load the callback without locks. setCrashCallbacks is the only
// writer.
std::atomic<void*> g_callback_context{nullptr};
std::atomic<void (*)(siginfo_t*, ucontext_t*, void*)> g_callback_handle_signal{nullptr};

// Signals reset to their default action in the crash path; handler type 0 also registers a handler
// for each of them.
const int kMonitoredSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP};

// Writes the report of a crash into the context's file (async-safe).
int ltcrash_write_report(ltcrash_handler_context* ctx, pid_t crashed_thread, const ltcrash_thread_state* current_state,
                         const ltcrash_log_writer_signal_info* siginfo, const ltcrash_thread_state* crashed_state) {
  // Truncates any earlier report at the same path. If the open fails, no file is written.
  int fd = open(ctx->path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return LTCRASH_EINTERNAL;
  ltcrash_async_file file;
  // The async file refuses writes past kReportFileLimit and marks itself failed. A failed close
  // below turns the status into EINTERNAL.
  ltcrash_async_file_init(&file, fd, kReportFileLimit);
  int status = ltcrash_log_writer_write_report(&ctx->writer, crashed_thread, ltcrash_shared_image_list(), &file, siginfo,
                                               current_state, crashed_state);
  // The writer is closed whatever the write's status.
  ltcrash_log_writer_close(&ctx->writer);
  if (!ltcrash_async_file_close(&file)) status = LTCRASH_EINTERNAL;
  // A report cut short would not decode: leave none rather than a broken one.
  if (status != LTCRASH_ESUCCESS) unlink(ctx->path);
  return status;
}

// Loads the handler and its context at crash time; with no handler set, nothing runs.
void run_user_callback(siginfo_t* info, ucontext_t* uap) {
  auto handle = g_callback_handle_signal.load();
  if (handle) handle(info, uap, g_callback_context.load());
}

bool ltcrash_signal_crash_callback(int signo, siginfo_t* info, ucontext_t* uap, void* context,
                                   const ltcrash_signal_continuation*) {
  // A second fault inside the report code must end the process.
  for (int s : kMonitoredSignals) {
    // Reset before any report code runs, so a fault while writing takes the default action instead
    // of re-entering this callback.
    struct sigaction dfl;
    ltcrash_memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(s, &dfl, nullptr);
  }
  ltcrash_thread_state state;
  // The crashing thread's registers come from the signal's ucontext and are passed as the current
  // state, with no separate crashed state.
  ltcrash_thread_state_mcontext_init(&state, uap);
  ltcrash_log_writer_signal_info siginfo;
  siginfo.signo = signo;
  siginfo.code = info->si_code;
  siginfo.address = reinterpret_cast<uintptr_t>(info->si_addr);
  int status = ltcrash_write_report(static_cast<ltcrash_handler_context*>(context), ltcrash_current_thread(), &state,
                                    &siginfo, nullptr);
  if (status == LTCRASH_ESUCCESS) run_user_callback(info, uap);
  return false;
}

// Carries the Mach callback's arguments through ltcrash_current_thread_capture, whose callback
// receives only a state and a void pointer.
struct MachWrite {
  ltcrash_handler_context* ctx;
  pid_t crashed_thread;
  const ltcrash_thread_state* crashed_state;
  const ltcrash_log_writer_signal_info* siginfo;
};

// The captured state of the handling thread is passed as the current state. The crashed thread and
// its ucontext state travel separately.
int mach_write_callback(ltcrash_thread_state* state, void* context) {
  auto* w = static_cast<MachWrite*>(context);
  return ltcrash_write_report(w->ctx, w->crashed_thread, state, w->siginfo, w->crashed_state);
}

// First offers the exception to the previously registered ports; if one of them handles it,
// nothing is written. Otherwise the exception is mapped to a signal, and an unmappable one fails
// without a report. The report is then written from a capture of this handling thread, and the
// user callback gets the mapped siginfo with a zeroed ucontext.
int ltcrash_mach_exception_callback(ltcrash_task_t task, pid_t thread, int32_t type, const int64_t* codes,
                                    size_t code_count, const ucontext_t* uap, void* context) {
  auto* ctx = static_cast<ltcrash_handler_context*>(context);
  if (ltcrash_mach_exception_forward(task, thread, type, codes, code_count, uap, &ctx->port_set) == LTCRASH_KERN_SUCCESS)
    return LTCRASH_KERN_SUCCESS;
  siginfo_t mapped;
  if (!ltcrash_mach_exception_to_signal(type, codes, code_count, ltcrash_native_cpu_type(), &mapped))
    return LTCRASH_KERN_FAILURE;
  ltcrash_mach_signal_info mach = {type, codes, code_count};
  ltcrash_log_writer_signal_info siginfo;
  siginfo.signo = mapped.si_signo;
  siginfo.code = mapped.si_code;
  siginfo.address = reinterpret_cast<uintptr_t>(mapped.si_addr);
  siginfo.mach = &mach;
  ltcrash_thread_state crashed_state;
  // Without a usable ucontext the writer gets no crashed-thread state.
  bool have_crashed_state = uap && ltcrash_thread_state_mcontext_init(&crashed_state, uap) == LTCRASH_ESUCCESS;
  MachWrite w = {ctx, thread, have_crashed_state ? &crashed_state : nullptr, &siginfo};
  if (ltcrash_current_thread_capture(mach_write_callback, &w) != LTCRASH_ESUCCESS) return LTCRASH_KERN_FAILURE;
  if (g_callback_handle_signal.load()) {
    ucontext_t zeroed;
    ltcrash_memset(&zeroed, 0, sizeof zeroed);
    run_user_callback(&mapped, &zeroed);
  }
  return LTCRASH_KERN_FAILURE;
}

// Replaces each slash with an underscore so the identifier stays one path component: "a/b" becomes
// "a_b".
std::string cut_name(const std::string& identifier) {
  std::string out = identifier;
  for (char& c : out)
    if (c == '/') c = '_';
  return out;
}

// Creates each prefix of path in turn, ignoring ones that already exist. For "/x/y" it tries "/x"
// then "/x/y"; the empty prefix before a leading slash is skipped. The loop ends once pos passes
// the end of the string.
bool make_directories(const std::string& path, int* err) {
  std::string partial;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      *err = errno;
      return false;
    }
    pos = next + 1;
  }
  struct stat st;
  // Catches a prefix that exists as something other than a directory, which mkdir reports only as
  // EEXIST.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *err = ENOTDIR;
    return false;
  }
  return true;
}

// No report the writer makes is larger than its file limit.
std::optional<std::vector<uint8_t>> read_report(const std::string& path, KeptRead* state, int* err, std::string* why) {
  std::vector<uint8_t> data;
  *state = readKeptFile(path, &data, kReportFileLimit, why);
  *err = *state == KeptRead::Missing ? ENOENT : *state == KeptRead::Oversized ? EFBIG : EIO;
  if (*state != KeptRead::Read) return std::nullopt;
  return data;
}

// Sets up the shared image list and installs thread suspension once per process, however many
// reporters are constructed.
void setup_process_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    ltcrash_shared_image_list();
    ltcrash_thread_suspension_install();
  });
}

std::mutex g_shared_mutex;
TallyLTCrashReporter* g_shared_reporter = nullptr;

}  // namespace

// ---- Reporter ------------------------------------------------------------------

std::string TallyLTCrashReporter::defaultCachesDirectory() {
  // XDG_CACHE_HOME is used only when it is an absolute path. Otherwise HOME/.cache is used, with
  // /tmp taking HOME's place when HOME is unset or empty.
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/cinderbramble";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/.cache/cinderbramble";
}

// Uses the program's short invocation name as identifier and an empty version. An empty name makes
// the delegated constructor throw.
TallyLTCrashReporter::TallyLTCrashReporter(const TallyLTCrashReporterConfig& config)
    : TallyLTCrashReporter(program_invocation_short_name ? program_invocation_short_name : "", "", config) {}

TallyLTCrashReporter::TallyLTCrashReporter(const std::string& applicationIdentifier, const std::string& applicationVersion,
                                           const TallyLTCrashReporterConfig& config, const std::string& cachesDirectory)
    : config_(config), applicationIdentifier_(applicationIdentifier), applicationVersion_(applicationVersion) {
  if (applicationIdentifier_.empty())
    throw LTCrashReporterException("Can not determine process identifier or process name");
  std::string caches = cachesDirectory.empty() ? defaultCachesDirectory() : cachesDirectory;
  // Reporters with different identifiers get separate directories under the same caches root.
  crashReportDirectory_ = caches + "/" + kDataDirectoryName + "/" + cut_name(applicationIdentifier_);
  setup_process_once();
}

TallyLTCrashReporter* TallyLTCrashReporter::sharedReporter() {
  std::lock_guard<std::mutex> lock(g_shared_mutex);
  // Created lazily under the lock with the default configuration and never deleted.
  if (!g_shared_reporter) g_shared_reporter = new TallyLTCrashReporter();
  return g_shared_reporter;
}

// Builds and enables the new reporter before taking the shared lock. On failure it is deleted and
// the current shared reporter is left in place.
TallyLTCrashReporter* TallyLTCrashReporter::enableSharedReporter(const std::string& applicationIdentifier,
                                                                 const std::string& applicationVersion,
                                                                 const std::string& cachesDirectory, CrashError* error) {
  // The analytics agent's configuration: signal handlers, symbol tables.
  auto* reporter =
      new TallyLTCrashReporter(applicationIdentifier, applicationVersion, TallyLTCrashReporterConfig(0, 3), cachesDirectory);
  if (!reporter->enableCrashReporter(error)) {
    delete reporter;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_shared_mutex);
  // An earlier default one stays alive: callers may hold it.
  static auto* replaced = new std::vector<TallyLTCrashReporter*>();
  if (g_shared_reporter) replaced->push_back(g_shared_reporter);
  g_shared_reporter = reporter;
  return reporter;
}

std::string TallyLTCrashReporter::queuedCrashReportDirectory() const {
  return crashReportDirectory_ + "/" + kQueuedDirectoryName;
}

std::string TallyLTCrashReporter::crashReportPath() const { return crashReportDirectory_ + "/" + kReportFileName; }

// Keeps only the low two bits: 7 becomes 3, 4 becomes 0.
uint32_t TallyLTCrashReporter::mapToAsyncSymbolicationStrategy(uint32_t strategy) { return strategy & 3u; }

bool TallyLTCrashReporter::populateCrashReportDirectory(CrashError* error) {
  int err = 0;
  // Both the report directory and its queue subdirectory must exist. err holds the errno of
  // whichever step failed.
  if (!make_directories(crashReportDirectory_, &err) || !make_directories(queuedCrashReportDirectory(), &err)) {
    ltcrash_populate_posix_error(error, err, "Could not create the crash report directory: " + std::string(strerror(err)));
    return false;
  }
  return true;
}

bool TallyLTCrashReporter::hasPendingCrashReport() const {
  // Any state other than Missing counts as pending, including an unreadable or oversized file.
  return keptFileState(crashReportPath()) != KeptRead::Missing;
}

// state, when given, receives the read's outcome even on success. error is filled only on failure.
std::optional<std::vector<uint8_t>> TallyLTCrashReporter::loadPendingCrashReportData(CrashError* error,
                                                                                     KeptRead* state) const {
  KeptRead found = KeptRead::Missing;
  int err = 0;
  std::string why;
  auto data = read_report(crashReportPath(), &found, &err, &why);
  if (!data) ltcrash_populate_posix_error(error, err, "Could not read the crash report: " + why);
  if (state) *state = found;
  return data;
}

bool TallyLTCrashReporter::purgePendingCrashReport(CrashError* error) {
  // Also fails when no report exists, since unlink then sets ENOENT.
  if (unlink(crashReportPath().c_str()) != 0) {
    int err = errno;
    ltcrash_populate_posix_error(error, err, "Could not remove the crash report: " + std::string(strerror(err)));
    return false;
  }
  return true;
}

// Must precede enableCrashReporter. A non-zero version aborts the process rather than throwing.
// The values go into process-wide atomics, so the last call on any reporter wins.
void TallyLTCrashReporter::setCrashCallbacks(const LTCrashReporterCallbacks* callbacks) {
  if (enabled_) throw LTCrashReporterException("The crash reporter has alread been enabled");
  if (callbacks->version != 0) abort();  // an unknown layout: a programming error
  g_callback_context.store(callbacks->context);
  g_callback_handle_signal.store(callbacks->handleSignal);
}

// Claims the process's single enable slot first, so a second reporter, or a retry after a failure,
// gets ResourceBusy. The directories, the shared writer and the image list are prepared before any
// handler is installed. The terminate handler is set only when every earlier step succeeded.
bool TallyLTCrashReporter::enableCrashReporter(CrashError* error) {
  {
    std::lock_guard<std::mutex> lock(g_enable_mutex);
    if (g_enabled_once) {
      ltcrash_populate_error(error, LTCrashReporterErrorResourceBusy, "A LTCrashReporter instance has already been enabled");
      return false;
    }
    g_enabled_once = true;  // one attempt per process, even if a later step fails
  }
  if (enabled_) throw LTCrashReporterException("The crash reporter has alread been enabled");
  if (!populateCrashReportDirectory(error)) return false;

  ltcrash_handler_context* ctx = &g_handler_context;
  // Allocated once and kept for the life of the process.
  ctx->path = strdup(crashReportPath().c_str());
  ltcrash_log_writer_prepare(&ctx->writer, applicationIdentifier_.c_str(), applicationVersion_.c_str(),
                             mapToAsyncSymbolicationStrategy(config_.symbolicationStrategy()), false);
  ltcrash_image_list_sync(ltcrash_shared_image_list());

  TallyLTCrashSignalHandler* handler = TallyLTCrashSignalHandler::sharedHandler();
  // A missing shared handler is an error only for the two handler types that use it.
  if (!handler && (config_.signalHandlerType() == 0 || config_.signalHandlerType() == 1)) {
    ltcrash_populate_posix_error(error, ENOMEM, "Could not initialize alternative signal stack");
    return false;
  }
  switch (config_.signalHandlerType()) {
    case 0:
      // A failure part-way leaves the signals already registered in place and returns false.
      for (int signo : kMonitoredSignals)
        if (!handler->registerHandlerForSignal(signo, ltcrash_signal_crash_callback, ctx, error)) return false;
      break;
    // SIGABRT goes through the signal handler and other crashes through the exception server.
    // Errors gathered in inner are not passed on; the caller gets a fixed message instead.
    case 1: {
      if (!handler->registerHandlerForSignal(SIGABRT, ltcrash_signal_crash_callback, ctx, error)) return false;
      CrashError inner;
      TallyLTCrashExceptionServer* server = TallyLTCrashExceptionServer::create(ltcrash_mach_exception_callback, ctx, &inner);
      if (!server) {
        ltcrash_populate_error(error, LTCrashReporterErrorOperatingSystem, "Failed to instantiate the Mach exception server.");
        return false;
      }
      ltcrash_port_t send = server->copySendRight(&inner);
      if (send == LTCRASH_PORT_NULL) {
        ltcrash_populate_error(error, LTCrashReporterErrorOperatingSystem, "Failed to instantiate the Mach exception port.");
        return false;
      }
      auto* port = new TallyLTCrashExceptionPort(send, LTCRASH_EXC_MASK_DEFAULT, LTCRASH_EXCEPTION_DEFAULT, 0);
      close(send);
      if (!port->registerForTask(&ctx->port_set, &inner)) {
        ltcrash_populate_error(error, LTCrashReporterErrorOperatingSystem, "Failed to set the target task's mach exception ports.");
        return false;
      }
      exceptionServer_ = server;  // kept, with its port, for the life of the process
      break;
    }
    default:
      break;  // no handler but the uncaught-exception one
  }
  // Set last, so it is installed only once enabling has succeeded.
  std::set_terminate(ltcrash_uncaught_exception_handler);
  enabled_ = true;
  return true;
}

// ---- Live reports ----------------------------------------------------------------

namespace {

// Arguments for live_report_callback, carried through the capture's void pointer.
struct LiveWrite {
  ltcrash_log_writer* writer;
  ltcrash_async_file* file;
  const ltcrash_log_writer_signal_info* siginfo;
};

// Writes the report with the calling thread as the crashed thread and its captured state as the
// current state.
int live_report_callback(ltcrash_thread_state* state, void* context) {
  auto* w = static_cast<LiveWrite*>(context);
  return ltcrash_log_writer_write_report(w->writer, ltcrash_current_thread(), ltcrash_shared_image_list(), w->file,
                                         w->siginfo, state);
}

}  // namespace

// noinline keeps this frame real, so __builtin_return_address(0) is the caller's address, which
// becomes the live report's fault address.
__attribute__((noinline)) std::optional<std::vector<uint8_t>> TallyLTCrashReporter::generateLiveReport(CrashError* error) {
  return liveReport(ltcrash_current_thread(), reinterpret_cast<uintptr_t>(__builtin_return_address(0)), error);
}

__attribute__((noinline)) std::optional<std::vector<uint8_t>> TallyLTCrashReporter::generateLiveReportWithThread(
    pid_t thread, CrashError* error) {
  return liveReport(thread, reinterpret_cast<uintptr_t>(__builtin_return_address(0)), error);
}

// Writes into a fresh mkstemp file in TMPDIR, or /tmp, reads it back under the same size cap and
// then removes it. Another thread is written directly by the writer. The calling thread is
// captured first, so the report includes its own registers. The report describes a SIGTRAP with
// code TRAP_TRACE at the caller's address.
std::optional<std::vector<uint8_t>> TallyLTCrashReporter::liveReport(pid_t thread, uint64_t callerAddress, CrashError* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pathTemplate = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/live_crash_report.XXXXXX";
  // mkstemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
  // template.
  std::vector<char> path(pathTemplate.begin(), pathTemplate.end());
  path.push_back('\0');
  int fd = mkstemp(path.data());
  if (fd < 0) {
    ltcrash_populate_posix_error(error, errno, "Failed to create temporary path");
    return std::nullopt;
  }
  ltcrash_image_list_sync(ltcrash_shared_image_list());

  ltcrash_log_writer writer;
  ltcrash_log_writer_prepare(&writer, applicationIdentifier_.c_str(), applicationVersion_.c_str(),
                             mapToAsyncSymbolicationStrategy(config_.symbolicationStrategy()), true);
  ltcrash_async_file file;
  ltcrash_async_file_init(&file, fd, kReportFileLimit);
  ltcrash_log_writer_signal_info siginfo;
  siginfo.signo = SIGTRAP;
  siginfo.code = TRAP_TRACE;
  siginfo.address = callerAddress;

  int status;
  if (thread != ltcrash_current_thread()) {
    status = ltcrash_log_writer_write_report(&writer, thread, ltcrash_shared_image_list(), &file, &siginfo, nullptr);
  } else {
    LiveWrite w = {&writer, &file, &siginfo};
    status = ltcrash_current_thread_capture(live_report_callback, &w);
  }
  ltcrash_log_writer_close(&writer);
  // A failed close changes only a successful status, so an earlier error is the one reported.
  if (!ltcrash_async_file_close(&file) && status == LTCRASH_ESUCCESS) status = LTCRASH_OUTPUT_ERR;

  std::optional<std::vector<uint8_t>> result;
  if (status != LTCRASH_ESUCCESS) {
    std::fprintf(stderr, "Write failed with error %s\n", ltcrash_error_string(status));
    ltcrash_populate_error(error, LTCrashReporterErrorUnknown, "Failed to write the crash report to disk");
  } else {
    KeptRead state = KeptRead::Missing;
    int err = 0;
    std::string why;
    // The file is read back under kReportFileLimit, the same cap the write used.
    result = read_report(path.data(), &state, &err, &why);
    if (!result) ltcrash_populate_error(error, LTCrashReporterErrorUnknown, "Unable to open live crash report for reading");
  }
  ltcrash_log_writer_free(&writer);
  // The temporary file is removed whatever the outcome; a failed unlink is only logged.
  if (unlink(path.data()) != 0) std::fprintf(stderr, "Failure occured deleting live crash report: %s\n", strerror(errno));
  return result;
}

// ---- Uncaught C++ exceptions -------------------------------------------------------

void ltcrash_uncaught_exception_handler() {
  // Installed through std::set_terminate. It records the current exception's demangled type name,
  // the what() text for a std::exception, and return addresses walked from this frame into the
  // shared writer, then aborts. When a SIGABRT handler is registered, that abort reaches the crash
  // path, which writes them into the report. With no current exception it only aborts.
  std::exception_ptr current = std::current_exception();
  if (current) {
    std::string name = "unknown exception";
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
      int status = 0;
      char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      // Falls back to the mangled name when demangling fails. std::free does nothing when given a
      // null pointer.
      name = demangled && status == 0 ? demangled : type->name();
      std::free(demangled);
    }
    std::string reason;
    try {
      // Rethrowing is how what() is reached. An exception not derived from std::exception leaves
      // reason empty.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      reason = e.what();
    } catch (...) {
    }
    // Return addresses from here outwards, along the frame-pointer chain;
    // the thrower's frames are still on the stack when no handler was found.
    uint64_t addresses[kMaxFramesPerThread];
    size_t count = 0;
    // Seeds the cursor from this frame's saved frame pointer (frame[0]) and return address
    // (frame[1]), with the stack pointer just past them, so the walk begins in this handler's
    // caller.
    auto* frame = static_cast<uintptr_t*>(__builtin_frame_address(0));
    ltcrash_thread_state state;
    ltcrash_thread_state_init(&state, ltcrash_native_cpu_type());
    ltcrash_thread_state_set_reg(&state, LTCRASH_REG_FP, frame[0]);
    ltcrash_thread_state_set_reg(&state, LTCRASH_REG_IP, frame[1]);
    ltcrash_thread_state_set_reg(&state, LTCRASH_REG_SP, reinterpret_cast<uintptr_t>(frame + 2));
    ltcrash_frame_cursor cursor;
    ltcrash_frame_cursor_init(&cursor, ltcrash_task_self(), &state, ltcrash_shared_image_list());
    // Stops after kMaxFramesPerThread addresses, or at the first frame the cursor cannot step to
    // or read.
    while (count < kMaxFramesPerThread && ltcrash_frame_cursor_next(&cursor) == LTCRASH_FRAME_ESUCCESS) {
      uint64_t pc;
      if (ltcrash_frame_cursor_get_reg(&cursor, LTCRASH_REG_IP, &pc) != LTCRASH_FRAME_ESUCCESS) break;
      addresses[count++] = pc;
    }
    ltcrash_log_writer_set_exception(&g_handler_context.writer, name.c_str(), reason.c_str(), addresses, count);
  }
  abort();
}

}  // namespace cb
