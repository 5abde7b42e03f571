// Facts about the machine and its environment: memory, CPU use, boot time,
// disk, battery, model, locale and time zone, the hardware address. The
// system form reads /proc, /sys, statvfs, uname and the environment; tests
// install fixed facts.
#pragma once

#include <cstdint>
#include <string>

namespace cb {

struct MemoryReading {
  uint64_t wired = 0;
  uint64_t active = 0;
  uint64_t inactive = 0;
  uint64_t free = 0;
  bool ok = false;
};

class DeviceInfo {
 public:
  virtual ~DeviceInfo() = default;

  virtual MemoryReading memory() const;
  // Percent of one processor used by this process's busy threads (summed, may pass 100); -1 when unreadable.
  virtual float cpuLoad() const;
  // Seconds since 1970 of the last boot; 0 when unknown.
  virtual int64_t bootTime() const;
  // Bytes of the file system holding `path`; false when it cannot be asked.
  virtual bool diskSpace(const std::string& path, uint64_t& total, uint64_t& free) const;
  // 0..1, or -1 when no battery reports a level.
  virtual float batteryLevel() const;
  virtual bool batteryCharging() const;
  virtual std::string model() const;      // uname machine
  virtual std::string osVersion() const;  // uname release
  virtual std::string localeIdentifier() const;  // "en_US" from LC_ALL / LC_MESSAGES / LANG
  virtual std::string timeZoneName() const;      // TZ, /etc/timezone or /etc/localtime
  virtual std::string preferredLanguage() const;  // LANGUAGE, else the locale's language, else "en"
  // The hardware address of the first non-loopback interface (by name), "" when none.
  virtual std::string hardwareAddress() const;
  // Screen size in points; 0 when there is no screen.
  virtual int screenWidth() const { return screenWidth_; }
  virtual int screenHeight() const { return screenHeight_; }
  virtual bool isTablet() const { return false; }

  void setScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
  }

  // The process-wide facts; setCurrent(nullptr) restores the system's.
  static DeviceInfo& current();
  static void setCurrent(DeviceInfo* info);

 private:
  int screenWidth_ = 0;
  int screenHeight_ = 0;
};

}  // namespace cb
