// The SDK's error value: a domain, a code and a dictionary of details, the
// description under "NSLocalizedDescription" and a wrapped cause under
// "NSUnderlyingError".
#pragma once

#include <string>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

inline constexpr const char* kADKLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kADKLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* kADKUnderlyingErrorKey = "NSUnderlyingError";

class ADKError : public Object {
  CB_OBJECT(ADKError)
 public:
  static ADKError* errorWithDomain(const std::string& domain, long code, Dictionary* userInfo);
  bool initWithDomain(const std::string& domain, long code, Dictionary* userInfo);

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  Dictionary* userInfo() const { return userInfo_.get(); }
  std::string localizedDescription() const;
  ADKError* underlyingError() const;

  std::string description() const override;

 private:
  std::string domain_;
  long code_ = 0;
  Ref<Dictionary> userInfo_;
};

// An out-parameter for errors, as optional as the platform's: a null slot
// means the caller does not want the error.
using ADKErrorSlot = Ref<ADKError>*;

}  // namespace cb
