/*
 * Loads a TOML settings file into a flat map of dotted keys and serves typed lookups that fall
 * back to defaults. Parsing repairs broken input by blanking the line toml++ blames and parsing
 * again, then walks the tables into values_, each entry keeping its source line for messages.
 * Lookups take mutex_; a wrong type or a non-positive count is reported once per key through
 * complained_, and each message goes to stderr and problems_. The process-wide instance lives in
 * gCurrent, loaded from defaultPath() on first use.
 */
#include "platform/services/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <toml++/toml.h>

#include "platform/foundation/FileReader.h"

namespace cb {

namespace {

std::mutex gCurrentMutex;
std::shared_ptr<Settings> gCurrent;

// A broken line is blanked and the rest parsed again; this bounds the retries
// on a file that is broken everywhere.
constexpr int kMaxRepairs = 64;

// Splits on '\n' only, keeping empty pieces so index i is file line i+1; text ending in a newline
// gives a final empty string, e.g. "a\nb\n" gives {"a","b",""}, and a '\r' stays on its line.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Puts '\n' after every line, so a round trip adds one trailing newline but keeps each line's
// number, which the repair loop relies on.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

const char* typeName(const Settings::Value& v) {
  switch (v.index()) {
    case 0: return "a boolean";
    case 1: return "an integer";
    case 2: return "a number";
    default: return "a string";
  }
}

}  // namespace

std::shared_ptr<Settings> Settings::current() {
  std::lock_guard<std::mutex> lock(gCurrentMutex);
  // Loaded under the lock, so concurrent first callers share one load; fromFile returns an
  // instance even when the read fails, which keeps the result non-null.
  if (!gCurrent) gCurrent = fromFile(defaultPath());
  return gCurrent;
}

void Settings::setCurrent(std::shared_ptr<Settings> settings) {
  std::lock_guard<std::mutex> lock(gCurrentMutex);
  gCurrent = std::move(settings);
}

bool Settings::loadCurrentFromFile(const std::string& path) {
  bool missing = false;
  auto s = fromFile(path, &missing);
  setCurrent(s);
  // Only a missing file gives false; an unreadable one returns true while the defaults are
  // installed.
  return !missing;
}

std::string Settings::defaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored; without HOME the base is ./.config in the working
  // directory.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/cinderbramble/settings.toml";
}

std::shared_ptr<Settings> Settings::fromFile(const std::string& path, bool* missing) {
  std::string text, error;
  const KeptRead read = readKeptFile(path, &text, kMaxSettingsFileBytes, &error);
  if (missing) *missing = read == KeptRead::Missing;
  if (read == KeptRead::Read) return fromString(text, path);
  auto s = std::make_shared<Settings>();
  s->source_ = path;
  if (read != KeptRead::Missing) {
    // What it holds (a password of the player's own, say) is unknown: this
    // run has only the defaults, and whoever keeps files with them must know.
    s->unreadable_ = true;
    s->report(path + " cannot be read (" + readFailureReason(error) + "); using the defaults");
  }
  return s;
}

std::shared_ptr<Settings> Settings::fromString(std::string_view toml, const std::string& sourceName) {
  auto s = std::make_shared<Settings>();
  s->source_ = sourceName;
  s->parse(toml);
  return s;
}

void Settings::parse(std::string_view text) {
  std::vector<std::string> lines = splitLines(text);
  toml::table root;
  std::string firstError;
  int firstLine = 0, dropped = 0;
  for (int attempt = 0;; ++attempt) {
    try {
      root = toml::parse(joinLines(lines), source_);
      break;
    } catch (const toml::parse_error& err) {
      int line = static_cast<int>(err.source().begin.line);
      if (firstError.empty()) {
        firstError = std::string(err.description());
        firstLine = line;
      }
      // Blank the offending line and keep what the rest of the file says.
      if (attempt >= kMaxRepairs || line < 1 || line > static_cast<int>(lines.size()) ||
          lines[static_cast<size_t>(line - 1)].empty()) {
        // An empty table leaves values_ empty, so every lookup falls back to its default; dropped
        // = -1 selects the message for that.
        root = toml::table();
        dropped = -1;
        break;
      }
      lines[static_cast<size_t>(line - 1)].clear();
      ++dropped;
    }
  }
  if (!firstError.empty()) {
    std::string msg = source_ + ":" + std::to_string(firstLine) + ": " + firstError;
    if (dropped < 0) msg += "; using the defaults for every setting";
    else if (dropped > 1)
      msg += " (and " + std::to_string(dropped - 1) + " more broken line" + (dropped > 2 ? "s" : "") +
             "); using the defaults for what cannot be read";
    else msg += "; using the defaults for what cannot be read";
    report(msg);
  }

  // Flattened to dotted keys.
  std::function<void(const toml::table&, const std::string&)> walk = [&](const toml::table& t,
                                                                         const std::string& prefix) {
    for (auto&& [k, node] : t) {
      // Nested tables join with '.', so [data] file_password becomes data.file_password; a quoted
      // key containing a dot gets the same flattened name, and the later one overwrites.
      std::string key = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
      int line = static_cast<int>(node.source().begin.line);
      if (auto* sub = node.as_table()) {
        walk(*sub, key);
      } else if (auto* v = node.as_string()) {
        values_[key] = Entry{v->get(), line};
      } else if (auto* v = node.as_integer()) {
        values_[key] = Entry{v->get(), line};
      } else if (auto* v = node.as_floating_point()) {
        values_[key] = Entry{v->get(), line};
      } else if (auto* v = node.as_boolean()) {
        values_[key] = Entry{v->get(), line};
      } else {
        // Arrays and date or time values are reported and skipped, not stored.
        report(source_ + ":" + std::to_string(line) + ": '" + key + "' is not a string, number or boolean; ignored");
      }
    }
  };
  walk(root, "");
}

