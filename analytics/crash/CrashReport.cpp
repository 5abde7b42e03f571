/*
 * Decodes a crash report file into a TallyLTCrashReport. The file is an eight-byte header (seven
 * magic bytes and one version byte) followed by a protobuf-c message, and each section of that
 * message is copied into the model's plain structs. Helpers and the main body signal a missing
 * required section or field by throwing a Refusal. initWithData catches every Refusal in one place
 * and turns it into a CrashReportInvalid error and a null result. An Unpacked guard owns the
 * decoded message, so it is freed on every exit path after its strings have been copied out.
 */
#include "analytics/crash/CrashReport.h"

#include <cstring>

#include "analytics/crash/LogWriter.h"
#include "ltcrash.pb-c.h"

namespace cb {

namespace {

using Report = Ltcrash__CrashReport;

// Frees the unpacked message with the library's default allocator (the null argument) when the
// guard leaves scope. Every return from initWithData, early or late, therefore releases it. The
// model keeps only std::string copies, so nothing points into the message afterwards.
struct Unpacked {
  Report* message = nullptr;
  ~Unpacked() {
    if (message) ltcrash__crash_report__free_unpacked(message, nullptr);
  }
};

// A refusal: error code 2 with its message.
struct Refusal {
  // Thrown inside initWithData's try block and by the extract helpers, and caught in one place.
  // There it becomes the error's description.
  std::string message;
};

// A damaged file can hold any number in an enum field; loading it as the enum
// type would be undefined, so the stored bits are read as a plain integer.
template <typename Enum>
int raw_enum(const Enum& field) {
  // The memcpy below copies exactly four bytes, so an enum of any other width fails to compile
  // here.
  static_assert(sizeof(Enum) == sizeof(int32_t));
  int32_t value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// Maps a null C string, meaning an unset field, to an absent value rather than an empty string, so
// the model can tell unset from empty.
std::optional<std::string> opt_string(const char* s) {
  if (!s) return std::nullopt;
  return std::string(s);
}

// A null section refuses the whole report. The image call site checks its pointer first, so only
// the machine-info call can refuse here. An unset encoding becomes 0, while type and subtype are
// copied as stored.
TallyLTCrashReportProcessorInfo extract_processor(const Ltcrash__CrashReport__Processor* p) {
  if (!p) throw Refusal{"Crash report is missing processor info section"};
  TallyLTCrashReportProcessorInfo info;
  info.typeEncoding = p->has_encoding ? raw_enum(p->encoding) : 0;
  info.type = p->type;
  info.subtype = p->subtype;
  return info;
}

// extract_frame calls this only with a non-null symbol. A missing name becomes an empty string
// rather than a refusal, and an unset end address becomes 0.
TallyLTCrashReportSymbolInfo extract_symbol(const Ltcrash__CrashReport__Symbol* s) {
  if (!s) throw Refusal{"Crash report is missing symbol information"};
  TallyLTCrashReportSymbolInfo info;
  info.symbolName = s->name ? s->name : "";
  info.startAddress = s->start_address;
  info.endAddress = s->has_end_address ? s->end_address : 0;
  return info;
}

// Each entry of a thread's or an exception's frame list must be non-null. The symbol is optional
// and left absent when the frame has none.
TallyLTCrashReportStackFrameInfo extract_frame(const Ltcrash__CrashReport__Thread__StackFrame* f) {
  if (!f) throw Refusal{"Crash report is missing stack frame information"};
  TallyLTCrashReportStackFrameInfo info;
  info.instructionPointer = f->pc;
  if (f->symbol) info.symbolInfo = extract_symbol(f->symbol);
  return info;
}

}  // namespace

// Checks run in order: length, magic, version, decode, then section by section, and the first
// failure supplies the error message. Example: a 9-byte buffer with the right magic and version
// passes the header checks and hands exactly 1 byte to the unpacker.
std::unique_ptr<TallyLTCrashReport> TallyLTCrashReport::initWithData(const uint8_t* data, size_t length, CrashError* error) {
  // Every failure path returns through this lambda, so each one carries code 2 and a null report.
  auto refuse = [error](const std::string& message) {
    ltcrash_populate_error(error, LTCrashReporterErrorCrashReportInvalid, message);
    return std::unique_ptr<TallyLTCrashReport>();
  };
  // At least one byte must follow the 8-byte header, so a file of exactly 8 bytes is refused as
  // truncated.
  if (length <= 8) return refuse("Could not decode truncated crash log");
  if (std::memcmp(data, kReportMagic, 7) != 0) return refuse("Could not decode invalid crash log header");
  if (data[7] != kReportVersion)
    return refuse("Could not decode unsupported crash report version: " + std::to_string(data[7]));
  Unpacked unpacked;
  // The message starts right after the header. The null allocator matches the one Unpacked's
  // destructor uses.
  unpacked.message = ltcrash__crash_report__unpack(nullptr, length - 8, data + 8);
  if (!unpacked.message) return refuse("An unknown error occured decoding the crash report");
  const Report* r = unpacked.message;

  // Built before the try block. When the lambda's empty pointer is returned, this half-filled
  // report is destroyed with it.
  std::unique_ptr<TallyLTCrashReport> report(new TallyLTCrashReport());
  try {
    // The identifier is optional, but when present it must be exactly 16 bytes. Any other length
    // refuses the report rather than being truncated or padded.
    if (r->report_info && r->report_info->has_uuid) {
      if (r->report_info->uuid.len != 16) throw Refusal{"Report UUID value is not a standard 16 bytes"};
      report->uuid_ = std::vector<uint8_t>(r->report_info->uuid.data, r->report_info->uuid.data + 16);
    }

    const auto* sys = r->system_info;
    if (!sys) throw Refusal{"Crash report is missing System Information section"};
    if (!sys->os_version) throw Refusal{"Crash report is missing System Information OS version field"};
    // raw_enum keeps whatever integer the file stores, even one outside the enum's values.
    report->systemInfo_.operatingSystem = sys->has_operating_system ? raw_enum(sys->operating_system) : 0;
    report->systemInfo_.operatingSystemVersion = sys->os_version;
    report->systemInfo_.operatingSystemBuild = opt_string(sys->os_build);
    report->systemInfo_.architecture = sys->has_architecture ? raw_enum(sys->architecture) : 0;
    // A stored zero is treated like an unset timestamp and leaves the optional empty.
    if (sys->has_timestamp && sys->timestamp != 0) report->systemInfo_.timestamp = sys->timestamp;

    // Machine info is optional, but when it is present its processor subsection is required.
    if (const auto* m = r->machine_info) {
      TallyLTCrashReportMachineInfo info;
      info.modelName = opt_string(m->model);
      info.processorInfo = extract_processor(m->processor);
      info.processorCount = m->processor_count;
      info.logicalProcessorCount = m->logical_processor_count;
      report->machineInfo_ = info;
    }

    const auto* app = r->application_info;
    if (!app) throw Refusal{"Crash report is missing Application Information section"};
    if (!app->identifier) throw Refusal{"Crash report is missing Application Information app identifier field"};
    if (!app->version) throw Refusal{"Crash report is missing Application Information app version field"};
    report->applicationInfo_ = {app->identifier, app->version};

    if (const auto* p = r->process_info) {
      TallyLTCrashReportProcessInfo info;
      info.processName = opt_string(p->process_name);
      info.processID = p->process_id;
      info.processPath = opt_string(p->process_path);
      if (p->has_start_time) info.processStartTime = p->start_time;
      info.parentProcessName = opt_string(p->parent_process_name);
      info.parentProcessID = p->parent_process_id;
      info.native = p->native;
      report->processInfo_ = info;
    }

    const auto* sig = r->signal;
    if (!sig) throw Refusal{"Crash report is missing Signal Information section"};
    if (!sig->name) throw Refusal{"Crash report is missing signal name field"};
    if (!sig->code) throw Refusal{"Crash report is missing signal code field"};
    report->signalInfo_ = {sig->name, sig->code, sig->address};

    if (const auto* mach = sig->mach_exception) {
      // More than 255 codes refuses the report, so a decoded list never holds more than 255.
      if (mach->n_codes > 255) throw Refusal{"Crash report includes too many Mach Exception codes"};
      TallyLTCrashReportMachExceptionInfo info;
      info.type = mach->type;
      info.codes.assign(mach->codes, mach->codes + mach->n_codes);
      report->machExceptionInfo_ = info;
    }

    // A report must have at least one thread and at least one binary image; zero of either is
    // refused.
    if (r->n_threads == 0) throw Refusal{"Crash report is missing thread state information"};
    for (size_t i = 0; i < r->n_threads; i++) {
      const auto* t = r->threads[i];
      TallyLTCrashReportThreadInfo info;
      for (size_t f = 0; f < t->n_frames; f++) info.stackFrames.push_back(extract_frame(t->frames[f]));
      for (size_t g = 0; g < t->n_registers; g++) {
        const auto* reg = t->registers[g];
        if (!reg->name) throw Refusal{"Missing register name in register value"};
        info.registers.push_back({reg->name, reg->value});
      }
      // The stored number is narrowed to int.
      info.threadNumber = static_cast<int>(t->thread_number);
      info.crashed = t->crashed;
      report->threads_.push_back(std::move(info));
    }

    if (r->n_binary_images == 0) throw Refusal{"Crash report is missing binary image information"};
    for (size_t i = 0; i < r->n_binary_images; i++) {
      const auto* img = r->binary_images[i];
      if (!img->name) throw Refusal{"Missing image name in image record"};
      TallyLTCrashReportBinaryImageInfo info;
      if (img->code_type) info.codeType = extract_processor(img->code_type);
      info.imageBaseAddress = img->base_address;
      info.imageSize = img->size;
      info.imageName = img->name;
      // A uuid of any non-zero length is rendered as lower-case hex, high nibble first, so bytes
      // 0x0A 0xFF become "0aff". An empty uuid leaves hasImageUUID false and imageUUID absent.
      if (img->has_uuid && img->uuid.len > 0) {
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (size_t b = 0; b < img->uuid.len; b++) {
          hex.push_back(kHex[img->uuid.data[b] >> 4]);
          hex.push_back(kHex[img->uuid.data[b] & 15]);
        }
        info.hasImageUUID = true;
        info.imageUUID = hex;
      }
      report->images_.push_back(std::move(info));
    }

    if (const auto* e = r->exception) {
      if (!e->name) throw Refusal{"Crash report is missing exception name field"};
      if (!e->reason) throw Refusal{"Crash report is missing exception reason field"};
      TallyLTCrashReportExceptionInfo info;
      info.exceptionName = e->name;
      info.exceptionReason = e->reason;
      // An exception with zero frames keeps stackFrames absent rather than an empty list.
      if (e->n_frames > 0) {
        std::vector<TallyLTCrashReportStackFrameInfo> frames;
        for (size_t f = 0; f < e->n_frames; f++) frames.push_back(extract_frame(e->frames[f]));
        info.stackFrames = std::move(frames);
      }
      report->exceptionInfo_ = std::move(info);
    }
  } catch (const Refusal& refusal) {
    // The report built so far is dropped, and only the refusal's message reaches the caller.
    return refuse(refusal.message);
  }
  return report;
}

// Scans the images linearly in report order and returns the first match. Subtracting the base
// avoids overflowing base + size. Example: with base 0x1000 and size 0x200, address 0x11FF gives
// 0x1FF < 0x200 and matches, while 0x1200 does not. An address below the base fails the first
// test, and a zero-size image never matches.
const TallyLTCrashReportBinaryImageInfo* TallyLTCrashReport::imageForAddress(uint64_t address) const {
  for (const auto& image : images_)
    if (address >= image.imageBaseAddress && address - image.imageBaseAddress < image.imageSize) return &image;
  return nullptr;
}

}  // namespace cb
