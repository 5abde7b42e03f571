// What happens to one file or folder, as inotify tells it: the tests count
// the opens of a picture, or the temporaries a whole-file write renames away.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cb::test {

class FileEvents {
 public:
  struct Event {
    uint32_t mask;
    std::string name;  // in a watched folder; empty for the path itself
  };

  FileEvents(const std::string& path, uint32_t mask) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), mask) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileEvents() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The events since the last call, in order; more than the kernel could
  // queue come as one IN_Q_OVERFLOW.
  std::vector<Event> take() {
    std::vector<Event> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (const char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        events.push_back({event->mask, event->len ? event->name : ""});
        p += sizeof(inotify_event) + event->len;
      }
    return events;
  }

 private:
  int fd_;
};

// The names files of one folder are moved away from while it watches: a
// whole-file write renames its temporary over the file, so these are the
// temporaries a kill before the rename would have left behind.
class MovedAwayNames {
 public:
  explicit MovedAwayNames(const std::string& folder) : events_(folder, IN_MOVED_FROM) {}
  bool ok() const { return events_.ok(); }
  // The names moved away from since the last call, in order.
  std::vector<std::string> take() {
    std::vector<std::string> names;
    lostSome_ = false;
    for (FileEvents::Event& e : events_.take()) {
      if (e.mask & IN_Q_OVERFLOW) lostSome_ = true;
      else if (!e.name.empty()) names.push_back(std::move(e.name));
    }
    return names;
  }
  // More moves came before the last take than the kernel could queue: some
  // names were never seen.
  bool lostSome() const { return lostSome_; }

 private:
  FileEvents events_;
  bool lostSome_ = false;
};

}  // namespace cb::test
