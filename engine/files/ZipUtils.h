// Readers that load resources into memory: whole files, zlib/gzip data,
// gzip files and the engine's "CCZ!" container.
//
// Every reader fills a caller-owned byte vector and reports failure through
// its result and an empty vector. Inflated output is bounded: damaged or
// hostile input cannot make a reader allocate without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cb {

using ByteBuffer = std::vector<unsigned char>;

// Start size of the inflate buffer; it doubles while output remains.
inline constexpr size_t kInflateDefaultHint = 262144;
// First read of a gzip file; later reads double.
inline constexpr size_t kGzipFirstChunk = 524288;
// No resource inflates to more than this (a 4096 x 4096 RGBA texture is 64 MiB).
inline constexpr size_t kInflateMaxOutput = size_t{256} << 20;

// The whole file; its length, or -1 (empty buffer) when it cannot be opened
// or read completely.
long loadFileIntoMemory(const std::string& path, ByteBuffer* out);

// Inflates zlib or gzip data (told apart by the header). Returns the inflated
// length, or 0 with an empty buffer on damaged, truncated or oversized input.
size_t inflateBufferWithHint(const unsigned char* in, size_t inLength, ByteBuffer* out, size_t hint,
                             size_t maxLength = kInflateMaxOutput);
size_t inflateBuffer(const unsigned char* in, size_t inLength, ByteBuffer* out);

// Reads and inflates a gzip file; the length or -1.
long inflateGzipFile(const std::string& path, ByteBuffer* out, size_t maxLength = kInflateMaxOutput);

// Reads a CCZ container (16-byte big-endian header, then a zlib stream); the
// uncompressed length or -1.
long inflateCczFile(const std::string& path, ByteBuffer* out, size_t maxLength = kInflateMaxOutput);

}  // namespace cb
