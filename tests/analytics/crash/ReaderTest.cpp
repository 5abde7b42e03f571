/*
 * Feeds hand-built crash reports to TallyLTCrashReport::initWithData. It checks that each missing
 * or malformed part is refused with its own message, that optional sections decode as absent, that
 * image UUIDs and address lookup work, and that out-of-range enum numbers survive into the
 * formatted text. Every report comes from a ReportBuilder, whose constructor already fills system,
 * application and signal info. minimal adds the one thread and one image that decoding also
 * requires.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "analytics/crash/CrashReport.h"
#include "analytics/crash/TextFormatter.h"
#include "tests/analytics/crash/ReportBuilder.h"

namespace cb {
namespace {

// A report that decodes: one thread, one image.
void minimal(test::ReportBuilder& b) {
  // One crashed thread with a single frame at 0x1000, and an image covering 0x1000 through 0x10FF.
  b.addThread(0, true, {0x1000});
  b.addImage(0x1000, 0x100, "/bin/game", 12, 9);
}

// make gets a fresh builder and returns the bytes to decode. message is the exact error
// description expected.
struct MalformedCase {
  const char* name;
  std::function<std::vector<uint8_t>(test::ReportBuilder&)> make;
  const char* message;
};

const Ltcrash__CrashReport__Exception kNoException = LTCRASH__CRASH_REPORT__EXCEPTION__INIT;

TEST(CrashReportReader, RefusesMalformedReportsWithTheirMessages) {
  // The header is the seven bytes "ltcrash" followed by a version byte, so 'L' at index 0 breaks
  // the magic and 2 at index 7 is an unknown version. A header with no body counts as truncated,
  // while an undecodable body gives the generic error. 256 Mach codes are refused, while the 255
  // in the next test decode. The cases that drop required sections start from minimal, so the only
  // thing missing is the part under test.
  const MalformedCase cases[] = {
      {"only the header", [](auto&) { return std::vector<uint8_t>{'l', 't', 'c', 'r', 'a', 's', 'h', 1}; },
       "Could not decode truncated crash log"},
      {"wrong magic", [](auto& b) { minimal(b); auto v = b.bytes(); v[0] = 'L'; return v; },
       "Could not decode invalid crash log header"},
      {"version 2", [](auto& b) { minimal(b); auto v = b.bytes(); v[7] = 2; return v; },
       "Could not decode unsupported crash report version: 2"},
      {"garbage body", [](auto&) { return std::vector<uint8_t>{'l', 't', 'c', 'r', 'a', 's', 'h', 1, 0xFF, 0xFF}; },
       "An unknown error occured decoding the crash report"},
      {"no system info", [](auto& b) { minimal(b); b.report.system_info = nullptr; return b.bytes(); },
       "Crash report is missing System Information section"},
      {"no OS version", [](auto& b) { minimal(b); b.system.os_version = nullptr; return b.bytes(); },
       "Crash report is missing System Information OS version field"},
      {"no application info", [](auto& b) { minimal(b); b.report.application_info = nullptr; return b.bytes(); },
       "Crash report is missing Application Information section"},
      {"no identifier", [](auto& b) { minimal(b); b.application.identifier = nullptr; return b.bytes(); },
       "Crash report is missing Application Information app identifier field"},
      {"no version", [](auto& b) { minimal(b); b.application.version = nullptr; return b.bytes(); },
       "Crash report is missing Application Information app version field"},
      {"no signal", [](auto& b) { minimal(b); b.report.signal = nullptr; return b.bytes(); },
       "Crash report is missing Signal Information section"},
      {"no signal name", [](auto& b) { minimal(b); b.signal.name = nullptr; return b.bytes(); },
       "Crash report is missing signal name field"},
      {"no signal code", [](auto& b) { minimal(b); b.signal.code = nullptr; return b.bytes(); },
       "Crash report is missing signal code field"},
      {"256 exception codes", [](auto& b) { minimal(b); b.machCodes.assign(256, 1); return b.bytes(); },
       "Crash report includes too many Mach Exception codes"},
      {"no threads", [](auto& b) { b.addImage(0x1000, 0x100, "/bin/game", 12, 9); return b.bytes(); },
       "Crash report is missing thread state information"},
      {"no images", [](auto& b) { b.addThread(0, true, {1}); return b.bytes(); },
       "Crash report is missing binary image information"},
      {"image without name", [](auto& b) { minimal(b); b.images[0]->message.name = nullptr; return b.bytes(); },
       "Missing image name in image record"},
      {"register without name", [](auto& b) { minimal(b); b.addRegister(0, nullptr, 1); return b.bytes(); },
       "Missing register name in register value"},
      {"short report uuid",
       [](auto& b) {
         // The report UUID is given only 15 of the builder's 16 bytes, one short of the required
         // length.
         minimal(b);
         b.reportInfo.has_uuid = true;
         b.reportInfo.uuid = {15, b.uuid};
         b.report.report_info = &b.reportInfo;
         return b.bytes();
       },
       "Report UUID value is not a standard 16 bytes"},
      {"machine info without processor",
       [](auto& b) { minimal(b); b.report.machine_info = &b.machine; return b.bytes(); },
       "Crash report is missing processor info section"},
      {"exception without name",
       [](auto& b) {
         // The exception carries a reason but no name, and the next case the reverse, so each
         // field's own message is reached.
         minimal(b);
         b.exception.reason = const_cast<char*>("r");
         b.report.exception = &b.exception;
         return b.bytes();
       },
       "Crash report is missing exception name field"},
      {"exception without reason",
       [](auto& b) {
         minimal(b);
         b.exception.name = const_cast<char*>("n");
         b.report.exception = &b.exception;
         return b.bytes();
       },
       "Crash report is missing exception reason field"},
  };
  // Each case uses its own builder, so one case's edits never reach the next.
  for (const auto& c : cases) {
    test::ReportBuilder b;
    auto bytes = c.make(b);
    CrashError error;
    EXPECT_FALSE(TallyLTCrashReport::initWithData(bytes, &error)) << c.name;
    // Every refusal shares this domain and code 2. Only the description tells the cases apart.
    EXPECT_EQ(error.domain, "LTCrashReporterErrorDomain") << c.name;
    EXPECT_EQ(error.code, 2) << c.name;
    EXPECT_EQ(error.description, c.message) << c.name;
  }
}

// Builds a report with the limits set just inside what decodes: timestamp 0, 255 Mach codes, and
// an exception with a name and a reason but no frames.
TEST(CrashReportReader, OptionalSectionsMayBeAbsent) {
  test::ReportBuilder b;
  minimal(b);
  b.system.timestamp = 0;
  b.machCodes.assign(255, 7);
  b.exception.name = const_cast<char*>("NSRangeException");
  b.exception.reason = const_cast<char*>("index 3 beyond bounds");
  b.report.exception = &b.exception;
  auto report = TallyLTCrashReport::initWithData(b.bytes());
  ASSERT_TRUE(report);
  // Machine, process and report info are never attached, so each reads as absent rather than
  // empty.
  EXPECT_FALSE(report->hasMachineInfo());
  EXPECT_FALSE(report->hasProcessInfo());
  EXPECT_FALSE(report->uuid());
  EXPECT_FALSE(report->systemInfo().timestamp);  // 0 means none
  ASSERT_TRUE(report->machExceptionInfo());
  EXPECT_EQ(report->machExceptionInfo()->codes.size(), 255u);
  ASSERT_TRUE(report->hasExceptionInfo());
  EXPECT_FALSE(report->exceptionInfo()->stackFrames);  // none, not an empty list
  (void)kNoException;
}

// The first image gets the builder's UUID bytes 0 through 15, which read back as lowercase hex.
// Address lookup is half-open: 0x1000 + 0x100 = 0x1100 falls outside the first image.
TEST(CrashReportReader, ImageUUIDAndAddressLookup) {
  test::ReportBuilder b;
  minimal(b);
  b.images[0]->message.has_uuid = true;
  b.images[0]->message.uuid = {16, b.uuid};
  // A second, 16-byte image at 0x2000 with no UUID set.
  b.addImage(0x2000, 0x10, "/lib/other.so", 12, 9);
  auto report = TallyLTCrashReport::initWithData(b.bytes());
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->images()[0].hasImageUUID);
  EXPECT_EQ(report->images()[0].imageUUID, "000102030405060708090a0b0c0d0e0f");
  EXPECT_FALSE(report->images()[1].hasImageUUID);
  EXPECT_EQ(report->imageForAddress(0x10FF), &report->images()[0]);
  EXPECT_EQ(report->imageForAddress(0x1100), nullptr);  // base + size is outside
  EXPECT_EQ(report->imageForAddress(0x2000), &report->images()[1]);
}

// Sets an enum field to any number, as a damaged file can.
template <typename Enum>
void setRawEnum(Enum& field, int32_t value) {
  // The enum must be exactly four bytes, so the memcpy fills the whole field and nothing past it.
  // The copy skips any enum conversion.
  static_assert(sizeof(Enum) == sizeof(int32_t));
  std::memcpy(&field, &value, sizeof value);
}

TEST(CrashReportReader, UnknownEnumValuesAreKeptAsNumbers) {
  // Each row sets the same encoding on both the image processor and the machine processor.
  struct Row {
    int32_t os, architecture, encoding;
    const char* osText;
    const char* codeTypeText;
  };
  // Negative and large values, as a damaged varint gives; the formatter names
  // the unknown ones "Unknown (%d)".
  const Row rows[] = {
      {-1, -7, -3, "OS Version:      Unknown (-1)", "Code Type:       Unknown (-7)"},
      {2147483647, 99, 1000, "OS Version:      Unknown (2147483647)", "Code Type:       Unknown (99)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.os);
    test::ReportBuilder b;
    b.addThread(0, true, {0x1000});
    b.addImage(0x1000, 0x100, "/bin/game", 12, 9);
    b.system.has_operating_system = true;
    setRawEnum(b.system.operating_system, row.os);
    b.system.has_architecture = true;
    setRawEnum(b.system.architecture, row.architecture);
    b.images[0]->processor.has_encoding = true;
    setRawEnum(b.images[0]->processor.encoding, row.encoding);
    // Machine info is attached together with its processor, since machine info without a processor
    // is refused.
    b.report.machine_info = &b.machine;
    b.machine.processor = &b.machineProcessor;
    b.machineProcessor.has_encoding = true;
    setRawEnum(b.machineProcessor.encoding, row.encoding);
    auto report = TallyLTCrashReport::initWithData(b.bytes());
    ASSERT_TRUE(report);
    // Decoded values equal the raw numbers, with no clamping to known enum members.
    EXPECT_EQ(report->systemInfo().operatingSystem, row.os);
    EXPECT_EQ(report->systemInfo().architecture, row.architecture);
    ASSERT_TRUE(report->images()[0].codeType);
    EXPECT_EQ(report->images()[0].codeType->typeEncoding, row.encoding);
    EXPECT_EQ(report->machineInfo()->processorInfo->typeEncoding, row.encoding);
    TallyLTCrashReportTextFormatter formatter(TallyLTCrashReportTextFormatter::LTCrashReportTextFormatStandard,
                                              LTCrashReportStringEncoding::UTF8);
    const std::vector<uint8_t> bytes = formatter.formatReport(*report);
    const std::string text(bytes.begin(), bytes.end());
    // In these rows the Code Type line carries the architecture number (-7, 99), not the encoding
    // (-3, 1000).
    EXPECT_NE(text.find(row.osText), std::string::npos) << text;
    EXPECT_NE(text.find(row.codeTypeText), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace cb
