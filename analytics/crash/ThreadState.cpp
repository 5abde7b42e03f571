/*
 * Captures and walks thread register state on Linux. A per-CPU table gives each register an index,
 * a name, a callee-saved bit and a DWARF number, and ltcrash_thread_state stores values by index
 * with a validity bitmask. That state is filled from a ucontext, from the calling function's own
 * frame, or from a parked thread's slot. The frame cursor returns the captured frame first and
 * then asks readers in order, first the frame-pointer walk and then a stack scan, for each
 * caller's state. Other threads are parked by a real-time signal whose handler saves its context
 * into a shared slot and waits on a futex word until ltcrash_thread_list_resume bumps it; the slot
 * phases keep the suspender and the handler from losing each other's steps.
 */
#include "analytics/crash/ThreadState.h"

#include "analytics/crash/ImageList.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace cb {

namespace {

// One row per supported CPU; count is the number of register indexes, names and dwarf use the same
// numbering as ltcrash_thread_state, and greg_size 4 means values are cut to 32 bits.
struct RegTable {
  uint32_t cpu_type;
  uint32_t flavor;
  uint32_t greg_size;
  int count;
  const char* const* names;
  uint64_t callee_saved;  // bit n: register index n survives a call
  const int (*dwarf)[2];  // (index, DWARF number) rows
  int dwarf_rows;
};

// Names in index order; ltcrash_thread_state_mcontext_init fills registers in this same order.
const char* const kArmNames[] = {"pc", "r7", "sp", "r0", "r1", "r2", "r3", "r4", "r5", "r6",
                                 "r8", "r9", "r10", "r11", "r12", "lr", "cpsr"};
// Each row is (table index, DWARF number): {1, 7} maps r7, at index 1, to DWARF 7.
const int kArmDwarf[][2] = {{3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 5}, {9, 6}, {1, 7},
                            {10, 8}, {11, 9}, {12, 10}, {13, 11}, {14, 12}, {2, 13}, {15, 14}, {0, 15}};

const char* const kArm64Names[] = {"pc", "fp", "sp", "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8",
                                   "x9", "x10", "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20",
                                   "x21", "x22", "x23", "x24", "x25", "x26", "x27", "x28", "lr", "cpsr"};
// x<n> sits at index 3 + n, so x0 is 3 and x28 is 31; fp (index 1) maps to DWARF 29 and lr (index
// 32) to 30.
const int kArm64Dwarf[][2] = {{3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 5}, {9, 6}, {10, 7}, {11, 8}, {12, 9}, {13, 10},
                              {14, 11}, {15, 12}, {16, 13}, {17, 14}, {18, 15}, {19, 16}, {20, 17}, {21, 18}, {22, 19},
                              {23, 20}, {24, 21}, {25, 22}, {26, 23}, {27, 24}, {28, 25}, {29, 26}, {30, 27}, {31, 28},
                              {1, 29}, {32, 30}, {2, 31}};

const char* const kX8664Names[] = {"rip", "rbp", "rsp", "rax", "rbx", "rcx", "rdx", "rdi", "rsi",
                                   "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "rflags"};
constexpr int kX8664FlagsRegister = 17;  // "rflags" in the names above
// {1, 6} maps rbp, at index 1, to DWARF 6; rflags has no row, so it maps to no DWARF number.
const int kX8664Dwarf[][2] = {{3, 0}, {6, 1}, {5, 2}, {4, 3}, {8, 4}, {7, 5}, {1, 6}, {2, 7}, {9, 8},
                              {10, 9}, {11, 10}, {12, 11}, {13, 12}, {14, 13}, {15, 14}, {16, 15}, {0, 16}};

// For example, bits({1, 4}) is 0b10010, or 0x12.
constexpr uint64_t bits(std::initializer_list<int> regs) {
  uint64_t m = 0;
  for (int r : regs) m |= 1ull << r;
  return m;
}

// The callee-saved masks name table indexes: for x86-64, {1, 4, 13, 14, 15, 16} are rbp, rbx and
// r12 to r15, and for ARM64, 22 to 31 are x19 to x28.
const RegTable kTables[] = {
    {LTCRASH_CPU_ARM, 9, 4, 17, kArmNames, bits({7, 8, 9, 1, 10, 12, 13}), kArmDwarf, 16},
    {LTCRASH_CPU_ARM64, 6, 8, 34, kArm64Names,
     bits({22, 23, 24, 25, 26, 27, 28, 29, 30, 31}), kArm64Dwarf, 32},
    {LTCRASH_CPU_X86_64, 4, 8, 18, kX8664Names, bits({1, 4, 13, 14, 15, 16}), kX8664Dwarf, 17},
};

const RegTable* table_for(uint32_t cpu_type) {
  for (const RegTable& t : kTables)
    if (t.cpu_type == cpu_type) return &t;
  return nullptr;
}

void check_index(const ltcrash_thread_state* state, int reg) {
  // An index outside the table is a programming error.
  if (reg < 0 || reg >= static_cast<int>(state->count)) abort();
}

}  // namespace

uint32_t ltcrash_native_cpu_type() {
#if defined(__x86_64__)
  return LTCRASH_CPU_X86_64;
#elif defined(__aarch64__)
  return LTCRASH_CPU_ARM64;
#elif defined(__arm__)
  return LTCRASH_CPU_ARM;
#elif defined(__i386__)
  return LTCRASH_CPU_X86;
#else
  return 0;
#endif
}

// Any type not listed, including 0 from an unrecognized build target, gets the ARM64 subtype.
uint32_t ltcrash_native_cpu_subtype() {
  switch (ltcrash_native_cpu_type()) {
    case LTCRASH_CPU_X86_64:
    case LTCRASH_CPU_X86: return LTCRASH_CPU_SUBTYPE_X86_ALL;
    case LTCRASH_CPU_ARM: return LTCRASH_CPU_SUBTYPE_ARMV7;
    default: return LTCRASH_CPU_SUBTYPE_ARM64_ALL;
  }
}

// The state is zeroed before the lookup, so even on LTCRASH_ENOTSUP it has count 0 and no valid
// registers, and every index then fails check_index.
int ltcrash_thread_state_init(ltcrash_thread_state* state, uint32_t cpu_type) {
  ltcrash_memset(state, 0, sizeof *state);
  state->stack_direction = LTCRASH_STACK_DIRECTION_DOWN;
  const RegTable* t = table_for(cpu_type);
  if (!t) return LTCRASH_ENOTSUP;
  state->cpu_type = cpu_type;
  state->flavor = t->flavor;
  state->count = static_cast<uint32_t>(t->count);
  state->greg_size = t->greg_size;
  return LTCRASH_ESUCCESS;
}

// Copies each register from the signal or getcontext frame into its table index; on x86-64,
// REG_EFL lands at index 17, "rflags".
int ltcrash_thread_state_mcontext_init(ltcrash_thread_state* state, const ucontext_t* uc) {
  int st = ltcrash_thread_state_init(state, ltcrash_native_cpu_type());
  if (st != LTCRASH_ESUCCESS) return st;
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  const int order[] = {REG_RIP, REG_RBP, REG_RSP, REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RDI, REG_RSI,
                       REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_EFL};
  for (int i = 0; i < 18; i++) ltcrash_thread_state_set_reg(state, i, static_cast<uint64_t>(g[order[i]]));
#elif defined(__aarch64__)
  const auto& m = uc->uc_mcontext;
  ltcrash_thread_state_set_reg(state, 0, m.pc);
  // regs[29] goes to "fp" and regs[30], below, to "lr", matching the names table.
  ltcrash_thread_state_set_reg(state, 1, m.regs[29]);
  ltcrash_thread_state_set_reg(state, 2, m.sp);
  for (int i = 0; i <= 28; i++) ltcrash_thread_state_set_reg(state, 3 + i, m.regs[i]);
  ltcrash_thread_state_set_reg(state, 32, m.regs[30]);
  ltcrash_thread_state_set_reg(state, 33, m.pstate);
#elif defined(__arm__)
  const auto& m = uc->uc_mcontext;
  // arm_fp fills the "r11" slot and arm_ip the "r12" slot.
  const unsigned long r[] = {m.arm_pc, m.arm_r7, m.arm_sp, m.arm_r0, m.arm_r1, m.arm_r2, m.arm_r3, m.arm_r4, m.arm_r5,
                             m.arm_r6, m.arm_r8, m.arm_r9, m.arm_r10, m.arm_fp, m.arm_ip, m.arm_lr, m.arm_cpsr};
  for (int i = 0; i < 17; i++) ltcrash_thread_state_set_reg(state, i, r[i]);
#else
  (void)uc;
  return LTCRASH_ENOTSUP;
#endif
  return LTCRASH_ESUCCESS;
}

void ltcrash_thread_state_copy(ltcrash_thread_state* dest, const ltcrash_thread_state* src) {
  ltcrash_memcpy(dest, src, sizeof *dest);
}

void ltcrash_thread_state_clear_all_regs(ltcrash_thread_state* state) { state->valid_regs = 0; }

bool ltcrash_thread_state_has_reg(const ltcrash_thread_state* state, int reg) {
  check_index(state, reg);
  return (state->valid_regs >> reg) & 1;
}

void ltcrash_thread_state_clear_reg(ltcrash_thread_state* state, int reg) {
  check_index(state, reg);
  state->valid_regs &= ~(1ull << reg);
}

uint64_t ltcrash_thread_state_get_reg(const ltcrash_thread_state* state, int reg) {
  check_index(state, reg);
  return state->regs[reg];
}

void ltcrash_thread_state_set_reg(ltcrash_thread_state* state, int reg, uint64_t value) {
  check_index(state, reg);
  // With 4-byte registers the upper half is dropped: 0x100000004 is stored as 4.
  if (state->greg_size == 4) value &= 0xFFFFFFFFu;
  state->regs[reg] = value;
  // Setting a register marks it valid; the clear functions only reset bits and leave old values in
  // regs.
  state->valid_regs |= 1ull << reg;
}

uint32_t ltcrash_thread_state_stack_direction(const ltcrash_thread_state* state) { return state->stack_direction; }
uint32_t ltcrash_thread_state_greg_size(const ltcrash_thread_state* state) { return state->greg_size; }
int ltcrash_thread_state_reg_count(const ltcrash_thread_state* state) { return static_cast<int>(state->count); }

const char* ltcrash_thread_state_reg_name(const ltcrash_thread_state* state, int reg) {
  check_index(state, reg);
  const RegTable* t = table_for(state->cpu_type);
  return t ? t->names[reg] : nullptr;
}

void ltcrash_thread_state_clear_volatile_regs(ltcrash_thread_state* state) {
  const RegTable* t = table_for(state->cpu_type);
  // Keeps only the callee-saved bits, since the other registers are not preserved across a call
  // and their values do not describe a caller's frame.
  if (t) state->valid_regs &= t->callee_saved;
}

// Linear scan of the rows; a register without a row, such as x86-64 rflags, gives false and leaves
// *dwarf untouched.
bool ltcrash_thread_state_map_reg_to_dwarf(const ltcrash_thread_state* state, int reg, uint64_t* dwarf) {
  const RegTable* t = table_for(state->cpu_type);
  if (!t) return false;
  for (int i = 0; i < t->dwarf_rows; i++)
    if (t->dwarf[i][0] == reg) {
      *dwarf = static_cast<uint64_t>(t->dwarf[i][1]);
      return true;
    }
  return false;
}

bool ltcrash_thread_state_map_dwarf_to_reg(const ltcrash_thread_state* state, uint64_t dwarf, int* reg) {
  const RegTable* t = table_for(state->cpu_type);
  if (!t) return false;
  for (int i = 0; i < t->dwarf_rows; i++)
    if (static_cast<uint64_t>(t->dwarf[i][1]) == dwarf) {
      *reg = t->dwarf[i][0];
      return true;
    }
  return false;
}

// noinline keeps this function in a frame of its own, which the frame-record reads below depend
// on.
__attribute__((noinline)) int ltcrash_current_thread_capture(ltcrash_current_thread_callback callback, void* context) {
  ltcrash_thread_state state;
  // Every register as it is here; the three that place the caller's frame are
  // then set from this function's frame record.
  ucontext_t context_now;
  // If either step fails, the state is reset to no valid registers, and only the registers set
  // below become valid.
  if (getcontext(&context_now) != 0 || ltcrash_thread_state_mcontext_init(&state, &context_now) != LTCRASH_ESUCCESS)
    ltcrash_thread_state_init(&state, ltcrash_native_cpu_type());
#if defined(__x86_64__)
  // getcontext leaves the flags out.
  uint64_t flags;
  __asm__ volatile("pushfq\n\tpopq %0" : "=r"(flags));
  ltcrash_thread_state_set_reg(&state, kX8664FlagsRegister, flags);
#endif
  // This function keeps a standard frame record: [frame] = the caller's frame
  // pointer, [frame + one word] = the return address into the caller.
  auto* frame = static_cast<uintptr_t*>(__builtin_frame_address(0));
  ltcrash_thread_state_set_reg(&state, LTCRASH_REG_IP, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  ltcrash_thread_state_set_reg(&state, LTCRASH_REG_FP, frame[0]);
  // Two words above the frame record is the caller's stack pointer once the return address is
  // popped: a frame at 0x7ffd0000 on a 64-bit build gives sp 0x7ffd0010.
  ltcrash_thread_state_set_reg(&state, LTCRASH_REG_SP, reinterpret_cast<uintptr_t>(frame + 2));
  int result = callback(&state, context);
  __asm__ volatile("" ::: "memory");  // keep the frame until the callback returns
  return result;
}

// ---- Frame cursor ----------------------------------------------------------

const char* ltcrash_frame_error_string(int error) {
  switch (error) {
    case LTCRASH_FRAME_ESUCCESS: return "No error";
    case LTCRASH_FRAME_EUNKNOWN: return "Unknown error";
    case LTCRASH_FRAME_ENOFRAME: return "No frames are available";
    case LTCRASH_FRAME_EBADFRAME: return "Corrupted frame";
    case LTCRASH_FRAME_ENOTSUP: return "Operation not supported";
    case LTCRASH_FRAME_EINVAL: return "Invalid argument";
    case LTCRASH_FRAME_INTERNAL: return "Internal error";
    case LTCRASH_FRAME_EBADREG: return "Invalid register";
    default: return "Unhandled error code";
  }
}

// Unwinds one frame through the standard record at fp: the saved fp sits at fp and the return
// address one word above it. The next state keeps only FP, IP and SP.
int ltcrash_frame_pointer_reader(ltcrash_task_t task, ltcrash_image_list* images, const ltcrash_thread_state* current,
                                 const ltcrash_thread_state* previous, ltcrash_thread_state* next) {
  const size_t width = current->greg_size == 8 ? 8 : 4;
  if (!ltcrash_thread_state_has_reg(current, LTCRASH_REG_FP)) return LTCRASH_FRAME_EBADFRAME;
  uint64_t fp = ltcrash_thread_state_get_reg(current, LTCRASH_REG_FP);
  // A frame pointer of 0 ends the chain at the outermost frame.
  if (fp == 0) return LTCRASH_FRAME_ENOFRAME;
  if (previous && ltcrash_thread_state_has_reg(previous, LTCRASH_REG_FP)) {
    uint64_t prev_fp = ltcrash_thread_state_get_reg(previous, LTCRASH_REG_FP);
    // On a downward-growing stack each caller's record sits at a higher address, so a frame
    // pointer below the previous one means the chain is broken; equal addresses pass.
    if (current->stack_direction == LTCRASH_STACK_DIRECTION_DOWN ? fp < prev_fp : fp > prev_fp)
      return LTCRASH_FRAME_EBADFRAME;
  }
  uint64_t record[2] = {0, 0};
  if (width == 8) {
    if (ltcrash_task_memcpy(task, fp, record, 16) != LTCRASH_ESUCCESS) return LTCRASH_FRAME_EBADFRAME;
  } else {
    uint32_t r32[2];
    if (ltcrash_task_memcpy(task, fp, r32, 8) != LTCRASH_ESUCCESS) return LTCRASH_FRAME_EBADFRAME;
    record[0] = r32[0];
    record[1] = r32[1];
  }
  // With images to check against, a return address outside every image's
  // code means the chain went through code that keeps no frame pointer.
  if (images && !ltcrash_address_in_code(images, record[1])) return LTCRASH_FRAME_EBADFRAME;
  ltcrash_thread_state_copy(next, current);
  ltcrash_thread_state_clear_all_regs(next);
  ltcrash_thread_state_set_reg(next, LTCRASH_REG_FP, record[0]);
  ltcrash_thread_state_set_reg(next, LTCRASH_REG_IP, record[1]);
  // The caller's sp is just above the record: fp 0x7ffd1000 with 8-byte words gives 0x7ffd1010.
  ltcrash_thread_state_set_reg(next, LTCRASH_REG_SP, fp + 2 * width);
  return LTCRASH_FRAME_ESUCCESS;
}

namespace {

// Whether the instruction before address is a call (x86-64 encodings:
// E8 rel32, and FF /2 with a register, disp8, disp32 or SIB operand).
bool follows_call(ltcrash_task_t task, uint64_t address) {
#if defined(__x86_64__)
  // b covers the seven bytes before address, so b[6] is the last byte of the preceding
  // instruction.
  uint8_t b[7];
  if (address < sizeof b || ltcrash_task_memcpy(task, address - sizeof b, b, sizeof b) != LTCRASH_ESUCCESS) return false;
  auto indirect = [](uint8_t op, uint8_t modrm) { return op == 0xFF && (modrm & 0x38) == 0x10; };
  // The offsets follow the encoding lengths: a 5-byte E8 call starts at b[2]; FF with a register
  // operand (2 bytes) starts at b[5], with disp8 (3 bytes) at b[4], with disp32 (6 bytes) at b[1],
  // and with SIB and disp32 (7 bytes) at b[0].
  return b[2] == 0xE8 || indirect(b[5], b[6]) || indirect(b[4], b[5]) || indirect(b[1], b[2]) || indirect(b[0], b[1]);
#else
  (void)task;
  (void)address;
  // Other architectures skip the check and accept any word that points into code.
  return true;
#endif
}

constexpr int kScanWords = 2048;  // how far up the stack a scan looks for the next return address
// A frame pointer found during a scan is taken only if it lies above its slot by less than 1 MiB.
constexpr uint64_t kMaxFrameSpan = 1u << 20;

}  // namespace

// Fallback reader: scans words upward from sp for the first one that points into an image's code
// right after a call instruction, and takes it as the return address.
int ltcrash_stack_scan_reader(ltcrash_task_t task, ltcrash_image_list* images, const ltcrash_thread_state* current,
                              const ltcrash_thread_state*, ltcrash_thread_state* next) {
  // A frame pointer of 0 marks the outermost frame: nothing above to find.
  if (ltcrash_thread_state_has_reg(current, LTCRASH_REG_FP) && ltcrash_thread_state_get_reg(current, LTCRASH_REG_FP) == 0)
    return LTCRASH_FRAME_ENOFRAME;
  // The scan needs the image list to tell code addresses from data.
  if (!images || !ltcrash_thread_state_has_reg(current, LTCRASH_REG_SP)) return LTCRASH_FRAME_EBADFRAME;
  const uint64_t width = current->greg_size == 8 ? 8 : 4;
  uint64_t sp = ltcrash_thread_state_get_reg(current, LTCRASH_REG_SP);
  uint64_t chunk[64];
  // chunk holds 512 bytes, 64 words of 8 bytes or 128 of 4, so 2048 words take 32 chunks with
  // 8-byte words and 16 with 4-byte ones.
  const int per_chunk = static_cast<int>(sizeof chunk / width);
  for (int done = 0; done < kScanWords; done += per_chunk) {
    uint64_t base = sp + static_cast<uint64_t>(done) * width;
    // An unreadable chunk, such as one past the end of the mapped stack, ends the walk instead of
    // reporting a corrupt frame.
    if (ltcrash_task_memcpy(task, base, chunk, sizeof chunk) != LTCRASH_ESUCCESS) return LTCRASH_FRAME_ENOFRAME;
    for (int i = 0; i < per_chunk; i++) {
      uint64_t word = width == 8 ? chunk[i] : reinterpret_cast<const uint32_t*>(chunk)[i];
      // Values up to 0x1000 are skipped; the cursor also treats such an IP as the end of the
      // stack.
      if (word <= 0x1000 || !ltcrash_address_in_code(images, word) || !follows_call(task, word)) continue;
      uint64_t slot = base + static_cast<uint64_t>(i) * width;
      ltcrash_thread_state_copy(next, current);
      ltcrash_thread_state_clear_all_regs(next);
      ltcrash_thread_state_set_reg(next, LTCRASH_REG_IP, word);
      // The caller's sp is just above the slot that held the return address.
      ltcrash_thread_state_set_reg(next, LTCRASH_REG_SP, slot + width);
      // A callee that saved the frame pointer first left it right below the
      // return address; take it when it leads to another frame record.
      uint64_t saved[2] = {0, 0};
      if (slot >= width && ltcrash_task_memcpy(task, slot - width, saved, width) == LTCRASH_ESUCCESS) {
        uint64_t fp = saved[0];
        uint64_t record[2];
        // With 4-byte words both record entries land packed in record[0], so the code check on
        // record[1] is made only with 8-byte words.
        if (fp > slot && fp - slot < kMaxFrameSpan && ltcrash_task_memcpy(task, fp, record, 2 * width) == LTCRASH_ESUCCESS &&
            (width == 8 ? ltcrash_address_in_code(images, record[1]) : true))
          ltcrash_thread_state_set_reg(next, LTCRASH_REG_FP, fp);
      }
      return LTCRASH_FRAME_ESUCCESS;
    }
  }
  return LTCRASH_FRAME_ENOFRAME;
}

// The first ltcrash_frame_cursor_next call reports this state itself, without reading any memory.
int ltcrash_frame_cursor_init(ltcrash_frame_cursor* cursor, ltcrash_task_t task, const ltcrash_thread_state* state,
                              ltcrash_image_list* images) {
  cursor->task = task;
  cursor->image_list = images;
  cursor->depth = 0;
  ltcrash_thread_state_copy(&cursor->frame, state);
  return LTCRASH_ESUCCESS;
}

int ltcrash_frame_cursor_thread_init(ltcrash_frame_cursor* cursor, ltcrash_task_t task, pid_t thread,
                                     ltcrash_image_list* images) {
  ltcrash_thread_state state;
  int st = ltcrash_thread_state_thread_init(&state, thread);
  if (st != LTCRASH_ESUCCESS) return st;
  return ltcrash_frame_cursor_init(cursor, task, &state, images);
}

// depth counts frames already returned, so prev_frame is passed only once it holds a real frame.
// Readers run in order and the first success wins; with count 0 the result is
// LTCRASH_FRAME_EINVAL.
int ltcrash_frame_cursor_next_with_readers(ltcrash_frame_cursor* cursor, const ltcrash_frame_reader* readers, size_t count) {
  if (cursor->depth == 0) {
    cursor->depth = 1;
    return LTCRASH_FRAME_ESUCCESS;
  }
  ltcrash_thread_state next;
  int result = LTCRASH_FRAME_EINVAL;
  for (size_t i = 0; i < count; i++) {
    result = readers[i](cursor->task, cursor->image_list, &cursor->frame, cursor->depth >= 2 ? &cursor->prev_frame : nullptr,
                        &next);
    if (result == LTCRASH_FRAME_ESUCCESS) break;
  }
  if (result != LTCRASH_FRAME_ESUCCESS) return result;
  // An unwound IP that is missing or at most 0x1000 ends the walk; on any failure the cursor's
  // frames stay unchanged.
  if (!ltcrash_thread_state_has_reg(&next, LTCRASH_REG_IP) || ltcrash_thread_state_get_reg(&next, LTCRASH_REG_IP) <= 0x1000)
    return LTCRASH_FRAME_ENOFRAME;
  // On success the current frame becomes prev_frame, which the frame-pointer reader uses for its
  // direction check.
  ltcrash_thread_state_copy(&cursor->prev_frame, &cursor->frame);
  ltcrash_thread_state_copy(&cursor->frame, &next);
  cursor->depth++;
  return LTCRASH_FRAME_ESUCCESS;
}

int ltcrash_frame_cursor_next(ltcrash_frame_cursor* cursor) {
  // The stack scan runs only when the frame-pointer reader fails.
  static const ltcrash_frame_reader kReaders[] = {ltcrash_frame_pointer_reader, ltcrash_stack_scan_reader};
  return ltcrash_frame_cursor_next_with_readers(cursor, kReaders, 2);
}

int ltcrash_frame_cursor_get_reg(const ltcrash_frame_cursor* cursor, int reg, uint64_t* out) {
  if (!ltcrash_thread_state_has_reg(&cursor->frame, reg)) return LTCRASH_FRAME_ENOTSUP;
  *out = ltcrash_thread_state_get_reg(&cursor->frame, reg);
  return LTCRASH_FRAME_ESUCCESS;
}

const char* ltcrash_frame_cursor_get_regname(const ltcrash_frame_cursor* cursor, int reg) {
  return ltcrash_thread_state_reg_name(&cursor->frame, reg);
}

int ltcrash_frame_cursor_get_regcount(const ltcrash_frame_cursor* cursor) {
  return ltcrash_thread_state_reg_count(&cursor->frame);
}

void ltcrash_frame_cursor_free(ltcrash_frame_cursor* cursor) { cursor->task = 0; }

// ---- Parking other threads ---------------------------------------------------

namespace {

// A request is withdrawn only while it is still kRequested; the handler takes
// it with one exchange (kRequested to kCapturing), so a withdrawn request can
// never leave its thread waiting for a resume that already happened.
enum SlotPhase : int { kFree = 0, kRequested = 1, kParked = 2, kCapturing = 3 };

// A slot is matched to its thread by tid: tid is set before phase moves to kRequested, and it is
// reset to 0 before the slot goes back to kFree.
struct ParkSlot {
  std::atomic<pid_t> tid{0};
  std::atomic<int> phase{kFree};
  ltcrash_thread_state state;
};

// With kMaxThreads slots, a thread that finds none free during a suspend is skipped and stays
// running.
ParkSlot g_slots[kMaxThreads];
// Generation counter: a parked thread waits while the word keeps the value it read before parking,
// and each resume adds 1 and wakes all waiters.
std::atomic<uint32_t> g_resume_word{0};
constexpr long kParkWaitNanos = 1000000;  // 1 ms between checks
constexpr int kParkWaitChecks = 500;      // give up on a thread after 0.5 s
constexpr int kParkedMaxSeconds = 10;      // a parked thread leaves on its own after this

int park_signal() { return SIGRTMIN + 4; }

void sleep_nanos(long nanos) {
  struct timespec ts = {0, nanos};
  nanosleep(&ts, nullptr);
}

// The action that was installed for the parking signal before ours.
struct sigaction g_previous_park_action;
std::atomic<bool> g_have_previous_park_action{false};

void park_handler(int signo, siginfo_t* info, void* uap);

// Passes a parking signal that is not ours to the handler that was there before.
void forward_park_signal(int signo, siginfo_t* info, void* uap) {
  if (!g_have_previous_park_action.load()) return;
  const struct sigaction& previous = g_previous_park_action;
  if (previous.sa_flags & SA_SIGINFO) {
    // The comparison with park_handler keeps the forward from calling this handler again.
    if (previous.sa_sigaction && previous.sa_sigaction != park_handler) previous.sa_sigaction(signo, info, uap);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
    previous.sa_handler(signo);
  }
}

void park_handler(int signo, siginfo_t* info, void* uap) {
  // errno is saved and restored because the syscalls below can change it in code the signal
  // interrupted.
  int saved_errno = errno;
  pid_t self = ltcrash_current_thread();
  for (ParkSlot& slot : g_slots) {
    if (slot.tid.load() != self) continue;
    // Read before taking the request: a resume that withdraws requests bumps
    // the word only after its withdrawals, so a taken request always sees it.
    uint32_t seen = g_resume_word.load();
    int expected = kRequested;
    if (!slot.phase.compare_exchange_strong(expected, kCapturing)) break;  // withdrawn meanwhile
    ltcrash_thread_state_mcontext_init(&slot.state, static_cast<const ucontext_t*>(uap));
    // kParked tells the suspender that slot.state is complete; ltcrash_thread_state_thread_init
    // reads the state only in this phase.
    slot.phase.store(kParked);
    // Each wait lasts up to 100 ms and returns at once if the word no longer equals seen or a wake
    // arrives; 100 rounds cap the park at 10 seconds even without a resume.
    for (int waited = 0; g_resume_word.load() == seen && waited < kParkedMaxSeconds * 10; waited++) {
      struct timespec timeout = {0, 100000000};
      syscall(SYS_futex, &g_resume_word, FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
    }
    // tid is cleared before phase goes to kFree, because a suspender claims a slot only when it
    // sees kFree together with tid 0.
    slot.tid.store(0);
    slot.phase.store(kFree);
    errno = saved_errno;
    return;
  }
  // Our requests come from this process by tgkill; anything else belongs to
  // whoever had the signal before.
  if (!(info && info->si_code == SI_TKILL && info->si_pid == getpid())) forward_park_signal(signo, info, uap);
  errno = saved_errno;
}

ParkSlot* slot_of(pid_t tid) {
  for (ParkSlot& slot : g_slots)
    if (slot.tid.load() == tid) return &slot;
  return nullptr;
}

}  // namespace

int ltcrash_thread_park_signal() { return park_signal(); }

// A second install keeps the action saved the first time, and a previous action that is
// park_handler itself is never saved. SA_RESTART restarts system calls that the parking signal
// interrupts.
bool ltcrash_thread_suspension_install() {
  struct sigaction sa = {};
  sa.sa_sigaction = park_handler;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  struct sigaction previous = {};
  if (sigaction(park_signal(), &sa, &previous) != 0) return false;
  const bool ours = (previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction == park_handler;
  if (!ours && !g_have_previous_park_action.load()) {
    g_previous_park_action = previous;
    g_have_previous_park_action.store(true);
  }
  return true;
}

// Succeeds only while the thread is parked; a thread that never answered, or has already left,
// gives LTCRASH_EINTERNAL.
int ltcrash_thread_state_thread_init(ltcrash_thread_state* state, pid_t thread) {
  ParkSlot* slot = slot_of(thread);
  if (!slot || slot->phase.load() != kParked) return LTCRASH_EINTERNAL;
  ltcrash_thread_state_copy(state, &slot->state);
  return LTCRASH_ESUCCESS;
}

// Lists the thread ids of this process from /proc/self/task using raw getdents64 records; "." and
// ".." fail the digit test, and ids beyond kMaxThreads are dropped.
int ltcrash_thread_list_read(ltcrash_thread_list* list) {
  list->count = 0;
  int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LTCRASH_EINTERNAL;
  alignas(8) char buf[2048];
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long pos = 0; pos < n;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      uint16_t reclen;
      ltcrash_memcpy(&reclen, buf + pos + 16, sizeof reclen);
      const char* name = buf + pos + 19;
      if (name[0] >= '0' && name[0] <= '9' && list->count < kMaxThreads) {
        pid_t tid = 0;
        // Digits are parsed by hand, so the name "1234" gives tid 1234.
        for (const char* p = name; *p >= '0' && *p <= '9'; p++) tid = tid * 10 + (*p - '0');
        list->threads[list->count] = tid;
        list->suspended[list->count] = false;
        list->count++;
      }
      // A zero record length would never advance pos, so it ends the scan of this buffer.
      if (reclen == 0) break;
      pos += reclen;
    }
  }
  close(fd);
  return LTCRASH_ESUCCESS;
}

// Sends one park request to each listed thread other than self, then polls every 1 ms, up to 500
// times (0.5 s), until every requested thread is parked. suspended[i] marks threads that were sent
// a request, whether or not they have parked.
void ltcrash_thread_list_suspend(ltcrash_thread_list* list, pid_t self) {
  pid_t pid = getpid();
  for (int i = 0; i < list->count; i++) {
    list->suspended[i] = false;
    if (list->threads[i] == self) continue;
    ParkSlot* slot = nullptr;
    for (ParkSlot& s : g_slots) {
      int expected = kFree;
      // A slot is claimed by writing tid and then moving phase from kFree to kRequested; if
      // another claimer got there first, tid is put back to 0 and the search goes on.
      if (s.phase.load() == kFree && s.tid.load() == 0) {
        s.tid.store(list->threads[i]);
        if (s.phase.compare_exchange_strong(expected, kRequested)) {
          slot = &s;
          break;
        }
        s.tid.store(0);
      }
    }
    if (!slot) continue;
    // A failed tgkill, for example for a thread that has already exited, frees the slot at once
    // and leaves suspended[i] false.
    if (syscall(SYS_tgkill, pid, list->threads[i], park_signal()) != 0) {
      slot->tid.store(0);
      slot->phase.store(kFree);
      continue;
    }
    list->suspended[i] = true;
  }
  for (int check = 0; check < kParkWaitChecks; check++) {
    bool all = true;
    for (int i = 0; i < list->count; i++) {
      if (!list->suspended[i]) continue;
      ParkSlot* slot = slot_of(list->threads[i]);
      if (!slot || slot->phase.load() != kParked) all = false;
    }
    if (all) return;
    sleep_nanos(kParkWaitNanos);
  }
}

// Expects a list prepared by ltcrash_thread_list_suspend, whose suspended flags choose the threads
// to release.
void ltcrash_thread_list_resume(ltcrash_thread_list* list) {
  // Threads that never parked give up their request; a late handler then
  // finds no slot and returns at once.
  for (int i = 0; i < list->count; i++) {
    if (!list->suspended[i]) continue;
    ParkSlot* slot = slot_of(list->threads[i]);
    int expected = kRequested;
    // Only requests still in kRequested are withdrawn; a handler that has already taken its
    // request is in kCapturing or kParked, and the word below releases it instead.
    if (slot && slot->phase.compare_exchange_strong(expected, kFree)) {
      slot->tid.store(0);
      list->suspended[i] = false;
    }
  }
  // The bump comes after all withdrawals, which is the order park_handler relies on.
  g_resume_word.fetch_add(1);
  syscall(SYS_futex, &g_resume_word, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
  // Waits up to 0.5 s for released threads to free their slots, so the slots are available to the
  // next suspend.
  for (int check = 0; check < kParkWaitChecks; check++) {
    bool all = true;
    for (int i = 0; i < list->count; i++)
      if (list->suspended[i] && slot_of(list->threads[i])) all = false;
    if (all) break;
    sleep_nanos(kParkWaitNanos);
  }
  // Every entry is cleared, including threads that did not leave within the wait.
  for (int i = 0; i < list->count; i++) list->suspended[i] = false;
}

}  // namespace cb
