// Invitations through the Natter messenger and its story service: link URLs
// in the messenger's own schemes, handed to the link opener (which passes a
// registered scheme to its handler). Class methods only; main thread.
//
// A missing argument (nullptr) gives false before anything is built; that
// includes the URL of an application link, since a link without it would
// carry nothing but the protocol version.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

class NatterLinkCenter {
 public:
  static constexpr const char* kNatterLinkBase = "natterlink://sendurl";
  static constexpr const char* kStoryLinkBase = "storylink://posting";
  static constexpr const char* kNatterLinkApiVersion = "2.0";
  static constexpr const char* kStoryLinkApiVersion = "1.0";

  static bool canOpenNatterLink();
  static bool canOpenStoryLink();

  static bool openNatterLinkWithURL(String* url, String* appVersion, String* appBundleID, String* appName,
                                    String* message);
  // `metaInfoArray` holds dictionaries of strings (os, devicetype, installurl, executeurl).
  static bool openNatterAppLinkWithMessage(String* message, String* url, String* appBundleID, String* appVersion,
                                           String* appName, Array* metaInfoArray);
  // `urlInfo` is an Array or a Dictionary, or nullptr; empty or null leaves `urlinfo` out.
  static bool openStoryLinkWithPost(String* post, String* appBundleID, String* appVersion, String* appName,
                                    Object* urlInfo);

  // `apiver` is set to the link's own version, whatever the parameters say.
  static bool openNatterLinkWithParams(Dictionary* params);
  static bool openStoryLinkWithParams(Dictionary* params);

  static std::string natterLinkURLStringForParameters(Dictionary* params);
  static std::string storyLinkURLStringForParameters(Dictionary* params);
  // base + "?" + key=escaped value pairs joined by "&", in the dictionary's order.
  static std::string URLStringForParameters(Dictionary* params, const std::string& base);

  // Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX.
  static std::string escape(std::string_view value);

 private:
  static bool openWithParams(Dictionary* params, const char* apiVersion, const char* base);
};

}  // namespace cb
