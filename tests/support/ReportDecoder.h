// A strict reader of the analytics session report, written from the
// format's description: every field in order, big-endian, lengths checked,
// the CRC-32 compared and nothing left over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cb::test {

struct DecodedEvent {
  uint16_t id = 0;
  std::string name;
  std::vector<std::pair<std::string, std::string>> parameters;
  int64_t startOffset = 0;
  int64_t duration = 0;
};

struct DecodedError {
  uint16_t id = 0;
  int64_t time = 0;
  std::string errorId, message, exception;
  int8_t type = 0;
  uint8_t reportFlag = 0;
  std::vector<uint8_t> report;
};

struct DecodedSession {
  uint16_t serializationVersion = 0;
  std::string appVersion;
  int64_t startTime = 0, length = 0, totalPause = 0;
  std::vector<std::pair<std::string, std::string>> parameters;
  std::string locale, timeZone;
  int8_t networkStatus = 0;
  std::string userID;
  uint8_t locationFlag = 0;
  double latitude = 0, longitude = 0;
  float accuracy = 0;
  int32_t pageViews = 0;
  int8_t reservedA = 0, reservedB = 0, gender = 0;
  std::optional<int64_t> age;
  std::vector<std::pair<std::string, int32_t>> eventCounts;
  std::vector<DecodedEvent> events;
  uint8_t eventLogComplete = 0;
  int32_t totalErrors = 0;
  std::vector<DecodedError> errors;
  uint16_t impressions = 0, appSpotImpressions = 0;

  std::string parameter(const std::string& key) const;
};

struct DecodedReport {
  uint16_t protocolVersion = 0, adRequestVersion = 0;
  int64_t reserved1 = 0;
  uint16_t reserved2 = 0, platform = 0, agentVersion = 0;
  int64_t reportTime = 0;
  std::string apiKey, appVersion;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> identifiers;  // type, bytes (text or digest)
  int8_t reserved3 = 0;
  uint8_t previousReportSent = 0;
  int64_t firstRunTime = 0, sessionTime = 0;
  std::vector<std::pair<std::string, std::string>> deviceProperties;
  uint16_t reserved4 = 0;
  std::optional<std::string> pushToken;
  std::vector<std::pair<std::string, std::vector<std::string>>> launchOptions;
  std::vector<DecodedSession> sessions;
  uint32_t checksum = 0;
};

// False with a message naming the field where the bytes stop making sense.
bool decodeReport(const std::vector<uint8_t>& bytes, DecodedReport& out, std::string* error);

// CRC-32 (IEEE 802.3, reflected, bitwise) of the bytes.
uint32_t referenceCrc32(const uint8_t* bytes, size_t length);

}  // namespace cb::test
