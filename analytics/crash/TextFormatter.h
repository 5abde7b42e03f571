// Renders a decoded crash report as a crash log a person can read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analytics/crash/CrashReport.h"

namespace cb {

enum class LTCrashReportStringEncoding { UTF8, ASCII };

class TallyLTCrashReportTextFormatter {
 public:
  // There is one layout; the format value does not change the output.
  static constexpr int LTCrashReportTextFormatStandard = 0;

  TallyLTCrashReportTextFormatter(int textFormat, LTCrashReportStringEncoding stringEncoding)
      : textFormat_(textFormat), stringEncoding_(stringEncoding) {}

  // The text in the chosen encoding (characters it lacks become '?'). Never fails.
  std::vector<uint8_t> formatReport(const TallyLTCrashReport& report) const;

  static std::string stringValueForCrashReport(const TallyLTCrashReport& report, int textFormat);
  static std::string formatStackFrame(const TallyLTCrashReportStackFrameInfo& frame, long frameIndex,
                                      const TallyLTCrashReport& report, bool lp64);

 private:
  int textFormat_;
  LTCrashReportStringEncoding stringEncoding_;
};

}  // namespace cb
