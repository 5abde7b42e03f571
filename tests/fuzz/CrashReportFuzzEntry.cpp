#include "tests/fuzz/CrashReportFuzzEntry.h"

#include <cstdlib>

#include "analytics/crash/CrashReport.h"
#include "analytics/crash/TextFormatter.h"

namespace cb::fuzz {

int crashReportFuzzOne(const uint8_t* data, size_t size) {
  CrashError error;
  auto report = TallyLTCrashReport::initWithData(data, size, &error);
  if (!report) {
    // A refusal always says why.
    if (error.code != 2 || error.description.empty()) std::abort();
    return 0;
  }
  // What the reader accepts has at least one thread and one image.
  if (report->threads().empty() || report->images().empty()) std::abort();
  for (const auto& thread : report->threads())
    for (const auto& frame : thread.stackFrames) (void)report->imageForAddress(frame.instructionPointer);
  TallyLTCrashReportTextFormatter formatter(TallyLTCrashReportTextFormatter::LTCrashReportTextFormatStandard,
                                            LTCrashReportStringEncoding::UTF8);
  if (formatter.formatReport(*report).empty()) std::abort();
  return 0;
}

}  // namespace cb::fuzz
