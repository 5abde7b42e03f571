// Inspects the saved game without changing it.
//
//   savetool dump   [--data-dir DIR] [--config FILE]   every saved field and the install id, as JSON
//   savetool verify [--data-dir DIR] [--config FILE]   exit 1 with a message unless both files read
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovRecordFields.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Object.h"
#include "platform/services/Folders.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"

namespace {

using cb::TrovDataManager;
using Json = nlohmann::ordered_json;

// Prints the help text; main sends it to stderr on misuse and to stdout for --help.
void usage(FILE* out) {
  std::fprintf(out,
               "usage: savetool dump   [--data-dir DIR] [--config FILE]\n"
               "       savetool verify [--data-dir DIR] [--config FILE]\n"
               "  dump     print every saved field and the install id as JSON\n"
               "  verify   check that user.dat and security.dat can be read\n"
               "  --data-dir DIR   the data folder given to cinderbramble --data-dir\n"
               "  --config FILE    the settings file (for the data-file password)\n");
}

// True when stat succeeds on the path, whatever kind of entry it is.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Reads value index of field f from record through trovFieldValue and converts whichever
// alternative the variant holds to JSON.
template <class Record>
Json valueJson(const cb::TrovField<Record>& f, const Record& record, size_t index) {
  const cb::TrovFieldValue v = cb::trovFieldValue(f, record, index);
  // A 32-bit field is shown as it is kept, not widened.
  if (f.type == cb::TrovFieldType::Float) return Json(static_cast<float>(std::get<double>(v)));
  return std::visit([](const auto& x) { return Json(x); }, v);
}

// Every field of a record from its table; a repeated field as an array under
// its key.
template <class Record>
Json fieldsJson(cb::TrovFieldTable<Record> table, const Record& record) {
  Json j = Json::object();
  for (const auto& f : table) {
    // A repeat of 0 marks a single value read at index 0; a repeat of 3 gives an array of the
    // values at indexes 0, 1 and 2.
    if (!f.repeat) {
      j[f.key] = valueJson(f, record, 0);
      continue;
    }
    Json entries = Json::array();
    for (size_t i = 0; i < f.repeat; ++i) entries.push_back(valueJson(f, record, i));
    j[f.key] = entries;
  }
  return j;
}

// Every element of a fixed-size array of entries, each through fieldsJson, as a JSON array in
// array order.
template <class Entry, size_t N>
Json entriesJson(cb::TrovFieldTable<Entry> table, const std::array<Entry, N>& entries) {
  Json list = Json::array();
  for (const Entry& e : entries) list.push_back(fieldsJson(table, e));
  return list;
}

// The story record's own fields plus its story list, where each entry carries its exStory entries
// nested under kTrovExStoryListKey.
Json storyJson(const cb::TrovStoryData& s) {
  Json j = fieldsJson(cb::trovStoryDataFields(), s);
  Json quests = Json::array();
  for (const auto& e : s.story) {
    Json q = fieldsJson(cb::trovStoryEntryFields(), e);
    q[cb::kTrovExStoryListKey] = entriesJson(cb::trovExStoryEntryFields(), e.exStory);
    quests.push_back(q);
  }
  j[cb::kTrovStoryListKey] = quests;
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  // No arguments is misuse, exiting 2 with help on stderr; --help prints to stdout and exits 0.
  if (argc < 2 || !std::strcmp(argv[1], "--help")) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string command = argv[1];
  if (command != "dump" && command != "verify") {
    std::fprintf(stderr, "savetool: unknown command '%s'\n", command.c_str());
    usage(stderr);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Both options need a following, non-empty value; otherwise the argument is rejected with exit
    // 2.
    if ((a == "--data-dir" || a == "--config") && i + 1 < argc && *argv[i + 1]) {
      if (a == "--data-dir") {
        cb::Folders::setDataDirectory(argv[++i]);
      } else if (!cb::Settings::loadCurrentFromFile(argv[++i])) {
        std::fprintf(stderr, "savetool: cannot read the settings file %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "savetool: unexpected argument '%s'\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }

  const std::string folder = cb::Folders::library();
  const std::string userPath = folder + "/" + TrovDataManager::kUserFile;
  const std::string securityPath = folder + "/" + TrovDataManager::kSecurityFile;
  // Read after every option is handled, so a --config file given on the command line supplies the
  // password.
  const std::string password = cb::Settings::current()->get(cb::settings::kDataFilePassword);

  // A manager that never touches the disk: defaults, then what the files say.
  cb::Ref<TrovDataManager> m = cb::adopt(new TrovDataManager());
  // Each record starts at its defaults, so a dump with a missing file still prints every field.
  m->createGameData();
  m->createStoryData();
  m->createBeadData();
  m->createIngredientData();

  std::string why;
  std::optional<std::string> id;
  bool ok = true;
  // The security file is read first: it yields the install id the user file needs before it can be
  // decrypted.
  if (exists(securityPath)) {
    id = TrovDataManager::readSecurityFile(securityPath, password, &why);
    if (!id) {
      std::fprintf(stderr, "savetool: %s %s\n", securityPath.c_str(), why.c_str());
      ok = false;
    }
  } else if (command == "verify") {
    std::fprintf(stderr, "savetool: %s is missing\n", securityPath.c_str());
    ok = false;
  }
  if (exists(userPath)) {
    // Without an id, whether the security file is missing or unreadable, the user file is reported
    // and the run fails, for dump as well.
    if (id) {
      m->tempData()->installID = *id;
      if (!m->loadFromFile(userPath, &why)) {
        std::fprintf(stderr, "savetool: %s %s\n", userPath.c_str(), why.c_str());
        ok = false;
      }
    } else {
      std::fprintf(stderr, "savetool: %s cannot be decrypted without its install id\n", userPath.c_str());
      ok = false;
    }
  } else if (command == "verify") {
    std::fprintf(stderr, "savetool: %s is missing\n", userPath.c_str());
    ok = false;
  }
  // Every problem is printed before this exit, not just the first.
  if (!ok) return 1;

  if (command == "verify") {
    std::printf("savetool: %s and %s read\n", userPath.c_str(), securityPath.c_str());
    return 0;
  }
  Json out;
  // InstallID is null when no security file was found.
  out["InstallID"] = id ? Json(*id) : Json(nullptr);
  // Keys keep insertion order, since Json is ordered_json.
  out["GameData"] = fieldsJson(cb::trovGameDataFields(), *m->gameData());
  out["StoryData"] = storyJson(*m->storyData());
  Json beads = fieldsJson(cb::trovBeadDataFields(), *m->beadData());
  // The entry arrays are added after the record's own fields, under their list keys.
  beads[cb::kTrovBeadListKey] = entriesJson(cb::trovBeadEntryFields(), m->beadData()->bead);
  out["BeadData"] = beads;
  Json ingredients = fieldsJson(cb::trovIngredientDataFields(), *m->ingredientData());
  ingredients[cb::kTrovIngredientListKey] =
      entriesJson(cb::trovIngredientEntryFields(), m->ingredientData()->ingredient);
  out["IngredientData"] = ingredients;
  std::printf("%s\n", out.dump(2).c_str());
  return 0;
}
