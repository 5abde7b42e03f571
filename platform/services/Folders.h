// Where the program keeps its files. By default the XDG folders:
//   library    $XDG_DATA_HOME/cinderbramble/Library     (saved games, ids)
//   documents  $XDG_DATA_HOME/cinderbramble/Documents
//   caches     $XDG_CACHE_HOME/cinderbramble
// setDataDirectory(DIR) (--data-dir) moves all three under DIR (DIR/Library,
// DIR/Documents, DIR/Caches), for tests and for several profiles. Each folder
// is created on first use with mode 0700.
#pragma once

#include <string>

namespace cb {

class Folders {
 public:
  // Empty: back to the XDG folders.
  static void setDataDirectory(const std::string& dir);
  static std::string dataDirectory();  // empty unless set

  // The folder that holds the library and the documents (DIR, or
  // $XDG_DATA_HOME/cinderbramble); not created here.
  static std::string dataFolder();

  // Full paths, created when missing (a failure is said once on stderr and
  // the path is still returned: writing there then fails visibly).
  static std::string library();
  static std::string documents();
  static std::string caches();

  // A path inside a folder, e.g. Folders::inLibrary("user.dat").
  static std::string inLibrary(const std::string& name) { return library() + "/" + name; }

  // Makes `path` and its missing parents with mode 0700; true when it exists
  // as a directory afterwards.
  static bool makeDirectories(const std::string& path, std::string* error = nullptr);
};

}  // namespace cb
