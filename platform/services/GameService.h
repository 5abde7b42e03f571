// A local game service: a player who signs in, leaderboards that keep each
// board's best score (the highest, or the lowest on boards declared so), and
// achievements with their percentage, all kept in one file in the library
// folder. Every request completes later, on the main run loop, with success
// or an error, as a remote service would; tests can make requests fail.
//
// A report the file cannot take yet (a write that fails, or a file that is
// there but cannot be read, which is never written over) is held in memory
// and completes with an error; every later write, a timer and the quit try
// again, and a file that reads again is merged with what was held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"
#include "platform/services/HeldWrite.h"

namespace cb {

class GameService {
 public:
  // nullopt on success, else the error's text.
  using Completion = std::function<void(const std::optional<std::string>& error)>;
  enum class Request { SignIn, Score, Achievement, Reset };

  static constexpr const char* kFileName = "gameservice.plist";

  static GameService& shared();

  // The file; Folders::inLibrary(kFileName) until set.
  void setStorePath(const std::string& path);
  std::string storePath() const;

  // ---- the local player ----
  bool isAuthenticated() const { return authenticated_; }
  const std::string& playerAlias() const { return alias_; }
  void authenticate(Completion completion);

  // How a board ranks its scores; a board is HighestFirst until declared.
  enum class Order { HighestFirst, LowestFirst };
  void setBoardOrder(const std::string& board, Order order);
  Order boardOrder(const std::string& board) const;

  // ---- requests ----
  // A score counts only when better than the board's best.
  void reportScore(const std::string& board, int64_t value, Completion completion);
  // Percentages never go down; a banner is noted for a newly completed one.
  void reportAchievement(const std::string& identifier, double percent, bool showsCompletionBanner,
                         Completion completion);
  void resetAchievements(Completion completion);

  // ---- what is stored ----
  std::optional<int64_t> bestScore(const std::string& board) const;
  double percentComplete(const std::string& identifier) const;
  std::map<std::string, int64_t> scores() const;
  std::map<std::string, double> achievements() const;
  // Banners of completed achievements not yet shown (the screen pops them).
  std::optional<std::string> takeBanner();

  // Reports the file does not have yet are written again every
  // kRetrySeconds, and by every later report.
  static constexpr double kRetrySeconds = 5;
  // Those reports written once more at once (the game quits before the
  // timer would); false, with the reason, while they are still held.
  bool writeHeldNow(std::string* why = nullptr) { return write_.retryNow(why); }
  // Called when writes start failing (or the file cannot be read), with the
  // reason; once, until a write succeeds again.
  using SaveFailure = HeldWrite::Failure;
  void setSaveFailureHandler(SaveFailure handler) { write_.setFailureHandler(std::move(handler)); }

  // What the file keeps. A name the file's writer could not write back (a
  // NUL inside) is dropped when read, with a line on stderr: one such entry
  // must not stop every later score or achievement from being saved.
  struct Stored {
    std::map<std::string, int64_t> scores;
    std::map<std::string, double> achievements;
  };
  static Stored readStored(const uint8_t* bytes, size_t length);
  // The file's bytes for `s`; false with the reason when they cannot be made.
  static bool encodeStored(const Stored& s, std::vector<uint8_t>& out, std::string* error);

  // ---- tests ----
  // The next `count` requests of that kind fail with `message`.
  void failNext(Request request, int count = 1, const std::string& message = "injected failure");
  // Back to a signed-out player, no injected failures, no declared orders,
  // the default file, nothing held.
  void reset();

 private:
  static Stored storedFrom(Object* root, const std::string& where);
  // What the file holds (nothing when it is missing); false with the reason
  // when it is there and cannot be read. A damaged file is moved aside.
  bool readFile(Stored* out, std::string* why) const;
  // The file with what is held laid over it.
  Stored load() const;
  void merge(Stored& into, const Stored& held) const;
  bool better(const std::string& board, int64_t value, int64_t than) const;
  // Writes the file with what is held; false (still held) when it cannot.
  bool flush(std::string* why);
  void noteSaveResult(bool saved, const std::string& why);
  std::optional<std::string> injected(Request r);
  void complete(Completion completion, std::optional<std::string> error);

  bool authenticated_ = false;
  std::string alias_;
  std::string path_;
  std::map<Request, std::pair<int, std::string>> failures_;
  std::map<std::string, Order> orders_;
  std::optional<std::string> banner_;
  // Reports not in the file yet, and whether a reset of the achievements is.
  Stored held_;
  bool achievementsCleared_ = false;
  HeldWrite write_{kRetrySeconds, "scores and achievements are held until they can be kept"};
};

}  // namespace cb
