// Network state and the collection endpoint, and the answer of one request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cb {

inline constexpr const char* kTallyReachabilityChangedNotification = "TallyReachabilityChangedNotification";
inline constexpr const char* kTallyNetworkStatusChangedNotification = "TallyNetworkStatusChangedNotification";

class TallyNetworkUtil {
 public:
  static constexpr const char* kCollectPath = "/collect.do";
  static constexpr double kDefaultRequestTimeout = 20.0;

  // Starts the interface watch once and reads the status.
  static void initNetworkReachability();
  // Reads the interfaces again now (a change posts the notifications).
  static void updateNetworkStatus();
  static bool isNetworkReachable();
  // 0 not reachable, 2 local network, 3 cellular.
  static int networkStatus();
  static void setLastNetworkOperationError(std::optional<std::string> domain, int code = 0);
  static std::optional<std::string> lastNetworkOperationErrorDomain();
  static void setNetworkLikelyNotReachable();
  static bool isNetworkLikelyNotReachable();

  // The collection endpoint: a base URL ("https://host[:port]") to which the
  // path is added, or a full URL ending in the path. Empty: nothing is sent.
  static std::string serverURL();
  static void setServerURL(const std::string& url);
  // https when YES, http when NO (http reaches loopback hosts only).
  static void setSecureTransportEnabled(bool enabled);
  static std::string adServerUrl();
  static void setAdServerUrl(const std::string& url);
  static std::string adLogServerUrl();
  static void setAdLogServerUrl(const std::string& url);
  static std::string appCloudServerUrl();
  static void setAppCloudServerToStaging(bool staging);
  static double requestTimeout();
  static void setRequestTimeout(double seconds);

  // Stops the watch and forgets the state (shutdown, tests).
  static void cleanup();
};

class TallyHTTPResponse {
 public:
  std::vector<uint8_t> body;
  int statusCode = 0;
  std::string error;  // empty when none
  std::map<std::string, std::string> headers;  // names lower-cased

  bool isSuccess() const { return statusCode >= 200 && statusCode <= 399; }
  bool isError() const { return !isSuccess(); }
  std::string description() const;
  // Writes a snapshot property list; returns its path ("" on failure).
  std::string saveToDisk() const;
  static std::string filePath(int64_t seconds);
  static std::optional<TallyHTTPResponse> readFromURL(const std::string& path);
};

}  // namespace cb
