// The web view of every ad page, web app and the in-app browser: the
// platform web view with the SDK's settings, the orientation the page is
// told, a saved placement for expanded ads, the hidden impression-ticket
// gesture with its creative-information dialog, and the touch flag that
// tells clicks from scripted navigations. Its state lives in a companion
// object in the SDK's side table.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ads/core/ADKCachedFile.h"
#include "ads/web/ADKGesture.h"
#include "platform/app/AlertView.h"
#include "platform/ui/web/WebView.h"

namespace cb {

class ADKObjectPrivate;

// Interface orientations as the page is told them.
enum ADKInterfaceOrientation {
  kADKOrientationPortrait = 1,
  kADKOrientationPortraitUpsideDown = 2,
  kADKOrientationLandscapeLeft = 3,
  kADKOrientationLandscapeRight = 4,
};
// The status bar's orientation: landscape left when the screen is wider than high.
int ADKStatusBarOrientation();

// The general pasteboard: SDL's clipboard when a window is up, else kept here.
class ADKPasteboard {
 public:
  static void setString(const std::string& text);
  static std::string string();
};

class ADKWebViewPrivate : public Object {
  CB_OBJECT(ADKWebViewPrivate)
 public:
  ~ADKWebViewPrivate() override;
  void setURL(ADKURL* url, ADKStashedView* view);

  bool touched = false;
  int orientation = 0;
  bool savedState = false;
  CGRect savedFrame;
  Ref<ui::View> savedSuperview;
  Ref<Object> savedDelegate;  // the saved delegate's object, kept while saved
  Ref<ADKUIWebViewGestureDelgate> gestureDelegate;
  Ref<ADKImpressionTicketGestureRecognizer> gesture;
  std::optional<std::string> adDebugDialog;
  Ref<app::AlertView> alertView;
  bool showDebug = true;
  Ref<ADKURL> url;
  bool didReceiveLoadEvent = false;
};

class ADKWebView : public ui::WebView, public app::AlertViewDelegate, public ADKStashedView {
  CB_OBJECT(ADKWebView)
 public:
  static constexpr const char* kNoCreativeInfoMessage = "Creative information is not available";

  static ADKWebView* webViewWithFrame(const CGRect& frame);
  bool initWithFrame(const CGRect& frame) override;
  ~ADKWebView() override;
  ADKWebViewPrivate* vars() const;

  void reset();
  void createGestureRecognizer();
  using ui::WebView::loadHTMLString;
  void loadHTMLString(const std::string& html, ADKURL* baseURL);
  // The delegate with the object that keeps it alive while saved.
  void saveState();
  void restoreState();
  void notifyOfSdkEvent(const std::string& event);
  void setHtmlWindowWithOrientation(int orientation, bool fireEvent);
  void forceRotateToOrientation(int orientation) { setHtmlWindowWithOrientation(orientation, true); }
  // Newer systems fire the page's event themselves.
  void didRotateToOrientation(int orientation) { setHtmlWindowWithOrientation(orientation, false); }
  void handleGesture(ADKImpressionTicketGestureRecognizer* gesture);
  void alertViewClickedButtonAtIndex(app::AlertView* alert, int buttonIndex) override;
  void reportBadAd(const std::string& text);

  bool touched() const { return vars()->touched; }
  void setTouched(bool t) { vars()->touched = t; }
  const std::optional<std::string>& adDebugDialog() const { return vars()->adDebugDialog; }
  void setAdDebugDialog(const std::optional<std::string>& text) { vars()->adDebugDialog = text; }
  bool showDebug() const { return vars()->showDebug; }
  void setShowDebug(bool v) { vars()->showDebug = v; }
  bool didReceiveLoadEvent() const { return vars()->didReceiveLoadEvent; }
  void setDidReceiveLoadEvent(bool v) { vars()->didReceiveLoadEvent = v; }
  ADKURL* url() const { return vars()->url.get(); }
  // The URL of the page shown, without going through the companion.
  std::string currentRequestURL() { return content().currentURL(); }

  // The ad object whose page this is (not retained), for the rich-media
  // script's choice and its mark.
  WeakRef<ADKObjectPrivate> adObject;
  Kind stashedViewKind() const override;
  void markMRAID() override;

  void touchesBegan(const ui::TouchSet& touches) override;
  void touchesMoved(const ui::TouchSet& touches) override;
  void touchesEnded(const ui::TouchSet& touches) override;
  void touchesCancelled(const ui::TouchSet& touches) override;

 private:
  int touchesDown_ = 0;
};

}  // namespace cb
