/*
 * Low-level crash support helpers. They cover error text for the crash status codes, a bounded
 * buffered file writer, reading another process's memory with overflow-checked address arithmetic,
 * byte-order readers, string and memory routines written as plain loops, and set-up code that
 * reads process details from /proc. A writer must be initialised with ltcrash_async_file_init;
 * appends then fill a fixed buffer, and flush or close drain it. A failure, either a write error
 * or going over the byte limit, is sticky: every later call on that writer returns false. The
 * memory readers layer offset checking, then range checking, then process_vm_readv, and each
 * reader returns a status code.
 */
#include "analytics/crash/AsyncSupport.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace cb {

const char* ltcrash_error_string(int status) {
  switch (status) {
    case LTCRASH_ESUCCESS: return "No error";
    case LTCRASH_EUNKNOWN: return "Unknown error";
    case LTCRASH_OUTPUT_ERR: return "Output file can not be opened (or written to)";
    case LTCRASH_ENOMEM: return "No memory available";
    case LTCRASH_ENOTSUP: return "Operation not supported";
    case LTCRASH_EINVAL: return "Invalid argument";
    case LTCRASH_EINTERNAL: return "Internal error";
    case LTCRASH_EACCESS: return "Access denied";
    case LTCRASH_ENOTFOUND: return "Not found";
    case LTCRASH_EINVALID_DATA: return "The input data is in an unknown or invalid format.";
    default: return "Unhandled error code";
  }
}

// ---- File ------------------------------------------------------------------

void ltcrash_async_file_init(ltcrash_async_file* file, int fd, uint64_t limit) {
  // A limit of 0 means no limit. Counters and the failure flag start clear.
  file->fd = fd;
  file->limit_bytes = limit;
  file->total_bytes = 0;
  file->buflen = 0;
  file->failed = false;
}

ssize_t ltcrash_writen(int fd, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  size_t left = length;
  while (left > 0) {
    // Short writes are continued from where they stopped. EINTR is retried; a return of 0 or any
    // other error gives -1.
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return -1;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(length);
}

bool ltcrash_async_file_append(ltcrash_async_file* file, const void* data, size_t length) {
  if (file->failed) return false;
  if (file->limit_bytes != 0) {
    // Counts bytes accepted, not bytes written. For example, with a limit of 100 and 90 accepted,
    // appending 20 fails the writer for good, even though nothing was written.
    if (file->total_bytes + length > file->limit_bytes) {
      file->failed = true;
      return false;
    }
  }
  file->total_bytes += length;
  // The buffer is flushed first so bytes stay in order when the new data cannot fit after it.
  if (file->buflen + length > kAsyncFileBufferSize) {
    if (!ltcrash_async_file_flush(file)) return false;
  }
  // Data larger than the whole buffer is written straight through once the buffer is empty.
  if (length > kAsyncFileBufferSize) {
    if (ltcrash_writen(file->fd, data, length) < 0) {
      file->failed = true;
      return false;
    }
    return true;
  }
  ltcrash_memcpy(file->buffer + file->buflen, data, length);
  file->buflen += static_cast<uint32_t>(length);
  return true;
}

bool ltcrash_async_file_flush(ltcrash_async_file* file) {
  // Returns false after an earlier failure, even when there is nothing left to write.
  if (file->buflen == 0) return !file->failed;
  if (ltcrash_writen(file->fd, file->buffer, file->buflen) < 0) {
    file->failed = true;
    file->buflen = 0;
    return false;
  }
  file->buflen = 0;
  return !file->failed;
}

bool ltcrash_async_file_close(ltcrash_async_file* file) {
  bool ok = ltcrash_async_file_flush(file);
  // The descriptor is closed and cleared even when the flush failed. Either failure makes the
  // result false.
  if (close(file->fd) != 0) ok = false;
  file->fd = -1;
  return ok;
}

// ---- Memory ----------------------------------------------------------------

ltcrash_task_t ltcrash_task_self() { return getpid(); }

int ltcrash_task_memcpy(ltcrash_task_t task, uint64_t address, void* dest, size_t length) {
  if (length == 0) return LTCRASH_ESUCCESS;
  struct iovec local = {dest, length};
  struct iovec remote = {reinterpret_cast<void*>(static_cast<uintptr_t>(address)), length};
  // Reads from the process whose id is task, into dest, in a single call.
  ssize_t n = process_vm_readv(task, &local, 1, &remote, 1, 0);
  if (n == static_cast<ssize_t>(length)) return LTCRASH_ESUCCESS;
  // A short read means part of the range is readable and the rest is not.
  if (n >= 0) return LTCRASH_ENOTFOUND;  // the tail is not mapped
  switch (errno) {
    case EFAULT: return LTCRASH_ENOTFOUND;
    case EPERM: return LTCRASH_EACCESS;
    default: return LTCRASH_EUNKNOWN;
  }
}

bool ltcrash_address_apply_offset(uint64_t base, int64_t offset, uint64_t* result) {
  if (offset >= 0) {
    // Refuses a sum that would wrap past UINT64_MAX.
    if (UINT64_MAX - base < static_cast<uint64_t>(offset)) return false;
    *result = base + static_cast<uint64_t>(offset);
  } else {
    // Finds the magnitude without negating INT64_MIN, which would overflow: -(INT64_MIN + 1) + 1
    // is 2^63. For example, base 0x1000 with offset -0x10 gives 0xFF0, while base 0x8 with the
    // same offset fails.
    uint64_t magnitude = static_cast<uint64_t>(-(offset + 1)) + 1;
    if (magnitude > base) return false;
    *result = base - magnitude;
  }
  return true;
}

int ltcrash_task_read_addr(ltcrash_task_t task, uint64_t address, int64_t offset, void* dest, size_t length) {
  uint64_t target;
  if (!ltcrash_address_apply_offset(address, offset, &target)) return LTCRASH_ENOMEM;
  // Makes sure the last byte, target + length - 1, does not wrap. A range that would end past
  // UINT64_MAX gives LTCRASH_ENOMEM before any read is tried.
  if (length > 0 && UINT64_MAX - target < length - 1) return LTCRASH_ENOMEM;
  return ltcrash_task_memcpy(task, target, dest, length);
}

static uint16_t native16(uint16_t v) { return v; }
static uint32_t native32(uint32_t v) { return v; }
static uint64_t native64(uint64_t v) { return v; }
// __builtin_bswap reverses the byte order, so 0x1234 becomes 0x3412. The native table returns
// values unchanged.
static uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }
static uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
static uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

