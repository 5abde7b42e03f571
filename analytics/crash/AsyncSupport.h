// Building blocks for code that runs while the process is crashing: status
// codes, a list that readers walk without locks, a capped buffered file,
// memory reads that cannot fault, and small string helpers. Functions marked
// async-safe allocate nothing, take no lock and make only async-signal-safe
// system calls.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace cb {

enum ltcrash_status : int {
  LTCRASH_ESUCCESS = 0,
  LTCRASH_EUNKNOWN = 1,
  LTCRASH_OUTPUT_ERR = 2,
  LTCRASH_ENOMEM = 3,
  LTCRASH_ENOTSUP = 4,
  LTCRASH_EINVAL = 5,
  LTCRASH_EINTERNAL = 6,
  LTCRASH_EACCESS = 7,
  LTCRASH_ENOTFOUND = 8,
  LTCRASH_EINVALID_DATA = 9,
};

// Async-safe.
const char* ltcrash_error_string(int status);

// ---- Lock-free readable list ----------------------------------------------
// Writers serialise on a spin lock; readers mark the list and follow the next
// links without locking. Nodes removed while a reader is marked are parked on
// a free list and reused by later appends, so a reader never sees freed memory.
template <class V>
struct ltcrash_async_list {
  struct node {
    V value;
    std::atomic<node*> prev{nullptr};
    std::atomic<node*> next{nullptr};
  };

  std::atomic_flag writer_lock = ATOMIC_FLAG_INIT;
  std::atomic<node*> head{nullptr};
  std::atomic<node*> tail{nullptr};
  std::atomic<int32_t> reader_count{0};
  node* free_list = nullptr;

  ltcrash_async_list() = default;
  ltcrash_async_list(const ltcrash_async_list&) = delete;
  ltcrash_async_list& operator=(const ltcrash_async_list&) = delete;
  ~ltcrash_async_list() { destroy(); }

