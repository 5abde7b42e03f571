/*
 * Gives every ad page, web app and browser page its SDK behaviour. The state is kept in an
 * ADKWebViewPrivate companion stored in the utilities' side table under the view's address, and
 * every accessor goes through vars(). Loading HTML and accepted http loads register the view's URL
 * with the ad URL stash. Touches feed both the hidden impression-ticket gesture and the touched
 * flag that the delegates read to tell clicks from scripted loads. The gesture opens a
 * creative-info alert that can copy or report the ad. saveState and restoreState move an expanded
 * ad's view away and back again.
 */
#include "ads/web/ADKWebView.h"

#include <SDL.h>

#include "ads/core/ADKClickTracker.h"
#include "ads/core/ADKObjectPrivate.h"
#include "ads/core/ADKRequest.h"
#include "ads/foundation/ADKUtilities.h"
#include "ads/web/ADKNotification.h"
#include "platform/app/Screen.h"
#include "platform/foundation/Object.h"

namespace cb {

int ADKStatusBarOrientation() {
  // Judged from the screen's shape alone: 1280 by 720 gives landscape left (3), while a square or
  // tall screen gives portrait (1).
  CGRect b = app::Screen::main().bounds();
  return b.size.width > b.size.height ? kADKOrientationLandscapeLeft : kADKOrientationPortrait;
}

namespace {
std::string& pasteboardText() {
  // Allocated once and never freed, so the copy is still usable while statics are being destroyed
  // at exit.
  static auto* text = new std::string();
  return *text;
}
}  // namespace

void ADKPasteboard::setString(const std::string& text) {
  pasteboardText() = text;
  // The local copy is always written, so string() still has the text when no SDL window is up.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text.c_str());
}

std::string ADKPasteboard::string() {
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
    // SDL hands back an allocated copy, which must be released with SDL_free once it has been
    // copied into out.
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    SDL_free(t);
    return out;
  }
  // This is also reached when video is up but the system clipboard is empty.
  return pasteboardText();
}

ADKWebViewPrivate::~ADKWebViewPrivate() {
  // The stash holds one entry per view URL; it is removed here so that no entry points at a
  // destroyed view.
  if (url) ADKAdURLStash::remove(url);
  // A still-open alert must not call back into a view that is gone.
  if (alertView) alertView->setDelegate(nullptr);
}

void ADKWebViewPrivate::setURL(ADKURL* u, ADKStashedView* view) {
  // The old URL is removed before the new one is added, so the stash holds at most one entry per
  // view, even when the same URL is set again.
  if (url) ADKAdURLStash::remove(url);
  url = u;
  if (u) ADKAdURLStash::add(u, view);
}

ADKWebView* ADKWebView::webViewWithFrame(const CGRect& frame) {
  return createAutoreleased<ADKWebView>([&](ADKWebView* v) { return v->initWithFrame(frame); });
}

bool ADKWebView::initWithFrame(const CGRect& frame) {
  if (!ui::WebView::initWithFrame(frame)) return false;
  Ref<ADKWebViewPrivate> vars = adopt(new ADKWebViewPrivate());
  vars->gesture = createAutoreleased<ADKImpressionTicketGestureRecognizer>();
  vars->gestureDelegate = createAutoreleased<ADKUIWebViewGestureDelgate>();
  vars->showDebug = true;
  // The companion must be in the side table before reset(), because createGestureRecognizer reads
  // it through vars().
  ADKPrivateUtilities::setPrivateObject(vars, this);
  reset();
  return true;
}

ADKWebView::~ADKWebView() {
  setDelegate(nullptr);
  if (ADKWebViewPrivate* v = vars()) {
    // The gesture's action captures this, so it is cleared before the gesture can outlive the
    // view.
    if (v->gesture) v->gesture->action = nullptr;
    if (v->alertView) v->alertView->setDelegate(nullptr);
  }
  // Removed last, because the lines above still reach the companion through vars().
  ADKPrivateUtilities::removePrivateObjectForKey(this);
}

ADKWebViewPrivate* ADKWebView::vars() const {
  return static_cast<ADKWebViewPrivate*>(ADKPrivateUtilities::privateObjectForKey(this));
}

void ADKWebView::reset() {
  setClipsToBounds(true);
  setBackgroundColor(ui::Color::clear());
  createGestureRecognizer();
}

void ADKWebView::createGestureRecognizer() {
  ADKImpressionTicketGestureRecognizer* g = vars()->gesture;
  if (!g) return;
  // Captures the raw view pointer; the destructor clears this action.
  g->action = [this](ADKImpressionTicketGestureRecognizer* r) { handleGesture(r); };
}

void ADKWebView::loadHTMLString(const std::string& html, ADKURL* baseURL) {
  // Cleared so that notifyOfSdkEvent stays silent until the new page has finished loading.
  vars()->didReceiveLoadEvent = false;
  vars()->setURL(baseURL, this);
  // With no base URL, the platform receives an empty string.
  ui::WebView::loadHTMLString(html, baseURL ? baseURL->absoluteString() : std::string());
}

void ADKWebView::saveState() {
  ADKWebViewPrivate* v = vars();
  v->savedFrame = frame();
  v->savedSuperview = superview();
  // Stored as an Object so that the Ref keeps the delegate alive while the view is away from it.
  v->savedDelegate = dynamic_cast<Object*>(delegate());
  v->savedState = true;
}

