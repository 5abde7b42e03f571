// Whether the game uses its high-resolution art ("-HD" in its own file
// names), the name of the file to load for an image or sheet, and the sprite
// sheets each screen, mode, world and bead needs.
#pragma once

#include <string>

#include "game/foundation/TrovSaveContext.h"
#include "platform/foundation/Object.h"

namespace cb {

class Image;

class TrovImageManager : public Object {
  CB_OBJECT(TrovImageManager)
 public:
  // Makes the shared manager once; the retina flag is fixed then, from the
  // main screen's scale and the machine identifier.
  static TrovImageManager* prepare();
  static TrovImageManager* im();
  static void purge();  // tests

  bool init() override;
  bool isRetinaSupported() const;
  // The rule behind the flag, for any scale and identifier.
  static bool retinaFor(float screenScale, const std::string& machine);

  // The machine identifier (uname's machine on Linux) and a readable name.
  static std::string platform();
  static std::string platformString(const std::string& machine);
  std::string platformString() const { return platformString(platform()); }

  // "name-HD.ext" on a retina screen with the flag on, else the name.
  std::string convertFileName(const std::string& name) const;
  // The image file of the resources under the converted name; nullptr when missing.
  Image* imageWithName(const std::string& name) const;

  // Sheets, read from the save data...
  void prepareGameImage();
  void prepareEndingImage();
  void releaseGameImage();
  // ...or given.
  void prepareGameImage(const TrovSaveContext& context);
  void prepareEndingImage(const TrovSaveContext& context);
  void releaseGameImage(const TrovSaveContext& context);
  void prepareMainImage();
  // The menu's sheet textures decoded before the GL view exists.
  void decodeMainImageAhead() const;
  void releaseMainImage();
  void addSpriteFramesAtMapIndex(unsigned mapType);
  void removeSpriteFramesAtMapIndex(unsigned mapType);
  void addSpriteFramesAtBeadIndex(int beadIndex);
  void removeSpriteFramesAtBeadIndex(int beadIndex);

  // Sheet names by world and bead (empty: none).
  static const char* sheetForMap(unsigned mapType);
  static const char* sheetForBead(int beadIndex);

 private:
  void addSheet(const std::string& name) const;
  void removeSheet(const std::string& name) const;
};

}  // namespace cb
