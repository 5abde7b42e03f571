/*
 * Downloads the page at videoURL_ through one URLConnection and accepts the body only when it is
 * non-empty valid UTF-8. It then cuts out the text between the bootstrap marker and the end
 * marker, unescapes it into JSON, decodes that and reads content.player_data.fmt_stream_map,
 * picking one entry's "url" by quality_. The connection's blocks hold the extractor alive, while
 * connection_ is a plain pointer cleared when the load ends or closeConnection cancels it. Each
 * outcome goes first to the delegate and then to the completion block, carrying either the URL or
 * an error.
 */
#include "social/UloVideoExtractor.h"

#include "platform/foundation/UTF8.h"
#include "social/JSONDecoder.h"

namespace cb {

namespace {

// The marker ends with the prefix the page puts in front of the JSON inside its script string, so
// the cut starts right after it: in `bootstrap_data = ")]}'{"content":...}";` the start lands on
// the `{`.
constexpr std::string_view kStartMarker = "bootstrap_data = \")]}'";
// Same marker without spaces around "="; it is searched only when the spaced form is absent.
constexpr std::string_view kStartMarkerTight = "bootstrap_data=\")]}'";
// The end marker's own "}" is left out of the cut, so extractVideoURLFromFile appends one "}"
// back.
constexpr std::string_view kEndMarker = "}\";";

// Any code other than the download and stream codes, kErrorNoJSON included, gets the JSON message.
const char* messageFor(long code) {
  switch (code) {
    case UloVideoExtractor::kErrorDownload: return "Couldn't download the HTML source code. URL might be invalid.";
    case UloVideoExtractor::kErrorNoStreamURL: return "Couldn't find the stream URL.";
    default: return "The JSON data could not be found.";
  }
}

SocialError* extractorError(long code) {
  return SocialError::errorWithDomain(kUloVideoExtractorErrorDomain, code, messageFor(code));
}

// Replaces left to right without overlap; scanning resumes after each match, so inserted text is
// never searched again.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t at = 0;
  for (size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(s, at, hit - at);
    out.append(to);
  }
  out.append(s, at, std::string::npos);
  return out;
}

// Strict check that rejects truncated sequences, bad continuation bytes, overlong forms, values
// past U+10FFFF and encoded surrogates.
bool isUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the number of continuation bytes; a stray continuation byte (0x80–0xBF)
    // or 0xF8 and above gives -1.
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence needs `extra` bytes after i; lead 0xE2 as the second-to-last byte leaves size - i
    // = 2 <= 2, so it is truncated.
    if (extra < 0 || s.size() - i <= static_cast<size_t>(extra)) return false;
    // 0x3F >> extra keeps the 5, 4 or 3 payload bits of a 2-, 3- or 4-byte lead.
    uint32_t cp = extra ? c & (0x3F >> extra) : c;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest value each length may encode; anything lower is overlong, e.g. C0 80 decodes to
    // 0, below 0x80.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

bool isHighSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool isLowSurrogate(uint32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to four hex digits at `i`; the count read.
int readHex4(std::string_view text, size_t& i, uint32_t& cp) {
  // i is advanced past every digit read, so the caller continues right after them.
  cp = 0;
  int digits = 0;
  // Stops at four digits, the end of the text or the first non-hex character: "\U4z" reads one
  // digit, cp = 4.
  for (; digits < 4 && i < text.size() && hexValue(text[i]) >= 0; ++digits, ++i)
    cp = (cp << 4) | static_cast<uint32_t>(hexValue(text[i]));
  return digits;
}

// An old-style property-list string in quotation marks: \\ \" \n \t \r \a
// \b \f \v, \Uxxxx (up to four hex digits), \ooo octal; any other escaped
// character stands for itself. False when it is not one whole string.
bool readQuotedPlistString(std::string_view text, std::string& out) {
  // The text must open with a quotation mark, and the closing one must be its last character.
  if (text.size() < 2 || text.front() != '"') return false;
  out.clear();
  size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    // An unescaped quotation mark ends the string; trailing text after it makes the whole read
    // fail.
    if (c == '"') return i + 1 == text.size();
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    // A backslash as the last character cannot be completed.
    if (++i >= text.size()) return false;
    const char e = text[i++];
    switch (e) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      case 'U': {
        uint32_t cp = 0;
        // "\U" followed by no hex digit stands for a plain 'U'.
        if (readHex4(text, i, cp) == 0) {
          out.push_back('U');
          break;
        }
        // Characters beyond the first plane come as a pair of escapes; a
        // surrogate on its own has no UTF-8 form.
        if (isHighSurrogate(cp)) {
          size_t next = i + 2;
          uint32_t low = 0;
          // The low half must follow at once as "\U" with exactly four digits: \UD83D\UDE00 gives
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (text.substr(i, 2) == "\\U" && readHex4(text, next, low) == 4 && isLowSurrogate(low)) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i = next;
          } else {
            // The unpaired high half becomes U+FFFD, and the text after it is read normally.
            cp = kReplacementCharacter;
          }
        } else if (isLowSurrogate(cp)) {
          cp = kReplacementCharacter;
        }
        appendUTF8(out, cp);
        break;
      }
      default:
        // Up to three octal digits; the value is cut to one byte, so \777 (511) yields 0xFF.
        if (e >= '0' && e <= '7') {
          uint32_t v = static_cast<uint32_t>(e - '0');
          for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i)
            v = v * 8 + static_cast<uint32_t>(text[i] - '0');
          out.push_back(static_cast<char>(v & 0xFF));
        } else {
          out.push_back(e);
        }
        break;
    }
  }
  // The text ended before a closing quotation mark.
  return false;
}

}  // namespace

