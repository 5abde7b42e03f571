// Base64 decoding (standard alphabet) for data embedded in resource files.
#pragma once

#include <vector>

namespace cb {

// Decodes into `out`, which must hold inLength / 4 * 3 + 2 bytes. Characters
// outside the alphabet are skipped; the first "=" ends the input. Returns the
// number of errors (0 or 1) and sets the decoded length.
int base64Decode(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength);

// Decodes into a new buffer; the decoded length, or 0 (empty buffer) on error.
unsigned base64DecodeAlloc(const unsigned char* in, unsigned inLength, std::vector<unsigned char>* out);

}  // namespace cb
