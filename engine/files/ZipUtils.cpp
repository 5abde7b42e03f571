#include "engine/files/ZipUtils.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/foundation/FileReader.h"

namespace cb {

namespace {

constexpr size_t kCczHeaderSize = 16;
constexpr uint16_t kCczCompressionZlib = 0;
constexpr uint16_t kCczMaxVersion = 2;
// 15 window bits plus 32: zlib or gzip header, detected automatically.
constexpr int kAutoDetectWindowBits = 15 + 32;

uint16_t readBE16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t readBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

long loadFileIntoMemory(const std::string& path, ByteBuffer* out) {
  if (!readRegularFile(path, out)) return -1;
  return static_cast<long>(out->size());
}

size_t inflateBufferWithHint(const unsigned char* in, size_t inLength, ByteBuffer* out, size_t hint, size_t maxLength) {
  out->clear();
  if (hint == 0) hint = 1;
  if (hint > maxLength) hint = maxLength;
  // zlib counts input in 32-bit units.
  if (!in || inLength == 0 || inLength > UINT32_MAX || hint == 0) return 0;

  z_stream s;
  std::memset(&s, 0, sizeof s);
  s.next_in = const_cast<Bytef*>(in);
  s.avail_in = static_cast<uInt>(inLength);
  if (inflateInit2(&s, kAutoDetectWindowBits) != Z_OK) return 0;

  out->resize(hint);
  s.next_out = out->data();
  s.avail_out = static_cast<uInt>(hint);
  bool ok = false;
  for (;;) {
    int r = inflate(&s, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (r != Z_OK && r != Z_BUF_ERROR) break;  // data, dictionary, memory or stream error
    // inflate stops early only when the output is full or the input used up;
    // with room left the stream was cut short and no growth can finish it.
    if (s.avail_out != 0) break;
    size_t used = out->size();
    if (used >= maxLength) break;
    size_t grown = used > maxLength / 2 ? maxLength : used * 2;
    out->resize(grown);
    s.next_out = out->data() + used;
    s.avail_out = static_cast<uInt>(grown - used);
  }
  size_t produced = s.total_out;
  inflateEnd(&s);
  if (!ok) {
    out->clear();
    out->shrink_to_fit();
    return 0;
  }
  out->resize(produced);
  return produced;
}

size_t inflateBuffer(const unsigned char* in, size_t inLength, ByteBuffer* out) {
  return inflateBufferWithHint(in, inLength, out, kInflateDefaultHint);
}

long inflateGzipFile(const std::string& path, ByteBuffer* out, size_t maxLength) {
  out->clear();
  const int fd = openRegularFile(path);
  if (fd < 0) return -1;
  gzFile file = gzdopen(fd, "rb");  // owns fd from here
  if (!file) {
    ::close(fd);
    return -1;
  }

  size_t chunk = kGzipFirstChunk;
  size_t offset = 0;
  bool ok = true;
  for (;;) {
    // Buffer sizes 512 KiB, 1.5 MiB, 3.5 MiB, ...: each read asks for twice
    // the last. One byte past the limit is enough to know the file is too big.
    size_t want = std::min(chunk, maxLength + 1 - offset);
    out->resize(offset + want);
    int len = gzread(file, out->data() + offset, static_cast<unsigned>(want));
    if (len < 0) {
      ok = false;
      break;
    }
    offset += static_cast<size_t>(len);
    if (offset > maxLength) {
      ok = false;
      break;
    }
    if (static_cast<size_t>(len) < want) break;
    chunk *= 2;
  }
  // A file cut short reads as a short read; zlib only says so through gzerror.
  int err = Z_OK;
  gzerror(file, &err);
  if (err != Z_OK) ok = false;
  gzclose(file);
  if (!ok) {
    out->clear();
    out->shrink_to_fit();
    return -1;
  }
  out->resize(offset);
  return static_cast<long>(offset);
}

long inflateCczFile(const std::string& path, ByteBuffer* out, size_t maxLength) {
  out->clear();
  ByteBuffer file;
  long size = loadFileIntoMemory(path, &file);
  if (size < static_cast<long>(kCczHeaderSize)) return -1;
  const unsigned char* h = file.data();
  if (std::memcmp(h, "CCZ!", 4) != 0) return -1;
  if (readBE16(h + 4) != kCczCompressionZlib) return -1;
  if (readBE16(h + 6) > kCczMaxVersion) return -1;
  uint32_t length = readBE32(h + 12);
  if (length > maxLength) return -1;

  out->resize(length);
  uLongf produced = length;
  int r = uncompress(out->data(), &produced, h + kCczHeaderSize, static_cast<uLong>(file.size() - kCczHeaderSize));
  // The header's length must be exactly what the stream holds.
  if (r != Z_OK || produced != length) {
    out->clear();
    out->shrink_to_fit();
    return -1;
  }
  return static_cast<long>(length);
}

}  // namespace cb
