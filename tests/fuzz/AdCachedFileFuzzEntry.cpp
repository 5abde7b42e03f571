#include "tests/fuzz/AdCachedFileFuzzEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "ads/core/ADKCachedFile.h"
#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/services/Folders.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

namespace {
// The caches go to a folder of this process only, removed when it ends.
struct OwnDataFolder {
  OwnDataFolder() {
    dir = (std::filesystem::temp_directory_path() / "cb-cachedfile-fuzz-XXXXXX").string();
    check(::mkdtemp(dir.data()) != nullptr, "no temporary folder");
    Folders::setDataDirectory(dir);
  }
  ~OwnDataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

void useOwnDataFolder() { static OwnDataFolder folder; }
}  // namespace

int adCachedFileFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  useOwnDataFolder();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string modified = input.substr(0, newline);
  const std::string content = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  // The server's date: what reads is a time that writes back and reads again to itself.
  if (auto seconds = ADKParseFileHTTPDate(modified)) {
    check(std::isfinite(*seconds), "a date that is not a time");
    auto again = ADKParseFileHTTPDate(ADKFormatFileHTTPDate(*seconds));
    check(again && *again == *seconds, "a read date does not write back");
  }

  // The stored content reads back as it was; as text only when it is UTF-8.
  ADKCachedFile* file = ADKCachedFile::cachedFileWithURL(nullptr, ADKURL::URLWithString("https://ads.test/f/core.js"));
  check(file != nullptr, "no cached file");
  const std::string path = file->filePath();
  check(!path.empty(), "no file path");
  std::string why;
  check(Folders::makeDirectories(std::filesystem::path(path).parent_path().string(), &why), "no caches folder");
  check(Data::dataWithBytes(content.data(), content.size())->writeToFile(path, true), "cannot write the file");
  Data* back = file->contentAsData();
  check(back && std::string(back->vec().begin(), back->vec().end()) == content, "content changed");
  std::optional<std::string> text = file->contentAsString();
  check(text.has_value() == ADKMacros::isUTF8(content), "text read of non-UTF-8 content, or UTF-8 refused");
  if (text) check(*text == content, "text changed");
  check(file->fileModificationDate().has_value(), "a stored file has no date");
  return 0;
}

}  // namespace cb::fuzz