UloVideoExtractor* UloVideoExtractor::extractorWithURL(const std::string& url, int quality) {
  // adopt holds the single reference; detach hands it to autorelease, so the caller receives an
  // autoreleased object.
  Ref<UloVideoExtractor> e = adopt(new UloVideoExtractor());
  if (!e->initWithURL(url, quality)) return nullptr;
  return static_cast<UloVideoExtractor*>(e.detach()->autorelease());
}

bool UloVideoExtractor::initWithURL(const std::string& url, int quality) {
  videoURL_ = url;
  quality_ = quality;
  return true;
}

UloVideoExtractor::~UloVideoExtractor() {
  // Delegate and block are dropped before the connection is cancelled, so teardown reports to
  // neither.
  delegate_ = nullptr;
  completionBlock_ = nullptr;
  closeConnection();
}

void UloVideoExtractor::startExtracting() {
  // A page kept with a URL found means extraction is done; nothing is loaded again and no callback
  // runs.
  if (buffer_ && !extractedURL_.empty()) return;
  // A set connection_ means a load is still in flight.
  if (connection_) return;  // one page at a time
  URLRequest* request = URLRequest::requestWithURL(videoURL_);
  request->setValueForHTTPHeaderField(kUserAgent, "User-Agent");
  Ref<URLConnection> connection = adopt(new URLConnection());
  // The load holds the extractor until it ends or is cancelled.
  Ref<UloVideoExtractor> self(this);
  connection->initWithRequest(
      request, [self](Data* data, URLResponse*) { self->connectionDidFinishLoading(data); },
      [self](SocialError* error) { self->connectionDidFail(error); }, nullptr, nullptr);
  // The connection keeps itself alive until its last block, so the plain pointer stays valid after
  // the local Ref goes.
  connection_ = connection.get();
  connection->start();
}

void UloVideoExtractor::stopExtracting() { closeConnection(); }

// Replaces any earlier block; during a load already running, the new block receives that load's
// result.
void UloVideoExtractor::extractVideoURLWithCompletionBlock(CompletionBlock block) {
  completionBlock_ = std::move(block);
  startExtracting();
}

void UloVideoExtractor::closeConnection() {
  if (connection_) connection_->cancel();
  connection_ = nullptr;
  buffer_ = nullptr;
}

void UloVideoExtractor::connectionDidFinishLoading(Data* data) {
  // Cleared on every failure path below, so the next startExtracting downloads again.
  buffer_ = Ref<Data>(data);
  const std::string_view text =
      data ? std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string_view();
  const std::string page(text);
  // Cleared before reporting, so a callback may start a new extraction.
  connection_ = nullptr;
  // The HTTP status is not checked; an empty or non-UTF-8 body counts as a download failure.
  if (page.empty() || !isUTF8(page)) {
    buffer_ = nullptr;
    failedExtractingVideoURLWithError(extractorError(kErrorDownload));
    return;
  }
  Ref<SocialError> error;
  std::string url = extractVideoURLFromFile(page, &error);
  if (error) {
    buffer_ = nullptr;
    failedExtractingVideoURLWithError(error.get());
    return;
  }
  extractedURL_ = url;
  didSuccessfullyExtractVideoURL(url);
}

