/*
 * Checks the plain-text layout of crash reports. A ReportBuilder fills the protobuf-c structs
 * field by field, its bytes are parsed by TallyLTCrashReport::initWithData, and the formatter's
 * output is compared whole or in parts. Cases cover a 32-bit ARM report with symbols and two
 * images, an x86-64 report with an uncaught exception and missing fields, a code type taken from
 * the system architecture when no image gives a known CPU type, and ASCII output of non-ASCII
 * text.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "analytics/crash/CrashReport.h"
#include "analytics/crash/TextFormatter.h"
#include "tests/analytics/crash/ReportBuilder.h"

namespace cb {
namespace {

// A parse failure is recorded as a test failure and yields an empty string, so the comparison that
// follows fails with readable output.
std::string text(test::ReportBuilder& b) {
  auto report = TallyLTCrashReport::initWithData(b.bytes());
  EXPECT_TRUE(report);
  if (!report) return {};
  return TallyLTCrashReportTextFormatter::stringValueForCrashReport(*report, 0);
}

// A phone's report: 32-bit ARM, symbol names with the compiler's underscore.
void armReport(test::ReportBuilder& b) {
  b.report.report_info = &b.reportInfo;
  b.reportInfo.has_user_requested = true;
  b.reportInfo.has_uuid = true;
  // The uuid is a length and pointer pair over b.uuid's 16 bytes; it becomes the Incident
  // Identifier line.
  b.reportInfo.uuid = {16, b.uuid};
  b.machineProcessor.has_encoding = true;
  b.machineProcessor.encoding = LTCRASH__CRASH_REPORT__PROCESSOR__TYPE_ENCODING__TYPE_ENCODING_MACH;
  b.machineProcessor.has_type = true;
  // With type 12 and subtype 9, the expected text shows ARM. Among the images, 12/9 prints as
  // armv7 and 12/11 as armv7s.
  b.machineProcessor.type = 12;
  b.machineProcessor.has_subtype = true;
  b.machineProcessor.subtype = 9;
  b.machine.model = const_cast<char*>("iPhone5,1");
  b.machine.processor = &b.machineProcessor;
  b.machine.processor_count = 2;
  b.machine.logical_processor_count = 2;
  b.report.machine_info = &b.machine;
  b.process.process_name = const_cast<char*>("Game");
  b.process.has_process_id = true;
  b.process.process_id = 321;
  b.process.process_path = const_cast<char*>("/var/mobile/Game.app/Game");
  b.process.parent_process_name = const_cast<char*>("launchd");
  b.process.has_parent_process_id = true;
  b.process.parent_process_id = 1;
  b.report.process_info = &b.process;
  // Thread 0 has crashed and has two frames: 0x100C falls in the Game image at 0x1000, and
  // 0x2000F0 falls in libobjc at 0x200000. Unnamed frames print as image base plus offset, for
  // example 0x200000 + 240.
  b.addThread(0, true, {0x100C, 0x2000F0});
  // The symbol starts at 0x1000 and the pc is 0x100C, which gives "main + 12" with the leading
  // underscore dropped.
  b.addSymbol(0, 0, "_main", 0x1000);
  b.addThread(1, false, {0x700000});  // in no image
  const char* names[] = {"pc", "r7", "sp", "r0", "r1", "r2", "r3", "r12", "cpsr"};
  // Values rise from 0x00 to 0x80 in steps of 0x10. r12 is printed as ip, and four registers go on
  // each line.
  for (int i = 0; i < 9; i++) b.addRegister(0, names[i], 0x10 * i);
  b.addImage(0x200000, 0x1000, "/usr/lib/libobjc.dylib", 12, 11);
  // The images are added out of address order, but the output lists Game (base 0x1000) first. Its
  // size 0x4000 gives the range 0x1000 - 0x4fff.
  b.addImage(0x1000, 0x4000, "/var/mobile/Game.app/Game", 12, 9);
}

TEST(TextFormatter, ArmReport) {
  test::ReportBuilder b;
  armReport(b);
  const char* expected =
      "Incident Identifier: 00010203-0405-0607-0809-0A0B0C0D0E0F\n"
      "CrashReporter Key:   TODO\n"
      "Hardware Model:      iPhone5,1\n"
      "Process:         Game [321]\n"
      "Path:            /var/mobile/Game.app/Game\n"
      "Identifier:      com.example.cinderbramble\n"
      "Version:         1.2\n"
      "Code Type:       ARM\n"
      "Parent Process:  launchd [1]\n"
      "\n"
      "Date/Time:       2013-05-31 11:33:20 +0000\n"
      "OS Version:      iPhone OS 6.1.4 (10B350)\n"
      "Report Version:  104\n"
      "\n"
      "Exception Type:  SIGSEGV\n"
      "Exception Codes: SEGV_MAPERR at 0x10\n"
      "Crashed Thread:  0\n"
      "\n"
      "Thread 0 Crashed:\n"
      "0   Game                                0x0000100c main + 12\n"
      "1   libobjc.dylib                       0x002000f0 0x200000 + 240\n"
      "\n"
      "Thread 1:\n"
      "0   \?\?\?                                 0x00700000 0x0 + 0\n"
      "\n"
      "Thread 0 crashed with ARM Thread State:\n"
      "    pc: 0x00000000     r7: 0x00000010     sp: 0x00000020     r0: 0x00000030 \n"
      "    r1: 0x00000040     r2: 0x00000050     r3: 0x00000060     ip: 0x00000070 \n"
      "  cpsr: 0x00000080 \n"
      "\n"
      "Binary Images:\n"
      "    0x1000 -     0x4fff +Game armv7  <\?\?\?> /var/mobile/Game.app/Game\n"
      "  0x200000 -   0x200fff  libobjc.dylib armv7s  <\?\?\?> /usr/lib/libobjc.dylib\n";
  EXPECT_EQ(text(b), expected);
}

// A report from this platform: x86-64, an uncaught exception, a zero-size image.
TEST(TextFormatter, X8664Report) {
  test::ReportBuilder b;
  b.system.operating_system = static_cast<Ltcrash__CrashReport__SystemInfo__OperatingSystem>(4);
  b.system.os_version = const_cast<char*>("6.1.0");
  b.system.os_build = nullptr;
  b.system.architecture = LTCRASH__ARCHITECTURE__X86_64;
  // Without a timestamp, the Date/Time line reads (null).
  b.system.has_timestamp = false;
  b.signal.name = const_cast<char*>("SIGABRT");
  b.signal.code = const_cast<char*>("SI_TKILL");
  b.signal.address = 0;
  b.exception.name = const_cast<char*>("std::runtime_error");
  b.exception.reason = const_cast<char*>("the cave collapsed");
  // A set exception adds the Application Specific Information block, with its name and reason.
  b.report.exception = &b.exception;
  b.addThread(0, false, {0x7f0000001234});
  b.addThread(1, true, {0x555500001010});
  // The mangled name is demangled to cb::crash(). The offset is 0x555500001010 - 0x555500001000 =
  // 16.
  b.addSymbol(1, 0, "_ZN2cb5crashEv", 0x555500001000);
  b.addRegister(1, "rip", 0x555500001010);
  b.addRegister(1, "rbp", 0x7ffc00000010);
  b.addImage(0x555500000000, 0x2000, "/opt/cinderbramble", 0x01000007, 3);
  // A zero-size image prints its base as both start and end.
  b.addImage(0x7f0000000000, 0, "linux-vdso.so.1", 0x01000007, 3);
  const char* expected =
      "Incident Identifier: \?\?\?\n"
      "CrashReporter Key:   TODO\n"
      "Hardware Model:      \?\?\?\n"
      "Process:         \?\?\? [\?\?\?]\n"
      "Path:            \?\?\?\n"
      "Identifier:      com.example.cinderbramble\n"
      "Version:         1.2\n"
      "Code Type:       X86-64\n"
      "Parent Process:  \?\?\? [\?\?\?]\n"
      "\n"
      "Date/Time:       (null)\n"
      "OS Version:      Linux 6.1.0 (\?\?\?)\n"
      "Report Version:  104\n"
      "\n"
      "Exception Type:  SIGABRT\n"
      "Exception Codes: SI_TKILL at 0x0\n"
      "Crashed Thread:  1\n"
      "\n"
      "Application Specific Information:\n"
      "*** Terminating app due to uncaught exception 'std::runtime_error', reason: 'the cave collapsed'\n"
      "\n"
      "Thread 0:\n"
      "0   \?\?\?                                 0x00007f0000001234 0x0 + 0\n"
      "\n"
      "Thread 1 Crashed:\n"
      "0   cinderbramble                       0x0000555500001010 cb::crash() + 16\n"
      "\n"
      "Thread 1 crashed with X86-64 Thread State:\n"
      "   rip: 0x0000555500001010    rbp: 0x00007ffc00000010 \n"
      "\n"
      "Binary Images:\n"
      "    0x555500000000 -     0x555500001fff  cinderbramble x86_64  <\?\?\?> /opt/cinderbramble\n"
      "    0x7f0000000000 -     0x7f0000000000  linux-vdso.so.1 x86_64  <\?\?\?> linux-vdso.so.1\n";
  EXPECT_EQ(text(b), expected);
}

TEST(TextFormatter, CodeTypeFromArchitectureWhenNoImageSaysIt) {
  test::ReportBuilder b;
  b.system.architecture = LTCRASH__ARCHITECTURE__PPC64;
  b.addThread(0, true, {0x10});
  // Because the formatter does not know CPU type 99, the Code Type line falls back on the system
  // architecture.
  b.addImage(0x0, 0x100, "/x", 99, 0);  // a CPU type the table does not know
  std::string t = text(b);
  EXPECT_NE(t.find("Code Type:       Unknown (4)\n"), std::string::npos);
  // The image path /x is shown by its last component, x. With no symbol, pc 0x10 minus base 0
  // prints as "0x0 + 16".
  EXPECT_NE(t.find("0   x                                   0x0000000000000010 0x0 + 16\n"), std::string::npos);
}

TEST(TextFormatter, AsciiOutputReplacesWhatItCannotEncode) {
  test::ReportBuilder b;
  // The last two bytes are not ASCII.
  b.application.version = const_cast<char*>("1.2 \xc3\xa9");
  b.addThread(0, true, {0x10});
  b.addImage(0x0, 0x100, "/x", 12, 9);
  auto report = TallyLTCrashReport::initWithData(b.bytes());
  ASSERT_TRUE(report);
  TallyLTCrashReportTextFormatter ascii(0, LTCrashReportStringEncoding::ASCII);
  auto bytes = ascii.formatReport(*report);
  std::string out(bytes.begin(), bytes.end());
  // Under ASCII encoding, the two bytes become a single ? rather than two.
  EXPECT_NE(out.find("Version:         1.2 ?\n"), std::string::npos);
}

}  // namespace
}  // namespace cb
