/*
 * Provides the string tables for texts. StringTable::main() lazily loads one bundled table under a
 * mutex, and loadText takes either a property list dictionary or the strings format read by
 * StringsParser, merging its entries over any loaded before. Lookups fall back to the given value
 * or the key itself, and formatWithNumber and formatWithText fill only the first placeholder.
 * BundleInfo reads the bundle's info property list once, lazily; reload() and reloadMain() make
 * the next call read again.
 */
#include "platform/services/Localization.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/foundation/Collections.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/UTF8.h"
#include "platform/foundation/Values.h"
#include "platform/services/SettingKeys.h"

namespace cb {

namespace {

std::mutex gMainMutex;
std::unique_ptr<StringTable> gMain;

std::mutex gInfoMutex;
Ref<Dictionary> gInfo;
// Set even when the file is missing or unreadable, so a failed read is not tried again until
// reload().
bool gInfoLoaded = false;

// A reader of the strings format over one text.
class StringsParser {
 public:
  explicit StringsParser(std::string_view t) : t_(t) {}

  // Each entry is "key" = "value"; with spaces and comments allowed between the tokens; a later
  // duplicate key replaces an earlier one, and a text of only spaces or comments gives no entries.
  bool parse(std::map<std::string, std::string, std::less<>>& out, std::string* error) {
    for (;;) {
      if (!skipSpace()) return fail(error);
      // Reaching the end of the text between entries is the only successful exit.
      if (pos_ >= t_.size()) return true;
      std::string key, value;
      if (!quoted(key) || !skipSpace() || !expect('=') || !skipSpace() || !quoted(value) || !skipSpace() ||
          !expect(';'))
        return fail(error);
      out[key] = value;
    }
  }

 private:
  bool fail(std::string* error) {
    if (error) *error = "line " + std::to_string(line_) + ": " + (why_.empty() ? "malformed entry" : why_);
    return false;
  }
  bool expect(char c) {
    if (pos_ < t_.size() && t_[pos_] == c) {
      ++pos_;
      return true;
    }
    why_ = std::string("expected '") + c + "'";
    return false;
  }
  bool skipSpace() {
    while (pos_ < t_.size()) {
      char c = t_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (t_.substr(pos_, 2) == "//") {
        while (pos_ < t_.size() && t_[pos_] != '\n') ++pos_;
      } else if (t_.substr(pos_, 2) == "/*") {
        size_t end = t_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) {
          why_ = "unterminated comment";
          return false;
        }
        // Lines inside a block comment are counted so later errors name the right line.
        for (size_t i = pos_; i < end; ++i) line_ += t_[i] == '\n';
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }
  bool quoted(std::string& out) {
    if (!expect('"')) return false;
    while (pos_ < t_.size()) {
      char c = t_[pos_++];
      if (c == '"') return true;
      // Newlines inside a quoted string are kept and counted.
      if (c == '\n') ++line_;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= t_.size()) break;
      char e = t_[pos_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'U':
        case 'u': {
          uint32_t v = 0;
          int digits = 0;
          while (digits < 4 && pos_ < t_.size() && std::isxdigit(static_cast<unsigned char>(t_[pos_]))) {
            char h = t_[pos_++];
            // (h | 0x20) folds A-F to a-f before subtracting.
            v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                                                                                           : (h | 0x20) - 'a' + 10);
            ++digits;
          }
          if (digits != 4) {
            why_ = "bad \\U escape";
            return false;
          }
          appendUTF8(out, v);
          break;
        }
        default: out += e; break;  // \" \\ and anything else stand for themselves
      }
    }
    // Also reached when a backslash is the last character of the text.
    why_ = "unterminated string";
    return false;
  }

