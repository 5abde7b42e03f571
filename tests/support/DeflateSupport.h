// Compressed and encoded fixtures: zlib and gzip streams, Base64 text.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cb::test {

// zlib (15 window bits) or gzip (15 + 16) stream of `data`.
inline std::vector<unsigned char> deflateStream(const std::vector<unsigned char>& data, bool gzip) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of the zlib wrapper;
  // memory level 8 is zlib's default.
  deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus headroom lets a single Z_FINISH call complete the stream, so no output loop
  // is needed; the vector is then cut to total_out.
  std::vector<unsigned char> out(deflateBound(&s, data.size()) + 64);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Standard alphabet with "=" padding.
inline std::string base64Encode(const std::vector<unsigned char>& data) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t n = std::min<size_t>(3, data.size() - i);
    uint32_t v = uint32_t{data[i]} << 16;
    if (n > 1) v |= uint32_t{data[i + 1]} << 8;
    if (n > 2) v |= data[i + 2];
    // A group of n bytes yields n + 1 characters, then '=' up to four. One byte 0x4D gives v =
    // 0x4D0000, which encodes as 'T', 'Q' and "==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

}  // namespace cb::test
