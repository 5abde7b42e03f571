// A parsed absolute or relative URL text: scheme, host, explicit port, path,
// query and fragment, as the SDK's network code reads them.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace cb {

class ADKURL : public Object {
  CB_OBJECT(ADKURL)
 public:
  // nullptr for an empty text or one holding characters a URL cannot carry
  // (blanks, controls, non-ASCII, stray '%').
  static ADKURL* URLWithString(const std::string& text);

  const std::string& absoluteString() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // as written
  const std::string& host() const { return host_; }
  bool hasPort() const { return port_.has_value(); }
  int port() const { return port_.value_or(0); }
  const std::string& path() const { return path_; }
  const std::string& query() const { return query_; }  // without '?'; empty when none
  bool hasQuery() const { return hasQuery_; }
  const std::string& fragment() const { return fragment_; }
  std::string lastPathComponent() const;

  std::string description() const override { return text_; }
  bool isEqual(const Object* other) const override;
  size_t hash() const override { return std::hash<std::string>()(text_); }
  [[nodiscard]] Object* copy() const override { return const_cast<ADKURL*>(this)->retain(); }

 private:
  bool parse(const std::string& text);
  std::string text_, scheme_, host_, path_, query_, fragment_;
  std::optional<int> port_;
  bool hasQuery_ = false;
};

// HTTP header fields, names compared without regard to case.
struct ADKCaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using ADKHeaderFields = std::map<std::string, std::string, ADKCaseInsensitiveLess>;

}  // namespace cb
