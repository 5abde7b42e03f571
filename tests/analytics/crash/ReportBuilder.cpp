/*
 * Builds small crash report files for tests from protobuf-c structures that a test may edit before
 * packing. The constructor fills the system, application and signal info that the reader requires.
 * addThread and addImage allocate records on the heap that the builder owns and its destructor
 * deletes. bytes() rebuilds every pointer array the message needs on each call, so edits made
 * after the add calls still take effect, then writes the 8-byte header and packs the message
 * behind it.
 */
#include "tests/analytics/crash/ReportBuilder.h"

#include <cstring>

namespace cb::test {

// These defaults give every required field a value, so a test removes only the one part it means
// to break.
ReportBuilder::ReportBuilder() {
  system.has_operating_system = true;
  system.operating_system = LTCRASH__CRASH_REPORT__SYSTEM_INFO__OPERATING_SYSTEM__IPHONE_OS;
  system.os_version = const_cast<char*>("6.1.4");
  system.os_build = const_cast<char*>("10B350");
  system.has_architecture = true;
  system.architecture = LTCRASH__ARCHITECTURE__ARMV7;
  system.has_timestamp = true;
  system.timestamp = 1370000000;  // 2013-05-31 11:33:20 UTC
  report.system_info = &system;
  application.identifier = const_cast<char*>("com.example.cinderbramble");
  application.version = const_cast<char*>("1.2");
  report.application_info = &application;
  signal.name = const_cast<char*>("SIGSEGV");
  signal.code = const_cast<char*>("SEGV_MAPERR");
  signal.has_address = true;
  signal.address = 0x10;
  report.signal = &signal;
  // UUID bytes 0 through 15, which a test attaches to the report or to an image. As hex they read
  // "000102…0f".
  for (int i = 0; i < 16; i++) uuid[i] = static_cast<uint8_t>(i);
}

ReportBuilder::~ReportBuilder() {
  for (auto* t : threads) delete t;
  for (auto* i : images) delete i;
}

// frames and symbols get the same length, so addSymbol can fill frame i's symbol slot. Each frame
// is reset to INIT before its pc is set.
void ReportBuilder::addThread(uint32_t number, bool crashed, std::vector<uint64_t> pcs) {
  auto* t = new Thread();
  t->message.has_thread_number = true;
  t->message.thread_number = number;
  t->message.has_crashed = true;
  t->message.crashed = crashed;
  t->frames.resize(pcs.size());
  t->symbols.resize(pcs.size());
  for (size_t i = 0; i < pcs.size(); i++) {
    t->frames[i] = LTCRASH__CRASH_REPORT__THREAD__STACK_FRAME__INIT;
    t->frames[i].has_pc = true;
    t->frames[i].pc = pcs[i];
  }
  threads.push_back(t);
}

// thread must be an index returned by an earlier addThread, since operator[] does no bounds check.
void ReportBuilder::addRegister(size_t thread, const char* name, uint64_t value) {
  Ltcrash__CrashReport__Thread__RegisterValue r = LTCRASH__CRASH_REPORT__THREAD__REGISTER_VALUE__INIT;
  r.name = const_cast<char*>(name);
  r.has_value = true;
  r.value = value;
  threads[thread]->registers.reserve(64);
  threads[thread]->registers.push_back(r);
}

// The image's code type is the Mach encoding with the given cpu type and subtype. code_type points
// into the same heap Image, so it stays valid as images grows.
void ReportBuilder::addImage(uint64_t base, uint64_t size, const char* name, uint64_t cpuType, uint64_t cpuSubtype) {
  auto* i = new Image();
  i->message.has_base_address = true;
  i->message.base_address = base;
  i->message.has_size = true;
  i->message.size = size;
  i->message.name = const_cast<char*>(name);
  i->processor.has_encoding = true;
  i->processor.encoding = LTCRASH__CRASH_REPORT__PROCESSOR__TYPE_ENCODING__TYPE_ENCODING_MACH;
  i->processor.has_type = true;
  i->processor.type = cpuType;
  i->processor.has_subtype = true;
  i->processor.subtype = cpuSubtype;
  i->message.code_type = &i->processor;
  images.push_back(i);
}

// Both indices must already exist. The frame points at its own slot in symbols, which addThread
// sized once and never resizes.
void ReportBuilder::addSymbol(size_t thread, size_t frame, const char* name, uint64_t start) {
  Thread* t = threads[thread];
  Ltcrash__CrashReport__Symbol& s = t->symbols[frame];
  s = LTCRASH__CRASH_REPORT__SYMBOL__INIT;
  s.name = const_cast<char*>(name);
  s.has_start_address = true;
  s.start_address = start;
  t->frames[frame].symbol = &s;
}

// Every pointer array is rebuilt from the current vectors, so counts and addresses match what
// tests have added since the last call.
std::vector<uint8_t> ReportBuilder::bytes() {
  threadPtrs_.clear();
  for (auto* t : threads) {
    t->framePtrs.clear();
    for (auto& f : t->frames) t->framePtrs.push_back(&f);
    t->registerPtrs.clear();
    for (auto& r : t->registers) t->registerPtrs.push_back(&r);
    t->message.n_frames = t->framePtrs.size();
    t->message.frames = t->framePtrs.data();
    t->message.n_registers = t->registerPtrs.size();
    t->message.registers = t->registerPtrs.data();
    threadPtrs_.push_back(&t->message);
  }
  imagePtrs_.clear();
  for (auto* i : images) imagePtrs_.push_back(&i->message);
  report.n_threads = threadPtrs_.size();
  report.threads = threadPtrs_.data();
  report.n_binary_images = imagePtrs_.size();
  report.binary_images = imagePtrs_.data();
  // The Mach exception is attached only when it has codes or a type. Once attached it stays linked
  // to signal in later calls.
  if (!machCodes.empty() || mach.has_type) {
    mach.n_codes = machCodes.size();
    mach.codes = machCodes.data();
    signal.mach_exception = &mach;
  }
  // 8 header bytes, "ltcrash" plus the version byte, followed by the packed message.
  std::vector<uint8_t> out(8 + ltcrash__crash_report__get_packed_size(&report));
  std::memcpy(out.data(), "ltcrash", 7);
  out[7] = 1;
  ltcrash__crash_report__pack(&report, out.data() + 8);
  return out;
}

}  // namespace cb::test