  void lock() {
    while (writer_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { writer_lock.clear(std::memory_order_release); }

  node* make_node(const V& value) {
    node* n = free_list;
    if (n) {
      free_list = n->prev.load(std::memory_order_relaxed);
    } else {
      n = static_cast<node*>(std::malloc(sizeof(node)));
      if (!n) return nullptr;
      new (n) node();
    }
    n->value = value;
    n->prev.store(nullptr, std::memory_order_relaxed);
    n->next.store(nullptr, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return n;
  }

  // Takes the writer lock and a fresh node; on failure returns none, unlocked.
  node* lock_with_node(const V& value) {
    lock();
    node* n = make_node(value);
    if (!n) unlock();
    return n;
  }

  bool append(const V& value) {
    node* n = lock_with_node(value);
    if (!n) return false;
    node* old_tail = tail.load();
    if (old_tail) {
      n->prev.store(old_tail);
      node* expected = nullptr;
      old_tail->next.compare_exchange_strong(expected, n);
      tail.store(n);
    } else {
      tail.store(n);
      node* expected = nullptr;
      head.compare_exchange_strong(expected, n);
    }
    unlock();
    return true;
  }

  bool prepend(const V& value) {
    node* n = lock_with_node(value);
    if (!n) return false;
    node* old_head = head.load();
    if (old_head) {
      n->next.store(old_head);
      old_head->prev.store(n);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      head.compare_exchange_strong(old_head, n);
    } else {
      tail.store(n);
      node* expected = nullptr;
      head.compare_exchange_strong(expected, n);
    }
    unlock();
    return true;
  }

  void remove(node* target) {
    lock();
    node* cur = head.load();
    while (cur && cur != target) cur = cur->next.load();
    if (!cur) {
      unlock();
      return;
    }
    node* prev = cur->prev.load();
    node* next = cur->next.load();
    if (prev) {
      node* expected = cur;
      prev->next.compare_exchange_strong(expected, next);
    } else {
      node* expected = cur;
      head.compare_exchange_strong(expected, next);
    }
    if (next)
      next->prev.store(prev);
    else
      tail.store(prev);
    if (reader_count.load() > 0) {
      // A reader may stand on this node: keep it readable (its next link
      // still leads back into the list) and recycle it later.
      park(cur);
    } else {
      cur->~node();
      std::free(cur);
    }
    unlock();
  }

  // Readers: mark around a traversal (async-safe).
  void set_reading(bool reading) {
    if (reading)
      reader_count.fetch_add(1, std::memory_order_seq_cst);
    else
      reader_count.fetch_sub(1, std::memory_order_seq_cst);
  }
  node* next(node* current) const { return current ? current->next.load() : head.load(); }

  void destroy() {
    node* cur = head.exchange(nullptr);
    tail.store(nullptr);
    while (cur) {
      node* n = cur->next.load();
      cur->~node();
      std::free(cur);
      cur = n;
    }
    while (free_list) {
      node* n = free_list->prev.load();
      free_list->~node();
      std::free(free_list);
      free_list = n;
    }
  }

  size_t free_count() const {
    size_t n = 0;
    for (node* f = free_list; f; f = f->prev.load()) n++;
    return n;
  }

 private:
  // Parked nodes chain through their previous link: the next link stays as it
  // was, so a reader standing on a removed node still walks on into the list.
  void park(node* n) {
    n->prev.store(free_list, std::memory_order_relaxed);
    free_list = n;
  }
};

// ---- Capped, buffered output file (async-safe) -----------------------------
inline constexpr size_t kAsyncFileBufferSize = 256;
inline constexpr uint64_t kReportFileLimit = 65536;

struct ltcrash_async_file {
  int fd = -1;
  uint64_t limit_bytes = 0;  // 0: no limit
  uint64_t total_bytes = 0;
  uint32_t buflen = 0;
  // Set by the first refused or failed write; the file then refuses
  // everything, so a report that went over its cap is never passed off as whole.
  bool failed = false;
  char buffer[kAsyncFileBufferSize];
};

void ltcrash_async_file_init(ltcrash_async_file* file, int fd, uint64_t limit);
bool ltcrash_async_file_append(ltcrash_async_file* file, const void* data, size_t length);
bool ltcrash_async_file_flush(ltcrash_async_file* file);
bool ltcrash_async_file_close(ltcrash_async_file* file);
ssize_t ltcrash_writen(int fd, const void* data, size_t length);

// ---- Memory reads that report instead of faulting (async-safe) -------------
// The task is a process id; reads go through process_vm_readv on it.
using ltcrash_task_t = pid_t;
ltcrash_task_t ltcrash_task_self();

int ltcrash_task_memcpy(ltcrash_task_t task, uint64_t address, void* dest, size_t length);
bool ltcrash_address_apply_offset(uint64_t base, int64_t offset, uint64_t* result);
int ltcrash_task_read_addr(ltcrash_task_t task, uint64_t address, int64_t offset, void* dest, size_t length);

struct ltcrash_byte_order {
  uint16_t (*swap16)(uint16_t);
  uint32_t (*swap32)(uint32_t);
  uint64_t (*swap64)(uint64_t);
};
const ltcrash_byte_order* ltcrash_byte_order_native();
const ltcrash_byte_order* ltcrash_byte_order_swapped();

int ltcrash_task_read_u8(ltcrash_task_t task, uint64_t address, int64_t offset, uint8_t* out);
int ltcrash_task_read_u16(ltcrash_task_t task, const ltcrash_byte_order* bo, uint64_t address, int64_t offset, uint16_t* out);
int ltcrash_task_read_u32(ltcrash_task_t task, const ltcrash_byte_order* bo, uint64_t address, int64_t offset, uint32_t* out);
int ltcrash_task_read_u64(ltcrash_task_t task, const ltcrash_byte_order* bo, uint64_t address, int64_t offset, uint64_t* out);

int ltcrash_strcmp(const char* a, const char* b);
int ltcrash_strncmp(const char* a, const char* b, size_t n);
void* ltcrash_memcpy(void* dest, const void* src, size_t n);
void* ltcrash_memset(void* dest, int value, size_t n);
size_t ltcrash_strlen(const char* s);
// Decimal text of value into buf (at least 24 bytes); returns buf.
char* ltcrash_format_int(int64_t value, char* buf);

// The calling thread's kernel id (async-safe).
pid_t ltcrash_current_thread();

// ---- Set-up helpers (not async-safe) --------------------------------------
// First line of a small text file (a /proc or /sys entry), without its newline.
std::optional<std::string> ltcrash_read_line(const std::string& path);
std::optional<int> ltcrash_read_int(const std::string& path);

// Facts about a process read from /proc.
class TallyLTCrashProcessInfo {
 public:
  static std::optional<TallyLTCrashProcessInfo> currentProcessInfo();
  static std::optional<TallyLTCrashProcessInfo> withProcessID(pid_t pid);

  pid_t processID() const { return processID_; }
  const std::string& processName() const { return processName_; }
  pid_t parentProcessID() const { return parentProcessID_; }
  int64_t startTimeSeconds() const { return startSeconds_; }
  int64_t startTimeMicroseconds() const { return startMicros_; }
  bool isTraced() const { return traced_; }

 private:
  pid_t processID_ = 0;
  std::string processName_;
  pid_t parentProcessID_ = 0;
  int64_t startSeconds_ = 0;
  int64_t startMicros_ = 0;
  bool traced_ = false;
};

// Errors of the crash reporter's object layer.
inline constexpr const char* kLTCrashReporterErrorDomain = "LTCrashReporterErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "POSIXErrorDomain";

enum LTCrashReporterError : int {
  LTCrashReporterErrorUnknown = 0,
  LTCrashReporterErrorOperatingSystem = 1,
  LTCrashReporterErrorCrashReportInvalid = 2,
  LTCrashReporterErrorResourceBusy = 3,
};

struct CrashError {
  std::string domain;
  int code = 0;
  std::string description;
  // The operating system's error behind it, when there is one.
  std::string underlyingDomain;
  int underlyingCode = 0;
};

void ltcrash_populate_error(CrashError* out, int code, const std::string& description);
void ltcrash_populate_posix_error(CrashError* out, int err, const std::string& description);

// Misuse of the crash reporter (a programming error of its caller).
class LTCrashReporterException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
  static constexpr const char* kName = "LTCrashReporterException";
};

}  // namespace cb
