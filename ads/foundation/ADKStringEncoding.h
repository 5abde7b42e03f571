// Table-driven text codecs for base 2, 16, 32 and 64 (RFC 4648 and
// Crockford alphabets), with decode synonyms, ignored characters and padding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace cb {

class ADK_GTMStringEncoding : public Object {
  CB_OBJECT(ADK_GTMStringEncoding)
 public:
  static ADK_GTMStringEncoding* binaryStringEncoding();
  static ADK_GTMStringEncoding* hexStringEncoding();
  static ADK_GTMStringEncoding* rfc4648Base32StringEncoding();
  static ADK_GTMStringEncoding* rfc4648Base32HexStringEncoding();
  static ADK_GTMStringEncoding* crockfordBase32StringEncoding();
  static ADK_GTMStringEncoding* rfc4648Base64StringEncoding();
  static ADK_GTMStringEncoding* rfc4648Base64WebsafeStringEncoding();

  // nullptr unless the alphabet is ASCII, 2 to 128 characters, a power of two
  // long and without repeats.
  static ADK_GTMStringEncoding* stringEncodingWithString(const std::string& alphabet);
  bool initWithString(const std::string& alphabet);

  void addDecodeSynonyms(const std::string& synonyms);
  // Characters skipped by decode(); each must not be mapped already.
  void ignoreCharacters(const std::string& chars);
  void setPaddingChar(char c);
  void setDoPad(bool pad) { doPad_ = pad; }
  bool doPad() const { return doPad_; }

  std::string encode(const std::vector<uint8_t>& data) const;
  std::string encodeString(const std::string& text) const { return encode({text.begin(), text.end()}); }
  // nullopt on any error.
  std::optional<std::vector<uint8_t>> decode(const std::string& text) const;
  std::optional<std::string> stringByDecoding(const std::string& text) const;

  std::string description() const override;

 private:
  std::string charMap_;
  int32_t reverseCharMap_[128] = {};
  int shift_ = 0;
  int mask_ = 0;
  bool doPad_ = false;
  char paddingChar_ = 0;
  int padLen_ = 0;
};

}  // namespace cb