static const ltcrash_byte_order kNative = {native16, native32, native64};
static const ltcrash_byte_order kSwapped = {swap16, swap32, swap64};
const ltcrash_byte_order* ltcrash_byte_order_native() { return &kNative; }
const ltcrash_byte_order* ltcrash_byte_order_swapped() { return &kSwapped; }

int ltcrash_task_read_u8(ltcrash_task_t task, uint64_t address, int64_t offset, uint8_t* out) {
  return ltcrash_task_read_addr(task, address, offset, out, 1);
}
int ltcrash_task_read_u16(ltcrash_task_t task, const ltcrash_byte_order* bo, uint64_t address, int64_t offset, uint16_t* out) {
  uint16_t v;
  int st = ltcrash_task_read_addr(task, address, offset, &v, sizeof v);
  // The byte-order conversion is applied, and out written, only after a full read; on failure out
  // is left untouched.
  if (st == LTCRASH_ESUCCESS) *out = bo->swap16(v);
  return st;
}
int ltcrash_task_read_u32(ltcrash_task_t task, const ltcrash_byte_order* bo, uint64_t address, int64_t offset, uint32_t* out) {
  uint32_t v;
  int st = ltcrash_task_read_addr(task, address, offset, &v, sizeof v);
  if (st == LTCRASH_ESUCCESS) *out = bo->swap32(v);
  return st;
}
int ltcrash_task_read_u64(ltcrash_task_t task, const ltcrash_byte_order* bo, uint64_t address, int64_t offset, uint64_t* out) {
  uint64_t v;
  int st = ltcrash_task_read_addr(task, address, offset, &v, sizeof v);
  if (st == LTCRASH_ESUCCESS) *out = bo->swap64(v);
  return st;
}

// ---- Strings ---------------------------------------------------------------

int ltcrash_strcmp(const char* a, const char* b) {
  // Compares as unsigned bytes, so a character of 0x80 or above sorts after ASCII.
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int ltcrash_strncmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // Stops at the first difference, or at a shared NUL, within n bytes; with n of 0 it returns 0.
    if (a[i] != b[i] || a[i] == 0)
      return static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
  }
  return 0;
}

void* ltcrash_memcpy(void* dest, const void* src, size_t n) {
  // Writing through volatile keeps the compiler from turning the loop into a call to the library
  // memcpy.
  auto* d = static_cast<volatile unsigned char*>(dest);
  auto* s = static_cast<const unsigned char*>(src);
  for (size_t i = 0; i < n; i++) d[i] = s[i];
  return dest;
}

void* ltcrash_memset(void* dest, int value, size_t n) {
  auto* d = static_cast<volatile unsigned char*>(dest);
  for (size_t i = 0; i < n; i++) d[i] = static_cast<unsigned char>(value);
  return dest;
}

