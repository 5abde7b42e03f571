// An error as the social features report it: a domain, a code and a
// message for people.
#pragma once

#include <string>

#include "platform/foundation/Object.h"

namespace cb {

class SocialError : public Object {
  CB_OBJECT(SocialError)
 public:
  static SocialError* errorWithDomain(std::string domain, long code, std::string localizedDescription);
  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const std::string& localizedDescription() const { return description_; }
  std::string description() const override;

 private:
  std::string domain_;
  long code_ = 0;
  std::string description_;
};

}  // namespace cb
