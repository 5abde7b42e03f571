/*
 * Tests the crash reporter's support code: a linked list that can be walked while nodes are
 * removed, a buffered output file with a size cap, memory reads of the current task that report
 * errors instead of faulting, byte-order helpers, and string and number helpers. The list is
 * walked between set_reading(true) and set_reading(false), and a node removed in that span stays
 * readable and is parked rather than reused. Each file comes from test::OutputFile: onDisk() shows
 * what has reached the disk so far, and finish() returns everything written and sets its flag
 * false once the file has failed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "analytics/crash/AsyncSupport.h"
#include "tests/analytics/crash/OutputFile.h"

namespace cb {
namespace {

// Collects the values from head to tail, where next(nullptr) gives the first node and next on the
// last node gives null; the walk sits inside set_reading, the same state in which the test below
// shows removed nodes being parked.
std::vector<int> values(ltcrash_async_list<int>& list) {
  std::vector<int> out;
  list.set_reading(true);
  for (auto* n = list.next(nullptr); n; n = list.next(n)) out.push_back(n->value);
  list.set_reading(false);
  return out;
}

TEST(AsyncList, AppendPrependAndRemove) {
  ltcrash_async_list<int> list;
  list.append(2);
  list.append(3);
  list.prepend(1);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3}));
  // next(next(nullptr)) is the second node, the one holding 2, so 1 and 3 remain.
  list.remove(list.next(list.next(nullptr)));
  EXPECT_EQ(values(list), (std::vector<int>{1, 3}));
  // Removing the head twice takes out 1 and then 3, which empties the list.
  list.remove(list.next(nullptr));
  list.remove(list.next(nullptr));
  EXPECT_EQ(values(list), std::vector<int>{});
  list.append(4);  // the list was emptied completely: tail and head both reset
  EXPECT_EQ(values(list), std::vector<int>{4});
}

TEST(AsyncList, RemovedNodeStaysReadableAndIsReused) {
  ltcrash_async_list<int> list;
  list.append(1);
  list.append(2);
  list.append(3);
  list.set_reading(true);
  auto* standing = list.next(list.next(nullptr));  // a reader on the node of 2
  // Removal during a read keeps the node's value and its link into the list and counts it in
  // free_count.
  list.remove(standing);
  EXPECT_EQ(standing->value, 2);
  ASSERT_NE(list.next(standing), nullptr);  // it still leads on into the list
  EXPECT_EQ(list.next(standing)->value, 3);
  EXPECT_EQ(list.free_count(), 1u);
  // After reading ends, the next append takes the parked node, so free_count drops from 1 to 0 and
  // the same node reappears at the tail holding 9.
  list.set_reading(false);
  list.append(9);
  EXPECT_EQ(list.free_count(), 0u);
  auto* last = list.next(list.next(list.next(nullptr)));
  EXPECT_EQ(last, standing);  // the parked node came back
  EXPECT_EQ(values(list), (std::vector<int>{1, 3, 9}));
}

TEST(AsyncFile, BufferHoldsUpTo256Bytes) {
  // One byte more than the 256 that the buffer holds.
  std::vector<uint8_t> block(257, 0x5A);
  test::OutputFile exact;
  EXPECT_TRUE(ltcrash_async_file_append(&exact.file, block.data(), 256));
  EXPECT_EQ(exact.onDisk().size(), 0u);  // buffered
  EXPECT_EQ(exact.finish().size(), 256u);

  test::OutputFile over;
  EXPECT_TRUE(ltcrash_async_file_append(&over.file, block.data(), 257));
  EXPECT_EQ(over.onDisk().size(), 257u);  // written straight through

  test::OutputFile mixed;
  // 200 buffered bytes plus 100 would be 300, over 256, so the 200 are written first and the 100
  // wait in the emptied buffer until finish().
  EXPECT_TRUE(ltcrash_async_file_append(&mixed.file, block.data(), 200));
  EXPECT_TRUE(ltcrash_async_file_append(&mixed.file, block.data(), 100));
  EXPECT_EQ(mixed.onDisk().size(), 200u);  // the buffer went out first
  EXPECT_EQ(mixed.finish().size(), 300u);
}

// Once an append goes past the cap the file refuses everything after it, so
// a report that did not fit is never passed off as complete.
TEST(AsyncFile, FirstRefusalFailsTheFileForGood) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  test::OutputFile out(10);
  EXPECT_TRUE(ltcrash_async_file_append(&out.file, bytes, 8));
  EXPECT_FALSE(ltcrash_async_file_append(&out.file, bytes, 4));
  // 8 + 1 = 9 would fit under the cap of 10, so this refusal comes only from the earlier failure;
  // finish() keeps just the 8 accepted bytes.
  EXPECT_FALSE(ltcrash_async_file_append(&out.file, bytes, 1));
  EXPECT_FALSE(ltcrash_async_file_flush(&out.file));
  bool ok = true;
  EXPECT_EQ(out.finish(&ok).size(), 8u);
  EXPECT_FALSE(ok);
}

TEST(SafeMemory, ReadsReportInsteadOfFaulting) {
  // On a little-endian host this lies in memory as 88 77 66 55 44 33 22 11: byte 1 is 0x77, a
  // swapped 16-bit read at 0 gives 0x8877, a native 32-bit read at offset 4 gives 0x11223344, and
  // a swapped 64-bit read gives the whole value reversed.
  uint64_t value = 0x1122334455667788ull;
  uint64_t out = 0;
  ltcrash_task_t self = ltcrash_task_self();
  EXPECT_EQ(ltcrash_task_read_addr(self, reinterpret_cast<uintptr_t>(&value), 0, &out, 8), LTCRASH_ESUCCESS);
  EXPECT_EQ(out, value);
  EXPECT_EQ(ltcrash_task_read_addr(self, 8, 0, &out, 8), LTCRASH_ENOTFOUND);  // unmapped first page
  // Address arithmetic that wraps is refused before any read.
  EXPECT_EQ(ltcrash_task_read_addr(self, UINT64_MAX - 2, 10, &out, 1), LTCRASH_ENOMEM);
  // 4 plus an offset of -10 would fall below address zero.
  EXPECT_EQ(ltcrash_task_read_addr(self, 4, -10, &out, 1), LTCRASH_ENOMEM);
  // With no offset, only three bytes remain before the top of the address space, so an 8-byte read
  // would run past it.
  EXPECT_EQ(ltcrash_task_read_addr(self, UINT64_MAX - 2, 0, &out, 8), LTCRASH_ENOMEM);

  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  uint8_t u8 = 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(&value);
  EXPECT_EQ(ltcrash_task_read_u8(self, at, 1, &u8), LTCRASH_ESUCCESS);
  EXPECT_EQ(u8, 0x77);
  EXPECT_EQ(ltcrash_task_read_u16(self, ltcrash_byte_order_swapped(), at, 0, &u16), LTCRASH_ESUCCESS);
  EXPECT_EQ(u16, 0x8877);
  EXPECT_EQ(ltcrash_task_read_u32(self, ltcrash_byte_order_native(), at, 4, &u32), LTCRASH_ESUCCESS);
  EXPECT_EQ(u32, 0x11223344u);
  EXPECT_EQ(ltcrash_task_read_u64(self, ltcrash_byte_order_swapped(), at, 0, &u64), LTCRASH_ESUCCESS);
  EXPECT_EQ(u64, 0x8877665544332211ull);
}

TEST(AsyncSupport, StatusMessagesAndStringHelpers) {
  EXPECT_STREQ(ltcrash_error_string(0), "No error");
  EXPECT_STREQ(ltcrash_error_string(9), "The input data is in an unknown or invalid format.");
  // A code that has no message of its own, such as 10, gets the generic text.
  EXPECT_STREQ(ltcrash_error_string(10), "Unhandled error code");
  EXPECT_EQ(ltcrash_strcmp("abc", "abc"), 0);
  EXPECT_LT(ltcrash_strcmp("abc", "abd"), 0);
  EXPECT_EQ(ltcrash_strncmp("__TEXT\0xx", "__TEXT\0yy", 16), 0);  // stops at the terminator
  // A zero length compares nothing and returns equal, and the zero-length memset and memcpy below
  // leave buf untouched.
  EXPECT_EQ(ltcrash_strncmp("a", "b", 0), 0);
  char buf[4] = {'x', 'x', 'x', 'x'};
  ltcrash_memset(buf, 0, 0);
  ltcrash_memcpy(buf, "yy", 0);
  EXPECT_EQ(buf[0], 'x');
  char digits[24];
  // INT64_MIN cannot be negated within int64_t; its 20 characters plus the terminator fit in the
  // 24 bytes.
  EXPECT_STREQ(ltcrash_format_int(-1234, digits), "-1234");
  EXPECT_STREQ(ltcrash_format_int(INT64_MIN, digits), "-9223372036854775808");
}

}  // namespace
}  // namespace cb
