// Prints a crash report file as a readable crash log:
//   crashreport FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analytics/crash/CrashReport.h"
#include "analytics/crash/TextFormatter.h"
#include "platform/foundation/FileReader.h"

// Reads the whole file up to cb::kMaxReadFileSize, parses it as a crash report, and writes the
// standard text form in UTF-8 to stdout.
int main(int argc, char** argv) {
  // A lone "--help" prints the usage to stdout and exits 0; any other argument count prints it to
  // stderr and exits 2.
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: crashreport FILE\n  prints a crash report as text\n");
    return argc == 2 ? 0 : 2;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!cb::readRegularFile(argv[1], &bytes, cb::kMaxReadFileSize, &why)) {
    std::fprintf(stderr, "crashreport: cannot read %s\n", why.c_str());
    return 1;
  }
  cb::CrashError error;
  // A null report means parsing failed; error.description holds the reason.
  auto report = cb::TallyLTCrashReport::initWithData(bytes, &error);
  if (!report) {
    std::fprintf(stderr, "crashreport: %s: %s\n", argv[1], error.description.c_str());
    return 1;
  }
  cb::TallyLTCrashReportTextFormatter formatter(cb::TallyLTCrashReportTextFormatter::LTCrashReportTextFormatStandard,
                                                cb::LTCrashReportStringEncoding::UTF8);
  std::vector<uint8_t> text = formatter.formatReport(*report);
  // The formatted bytes are written as they are, with no newline added.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
