// Finds a playable stream for a page of the video site: downloads the
// mobile watch page, cuts out the JSON the page embeds in a script string,
// unescapes it, reads the list of stream formats and picks one by quality.
// Main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "social/SocialError.h"
#include "social/URLConnection.h"

namespace cb {

class UloVideoExtractor;

class UloVideoExtractorDelegate {
 public:
  virtual ~UloVideoExtractorDelegate() = default;
  virtual void videoExtractorDidSuccessfullyExtractVideoURL(UloVideoExtractor* extractor, const std::string& url) = 0;
  virtual void videoExtractorFailedExtractingVideoURLWithError(UloVideoExtractor* extractor, SocialError* error) = 0;
};

inline constexpr const char* kUloVideoExtractorErrorDomain = "UloVideoExtractorErrorDomain";

class UloVideoExtractor : public Object {
  CB_OBJECT(UloVideoExtractor)
 public:
  enum Quality : int { kQualityLast = 0, kQualitySecond = 1, kQualityFirst = 2 };
  enum ErrorCode : long { kErrorDownload = 1, kErrorNoStreamURL = 2, kErrorNoJSON = 3 };
  static constexpr const char* kUserAgent =
      "Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) Version/5.1 "
      "Mobile/9A334 Safari/7534.48.3";

  using CompletionBlock = std::function<void(const std::string* url, SocialError* error)>;

  static UloVideoExtractor* extractorWithURL(const std::string& url, int quality);
  bool initWithURL(const std::string& url, int quality);
  ~UloVideoExtractor() override;

  UloVideoExtractorDelegate* delegate() const { return delegate_; }
  void setDelegate(UloVideoExtractorDelegate* delegate) { delegate_ = delegate; }
  int quality() const { return quality_; }
  const std::string& videoURL() const { return videoURL_; }
  const std::string& extractedURL() const { return extractedURL_; }
  bool isExtracting() const { return connection_ != nullptr; }

  void startExtracting();
  void stopExtracting();
  void extractVideoURLWithCompletionBlock(CompletionBlock block);

  // The stream address in a page's text, or "" with `error` set.
  std::string extractVideoURLFromFile(std::string_view html, Ref<SocialError>* error) const;

  // The script string's body as its text: \u escapes, escaped quotation marks.
  static bool unescapeScriptString(std::string_view text, std::string& out);

 private:
  void closeConnection();
  void didSuccessfullyExtractVideoURL(const std::string& url);
  void failedExtractingVideoURLWithError(SocialError* error);
  void connectionDidFinishLoading(Data* data);
  void connectionDidFail(SocialError* error);

  UloVideoExtractorDelegate* delegate_ = nullptr;  // not retained
  URLConnection* connection_ = nullptr;            // the load holds it
  Ref<Data> buffer_;
  std::string videoURL_;
  std::string extractedURL_;
  int quality_ = kQualityFirst;
  CompletionBlock completionBlock_;
};

}  // namespace cb
