/*
 * Tests stack walking and per-CPU register state. One case captures the current thread under three
 * noinline functions and walks it with a frame cursor, naming each address from the shared image
 * list's symbol table. Other cases lay out {frame pointer, return address} records in ordinary
 * arrays and walk them from a hand-made x86-64 state, so each way a walk can stop is reached.
 * Register tables, 32-bit truncation, clearing of volatile registers and DWARF number mapping are
 * checked per CPU.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/crash/ImageList.h"
#include "analytics/crash/ThreadState.h"

namespace cb {
namespace {

struct Walk {
  std::vector<std::string> names;
};

// A symbolication callback that copies the reported name into the std::string passed as context;
// the address is ignored.
void keep_name(uint64_t, const char* name, void* context) { *static_cast<std::string*>(context) = name; }

// Runs inside the capture with the captured state. It walks at most six frames and stops on the
// first cursor result other than success.
int walk_callback(ltcrash_thread_state* state, void* context) {
  auto* walk = static_cast<Walk*>(context);
  ltcrash_image_list* images = ltcrash_shared_image_list();
  ltcrash_frame_cursor cursor;
  ltcrash_frame_cursor_init(&cursor, ltcrash_task_self(), state, images);
  while (walk->names.size() < 6 && ltcrash_frame_cursor_next(&cursor) == LTCRASH_FRAME_ESUCCESS) {
    uint64_t pc = 0;
    ltcrash_frame_cursor_get_reg(&cursor, LTCRASH_REG_IP, &pc);
    std::string name = "?";
    // The image list is marked as being read only around the lookup and symbolication, and
    // released before the next step.
    ltcrash_image_list_set_reading(images, true);
    if (auto* image = ltcrash_image_list_image_for_address(images, pc))
      ltcrash_symbolicate_address(image, LTCRASH_SYMBOL_STRATEGY_SYMBOL_TABLE, pc, keep_name, &name);
    ltcrash_image_list_set_reading(images, false);
    walk->names.push_back(name);
  }
  ltcrash_frame_cursor_free(&cursor);
  return 0;
}

}  // namespace
}  // namespace cb

// Three frames deep, each keeping its frame record.
extern "C" {
// extern "C" keeps the names unmangled, so the symbol table gives them exactly as the test
// expects; noinline keeps each as a frame of its own.
__attribute__((noinline)) int chain_third(cb::Walk* walk) {
  int r = cb::ltcrash_current_thread_capture(cb::walk_callback, walk);
  // The empty asm with a memory clobber follows the call, so the call is not a tail call and this
  // frame is still on the stack during the walk.
  __asm__ volatile("" ::: "memory");
  return r;
}
__attribute__((noinline)) int chain_second(cb::Walk* walk) {
  int r = chain_third(walk);
  __asm__ volatile("" ::: "memory");
  return r;
}
__attribute__((noinline)) int chain_first(cb::Walk* walk) {
  int r = chain_second(walk);
  __asm__ volatile("" ::: "memory");
  return r;
}
}

namespace cb {
namespace {

TEST(FrameWalk, KnownThreeDeepChainOfThisProgram) {
  Walk walk;
  chain_first(&walk);
  ASSERT_GE(walk.names.size(), 3u);
  // Names run from the innermost frame outward.
  EXPECT_EQ(walk.names[0], "chain_third");
  EXPECT_EQ(walk.names[1], "chain_second");
  EXPECT_EQ(walk.names[2], "chain_first");
}

// Frame records laid out by hand: {saved frame pointer, return address}.
struct Record {
  uint64_t fp;
  uint64_t ret;
};

// The cursor's first frame reports `pc` itself; each later frame comes from the record that `fp`
// leads to.
ltcrash_thread_state stateAt(uint64_t pc, const void* fp) {
  ltcrash_thread_state s;
  ltcrash_thread_state_init(&s, LTCRASH_CPU_X86_64);
  ltcrash_thread_state_set_reg(&s, LTCRASH_REG_IP, pc);
  ltcrash_thread_state_set_reg(&s, LTCRASH_REG_FP, reinterpret_cast<uintptr_t>(fp));
  // Register 3 is set only in the innermost frame, so its presence shows which frame a read comes
  // from.
  ltcrash_thread_state_set_reg(&s, 3, 0x77);  // a general register of the innermost frame
  return s;
}

struct WalkResult {
  std::vector<uint64_t> pcs;
  int end;
};

// No image list is given. r.end keeps the code that stopped the walk.
WalkResult walkRecords(const ltcrash_thread_state& start) {
  ltcrash_frame_cursor cursor;
  ltcrash_frame_cursor_init(&cursor, ltcrash_task_self(), &start, nullptr);
  WalkResult r;
  while ((r.end = ltcrash_frame_cursor_next(&cursor)) == LTCRASH_FRAME_ESUCCESS) {
    uint64_t pc;
    ltcrash_frame_cursor_get_reg(&cursor, LTCRASH_REG_IP, &pc);
    r.pcs.push_back(pc);
  }
  return r;
}

TEST(FrameCursor, FollowsRecordsUntilTheEnd) {
  Record records[3];
  // The records chain upward in memory: records[0] to [1] to [2], each at a higher address.
  records[0] = {reinterpret_cast<uintptr_t>(&records[1]), 0x2000};
  records[1] = {reinterpret_cast<uintptr_t>(&records[2]), 0x3000};
  records[2] = {0, 0x4000};
  WalkResult r = walkRecords(stateAt(0x1000, &records[0]));
  // The first pc is the state's own IP, and each later one is the ret of the record that the
  // current frame pointer leads to: 0x1000, then 0x2000, 0x3000, 0x4000.
  EXPECT_EQ(r.pcs, (std::vector<uint64_t>{0x1000, 0x2000, 0x3000, 0x4000}));
  EXPECT_EQ(r.end, LTCRASH_FRAME_ENOFRAME);  // frame pointer 0
}

TEST(FrameCursor, StopsOnBadChains) {
  Record records[3];
  // Pointing back down the stack is a corrupted frame.
  records[1] = {reinterpret_cast<uintptr_t>(&records[2]), 0x2000};
  // records[1] leads up to [2], but [2] leads back down to the lower records[0].
  records[2] = {reinterpret_cast<uintptr_t>(&records[0]), 0x3000};
  records[0] = {0, 0x5000};
  WalkResult backwards = walkRecords(stateAt(0x1000, &records[1]));
  // The walk yields 0x1000, then 0x2000 and 0x3000 from records[1] and [2]. The downward step
  // stops it with EBADFRAME before 0x5000 is read.
  EXPECT_EQ(backwards.pcs, (std::vector<uint64_t>{0x1000, 0x2000, 0x3000}));
  EXPECT_EQ(backwards.end, LTCRASH_FRAME_EBADFRAME);
  // A return address in the first page ends the walk.
  Record low[2] = {{0, 0}, {0, 0}};
  // A return address of 0x1000 lies in the first page, so only the initial pc is returned and the
  // walk ends with ENOFRAME.
  low[0] = {reinterpret_cast<uintptr_t>(&low[1]), 0x1000};
  WalkResult firstPage = walkRecords(stateAt(0x1000, &low[0]));
  EXPECT_EQ(firstPage.pcs, std::vector<uint64_t>{0x1000});
  EXPECT_EQ(firstPage.end, LTCRASH_FRAME_ENOFRAME);
  // A record that cannot be read.
  WalkResult unreadable = walkRecords(stateAt(0x1000, reinterpret_cast<void*>(0x10)));
  EXPECT_EQ(unreadable.end, LTCRASH_FRAME_EBADFRAME);
}

TEST(FrameCursor, OuterFramesCarryOnlyPcAndFramePointer) {
  Record records[2] = {{0, 0x2000}, {0, 0}};
  records[0].fp = reinterpret_cast<uintptr_t>(&records[1]);
  ltcrash_thread_state start = stateAt(0x1000, &records[0]);
  ltcrash_frame_cursor cursor;
  ltcrash_frame_cursor_init(&cursor, ltcrash_task_self(), &start, nullptr);
  uint64_t v = 0;
  ASSERT_EQ(ltcrash_frame_cursor_next(&cursor), LTCRASH_FRAME_ESUCCESS);
  // The first frame is the start state, where register 3 is set.
  EXPECT_EQ(ltcrash_frame_cursor_get_reg(&cursor, 3, &v), LTCRASH_FRAME_ESUCCESS);
  ASSERT_EQ(ltcrash_frame_cursor_next(&cursor), LTCRASH_FRAME_ESUCCESS);
  // After one step, only IP and FP are known; any other register gives ENOTSUP.
  EXPECT_EQ(ltcrash_frame_cursor_get_reg(&cursor, 3, &v), LTCRASH_FRAME_ENOTSUP);
  EXPECT_EQ(ltcrash_frame_cursor_get_reg(&cursor, LTCRASH_REG_IP, &v), LTCRASH_FRAME_ESUCCESS);
  EXPECT_EQ(v, 0x2000u);
  EXPECT_EQ(ltcrash_frame_cursor_get_reg(&cursor, LTCRASH_REG_FP, &v), LTCRASH_FRAME_ESUCCESS);
  EXPECT_EQ(v, reinterpret_cast<uintptr_t>(&records[1]));
  EXPECT_STREQ(ltcrash_frame_error_string(3), "Corrupted frame");
  // A code past the known ones gets the fallback string.
  EXPECT_STREQ(ltcrash_frame_error_string(8), "Unhandled error code");
}

TEST(ThreadState, RegisterTables) {
  struct Row {
    uint32_t cpu;
    int count;
    int index;
    const char* name;
  };
  // ARM has 17 registers, with pc at 0, r7 at 1, r8 at 10 and cpsr last at 16. ARM64 has 34
  // registers with lr last, and x86-64 has 18 with rflags last.
  const Row rows[] = {
      {LTCRASH_CPU_ARM, 17, 0, "pc"},       {LTCRASH_CPU_ARM, 17, 1, "r7"},      {LTCRASH_CPU_ARM, 17, 10, "r8"},
      {LTCRASH_CPU_ARM, 17, 16, "cpsr"},    {LTCRASH_CPU_ARM64, 34, 1, "fp"},    {LTCRASH_CPU_ARM64, 34, 31, "x28"},
      {LTCRASH_CPU_ARM64, 34, 32, "lr"},    {LTCRASH_CPU_X86_64, 18, 0, "rip"}, {LTCRASH_CPU_X86_64, 18, 1, "rbp"},
      {LTCRASH_CPU_X86_64, 18, 17, "rflags"},
  };
  for (const auto& row : rows) {
    ltcrash_thread_state s;
    ASSERT_EQ(ltcrash_thread_state_init(&s, row.cpu), LTCRASH_ESUCCESS);
    EXPECT_EQ(ltcrash_thread_state_reg_count(&s), row.count);
    EXPECT_STREQ(ltcrash_thread_state_reg_name(&s, row.index), row.name);
    // Every CPU in the table grows its stack downward.
    EXPECT_EQ(ltcrash_thread_state_stack_direction(&s), LTCRASH_STACK_DIRECTION_DOWN);
  }
  ltcrash_thread_state s;
  // 32-bit x86 is not supported, and init reports ENOTSUP.
  EXPECT_EQ(ltcrash_thread_state_init(&s, LTCRASH_CPU_X86), LTCRASH_ENOTSUP);
}

TEST(ThreadState, ValuesWidthsAndVolatileRegisters) {
  ltcrash_thread_state arm;
  ltcrash_thread_state_init(&arm, LTCRASH_CPU_ARM);
  ltcrash_thread_state_set_reg(&arm, 0, 0x1122334455667788ull);
  // ARM registers are 32 bits wide: the 64-bit value keeps only its low half.
  EXPECT_EQ(ltcrash_thread_state_get_reg(&arm, 0), 0x55667788u);  // 32-bit registers
  ltcrash_thread_state_set_reg(&arm, 7, 1);  // r4: kept across calls
  ltcrash_thread_state_set_reg(&arm, 3, 2);  // r0: not kept
  // Clearing removes the registers not kept across calls: index 7 stays, while index 3 and index 0
  // (pc) go.
  ltcrash_thread_state_clear_volatile_regs(&arm);
  EXPECT_TRUE(ltcrash_thread_state_has_reg(&arm, 7));
  EXPECT_FALSE(ltcrash_thread_state_has_reg(&arm, 3));
  EXPECT_FALSE(ltcrash_thread_state_has_reg(&arm, 0));

  uint64_t dwarf = 0;
  int reg = -1;
  // On ARM, index 0 (pc) is DWARF 15 and DWARF 13 is SP. On x86-64, DWARF 16 is IP, and 99 maps to
  // no register.
  EXPECT_TRUE(ltcrash_thread_state_map_reg_to_dwarf(&arm, 0, &dwarf));
  EXPECT_EQ(dwarf, 15u);  // pc
  EXPECT_TRUE(ltcrash_thread_state_map_dwarf_to_reg(&arm, 13, &reg));
  EXPECT_EQ(reg, LTCRASH_REG_SP);
  ltcrash_thread_state x;
  ltcrash_thread_state_init(&x, LTCRASH_CPU_X86_64);
  EXPECT_TRUE(ltcrash_thread_state_map_dwarf_to_reg(&x, 16, &reg));
  EXPECT_EQ(reg, LTCRASH_REG_IP);
  EXPECT_FALSE(ltcrash_thread_state_map_dwarf_to_reg(&x, 99, &reg));
}

}  // namespace
}  // namespace cb
