// Owner of the player's progress: the five records, "user.dat" (the four
// saved records as an encrypted keyed archive) and "security.dat" (the
// install identifier, which is the password of user.dat), both in the library
// folder.
//
// Loading trusts nothing in the file: a field that is missing, of the wrong
// type or out of range takes its default. A user.dat that does not decrypt
// or parse is kept aside as "user.dat.bad" and the previous good save
// ("user.dat.bak") or the defaults are used instead. One that is there but
// cannot be read (an I/O error), like a security.dat or settings file that
// cannot, is left as it is: the run plays from the backup or the defaults
// and saves nothing. Saving replaces user.dat atomically and keeps the
// previous file as user.dat.bak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/ccTypes.h"
#include "game/foundation/TrovData.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Random.h"
#include "platform/services/Crypto.h"

namespace cb {

class Coder;
class CCParticleSystem;
class Data;
class KeyedArchiver;
class KeyedUnarchiver;
class String;

class TrovDataManager : public Object {
  CB_OBJECT(TrovDataManager)
 public:
  static constexpr const char* kUserFile = "user.dat";
  static constexpr const char* kSecurityFile = "security.dat";
  static constexpr const char* kBackupSuffix = ".bak";
  // No file the manager reads is near these sizes: a save is a few
  // kilobytes, the security file one sealed identifier.
  static constexpr size_t kMaxUserFileBytes = size_t{1} << 20;
  static constexpr size_t kMaxSecurityFileBytes = 4096;
  // The stored key of user.dat when the password is too long for the key
  // buffer (the install id always is): its first 32 bytes. Files keyed with
  // the other reading (all zero) are still read.
  static constexpr crypto::PasswordKeyRule kUserFileKeyRule = crypto::PasswordKeyRule::FirstBytes;

  // Makes the shared manager (once; later calls keep it) in Folders::library().
  static void prepare();
  static TrovDataManager* dm();  // nullptr before prepare
  // Tests only: forgets the shared manager.
  static void discardShared();

  // A manager over `folder` (created when missing); autoreleased.
  static TrovDataManager* managerWithFolder(const std::string& folder);
  bool initWithFolder(const std::string& folder);
  bool init() override;  // Folders::library()

  TrovGameData* gameData() { return &game_; }
  TrovStoryData* storyData() { return &story_; }
  TrovBeadData* beadData() { return &bead_; }
  TrovIngredientData* ingredientData() { return &ingredient_; }
  TrovTempData* tempData() { return &temp_; }

  // ---- persistence ----
  // False (with a message on stderr) when user.dat could not be written; the
  // old file is then whole and the records unchanged. The player is told
  // once, by an alert naming the folder and the reason; every later save
  // tries again and writes all the records, and after one succeeds a new
  // failure is told again.
  bool save();
  // The same save without holding up the frame that asks: the records are
  // copied as they are now; archive, encryption and the file (with its
  // syncs) are done on the manager's own thread. Saves of either kind land
  // in the order asked. A failure is told on the main run loop.
  void saveInBackground();
  // The alert a failed save shows: `lead` (a key of the string table), the
  // folder, the system's reason taken from `why`, and `tail`.
  static void tellNotSaved(const std::string& lead, const std::string& folder, const std::string& why,
                           const std::string& tail);
  // Waits until the background saves asked for so far are on disk.
  void waitForBackgroundSaves();
  // Fills the records from user.dat (or its backup); true when one was read.
  bool load();
  bool fileExist() const;
  void reset();  // all progress back to defaults, same record addresses, saved
  void createGameData();
  void createStoryData();
  void createBeadData();
  void createIngredientData();
  void createTempData();
  void loadGameDataWithUnarchiver(KeyedUnarchiver& coder);
  void loadStoryDataWithUnarchiver(KeyedUnarchiver& coder);
  void loadBeadDataWithUnarchiver(KeyedUnarchiver& coder);
  void loadIngredientDataWithUnarchiver(KeyedUnarchiver& coder);
  void saveGameDataWithArchiver(Coder& coder) const;
  void saveStoryDataWithArchiver(Coder& coder) const;
  void saveBeadDataWithArchiver(Coder& coder) const;
  void saveIngredientDataWithArchiver(Coder& coder) const;
  static float bundleVersion();

