// The player's settings: one TOML file, read once, with a compiled-in default
// for every key the program knows.
//
//   [data]
//   file_password = "..."
//
// Keys are dotted paths ("data.file_password"). A missing file means every
// default; a file that does not parse keeps whatever it can read, and a value
// of the wrong type falls back to the key's default, each with one message on
// stderr. Subsystems declare their keys as StringSetting / IntSetting / ...
// constants (see SettingKeys.h for the shared table) and read them through
// Settings::current().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cb {

struct StringSetting {
  const char* name;
  const char* defaultValue;
};
struct IntSetting {
  const char* name;
  int64_t defaultValue;
};
struct RealSetting {
  const char* name;
  double defaultValue;
};
struct BoolSetting {
  const char* name;
  bool defaultValue;
};

class Settings {
 public:
  // Far above any settings file a person writes.
  static constexpr size_t kMaxSettingsFileBytes = size_t{1} << 20;

  using Value = std::variant<bool, int64_t, double, std::string>;

  Settings() = default;

  // The process-wide settings: loaded from defaultPath() on first use unless
  // something was installed before. Never null.
  static std::shared_ptr<Settings> current();
  // Installs `settings` for the whole process (nullptr: back to loading the
  // default file on next use). For --config and for tests.
  static void setCurrent(std::shared_ptr<Settings> settings);
  // Loads `path` and installs it; false (defaults installed) when the file is
  // missing. One that is there but cannot be read installs the defaults and
  // says so (unreadable()).
  static bool loadCurrentFromFile(const std::string& path);

  // $XDG_CONFIG_HOME/cinderbramble/settings.toml ($HOME/.config when unset).
  static std::string defaultPath();

  // A missing file gives an empty (all default) instance and sets *missing;
  // so does a file that is there but cannot be read (a folder, an I/O
  // error), with a message and unreadable() set, without setting it.
  static std::shared_ptr<Settings> fromFile(const std::string& path, bool* missing = nullptr);
  // `sourceName` names the text in messages.
  static std::shared_ptr<Settings> fromString(std::string_view toml, const std::string& sourceName = "settings");

  std::string get(const StringSetting& key) const { return getString(key.name, key.defaultValue); }
  int64_t get(const IntSetting& key) const { return getInt(key.name, key.defaultValue); }
  double get(const RealSetting& key) const { return getReal(key.name, key.defaultValue); }
  bool get(const BoolSetting& key) const { return getBool(key.name, key.defaultValue); }

  // For a count or a size: a value of 0 or below falls back to the default,
  // with one message naming the value.
  int64_t getPositive(const IntSetting& key) const;

  std::string getString(std::string_view key, std::string_view defaultValue) const;
  int64_t getInt(std::string_view key, int64_t defaultValue) const;
  double getReal(std::string_view key, double defaultValue) const;  // integers accepted
  bool getBool(std::string_view key, bool defaultValue) const;

  // The value only when the file sets it with the right type: for keys whose
  // default is "not set" (a random seed taken from the system).
  std::optional<std::string> findString(std::string_view key) const;
  std::optional<int64_t> findInt(std::string_view key) const;
  std::optional<double> findReal(std::string_view key) const;
  std::optional<bool> findBool(std::string_view key) const;

  bool contains(std::string_view key) const;
  void set(std::string_view key, Value value);  // for tests and command-line overrides
  void remove(std::string_view key);

  // The messages given while reading (already printed on stderr).
  std::vector<std::string> problems() const;
  const std::string& source() const { return source_; }
  // The file is there but could not be read: the values are the defaults,
  // which need not be what the player set.
  bool unreadable() const { return unreadable_; }

 private:
  struct Entry {
    Value value;
    int line = 0;  // 0: not from the file
  };
  const Entry* find(std::string_view key) const;
  void complain(std::string_view key, const Entry& e, const char* wanted) const;
  void report(std::string message) const;
  void parse(std::string_view text);

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> values_;
  std::string source_ = "settings";
  bool unreadable_ = false;
  mutable std::vector<std::string> problems_;
  mutable std::set<std::string, std::less<>> complained_;
};

}  // namespace cb
