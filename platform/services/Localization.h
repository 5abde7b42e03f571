// The main bundle's string table and information values.
//
// The string table is "Localizable.strings" in the resource directory, in the
// platform's strings format:
//     /* comment */  // comment
//     "key" = "value";
// (escapes \" \\ \n \t \r and \UXXXX), or a property-list dictionary of
// strings. A key the table lacks yields the caller's default, or the key
// itself when that is empty, so an empty table shows the keys.
//
// The information values come from "Info.plist" in the resource directory;
// the short version is the setting app.short_version when the settings file
// sets it, else the Info value "CFBundleShortVersionString", else the
// setting's default.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace cb {

class StringTable {
 public:
  static constexpr const char* kMainTableFile = "Localizable.strings";

  // Loaded from the resource directory on first use.
  static StringTable& main();
  // Forgets the main table, so the next use reads it again (tests moving the
  // resource directory).
  static void reloadMain();

  // False with a message naming the line when the text is malformed; the
  // entries before the fault are kept.
  bool loadText(std::string_view text, std::string* error = nullptr);
  bool loadFile(const std::string& path, std::string* error = nullptr);

  std::string localizedStringForKey(std::string_view key, std::string_view value = {}) const;
  size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
};

// The main table's text for `key` (the key itself when absent).
std::string localizedString(std::string_view key);

// Replaces the first "%d", "%i", "%u" or "%@" of a (translated) format with
// `n` and "%%" with "%": translations are outside input, never a printf format.
std::string formatWithNumber(std::string_view format, long long n);
// The same for one text argument.
std::string formatWithText(std::string_view format, std::string_view text);

class BundleInfo {
 public:
  static constexpr const char* kInfoFile = "Info.plist";
  // The value of the main bundle's Info dictionary (autoreleased), or nullptr.
  static Object* objectForInfoDictionaryKey(std::string_view key);
  static std::string shortVersion();
  static void reload();  // forget the cached dictionary
};

}  // namespace cb
