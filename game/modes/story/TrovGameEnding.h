// The ending: a calm flight under the open sky through the staff roll written
// in cloud candies, to a skewer tree like any stage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/world/TrovGame.h"
#include "game/world/TrovItem.h"

namespace cb {

class Data;

// The clouds' places: x along the course, y on the screen, in course order.
struct TrovStaffRollData {
  uint32_t count = 0;
  uint32_t index = 0;  // the next point to place
  std::vector<CGPoint> points;
};

class TrovGameEnding : public TrovGame {
  CB_OBJECT(TrovGameEnding)
 public:
  static constexpr const char* kStaffRollFile = "StaffRoll.dat";
  static constexpr float kCourseBeyondLastCloud = 960;
  static constexpr float kSpeedRatio = 2.0f;
  static constexpr uint32_t kClouds = 110, kCloudsNarrow = 100;
  static constexpr float kEnterBeyondEdge = 50;

  static CCScene* scene() { return sceneWith<TrovGameEnding>(); }
  static TrovGameEnding* node() { return createAutoreleased<TrovGameEnding>(); }

  // Deciphers and reads a staff roll; false (with the reason) when the file
  // is empty, cannot be deciphered or holds no list of points.
  static bool readStaffRoll(const Data* file, const std::string& password, TrovStaffRollData* out, std::string* why);

  ~TrovGameEnding() override;

  bool init() override;
  void reset() override;
  void genLevel() override;
  void resetWithSpeedRatio(float ratio, float distance) override;
  void tick(float dt) override;
  void step(float dt) override;
  void beginGame() override;
  void pause() override;
  void resume() override;
  void createGameUISuccess() override;
  void createGameUIFail() override;
  void changeDustParticleType(bool outside) override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  void loadSpriteTextData();
  void beginEnding();
  void checkToGeneratingCloud();
  void activateCloudWithPosition(CGPoint p);
  void stepForCloud(float dt, float delta);
  void createClouds();

  CCArray* mClouds() const { return mClouds_.get(); }
  CCSprite* mWhiteSprite() const { return mWhiteSprite_.get(); }
  const TrovStaffRollData* mTextData() const { return mTextData_.get(); }
  // The course's length: the last cloud's x and the run beyond it.
  float courseLength() const;

 private:
  Ref<CCArray> mClouds_;
  Ref<CCSprite> mWhiteSprite_;
  std::unique_ptr<TrovStaffRollData> mTextData_;
};

}  // namespace cb
