/*
 * Holds the shared helpers. These are a UTF-8 structure check, JSON text in and out through a
 * fresh codec per call, the publisher log with its optional checker, float and MD5 texts, a
 * process-wide side table that keeps companion objects alive against a key's address, and C-string
 * helpers that copy a string's bytes and later zero them. The side table and the log checker are
 * the only shared state. The table is guarded by a mutex and the checker pointer is atomic.
 */
#include "ads/foundation/ADKUtilities.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "ads/foundation/ADKStringEncoding.h"
#include "ads/foundation/ADKTarnJSON.h"
#include "platform/services/Crypto.h"

namespace cb {

bool ADKMacros::isUTF8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte sets the sequence length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
    // gives 4. For example 0xC3 shifted right by 5 is 6, so two bytes. A stray continuation byte,
    // or a sequence cut off by the end, gives false.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (!len || i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

namespace {

std::atomic<ADKLogChecker*> gLogChecker{nullptr};

// Each call gets a new codec with default settings, so no parse or write shares the codec's depth
// and cursor state with another.
ADK_TarnJSON* newCodec() { return createAutoreleased<ADK_TarnJSON>(); }

String* jsonify(const Object* o) {
  if (!o) return nullptr;
  Ref<ADKError> error;
  String* s = newCodec()->stringWithObject(o, &error);
  // For non-null input a codec error or a missing result becomes an empty string, never nullptr.
  if (error || !s) return String::string("");
  return s;
}

template <class T>
T* readJson(const String* text) {
  if (!text) return nullptr;
  Ref<ADKError> error;
  Object* o = newCodec()->objectWithString(text, &error);
  if (error) return nullptr;
  // The codec is called without scalars allowed, and dynamic_cast gives nullptr when the top level
  // is the other collection kind.
  return dynamic_cast<T*>(o);
}

}  // namespace

String* ADKMacros::jsonifyDictionary(const Dictionary* dict) { return jsonify(dict); }
String* ADKMacros::jsonifyArray(const Array* array) { return jsonify(array); }
Dictionary* ADKMacros::readJsonIntoDictionary(const String* text) { return readJson<Dictionary>(text); }
Array* ADKMacros::readJsonIntoArray(const String* text) { return readJson<Array>(text); }

void ADKMacros::pubLog(const std::string& text) {
  // The checker sees the bare text, without the "<AdKit>" prefix, and sees it before the line is
  // written.
  if (ADKLogChecker* checker = gLogChecker.load()) checker->message(text);
  std::fprintf(stderr, "<AdKit> %s\n", text.c_str());
}

void ADKMacros::setLogChecker(ADKLogChecker* checker) { gLogChecker.store(checker); }

std::string ADKNumberUtilities::stringWithFloat(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
  std::string s = buf;
  // Trimming only runs when there is a decimal point, so an integer's own zeros stay. 1.5f prints
  // "1.500000" and becomes "1.5"; 100.0f prints "100.000000" and becomes "100".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string ADKNumberUtilities::md5OfString(const std::string& text) {
  auto digest = crypto::md5(text.data(), text.size());
  std::string out;
  char hex[3];
  for (uint8_t b : digest) {
    // Each digest byte becomes two lower-case hex digits; hex holds those two and the terminator.
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

namespace {
struct SideTable {
  std::mutex mutex;
  std::unordered_map<const Object*, Ref<Object>> entries;
};
SideTable& sideTable() {
  static SideTable* table = new SideTable();  // lives for the process: SDK objects may outlive statics
  return *table;
}
}  // namespace

void ADKPrivateUtilities::setPrivateObject(Object* object, const Object* key) {
  if (!key) return;
  // The old value is moved out under the lock, but it is released only when old leaves scope,
  // after the lock is let go. So a release that reaches back into the table does not run while the
  // mutex is held.
  Ref<Object> old;
  {
    std::lock_guard<std::mutex> lock(sideTable().mutex);
    // operator[] creates a slot for a new key. Storing nullptr still leaves the key in the table
    // and counted by count().
    auto& slot = sideTable().entries[key];
    old = std::move(slot);
    slot = Ref<Object>(object);
  }
}

Object* ADKPrivateUtilities::privateObjectForKey(const Object* key) {
  std::lock_guard<std::mutex> lock(sideTable().mutex);
  auto it = sideTable().entries.find(key);
  // The pointer comes back without a retain and stays valid only while the table holds the value.
  return it == sideTable().entries.end() ? nullptr : it->second.get();
}

void ADKPrivateUtilities::removePrivateObjectForKey(const Object* key) {
  Ref<Object> removed;
  {
    std::lock_guard<std::mutex> lock(sideTable().mutex);
    auto it = sideTable().entries.find(key);
    if (it == sideTable().entries.end()) return;
    removed = std::move(it->second);
    sideTable().entries.erase(it);
  }
  // The extra retain and autorelease keep the removed object alive until the pool drains, after
  // removed's own reference is released here outside the lock.
  if (removed) removed->retain()->autorelease();
}

size_t ADKPrivateUtilities::count() {
  std::lock_guard<std::mutex> lock(sideTable().mutex);
  return sideTable().entries.size();
}

char* ADKCFStringCopyUTF8(const String* string, int* needsFree) {
  if (!string) return nullptr;
  // Our strings hold UTF-8 already, but the buffer is not ours to lend
  // across a wipe; the copy is zero-filled one byte past the text.
  const std::string& s = string->str();
  // calloc zero-fills the buffer, so the byte after the copied text is the terminator. An empty
  // string gives a one-byte buffer holding only that terminator.
  char* buf = static_cast<char*>(std::calloc(s.size() + 1, 1));
  if (!buf) return nullptr;
  std::memcpy(buf, s.data(), s.size());
  if (needsFree) *needsFree = 1;
  return buf;
}

String* ADKWebsafeBase64NoPad(const uint8_t* bytes, size_t length) {
  ADK_GTMStringEncoding* e = ADK_GTMStringEncoding::rfc4648Base64WebsafeStringEncoding();
  // Padding is switched off on the shared encoding object before each encode, so the output has no
  // trailing '='.
  e->setDoPad(false);
  return String::string(e->encode(std::vector<uint8_t>(bytes, bytes + length)));
}

void ADKWipeAndFreeString(char* string) {
  if (!string) return;
  // The bytes are zeroed through a volatile pointer so the writes are not dropped as dead stores
  // before free. Zeroing stops at the first zero byte.
  for (char* p = string; *p; ++p) *const_cast<volatile char*>(p) = 0;
  std::free(string);
}

}  // namespace cb
