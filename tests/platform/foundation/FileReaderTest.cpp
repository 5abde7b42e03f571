/*
 * Tests the helpers that accept a path only when it names a regular file, after following
 * symlinks, no larger than a caller's byte limit. Each table row gives a path, a limit, whether
 * the read succeeds, and the contents expected. Every row is pushed through both readRegularFile
 * overloads, openRegularFile and isRegularFile, so all four agree on the same names. A second test
 * checks that Data::dataWithContentsOfFile returns null for directories.
 */
#include "platform/foundation/FileReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "tests/support/TempDir.h"

using namespace cb;

namespace {

TEST(FileReader, OnlyRegularFilesOfBoundedSizeAreRead) {
  test::TempDir dir;
  dir.write("five", std::string("hello"));
  dir.write("empty", std::string());
  dir.write("sub/inner", std::string("x"));
  // A FIFO, a symlink to a file and a symlink to a directory. Only the file link is accepted, and
  // opening the FIFO must not block.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.file("five").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("sub").c_str(), dir.file("dirlink").c_str()), 0);

  const struct {
    std::string path;
    size_t max;
    bool ok;
    std::string contents;
  } rows[] = {
      {dir.file("five"), kMaxReadFileSize, true, "hello"},
      {dir.file("empty"), kMaxReadFileSize, true, ""},
      {dir.file("link"), kMaxReadFileSize, true, "hello"},
      {dir.file("five"), 5, true, "hello"},
      {dir.file("five"), 4, false, ""},  // larger than the caller allows
      {dir.file("missing"), kMaxReadFileSize, false, ""},
      {dir.path(), kMaxReadFileSize, false, ""},  // a directory
      {dir.file("sub/."), kMaxReadFileSize, false, ""},
      {dir.file("dirlink"), kMaxReadFileSize, false, ""},
      {dir.file("pipe"), kMaxReadFileSize, false, ""},  // must not block either
      {"/dev/zero", kMaxReadFileSize, false, ""},
      {"", kMaxReadFileSize, false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    // The outputs start non-empty ({1,2,3}, then "stale"). So each row shows they are replaced on
    // success and left empty on failure.
    std::vector<uint8_t> bytes{1, 2, 3};
    std::string error;
    EXPECT_EQ(readRegularFile(r.path, &bytes, r.max, &error), r.ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), r.contents);
    // The error string is set exactly when the read fails.
    EXPECT_EQ(error.empty(), r.ok) << error;
    std::string text = "stale";
    EXPECT_EQ(readRegularFile(r.path, &text, r.max), r.ok);
    EXPECT_EQ(text, r.contents);
    const int fd = openRegularFile(r.path, r.max);
    EXPECT_EQ(fd >= 0, r.ok);
    if (fd >= 0) ::close(fd);
    // isRegularFile has no size limit. "five" with limit 4 fails to read but is still a regular
    // file, hence the r.max < kMaxReadFileSize term.
    EXPECT_EQ(isRegularFile(r.path), r.ok || r.max < kMaxReadFileSize);
  }
}

// Every reader built on it refuses the same names without throwing.
TEST(FileReader, DataFromADirectoryIsNothing) {
  // A directory path and the same path with "/." both give null rather than an empty Data.
  AutoreleasePool pool;
  test::TempDir dir;
  EXPECT_EQ(Data::dataWithContentsOfFile(dir.path()), nullptr);
  EXPECT_EQ(Data::dataWithContentsOfFile(dir.path() + "/."), nullptr);
  dir.write("bytes", std::vector<unsigned char>{0, 255, 7});
  Data* d = Data::dataWithContentsOfFile(dir.file("bytes"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->length(), 3u);
}

}  // namespace