  std::string_view t_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string why_;
};

// Replaces only the first %@ (and, when numeric, %d, %i or %u), turns %% into %, and copies other
// % sequences and a trailing % unchanged: "%@ has %d%%" with value "7", numeric, gives "7 has
// %d%".
std::string substituteFirst(std::string_view format, std::string_view value, bool numeric) {
  std::string out;
  bool done = false;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    char n = format[i + 1];
    if (n == '%') {
      out += '%';
      ++i;
    } else if (!done && (n == '@' || (numeric && (n == 'd' || n == 'i' || n == 'u')))) {
      out += value;
      done = true;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

StringTable& StringTable::main() {
  std::lock_guard<std::mutex> lock(gMainMutex);
  // A missing file leaves the table empty, so texts show their keys; a failed load is reported on
  // stderr and the entries parsed before the error are kept.
  if (!gMain) {
    gMain = std::make_unique<StringTable>();
    auto path = ResourceBundle::mainBundle()->pathForResource(kMainTableFile, "", "");
    std::string error;
    if (path && !gMain->loadFile(*path, &error))
      std::fprintf(stderr, "cinderbramble: %s: %s\n", path->c_str(), error.c_str());
  }
  return *gMain;
}

void StringTable::reloadMain() {
  std::lock_guard<std::mutex> lock(gMainMutex);
  // The next main() call builds and loads a fresh table.
  gMain.reset();
}

bool StringTable::loadText(std::string_view text, std::string* error) {
  std::map<std::string, std::string, std::less<>> parsed;
  bool ok;
  // The first bytes choose the reader: a binary or XML property list, otherwise strings text.
  if (text.substr(0, 6) == "bplist" || text.substr(0, 5) == "<?xml" || text.substr(0, 6) == "<plist") {
    AutoreleasePool pool;
    std::string why;
    auto* dict = dynamic_cast<Dictionary*>(
        PropertyList::read(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &why));
    ok = dict != nullptr;
    if (!ok && error) *error = why.empty() ? "not a dictionary" : why;
    if (dict) {
      for (const auto& e : *dict) {
        auto* ks = dynamic_cast<String*>(e.key.get());
        auto* vs = dynamic_cast<String*>(e.value.get());
        // Entries whose key or value is not a String are skipped.
        if (ks && vs) parsed[ks->str()] = vs->str();
      }
    }
  } else {
    ok = StringsParser(text).parse(parsed, error);
  }
  // Parsing runs without the lock; only the merge holds it, and it runs even after a failed parse.
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [k, v] : parsed) entries_[k] = std::move(v);
  return ok;
}

bool StringTable::loadFile(const std::string& path, std::string* error) {
  std::string text, why;
  if (!readRegularFile(path, &text, kMaxReadFileSize, &why)) {
    // The caller names the path.
    if (error) *error = "cannot be read (" + readFailureReason(why) + "); texts show their keys";
    return false;
  }
  return loadText(text, error);
}

std::string StringTable::localizedStringForKey(std::string_view key, std::string_view value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end()) return it->second;
  // An empty fallback value gives the key itself.
  return std::string(value.empty() ? key : value);
}

size_t StringTable::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::string localizedString(std::string_view key) { return StringTable::main().localizedStringForKey(key); }

std::string formatWithNumber(std::string_view format, long long n) {
  return substituteFirst(format, std::to_string(n), true);
}

std::string formatWithText(std::string_view format, std::string_view text) {
  return substituteFirst(format, text, false);
}

Object* BundleInfo::objectForInfoDictionaryKey(std::string_view key) {
  std::lock_guard<std::mutex> lock(gInfoMutex);
  if (!gInfoLoaded) {
    gInfoLoaded = true;
    auto path = ResourceBundle::mainBundle()->pathForResource(kInfoFile, "", "");
    if (path) {
      std::string error;
      gInfo = dynamic_cast<Dictionary*>(PropertyList::readFile(*path, &error));
      if (!gInfo) std::fprintf(stderr, "cinderbramble: %s: %s\n", path->c_str(), error.c_str());
    }
  }
  if (!gInfo) return nullptr;
  Object* v = gInfo->objectForKey(key);
  // Retained and autoreleased, so the caller keeps the value even if reload() drops the dictionary
  // before the pool drains.
  return v ? v->retain()->autorelease() : nullptr;
}

std::string BundleInfo::shortVersion() {
  auto settings = Settings::current();
  // A setting overrides the bundle's version string, and the setting's default is used when
  // neither has one.
  if (auto v = settings->findString(settings::kShortVersion.name)) return *v;
  if (auto* s = dynamic_cast<String*>(objectForInfoDictionaryKey("CFBundleShortVersionString"))) return s->str();
  return settings::kShortVersion.defaultValue;
}

void BundleInfo::reload() {
  std::lock_guard<std::mutex> lock(gInfoMutex);
  gInfo = nullptr;
  gInfoLoaded = false;
}

}  // namespace cb
