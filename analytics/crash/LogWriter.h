// Writes the crash report file: "ltcrash", a version byte, then one
// CrashReport message built by our own field encoder. Everything the writer
// needs is gathered by ltcrash_log_writer_prepare; writing allocates nothing
// and makes only async-signal-safe calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "analytics/crash/AsyncSupport.h"
#include "analytics/crash/ImageList.h"
#include "analytics/crash/ThreadState.h"

namespace cb {

inline constexpr char kReportMagic[] = "ltcrash";
inline constexpr uint8_t kReportVersion = 1;
inline constexpr uint32_t kMaxFramesPerThread = 512;

enum ltcrash_protobuf_type : int {
  LTCRASH_PB_DOUBLE = 1,
  LTCRASH_PB_FLOAT,
  LTCRASH_PB_INT64,
  LTCRASH_PB_UINT64,
  LTCRASH_PB_INT32,
  LTCRASH_PB_FIXED64,
  LTCRASH_PB_FIXED32,
  LTCRASH_PB_BOOL,
  LTCRASH_PB_STRING,
  LTCRASH_PB_MESSAGE,
  LTCRASH_PB_BYTES,
  LTCRASH_PB_UINT32,
  LTCRASH_PB_ENUM,
  LTCRASH_PB_SFIXED32,
  LTCRASH_PB_SFIXED64,
  LTCRASH_PB_SINT32,
  LTCRASH_PB_SINT64,
};

// Value of a bytes field.
struct ltcrash_pb_bytes {
  const void* data;
  size_t length;
};

// Encodes one field (for a message: its key and the length in *value, a
// size_t); with no file only counts. Returns the bytes the field takes.
size_t ltcrash_writer_pack_field(ltcrash_async_file* file, uint64_t field, int type, const void* value);
size_t ltcrash_varint64_pack(uint64_t value, uint8_t* buffer);

const char* ltcrash_signal_name(int signo);
const char* ltcrash_signal_code_name(int signo, int code);

// Report enumerations.
inline constexpr int LTCRASH_OS_LINUX = 4;
enum : int {
  LTCRASH_ARCH_X86_32 = 0,
  LTCRASH_ARCH_X86_64 = 1,
  LTCRASH_ARCH_ARMV6 = 2,
  LTCRASH_ARCH_PPC = 3,
  LTCRASH_ARCH_PPC64 = 4,
  LTCRASH_ARCH_ARMV7 = 5,
  LTCRASH_ARCH_UNKNOWN = 6,
};

struct ltcrash_log_writer {
  uint32_t symbol_strategy = 0;
  struct {
    bool user_requested = false;
    uint8_t uuid[16] = {};
  } report_info;
  struct {
    char* version = nullptr;
    char* build = nullptr;
  } system_info;
  struct {
    char* model = nullptr;
    uint64_t cpu_type = 0;
    uint64_t cpu_subtype = 0;
    uint32_t processor_count = 0;
    uint32_t logical_processor_count = 0;
  } machine_info;
  struct {
    char* app_identifier = nullptr;
    char* app_version = nullptr;
  } application_info;
  struct {
    char* process_name = nullptr;
    pid_t process_id = 0;
    char* process_path = nullptr;
    int64_t start_time = 0;
    char* parent_process_name = nullptr;
    pid_t parent_process_id = 0;
    bool native = true;
  } process_info;
  struct {
    bool has_exception = false;
    char* name = nullptr;
    char* reason = nullptr;
    uint64_t* callstack = nullptr;
    size_t callstack_count = 0;
  } uncaught_exception;
};

struct ltcrash_mach_signal_info {
  int32_t type;
  const int64_t* codes;
  size_t code_count;
};

struct ltcrash_log_writer_signal_info {
  int signo = 0;
  int code = 0;
  uint64_t address = 0;
  const ltcrash_mach_signal_info* mach = nullptr;  // optional
};

int ltcrash_log_writer_prepare(ltcrash_log_writer* writer, const char* app_identifier, const char* app_version,
                               uint32_t symbol_strategy, bool user_requested);
// Records an uncaught exception; once per writer.
void ltcrash_log_writer_set_exception(ltcrash_log_writer* writer, const char* name, const char* reason,
                                      const uint64_t* return_addresses, size_t count);
// Writes a whole report. The calling thread is written only when its state
// is given; crashed_state, when given, stands for the crashed thread's
// registers (a thread that is waiting on us rather than parked).
int ltcrash_log_writer_write_report(ltcrash_log_writer* writer, pid_t crashed_thread, ltcrash_image_list* images,
                                    ltcrash_async_file* file, const ltcrash_log_writer_signal_info* signal_info,
                                    const ltcrash_thread_state* current_state,
                                    const ltcrash_thread_state* crashed_state = nullptr);
int ltcrash_log_writer_close(ltcrash_log_writer* writer);
void ltcrash_log_writer_free(ltcrash_log_writer* writer);

}  // namespace cb
