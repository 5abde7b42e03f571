// Performs what an ad asks for when the user acts on it: the store page, the
// in-app browser, a full-screen web app or the expanded ad, another
// application's URL (through the link opener's allow-list, never a shell),
// and the mail and message composers. Reports leaving the application to the
// publisher and sends the ad's pending click pings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ads/core/ADKDelegateManager.h"
#include "ads/foundation/ADKURL.h"
#include "platform/app/ViewController.h"

namespace cb {

class ADKObjectPrivate;
class ADKNotification;
class ADKWebView;
class ADKWebAppViewController;

// The pieces of a text between separators (an empty text is one empty piece).
std::vector<std::string> ADKSplitString(const std::string& text, char separator);

// Implemented by Objects (the opener holds its delegate weakly).
class ADKOpenerDelegate {
 public:
  virtual ~ADKOpenerDelegate() = default;
  virtual void didOpenInApplication() {}
  virtual void didLeaveApplication() {}
};

// The desktop's stand-ins for the phone's store page and composers: they
// record what they would show. This desktop sends no mail or text
// messages (both answer "cannot send" unless a test says otherwise), and
// its store loads no product pages.
struct ADKComposerRecord {
  std::string kind;  // "mail", "sms", "store"
  std::vector<std::string> to, cc, bcc;
  std::string subject, body, productId;
};
class ADKDesktopServices {
 public:
  static const std::vector<ADKComposerRecord>& records();
  static void record(ADKComposerRecord r);
  static bool canSendMail();
  static bool canSendText();
  static bool storeLoadsProducts();
  static void setCapabilities(bool mail, bool text, bool store);
  static void reset();
};

// A composer or store page shown full screen over the ad (desktop stand-in).
class ADKComposerController : public app::ViewController {
  CB_OBJECT(ADKComposerController)
 public:
  ADKComposerRecord record;
};

class ADKOpener : public Object {
  CB_OBJECT(ADKOpener)
 public:
  ~ADKOpener() override;

  void openNotification(ADKNotification* notification);
  void openInAppStore(const std::string& productId, ADKURL* fallbackURL);
  void openBrowserToURL(ADKURL* url, int supportedOrientations);
  void openWebApp(ADKURL* url, int supportedOrientations, bool usingCustomClose);
  void openWebAppWithHTML(const std::string* html, int supportedOrientations, bool usingCustomClose);
  void expandToWebAppWithSupportedOrientations(int supportedOrientations, bool usingCustomClose);
  ADKWebAppViewController* overlayWithWebView(ADKWebView* webView, int orientations, bool usingCustomClose);
  void openApp(ADKURL* url);
  void openEmailComposer(ADKURL* url);
  void openSmsComposer(ADKURL* url);
  void presentComposerController(app::ViewController* composer);
  bool isInAppStoreSupported() const { return true; }
  bool checkStateWithParamter(const void* parameter) const { return !viewController.expired() && parameter; }
  void didOpen();
  void didOpenInApp();
  void didOpenExternalApp();
  void composerDidFinish();

  Ref<ADKDelegateManager> delegateManager;
  WeakRef<app::ViewController> viewController;
  Ref<ADKURL> referringURL;
  WeakRef<ADKWebView> webView;
  WeakRef<ADKObjectPrivate> adController;
  bool didOpenAnotherApplication = false;
  WeakRef<ADKOpenerDelegate> delegate;
  // Whether the navigation being handled came from the user's own touch:
  // only then may a URL leave for another application.
  bool userActed = true;
};

}  // namespace cb
