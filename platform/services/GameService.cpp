/*
 * Keeps the signed-in user's leaderboard scores and achievement percentages in a property-list
 * file in the library folder. A report first loads the file merged with pending values. An
 * improvement goes into held_, and flush merges held_ into a fresh read of the file and writes the
 * result durably. held_ and the clear-achievements flag are reset only after a successful write,
 * so pending values survive a failed save. Completions are posted to the main run loop, never
 * called inline. Reports need a prior successful authenticate, and failNext makes a given number
 * of requests of one kind fail with a chosen message.
 */
#include "platform/services/GameService.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/Collections.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "platform/services/DurableFile.h"
#include "platform/services/Folders.h"

namespace cb {

namespace {

constexpr const char* kScoresKey = "Scores";
constexpr const char* kAchievementsKey = "Achievements";

std::string userName() {
  // The name comes from USER first, then from the password database, and is "Player" when neither
  // gives one.
  if (const char* u = std::getenv("USER"); u && *u) return u;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  return "Player";
}

}  // namespace

GameService& GameService::shared() {
  static GameService service;
  return service;
}

void GameService::setStorePath(const std::string& path) { path_ = path; }

std::string GameService::storePath() const { return path_.empty() ? Folders::inLibrary(kFileName) : path_; }

// Each use consumes one count, and the entry is dropped at zero, so failNext(Request::Score, 2,
// msg) fails exactly the next two score reports.
std::optional<std::string> GameService::injected(Request r) {
  auto it = failures_.find(r);
  if (it == failures_.end() || it->second.first <= 0) return std::nullopt;
  std::string message = it->second.second;
  if (--it->second.first == 0) failures_.erase(it);
  return message;
}

void GameService::complete(Completion completion, std::optional<std::string> error) {
  if (!completion) return;
  // Posting to the main run loop means the completion runs later, even when the request itself was
  // made on the main thread.
  RunLoop::main().perform([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

void GameService::authenticate(Completion completion) {
  auto error = injected(Request::SignIn);
  if (!error) {
    // Nothing is written before the sign-in: what a killed write left goes now.
    if (!authenticated_) removeStaleTemporaries(storePath());
    authenticated_ = true;
    alias_ = userName();
  }
  complete(std::move(completion), error);
}

GameService::Stored GameService::storedFrom(Object* object, const std::string& where) {
  Stored s;
  auto* root = dynamic_cast<Dictionary*>(object);
  if (!root) return s;
  // A hand-edited file may hold anything: entries that are not a name and a
  // number are skipped, and so are names the file could not take back.
  auto names = [&](const char* table, auto&& keep) {
    auto* d = root->get<Dictionary>(table);
    if (!d) return;
    for (const auto& e : *d) {
      auto* k = dynamic_cast<String*>(e.key.get());
      auto* n = dynamic_cast<Number*>(e.value.get());
      if (!k || !n) continue;
      if (k->str().find('\0') != std::string::npos) {
        std::fprintf(stderr, "cinderbramble: %s: an entry of %s whose name holds a NUL character is dropped\n",
                     where.c_str(), table);
        continue;
      }
      keep(k->str(), n);
    }
  };
  // Scores are taken as 64-bit integers and achievements as doubles, whatever number type the file
  // stored.
  names(kScoresKey, [&](const std::string& k, Number* n) { s.scores[k] = n->longLongValue(); });
  names(kAchievementsKey, [&](const std::string& k, Number* n) { s.achievements[k] = n->doubleValue(); });
  return s;
}

GameService::Stored GameService::readStored(const uint8_t* bytes, size_t length) {
  AutoreleasePool pool;
  // The pool frees the parsed objects on return, and Stored holds its own copies of the names and
  // values.
  return storedFrom(PropertyList::read(bytes, length), "game service data");
}

bool GameService::readFile(Stored* out, std::string* why) const {
  *out = Stored();
  const std::string path = storePath();
  AutoreleasePool pool;
  Dictionary* root = nullptr;
  std::string error;
  const KeptRead read = readKeptDictionary(path, kMaxReadFileSize, &root, &error);
  // Only a file that exists but cannot be read fails. Missing, including a damaged file moved
  // aside, gives empty data and true.
  if (read == KeptRead::Unreadable) {
    *why = error;
    return false;
  }
  if (read == KeptRead::Read) *out = storedFrom(root, path);
  return true;
}

bool GameService::better(const std::string& board, int64_t value, int64_t than) const {
  // For a LowestFirst board, 40 beats 55; boards without a set order count as HighestFirst.
  return boardOrder(board) == Order::LowestFirst ? value < than : value > than;
}

void GameService::merge(Stored& into, const Stored& held) const {
  for (const auto& [board, value] : held.scores) {
    auto it = into.scores.find(board);
    if (it == into.scores.end() || better(board, value, it->second)) into.scores[board] = value;
  }
  for (const auto& [identifier, percent] : held.achievements) {
    // operator[] inserts 0 for a new identifier, so the max leaves the held percent: file 30 and
    // held 60 gives 60.
    double& kept = into.achievements[identifier];
    kept = std::max(kept, percent);
  }
}

GameService::Stored GameService::load() const {
  Stored s;
  std::string why;
  // Read failures are ignored here. A pending reset hides the file's achievements until a flush
  // succeeds.
  if (!readFile(&s, &why)) s = Stored();  // this run goes on without it
  if (achievementsCleared_) s.achievements.clear();
  merge(s, held_);
  return s;
}

namespace {
Dictionary* storedRoot(const GameService::Stored& s) {
  Dictionary* scores = Dictionary::dictionary();
  for (const auto& [k, v] : s.scores) scores->setObject(Number::numberWithInt(v), k);
  Dictionary* ach = Dictionary::dictionary();
  for (const auto& [k, v] : s.achievements) ach->setObject(Number::numberWithDouble(v), k);
  Dictionary* root = Dictionary::dictionary();
  root->setObject(scores, kScoresKey);
  root->setObject(ach, kAchievementsKey);
  return root;
}
}  // namespace

bool GameService::encodeStored(const Stored& s, std::vector<uint8_t>& out, std::string* error) {
  AutoreleasePool pool;
  return PropertyList::write(storedRoot(s), PropertyList::Format::XML, out, error);
}

bool GameService::flush(std::string* why) {
  AutoreleasePool pool;
  Stored s;
  std::string error;
  // One that is there but cannot be read may hold more than memory: it is
  // never written over.
  bool saved = readFile(&s, &error);
  // The held values are merged into what the file holds now, not into an earlier copy, so entries
  // written since that copy are kept.
  if (saved) {
    if (achievementsCleared_) s.achievements.clear();
    merge(s, held_);
    std::vector<uint8_t> bytes;
    saved = encodeStored(s, bytes, &error) && writeFileDurably(storePath(), bytes.data(), bytes.size(), {}, &error);
  }
  if (saved) {
    // Pending values are dropped only once they are on disk; after a failure they stay for the
    // next flush.
    held_ = Stored();
    achievementsCleared_ = false;
  } else if (why) {
    *why = error;
  }
  noteSaveResult(saved, error);
  return saved;
}

void GameService::noteSaveResult(bool saved, const std::string& why) {
  // The outcome goes to write_ together with a callback that calls flush again without asking for
  // a reason.
  write_.note(saved, why, [this] { flush(nullptr); });
}

void GameService::setBoardOrder(const std::string& board, Order order) { orders_[board] = order; }

GameService::Order GameService::boardOrder(const std::string& board) const {
  auto it = orders_.find(board);
  return it == orders_.end() ? Order::HighestFirst : it->second;
}

void GameService::reportScore(const std::string& board, int64_t value, Completion completion) {
  std::optional<std::string> error = injected(Request::Score);
  if (!error && !authenticated_) error = "the player is not signed in";
  if (!error && board.empty()) error = "no leaderboard";
  if (!error) {
    Stored s = load();
    auto it = s.scores.find(board);
    // A first score for a board always counts as a change, e.g. 0 on an empty board.
    const bool changed = it == s.scores.end() || better(board, value, it->second);
    if (changed) held_.scores[board] = value;
    // A held score is not taken as kept until it is written.
    std::string why;
    // The error is reported only when this board's score is still held, that is, it did not reach
    // the file.
    if ((changed || write_.held()) && !flush(&why) && held_.scores.count(board)) error = why;
  }
  complete(std::move(completion), error);
}

void GameService::reportAchievement(const std::string& identifier, double percent, bool showsCompletionBanner,
                                    Completion completion) {
  std::optional<std::string> error = injected(Request::Achievement);
  if (!error && !authenticated_) error = "the player is not signed in";
  if (!error && identifier.empty()) error = "no achievement";
  if (!error) {
    Stored s = load();
    double before = s.achievements.count(identifier) ? s.achievements[identifier] : 0.0;
    // Values above 100 are cut to 100, with no lower bound. Only a strict rise counts as a change,
    // so reporting 50 twice writes once.
    double now = percent > 100 ? 100 : percent;
    const bool changed = now > before;
    if (changed) held_.achievements[identifier] = now;
    // A held achievement is not taken as kept (its reporter asks again).
    std::string why;
    if ((changed || write_.held()) && !flush(&why) && held_.achievements.count(identifier)) error = why;
    else if (changed && showsCompletionBanner && now >= 100) banner_ = identifier;
  }
  complete(std::move(completion), error);
}

void GameService::resetAchievements(Completion completion) {
  std::optional<std::string> error = injected(Request::Reset);
  if (!error && !authenticated_) error = "the player is not signed in";
  if (!error) {
    // Scores are untouched. The file's achievements are removed by the flush below, or by a later
    // one if this one fails, because achievementsCleared_ stays true until then.
    held_.achievements.clear();
    achievementsCleared_ = true;
    std::string why;
    if (!flush(&why)) error = why;
  }
  complete(std::move(completion), error);
}

std::optional<int64_t> GameService::bestScore(const std::string& board) const {
  Stored s = load();
  auto it = s.scores.find(board);
  if (it == s.scores.end()) return std::nullopt;
  return it->second;
}

double GameService::percentComplete(const std::string& identifier) const {
  Stored s = load();
  auto it = s.achievements.find(identifier);
  return it == s.achievements.end() ? 0.0 : it->second;
}

std::map<std::string, int64_t> GameService::scores() const { return load().scores; }
std::map<std::string, double> GameService::achievements() const { return load().achievements; }

std::optional<std::string> GameService::takeBanner() {
  // The banner is handed out once; the next call returns nothing until another one is set.
  auto b = banner_;
  banner_.reset();
  return b;
}

void GameService::failNext(Request request, int count, const std::string& message) {
  failures_[request] = {count, message};
}

// Puts the shared instance back to its starting state: signed out, default store path, no injected
// failures, orders or pending values.
void GameService::reset() {
  authenticated_ = false;
  alias_.clear();
  path_.clear();
  failures_.clear();
  orders_.clear();
  banner_.reset();
  held_ = Stored();
  achievementsCleared_ = false;
  write_.reset();
}

}  // namespace cb
