/*
 * Encodes a crash report in the protobuf wire format and appends it to an async file.
 * ltcrash_log_writer_prepare copies process, machine, system and application facts into the writer
 * at set-up time, and ltcrash_log_writer_set_exception may add one uncaught exception. At crash
 * time ltcrash_log_writer_write_report parks the other threads, adds late-loaded images, then
 * emits the header and the body. Every nested message runs the same body code twice: first with a
 * null file to count its bytes, then for real. This lets each length prefix come out right without
 * a buffer. The whole body is also sized ahead of time to pick frame limits that fit the file's
 * cap.
 */
#include "analytics/crash/LogWriter.h"

#include <signal.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace cb {

// ---- Field encoder -------------------------------------------------------------

size_t ltcrash_varint64_pack(uint64_t value, uint8_t* buffer) {
  // Emits seven bits per byte, least significant group first, with the high bit set on every byte
  // but the last. For example, 300 becomes 0xAC 0x02. A 64-bit value takes at most 10 bytes, which
  // is what callers size their buffers for.
  size_t n = 0;
  while (value >= 0x80) {
    buffer[n++] = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  buffer[n++] = static_cast<uint8_t>(value);
  return n;
}

namespace {

// Wire types of the encoding. A field key is the field number shifted left by three, with one of
// these in the low bits.
enum WireType : uint64_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// With a null file nothing is written but the length is still returned; this is how every sizing
// pass counts bytes.
size_t emit(ltcrash_async_file* file, const void* data, size_t length) {
  if (file) ltcrash_async_file_append(file, data, length);
  return length;
}

size_t emit_varint(ltcrash_async_file* file, uint64_t value) {
  uint8_t buf[10];
  size_t n = ltcrash_varint64_pack(value, buf);
  return emit(file, buf, n);
}

// Writes the low bytes of value least significant first, so the output is little-endian whatever
// the host byte order.
size_t emit_le(ltcrash_async_file* file, uint64_t value, size_t bytes) {
  uint8_t buf[8];
  for (size_t i = 0; i < bytes; i++) buf[i] = static_cast<uint8_t>(value >> (8 * i));
  return emit(file, buf, bytes);
}

}  // namespace

size_t ltcrash_writer_pack_field(ltcrash_async_file* file, uint64_t field, int type, const void* value) {
  // The key for field 2 with a length-delimited value is (2 << 3) | 2 = 0x12. Field numbers of 16
  // and above need a two-byte key.
  auto key = [&](uint64_t wire) { return emit_varint(file, (field << 3) | wire); };
  switch (type) {
    case LTCRASH_PB_UINT32:
    case LTCRASH_PB_ENUM:
      // value must point to a 32-bit unsigned integer. It is zero-extended, so these fields never
      // take more than 5 value bytes.
      return key(kVarint) + emit_varint(file, *static_cast<const uint32_t*>(value));
    case LTCRASH_PB_INT32:
      // Negative values are sign-extended to 64 bits, as the wire format wants.
      return key(kVarint) + emit_varint(file, static_cast<uint64_t>(static_cast<int64_t>(*static_cast<const int32_t*>(value))));
    case LTCRASH_PB_UINT64:
    case LTCRASH_PB_INT64:
      // INT64 shares the unsigned path: the 64-bit pattern is written as is, so a negative value
      // takes 10 bytes.
      return key(kVarint) + emit_varint(file, *static_cast<const uint64_t*>(value));
    case LTCRASH_PB_SINT32: {
      int32_t v = *static_cast<const int32_t*>(value);
      // Zigzag mapping keeps small magnitudes short: 0 becomes 0, -1 becomes 1, 1 becomes 2, -2
      // becomes 3. The right shift yields all ones for a negative value and zero otherwise.
      uint32_t zz = (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
      return key(kVarint) + emit_varint(file, zz);
    }
    case LTCRASH_PB_SINT64: {
      int64_t v = *static_cast<const int64_t*>(value);
      uint64_t zz = (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
      return key(kVarint) + emit_varint(file, zz);
    }
    case LTCRASH_PB_BOOL: {
      // A bool is a single byte, 0 or 1, which is also its varint form.
      uint8_t b = *static_cast<const bool*>(value) ? 1 : 0;
      return key(kVarint) + emit(file, &b, 1);
    }
    case LTCRASH_PB_FIXED32:
    case LTCRASH_PB_SFIXED32:
    case LTCRASH_PB_FLOAT: {
      uint32_t v;
      // Copied byte-wise, so a float's bit pattern is taken without reading it through an integer
      // pointer, and value may be unaligned.
      ltcrash_memcpy(&v, value, 4);
      return key(kFixed32) + emit_le(file, v, 4);
    }
    case LTCRASH_PB_FIXED64:
    case LTCRASH_PB_SFIXED64:
    case LTCRASH_PB_DOUBLE: {
      uint64_t v;
      ltcrash_memcpy(&v, value, 8);
      return key(kFixed64) + emit_le(file, v, 8);
    }
    case LTCRASH_PB_STRING: {
      const char* s = static_cast<const char*>(value);
      // Only the characters before the terminator are written, preceded by their length. value
      // must be non-null, which pack_str ensures.
      size_t len = ltcrash_strlen(s);
      return key(kLengthDelimited) + emit_varint(file, len) + emit(file, s, len);
    }
    case LTCRASH_PB_BYTES: {
      const auto* b = static_cast<const ltcrash_pb_bytes*>(value);
      return key(kLengthDelimited) + emit_varint(file, b->length) + emit(file, b->data, b->length);
    }
    case LTCRASH_PB_MESSAGE:
      // Only the key and the body's length are written here. The caller must emit exactly that
      // many body bytes right after, as message() does.
      return key(kLengthDelimited) + emit_varint(file, *static_cast<const size_t*>(value));
    default:
      abort();  // a value type the format does not have: a programming error
  }
}

// ---- Signal names ------------------------------------------------------------

namespace {

struct SignalName {
  int signo;
  const char* name;
};

// Searched linearly in order, so a number listed twice is named by its first entry. On Linux
// SIGIOT has the value of SIGABRT and is therefore reported as SIGABRT.
const SignalName kSignalNames[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"},     {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"},     {SIGIOT, "SIGIOT"},       {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},       {SIGKILL, "SIGKILL"},     {SIGUSR1, "SIGUSR1"},     {SIGSEGV, "SIGSEGV"},
    {SIGUSR2, "SIGUSR2"},     {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"},
    {SIGSTKFLT, "SIGSTKFLT"}, {SIGCHLD, "SIGCHLD"},     {SIGCONT, "SIGCONT"},     {SIGSTOP, "SIGSTOP"},
    {SIGTSTP, "SIGTSTP"},     {SIGTTIN, "SIGTTIN"},     {SIGTTOU, "SIGTTOU"},     {SIGURG, "SIGURG"},
    {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},     {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    {SIGWINCH, "SIGWINCH"},   {SIGIO, "SIGIO"},         {SIGPWR, "SIGPWR"},       {SIGSYS, "SIGSYS"},
};

struct SignalCodeName {
  int signo;  // 0: any signal
  int code;
  const char* name;
};

// Codes are unique only per signal (the first ILL and SEGV codes share a number), so each entry
// names its signal. The generic sender codes come last and match whatever the signal is.
const SignalCodeName kSignalCodeNames[] = {
    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"}, {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"}, {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"}, {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"}, {SIGILL, ILL_PRVREG, "ILL_PRVREG"},
    {SIGILL, ILL_COPROC, "ILL_COPROC"}, {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"}, {SIGFPE, FPE_INTOVF, "FPE_INTOVF"}, {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},
    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"}, {SIGFPE, FPE_FLTUND, "FPE_FLTUND"}, {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},
    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"}, {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"},
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"}, {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
    {SIGBUS, BUS_ADRALN, "BUS_ADRALN"}, {SIGBUS, BUS_ADRERR, "BUS_ADRERR"}, {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},
    {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT"}, {SIGTRAP, TRAP_TRACE, "TRAP_TRACE"},
    // Codes of signals sent by a process rather than raised by a fault.
    {0, SI_USER, "SI_USER"}, {0, SI_TKILL, "SI_TKILL"}, {0, SI_QUEUE, "SI_QUEUE"},
};

}  // namespace

// Returns nullptr for a signal with no entry; write_signal then prints the number instead.
const char* ltcrash_signal_name(int signo) {
  for (const auto& s : kSignalNames)
    if (s.signo == signo) return s.name;
  return nullptr;
}

// The first entry whose code matches and whose signal matches, or is 0, wins. Returns nullptr when
// none does.
const char* ltcrash_signal_code_name(int signo, int code) {
  for (const auto& c : kSignalCodeNames)
    if ((c.signo == signo || c.signo == 0) && c.code == code) return c.name;
  return nullptr;
}

// ---- Preparation (set-up time) ---------------------------------------------------

namespace {

// Makes a heap copy that the writer owns and ltcrash_log_writer_free releases. A missing string
// stays null, so its field is left out of the report.
char* dup_or_null(const std::string* s) { return s ? strdup(s->c_str()) : nullptr; }

// Returns {physical cores, logical processors}. Logical is the configured processor count, at
// least 1. Physical counts distinct pairs of the latest physical id and each core id line in
// /proc/cpuinfo; two packages of four cores with two threads each give {8, 16}. Without core id
// lines the logical count is used for both.
std::pair<uint32_t, uint32_t> processor_counts() {
  long logical = sysconf(_SC_NPROCESSORS_CONF);
  if (logical < 1) logical = 1;
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::set<std::pair<std::string, std::string>> cores;
  std::string line, physical = "0";
  while (std::getline(cpuinfo, line)) {
    auto value = [&line] {
      size_t colon = line.find(':');
      return colon == std::string::npos ? std::string() : line.substr(colon + 1);
    };
    // rfind at position 0 is a prefix test. The value keeps the text after the colon, leading
    // space included; every line gets the same treatment, so pairs still compare alike.
    if (line.rfind("physical id", 0) == 0) physical = value();
    if (line.rfind("core id", 0) == 0) cores.insert({physical, value()});
  }
  uint32_t phys = cores.empty() ? static_cast<uint32_t>(logical) : static_cast<uint32_t>(cores.size());
  return {phys, static_cast<uint32_t>(logical)};
}

}  // namespace

// Fills in everything write_report emits except threads, images and the signal. It uses heap
// copies and file reads that are not allowed in a signal handler. Facts it cannot learn stay null
// or zero and are then omitted or written as empty.
int ltcrash_log_writer_prepare(ltcrash_log_writer* writer, const char* app_identifier, const char* app_version,
                               uint32_t symbol_strategy, bool user_requested) {
  *writer = ltcrash_log_writer();
  writer->symbol_strategy = symbol_strategy;
  writer->report_info.user_requested = user_requested;
  // A short or failed getrandom falls back to reading 16 bytes from /dev/urandom.
  if (getrandom(writer->report_info.uuid, 16, 0) != 16) {
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    urandom.read(reinterpret_cast<char*>(writer->report_info.uuid), 16);
  }
  // Gives the random bytes the random (version 4) UUID layout: the high nibble of byte 6 becomes 4
  // and the top two bits of byte 8 become 10.
  writer->report_info.uuid[6] = static_cast<uint8_t>((writer->report_info.uuid[6] & 0x0F) | 0x40);
  writer->report_info.uuid[8] = static_cast<uint8_t>((writer->report_info.uuid[8] & 0x3F) | 0x80);
  // Null arguments become empty strings, so both fields are non-null once this point is passed.
  writer->application_info.app_identifier = strdup(app_identifier ? app_identifier : "");
  writer->application_info.app_version = strdup(app_version ? app_version : "");

  auto self = TallyLTCrashProcessInfo::currentProcessInfo();
  // On this path the writer keeps its report id and application strings; every process, machine
  // and system field stays at its default.
  if (!self) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return LTCRASH_EINVAL;
  }
  writer->process_info.process_id = self->processID();
  writer->process_info.process_name = dup_or_null(&self->processName());
  writer->process_info.start_time = self->startTimeSeconds();
  char path[PATH_MAX];
  // readlink does not terminate the path, so one byte is kept free and the terminator is added by
  // hand. On failure process_path stays null and is left out.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = 0;
    writer->process_info.process_path = strdup(path);
  }
  writer->process_info.parent_process_id = self->parentProcessID();
  // The parent's name is set only when its process info can be looked up.
  if (auto parent = TallyLTCrashProcessInfo::withProcessID(self->parentProcessID()))
    writer->process_info.parent_process_name = dup_or_null(&parent->processName());
  writer->process_info.native = true;

  struct utsname uts;
  // If uname fails, model, version and build stay null. The model field is then omitted, while
  // version and build are written as empty strings.
  if (uname(&uts) == 0) {
    writer->machine_info.model = strdup(uts.machine);
    writer->system_info.version = strdup(uts.release);
    writer->system_info.build = strdup(uts.version);
  }
  writer->machine_info.cpu_type = ltcrash_native_cpu_type();
  writer->machine_info.cpu_subtype = ltcrash_native_cpu_subtype();
  auto counts = processor_counts();
  writer->machine_info.processor_count = counts.first;
  writer->machine_info.logical_processor_count = counts.second;
  // The full fence orders every store made above before any later memory access by this thread.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return LTCRASH_ESUCCESS;
}

void ltcrash_log_writer_set_exception(ltcrash_log_writer* writer, const char* name, const char* reason,
                                      const uint64_t* return_addresses, size_t count) {
  // A second call aborts rather than replacing the first exception.
  if (writer->uncaught_exception.has_exception) abort();  // one exception per writer
  writer->uncaught_exception.name = strdup(name ? name : "");
  writer->uncaught_exception.reason = strdup(reason ? reason : "");
  // The return addresses are copied. If the allocation fails, the exception is still recorded,
  // with an empty call stack.
  if (count > 0) {
    auto* addresses = static_cast<uint64_t*>(std::malloc(count * sizeof(uint64_t)));
    if (addresses) {
      std::memcpy(addresses, return_addresses, count * sizeof(uint64_t));
      writer->uncaught_exception.callstack = addresses;
      writer->uncaught_exception.callstack_count = count;
    }
  }
  // The fences order all stores above before the has_exception flag, and the flag before later
  // code. Whoever sees the flag set thus also sees the name, reason and call stack.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  writer->uncaught_exception.has_exception = true;
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Does nothing; the writer's memory is released only by ltcrash_log_writer_free.
int ltcrash_log_writer_close(ltcrash_log_writer*) { return LTCRASH_ESUCCESS; }

void ltcrash_log_writer_free(ltcrash_log_writer* writer) {
  std::free(writer->system_info.version);
  std::free(writer->system_info.build);
  std::free(writer->machine_info.model);
  std::free(writer->application_info.app_identifier);
  std::free(writer->application_info.app_version);
  std::free(writer->process_info.process_name);
  std::free(writer->process_info.process_path);
  std::free(writer->process_info.parent_process_name);
  // The exception fields are set only together with the flag, so they are freed only then. The
  // reset below makes a repeated free harmless, since free ignores null.
  if (writer->uncaught_exception.has_exception) {
    std::free(writer->uncaught_exception.name);
    std::free(writer->uncaught_exception.reason);
    std::free(writer->uncaught_exception.callstack);
  }
  *writer = ltcrash_log_writer();
}

// ---- Writing (async-safe) --------------------------------------------------------

namespace {

// Holds the arguments of one write_report call plus the two frame limits, which the budget search
// changes between sizing passes.
struct WriteContext {
  ltcrash_log_writer* writer;
  pid_t crashed_thread;
  pid_t self;
  ltcrash_image_list* images;
  const ltcrash_log_writer_signal_info* signal_info;
  const ltcrash_thread_state* current_state;
  const ltcrash_thread_state* crashed_state;
  const ltcrash_thread_list* threads;
  uint32_t crashed_frame_limit;
  uint32_t other_frame_limit;
};

// Nested messages: count with no file, write the key and length, then write.
template <class F>
size_t message(ltcrash_async_file* file, uint64_t field, F&& body) {
  // For example, a 5-byte body in field 3 emits key 0x1A and length 0x05 and returns 7. The body
  // runs twice and must yield the same bytes both times, or the length prefix no longer matches.
  size_t size = body(static_cast<ltcrash_async_file*>(nullptr));
  size_t n = ltcrash_writer_pack_field(file, field, LTCRASH_PB_MESSAGE, &size);
  if (file) body(file);
  return n + size;
}

size_t pack_u32(ltcrash_async_file* f, uint64_t field, uint32_t v) { return ltcrash_writer_pack_field(f, field, LTCRASH_PB_UINT32, &v); }
size_t pack_u64(ltcrash_async_file* f, uint64_t field, uint64_t v) { return ltcrash_writer_pack_field(f, field, LTCRASH_PB_UINT64, &v); }
size_t pack_enum(ltcrash_async_file* f, uint64_t field, uint32_t v) { return ltcrash_writer_pack_field(f, field, LTCRASH_PB_ENUM, &v); }
size_t pack_bool(ltcrash_async_file* f, uint64_t field, bool v) { return ltcrash_writer_pack_field(f, field, LTCRASH_PB_BOOL, &v); }
size_t pack_str(ltcrash_async_file* f, uint64_t field, const char* s) {
  return ltcrash_writer_pack_field(f, field, LTCRASH_PB_STRING, s ? s : "");
}

// Passed through the symbol callback: the destination (null while sizing) and the size of the
// symbol message body.
struct SymbolWrite {
  ltcrash_async_file* file;
  size_t size;
};

void write_symbol(uint64_t address, const char* name, void* context) {
  auto* w = static_cast<SymbolWrite*>(context);
  // The size is assigned rather than added, so it describes the latest call.
  w->size = pack_str(w->file, 1, name) + pack_u64(w->file, 2, address);
}

// Writes the frame's address as field 3. When the address falls in a known image and a strategy is
// set, it adds a symbol message as field 6 with the name in field 1 and the symbol address in
// field 2. Symbolication runs once to size that message and again to write it; if the first run
// fails, the frame holds only its address.
size_t write_frame(ltcrash_async_file* file, const WriteContext& ctx, uint64_t pc) {
  size_t n = pack_u64(file, 3, pc);
  // The reader mark is held across the image lookup and symbolication, and dropped on both paths
  // before returning.
  ltcrash_image_list_set_reading(ctx.images, true);
  ltcrash_elf_image* image = ltcrash_image_list_image_for_address(ctx.images, pc);
  if (image && ctx.writer->symbol_strategy != 0) {
    SymbolWrite sizing = {nullptr, 0};
    if (ltcrash_symbolicate_address(image, ctx.writer->symbol_strategy, pc, write_symbol, &sizing) == LTCRASH_ESUCCESS) {
      n += ltcrash_writer_pack_field(file, 6, LTCRASH_PB_MESSAGE, &sizing.size) + sizing.size;
      if (file) {
        SymbolWrite writing = {file, 0};
        ltcrash_symbolicate_address(image, ctx.writer->symbol_strategy, pc, write_symbol, &writing);
      }
    }
  }
  ltcrash_image_list_set_reading(ctx.images, false);
  return n;
}

// Writes number as field 1 and the crashed flag as field 3. A thread without state gets only these
// two.
size_t write_thread(ltcrash_async_file* file, const WriteContext& ctx, uint32_t number, bool crashed,
                    const ltcrash_thread_state* state) {
  size_t n = pack_u32(file, 1, number) + pack_bool(file, 3, crashed);
  if (!state) return n;
  ltcrash_frame_cursor cursor;
  ltcrash_frame_cursor_init(&cursor, ltcrash_task_self(), state, ctx.images);
  // A limit of zero writes no frames; the smallest budgets use it for the other threads.
  uint32_t limit = crashed ? ctx.crashed_frame_limit : ctx.other_frame_limit;
  // The cursor's first step must succeed before registers or frames are written; otherwise the
  // thread keeps only its number and flag.
  if (ltcrash_frame_cursor_next(&cursor) == LTCRASH_FRAME_ESUCCESS) {
    if (crashed) {
      // Registers go only with the crashed thread, each as a field 4 message of name and value. A
      // register the state lacks is written as 0.
      int count = ltcrash_thread_state_reg_count(state);
      for (int r = 0; r < count; r++) {
        const char* name = ltcrash_thread_state_reg_name(state, r);
        uint64_t value = ltcrash_thread_state_has_reg(state, r) ? ltcrash_thread_state_get_reg(state, r) : 0;
        n += message(file, 4, [&](ltcrash_async_file* f) { return pack_str(f, 1, name) + pack_u64(f, 2, value); });
      }
    }
    // Each round reads the instruction pointer, then advances. The loop ends at the limit or at
    // the first read or step that fails.
    for (uint32_t frames = 0; frames < limit; frames++) {
      uint64_t pc;
      if (ltcrash_frame_cursor_get_reg(&cursor, LTCRASH_REG_IP, &pc) != LTCRASH_FRAME_ESUCCESS) break;
      n += message(file, 2, [&](ltcrash_async_file* f) { return write_frame(f, ctx, pc); });
      if (ltcrash_frame_cursor_next(&cursor) != LTCRASH_FRAME_ESUCCESS) break;
    }
  }
  ltcrash_frame_cursor_free(&cursor);
  return n;
}

size_t write_processor(ltcrash_async_file* f, uint64_t type, uint64_t subtype) {
  return pack_enum(f, 1, 1) + pack_u64(f, 2, type) + pack_u64(f, 3, subtype);
}

// Fields are emitted out of number order (2 before 1), which the wire format allows. The build id
// field is present only when the image has one.
size_t write_image(ltcrash_async_file* f, const ltcrash_elf_image* image) {
  size_t n = pack_u64(f, 2, image->text_size) + pack_u64(f, 1, image->header_address) + pack_str(f, 3, image->name);
  if (image->uuid_length > 0) {
    ltcrash_pb_bytes uuid = {image->uuid, image->uuid_length};
    n += ltcrash_writer_pack_field(f, 4, LTCRASH_PB_BYTES, &uuid);
  }
  n += message(f, 5, [&](ltcrash_async_file* g) { return write_processor(g, image->cpu_type, image->cpu_subtype); });
  return n;
}

// A signal or code without a name is written as # followed by its decimal value, for example #40
// for signal 40.
size_t write_signal(ltcrash_async_file* f, const ltcrash_log_writer_signal_info* info) {
  char name_buf[32], code_buf[32];
  const char* name = ltcrash_signal_name(info->signo);
  if (!name) {
    name_buf[0] = '#';
    ltcrash_format_int(info->signo, name_buf + 1);
    name = name_buf;
  }
  const char* code = ltcrash_signal_code_name(info->signo, info->code);
  if (!code) {
    code_buf[0] = '#';
    ltcrash_format_int(info->code, code_buf + 1);
    code = code_buf;
  }
  size_t n = pack_str(f, 1, name) + pack_str(f, 2, code) + pack_u64(f, 3, info->address);
  // The optional block becomes field 4: its type sign-extended to 64 bits, then each code as a
  // repeated field 2.
  if (info->mach) {
    n += message(f, 4, [&](ltcrash_async_file* g) {
      size_t m = pack_u64(g, 1, static_cast<uint64_t>(static_cast<int64_t>(info->mach->type)));
      for (size_t i = 0; i < info->mach->code_count; i++) m += pack_u64(g, 2, static_cast<uint64_t>(info->mach->codes[i]));
      return m;
    });
  }
  return n;
}

// Maps the host processor type to the report's architecture values; any type not listed is
// reported as unknown.
uint32_t native_architecture() {
  switch (ltcrash_native_cpu_type()) {
    case LTCRASH_CPU_X86_64: return LTCRASH_ARCH_X86_64;
    case LTCRASH_CPU_X86: return LTCRASH_ARCH_X86_32;
    case LTCRASH_CPU_ARM: return LTCRASH_ARCH_ARMV7;
    default: return LTCRASH_ARCH_UNKNOWN;
  }
}

// Emits the top-level fields in the order 9, 1, 8, 2, 7, 3, 4, 5, 6 and returns their total size;
// with a null file it only counts. The timestamp comes from the caller so the sizing and writing
// passes get the same value.
size_t write_body(ltcrash_async_file* file, const WriteContext& ctx, int64_t timestamp) {
  const ltcrash_log_writer* w = ctx.writer;
  size_t n = 0;
  n += message(file, 9, [&](ltcrash_async_file* f) {
    ltcrash_pb_bytes uuid = {w->report_info.uuid, 16};
    return pack_bool(f, 1, w->report_info.user_requested) + ltcrash_writer_pack_field(f, 2, LTCRASH_PB_BYTES, &uuid);
  });
  n += message(file, 1, [&](ltcrash_async_file* f) {
    return pack_enum(f, 1, LTCRASH_OS_LINUX) + pack_str(f, 2, w->system_info.version) + pack_str(f, 5, w->system_info.build) +
           pack_enum(f, 3, native_architecture()) + ltcrash_writer_pack_field(f, 4, LTCRASH_PB_INT64, &timestamp);
  });
  n += message(file, 8, [&](ltcrash_async_file* f) {
    size_t m = 0;
    if (w->machine_info.model) m += pack_str(f, 1, w->machine_info.model);
    m += message(f, 2, [&](ltcrash_async_file* g) {
      return write_processor(g, w->machine_info.cpu_type, w->machine_info.cpu_subtype);
    });
    return m + pack_u32(f, 3, w->machine_info.processor_count) + pack_u32(f, 4, w->machine_info.logical_processor_count);
  });
  n += message(file, 2, [&](ltcrash_async_file* f) {
    return pack_str(f, 1, w->application_info.app_identifier) + pack_str(f, 2, w->application_info.app_version);
  });
  n += message(file, 7, [&](ltcrash_async_file* f) {
    const auto& p = w->process_info;
    size_t m = 0;
    if (p.process_name) m += pack_str(f, 1, p.process_name);
    m += pack_u32(f, 2, static_cast<uint32_t>(p.process_id));
    if (p.process_path) m += pack_str(f, 3, p.process_path);
    if (p.parent_process_name) m += pack_str(f, 4, p.parent_process_name);
    m += pack_u32(f, 5, static_cast<uint32_t>(p.parent_process_id)) + pack_bool(f, 6, p.native);
    return m + pack_u64(f, 7, static_cast<uint64_t>(p.start_time));
  });

  // Numbers count only threads that are written, so a skipped calling thread takes no number.
  uint32_t number = 0;
  for (int i = 0; i < ctx.threads->count; i++) {
    pid_t tid = ctx.threads->threads[i];
    const ltcrash_thread_state* state = nullptr;
    ltcrash_thread_state parked;
    if (tid == ctx.self) {
      if (!ctx.current_state) continue;  // no state: the caller is left out
      state = ctx.current_state;
    } else if (tid == ctx.crashed_thread && ctx.crashed_state) {
      state = ctx.crashed_state;
    } else if (ltcrash_thread_state_thread_init(&parked, tid) == LTCRASH_ESUCCESS) {
      state = &parked;
    }
    bool crashed = tid == ctx.crashed_thread;
    n += message(file, 3, [&](ltcrash_async_file* f) { return write_thread(f, ctx, number, crashed, state); });
    number++;
  }

  // The listed images and then the late images are all emitted under one reader mark.
  ltcrash_image_list_set_reading(ctx.images, true);
  for (auto* node = ltcrash_image_list_next(ctx.images, nullptr); node; node = ltcrash_image_list_next(ctx.images, node)) {
    const ltcrash_elf_image* image = node->value;
    n += message(file, 4, [&](ltcrash_async_file* f) { return write_image(f, image); });
  }
  for (size_t i = 0; i < ctx.images->late_count; i++) {
    const ltcrash_elf_image* image = &ctx.images->late[i];
    n += message(file, 4, [&](ltcrash_async_file* f) { return write_image(f, image); });
  }
  ltcrash_image_list_set_reading(ctx.images, false);

  if (w->uncaught_exception.has_exception) {
    n += message(file, 5, [&](ltcrash_async_file* f) {
      size_t m = pack_str(f, 1, w->uncaught_exception.name) + pack_str(f, 2, w->uncaught_exception.reason);
      size_t count = w->uncaught_exception.callstack_count;
      // The exception's stack obeys the crashed thread's frame limit, so a tight budget cuts it
      // too.
      if (count > ctx.crashed_frame_limit) count = ctx.crashed_frame_limit;
      for (size_t i = 0; i < count; i++) {
        uint64_t pc = w->uncaught_exception.callstack[i];
        m += message(f, 3, [&](ltcrash_async_file* g) { return write_frame(g, ctx, pc); });
      }
      return m;
    });
  }
  n += message(file, 6, [&](ltcrash_async_file* f) { return write_signal(f, ctx.signal_info); });
  return n;
}

// Frame limits tried in turn until the report fits the file's cap: other
// threads' stacks go first, the crashed thread's last.
const uint32_t kFrameBudgets[][2] = {
    {kMaxFramesPerThread, kMaxFramesPerThread}, {kMaxFramesPerThread, 128}, {kMaxFramesPerThread, 32},
    {kMaxFramesPerThread, 8}, {256, 0}, {128, 0}, {64, 0}, {32, 0}, {16, 0},
};

}  // namespace

// Parks every other thread, writes the header and body, then resumes the threads. Returns
// LTCRASH_OUTPUT_ERR when the file reports a failure.
int ltcrash_log_writer_write_report(ltcrash_log_writer* writer, pid_t crashed_thread, ltcrash_image_list* images,
                                    ltcrash_async_file* file, const ltcrash_log_writer_signal_info* signal_info,
                                    const ltcrash_thread_state* current_state, const ltcrash_thread_state* crashed_state) {
  ltcrash_thread_list threads;
  ltcrash_thread_list_read(&threads);
  pid_t self = ltcrash_current_thread();
  // Suspends every listed thread except the caller. They stay parked until the report is written,
  // so the sizing and writing passes walk the same stacks.
  ltcrash_thread_list_suspend(&threads, self);
  // With the other threads parked the loader's list holds still: libraries
  // opened since the image list was made are read from it now.
  ltcrash_image_list_add_late_images(images);

  WriteContext ctx = {writer, crashed_thread, self, images, signal_info, current_state, crashed_state, &threads,
                      kMaxFramesPerThread, kMaxFramesPerThread};
  struct timespec now;
  // Whole seconds of wall-clock time, or 0 when the clock cannot be read. It is taken once and
  // reused in every pass.
  int64_t timestamp = clock_gettime(CLOCK_REALTIME, &now) == 0 ? static_cast<int64_t>(now.tv_sec) : 0;

  uint8_t header[8];
  // The seven magic bytes without their terminator, then the version byte.
  ltcrash_memcpy(header, kReportMagic, 7);
  header[7] = kReportVersion;
  // With a cap, budgets are tried in order, and the first whose body plus header plus bytes
  // already in the file fits is kept; if none fits, the last stays set. Example: with a cap of
  // 1,000,000, nothing written yet, and a body of 1,500,000 bytes at full limits but 900,000 at
  // 128 frames for other threads, the second budget is used.
  if (file->limit_bytes != 0) {
    for (const auto& budget : kFrameBudgets) {
      ctx.crashed_frame_limit = budget[0];
      ctx.other_frame_limit = budget[1];
      if (sizeof header + write_body(nullptr, ctx, timestamp) + file->total_bytes <= file->limit_bytes) break;
    }
  }
  ltcrash_async_file_append(file, header, sizeof header);
  write_body(file, ctx, timestamp);

  ltcrash_thread_list_resume(&threads);
  return file->failed ? LTCRASH_OUTPUT_ERR : LTCRASH_ESUCCESS;
}

}  // namespace cb