void ADKWebView::restoreState() {
  ADKWebViewPrivate* v = vars();
  if (!v->savedState) return;
  // removeFromSuperview can drop the last outside reference, so the view is held here and by the
  // autorelease pool until this event ends.
  Ref<ADKWebView> keep(this);
  autoreleased(retain());  // alive until the end of this event
  removeFromSuperview();
  setFrame(v->savedFrame);
  // Each saved field is cleared after use, which releases the held superview and delegate and
  // makes a second restore a no-op.
  v->savedFrame = CGRectZero;
  if (v->savedSuperview) v->savedSuperview->addSubview(this);
  v->savedSuperview = nullptr;
  setDelegate(dynamic_cast<ui::WebViewDelegate*>(v->savedDelegate.get()));
  v->savedDelegate = nullptr;
  v->savedState = false;
}

void ADKWebView::notifyOfSdkEvent(const std::string& event) {
  // Events sent before the page's load event would reach no listener, so they are dropped.
  if (!didReceiveLoadEvent()) return;
  Dictionary* info = Dictionary::dictionary();
  info->setObject(String::string(ADKRequestPrivate::sdkVersion()), "version");
  info->setObject(String::string(ADKIdentifierUtilities::sharedInstance().deviceSubmodel()), "device");
  ADKNotificationCenter::postJSNotification(event, info, this);
}

void ADKWebView::setHtmlWindowWithOrientation(int orientation, bool fireEvent) {
  ADKWebViewPrivate* v = vars();
  // Orientations outside 1 to 4, or the same as the last one told, are ignored, so repeated calls
  // send no duplicate events.
  if (orientation < 1 || orientation > 4 || orientation == v->orientation) return;
  v->orientation = orientation;
  // Indexed by orientation code; slot 0 is never used because of the range check. Landscape left
  // (3) tells the page 90.
  static const int kAngles[] = {0, 0, 180, 90, -90};
  std::string script =
      "window.__defineGetter__('orientation',function(){return " + std::to_string(kAngles[orientation]) + ";});";
  // Without fireEvent, only the getter changes, for systems that dispatch orientationchange
  // themselves.
  if (fireEvent)
    script +=
        "(function(){var event = document.createEvent('Events');event.initEvent('orientationchange', true, "
        "false);window.dispatchEvent(event);})();";
  stringByEvaluatingJavaScript(script);
}

void ADKWebView::handleGesture(ADKImpressionTicketGestureRecognizer*) {
  ADKWebViewPrivate* v = vars();
  // With no dialog text, the alert shows the fixed message and only an OK button.
  const std::string message = v->adDebugDialog ? *v->adDebugDialog : kNoCreativeInfoMessage;
  // showDebug turns the gesture into a no-op.
  if (!v->showDebug) return;
  std::vector<std::string> others;
  if (v->adDebugDialog) others = {"Copy", "Report"};
  // The alert is kept in the companion so that both destructors can detach it from this view.
  v->alertView = app::AlertView::alertWithTitle("Creative Info", message, this, "OK", others);
  v->alertView->show();
}

void ADKWebView::alertViewClickedButtonAtIndex(app::AlertView*, int buttonIndex) {
  // Button indexes follow the alert's order: 0 is OK, 1 is Copy and 2 is Report. Nothing happens
  // without text.
  const auto& text = vars()->adDebugDialog;
  if (!text || text->empty()) return;
  if (buttonIndex == 1) ADKPasteboard::setString(*text);
  if (buttonIndex == 2) reportBadAd(*text);
}

void ADKWebView::reportBadAd(const std::string& text) { ADKBadAdUtil::sharedInstance()->reportBadAd(&text); }

ADKStashedView::Kind ADKWebView::stashedViewKind() const {
  ADKObjectPrivate* object = adObject.get();
  // A page with no living ad object or ad type counts as Other.
  if (!object || !object->adType()) return Kind::Other;
  return object->adType()->isInterstitial() ? Kind::Interstitial : Kind::Banner;
}

void ADKWebView::markMRAID() {
  if (ADKObjectPrivate* object = adObject.get()) object->setIsMRAID(true);
}

void ADKWebView::touchesBegan(const ui::TouchSet& touches) {
  // This flag is what ADKWebViewDelegate::isUserAction and the banner's isClick read.
  vars()->touched = true;
  // Counts fingers still down: two touches beginning give 2, and one of them ending leaves 1.
  touchesDown_ += static_cast<int>(touches.size());
  vars()->gesture->touchesBegan(static_cast<int>(touches.size()), touchesDown_);
  ui::WebView::touchesBegan(touches);
}

void ADKWebView::touchesMoved(const ui::TouchSet& touches) {
  if (!touches.empty())
    vars()->gesture->touchesMoved(touches.front()->locationInView(this), touches.front()->previousLocationInView(this));
  ui::WebView::touchesMoved(touches);
}

void ADKWebView::touchesEnded(const ui::TouchSet& touches) {
  // Clamped at 0, so extra or unmatched end events cannot drive the count negative.
  touchesDown_ = std::max(0, touchesDown_ - static_cast<int>(touches.size()));
  vars()->gesture->touchesEnded(touchesDown_);
  ui::WebView::touchesEnded(touches);
}

void ADKWebView::touchesCancelled(const ui::TouchSet& touches) {
  touchesDown_ = std::max(0, touchesDown_ - static_cast<int>(touches.size()));
  vars()->gesture->touchesCancelled();
  ui::WebView::touchesCancelled(touches);
}

}  // namespace cb
