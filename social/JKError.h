// The error the JSON codec reports: domain "JKErrorDomain", code -1, a
// message, and for the decoder where the fault was.
#pragma once

#include <cstddef>
#include <string>

namespace cb {

inline constexpr const char* kJKErrorDomain = "JKErrorDomain";

struct JKError {
  std::string domain = kJKErrorDomain;
  int code = -1;
  std::string localizedDescription;
  // Decoder faults: the read position ("JKAtIndexKey") and the 1-based line
  // ("JKLineNumberKey"); 0 for the serializer.
  size_t atIndex = 0;
  size_t lineNumber = 0;
};

}  // namespace cb
