// Reads a crash report file into an immutable model for formatters and tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/crash/AsyncSupport.h"

namespace cb {

// operatingSystem and architecture hold the raw stored integers, possibly outside any known enum
// value, and are 0 when unset. operatingSystemVersion is always present, because the decoder
// refuses a report without it.
struct TallyLTCrashReportSystemInfo {
  int operatingSystem = 0;
  std::string operatingSystemVersion;
  std::optional<std::string> operatingSystemBuild;
  int architecture = 0;
  std::optional<int64_t> timestamp;  // seconds since 1970; absent when the report has 0
};

// typeEncoding is the raw stored encoding, 0 when unset. type and subtype are copied unchanged.
struct TallyLTCrashReportProcessorInfo {
  int typeEncoding = 0;
  uint64_t type = 0;
  uint64_t subtype = 0;
};

// Optional in a report, but whenever it is present the decoder has filled processorInfo, since a
// machine section without a processor is refused.
struct TallyLTCrashReportMachineInfo {
  std::optional<std::string> modelName;
  std::optional<TallyLTCrashReportProcessorInfo> processorInfo;
  uint32_t processorCount = 0;
  uint32_t logicalProcessorCount = 0;
};

// Both strings are required by the decoder, so a loaded report always has them.
struct TallyLTCrashReportApplicationInfo {
  std::string applicationIdentifier;
  std::string applicationVersion;
};

// processStartTime is absent when the report does not set it. The name and path fields are absent,
// not empty, when unset.
struct TallyLTCrashReportProcessInfo {
  std::optional<std::string> processName;
  uint32_t processID = 0;
  std::optional<std::string> processPath;
  std::optional<uint64_t> processStartTime;  // seconds since 1970
  std::optional<std::string> parentProcessName;
  uint32_t parentProcessID = 0;
  bool native = false;
};

// name and code are both required strings. address is copied from the report as stored.
struct TallyLTCrashReportSignalInfo {
  std::string name;
  std::string code;
  uint64_t address = 0;
};

// codes never holds more than 255 entries, because the decoder refuses longer lists.
struct TallyLTCrashReportMachExceptionInfo {
  uint64_t type = 0;
  std::vector<uint64_t> codes;
};

// endAddress is 0 when the report stores none, and symbolName is empty when the name is missing.
struct TallyLTCrashReportSymbolInfo {
  std::string symbolName;
  uint64_t startAddress = 0;
  uint64_t endAddress = 0;
};

struct TallyLTCrashReportStackFrameInfo {
  uint64_t instructionPointer = 0;
  std::optional<TallyLTCrashReportSymbolInfo> symbolInfo;
};

struct TallyLTCrashReportRegisterInfo {
  std::string registerName;
  uint64_t registerValue = 0;
};

// Threads keep the report's order. registers keeps each register's name and value as stored, and
// every name is present.
struct TallyLTCrashReportThreadInfo {
  int threadNumber = 0;
  std::vector<TallyLTCrashReportStackFrameInfo> stackFrames;
  bool crashed = false;
  std::vector<TallyLTCrashReportRegisterInfo> registers;
};

// hasImageUUID is true exactly when imageUUID has a value. codeType is absent when the image
// record has none.
struct TallyLTCrashReportBinaryImageInfo {
  std::optional<TallyLTCrashReportProcessorInfo> codeType;
  uint64_t imageBaseAddress = 0;
  uint64_t imageSize = 0;
  std::string imageName;
  bool hasImageUUID = false;
  std::optional<std::string> imageUUID;  // lower-case hex of the uuid bytes
};

struct TallyLTCrashReportExceptionInfo {
  std::string exceptionName;
  std::string exceptionReason;
  std::optional<std::vector<TallyLTCrashReportStackFrameInfo>> stackFrames;  // absent when it has none
};

// Only initWithData can build one, since the constructor is private, and everything is exposed
// through const accessors. A loaded report therefore does not change.
class TallyLTCrashReport {
 public:
  // nullptr with the error (code 2 and a fixed message) when the bytes are no valid report.
  static std::unique_ptr<TallyLTCrashReport> initWithData(const uint8_t* data, size_t length, CrashError* error = nullptr);
  // Convenience overload that forwards the vector's bytes to the pointer-and-length form.
  static std::unique_ptr<TallyLTCrashReport> initWithData(const std::vector<uint8_t>& data, CrashError* error = nullptr) {
    return initWithData(data.data(), data.size(), error);
  }

  const TallyLTCrashReportSystemInfo& systemInfo() const { return systemInfo_; }
  const std::optional<TallyLTCrashReportMachineInfo>& machineInfo() const { return machineInfo_; }
  bool hasMachineInfo() const { return machineInfo_.has_value(); }
  const TallyLTCrashReportApplicationInfo& applicationInfo() const { return applicationInfo_; }
  const std::optional<TallyLTCrashReportProcessInfo>& processInfo() const { return processInfo_; }
  bool hasProcessInfo() const { return processInfo_.has_value(); }
  const TallyLTCrashReportSignalInfo& signalInfo() const { return signalInfo_; }
  const std::optional<TallyLTCrashReportMachExceptionInfo>& machExceptionInfo() const { return machExceptionInfo_; }
  const std::vector<TallyLTCrashReportThreadInfo>& threads() const { return threads_; }
  const std::vector<TallyLTCrashReportBinaryImageInfo>& images() const { return images_; }
  const std::optional<TallyLTCrashReportExceptionInfo>& exceptionInfo() const { return exceptionInfo_; }
  bool hasExceptionInfo() const { return exceptionInfo_.has_value(); }
  // The 16 bytes of the report's identifier, when it has one.
  const std::optional<std::vector<uint8_t>>& uuid() const { return uuid_; }

  // The first image whose range [base, base + size) holds address.
  const TallyLTCrashReportBinaryImageInfo* imageForAddress(uint64_t address) const;

 private:
  TallyLTCrashReport() = default;

  TallyLTCrashReportSystemInfo systemInfo_;
  std::optional<TallyLTCrashReportMachineInfo> machineInfo_;
  TallyLTCrashReportApplicationInfo applicationInfo_;
  std::optional<TallyLTCrashReportProcessInfo> processInfo_;
  TallyLTCrashReportSignalInfo signalInfo_;
  std::optional<TallyLTCrashReportMachExceptionInfo> machExceptionInfo_;
  std::vector<TallyLTCrashReportThreadInfo> threads_;
  std::vector<TallyLTCrashReportBinaryImageInfo> images_;
  std::optional<TallyLTCrashReportExceptionInfo> exceptionInfo_;
  // Filled only from a 16-byte identifier. Any other length refuses the whole report.
  std::optional<std::vector<uint8_t>> uuid_;
};

}  // namespace cb
