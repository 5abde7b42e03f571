// A library the crash child opens after enabling the reporter, with a fault
// inside: its frame must be named in the report.
extern "C" {

volatile int* volatile cb_crash_library_target = nullptr;

__attribute__((noinline, visibility("default"))) void cb_crash_library_fault() {
  *cb_crash_library_target = 7;
  __asm__ volatile("" ::: "memory");
}

}  // extern "C"
