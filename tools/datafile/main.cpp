// The game's encrypted data files: a keyed archive whose top-level keys hold
// property-list values, AES-256 encrypted with the data-file password.
//
//   datafile pack INPUT.json OUT.dat   top-level JSON object -> data file
//   datafile unpack IN.dat             data file -> the same JSON on stdout
//   options: --password P (default: the setting data.file_password), --config FILE
//
// JSON objects become dictionaries, arrays arrays, strings strings, numbers
// and booleans numbers; null has no counterpart and is refused.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Collections.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "platform/services/Crypto.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"

namespace {

using Json = nlohmann::ordered_json;

// Deep enough for any real data file, shallow enough for the stack.
constexpr int kMaxDepth = 64;

void usage(FILE* out) {
  std::fprintf(out,
               "usage: datafile pack INPUT.json OUT.dat [--password P] [--config FILE]\n"
               "       datafile unpack IN.dat [--password P] [--config FILE]\n"
               "  pack     encrypt the keyed archive of a JSON object's keys into OUT.dat\n"
               "  unpack   print a data file's keys and values as JSON\n"
               "  --password P     the file's password (default: the data-file password setting)\n"
               "  --config FILE    the settings file to take the default password from\n");
}

// Builds the platform value recursively; the depth starts at 0 for each top-level value, so a
// value reached through 65 nested containers is refused; the first failing element ends the whole
// conversion with the error set.
cb::Object* fromJson(const Json& j, int depth, std::string* error) {
  if (depth > kMaxDepth) {
    *error = "nested too deeply";
    return nullptr;
  }
  switch (j.type()) {
    case Json::value_t::object: {
      cb::Dictionary* d = cb::Dictionary::dictionary();
      // ordered_json keeps the input's key order, so the dictionary is filled in the order the
      // keys appear in the file.
      for (const auto& [k, v] : j.items()) {
        cb::Object* o = fromJson(v, depth + 1, error);
        if (!o) return nullptr;
        d->setObject(o, k);
      }
      return d;
    }
    case Json::value_t::array: {
      cb::Array* a = cb::Array::array();
      for (const auto& v : j) {
        cb::Object* o = fromJson(v, depth + 1, error);
        if (!o) return nullptr;
        a->addObject(o);
      }
      return a;
    }
    case Json::value_t::string: return cb::String::string(j.get<std::string>());
    // Booleans get their own Number kind, and toJson writes that kind back as true or false, so
    // they survive a pack and unpack.
    case Json::value_t::boolean: return cb::Number::numberWithBool(j.get<bool>());
    // The JSON parser stores non-negative integers as number_unsigned, so 5 goes through
    // numberWithUnsigned and -5 through numberWithInt; both print back as the same digits.
    case Json::value_t::number_integer: return cb::Number::numberWithInt(j.get<int64_t>());
    case Json::value_t::number_unsigned: return cb::Number::numberWithUnsigned(j.get<uint64_t>());
    case Json::value_t::number_float: return cb::Number::numberWithDouble(j.get<double>());
    // Covers null and binary values, which have no data-file counterpart.
    default: *error = "null and binary values have no place in a data file"; return nullptr;
  }
}

// Dispatches on the value's dynamic class: String, Number, Array, Dictionary, checked in that
// order; any other class, or a null pointer, fails with the class name or "nil" in the error.
bool toJson(const cb::Object* o, Json& out, int depth, std::string* error) {
  if (depth > kMaxDepth) {
    *error = "nested too deeply";
    return false;
  }
  if (auto* s = dynamic_cast<const cb::String*>(o)) {
    out = s->str();
  } else if (auto* n = dynamic_cast<const cb::Number*>(o)) {
    switch (n->kind()) {
      case cb::Number::Kind::Bool: out = n->boolValue(); break;
      case cb::Number::Kind::Int: out = n->longLongValue(); break;
      case cb::Number::Kind::UInt: out = n->unsignedLongLongValue(); break;
      case cb::Number::Kind::Real: out = n->doubleValue(); break;
    }
  } else if (auto* a = dynamic_cast<const cb::Array*>(o)) {
    out = Json::array();
    for (const auto& item : a->items()) {
      Json v;
      if (!toJson(item.get(), v, depth + 1, error)) return false;
      out.push_back(std::move(v));
    }
  } else if (auto* d = dynamic_cast<const cb::Dictionary*>(o)) {
    out = Json::object();
    for (const auto& e : *d) {
      // JSON object keys must be strings, so a dictionary with any other kind of key cannot be
      // printed.
      auto* k = dynamic_cast<const cb::String*>(e.key.get());
      if (!k) {
        *error = "a dictionary key is not a string";
        return false;
      }
      Json v;
      if (!toJson(e.value.get(), v, depth + 1, error)) return false;
      out[k->str()] = std::move(v);
    }
  } else {
    *error = std::string("a value of class ") + (o ? o->className() : "nil") + " has no JSON form";
    return false;
  }
  return true;
}

// Parses the JSON, encodes each top-level key as one archive key, encrypts the finished archive
// with the password, and writes OUT.dat; any failure returns 1 before the output file is written.
int pack(const std::string& input, const std::string& output, const std::string& password) {
  // Read whole first: the parser takes a stream's read error as an exception.
  std::string text, why;
  if (!cb::readRegularFile(input, &text, cb::kMaxReadFileSize, &why)) {
    std::fprintf(stderr, "datafile: cannot read %s\n", why.c_str());
    return 1;
  }
  // The third argument turns off exceptions, so bad syntax gives a discarded value instead of a
  // throw.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    std::fprintf(stderr, "datafile: %s is not a JSON object\n", input.c_str());
    return 1;
  }
  cb::KeyedArchiver* archiver = cb::KeyedArchiver::archiver();
  std::string error;
  // Each top-level key is converted and encoded on its own, so the error can name the key whose
  // value failed.
  for (const auto& [key, value] : j.items()) {
    cb::Object* o = fromJson(value, 0, &error);
    if (!o) {
      std::fprintf(stderr, "datafile: %s: \"%s\": %s\n", input.c_str(), key.c_str(), error.c_str());
      return 1;
    }
    archiver->encodeObject(o, key);
  }
  // Encoding has to be finished before encodedData() is read for encryption.
  if (!archiver->finishEncoding()) {
    std::fprintf(stderr, "datafile: cannot archive %s: %s\n", input.c_str(), archiver->error().c_str());
    return 1;
  }
  cb::Data* sealed = cb::crypto::AES256EncryptWithKey(archiver->encodedData(), password);
  // A failed encryption and a failed write give the same message.
  if (!sealed || !sealed->writeToFile(output, true)) {
    std::fprintf(stderr, "datafile: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

// Decrypts the file, then reads the same plaintext twice: once through the unarchiver, which
// decodes values, and once as a plain property list, whose "$top" dictionary supplies the key
// names.
int unpack(const std::string& input, const std::string& password) {
  cb::Data* file = cb::Data::dataWithContentsOfFile(input);
  if (!file) {
    std::fprintf(stderr, "datafile: cannot read %s\n", input.c_str());
    return 1;
  }
  cb::Data* plain = cb::crypto::AES256DecryptWithKey(file, password);
  if (!plain) {
    std::fprintf(stderr, "datafile: %s cannot be decrypted with this password\n", input.c_str());
    return 1;
  }
  std::string error;
  cb::KeyedUnarchiver* u = cb::KeyedUnarchiver::unarchiverForReadingWithData(plain, &error);
  // The archive's top-level keys, read from its property list.
  auto* root = dynamic_cast<cb::Dictionary*>(cb::PropertyList::read(plain, &error));
  auto* top = root ? root->get<cb::Dictionary>("$top") : nullptr;
  // Both readers must succeed; the message includes error only when one of the reads left text in
  // it.
  if (!u || !top) {
    std::fprintf(stderr, "datafile: %s is not a keyed archive%s%s\n", input.c_str(), error.empty() ? "" : ": ",
                 error.c_str());
    return 1;
  }
  Json out = Json::object();
  for (const auto& e : *top) {
    auto* key = dynamic_cast<cb::String*>(e.key.get());
    // Keys in "$top" that are not strings are skipped without an error.
    if (!key) continue;
    // A non-null result from inlineNumberForKey is used as it is; decodeObjectForKey is asked only
    // when there is none.
    const cb::Number* inlineNumber = u->inlineNumberForKey(key->str());
    const cb::Object* value = inlineNumber ? inlineNumber : u->decodeObjectForKey(key->str());
    Json v;
    if (!value || !toJson(value, v, 0, &error)) {
      std::fprintf(stderr, "datafile: %s: \"%s\": %s\n", input.c_str(), key->str().c_str(),
                   value ? error.c_str() : "cannot be decoded");
      return 1;
    }
    out[key->str()] = std::move(v);
  }
  // The keys print in the order of "$top", indented by two spaces.
  std::printf("%s\n", out.dump(2).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The thread is marked as main and a pool is opened before any platform object is made.
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  std::vector<std::string> args;
  std::string password;
  bool havePassword = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "--password" && i + 1 < argc) {
      password = argv[++i];
      havePassword = true;
    } else if (a == "--config" && i + 1 < argc) {
      // The settings are loaded while the arguments are read, but the default password is looked
      // up only after the loop, so --config works before or after the command words; with several
      // --config options the last one loaded wins.
      if (!cb::Settings::loadCurrentFromFile(argv[++i])) {
        std::fprintf(stderr, "datafile: cannot read the settings file %s\n", argv[i]);
        return 2;
      }
    } else {
      args.push_back(a);
    }
  }
  // havePassword, not the password's contents, decides whether the setting is consulted.
  if (!havePassword) password = cb::Settings::current()->get(cb::settings::kDataFilePassword);
  // Only these exact argument counts are accepted; anything else prints the usage to stderr and
  // exits 2.
  if (args.size() == 3 && args[0] == "pack") return pack(args[1], args[2], password);
  if (args.size() == 2 && args[0] == "unpack") return unpack(args[1], password);
  usage(stderr);
  return 2;
}
