/*
 * Tests the engine's file readers: loading a whole file, inflating zlib and gzip buffers, reading
 * gzip files and CCZ containers, and decoding base64. Input bytes come from a fixed pseudo-random
 * pattern. They are compressed here with zlib or through deflateStream, and written into a TempDir
 * when a path is needed. Most cases check both the returned length and the output buffer, which
 * must be empty after any failure. Several sizes sit exactly on the readers' constants
 * kInflateDefaultHint and kGzipFirstChunk, so changing those constants moves the boundaries these
 * cases probe.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/files/ZipUtils.h"
#include "engine/files/base64.h"
#include "tests/support/DeflateSupport.h"
#include "tests/support/TempDir.h"

using namespace cb;

namespace {

using test::deflateStream;

// Builds n bytes from a linear congruential generator seeded with 12345, so equal n always gives
// equal bytes and outputs can be compared exactly. Each byte is one of seven letters 'a' to 'g',
// taken from bits 16 and up of the state. zlib can shrink that, but the stream is not one repeated
// run.
ByteBuffer pattern(size_t n) {
  ByteBuffer b(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<unsigned char>((x >> 16) % 7 + 'a');  // compressible but not trivial
  }
  return b;
}

// Assembles a CCZ container by hand: the "CCZ!" signature, big-endian 16-bit type and version, a
// 32-bit zero, a 32-bit declared length, then the zlib stream, 16 header bytes in all. The
// declared length is taken apart from the data so rows can state a wrong one.
ByteBuffer ccz(const ByteBuffer& data, uint16_t type, uint16_t version, uint32_t declaredLength) {
  // compressBound gives the worst-case size; the resize below trims to the length compress reports
  // back through len.
  uLongf len = compressBound(data.size());
  ByteBuffer z(len);
  compress(z.data(), &len, data.data(), data.size());
  z.resize(len);
  ByteBuffer out = {'C', 'C', 'Z', '!'};
  // High byte first; be32 is two be16 calls, high half first, so 5000 (0x1388) is written as 00 00
  // 13 88.
  auto be16 = [&](uint16_t v) { out.insert(out.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}); };
  auto be32 = [&](uint32_t v) {
    be16(static_cast<uint16_t>(v >> 16));
    be16(static_cast<uint16_t>(v));
  };
  be16(type);
  be16(version);
  be32(0);
  be32(declaredLength);
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

// Writes through zlib's gz interface so the file has a real gzip header and trailer; for empty
// data gzwrite is not called at all.
std::string writeGzipFile(const test::TempDir& dir, const std::string& name, const ByteBuffer& data) {
  std::string path = dir.file(name);
  gzFile f = gzopen(path.c_str(), "wb");
  if (!data.empty()) gzwrite(f, data.data(), static_cast<unsigned>(data.size()));
  gzclose(f);
  return path;
}

// out is reused across the three calls, so the last check shows that a failed load on a missing
// file leaves the buffer empty and returns -1, unlike the 0 of an empty file.
TEST(Readers, LoadFileIntoMemory) {
  test::TempDir dir;
  ByteBuffer data = pattern(1000);
  ByteBuffer out;
  EXPECT_EQ(loadFileIntoMemory(dir.write("f.bin", data), &out), 1000);
  EXPECT_EQ(out, data);
  EXPECT_EQ(loadFileIntoMemory(dir.write("empty.bin", ByteBuffer()), &out), 0);
  EXPECT_EQ(loadFileIntoMemory(dir.file("missing.bin"), &out), -1);
  EXPECT_TRUE(out.empty());
}

TEST(Readers, InflateZlibAndGzipOfEverySize) {
  // 600 KiB needs the 256 KiB start buffer to grow twice.
  for (size_t size : {size_t{1}, size_t{1000}, kInflateDefaultHint, kInflateDefaultHint + 1, size_t{600} << 10}) {
    ByteBuffer data = pattern(size);
    for (bool gzip : {false, true}) {
      // gzip true wraps the data as gzip, false as zlib; inflateBuffer is given no flag and must
      // tell them apart from the header.
      ByteBuffer z = deflateStream(data, gzip);
      ByteBuffer out;
      EXPECT_EQ(inflateBuffer(z.data(), z.size(), &out), size) << size << " gzip " << gzip;
      EXPECT_EQ(out, data) << size << " gzip " << gzip;
    }
  }
}

// Each row starts out as {1, 2, 3}, so an empty result proves the reader clears the buffer on
// failure rather than leaving old bytes. The last row is a valid stream whose 300000 bytes exceed
// the 200000 allowed.
TEST(Readers, InflateRefusesDamagedTruncatedAndOversizedInput) {
  ByteBuffer data = pattern(300000);
  ByteBuffer zlib = deflateStream(data, false);
  ByteBuffer gzip = deflateStream(data, true);
  ByteBuffer flipped = zlib;
  // XOR at the midpoint damages the deflate data itself.
  flipped[zlib.size() / 2] ^= 0xFF;
  ByteBuffer badChecksum = zlib;
  // The last byte of a zlib stream belongs to its Adler-32 trailer, so the data inflate but the
  // checksum check fails.
  badChecksum.back() ^= 0x01;
  ByteBuffer garbage = pattern(64);
  struct Row {
    const char* what;
    ByteBuffer input;
    size_t maxLength;
  } rows[] = {
      {"zlib cut in the middle", ByteBuffer(zlib.begin(), zlib.begin() + zlib.size() / 2), kInflateMaxOutput},
      {"zlib without its checksum", ByteBuffer(zlib.begin(), zlib.end() - 4), kInflateMaxOutput},
      {"gzip without its trailer", ByteBuffer(gzip.begin(), gzip.end() - 8), kInflateMaxOutput},
      {"header only", ByteBuffer(zlib.begin(), zlib.begin() + 2), kInflateMaxOutput},
      {"flipped byte", flipped, kInflateMaxOutput},
      {"bad checksum", badChecksum, kInflateMaxOutput},
      {"not compressed", garbage, kInflateMaxOutput},
      {"empty", ByteBuffer(), kInflateMaxOutput},
      {"larger than allowed", zlib, 200000},
  };
  for (const Row& r : rows) {
    ByteBuffer out = {1, 2, 3};
    EXPECT_EQ(inflateBufferWithHint(r.input.data(), r.input.size(), &out, kInflateDefaultHint, r.maxLength), 0u)
        << r.what;
    EXPECT_TRUE(out.empty()) << r.what;
  }
  ByteBuffer out;
  // A hint of 16 makes the output buffer start tiny and grow many times; a maximum equal to the
  // data size exactly is still accepted.
  EXPECT_EQ(inflateBufferWithHint(zlib.data(), zlib.size(), &out, 16, data.size()), data.size());
}

TEST(Readers, GzipFiles) {
  test::TempDir dir;
  // Around the read sizes 512 KiB and 512 KiB + 1 MiB.
  for (size_t size : {size_t{0}, size_t{10}, kGzipFirstChunk, kGzipFirstChunk + 1, size_t{3} * kGzipFirstChunk,
                      size_t{3} * kGzipFirstChunk + 7}) {
    ByteBuffer data = pattern(size);
    ByteBuffer out;
    // Sizes 0 and 10, then each read size and one byte past it, cover an empty stream and the
    // chunk boundaries of the file reader.
    EXPECT_EQ(inflateGzipFile(writeGzipFile(dir, "f.gz", data), &out), static_cast<long>(size)) << size;
    EXPECT_EQ(out, data) << size;
  }

  ByteBuffer data = pattern(100000);
  std::string whole = writeGzipFile(dir, "whole.gz", data);
  ByteBuffer bytes;
  // More than 20 bytes guarantees that half the file or the file less its 8-byte trailer still
  // holds the 10-byte gzip header, so these cases fail in the body or trailer rather than the
  // header.
  ASSERT_GT(loadFileIntoMemory(whole, &bytes), 20);
  ByteBuffer out;
  EXPECT_EQ(inflateGzipFile(dir.write("cut.gz", ByteBuffer(bytes.begin(), bytes.begin() + bytes.size() / 2)), &out), -1);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(inflateGzipFile(dir.write("notrailer.gz", ByteBuffer(bytes.begin(), bytes.end() - 8)), &out), -1);
  ByteBuffer crc = bytes;
  // The gzip trailer is a 4-byte CRC-32 then a 4-byte length; size - 6 is the third CRC byte, so
  // only the checksum is wrong.
  crc[crc.size() - 6] ^= 0xFF;
  EXPECT_EQ(inflateGzipFile(dir.write("crc.gz", crc), &out), -1);
  EXPECT_EQ(inflateGzipFile(dir.file("missing.gz"), &out), -1);
  // The third argument caps the output: one byte below the data size fails, exactly the data size
  // succeeds.
  EXPECT_EQ(inflateGzipFile(whole, &out, data.size() - 1), -1);
  EXPECT_EQ(inflateGzipFile(whole, &out, data.size()), static_cast<long>(data.size()));
}

// Versions 0 and 2 are accepted and 3 is not; compression type 1 is refused; the declared length
// must equal the inflated size exactly, whether 100 too many, 100 too few or 0xFFFFFFFF. Ten bytes
// are shorter than the 16-byte header, and the signature row turns '!' into '?'.
TEST(Readers, CczContainers) {
  test::TempDir dir;
  ByteBuffer data = pattern(5000);
  uint32_t n = static_cast<uint32_t>(data.size());
  ByteBuffer good = ccz(data, 0, 2, n);
  struct Row {
    const char* what;
    ByteBuffer file;
    long result;
  } rows[] = {
      {"version 0", ccz(data, 0, 0, n), 5000},
      {"version 2", good, 5000},
      {"version 3", ccz(data, 0, 3, n), -1},
      {"compression type 1", ccz(data, 1, 0, n), -1},
      {"length larger than the stream", ccz(data, 0, 0, n + 100), -1},
      {"length smaller than the stream", ccz(data, 0, 0, n - 100), -1},
      {"length beyond any texture", ccz(data, 0, 0, 0xFFFFFFFFu), -1},
      {"header cut short", ByteBuffer(good.begin(), good.begin() + 10), -1},
      {"stream cut short", ByteBuffer(good.begin(), good.end() - 20), -1},
      {"wrong signature", [&] { ByteBuffer b = good; b[3] = '?'; return b; }(), -1},
  };
  for (const Row& r : rows) {
    ByteBuffer out;
    EXPECT_EQ(inflateCczFile(dir.write("f.ccz", r.file), &out), r.result) << r.what;
    // Every accepted row expects 5000, so a positive result is compared with the data and any
    // other must leave out empty.
    if (r.result > 0) {
      EXPECT_EQ(out, data) << r.what;
    } else {
      EXPECT_TRUE(out.empty()) << r.what;
    }
  }
  ByteBuffer out;
  EXPECT_EQ(inflateCczFile(dir.file("missing.ccz"), &out), -1);
}

// base64Decode returns an error count and writes the length through outLen; base64DecodeAlloc
// returns the length and must give 0 and an empty vector whenever the plain decode reports errors.
TEST(Readers, Base64) {
  struct Row {
    const char* in;
    std::string bytes;
    int errors;
  } rows[] = {
      {"TWFu", "Man", 0},
      {"TWE=", "Ma", 0},
      {"TQ==", "M", 0},
      {"T=", "", 1},
      {"TWFuTQ", "Man", 0},     // an unpadded incomplete group is dropped
      {"TW\nF u!", "Man", 0},  // characters outside the alphabet are skipped
      {"TWFu=TWFu", "Man", 0},  // the first "=" ends the input
      {"", "", 0},
      {"/+/+", "\xff\xef\xfe", 0},
  };
  for (const Row& r : rows) {
    unsigned len = static_cast<unsigned>(std::strlen(r.in));
    // Room for three bytes per full group of four plus two spare; for "TWFuTQ" that is 6 / 4 * 3 +
    // 2 = 5 bytes.
    std::vector<unsigned char> buf(len / 4 * 3 + 2);
    // Preset to 99 so an outLen the decoder forgot to write would show up.
    unsigned outLen = 99;
    EXPECT_EQ(base64Decode(reinterpret_cast<const unsigned char*>(r.in), len, buf.data(), &outLen), r.errors) << r.in;
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + outLen), r.bytes) << r.in;

    std::vector<unsigned char> alloc;
    unsigned allocLen = base64DecodeAlloc(reinterpret_cast<const unsigned char*>(r.in), len, &alloc);
    if (r.errors) {
      EXPECT_EQ(allocLen, 0u) << r.in;
      EXPECT_TRUE(alloc.empty()) << r.in;
    } else {
      EXPECT_EQ(std::string(alloc.begin(), alloc.end()), r.bytes) << r.in;
      EXPECT_EQ(allocLen, r.bytes.size()) << r.in;
    }
  }
}

}  // namespace
