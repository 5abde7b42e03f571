/*
 * Creates autoreleased SocialError objects and renders one as text.
 */
#include "social/SocialError.h"

namespace cb {

SocialError* SocialError::errorWithDomain(std::string domain, long code, std::string localizedDescription) {
  Ref<SocialError> e = adopt(new SocialError());
  e->domain_ = std::move(domain);
  e->code_ = code;
  e->description_ = std::move(localizedDescription);
  return static_cast<SocialError*>(e.detach()->autorelease());
}

std::string SocialError::description() const {
  // Domain "X", code 5 and message "Bad" give: Error Domain=X Code=5 "Bad".
  return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + description_ + "\"";
}

}  // namespace cb
