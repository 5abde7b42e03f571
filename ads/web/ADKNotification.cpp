/*
 * Turns "admsg" navigation URLs into named notifications, posts them on the SDK's own centre, and
 * sends messages back into a page as script calls. notificationFromURL builds an autoreleased
 * notification whose name is the URL path without its first character and whose parameters come
 * from the query. The centre posts it under that name with the given sender, either at once or on
 * a later pass through the run loop or a timer.
 */
#include "ads/web/ADKNotification.h"

#include <cstdio>

#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKUtilities.h"
#include "ads/web/ADKWebView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace cb {

bool ADKNotification::isNotificationURL(const ADKURL* url) { return url && url->scheme() == "admsg"; }

ADKNotification* ADKNotification::notificationFromURL(const ADKURL* url) {
  return createAutoreleased<ADKNotification>([&](ADKNotification* n) { return n->initWithNotificationURL(url); });
}

bool ADKNotification::initWithNotificationURL(const ADKURL* url) {
  if (!isNotificationURL(url)) return false;
  const std::string& path = url->path();
  // "/loadAdURL" gives "loadAdURL", and an empty path gives an empty name.
  name_ = path.empty() ? std::string() : path.substr(1);
  const std::string& query = url->query();
  parameters_ = ADKNetworkUtilities::dictionaryFromQueryString(&query, false);
  // A query that cannot be parsed fails the init, and postNotificationFromURL then posts nothing.
  return parameters_ != nullptr;
}

std::string ADKNotification::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "%s<%p>: name:", className(), static_cast<const void*>(this));
  return head + name_ + " parameters:" + (parameters_ ? parameters_->description() : std::string("(null)"));
}

ADKNotificationCenter& ADKNotificationCenter::defaultCenter() {
  // Never deleted, so the reference stays valid even during static destruction.
  static auto* center = new ADKNotificationCenter();
  return *center;
}

void ADKNotificationCenter::postNotificationFromURL(const ADKURL* url, Object* object) {
  if (ADKNotification* n = ADKNotification::notificationFromURL(url))
    postNotificationName(n->name(), object, n->parameters());
}

void ADKNotificationCenter::postNotificationFromURL(const ADKURL* url, Object* object, double delay) {
  // Holding references keeps the URL and the sender alive until the deferred post runs.
  Ref<ADKURL> u(const_cast<ADKURL*>(url));
  Ref<Object> o(object);
  auto post = [this, u, o] {
    AutoreleasePool pool;
    postNotificationFromURL(u.get(), o.get());
  };
  // A delay of zero or less runs the post on the current run loop; any other delay uses a one-shot
  // timer.
  if (delay <= 0) RunLoop::current().perform(post);
  else Timer::scheduledTimerWithTimeInterval(delay, false, [post](Timer*) { post(); });
}

void ADKNotificationCenter::postJSNotification(const std::string& name, const Dictionary* userInfo,
                                               ADKWebView* webView) {
  if (!webView) return;
  std::string script;
  if (userInfo) {
    String* json = ADKMacros::jsonifyDictionary(userInfo);
    script = "ADK_ReceiveMessage('" + name + "', " + (json ? json->str() : std::string()) + ");";
  } else {
    script = "ADK_ReceiveMessage('" + name + "');";
  }
  webView->stringByEvaluatingJavaScript(script);
}

}  // namespace cb
