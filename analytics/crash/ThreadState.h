// Register snapshots of a thread and the frame cursor that walks its stack
// by following saved frame pointers. Everything here is async-safe.
#pragma once

#include <sys/types.h>
#include <ucontext.h>

#include <cstdint>

#include "analytics/crash/AsyncSupport.h"

namespace cb {

// CPU type numbers as stored in reports (the processor encoding the report
// format calls "Mach").
inline constexpr uint32_t LTCRASH_CPU_X86 = 7;
inline constexpr uint32_t LTCRASH_CPU_X86_64 = 0x01000007;
inline constexpr uint32_t LTCRASH_CPU_ARM = 12;
inline constexpr uint32_t LTCRASH_CPU_ARM64 = 0x0100000C;
inline constexpr uint32_t LTCRASH_CPU_SUBTYPE_X86_ALL = 3;
inline constexpr uint32_t LTCRASH_CPU_SUBTYPE_ARMV7 = 9;
inline constexpr uint32_t LTCRASH_CPU_SUBTYPE_ARM64_ALL = 0;

// The CPU type this program runs on.
uint32_t ltcrash_native_cpu_type();
uint32_t ltcrash_native_cpu_subtype();

inline constexpr uint32_t LTCRASH_STACK_DIRECTION_UP = 1;
inline constexpr uint32_t LTCRASH_STACK_DIRECTION_DOWN = 2;
inline constexpr int kMaxRegisters = 34;

// Index 0 is always the program counter and index 1 the frame pointer.
enum : int { LTCRASH_REG_IP = 0, LTCRASH_REG_FP = 1, LTCRASH_REG_SP = 2 };

struct ltcrash_thread_state {
  uint32_t stack_direction = LTCRASH_STACK_DIRECTION_DOWN;
  uint32_t greg_size = 0;
  uint64_t valid_regs = 0;
  uint32_t flavor = 0;
  uint32_t count = 0;  // registers in the table of this CPU
  uint32_t cpu_type = 0;
  uint64_t regs[kMaxRegisters] = {};  // by register index
};

int ltcrash_thread_state_init(ltcrash_thread_state* state, uint32_t cpu_type);
// From a signal's machine context, on the CPU this program runs on.
int ltcrash_thread_state_mcontext_init(ltcrash_thread_state* state, const ucontext_t* context);
// From a thread that the report writer has suspended (its saved context).
int ltcrash_thread_state_thread_init(ltcrash_thread_state* state, pid_t thread);
void ltcrash_thread_state_copy(ltcrash_thread_state* dest, const ltcrash_thread_state* src);
void ltcrash_thread_state_clear_all_regs(ltcrash_thread_state* state);
bool ltcrash_thread_state_has_reg(const ltcrash_thread_state* state, int reg);
void ltcrash_thread_state_clear_reg(ltcrash_thread_state* state, int reg);
uint64_t ltcrash_thread_state_get_reg(const ltcrash_thread_state* state, int reg);
void ltcrash_thread_state_set_reg(ltcrash_thread_state* state, int reg, uint64_t value);
uint32_t ltcrash_thread_state_stack_direction(const ltcrash_thread_state* state);
uint32_t ltcrash_thread_state_greg_size(const ltcrash_thread_state* state);
int ltcrash_thread_state_reg_count(const ltcrash_thread_state* state);
const char* ltcrash_thread_state_reg_name(const ltcrash_thread_state* state, int reg);
void ltcrash_thread_state_clear_volatile_regs(ltcrash_thread_state* state);
bool ltcrash_thread_state_map_reg_to_dwarf(const ltcrash_thread_state* state, int reg, uint64_t* dwarf);
bool ltcrash_thread_state_map_dwarf_to_reg(const ltcrash_thread_state* state, uint64_t dwarf, int* reg);

// Snapshot of the calling thread at this call (pc = the return address of the
// call, fp and sp those of the caller), handed to callback; returns its result.
using ltcrash_current_thread_callback = int (*)(ltcrash_thread_state* state, void* context);
int ltcrash_current_thread_capture(ltcrash_current_thread_callback callback, void* context);

// ---- Frame cursor ----------------------------------------------------------

enum ltcrash_frame_error : int {
  LTCRASH_FRAME_ESUCCESS = 0,
  LTCRASH_FRAME_EUNKNOWN = 1,
  LTCRASH_FRAME_ENOFRAME = 2,
  LTCRASH_FRAME_EBADFRAME = 3,
  LTCRASH_FRAME_ENOTSUP = 4,
  LTCRASH_FRAME_EINVAL = 5,
  LTCRASH_FRAME_INTERNAL = 6,
  LTCRASH_FRAME_EBADREG = 7,
};
const char* ltcrash_frame_error_string(int error);

struct ltcrash_image_list;

struct ltcrash_frame_cursor {
  ltcrash_task_t task = 0;
  ltcrash_image_list* image_list = nullptr;
  uint32_t depth = 0;
  ltcrash_thread_state prev_frame;
  ltcrash_thread_state frame;
};

using ltcrash_frame_reader = int (*)(ltcrash_task_t task, ltcrash_image_list* images, const ltcrash_thread_state* current,
                                     const ltcrash_thread_state* previous, ltcrash_thread_state* next);

// Follows the saved frame pointer. Given images, it refuses a return address
// that lies in no image's code.
int ltcrash_frame_pointer_reader(ltcrash_task_t task, ltcrash_image_list* images, const ltcrash_thread_state* current,
                                 const ltcrash_thread_state* previous, ltcrash_thread_state* next);

// For code without frame pointers (the C library): the next word up the
// stack that points just after a call instruction in some image's code.
int ltcrash_stack_scan_reader(ltcrash_task_t task, ltcrash_image_list* images, const ltcrash_thread_state* current,
                              const ltcrash_thread_state* previous, ltcrash_thread_state* next);

int ltcrash_frame_cursor_init(ltcrash_frame_cursor* cursor, ltcrash_task_t task, const ltcrash_thread_state* state,
                              ltcrash_image_list* images);
int ltcrash_frame_cursor_thread_init(ltcrash_frame_cursor* cursor, ltcrash_task_t task, pid_t thread,
                                     ltcrash_image_list* images);
int ltcrash_frame_cursor_next_with_readers(ltcrash_frame_cursor* cursor, const ltcrash_frame_reader* readers, size_t count);
int ltcrash_frame_cursor_next(ltcrash_frame_cursor* cursor);
int ltcrash_frame_cursor_get_reg(const ltcrash_frame_cursor* cursor, int reg, uint64_t* out);
const char* ltcrash_frame_cursor_get_regname(const ltcrash_frame_cursor* cursor, int reg);
int ltcrash_frame_cursor_get_regcount(const ltcrash_frame_cursor* cursor);
void ltcrash_frame_cursor_free(ltcrash_frame_cursor* cursor);

// ---- Other threads of the process -------------------------------------------

inline constexpr int kMaxThreads = 256;

struct ltcrash_thread_list {
  int count = 0;
  pid_t threads[kMaxThreads];
  bool suspended[kMaxThreads];
};

// Installs the handler of the signal that parks threads (set-up time).
// The real-time signal that parks a thread for a report.
int ltcrash_thread_park_signal();
bool ltcrash_thread_suspension_install();
// Lists the process's threads from /proc/self/task with raw getdents64.
int ltcrash_thread_list_read(ltcrash_thread_list* list);
// Parks every listed thread but the caller in a handler that saves its
// registers, and waits (bounded) until they are all parked.
void ltcrash_thread_list_suspend(ltcrash_thread_list* list, pid_t self);
void ltcrash_thread_list_resume(ltcrash_thread_list* list);

}  // namespace cb