size_t ltcrash_strlen(const char* s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

char* ltcrash_format_int(int64_t value, char* buf) {
  char tmp[24];
  int n = 0;
  // Finds the magnitude without negating INT64_MIN. The digits come out in reverse in tmp and are
  // copied back in order; for example, -105 gives "-105". The longest result,
  // "-9223372036854775808", needs 21 bytes of buf including the NUL.
  uint64_t mag = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  do {
    tmp[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag);
  int i = 0;
  if (value < 0) buf[i++] = '-';
  while (n) buf[i++] = tmp[--n];
  buf[i] = 0;
  return buf;
}

pid_t ltcrash_current_thread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// ---- Set-up helpers --------------------------------------------------------

std::optional<std::string> ltcrash_read_line(const std::string& path) {
  // nullopt when the file cannot be opened; an empty string when it opens but has no line.
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line)) return std::string();
  return line;
}

std::optional<int> ltcrash_read_int(const std::string& path) {
  auto line = ltcrash_read_line(path);
  if (!line) return std::nullopt;
  char* end = nullptr;
  long v = std::strtol(line->c_str(), &end, 10);
  // nullopt when there are no leading digits. strtol skips leading blanks, and the long is then
  // narrowed to int.
  if (end == line->c_str()) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<TallyLTCrashProcessInfo> TallyLTCrashProcessInfo::currentProcessInfo() {
  return withProcessID(getpid());
}

std::optional<TallyLTCrashProcessInfo> TallyLTCrashProcessInfo::withProcessID(pid_t pid) {
  std::string base = "/proc/" + std::to_string(pid);
  std::ifstream statFile(base + "/stat");
  std::string stat;
  if (!statFile || !std::getline(statFile, stat)) return std::nullopt;
  // "pid (comm) state ppid ..."; comm may hold blanks and parentheses.
  size_t open = stat.find('(');
  // The process name can hold ')', so the last ')' is searched for and everything after it is
  // split on blanks.
  size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  TallyLTCrashProcessInfo info;
  info.processID_ = pid;
  info.processName_ = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 1));
  std::vector<std::string> fields;
  std::string f;
  while (rest >> f) fields.push_back(f);
  // fields[0] is the state (field 3); ppid is field 4, starttime field 22.
  if (fields.size() < 20) return std::nullopt;
  // Counting from the state field after the name, index 1 is ppid (field 4) and index 19 is
  // starttime (field 22) in clock ticks since boot.
  info.parentProcessID_ = static_cast<pid_t>(std::strtol(fields[1].c_str(), nullptr, 10));
  unsigned long long startTicks = std::strtoull(fields[19].c_str(), nullptr, 10);
  long ticksPerSecond = sysconf(_SC_CLK_TCK);
  long long bootTime = 0;
  std::ifstream procStat("/proc/stat");
  std::string key;
  // Reads the first word of each line, and getline skips the rest of any line that is not "btime".
  // If no "btime" line is found, the boot time stays 0.
  while (procStat >> key) {
    if (key == "btime") {
      procStat >> bootTime;
      break;
    }
    std::getline(procStat, key);
  }
  if (ticksPerSecond > 0) {
    // The start time is the boot time plus ticks divided by clock ticks per second, with the
    // remainder in microseconds. For example, 1234 ticks at 100 per second is 12 seconds plus
    // 340000 µs.
    info.startSeconds_ = bootTime + static_cast<int64_t>(startTicks / static_cast<unsigned long long>(ticksPerSecond));
    info.startMicros_ = static_cast<int64_t>((startTicks % static_cast<unsigned long long>(ticksPerSecond)) * 1000000ULL /
                                             static_cast<unsigned long long>(ticksPerSecond));
  }
  std::ifstream status(base + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      // A non-zero TracerPid means another process is tracing this one.
      info.traced_ = std::strtol(line.c_str() + 10, nullptr, 10) != 0;
      break;
    }
  }
  return info;
}

void ltcrash_populate_error(CrashError* out, int code, const std::string& description) {
  // With a null out, nothing is written.
  if (!out) return;
  *out = CrashError{kLTCrashReporterErrorDomain, code, description, "", 0};
}

// The reporter's own code marks an operating-system error, and the errno is kept as the underlying
// code in the POSIX domain.
void ltcrash_populate_posix_error(CrashError* out, int err, const std::string& description) {
  if (!out) return;
  *out = CrashError{kLTCrashReporterErrorDomain, LTCrashReporterErrorOperatingSystem, description, kPOSIXErrorDomain, err};
}

}  // namespace cb
