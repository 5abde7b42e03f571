// Remote files of ads kept local or redirected: one file mirrored in the
// caches folder and kept fresh with conditional requests; the rich-media
// script interceptor; and the table from ad-page address to the view that
// shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/foundation/ADKError.h"
#include "ads/foundation/ADKURL.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace ui {
class Image;
}

class ADKCachedFile;
struct HttpResponse;

class ADKCachedFileDelegate {
 public:
  virtual ~ADKCachedFileDelegate() = default;
  // An error refuses the redirect; nullptr follows it.
  virtual ADKError* cachedFileShouldRedirectToURL(ADKCachedFile* file, ADKURL* url) = 0;
  virtual void cachedFileDownloadDidEnd(ADKCachedFile* file) = 0;
  virtual void cachedFileDownloadDidFail(ADKCachedFile* file, ADKError* error) = 0;
};

class ADKCachedFile : public Object {
  CB_OBJECT(ADKCachedFile)
 public:
  static ADKCachedFile* cachedFileWithURL(ADKCachedFileDelegate* delegate, ADKURL* url);
  bool initWithDelegate(ADKCachedFileDelegate* delegate, ADKURL* url);
  ~ADKCachedFile() override;

  void validate() { beginFetch(false); }
  void validateWithCacheBuster() { beginFetch(true); }
  void validateWithDelegate(ADKCachedFileDelegate* delegate, ADKURL* url);
  void cancel() { cleanUpConnection(); }
  void invalidate();
  void clear();

  Data* contentAsData() const;
  std::optional<std::string> contentAsString() const;
  bool fileExists() const;
  // The file's modification time as HTTP date text; nullopt when it cannot be read.
  std::optional<std::string> fileModificationDate() const;
  // The file as a picture (nullptr when missing or not one); "@2x" names give scale 2.
  ui::Image* contentAsImage() const;
  // The scale an image from this file has: 2 for "@2x" names.
  float contentImageScale() const;

  ADKCachedFileDelegate* delegate() const { return delegate_; }
  void setDelegate(ADKCachedFileDelegate* d) { delegate_ = d; }
  ADKURL* sourceURL() const { return sourceURL_.get(); }
  std::string filePath();
  ADKURL* httpDestinationURL() const { return httpDestinationURL_.get(); }
  int httpStatusCode() const { return httpStatusCode_; }
  const ADKHeaderFields& httpHeaders() const { return httpHeaders_; }
  bool isFetching() const { return fetching_; }
  // A ping only needs its answer: the body is dropped, never written.
  void setKeepsBody(bool keeps) { keepsBody_ = keeps; }
  Ref<Object> userInfo;

  std::string description() const override;

 private:
  void beginFetch(bool cacheBuster);
  void send(ADKURL* url, bool cacheBuster);
  void handle(uint64_t generation, const HttpResponse& response);
  void saveDataToFile(const std::vector<uint8_t>& body);
  void cleanUpConnection();
  void reportFailure(ADKError* error);

  ADKCachedFileDelegate* delegate_ = nullptr;
  Ref<ADKURL> sourceURL_;
  std::string filePath_;
  bool fetching_ = false;
  bool keepsBody_ = true;
  uint64_t generation_ = 0;
  uint64_t transferId_ = 0;
  std::optional<std::string> receivedModificationDate_;
  Ref<ADKURL> httpDestinationURL_;
  int httpStatusCode_ = 0;
  ADKHeaderFields httpHeaders_;
  int redirects_ = 0;
};

// Who asks for "mraid.js": a page's view and the kind of ad it shows.
class ADKStashedView {
 public:
  virtual ~ADKStashedView() = default;
  enum class Kind { Banner, Interstitial, Other };
  virtual Kind stashedViewKind() const = 0;
  // Told when its page is given the rich-media script.
  virtual void markMRAID() {}
};

class ADKAdURLStash {
 public:
  static ADKURL* canonicalURLForURL(const ADKURL* url);
  static void add(const ADKURL* url, ADKStashedView* view);
  static void remove(const ADKURL* url);
  static ADKStashedView* viewForURL(const ADKURL* url);
  static size_t count();
};

class ADKMRAIDInterceptor {
 public:
  // Registering with the web view's loader goes with the flag.
  static void allow();
  static void disallow();
  static bool isAllowed();
  // Only http(s) addresses on the ad service's hosts are taken; anything else is refused.
  static bool setBannerImplementationPath(const std::string* address);
  static bool setInterstitialImplementationPath(const std::string* address);
  static bool setExpandedBannerImplementationPath(const std::string* address);
  static std::string bannerImplementationPath();
  static std::string interstitialImplementationPath();
  static std::string expandedBannerImplementationPath();
  static void resetToDefaultPaths();

  static std::optional<std::string> refererURLFromRequest(const ADKHeaderFields& headers);
  static bool shouldRedirectForMRAID(const ADKURL* url);
  // Whether a page's request is answered here.
  static bool canInitWithRequest(const ADKURL* url, const ADKHeaderFields& headers);

  // The two halves of answering a page's loader without blocking it: the
  // script for the asking page (marking its view; "" when none) and reading
  // it on another thread (`done` runs there, with nullopt when it failed;
  // the loader's answer is then an error).
  static std::string scriptAddressForRequest(const ADKHeaderFields& headers);
  static void readScript(const std::string& address, std::function<void(std::optional<std::vector<uint8_t>>)> done);
  // The reader of the script address; the default fetches over HTTP(S).
  static void setScriptReader(std::function<std::optional<std::vector<uint8_t>>(const std::string&)> reader);
};

}  // namespace cb
