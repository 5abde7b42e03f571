// A local game service: a player who signs in, leaderboards that keep each
// board's best score (the highest, or the lowest on boards declared so), and
// achievements with their percentage, all kept in one file in the library
// folder. Every request completes later, on the main run loop, with success
// or an error, as a remote service would; tests can make requests fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cb {

class Object;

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
  // the default file.
  void reset();

 private:
  static Stored storedFrom(Object* root, const std::string& where);
  Stored load() const;
  bool store(const Stored& s, std::string* error) const;
  std::optional<std::string> injected(Request r);
  void complete(Completion completion, std::optional<std::string> error);

  bool authenticated_ = false;
  std::string alias_;
  std::string path_;
  std::map<Request, std::pair<int, std::string>> failures_;
  std::map<std::string, Order> orders_;
  std::optional<std::string> banner_;
};

}  // namespace cb
