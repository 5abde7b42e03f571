// The error of every failure that reaches an ad delegate: domain
// "com.adkit.ads", codes 0 to 10 with their standard texts.
#pragma once

#include <string>

#include "ads/foundation/ADKError.h"

namespace cb {

class ADKRequestPrivate;

inline constexpr const char* kADKErrorDomain = "com.adkit.ads";

enum ADKErrorCode : long {
  kADKErrorInvalidRequest = 0,
  kADKErrorNoFill = 1,
  kADKErrorNetworkError = 2,
  kADKErrorServerError = 3,
  kADKErrorOSVersionTooLow = 4,
  kADKErrorTimeout = 5,
  kADKErrorInterstitialAlreadyUsed = 6,
  kADKErrorMediationDataError = 7,
  kADKErrorMediationAdapterError = 8,
  kADKErrorMediationNoFill = 9,
  kADKErrorMediationInvalidAdSize = 10,
};

// When no ad host is configured.
inline constexpr const char* kADKNoAdServerMessage = "no ad server configured";

class ADKRequestError : public ADKError {
  CB_OBJECT(ADKRequestError)
 public:
  static ADKRequestError* errorWithCode(long code);
  static ADKRequestError* errorWithCode(long code, const std::string* customMessage);
  static ADKRequestError* errorWithCode(long code, ADKRequestPrivate* request);
  static ADKRequestError* errorWithCode(long code, ADKRequestPrivate* request, int httpStatusCode);
  static ADKRequestError* errorWithCode(long code, ADKRequestPrivate* request, int httpStatusCode,
                                        const std::string* customMessage);
  bool initWithCode(long code, ADKRequestPrivate* request, int httpStatusCode, const std::string* customMessage);

  // The standard text, "Request Error: " included.
  static std::string localizedStringForErrorCode(long code);
  // The platform's short text of an HTTP status ("not found").
  static std::string localizedStringForStatusCode(int status);
};

}  // namespace cb
