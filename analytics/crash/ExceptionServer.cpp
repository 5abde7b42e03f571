/*
 * Emulates per-task exception ports in user space. A table maps each exception type to a socket
 * descriptor, and the fault signals SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGTRAP are turned into
 * exception requests sent on that socket. TallyLTCrashExceptionServer::create opens two
 * SOCK_SEQPACKET pairs and starts a detached thread that polls the request end, passes each
 * request to the callback and replies with its result; the destructor stops that thread through
 * the notify pair. TallyLTCrashExceptionPort::registerForTask puts duplicates of its descriptor
 * into the table and sends those signals through the shared signal handler to raise_callback. The
 * crash-time functions convert between exceptions and siginfo and forward an exception to a saved
 * port set.
 */
#include "analytics/crash/ExceptionServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "analytics/crash/SignalHandler.h"
#include "analytics/crash/ThreadState.h"

namespace cb {

namespace {

// A reply carries the request id plus kReplyIdOffset, so a raise with id 2401 waits for a reply
// with id 2501.
constexpr uint32_t kExceptionRaiseId = 2401;
constexpr uint32_t kReplyIdOffset = 100;
// The server thread accepts this id only while stop_request is also set, so a stray packet on the
// notify socket does not end the thread.
constexpr uint32_t kStopId = 0xDEADBEEF;

// Goes as one fixed-size packet to a thread in the same process. The sender blocks until the reply
// arrives, so the uap pointer stays usable by the receiver while the request is handled.
struct ExceptionRequest {
  uint32_t id;
  pid_t thread;
  ltcrash_task_t task;
  int32_t type;
  uint32_t code_count;
  int64_t codes[2];
  const ucontext_t* uap;
};

struct ExceptionReply {
  uint32_t id;
  int32_t return_code;
};

// The process's exception ports, by exception type (a kernel keeps these per task).
struct PortEntry {
  // Atomic because ltcrash_exception_raise_signal reads it inside a signal handler without taking
  // g_task_ports_mutex. A value below 0 means the type has no port.
  std::atomic<int> port{LTCRASH_PORT_NULL};
  uint32_t mask = 0;
  int32_t behavior = 0;
  int32_t flavor = 0;
};
// Indexed by exception type. Index 0 is never written, because every loop starts at type 1.
PortEntry g_task_ports[LTCRASH_EXC_TYPES_COUNT];
std::mutex g_task_ports_mutex;

// For example, type 1 gives 0x2. Types outside 0..31 give 0 and so match no mask.
uint32_t mask_of(int32_t type) { return type >= 0 && type < 32 ? 1u << type : 0; }

// Sends a request on a port and waits for its answer (async-safe).
int raise_on_port(ltcrash_port_t port, const ExceptionRequest& request) {
  // Retries on EINTR. A short send counts as a failure. After that it blocks with no timeout: any
  // packet whose id does not match is dropped and the read repeats, and a closed peer (recv
  // returns 0) ends the wait with a failure.
  ssize_t sent;
  do {
    sent = send(port, &request, sizeof request, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return LTCRASH_KERN_FAILURE;
  ExceptionReply reply;
  for (;;) {
    ssize_t n = recv(port, &reply, sizeof reply, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof reply)) return LTCRASH_KERN_FAILURE;
    if (reply.id == request.id + kReplyIdOffset) return reply.return_code;
  }
}

// codes[1] is always the fault address. SIGSEGV with SEGV_MAPERR maps to an invalid address; every
// other SIGSEGV, and every SIGBUS, maps to a protection failure. The other mapped signals pass
// si_code through unchanged. An unmapped signal returns false and leaves *type unset.
bool signal_to_exception(int signo, const siginfo_t* info, int32_t* type, int64_t codes[2]) {
  codes[1] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(info->si_addr));
  switch (signo) {
    case SIGSEGV:
      *type = LTCRASH_EXC_BAD_ACCESS;
      codes[0] = info->si_code == SEGV_MAPERR ? LTCRASH_KERN_INVALID_ADDRESS : LTCRASH_KERN_PROTECTION_FAILURE;
      return true;
    case SIGBUS:
      *type = LTCRASH_EXC_BAD_ACCESS;
      codes[0] = LTCRASH_KERN_PROTECTION_FAILURE;
      return true;
    case SIGILL: *type = LTCRASH_EXC_BAD_INSTRUCTION; break;
    case SIGFPE: *type = LTCRASH_EXC_ARITHMETIC; break;
    case SIGTRAP: *type = LTCRASH_EXC_BREAKPOINT; break;
    default: return false;
  }
  codes[0] = info->si_code;
  return true;
}

// Returns true only when an exception port answered with success. Otherwise the disposition is
// reset to SIG_DFL, so the next delivery of this signal takes its default action instead of coming
// back here.
bool raise_callback(int signo, siginfo_t* info, ucontext_t* uap, void*, const ltcrash_signal_continuation* next) {
  if (ltcrash_exception_raise_signal(signo, info, uap)) return true;
  // Not handled by an exception port: the signal takes its default course.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  (void)next;
  return false;
}

void* server_thread(void* arg);

}  // namespace

// Shared by the owning server object and the server thread. lock and cond guard thread and
// stop_done.
struct TallyLTCrashExceptionServer::Context {
  ltcrash_port_t server_port = LTCRASH_PORT_NULL;  // receiving end
  ltcrash_port_t client_port = LTCRASH_PORT_NULL;  // sending end kept for new send rights
  ltcrash_port_t notify_port = LTCRASH_PORT_NULL;
  ltcrash_port_t notify_send = LTCRASH_PORT_NULL;
  ltcrash_exception_callback callback = nullptr;
  void* callback_context = nullptr;
  pthread_mutex_t lock;
  pthread_cond_t cond;
  std::atomic<uint32_t> stop_request{0};
  bool stop_done = false;
  // Stays 0 until the server thread stores its kernel thread id; create waits on cond until then.
  pid_t thread = 0;
};

namespace {

// The send result is not checked.
void reply(ltcrash_port_t port, uint32_t id, int code) {
  ExceptionReply r = {id + kReplyIdOffset, code};
  send(port, &r, sizeof r, MSG_NOSIGNAL);
}

// The thread publishes its thread id first, so create returns only once the thread is running. It
// then polls both sockets with no timeout, and any poll error simply retries.
void* server_thread(void* arg) {
  auto* ctx = static_cast<TallyLTCrashExceptionServer::Context*>(arg);
  pthread_mutex_lock(&ctx->lock);
  ctx->thread = ltcrash_current_thread();
  pthread_cond_broadcast(&ctx->cond);
  pthread_mutex_unlock(&ctx->lock);
  for (;;) {
    struct pollfd fds[2] = {{ctx->server_port, POLLIN, 0}, {ctx->notify_port, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // The notify socket is checked before requests, so a stop ends the loop even while requests
    // are queued.
    if (fds[1].revents & POLLIN) {
      uint32_t id = 0;
      if (recv(ctx->notify_port, &id, sizeof id, 0) == sizeof id && id == kStopId && ctx->stop_request.load()) {
        pthread_mutex_lock(&ctx->lock);
        ctx->stop_done = true;
        pthread_cond_broadcast(&ctx->cond);
        pthread_mutex_unlock(&ctx->lock);
        return nullptr;
      }
    }
    if (fds[0].revents & POLLIN) {
      ExceptionRequest request;
      ssize_t n = recv(ctx->server_port, &request, sizeof request, 0);
      if (n <= 0) continue;
      // When the packet holds at least four bytes, the failure reply reuses its first four bytes
      // as the id; otherwise the id is 0.
      if (n < static_cast<ssize_t>(sizeof request)) {
        // Malformed: answer failure without calling anyone.
        uint32_t id = 0;
        if (n >= static_cast<ssize_t>(sizeof id)) ltcrash_memcpy(&id, &request, sizeof id);
        reply(ctx->server_port, id, LTCRASH_KERN_FAILURE);
        continue;
      }
      // A request claiming 5 codes is passed on with 2, matching the size of codes[].
      size_t count = request.code_count > 2 ? 2 : request.code_count;
      // The callback's return value becomes the reply code. create stores the callback without
      // checking it, so it must be non-null.
      int code = ctx->callback(request.task, request.thread, request.type, request.codes, count, request.uap,
                               ctx->callback_context);
      reply(ctx->server_port, request.id, code);
    }
  }
}

}  // namespace

TallyLTCrashExceptionServer* TallyLTCrashExceptionServer::create(ltcrash_exception_callback callback, void* context,
                                                                 CrashError* error) {
  auto* ctx = new Context();
  ctx->callback = callback;
  ctx->callback_context = context;
  // Undoes everything create has opened so far: closes each non-negative descriptor in the context
  // and deletes it. It returns nullptr after recording the error.
  auto fail_posix = [&](int err, const char* message) {
    ltcrash_populate_posix_error(error, err, message);
    for (int fd : {ctx->server_port, ctx->client_port, ctx->notify_port, ctx->notify_send})
      if (fd >= 0) close(fd);
    delete ctx;
    return static_cast<TallyLTCrashExceptionServer*>(nullptr);
  };
  int err = pthread_mutex_init(&ctx->lock, nullptr);
  if (err != 0) return fail_posix(err, "Mutex initialization failed");
  err = pthread_cond_init(&ctx->cond, nullptr);
  if (err != 0) {
    pthread_mutex_destroy(&ctx->lock);
    return fail_posix(err, "Condition initialization failed");
  }
  // Also destroys the mutex and condition variable; used once both have been set up.
  auto fail_sync = [&](int e, const char* message) {
    pthread_cond_destroy(&ctx->cond);
    pthread_mutex_destroy(&ctx->lock);
    return fail_posix(e, message);
  };
  int pair[2];
  // The first pair gives the request socket (server end and client end). The second gives the
  // notify pair used only to stop the thread.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return fail_sync(errno, "Failed to allocate exception server's port");
  ctx->server_port = pair[0];
  ctx->client_port = pair[1];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return fail_sync(errno, "Failed to allocate exception server's port");
  ctx->notify_port = pair[0];
  ctx->notify_send = pair[1];

  pthread_attr_t attr;
  err = pthread_attr_init(&attr);
  if (err != 0) return fail_sync(err, "Failed to initialize pthread_attr");
  // The thread is detached, so the destructor waits on stop_done instead of joining it.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  err = pthread_create(&thread, &attr, server_thread, ctx);
  pthread_attr_destroy(&attr);
  if (err != 0) return fail_sync(err, "Failed to create exception server thread");
  // Waiting here means serverThread() never returns 0 once create has succeeded.
  pthread_mutex_lock(&ctx->lock);
  while (ctx->thread == 0) pthread_cond_wait(&ctx->cond, &ctx->lock);
  pthread_mutex_unlock(&ctx->lock);

  auto* server = new TallyLTCrashExceptionServer();
  server->context_ = ctx;
  return server;
}

// The compare-exchange sets stop_request only if it is still 0. The destructor then sends the stop
// id and waits for stop_done before closing the four descriptors and freeing the context. If the
// send fails, it logs and returns without waiting or freeing.
TallyLTCrashExceptionServer::~TallyLTCrashExceptionServer() {
  Context* ctx = context_;
  if (!ctx) return;
  uint32_t expected = 0;
  ctx->stop_request.compare_exchange_strong(expected, 1);
  uint32_t id = kStopId;
  if (send(ctx->notify_send, &id, sizeof id, MSG_NOSIGNAL) != sizeof id) {
    std::fprintf(stderr, "Unexpected error sending termination message to background thread: %d\n", errno);
    return;
  }
  pthread_mutex_lock(&ctx->lock);
  while (!ctx->stop_done) pthread_cond_wait(&ctx->cond, &ctx->lock);
  pthread_mutex_unlock(&ctx->lock);
  for (int fd : {ctx->server_port, ctx->client_port, ctx->notify_port, ctx->notify_send}) close(fd);
  pthread_cond_destroy(&ctx->cond);
  pthread_mutex_destroy(&ctx->lock);
  delete ctx;
}

// Returns a new descriptor for the same socket as client_port, which the caller owns and must
// close. errno is read before unlocking so the unlock cannot overwrite it.
ltcrash_port_t TallyLTCrashExceptionServer::copySendRight(CrashError* error) {
  pthread_mutex_lock(&context_->lock);
  int fd = fcntl(context_->client_port, F_DUPFD_CLOEXEC, 0);
  int err = errno;
  pthread_mutex_unlock(&context_->lock);
  if (fd < 0) {
    ltcrash_populate_posix_error(error, err, "Failed to insert Mach send right");
    return LTCRASH_PORT_NULL;
  }
  return fd;
}

pid_t TallyLTCrashExceptionServer::serverThread() const {
  pthread_mutex_lock(&context_->lock);
  pid_t t = context_->thread;
  pthread_mutex_unlock(&context_->lock);
  return t;
}

// ---- Ports -----------------------------------------------------------------------

TallyLTCrashExceptionPort::TallyLTCrashExceptionPort(ltcrash_port_t port, uint32_t mask, int32_t behavior, int32_t flavor)
    : mask_(mask), port_(port >= 0 ? fcntl(port, F_DUPFD_CLOEXEC, 0) : LTCRASH_PORT_NULL), behavior_(behavior), flavor_(flavor) {
  // A failed duplicate is only logged. port_ then stays negative, and the destructor skips it.
  if (port >= 0 && port_ < 0) std::fprintf(stderr, "Unexpected error incrementing mach port reference: %d\n", errno);
}

TallyLTCrashExceptionPort::~TallyLTCrashExceptionPort() {
  if (port_ >= 0 && close(port_) != 0)
    std::fprintf(stderr, "Unexpected error decrementing mach port reference: %d\n", errno);
}

// Returns duplicates that the caller owns and must free with ltcrash_exception_port_set_release.
// There is one entry per masked type that has a port, and a failed duplicate leaves -1 in its
// entry.
ltcrash_mach_exception_port_set ltcrash_exception_ports_for_task(uint32_t mask) {
  std::lock_guard<std::mutex> lock(g_task_ports_mutex);
  ltcrash_mach_exception_port_set set;
  for (uint32_t type = 1; type < LTCRASH_EXC_TYPES_COUNT; type++) {
    if (!(mask & mask_of(static_cast<int32_t>(type)))) continue;
    PortEntry& e = g_task_ports[type];
    int port = e.port.load();
    if (port < 0) continue;
    set.masks[set.count] = mask_of(static_cast<int32_t>(type));
    set.ports[set.count] = fcntl(port, F_DUPFD_CLOEXEC, 0);
    set.behaviors[set.count] = e.behavior;
    set.flavors[set.count] = e.flavor;
    set.count++;
  }
  return set;
}

// Setting count to 0 makes a second release of the same set do nothing.
void ltcrash_exception_port_set_release(ltcrash_mach_exception_port_set* set) {
  for (uint32_t i = 0; i < set->count; i++)
    if (set->ports[i] >= 0) close(set->ports[i]);
  set->count = 0;
}

bool TallyLTCrashExceptionPort::registerForTask(ltcrash_mach_exception_port_set* previous, CrashError* error) {
  // The snapshot is taken before locking, because ltcrash_exception_ports_for_task takes the same
  // non-recursive mutex.
  ltcrash_mach_exception_port_set old = ltcrash_exception_ports_for_task(mask_);
  {
    std::lock_guard<std::mutex> lock(g_task_ports_mutex);
    for (uint32_t type = 1; type < LTCRASH_EXC_TYPES_COUNT; type++) {
      if (!(mask_ & mask_of(static_cast<int32_t>(type)))) continue;
      PortEntry& e = g_task_ports[type];
      int fd = fcntl(port_, F_DUPFD_CLOEXEC, 0);
      // Types swapped before a failing duplicate stay swapped.
      if (fd < 0) {
        ltcrash_populate_posix_error(error, errno, "Failed to swap mach exception ports");
        ltcrash_exception_port_set_release(&old);
        return false;
      }
      e.mask = mask_;
      e.behavior = behavior_;
      e.flavor = flavor_;
      int was = e.port.exchange(fd);
      // The old descriptor stays open: a faulting thread may be sending on it.
      (void)was;
    }
  }
  // Faults reach the table through the signal handlers.
  const int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
  // The signal handlers are installed after the table update. If one signal's registration fails,
  // the ones before it stay registered.
  TallyLTCrashSignalHandler* handler = TallyLTCrashSignalHandler::sharedHandler();
  if (!handler) {
    ltcrash_populate_posix_error(error, ENOMEM, "Could not initialize alternative signal stack");
    ltcrash_exception_port_set_release(&old);
    return false;
  }
  for (int signo : signals) {
    if (!handler->registerHandlerForSignal(signo, raise_callback, nullptr, error)) {
      ltcrash_exception_port_set_release(&old);
      return false;
    }
  }
  // previous takes ownership of the old duplicates; otherwise they are closed here.
  if (previous)
    *previous = old;
  else
    ltcrash_exception_port_set_release(&old);
  return true;
}

// ---- Crash-time functions --------------------------------------------------------

bool ltcrash_mach_exception_to_signal(int32_t type, const int64_t* codes, size_t code_count, uint32_t, siginfo_t* out) {
  // Needs both codes and a type from 1 to 6; anything else returns false with *out untouched.
  if (code_count < 2 || type < 1 || type > 6) return false;
  ltcrash_memset(out, 0, sizeof *out);
  out->si_addr = reinterpret_cast<void*>(static_cast<uintptr_t>(codes[1]));
  switch (type) {
    case LTCRASH_EXC_BAD_ACCESS:
      if (codes[0] == LTCRASH_KERN_INVALID_ADDRESS) {
        out->si_signo = SIGSEGV;
        out->si_code = SEGV_MAPERR;
      } else {
        out->si_signo = SIGBUS;
        out->si_code = BUS_ADRERR;
      }
      return true;
    case LTCRASH_EXC_BAD_INSTRUCTION: out->si_signo = SIGILL; return true;
    case LTCRASH_EXC_ARITHMETIC: out->si_signo = SIGFPE; return true;
    case LTCRASH_EXC_EMULATION: return false;  // Linux has no emulator-trap signal
    // Any code not listed becomes SIGABRT.
    case LTCRASH_EXC_SOFTWARE:
      switch (codes[0]) {
        case 0x10000: out->si_signo = SIGSYS; break;
        case 0x10001: out->si_signo = SIGPIPE; break;
        case 0x10003: out->si_signo = SIGKILL; break;
        default: out->si_signo = SIGABRT; break;
      }
      return true;
    case LTCRASH_EXC_BREAKPOINT:
      out->si_signo = SIGTRAP;
      out->si_code = TRAP_BRKPT;
      return true;
    default: return false;
  }
}

// The first entry whose mask matches decides the result. The LTCRASH_MACH_EXCEPTION_CODES flag, or
// an unknown behaviour, returns failure without trying later entries; no match also returns
// failure.
int ltcrash_mach_exception_forward(ltcrash_task_t task, pid_t thread, int32_t type, const int64_t* codes,
                                   size_t code_count, const ucontext_t* uap, const ltcrash_mach_exception_port_set* set) {
  uint32_t mask = mask_of(type);
  for (uint32_t i = 0; i < set->count; i++) {
    if (set->ports[i] < 0 || !(set->masks[i] & mask)) continue;
    if (static_cast<uint32_t>(set->behaviors[i]) & LTCRASH_MACH_EXCEPTION_CODES) return LTCRASH_KERN_FAILURE;
    switch (set->behaviors[i]) {
      case LTCRASH_EXCEPTION_DEFAULT:
      case LTCRASH_EXCEPTION_STATE:
      case LTCRASH_EXCEPTION_STATE_IDENTITY: {
        // The request carries the faulting context, so every behaviour is served alike.
        ExceptionRequest request = {kExceptionRaiseId, thread, task, type, 0, {0, 0}, uap};
        request.code_count = static_cast<uint32_t>(code_count > 2 ? 2 : code_count);
        for (uint32_t c = 0; c < request.code_count; c++) request.codes[c] = static_cast<int32_t>(codes[c]);
        return raise_on_port(set->ports[i], request);
      }
      default: return LTCRASH_KERN_FAILURE;
    }
  }
  return LTCRASH_KERN_FAILURE;
}

// Runs in the signal handler. It reads the table without the mutex and sends on the stored
// descriptor itself, without duplicating it. The result is true only when the server replied
// LTCRASH_KERN_SUCCESS.
bool ltcrash_exception_raise_signal(int signo, siginfo_t* info, ucontext_t* uap) {
  int32_t type;
  int64_t codes[2];
  if (!signal_to_exception(signo, info, &type, codes)) return false;
  int port = g_task_ports[type].port.load();
  if (port < 0) return false;
  ExceptionRequest request = {kExceptionRaiseId, ltcrash_current_thread(), ltcrash_task_self(), type, 2, {codes[0], codes[1]}, uap};
  return raise_on_port(port, request) == LTCRASH_KERN_SUCCESS;
}

}  // namespace cb
