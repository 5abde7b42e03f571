// The game's client of the game service: signs the player in, posts scores
// to four leaderboards and completes achievements, each only once per
// install: the accepted ones are remembered in "gamecenter.dat". While that
// file is there but cannot be read it is never written over: each later
// write reads it again, and once it reads, what it lists is kept too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

class TrovGameCenter : public Object {
  CB_OBJECT(TrovGameCenter)
 public:
  static constexpr const char* kFileName = "gamecenter.dat";
  static constexpr size_t kMaxFileBytes = 64 * 1024;
  static constexpr const char* kIgnore = "Ignore";
  static constexpr uint32_t kCloudsGoal = 50000;
  static constexpr float kInfinityGoal = 50000.0f;

  static TrovGameCenter* prepare();
  static TrovGameCenter* gc();
  static void purge();  // tests: drops the instance and the process-wide state

  bool init() override;
  static bool isGameCenterAvailable();
  void connectGameCenter();
  void save();
  // The accepted achievements; nullptr until the player has signed in.
  Dictionary* reportedAchievements() const;
  static std::string filePath();
  // Removes what killed writes of its file and of the service's left. Both
  // are written only once the menu has started the client, so the game
  // calls this at every start, before either writes.
  static void removeKilledWrites();

  void sendScoreToGameCenterWithIdentifier(const std::string& identifier, int64_t point);
  void sendAchievementWithIdentifier(const std::string& identifier, float percentComplete);
  void resetAchievements();

  void leader_Skewer_Height();
  void leader_Dragon_Hunters();
  void leader_Clouds(uint32_t n);
  void leader_Infinity_Distance(uint32_t n);
  // The local date and time now as the number yyyyMMddHHmm.
  static int64_t dragonHuntersScore();

  void achieve_Story_Clear();
  void achieve_Story_Stars();
  void achieve_Defeat_Dragon();
  void achieve_All_Cookies();
  void achieve_All_Ingredients();
  void achieve_Cloud(uint32_t n);
  void achieve_Infinity(float distance);

 private:
  // Joins what the file lists to the names reported, once it reads (or is
  // missing); false while it still cannot be read.
  bool readFileAgain();

  bool fileUnread_ = false;  // gamecenter.dat is there but could not be read
};

}  // namespace cb
