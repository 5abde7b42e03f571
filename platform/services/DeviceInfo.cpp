/*
 * Reads facts about the machine for the system form of DeviceInfo straight from Linux sources:
 * /proc and /sys files, statvfs, uname and the environment. Each method reads afresh on every call
 * and keeps nothing between calls. current() returns the object installed with setCurrent when
 * there is one, and otherwise a static instance that reads the real system. Two helpers turn a
 * missing file or an unset variable into an empty string, which each method maps to its own
 * fallback such as -1, 0, "" or a default name.
 */
#include "platform/services/DeviceInfo.h"

#include <dirent.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace cb {

namespace {

// current() hands out a reference to whatever pointer is stored here, so an installed object must
// stay alive until it is replaced or cleared. The pointer is atomic so that setCurrent and current
// can run on different threads.
std::atomic<DeviceInfo*> gCurrent{nullptr};

// Returns only the first line, with trailing spaces removed; a missing or unreadable file gives
// "", which callers treat as unknown.
std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

DeviceInfo& DeviceInfo::current() {
  // The system instance is built on the first call, whether or not an override is installed.
  static DeviceInfo system;
  DeviceInfo* d = gCurrent.load();
  return d ? *d : system;
}

void DeviceInfo::setCurrent(DeviceInfo* info) { gCurrent.store(info); }

MemoryReading DeviceInfo::memory() const {
  MemoryReading r;
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  uint64_t unevictable = 0, unreclaimable = 0, kernelStack = 0, pageTables = 0;
  // Each /proc/meminfo line is "Key: value kB". The key and number are read, and getline then
  // drops the unit and the rest of the line. Values are in kibibytes, so "MemFree: 2048 kB"
  // becomes 2097152 bytes. ok turns true only when MemFree is seen, so a missing file gives ok
  // false and all zeros.
  while (in >> key >> kb) {
    std::getline(in, unit);
    uint64_t bytes = kb * 1024;
    if (key == "MemFree:") r.free = bytes, r.ok = true;
    else if (key == "Active:") r.active = bytes;
    else if (key == "Inactive:") r.inactive = bytes;
    else if (key == "Unevictable:") unevictable = bytes;
    else if (key == "SUnreclaim:") unreclaimable = bytes;
    else if (key == "KernelStack:") kernelStack = bytes;
    else if (key == "PageTables:") pageTables = bytes;
  }
  // Memory that can never be paged out stands for the wired pages.
  r.wired = unevictable + unreclaimable + kernelStack + pageTables;
  return r;
}

float DeviceInfo::cpuLoad() const {
  long ticks = sysconf(_SC_CLK_TCK);
  double uptime = 0;
  {
    std::ifstream up("/proc/uptime");
    // -1 when the uptime cannot be read or the clock tick rate is unknown; ticks is used as a
    // divisor below.
    if (!(up >> uptime) || ticks <= 0) return -1.0f;
  }
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1.0f;
  float sum = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string stat = readLine(std::string("/proc/self/task/") + e->d_name + "/stat");
    // A thread name may itself hold spaces or ')', so parsing starts after the last ')'. The +2
    // skips ") ", which makes the state the first field.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream in(stat.substr(close + 2));
    std::vector<std::string> f;
    std::string s;
    while (in >> s) f.push_back(s);
    // Fields after the name: state is [0], utime [11], stime [12], starttime [19].
    if (f.size() < 20) continue;
    // Threads in state "I" are skipped and add nothing to the sum.
    if (f[0] == "I") continue;  // idle kernel thread
    // CPU seconds used divided by seconds alive. With 100 ticks per second, utime+stime = 400 and
    // starttime = 1000, against an uptime of 50 s: used 4 s, alive 40 s, so 10%. Each thread is
    // capped at 100% before the sum.
    double used = (std::strtod(f[11].c_str(), nullptr) + std::strtod(f[12].c_str(), nullptr)) / ticks;
    double alive = uptime - std::strtod(f[19].c_str(), nullptr) / ticks;
    // A thread that seems to start at or after the uptime reading would divide by zero or go
    // negative, so it is skipped.
    if (alive <= 0) continue;
    sum += static_cast<float>(std::min(1.0, used / alive) * 100.0);
  }
  closedir(dir);
  return sum;
}

int64_t DeviceInfo::bootTime() const {
  std::ifstream in("/proc/stat");
  std::string key;
  while (in >> key) {
    // The btime line holds the boot moment in seconds since 1970. Any other line is consumed whole
    // by getline, so 0 comes back when no btime line is found.
    if (key == "btime") {
      int64_t t = 0;
      in >> t;
      return t;
    }
    std::getline(in, key);
  }
  return 0;
}

