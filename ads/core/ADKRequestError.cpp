/*
 * Builds the errors that ad failures report. Every errorWithCode overload passes its missing
 * arguments as nullptr or 0 and ends in the five-argument form. That form creates an autoreleased
 * error and runs initWithCode, which fills the user-info dictionary with the message, with the
 * request's query parameters for invalid-request errors, and with an HTTP status line when one is
 * given. The two static functions hold the fixed texts for error codes and HTTP statuses.
 */
#include "ads/core/ADKRequestError.h"

#include <cstdio>

#include "ads/core/ADKRequest.h"
#include "ads/foundation/ADKSignals.h"
#include "platform/foundation/Values.h"

namespace cb {

ADKRequestError* ADKRequestError::errorWithCode(long code) { return errorWithCode(code, nullptr, 0, nullptr); }
ADKRequestError* ADKRequestError::errorWithCode(long code, const std::string* customMessage) {
  return errorWithCode(code, nullptr, 0, customMessage);
}
ADKRequestError* ADKRequestError::errorWithCode(long code, ADKRequestPrivate* request) {
  return errorWithCode(code, request, 0, nullptr);
}
ADKRequestError* ADKRequestError::errorWithCode(long code, ADKRequestPrivate* request, int httpStatusCode) {
  return errorWithCode(code, request, httpStatusCode, nullptr);
}
ADKRequestError* ADKRequestError::errorWithCode(long code, ADKRequestPrivate* request, int httpStatusCode,
                                                const std::string* customMessage) {
  // The lambda captures by reference, so it must run inside createAutoreleased while these
  // arguments are still alive.
  return createAutoreleased<ADKRequestError>(
      [&](ADKRequestError* e) { return e->initWithCode(code, request, httpStatusCode, customMessage); });
}

bool ADKRequestError::initWithCode(long code, ADKRequestPrivate* request, int httpStatusCode,
                                   const std::string* customMessage) {
  Dictionary* info = Dictionary::dictionary();
  // Only for an invalid request is every query parameter copied into the user info, so the error
  // shows the values the server refused. With a null request this step is skipped.
  if (code == kADKErrorInvalidRequest && request)
    for (const auto& e : *request->parameters()) info->setObject(e.value.get(), e.key.get());
  // A custom message replaces the standard text completely, including its "Request Error: "
  // prefix.
  std::string message = customMessage ? *customMessage : localizedStringForErrorCode(code);
  info->setObject(String::string(message), kADKLocalizedDescriptionKey);
  info->setObject(String::string(message), kADKLocalizedFailureReasonErrorKey);
  // A status below 1 means no HTTP response, so no "HttpStatus" entry is added. For example, 404
  // gives "HTTP status 404:  not found", with two spaces before the text.
  if (httpStatusCode >= 1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "HTTP status %i:  ", httpStatusCode);
    info->setObject(String::string(buf + localizedStringForStatusCode(httpStatusCode)), "HttpStatus");
  }
  return initWithDomain(kADKErrorDomain, code, info);
}

std::string ADKRequestError::localizedStringForErrorCode(long code) {
  const char* text = nullptr;
  switch (code) {
    case 1: text = "No ad to show."; break;
    case 2: text = "A network error occurred."; break;
    case 3: text = "Server error processing the request."; break;
    // The text names the device's OS version and a fixed minimum of 4.3. For example, a 4.2.1
    // device reads "This device's OS is 4.2.1.  It is below the minimum of 4.3."
    case 4: {
      int major = 0, minor = 0, bug = 0;
      ADKGestureIdUtil::getOSMajor(&major, &minor, &bug);
      char buf[160];
      std::snprintf(buf, sizeof buf, "This device's OS is %ld.%ld.%ld.  It is below the minimum of %d.%d.",
                    static_cast<long>(major), static_cast<long>(minor), static_cast<long>(bug), 4, 3);
      return std::string("Request Error: ") + buf;
    }
    case 5: text = "The AdKit Ad request was unable to be fulfilled before a timeout occurred."; break;
    case 6: text = "Will not send request because interstitial object has been used."; break;
    case 7: text = "The AdKit Mediation reponse was invalid."; break;
    case 8: text = "Cannot find an ad network adapter for mediation."; break;
    case 9: text = "No ad to show from all configured ad networks."; break;
    case 10: text = "Incompatible ad type requested."; break;
    // Code 0 (kADKErrorInvalidRequest) and any code outside 1 to 10 get this text.
    default: text = "Invalid ad request parameter(s).  Check the Xcode console for details."; break;
  }
  return std::string("Request Error: ") + text;
}

std::string ADKRequestError::localizedStringForStatusCode(int status) {
  switch (status) {
    case 200: return "no error";
    case 204: return "no content";
    case 301: return "moved permanently";
    case 302: return "found";
    case 304: return "not modified";
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404: return "not found";
    case 408: return "request timed out";
    case 410: return "no longer exists";
    case 429: return "too many requests";
    case 500: return "internal server error";
    case 501: return "unimplemented";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timed out";
    default: break;
  }
  // Statuses not in the table fall back by range. 418 gives "client error", 599 gives "server
  // error", 307 gives "redirected", and 100, 0 or a negative status gives "informational".
  if (status >= 500) return "server error";
  if (status >= 400) return "client error";
  if (status >= 300) return "redirected";
  if (status >= 200) return "success";
  return "informational";
}

}  // namespace cb
