// The page-to-SDK bridge: a navigation of an ad page to an "admsg" URL is a
// command (its path names it, its query carries the parameters), and the
// SDK's own notification centre on which commands, page-load events and
// forwarded commands travel. SDK-to-page messages go through the page's
// "ADK_ReceiveMessage" function.
#pragma once

#include <string>

#include "ads/foundation/ADKURL.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/NotificationCenter.h"

namespace cb {

class ADKWebView;

inline constexpr const char* kADKDidReceiveWebActionNotification = "didReceiveWebAction";
inline constexpr const char* kADKWebViewDidFinishLoadNotification = "webViewDidFinishLoad";
inline constexpr const char* kADKWebViewDidFailLoadNotification = "webViewDidFailLoad";

class ADKNotification : public Object {
  CB_OBJECT(ADKNotification)
 public:
  // The scheme test is exact: "ADMSG" is no command.
  static bool isNotificationURL(const ADKURL* url);
  static ADKNotification* notificationFromURL(const ADKURL* url);
  bool initWithNotificationURL(const ADKURL* url);

  const std::string& name() const { return name_; }
  Dictionary* parameters() const { return parameters_.get(); }
  // A parameter's text, or nullptr.
  String* parameter(const std::string& key) const { return parameters_ ? parameters_->get<String>(key) : nullptr; }
  std::string description() const override;

 private:
  std::string name_;
  Ref<Dictionary> parameters_;
};

class ADKNotificationCenter : public NotificationCenter {
 public:
  static ADKNotificationCenter& defaultCenter();

  void postNotificationFromURL(const ADKURL* url, Object* object);
  // Posted on a later pass of the current run loop (delay 0: the next pass).
  void postNotificationFromURL(const ADKURL* url, Object* object, double delay);
  // Calls the page's ADK_ReceiveMessage('name'[, json]); the result is ignored.
  static void postJSNotification(const std::string& name, const Dictionary* userInfo, ADKWebView* webView);
};

}  // namespace cb
