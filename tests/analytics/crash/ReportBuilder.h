// Small crash reports for the reader and formatter tests, packed by
// protobuf-c from plain structures that a test can change first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ltcrash.pb-c.h"

namespace cb::test {

// Public members are the protobuf-c structures the packed report is built from. The constructor
// links system, application and signal into report. A test links the others itself, as the reader
// tests do for machine, reportInfo and exception.
struct ReportBuilder {
  ReportBuilder();
  // Copying is deleted because report and the pointer arrays point into this object's own members.
  // A copy would still point back into the original.
  ReportBuilder(const ReportBuilder&) = delete;
  ReportBuilder& operator=(const ReportBuilder&) = delete;

  // "ltcrash", version 1, then the packed message.
  std::vector<uint8_t> bytes();

  void addThread(uint32_t number, bool crashed, std::vector<uint64_t> pcs);
  void addRegister(size_t thread, const char* name, uint64_t value);
  void addImage(uint64_t base, uint64_t size, const char* name, uint64_t cpuType, uint64_t cpuSubtype);
  void addSymbol(size_t thread, size_t frame, const char* name, uint64_t start);

  Ltcrash__CrashReport report = LTCRASH__CRASH_REPORT__INIT;
  Ltcrash__CrashReport__SystemInfo system = LTCRASH__CRASH_REPORT__SYSTEM_INFO__INIT;
  Ltcrash__CrashReport__ApplicationInfo application = LTCRASH__CRASH_REPORT__APPLICATION_INFO__INIT;
  Ltcrash__CrashReport__Signal signal = LTCRASH__CRASH_REPORT__SIGNAL__INIT;
  Ltcrash__CrashReport__ProcessInfo process = LTCRASH__CRASH_REPORT__PROCESS_INFO__INIT;
  Ltcrash__CrashReport__MachineInfo machine = LTCRASH__CRASH_REPORT__MACHINE_INFO__INIT;
  Ltcrash__CrashReport__Processor machineProcessor = LTCRASH__CRASH_REPORT__PROCESSOR__INIT;
  Ltcrash__CrashReport__ReportInfo reportInfo = LTCRASH__CRASH_REPORT__REPORT_INFO__INIT;
  Ltcrash__CrashReport__Exception exception = LTCRASH__CRASH_REPORT__EXCEPTION__INIT;
  Ltcrash__CrashReport__Signal__MachException mach = LTCRASH__CRASH_REPORT__SIGNAL__MACH_EXCEPTION__INIT;
  // Mach exception codes. When non-empty, bytes() attaches mach to the signal.
  std::vector<uint64_t> machCodes;
  // 16 bytes the tests borrow for report and image UUID fields. Length 15 is used to trigger the
  // short-UUID error.
  uint8_t uuid[16];

  // Storage the message points into.
  struct Thread {
    // message.frames and message.registers are set only in bytes(), from the pointer vectors
    // below.
    Ltcrash__CrashReport__Thread message = LTCRASH__CRASH_REPORT__THREAD__INIT;
    std::vector<Ltcrash__CrashReport__Thread__StackFrame> frames;
    // Pointer arrays are needed because protobuf-c repeated message fields are arrays of pointers.
    // They are rebuilt on each bytes() call.
    std::vector<Ltcrash__CrashReport__Thread__StackFrame*> framePtrs;
    std::vector<Ltcrash__CrashReport__Thread__RegisterValue> registers;
    std::vector<Ltcrash__CrashReport__Thread__RegisterValue*> registerPtrs;
    // One symbol slot per frame, filled by addSymbol and pointed to by that frame.
    std::vector<Ltcrash__CrashReport__Symbol> symbols;
  };
  // processor sits beside message so that message.code_type can point into the same allocation.
  struct Image {
    Ltcrash__CrashReport__BinaryImage message = LTCRASH__CRASH_REPORT__BINARY_IMAGE__INIT;
    Ltcrash__CrashReport__Processor processor = LTCRASH__CRASH_REPORT__PROCESSOR__INIT;
  };
  // Kept on the heap so pointers into each record stay valid as these vectors grow. They are
  // deleted in the destructor.
  std::vector<Thread*> threads;
  std::vector<Image*> images;
  ~ReportBuilder();

 private:
  // The arrays report.threads and report.binary_images point into. They stay valid until the next
  // bytes() call or destruction.
  std::vector<Ltcrash__CrashReport__Thread*> threadPtrs_;
  std::vector<Ltcrash__CrashReport__BinaryImage*> imagePtrs_;
};

}  // namespace cb::test