  // The archive bytes of the four records (before encryption), and the
  // reverse: false, records untouched, when the bytes are not an archive.
  Data* archivedRecords() const;
  bool loadRecordsFromArchive(const uint8_t* bytes, size_t length);
  // Reads a user.dat (or its backup) into the records, with this manager's
  // install identifier; false with the reason, records untouched, when it
  // cannot be read.
  bool loadFromFile(const std::string& path, std::string* why);
  // The install identifier kept in a security.dat, or nothing (with the
  // reason) when it cannot be read or holds anything but an identifier of
  // the form this game makes (isInstallIdentifier).
  static std::optional<std::string> readSecurityFile(const std::string& path, const std::string& password,
                                                     std::string* why = nullptr);
  // The same from the file's bytes.
  static std::optional<std::string> identifierIn(const uint8_t* bytes, size_t length, const std::string& password,
                                                 std::string* why = nullptr);

  // An upper-case UUID, "8-4-4-4-12" hexadecimal digits.
  static bool isInstallIdentifier(std::string_view text);
  // Decrypts a user.dat image with `password` by either key rule; nullptr
  // unless the result has valid padding and is a binary property list.
  static Data* decryptUserFile(const Data* file, const std::string& password);

  const std::string& folder() const { return folder_; }
  std::string userFilePath() const { return folder_ + "/" + kUserFile; }
  std::string securityFilePath() const { return folder_ + "/" + kSecurityFile; }

  // ---- skewer ----
  void stackTheCurrentIngredient();
  bool isSkewerHeightPassed() const;

  // ---- story ----
  static void starInfoAtStoryDataItem(const TrovStoryEntry* entry, uint32_t* max, uint32_t* acquired);
  String* fullNameOfStory() const;
  String* subNameOfStory() const;
  bool isEnabledExtendedStory() const;
  bool isAllMainStoryCleared() const;
  bool isAllStoryCleared() const;
  static bool isStoryOfCaptureTheBatsAtIndex(uint32_t index);

  // ---- names and colours ----
  static String* rewardNameAtIndex(uint32_t index);
  static String* beadNameAtIndex(uint32_t index);
  static String* hintNameAtHintIndex(uint32_t index);
  static int beadIndexAtHintIndex(uint32_t index);
  static ccColor3B backlightColorAtRewardIndex(uint32_t index);
  static ccColor3B lightColorAtRewardIndex(uint32_t index);
  void colorOfIngredientParticle(CCParticleSystem* particle) const;

  // ---- scrambled numbers ----
  static String* encryptToStringWithNumber(uint32_t number);
  static uint32_t decryptToNumberWithString(const String* text);
  // The scrambled text with given random parts a (1000-9999), b (100-999)
  // and c (10000-99999).
  static std::string scrambleNumber(uint32_t number, uint32_t a, uint32_t b, uint32_t c);
  static uint32_t unscrambleNumber(std::string_view text);

 private:
  std::string dataFilePassword() const;
  Data* sealedRecords() const;
  enum class UserFileRead { Loaded, Missing, Unreadable, Damaged };
  UserFileRead readUserFile(const std::string& path, std::string* why);
  // False with the reason when user.dat was not written; writes security.dat
  // first while it is not on disk.
  bool writeSealed(const Data* sealed, std::string* why);
  bool writeSecurityFile(std::string* why) const;
  void holdSavedFiles(const std::string& why);
  // On the main thread, after every save.
  void noteSaveResult(bool saved, const std::string& why);
  String* scrambledText(uint32_t number) const;

  std::string folder_;
  TrovGameData game_;
  TrovStoryData story_;
  TrovBeadData bead_;
  TrovIngredientData ingredient_;
  TrovTempData temp_;
  // Not empty: why nothing is saved in this run. A saved file, or the
  // settings that open them, could not be read, and are left as they are
  // for the next launch.
  std::string heldWhy_;
  // security.dat holds temp_.installID: a save may be sealed with it.
  bool securityOnDisk_ = false;
  // The player has been told that saves fail (since the last one that did not).
  bool toldSaveFailure_ = false;
  // A background writer's own source for the scrambled numbers: drawing
  // from the game's stream on another thread would make play unrepeatable.
  mutable std::optional<RandomStream> salts_;
  // Last: destroyed first, so queued writes finish while the rest is alive.
  std::unique_ptr<DispatchQueue> writer_;
};

}  // namespace cb
