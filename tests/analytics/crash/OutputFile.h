// A capped output file in a temporary folder whose bytes a test reads back.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analytics/crash/AsyncSupport.h"
#include "tests/support/TempDir.h"

namespace cb::test {

class OutputFile {
 public:
  explicit OutputFile(uint64_t limit = 0) {
    path_ = dir_.file("out.bin");
    ltcrash_async_file_init(&file, open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644), limit);
  }
  ~OutputFile() {
    if (file.fd >= 0) close(file.fd);
  }
  // Bytes on disk now (without flushing).
  std::vector<uint8_t> onDisk() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Flushes, closes and returns everything written.
  std::vector<uint8_t> finish(bool* ok = nullptr) {
    bool closed = ltcrash_async_file_close(&file);
    if (ok) *ok = closed;
    return onDisk();
  }

  ltcrash_async_file file;

 private:
  TempDir dir_{"cb-crash-out"};
  std::string path_;
};

}  // namespace cb::test
