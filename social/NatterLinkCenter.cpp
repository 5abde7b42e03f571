/*
 * Builds query-string links for the messenger's two schemes and hands them to the shared link
 * opener. Each open method first checks its required arguments, then collects parameters in a
 * dictionary: the messenger ones through linkParams, the story ones inline. Nested metadata is
 * turned into a JSON string and stored as one parameter. openWithParams adds the scheme's apiver
 * and calls URLStringForParameters, which percent-escapes each value through escape; keys are
 * written as they are.
 */
#include "social/NatterLinkCenter.h"

#include "platform/ui/LinkOpener.h"
#include "social/JSONSerializer.h"

namespace cb {

namespace {

// The RFC 3986 unreserved set; escape copies these bytes through unchanged and encodes every other
// byte.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Turns a key or value into text: a String gives its own characters, any other object its
// description, and nullptr an empty string, so a null value yields "key=".
std::string text(Object* o) {
  if (auto* s = dynamic_cast<String*>(o)) return s->str();
  return o ? o->description() : std::string();
}

// The parameters both messenger links carry.
Dictionary* linkParams(String* url, String* message, String* appVersion, String* appBundleID, String* appName,
                       const char* type) {
  // The type argument tells the two messenger links apart: "link" for a plain URL share, "app" for
  // an application link with metainfo.
  Dictionary* params = Dictionary::dictionary();
  params->setObject(url, "url");
  params->setObject(message, "msg");
  params->setObject(appVersion, "appver");
  params->setObject(appBundleID, "appid");
  params->setObject(appName, "appname");
  params->setObject(String::string(type), "type");
  return params;
}

// Anything that is neither an Array nor a Dictionary, nullptr included, counts as empty, so
// openStoryLinkWithPost leaves urlinfo out for it.
size_t countOf(Object* collection) {
  if (auto* a = dynamic_cast<Array*>(collection)) return a->count();
  if (auto* d = dynamic_cast<Dictionary*>(collection)) return d->count();
  return 0;
}

}  // namespace

// Works byte by byte, so multibyte UTF-8 is encoded one byte at a time: a space becomes "%20" and
// "é" (0xC3 0xA9) becomes "%C3%A9". The reserve covers the worst case, where every byte takes
// three characters.
std::string NatterLinkCenter::escape(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The high nibble comes first. For 0xC3, c >> 4 is 12, giving 'C', and c & 15 is 3, giving
      // '3'.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string NatterLinkCenter::URLStringForParameters(Dictionary* params, const std::string& base) {
  std::string query;
  if (params) {
    for (const Dictionary::Entry& e : *params) {
      if (!query.empty()) query.push_back('&');
      query += text(e.key.get()) + "=" + escape(text(e.value.get()));
    }
  }
  return base + "?" + query;
}

std::string NatterLinkCenter::natterLinkURLStringForParameters(Dictionary* params) {
  return URLStringForParameters(params, kNatterLinkBase);
}

std::string NatterLinkCenter::storyLinkURLStringForParameters(Dictionary* params) {
  return URLStringForParameters(params, kStoryLinkBase);
}

bool NatterLinkCenter::canOpenNatterLink() { return ui::LinkOpener::shared().canOpenURL(kNatterLinkBase); }

bool NatterLinkCenter::canOpenStoryLink() { return ui::LinkOpener::shared().canOpenURL(kStoryLinkBase); }

bool NatterLinkCenter::openWithParams(Dictionary* params, const char* apiVersion, const char* base) {
  // Works on a separate dictionary built from params, so setting apiver replaces any apiver the
  // caller supplied with the scheme's own version.
  Dictionary* all = params ? Dictionary::dictionaryWithDictionary(params) : Dictionary::dictionary();
  all->setObject(String::string(apiVersion), "apiver");
  return ui::LinkOpener::shared().openURL(URLStringForParameters(all, base));
}

bool NatterLinkCenter::openNatterLinkWithParams(Dictionary* params) {
  return openWithParams(params, kNatterLinkApiVersion, kNatterLinkBase);
}

bool NatterLinkCenter::openStoryLinkWithParams(Dictionary* params) {
  return openWithParams(params, kStoryLinkApiVersion, kStoryLinkBase);
}

bool NatterLinkCenter::openNatterLinkWithURL(String* url, String* appVersion, String* appBundleID, String* appName,
                                             String* message) {
  // Every argument is required; one nullptr returns false without building or opening anything.
  if (!url || !appVersion || !appBundleID || !appName || !message) return false;
  return openNatterLinkWithParams(linkParams(url, message, appVersion, appBundleID, appName, "link"));
}

bool NatterLinkCenter::openNatterAppLinkWithMessage(String* message, String* url, String* appBundleID,
                                                    String* appVersion, String* appName, Array* metaInfoArray) {
  // An empty metaInfoArray is refused like a missing one, so an application link always carries
  // metainfo.
  if (!message || !url || !appBundleID || !appVersion || !appName || !metaInfoArray || metaInfoArray->count() == 0)
    return false;
  // The array is wrapped under a "metainfo" key before serializing, so the parameter value is a
  // JSON object such as {"metainfo":[...]}, which is then percent-escaped into the query.
  Dictionary* meta = Dictionary::dictionary();
  meta->setObject(metaInfoArray, "metainfo");
  String* json = JSONString(meta);
  // If serialization fails (for example, the array holds an object the serializer refuses),
  // nothing is opened and the caller gets false.
  if (!json) return false;
  Dictionary* params = linkParams(url, message, appVersion, appBundleID, appName, "app");
  params->setObject(json, "metainfo");
  return openNatterLinkWithParams(params);
}

bool NatterLinkCenter::openStoryLinkWithPost(String* post, String* appBundleID, String* appVersion, String* appName,
                                             Object* urlInfo) {
  if (!post || !appBundleID || !appVersion || !appName) return false;
  Dictionary* params = Dictionary::dictionary();
  params->setObject(post, "post");
  params->setObject(appBundleID, "appid");
  params->setObject(appVersion, "appver");
  params->setObject(appName, "appname");
  // Only a non-empty Array or Dictionary is serialized; as with metainfo, a serialization failure
  // returns false instead of opening the link without urlinfo.
  if (countOf(urlInfo) > 0) {
    String* json = JSONString(urlInfo);
    if (!json) return false;
    params->setObject(json, "urlinfo");
  }
  return openStoryLinkWithParams(params);
}

}  // namespace cb
