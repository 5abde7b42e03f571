// The names files of one folder are moved away from while it watches: a
// whole-file write renames its temporary over the file, so these are the
// temporaries a kill before the rename would have left behind.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace cb::test {

class MovedAwayNames {
 public:
  explicit MovedAwayNames(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~MovedAwayNames() {
    if (fd_ >= 0) ::close(fd_);
  }
  MovedAwayNames(const MovedAwayNames&) = delete;
  MovedAwayNames& operator=(const MovedAwayNames&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The names moved away from since the last call, in order.
  std::vector<std::string> take() {
    std::vector<std::string> names;
    lostSome_ = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (const char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->mask & IN_Q_OVERFLOW) lostSome_ = true;
        else if (event->len) names.emplace_back(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    return names;
  }
  // More moves came before the last take than the kernel could queue: some
  // names were never seen.
  bool lostSome() const { return lostSome_; }

 private:
  int fd_;
  bool lostSome_ = false;
};

}  // namespace cb::test