void UloVideoExtractor::connectionDidFail(SocialError* error) {
  // Also clears buffer_, so a later start fetches the page afresh.
  closeConnection();
  failedExtractingVideoURLWithError(error);
}

void UloVideoExtractor::didSuccessfullyExtractVideoURL(const std::string& url) {
  // The delegate or block may drop the last outside reference; keep holds the extractor until both
  // calls return.
  Ref<UloVideoExtractor> keep(this);
  if (delegate_) delegate_->videoExtractorDidSuccessfullyExtractVideoURL(this, url);
  // The pointer is valid only during the call.
  if (completionBlock_) completionBlock_(&url, nullptr);
}

void UloVideoExtractor::failedExtractingVideoURLWithError(SocialError* error) {
  Ref<UloVideoExtractor> keep(this);
  if (delegate_) delegate_->videoExtractorFailedExtractingVideoURLWithError(this, error);
  if (completionBlock_) completionBlock_(nullptr, error);
}

bool UloVideoExtractor::unescapeScriptString(std::string_view text, std::string& out) {
  std::string s = replaceAll(std::string(text), "\\u", "\\U");
  s = replaceAll(s, "\"", "\\\"");
  s = replaceAll(s, "\\\\\"", "\\\"");
  if (!readQuotedPlistString("\"" + s + "\"", out)) return false;
  out = replaceAll(out, "\\U", "\\u");
  return true;
}

std::string UloVideoExtractor::extractVideoURLFromFile(std::string_view html, Ref<SocialError>* error) const {
  auto fail = [&](SocialError* e) {
    if (error) *error = Ref<SocialError>(e);
    return std::string();
  };
  size_t start = html.find(kStartMarker);
  size_t markerLength = kStartMarker.size();
  if (start == std::string_view::npos) {
    start = html.find(kStartMarkerTight);
    markerLength = kStartMarkerTight.size();
  }
  if (start == std::string_view::npos) return fail(extractorError(kErrorNoJSON));
  start += markerLength;
  const size_t end = html.find(kEndMarker, start);
  if (end == std::string_view::npos) return fail(extractorError(kErrorNoJSON));
  // Puts back the "}" that the end marker consumed.
  const std::string embedded = std::string(html.substr(start, end - start)) + "}";

  std::string json;
  if (!unescapeScriptString(embedded, json)) return fail(extractorError(kErrorNoJSON));
  JKError parseError;
  Object* root = JSONDecoder().objectWithUTF8String(json.data(), json.size(), &parseError);
  if (!root) {
    // A decoder failure keeps the decoder's own domain, code and message.
    return fail(SocialError::errorWithDomain(parseError.domain, parseError.code, parseError.localizedDescription));
  }
  auto member = [](Object* o, const char* key) -> Object* {
    auto* d = dynamic_cast<JKDictionary*>(o);
    return d ? d->objectForKey(key) : nullptr;
  };
  // A missing key or a wrong type at any step yields null through `member`, reported as no stream
  // URL.
  auto* streams = dynamic_cast<JKArray*>(member(member(member(root, "content"), "player_data"), "fmt_stream_map"));
  if (!streams || streams->count() == 0) return fail(extractorError(kErrorNoStreamURL));
  // With three streams, kQualityLast (and any unknown value) picks 2, kQualitySecond picks 1,
  // kQualityFirst picks 0; with one stream, kQualitySecond falls back to 0.
  size_t index = streams->count() - 1;
  if (quality_ == kQualityFirst) index = 0;
  if (quality_ == kQualitySecond) index = streams->count() > 1 ? 1 : 0;
  auto* url = dynamic_cast<String*>(member(streams->objectAtIndex(index), "url"));
  if (!url || url->str().empty()) return fail(extractorError(kErrorNoStreamURL));
  // Cleared on success, since the caller's Ref may already hold an error.
  if (error) *error = nullptr;
  return url->str();
}

}  // namespace cb
