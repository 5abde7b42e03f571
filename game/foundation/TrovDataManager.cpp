/*
 * Keeps the player's progress as four records saved in user.dat as one encrypted archive, sealed
 * with an install identifier that security.dat holds encrypted under the data-file password.
 * Initialisation clears stale temporaries first, then createTempData reads or makes the
 * identifier, and only then can load decrypt user.dat, falling back to user.dat.bak or the
 * defaults. A file that exists but cannot be read sets heldWhy_, and from then on every save is
 * refused and reported rather than overwriting it. save and saveInBackground share writeSealed,
 * and save first drains the background queue, so writes land in the order asked.
 */
#include "game/foundation/TrovDataManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovServices.h"
#include "platform/app/AlertView.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "platform/services/DurableFile.h"
#include "platform/services/Folders.h"
#include "platform/services/Localization.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"

namespace cb {

namespace {

// The eight bytes a binary property list starts with; decryptUserFile compares a decryption's
// start against them to tell a right key from a wrong one.
constexpr const char* kBinaryPlistMagic = "bplist00";

bool exists(const std::string& path) {
  // Any stat failure, not only a missing file, makes the path count as absent.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------- life

void TrovDataManager::prepare() {
  TrovServices& services = TrovServices::current();
  // The slot is filled only when init returns true, so dm() stays nullptr otherwise.
  services.prepareOnce(services.data, [](Ref<TrovDataManager>& slot) {
    Ref<TrovDataManager> m = adopt(new TrovDataManager());
    if (m->init()) slot = m;
  });
}

TrovDataManager* TrovDataManager::dm() { return TrovServices::current().data.get(); }

void TrovDataManager::discardShared() { TrovServices::current().data = nullptr; }

TrovDataManager* TrovDataManager::managerWithFolder(const std::string& folder) {
  // The manager is released unless initWithFolder returns true.
  return createAutoreleased<TrovDataManager>([&](TrovDataManager* m) { return m->initWithFolder(folder); });
}

bool TrovDataManager::init() { return initWithFolder(Folders::library()); }

bool TrovDataManager::initWithFolder(const std::string& folder) {
  folder_ = folder;
  std::string error;
  // A failed mkdir is only logged; the later reads and writes then fail on their own and report
  // it.
  if (!Folders::makeDirectories(folder_, &error)) std::fprintf(stderr, "cinderbramble: %s\n", error.c_str());
  // The temporaries of user.dat, its backup and security.dat are cleared before any of them is
  // read.
  removeStaleTemporaries(userFilePath());
  removeStaleTemporaries(userFilePath() + kBackupSuffix);
  removeStaleTemporaries(securityFilePath());
  // Must run before load: the identifier it reads or makes is the password that decrypts user.dat.
  createTempData();
  // A fresh install only when nothing is held and neither user.dat nor its backup is on disk; an
  // unreadable file counts as present here, so load decides what to do with it.
  const bool none = heldWhy_.empty() && keptFileState(userFilePath()) == KeptRead::Missing &&
                    keptFileState(userFilePath() + kBackupSuffix) == KeptRead::Missing;
  if (none) {
    createStoryData();
    createBeadData();
    createIngredientData();
    createGameData();
    // On a held run this save is refused and the player is told.
    save();
  } else if (!load() || !fileExist()) {
    // Defaults or the backup were taken: write them so user.dat is whole
    // again (refused, and told, while the saved files are held).
    save();
  }
  // Always true: every failure above is handled by defaults, holding or a message.
  return true;
}

std::string TrovDataManager::dataFilePassword() const { return Settings::current()->get(settings::kDataFilePassword); }

float TrovDataManager::bundleVersion() {
  std::string v = BundleInfo::shortVersion();
  // strtof reads only the leading number, so "1.2.3" gives 1.2 and text with no leading number
  // gives 0.
  return std::strtof(v.c_str(), nullptr);
}

// ---------------------------------------------------------------- records

void TrovDataManager::createGameData() { game_ = trovDefaultGameData(bundleVersion()); }
void TrovDataManager::createStoryData() { story_ = trovDefaultStoryData(); }
void TrovDataManager::createBeadData() { bead_ = trovDefaultBeadData(); }
void TrovDataManager::createIngredientData() { ingredient_ = trovDefaultIngredientData(); }

// Starts the temporary record from scratch, then either takes the identifier from security.dat or
// makes a new one; securityOnDisk_ tells writeSealed whether that identifier must still be written
// before a save.
void TrovDataManager::createTempData() {
  temp_ = TrovTempData();
  securityOnDisk_ = false;
  const std::string path = securityFilePath();
  std::vector<uint8_t> bytes;
  std::string error;
  const KeptRead read = readKeptFile(path, &bytes, kMaxSecurityFileBytes, &error);
  if (read == KeptRead::Read) {
    // Succeeds only when the file decrypts with the current password and holds a well-formed
    // identifier.
    if (auto id = identifierIn(bytes.data(), bytes.size(), dataFilePassword())) {
      temp_.installID = *id;
      securityOnDisk_ = true;
      return;
    }
  }
  // Nothing is made from a file or a password this run could not read: the
  // identifier below lasts for this run only, and nothing is saved.
  std::string held;
  // The file is there but I/O failed: holding keeps it and the save it opens for a later launch.
  if (read == KeptRead::Unreadable) held = path + " cannot be read: " + readFailureReason(error);
  else if (Settings::current()->unreadable())
    held = path + " needs the data-file password of " + Settings::current()->source() + ", which cannot be read";
  // Reached when the file was read but rejected, or was too large; it is moved aside so a new
  // identifier can replace it.
  if (held.empty() && read != KeptRead::Missing) {
    // Without its identifier the old save cannot be opened either; both stay
    // on disk as damaged copies, and this install starts over.
    std::string kept;
    if (keepDamagedFile(path, &kept))
      std::fprintf(stderr, "cinderbramble: %s cannot be read; kept as %s and a new identifier made\n", path.c_str(),
                   kept.c_str());
    else held = path + " is damaged and cannot be moved aside: " + std::strerror(errno);
  }
  // Made in every path that falls through, so a held run still has an identifier for this session.
  temp_.installID = crypto::newUUIDString();
  if (!held.empty()) {
    holdSavedFiles(held);
    return;
  }
  // A failed write is not fatal here: writeSealed tries again before the first save it seals.
  securityOnDisk_ = writeSecurityFile(&error);
  if (!securityOnDisk_) std::fprintf(stderr, "cinderbramble: %s\n", error.c_str());
}

bool TrovDataManager::writeSecurityFile(std::string* why) const {
  const std::string path = securityFilePath();
  // The identifier's characters are the plaintext, and the key comes from the data-file password.
  auto sealed = crypto::aes256Encrypt(reinterpret_cast<const uint8_t*>(temp_.installID.data()), temp_.installID.size(),
                                      crypto::keyFromPassword(dataFilePassword()));
  std::string error = "cannot seal the install identifier";
  // If encryption failed, sealed is empty and the preset error text is the reason given.
  if (sealed && writeFileDurably(path, sealed->data(), sealed->size(), {}, &error)) return true;
  *why = "cannot write " + path + ": " + readFailureReason(error);
  return false;
}

void TrovDataManager::holdSavedFiles(const std::string& why) {
  // Only the first reason is kept for the alert; later ones are still logged.
  if (heldWhy_.empty()) heldWhy_ = why;
  std::fprintf(stderr, "cinderbramble: %s; nothing is saved in this run and the saved files are left as they are\n",
               why.c_str());
}

std::optional<std::string> TrovDataManager::identifierIn(const uint8_t* bytes, size_t length,
                                                         const std::string& password, std::string* why) {
  // The decrypted Data is autoreleased and freed when this pool ends, which is why its bytes are
  // copied into a std::string first.
  AutoreleasePool pool;
  Data* plain = crypto::AES256DecryptWithKey(Data::dataWithBytes(bytes, length), password);
  if (!plain || plain->length() == 0) {
    if (why) *why = "cannot be decrypted with the data-file password";
    return std::nullopt;
  }
  // The identifier is also the save's key and the analytics user id: only
  // what this game writes is taken.
  std::string id(reinterpret_cast<const char*>(plain->bytes()), plain->length());
  // A decryption with the wrong key can still give non-empty bytes, so the form check is the
  // second guard.
  if (!isInstallIdentifier(id)) {
    if (why) *why = "does not hold an install identifier";
    return std::nullopt;
  }
  return id;
}

std::optional<std::string> TrovDataManager::readSecurityFile(const std::string& path, const std::string& password,
                                                             std::string* why) {
  std::vector<uint8_t> bytes;
  // The size cap keeps a damaged or replaced file from being read in whole.
  if (!readRegularFile(path, &bytes, kMaxSecurityFileBytes)) {
    if (why) *why = "cannot be read";
    return std::nullopt;
  }
  return identifierIn(bytes.data(), bytes.size(), password, why);
}

bool TrovDataManager::isInstallIdentifier(std::string_view text) {
  constexpr std::string_view kForm = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
  // For example "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9" passes, while the same text in lower case
  // fails: only '0'-'9' and 'A'-'F' count as digits, and '-' only where the form has one.
  if (text.size() != kForm.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (kForm[i] == '-' ? c != '-' : !hex) return false;
  }
  return true;
}

// ---------------------------------------------------------------- files

bool TrovDataManager::fileExist() const { return exists(userFilePath()); }

Data* TrovDataManager::archivedRecords() const {
  KeyedArchiver* archiver = KeyedArchiver::archiver();
  // The four records go into one archiver in a fixed order; loadRecordsFromArchive reads them back
  // by key.
  saveGameDataWithArchiver(*archiver);
  saveStoryDataWithArchiver(*archiver);
  saveBeadDataWithArchiver(*archiver);
  saveIngredientDataWithArchiver(*archiver);
  // nullptr when encoding fails, which writeSealed reports as "cannot encode the records".
  if (!archiver->finishEncoding()) return nullptr;
  return archiver->encodedData();
}

Data* TrovDataManager::sealedRecords() const {
  Data* plain = archivedRecords();
  // The install identifier is the password, and the key always uses kUserFileKeyRule, the first of
  // the two rules decryptUserFile tries.
  return plain ? crypto::AES256EncryptWithKey(plain, temp_.installID, kUserFileKeyRule) : nullptr;
}

bool TrovDataManager::writeSealed(const Data* sealed, std::string* why) {
  const std::string path = userFilePath();
  std::string error = "cannot encode the records";
  // Held runs never write, so no file left for the next launch is overwritten.
  if (!heldWhy_.empty()) {
    error = heldWhy_;
  } else if (!securityOnDisk_ && !writeSecurityFile(&error)) {
    // A save sealed with an identifier that is not on disk could never be
    // opened again.
  } else {
    // Set here too when security.dat was already on disk; from now on it is not written again.
    securityOnDisk_ = true;
    // The last argument names the backup path, where the previous user.dat is kept as the header
    // describes.
    if (sealed && writeFileDurably(path, sealed->bytes(), sealed->length(), path + kBackupSuffix, &error)) return true;
  }
  std::fprintf(stderr, "cinderbramble: the game was not saved: %s\n", error.c_str());
  *why = error;
  return false;
}

void TrovDataManager::noteSaveResult(bool saved, const std::string& why) {
  // A success clears the told flag; a repeated failure is not told again. For example fail, fail,
  // succeed, fail shows an alert at the first and the fourth only.
  if (saved || toldSaveFailure_) {
    toldSaveFailure_ = !saved;
    return;
  }
  // The only other sign is a line on stderr, which a player never reads:
  // without this the whole session's progress would be lost unnoticed.
  toldSaveFailure_ = true;
  // A held run cannot succeed by retrying, so its alert says the files are left alone instead of
  // promising more tries.
  if (!heldWhy_.empty())
    tellNotSaved("Your progress cannot be saved in", folder_, why,
                 "What is saved there is left as it is; this run is not saved.");
  else tellNotSaved("Your progress cannot be saved in", folder_, why, "The game keeps trying at every save.");
}

void TrovDataManager::tellNotSaved(const std::string& lead, const std::string& folder, const std::string& why,
                                   const std::string& tail) {
  // The system's reason is what follows the file's name.
  const std::string reason = readFailureReason(why);
  const std::string message = trovLocalized(lead) + "\n" + folder + "\n(" + reason + ").\n" + trovLocalized(tail);
  app::AlertView::alertWithTitle(trovLocalized("Not Saved"), message, nullptr, trovLocalized("Done"))->show();
}

bool TrovDataManager::save() {
  // Any queued background save is finished first, so this newer save is written after it and is
  // not overwritten by older records.
  waitForBackgroundSaves();
  AutoreleasePool pool;
  std::string why;
  const bool saved = writeSealed(sealedRecords(), &why);
  noteSaveResult(saved, why);
  return saved;
}

void TrovDataManager::saveInBackground() {
  // The records are copied now (later changes go to a later save); the
  // archive, the encryption and the file with its syncs are the writer's.
  Ref<TrovDataManager> snapshot = adopt(new TrovDataManager());
  snapshot->folder_ = folder_;
  snapshot->game_ = game_;
  snapshot->story_ = story_;
  snapshot->bead_ = bead_;
  snapshot->ingredient_ = ingredient_;
  snapshot->temp_.installID = temp_.installID;
  snapshot->heldWhy_ = heldWhy_;
  snapshot->securityOnDisk_ = securityOnDisk_;
  std::random_device device;
  // 64 bits from two 32-bit draws seed the snapshot's own stream, used by scrambledText in the
  // writer's thread.
  snapshot->salts_.emplace((static_cast<uint64_t>(device()) << 32) | device());
  // One queue, made on first use, keeps background saves in the order asked.
  if (!writer_) writer_ = std::make_unique<DispatchQueue>("cinderbramble.save");
  // Weak: a task holding the manager would keep it, and with it this queue's
  // thread, alive past its owner (even past exit, into a torn-down OpenSSL).
  WeakRef<TrovDataManager> self(this);
  writer_->async([snapshot, self] {
    std::string why;
    const bool saved = snapshot->writeSealed(snapshot->sealedRecords(), &why);
    const bool securityOnDisk = snapshot->securityOnDisk_;
    // The result goes back to the main run loop, where noteSaveResult and the alert run.
    RunLoop::main().perform([self, saved, why, securityOnDisk] {
      if (Ref<TrovDataManager> manager = self.lock()) {
        // Only a true value is taken back, so a save that wrote security.dat spares the next save
        // from writing it again.
        if (securityOnDisk) manager->securityOnDisk_ = true;
        manager->noteSaveResult(saved, why);
      }
    });
  });
}

void TrovDataManager::waitForBackgroundSaves() {
  // Does nothing when no background save was ever asked for.
  if (writer_) writer_->drain();
}

Data* TrovDataManager::decryptUserFile(const Data* file, const std::string& password) {
  if (!file) return nullptr;
  // The second rule is whichever of FirstBytes or AllZero is not kUserFileKeyRule, so files keyed
  // either way open.
  constexpr auto kOtherRule = kUserFileKeyRule == crypto::PasswordKeyRule::FirstBytes
                                  ? crypto::PasswordKeyRule::AllZero
                                  : crypto::PasswordKeyRule::FirstBytes;
  for (auto rule : {kUserFileKeyRule, kOtherRule}) {
    Data* plain = crypto::AES256DecryptWithKey(file, password, rule);
    // Padding alone can pass with the wrong key; requiring the property-list header as well is
    // what picks the right rule.
    if (plain && plain->length() >= 8 && std::memcmp(plain->bytes(), kBinaryPlistMagic, 8) == 0) return plain;
  }
  return nullptr;
}

bool TrovDataManager::loadRecordsFromArchive(const uint8_t* bytes, size_t length) {
  AutoreleasePool pool;
  Ref<KeyedUnarchiver> u = adopt(new KeyedUnarchiver());
  // On failure no record has been touched; each record loader starts from its defaults and assigns
  // once, so fields missing from the archive keep their defaults.
  if (!u->initForReadingWithBytes(bytes, length)) return false;
  loadGameDataWithUnarchiver(*u);
  loadStoryDataWithUnarchiver(*u);
  loadBeadDataWithUnarchiver(*u);
  loadIngredientDataWithUnarchiver(*u);
  u->finishDecoding();
  return true;
}

bool TrovDataManager::loadFromFile(const std::string& path, std::string* why) {
  return readUserFile(path, why) == UserFileRead::Loaded;
}

TrovDataManager::UserFileRead TrovDataManager::readUserFile(const std::string& path, std::string* why) {
  AutoreleasePool pool;
  std::vector<uint8_t> bytes;
  std::string error;
  // Oversized is treated as damage, so it is moved aside like a file that does not decrypt.
  switch (readKeptFile(path, &bytes, kMaxUserFileBytes, &error)) {
    case KeptRead::Read: break;
    case KeptRead::Missing: *why = "is missing"; return UserFileRead::Missing;
    case KeptRead::Oversized: *why = "is too large to be a saved game"; return UserFileRead::Damaged;
    case KeptRead::Unreadable: *why = "cannot be read: " + readFailureReason(error); return UserFileRead::Unreadable;
  }
  Data* plain = decryptUserFile(Data::dataWithVector(std::move(bytes)), temp_.installID);
  if (!plain) {
    *why = "cannot be decrypted with this install's identifier";
    return UserFileRead::Damaged;
  }
  if (!loadRecordsFromArchive(plain->bytes(), plain->length())) {
    *why = "is not a saved game";
    return UserFileRead::Damaged;
  }
  return UserFileRead::Loaded;
}

// Returns true only when user.dat or its backup was read into the records; otherwise all four
// records hold defaults.
bool TrovDataManager::load() {
  const std::string path = userFilePath();
  const std::string backup = path + kBackupSuffix;
  if (!heldWhy_.empty()) {
    // The identifier that opens the save could not be read: its files are
    // left alone, and this run plays from the defaults.
    createStoryData();
    createBeadData();
    createIngredientData();
    createGameData();
    return false;
  }
  std::string why, message;
  const UserFileRead read = readUserFile(path, &why);
  if (read == UserFileRead::Loaded) return true;
  // The backup is still tried below, but because the run is held it is only played from, never
  // saved over user.dat.
  if (read == UserFileRead::Unreadable) {
    // Newer than its backup, maybe by a payment's goods: never replaced by it.
    holdSavedFiles(path + " " + why);
    message = path + " " + why;
  } else if (read == UserFileRead::Damaged) {
    std::string kept;
    // A damaged file is kept aside so the next save can write a whole user.dat without losing it.
    if (keepDamagedFile(path, &kept)) {
      message = path + " " + why + " (kept as " + kept + ")";
    } else {
      holdSavedFiles(path + " " + why + " and cannot be moved aside: " + std::strerror(errno));
      message = path + " " + why + " and cannot be moved aside";
    }
  }
  std::string backupWhy;
  // Tried after every outcome but Loaded, including Missing.
  const UserFileRead backupRead = readUserFile(backup, &backupWhy);
  if (backupRead == UserFileRead::Loaded) {
    if (!message.empty()) std::fprintf(stderr, "cinderbramble: %s; using the previous save\n", message.c_str());
    return true;
  }
  // With user.dat gone, an unreadable backup may be all that is left.
  if (read == UserFileRead::Missing && backupRead == UserFileRead::Unreadable) holdSavedFiles(backup + " " + backupWhy);
  // An empty message means user.dat was missing, so the backup's reason is the one worth
  // reporting.
  if (message.empty()) message = path + " is missing and " + backup + " " + backupWhy;
  std::fprintf(stderr, "cinderbramble: %s; starting from a new game\n", message.c_str());
  createStoryData();
  createBeadData();
  createIngredientData();
  createGameData();
  return false;
}

void TrovDataManager::reset() {
  // The identifier is kept, so the security.dat on disk still opens the save written below.
  std::string id = std::move(temp_.installID);
  temp_ = TrovTempData();
  temp_.installID = std::move(id);
  // The records are assigned in place, so pointers from gameData() and the others stay valid.
  createStoryData();
  createBeadData();
  createIngredientData();
  createGameData();
  save();
}

// ---------------------------------------------------------------- scrambled numbers

std::string TrovDataManager::scrambleNumber(uint32_t n, uint32_t a, uint32_t b, uint32_t c) {
  std::string s = std::to_string(n);
  std::string low = s;
  uint64_t mid = 0;
  // Below 100 the whole number is the low part and the middle is 0, so 7 gives "1" a "0" b "7" c.
  if (s.size() >= 3) {
    low = s.substr(s.size() - 2);
    mid = uint64_t(n / 100) * 9;
  }
  return std::to_string(low.size() < 2 ? 1 : 2) + std::to_string(a) + std::to_string(mid) + std::to_string(b) + low +
         std::to_string(c);
}

uint32_t TrovDataManager::unscrambleNumber(std::string_view t) {
  // The lengths of the leading count digit plus a (5), of c (5) and of b (3); they hold only for
  // a, b and c in their stated ranges.
  constexpr size_t kHead = 5, kTail = 5, kB = 3;
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return 0;
  size_t k = static_cast<size_t>(t[0] - '0');
  if (k != 1 && k != 2) return 0;
  // Too short to hold the head, the tail, b and k low digits; the middle may be empty and then
  // reads as 0.
  if (t.size() < kHead + kTail + kB + k) return 0;
  std::string_view rest = t.substr(kHead, t.size() - kHead - kTail);
  std::string_view lowText = rest.substr(rest.size() - k);
  // For "2123411075674589012", rest is "110756745", the low part is "45" and the middle is "1107".
  std::string_view midText = rest.substr(0, rest.size() - k - kB);
  uint64_t low = 0, mid = 0;
  for (char ch : lowText) low = low * 10 + static_cast<uint64_t>(ch - '0');
  // An edited middle part can be any length: more digits than a stored value
  // ever has is an edit, and reads as 0 like any failed check.
  if (midText.size() > 12) return 0;
  for (char ch : midText) mid = mid * 10 + static_cast<uint64_t>(ch - '0');
  uint64_t v = mid * 100;
  // A stored middle is always a multiple of 9, so 1107 gives 110700 / 9 = 12300, and 12300 + 45 =
  // 12345.
  if (v % 9 != 0) return 0;
  uint64_t result = low + v / 9;
  return result > UINT32_MAX ? 0 : static_cast<uint32_t>(result);
}

String* TrovDataManager::encryptToStringWithNumber(uint32_t number) {
  // Draws from the game's shared random source; background writers use scrambledText with their
  // own stream instead.
  uint32_t a = TrovCommonUtil::randWithMinValue(1000, 9999);
  uint32_t b = TrovCommonUtil::randWithMinValue(100, 999);
  uint32_t c = TrovCommonUtil::randWithMinValue(10000, 99999);
  return String::string(scrambleNumber(number, a, b, c));
}

String* TrovDataManager::scrambledText(uint32_t number) const {
  // Only a background snapshot has salts_; the main manager uses the shared source.
  if (!salts_) return encryptToStringWithNumber(number);
  auto in = [this](uint32_t min, uint32_t max) { return min + salts_->uniform(max - min + 1); };
  const uint32_t a = in(1000, 9999);
  const uint32_t b = in(100, 999);
  const uint32_t c = in(10000, 99999);
  return String::string(scrambleNumber(number, a, b, c));
}

uint32_t TrovDataManager::decryptToNumberWithString(const String* text) {
  // A null text reads as 0, the same value every failed check returns.
  return text ? unscrambleNumber(text->str()) : 0;
}

}  // namespace cb
