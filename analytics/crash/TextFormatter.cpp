/*
 * Turns a decoded crash report into a plain-text crash log built up in one string. The sections
 * are: a header with process, version and code type; date and OS; the signal and crashed thread;
 * any uncaught exception with its backtrace; one backtrace per thread; the crashed thread's
 * registers; and the binary images sorted by load address. Frame lines come from formatStackFrame,
 * which resolves each address against the report's images and symbols. The code type, chosen once,
 * decides whether addresses are printed 16 or 8 hex digits wide. formatReport then turns the text
 * into UTF-8 bytes, or into ASCII with '?' standing for each non-ASCII character.
 */
#include "analytics/crash/TextFormatter.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "analytics/crash/LogWriter.h"
#include "analytics/crash/ThreadState.h"

namespace cb {

namespace {

constexpr const char* kUnknown = "???";
constexpr uint64_t kPowerPCCpuType = 18;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Two passes: the first measures the output on a copy of the argument list, since reading a
// va_list uses it up, and the second writes into the string. size()+1 lets vsnprintf put its
// terminator in the slot std::string keeps after the last character. A negative length gives an
// empty string.
std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

// Trailing slashes are dropped first: "/usr/lib/" gives "lib", "/usr/lib/libc.so" gives "libc.so",
// and a name with no slash comes back whole.
std::string last_path_component(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Counts code points by skipping continuation bytes (10xxxxxx): "é", two bytes long, counts as
// one, so padding lines up by characters rather than bytes.
size_t utf8_length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n++;
  return n;
}

std::string os_name(int os) {
  switch (os) {
    case 0:
    case 2: return "Mac OS X";
    case 1: return "iPhone OS";
    case LTCRASH_OS_LINUX: return "Linux";
    default: return format("Unknown (%d)", os);
  }
}

struct CodeType {
  std::string name;
  bool lp64;
};

// The first image with typeEncoding 1 and a listed CPU type decides; only when none does is the
// system architecture used. An unknown architecture counts as 64-bit, so its addresses get the
// wide field.
CodeType code_type(const TallyLTCrashReport& report) {
  for (const auto& image : report.images()) {
    if (!image.codeType || image.codeType->typeEncoding != 1) continue;
    switch (image.codeType->type) {
      case LTCRASH_CPU_ARM: return {"ARM", false};
      case LTCRASH_CPU_ARM64: return {"ARM-64", true};
      case LTCRASH_CPU_X86: return {"X86", false};
      case LTCRASH_CPU_X86_64: return {"X86-64", true};
      case kPowerPCCpuType: return {"PPC", false};
      default: break;
    }
  }
  int arch = report.systemInfo().architecture;
  switch (arch) {
    case LTCRASH_ARCH_X86_32: return {"X86", false};
    case LTCRASH_ARCH_X86_64: return {"X86-64", true};
    case LTCRASH_ARCH_ARMV6:
    case LTCRASH_ARCH_ARMV7: return {"ARM", false};
    case LTCRASH_ARCH_PPC: return {"PPC", false};
    default: return {format("Unknown (%d)", arch), true};
  }
}

std::string arch_name(const std::optional<TallyLTCrashReportProcessorInfo>& codeType) {
  if (!codeType || codeType->typeEncoding != 1) return kUnknown;
  switch (codeType->type) {
    case LTCRASH_CPU_X86: return "i386";
    case LTCRASH_CPU_X86_64: return "x86_64";
    case LTCRASH_CPU_ARM:
      switch (codeType->subtype) {
        case 6: return "armv6";
        case 9: return "armv7";
        case 11: return "armv7s";
        default: return "arm-unknown";
      }
    case LTCRASH_CPU_ARM64:
      switch (codeType->subtype) {
        case 0: return "arm64";
        case 13: return "armv8";
        default: return "arm64-unknown";
      }
    case kPowerPCCpuType: return "powerpc";
    default: return kUnknown;
  }
}

std::string uuid_string(const std::vector<uint8_t>& b) {
  return format("%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4],
                b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// Printed in UTC, so 0 gives "1970-01-01 00:00:00 +0000"; a missing time or a failed conversion
// prints "(null)".
std::string date_string(const std::optional<int64_t>& seconds) {
  if (!seconds) return "(null)";
  time_t t = static_cast<time_t>(*seconds);
  struct tm tm;
  if (!gmtime_r(&t, &tm)) return "(null)";
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buf;
}

// For OS values 0, 1 and 2, one leading underscore is dropped: "_main" becomes "main", while "_"
// alone stays as it is.
std::string symbol_name(const std::string& stored, int os) {
  if (os == 0 || os == 1 || os == 2) {
    if (stored.size() >= 2 && stored[0] == '_') return stored.substr(1);
    return stored;
  }
  if (os == LTCRASH_OS_LINUX) {
    // ELF names carry no prefix; C++ names read better demangled.
    int status = 0;
    // When demangling fails the stored name is kept; free on a null result does nothing.
    char* demangled = abi::__cxa_demangle(stored.c_str(), nullptr, nullptr, &status);
    std::string out = demangled && status == 0 ? demangled : stored;
    std::free(demangled);
    return out;
  }
  // Any other OS keeps the name as stored and warns on stderr when the name starts with an
  // underscore.
  if (stored.size() >= 2 && stored[0] == '_') std::fprintf(stderr, "Symbol prefix rules are unknown for this OS!\n");
  return stored;
}

}  // namespace

std::string TallyLTCrashReportTextFormatter::formatStackFrame(const TallyLTCrashReportStackFrameInfo& frame, long frameIndex,
                                                              const TallyLTCrashReport& report, bool lp64) {
  uint64_t pc = frame.instructionPointer;
  std::string shortName = kUnknown;
  uint64_t base = 0, offset = 0;
  // The address is shown relative to the symbol start when symbol info exists, otherwise relative
  // to the containing image's base; with no image, base and offset both stay 0 and the text is
  // "0x0 + 0".
  if (const auto* image = report.imageForAddress(pc)) {
    shortName = last_path_component(image->imageName);
    base = image->imageBaseAddress;
    offset = pc - base;
  }
  std::string symbol;
  if (frame.symbolInfo) {
    symbol = format("%s + %lld", symbol_name(frame.symbolInfo->symbolName, report.systemInfo().operatingSystem).c_str(),
                    static_cast<long long>(pc - frame.symbolInfo->startAddress));
  } else {
    symbol = format("0x%llx + %lld", static_cast<unsigned long long>(base), static_cast<long long>(offset));
  }
  size_t len = utf8_length(shortName);
  // Pads to 35 characters: "libc.so", 7 long, gets 28 spaces, while longer names get none and push
  // the rest of the line right.
  std::string padded = shortName + std::string(len < 35 ? 35 - len : 0, ' ');
  // With lp64, index 3 prints as "3   ", followed by the padded name, the pc zero-filled to 16 hex
  // digits (as in 0x00007f12345678ab) and then the symbol text.
  return format("%-4ld%s 0x%0*llx %s\n", frameIndex, padded.c_str(), lp64 ? 16 : 8, static_cast<unsigned long long>(pc),
                symbol.c_str());
}

// The text format argument is ignored, so every call yields the same layout.
std::string TallyLTCrashReportTextFormatter::stringValueForCrashReport(const TallyLTCrashReport& report, int) {
  const CodeType ct = code_type(report);
  const bool lp64 = ct.lp64;
  const auto& process = report.processInfo();
  std::string out;

  out += format("Incident Identifier: %s\n", report.uuid() ? uuid_string(*report.uuid()).c_str() : kUnknown);
  out += "CrashReporter Key:   TODO\n";
  const char* model = report.machineInfo() && report.machineInfo()->modelName ? report.machineInfo()->modelName->c_str() : kUnknown;
  out += format("Hardware Model:      %s\n", model);
  if (process) {
    out += format("Process:         %s [%u]\n", process->processName ? process->processName->c_str() : kUnknown, process->processID);
    out += format("Path:            %s\n", process->processPath ? process->processPath->c_str() : kUnknown);
  } else {
    out += format("Process:         %s [%s]\n", kUnknown, kUnknown);
    out += format("Path:            %s\n", kUnknown);
  }
  out += format("Identifier:      %s\n", report.applicationInfo().applicationIdentifier.c_str());
  out += format("Version:         %s\n", report.applicationInfo().applicationVersion.c_str());
  out += format("Code Type:       %s\n", ct.name.c_str());
  if (process)
    out += format("Parent Process:  %s [%u]\n", process->parentProcessName ? process->parentProcessName->c_str() : kUnknown,
                  process->parentProcessID);
  else
    out += format("Parent Process:  %s [%s]\n", kUnknown, kUnknown);
  out += "\n";
  const auto& sys = report.systemInfo();
  out += format("Date/Time:       %s\n", date_string(sys.timestamp).c_str());
  out += format("OS Version:      %s %s (%s)\n", os_name(sys.operatingSystem).c_str(), sys.operatingSystemVersion.c_str(),
                sys.operatingSystemBuild ? sys.operatingSystemBuild->c_str() : kUnknown);
  out += "Report Version:  104\n";
  out += "\n";
  out += format("Exception Type:  %s\n", report.signalInfo().name.c_str());
  out += format("Exception Codes: %s at 0x%llx\n", report.signalInfo().code.c_str(),
                static_cast<unsigned long long>(report.signalInfo().address));
  // Only the first crashed thread is named in the header.
  for (const auto& t : report.threads())
    if (t.crashed) {
      out += format("Crashed Thread:  %ld\n", static_cast<long>(t.threadNumber));
      break;
    }
  out += "\n";

  if (const auto& e = report.exceptionInfo()) {
    out += "Application Specific Information:\n";
    out += format("*** Terminating app due to uncaught exception '%s', reason: '%s'\n", e->exceptionName.c_str(),
                  e->exceptionReason.c_str());
    out += "\n";
    if (e->stackFrames && !e->stackFrames->empty()) {
      out += "Last Exception Backtrace:\n";
      long i = 0;
      for (const auto& f : *e->stackFrames) out += formatStackFrame(f, i++, report, lp64);
      out += "\n";
    }
  }

  // Set for each crashed thread in turn, so if several are flagged the register dump below uses
  // the last one.
  const TallyLTCrashReportThreadInfo* crashed = nullptr;
  for (const auto& t : report.threads()) {
    if (t.crashed) {
      out += format("Thread %ld Crashed:\n", static_cast<long>(t.threadNumber));
      crashed = &t;
    } else {
      out += format("Thread %ld:\n", static_cast<long>(t.threadNumber));
    }
    long i = 0;
    for (const auto& f : t.stackFrames) out += formatStackFrame(f, i++, report, lp64);
    out += "\n";
  }

  if (crashed) {
    out += format("Thread %ld crashed with %s Thread State:\n", static_cast<long>(crashed->threadNumber), ct.name.c_str());
    // Only the low 24 bits of the CPU type are compared, so flag bits above them do not hide ARM;
    // on ARM, r12 is printed as "ip".
    bool armIp = report.machineInfo() && report.machineInfo()->processorInfo &&
                 report.machineInfo()->processorInfo->typeEncoding == 1 &&
                 (report.machineInfo()->processorInfo->type & 0xFFFFFF) == LTCRASH_CPU_ARM;
    size_t n = 0;
    for (const auto& reg : crashed->registers) {
      std::string name = armIp && reg.registerName == "r12" ? "ip" : reg.registerName;
      out += lp64 ? format("%6s: 0x%016llx ", name.c_str(), static_cast<unsigned long long>(reg.registerValue))
                  : format("%6s: 0x%08llx ", name.c_str(), static_cast<unsigned long long>(reg.registerValue));
      // Four registers per row: 17 registers make 4 full rows and one row with a single entry,
      // which the check below ends with a newline.
      if (++n % 4 == 0) out += "\n";
    }
    if (n % 4 != 0) out += "\n";
    out += "\n";
  }

  out += "Binary Images:\n";
  std::vector<const TallyLTCrashReportBinaryImageInfo*> images;
  for (const auto& image : report.images()) images.push_back(&image);
  // stable_sort keeps images with equal base addresses in report order.
  std::stable_sort(images.begin(), images.end(),
                   [](const auto* a, const auto* b) { return a->imageBaseAddress < b->imageBaseAddress; });
  const std::string processPath = process && process->processPath ? *process->processPath : std::string();
  for (const auto* image : images) {
    uint64_t base = image->imageBaseAddress;
    // end is inclusive: base 0x1000 with size 0x200 gives 0x11ff, and size 0 shows base for both
    // ends.
    uint64_t end = image->imageSize == 0 ? base : base + image->imageSize - 1;
    // "+" marks the image whose name equals the process path, that is, the main executable.
    const char* marker = process && process->processPath && image->imageName == processPath ? "+" : " ";
    // The "#" flag puts "0x" inside the 18 or 10 columns, so 16 or 8 hex digits line up under each
    // other.
    out += format(lp64 ? "%#18llx - %#18llx %s%s %s  <%s> %s\n" : "%#10llx - %#10llx %s%s %s  <%s> %s\n",
                  static_cast<unsigned long long>(base), static_cast<unsigned long long>(end), marker,
                  last_path_component(image->imageName).c_str(), arch_name(image->codeType).c_str(),
                  image->hasImageUUID ? image->imageUUID->c_str() : kUnknown, image->imageName.c_str());
  }
  return out;
}

std::vector<uint8_t> TallyLTCrashReportTextFormatter::formatReport(const TallyLTCrashReport& report) const {
  std::string text = stringValueForCrashReport(report, textFormat_);
  std::vector<uint8_t> out;
  // The output never has more bytes than the text, so one reservation is enough.
  out.reserve(text.size());
  if (stringEncoding_ == LTCrashReportStringEncoding::UTF8) {
    out.assign(text.begin(), text.end());
    return out;
  }
  // ASCII output keeps bytes below 0x80, turns each lead byte of a multi-byte character into '?'
  // and drops continuation bytes, so "é" (C3 A9) becomes a single '?'.
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
    } else if ((c & 0xC0) != 0x80) {
      out.push_back('?');  // one replacement per character, not per byte
    }
  }
  return out;
}

}  // namespace cb
