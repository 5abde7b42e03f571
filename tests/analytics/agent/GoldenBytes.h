// Expected bytes written out field by field, for golden comparisons.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cb::test {

struct Golden {
  std::vector<uint8_t> b;
  Golden& raw(std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Golden& be(uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Golden& u8(int v) { return be(static_cast<uint8_t>(v), 1); }
  Golden& u16(int v) { return be(static_cast<uint16_t>(v), 2); }
  Golden& i32(int32_t v) { return be(static_cast<uint32_t>(v), 4); }
  Golden& i64(int64_t v) { return be(static_cast<uint64_t>(v), 8); }
  Golden& str(const std::string& s) {
    u16(static_cast<int>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Golden& append(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

inline std::string hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    s += buf;
    if (i + 1 < bytes.size()) s += (i % 16 == 15) ? '\n' : ' ';
  }
  return s;
}

}  // namespace cb::test
