/*
 * Creates and describes the SDK's error objects: the factory runs initWithDomain on a new
 * autoreleased error, and the description methods read the details dictionary.
 */
#include "ads/foundation/ADKError.h"

#include "platform/foundation/Values.h"

namespace cb {

ADKError* ADKError::errorWithDomain(const std::string& domain, long code, Dictionary* userInfo) {
  return createAutoreleased<ADKError>([&](ADKError* e) { return e->initWithDomain(domain, code, userInfo); });
}

bool ADKError::initWithDomain(const std::string& domain, long code, Dictionary* userInfo) {
  domain_ = domain;
  code_ = code;
  // A null userInfo becomes an empty dictionary, so the methods below never need to check for
  // null.
  userInfo_ = userInfo ? Ref<Dictionary>(userInfo) : Ref<Dictionary>(Dictionary::dictionary());
  return true;
}

std::string ADKError::localizedDescription() const {
  if (auto* s = userInfo_->get<String>(kADKLocalizedDescriptionKey)) return s->str();
  // Fallback text: domain "ADK" with code 2 gives "The operation couldn't be completed. (ADK error
  // 2.)".
  return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

ADKError* ADKError::underlyingError() const { return userInfo_->get<ADKError>(kADKUnderlyingErrorKey); }

std::string ADKError::description() const {
  return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
}

}  // namespace cb
