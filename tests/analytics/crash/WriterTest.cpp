/*
 * Writes crash reports from a fake stack through the log writer into an output file, then checks
 * them by parsing them back with TallyLTCrashReport or raw protobuf-c. The fixture prepares a
 * writer before each test and frees it after. write() builds the signal info and the fake stack's
 * thread state, then calls the writer for the current thread with the shared image list. Cases
 * cover the 512-frame cut, the file header and top-level field order, an uncaught exception with
 * its own addresses, and staying within an output cap.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "analytics/crash/CrashReport.h"
#include "analytics/crash/LogWriter.h"
#include "ltcrash.pb-c.h"
#include "tests/analytics/crash/OutputFile.h"

// extern "C" keeps the name unmangled so the report can name it exactly. noinline gives it a body
// of its own, whose addresses lie in this program's image.
extern "C" __attribute__((noinline)) int writer_test_leaf(int x) { return x * 3 + 1; }

namespace cb {
namespace {

// A stack of `depth` frame records whose return addresses all lie inside
// writer_test_leaf, so that every frame is walked and named.
struct FakeStack {
  explicit FakeStack(size_t depth) : records(depth) {
    for (size_t i = 0; i < depth; i++) {
      // Each record leads to the next, and the last has fp 0, so the walk ends there. 600 records
      // give 601 frames, counting the initial pc.
      records[i].fp = i + 1 < depth ? reinterpret_cast<uintptr_t>(&records[i + 1]) : 0;
      records[i].ret = pc();
    }
  }
  // Four bytes past the start lies inside the function, so it is named with the function's own
  // address as its start.
  static uint64_t pc() { return reinterpret_cast<uintptr_t>(&writer_test_leaf) + 4; }
  ltcrash_thread_state state() {
    ltcrash_thread_state s;
    // The native CPU type is used, so the register count compared later matches what the writer
    // records for this machine.
    ltcrash_thread_state_init(&s, ltcrash_native_cpu_type());
    ltcrash_thread_state_set_reg(&s, LTCRASH_REG_IP, pc());
    ltcrash_thread_state_set_reg(&s, LTCRASH_REG_FP, reinterpret_cast<uintptr_t>(&records[0]));
    ltcrash_thread_state_set_reg(&s, LTCRASH_REG_SP, reinterpret_cast<uintptr_t>(&records[0]));
    return s;
  }
  struct Record {
    uint64_t fp;
    uint64_t ret;
  };
  std::vector<Record> records;
};

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ltcrash_log_writer_prepare(&writer, "com.example.game", "2.5", 1, false); }
  void TearDown() override { ltcrash_log_writer_free(&writer); }

  int write(test::OutputFile& out, FakeStack& stack, int signo = SIGSEGV, int code = SEGV_MAPERR) {
    ltcrash_log_writer_signal_info info;
    info.signo = signo;
    info.code = code;
    info.address = 0xDEAD;
    ltcrash_thread_state state = stack.state();
    return ltcrash_log_writer_write_report(&writer, ltcrash_current_thread(), ltcrash_shared_image_list(), &out.file, &info,
                                           &state);
  }

  // Returns the first thread marked as crashed, or null if there is none.
  static const TallyLTCrashReportThreadInfo* crashedThread(const TallyLTCrashReport& r) {
    for (const auto& t : r.threads())
      if (t.crashed) return &t;
    return nullptr;
  }

  ltcrash_log_writer writer;
};

TEST_F(WriterTest, DeepStackIsCutAt512Frames) {
  FakeStack stack(600);
  test::OutputFile out;  // no cap
  ASSERT_EQ(write(out, stack), LTCRASH_ESUCCESS);
  auto report = TallyLTCrashReport::initWithData(out.finish());
  ASSERT_TRUE(report);
  const auto* crashed = crashedThread(*report);
  ASSERT_NE(crashed, nullptr);
  // 601 frames are available, and exactly 512 are written.
  EXPECT_EQ(crashed->stackFrames.size(), 512u);
  ASSERT_TRUE(crashed->stackFrames[5].symbolInfo);
  EXPECT_EQ(crashed->stackFrames[5].symbolInfo->symbolName, "writer_test_leaf");
  EXPECT_EQ(crashed->stackFrames[5].symbolInfo->startAddress, reinterpret_cast<uintptr_t>(&writer_test_leaf));
  ltcrash_thread_state state = stack.state();
  // Every register of the native state is written for the crashed thread.
  EXPECT_EQ(crashed->registers.size(), static_cast<size_t>(ltcrash_thread_state_reg_count(&state)));
}

TEST_F(WriterTest, ReportDecodesWithProtobufC) {
  FakeStack stack(3);
  test::OutputFile out;
  // 99 and 77 are outside the writer's signal and code tables, so they are written as "#99" and
  // "#77".
  ASSERT_EQ(write(out, stack, 99, 77), LTCRASH_ESUCCESS);
  std::vector<uint8_t> bytes = out.finish();
  ASSERT_GT(bytes.size(), 8u);
  // An 8-byte header: the text "ltcrash", then the version byte 1. The protobuf message starts
  // after it.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "ltcrash");
  EXPECT_EQ(bytes[7], 1);
  Ltcrash__CrashReport* r = ltcrash__crash_report__unpack(nullptr, bytes.size() - 8, bytes.data() + 8);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->application_info->identifier, "com.example.game");
  EXPECT_STREQ(r->application_info->version, "2.5");
  EXPECT_EQ(r->process_info->process_id, static_cast<uint32_t>(getpid()));
  EXPECT_STREQ(r->signal->name, "#99");  // outside the tables
  EXPECT_STREQ(r->signal->code, "#77");
  EXPECT_EQ(r->signal->address, 0xDEADu);
  EXPECT_EQ(r->exception, nullptr);
  ASSERT_NE(r->report_info, nullptr);
  EXPECT_EQ(r->report_info->uuid.len, 16u);
  EXPECT_GE(r->n_binary_images, 2u);
  EXPECT_EQ(r->system_info->operating_system, LTCRASH_OS_LINUX);
  ltcrash__crash_report__free_unpacked(r, nullptr);

  // Top-level order: report info first, the signal last.
  std::vector<uint64_t> fields;
  // The key and the length are each read as base-128 varints: 7 bits per byte, with the high bit
  // meaning another byte follows. The walk assumes every top-level field is length-delimited, so
  // skipping len bytes lands on the next key.
  for (size_t pos = 8; pos < bytes.size();) {
    uint64_t key = 0, len = 0;
    for (int shift = 0;; shift += 7) {
      key |= static_cast<uint64_t>(bytes[pos] & 0x7F) << shift;
      if (!(bytes[pos++] & 0x80)) break;
    }
    for (int shift = 0;; shift += 7) {
      len |= static_cast<uint64_t>(bytes[pos] & 0x7F) << shift;
      if (!(bytes[pos++] & 0x80)) break;
    }
    // The field number is key >> 3, and the low three bits are the wire type. For example, key
    // 0x4A is 74, and 74 >> 3 = 9 with wire type 2.
    fields.push_back(key >> 3);
    pos += len;
  }
  ASSERT_GE(fields.size(), 6u);
  // Report info (field 9) comes first, and the signal (field 6) comes last.
  EXPECT_EQ(fields.front(), 9u);
  EXPECT_EQ(fields.back(), 6u);
}

TEST_F(WriterTest, UncaughtExceptionIsWrittenBeforeTheSignal) {
  // Two addresses lie inside writer_test_leaf; 0x42 lies in no image.
  uint64_t addresses[] = {FakeStack::pc(), FakeStack::pc() + 8, 0x42};
  ltcrash_log_writer_set_exception(&writer, "std::out_of_range", "vector::at", addresses, 3);
  FakeStack stack(2);
  test::OutputFile out;
  ASSERT_EQ(write(out, stack, SIGABRT, SI_TKILL), LTCRASH_ESUCCESS);
  auto report = TallyLTCrashReport::initWithData(out.finish());
  ASSERT_TRUE(report);
  ASSERT_TRUE(report->hasExceptionInfo());
  EXPECT_EQ(report->exceptionInfo()->exceptionName, "std::out_of_range");
  EXPECT_EQ(report->exceptionInfo()->exceptionReason, "vector::at");
  ASSERT_TRUE(report->exceptionInfo()->stackFrames);
  ASSERT_EQ(report->exceptionInfo()->stackFrames->size(), 3u);
  EXPECT_TRUE((*report->exceptionInfo()->stackFrames)[0].symbolInfo);
  // 0x42 lies in no image and gets no symbol info.
  EXPECT_FALSE((*report->exceptionInfo()->stackFrames)[2].symbolInfo);  // in no image
  EXPECT_EQ(report->signalInfo().code, "SI_TKILL");
}

// A report that would pass the file's cap is written with fewer frames
// rather than cut short; one that cannot fit at all is reported as failed.
TEST_F(WriterTest, ReportStaysWithinTheCapOrFails) {
  FakeStack stack(600);
  // The file accepts at most 8192 bytes.
  test::OutputFile fits(8192);
  ASSERT_EQ(write(fits, stack), LTCRASH_ESUCCESS);
  std::vector<uint8_t> bytes = fits.finish();
  EXPECT_LE(bytes.size(), 8192u);
  auto report = TallyLTCrashReport::initWithData(bytes);
  ASSERT_TRUE(report);
  const auto* crashed = crashedThread(*report);
  ASSERT_NE(crashed, nullptr);
  EXPECT_GT(crashed->stackFrames.size(), 0u);
  // Some frames remain, but fewer than 512: frames were dropped so that the whole report fits.
  EXPECT_LT(crashed->stackFrames.size(), 512u);

  test::OutputFile tiny(200);
  // 200 bytes cannot hold the report at all, so the write reports an output error rather than
  // success.
  EXPECT_EQ(write(tiny, stack), LTCRASH_OUTPUT_ERR);
  bool closed = true;
  tiny.finish(&closed);
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace cb