bool DeviceInfo::diskSpace(const std::string& path, uint64_t& total, uint64_t& free) const {
  struct statvfs s{};
  if (statvfs(path.c_str(), &s) != 0) return false;
  // f_frsize is the unit of the block counts. free uses f_bavail, the blocks open to unprivileged
  // users, so it can be less than the raw free count. On failure, total and free are left
  // untouched.
  total = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
  free = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  return true;
}

namespace {
// The entries of a folder, without ever throwing: a failed step ends the list.
std::vector<std::filesystem::path> entriesOf(const char* folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  // An error from opening or from advancing ends the loop and keeps the entries gathered so far; a
  // missing folder gives an empty list.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  return entries;
}

std::string firstBattery() {
  std::vector<std::string> found;
  for (const auto& e : entriesOf("/sys/class/power_supply"))
    if (readLine(e.string() + "/type") == "Battery") found.push_back(e.string());
  // readdir order is unspecified, so sorting keeps the choice stable: BAT0 is picked over BAT1.
  std::sort(found.begin(), found.end());
  return found.empty() ? "" : found.front();
}
}  // namespace

float DeviceInfo::batteryLevel() const {
  std::string b = firstBattery();
  if (b.empty()) return -1.0f;
  std::string cap = readLine(b + "/capacity");
  if (cap.empty()) return -1.0f;
  // capacity holds a percentage, so "87" becomes 0.87; text that is not a number gives 0.
  return static_cast<float>(std::atoi(cap.c_str())) / 100.0f;
}

bool DeviceInfo::batteryCharging() const {
  std::string b = firstBattery();
  // Only "Charging" counts; "Full", "Discharging" or no battery at all give false.
  return !b.empty() && readLine(b + "/status") == "Charging";
}

std::string DeviceInfo::model() const {
  utsname u{};
  return uname(&u) == 0 ? u.machine : "";
}

std::string DeviceInfo::osVersion() const {
  utsname u{};
  return uname(&u) == 0 ? u.release : "";
}

std::string DeviceInfo::localeIdentifier() const {
  std::string v;
  // The first non-empty variable wins, in the order LC_ALL, LC_MESSAGES, LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    v = envOr(name);
    if (!v.empty()) break;
  }
  // Drops the codeset and modifier, so "de_DE.UTF-8@euro" becomes "de_DE". Without either, npos
  // keeps the whole string.
  v = v.substr(0, v.find_first_of(".@"));
  if (v.empty() || v == "C" || v == "POSIX") return "en_US_POSIX";
  return v;
}

std::string DeviceInfo::timeZoneName() const {
  std::string tz = envOr("TZ");
  // A leading ':' in TZ is removed: ":America/Chicago" gives "America/Chicago".
  if (!tz.empty()) return tz[0] == ':' ? tz.substr(1) : tz;
  tz = readLine("/etc/timezone");
  if (!tz.empty()) return tz;
  std::error_code ec;
  std::string link = std::filesystem::read_symlink("/etc/localtime", ec).string();
  auto at = link.find("zoneinfo/");
  // A link to /usr/share/zoneinfo/Europe/Berlin gives "Europe/Berlin"; 9 is the length of
  // "zoneinfo/". A failed read_symlink yields an empty path, which falls through to "UTC".
  if (at != std::string::npos) return link.substr(at + 9);
  return "UTC";
}

std::string DeviceInfo::preferredLanguage() const {
  std::string lang = envOr("LANGUAGE");
  // LANGUAGE is a colon-separated list, so only its first entry is used: "fr:en" gives "fr".
  lang = lang.substr(0, lang.find(':'));
  if (lang.empty()) {
    lang = localeIdentifier();
    if (lang == "en_US_POSIX") lang.clear();
    // The language is the part before '_': "pt_BR" gives "pt".
    lang = lang.substr(0, lang.find('_'));
  }
  return lang.empty() ? "en" : lang;
}

std::string DeviceInfo::hardwareAddress() const {
  std::vector<std::string> names;
  for (const auto& e : entriesOf("/sys/class/net")) names.push_back(e.filename());
  // Sorting by interface name makes every call pick the same interface. Loopback and all-zero
  // addresses are passed over, and the address found is upper-cased, so "aa:bb:cc:dd:ee:ff"
  // becomes "AA:BB:CC:DD:EE:FF".
  std::sort(names.begin(), names.end());
  for (auto& n : names) {
    if (n == "lo") continue;
    std::string addr = readLine("/sys/class/net/" + n + "/address");
    if (addr.empty() || addr == "00:00:00:00:00:00") continue;
    std::transform(addr.begin(), addr.end(), addr.begin(), [](unsigned char c) { return std::toupper(c); });
    return addr;
  }
  return "";
}

}  // namespace cb
