/*
 * Decodes standard base64 by shifting six bits per alphabet character into an accumulator and
 * writing three bytes for every four characters, then handling a padded tail of two or three
 * characters. base64DecodeAlloc sizes a vector for base64Decode and trims it to the decoded
 * length, or empties it on error.
 */
#include "engine/files/base64.h"

#include <array>
#include <cstdio>

namespace cb {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

// Every byte value maps to -1 except the 64 alphabet characters, which map to their index 0 to 63;
// the table is built at compile time.
constexpr std::array<int, 256> makeDecoder() {
  std::array<int, 256> table{};
  for (int& v : table) v = kNotInAlphabet;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<int, 256> kDecoder = makeDecoder();

}  // namespace

int base64Decode(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength) {
  unsigned bits = 0;
  int pending = 0;
  unsigned n = 0;
  bool padded = false;
  for (unsigned i = 0; i < inLength; ++i) {
    unsigned char c = in[i];
    if (c == '=') {
      padded = true;
      break;
    }
    int v = kDecoder[c];
    if (v == kNotInAlphabet) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    // After four characters the low 24 bits of bits hold three whole bytes, written most
    // significant first.
    if (++pending == 4) {
      out[n++] = static_cast<unsigned char>(bits >> 16);
      out[n++] = static_cast<unsigned char>(bits >> 8);
      out[n++] = static_cast<unsigned char>(bits);
      bits = 0;
      pending = 0;
    }
  }

  int errors = 0;
  // Without "=" an incomplete last group is simply dropped.
  if (padded) {
    switch (pending) {
      // A single character holds only 6 bits, too few for one byte, so nothing is written.
      case 1:
        std::fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing");
        errors = 1;
        break;
      case 2:
        // Two characters give 12 bits: the top 8 form one byte and the low 4 are dropped.
        out[n++] = static_cast<unsigned char>(bits >> 4);
        break;
      case 3:
        // Three characters give 18 bits: shifts of 10 and 2 take two bytes and drop the low 2
        // bits.
        out[n++] = static_cast<unsigned char>(bits >> 10);
        out[n++] = static_cast<unsigned char>(bits >> 2);
        break;
      default:
        break;
    }
  }
  *outLength = n;
  return errors;
}

unsigned base64DecodeAlloc(const unsigned char* in, unsigned inLength, std::vector<unsigned char>* out) {
  out->clear();
  // Whole-number sizing: every four characters give at most three bytes, and
  // a padded tail at most two more.
  out->resize(static_cast<size_t>(inLength) / 4 * 3 + 3);
  unsigned length = 0;
  // Only that lone padded character yields an error; skipped characters and a dropped unpadded
  // tail do not.
  if (base64Decode(in, inLength, out->data(), &length) > 0) {
    std::fprintf(stderr, "Base64Utils: error decoding");
    out->clear();
    out->shrink_to_fit();
    return 0;
  }
  out->resize(length);
  return length;
}

}  // namespace cb