// Const with mutable problems_ so lookups can report; callers hold mutex_, except parse and
// fromFile, which run before the instance is handed out.
void Settings::report(std::string message) const {
  std::fprintf(stderr, "cinderbramble: %s\n", message.c_str());
  problems_.push_back(std::move(message));
}

// Caller must hold mutex_; std::less<> lets a string_view search the map without building a
// string.
const Settings::Entry* Settings::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void Settings::complain(std::string_view key, const Entry& e, const char* wanted) const {
  // One message per key for the instance's lifetime, until set() clears its mark.
  if (complained_.count(key)) return;
  complained_.emplace(key);
  std::string where = e.line > 0 ? source_ + ":" + std::to_string(e.line) + ": " : source_ + ": ";
  report(where + "'" + std::string(key) + "' should be " + wanted + ", not " + typeName(e.value) +
         "; using the default");
}

std::optional<std::string> Settings::findString(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&e->value)) return *s;
  complain(key, *e, "a string");
  return std::nullopt;
}

std::optional<int64_t> Settings::findInt(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  if (auto* i = std::get_if<int64_t>(&e->value)) return *i;
  complain(key, *e, "an integer");
  return std::nullopt;
}

std::optional<double> Settings::findReal(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  if (auto* d = std::get_if<double>(&e->value)) return *d;
  // An integer is accepted as a real, so latitude = 48 reads as 48.0.
  if (auto* i = std::get_if<int64_t>(&e->value)) return static_cast<double>(*i);
  complain(key, *e, "a number");
  return std::nullopt;
}

std::optional<bool> Settings::findBool(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  if (auto* b = std::get_if<bool>(&e->value)) return *b;
  complain(key, *e, "true or false");
  return std::nullopt;
}

std::string Settings::getString(std::string_view key, std::string_view defaultValue) const {
  auto v = findString(key);
  return v ? *v : std::string(defaultValue);
}
int64_t Settings::getInt(std::string_view key, int64_t defaultValue) const {
  return findInt(key).value_or(defaultValue);
}
double Settings::getReal(std::string_view key, double defaultValue) const {
  return findReal(key).value_or(defaultValue);
}
bool Settings::getBool(std::string_view key, bool defaultValue) const { return findBool(key).value_or(defaultValue); }

// findInt locks on its own, so the lock is taken again only for the message; a wrong type was
// already reported by findInt and comes back as nullopt, giving the default. Example: 0 gives the
// default with one message, 5 returns 5.
int64_t Settings::getPositive(const IntSetting& key) const {
  const std::optional<int64_t> value = findInt(key.name);
  if (!value || *value > 0) return value.value_or(key.defaultValue);
  std::lock_guard<std::mutex> lock(mutex_);
  if (complained_.emplace(key.name).second) {
    const Entry* e = find(key.name);
    const std::string where = e && e->line > 0 ? source_ + ":" + std::to_string(e->line) + ": " : source_ + ": ";
    report(where + "'" + key.name + "' should be above 0, not " + std::to_string(*value) + "; using the default " +
           std::to_string(key.defaultValue));
  }
  return key.defaultValue;
}

bool Settings::contains(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return find(key) != nullptr;
}

void Settings::set(std::string_view key, Value value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[std::string(key)] = Entry{std::move(value), 0};
  complained_.erase(std::string(key));
}

void Settings::remove(std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

std::vector<std::string> Settings::problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, so the caller can read it while lookups add messages.
  return problems_;
}

}  // namespace cb
