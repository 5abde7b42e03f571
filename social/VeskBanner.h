// The cross-promotion banner: once per launch a description document from
// the banner server decides whether a full-screen picture for another of
// the maker's applications is shown; the picture suited to the screen is
// downloaded once into the caches folder, slides in from the left over the
// target view with a drawn close button that fades in, and keeps the
// director paused while it is up. Main thread.
//
// The description is read as property-list values only (bounded in size and
// nesting, never objects of any class); the picture's file name is reduced
// to a plain base name inside the caches folder; the link goes through the
// link opener, which opens web links and registered schemes only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace cb {

class CCDirector;
class Notification;

// What a description document says.
struct VeskBannerDescription {
  bool isEnabled = false;
  std::string imageURL, scheme, linkURL;
  int64_t closeButtonType = 0;
  bool withAnalyst = false;
};

inline constexpr size_t kVeskBannerDescriptionMaxBytes = 64 * 1024;

// False (with a message) when the bytes are not a keyed archive of plain values.
bool readVeskBannerDescription(const uint8_t* bytes, size_t length, VeskBannerDescription& out,
                               std::string* error = nullptr);

// The banner's picture is a PNG of at most this many pixels a side (a full
// screen at the largest scale); anything else is neither cached nor decoded.
inline constexpr uint32_t kVeskBannerPictureMaxSide = 2048;

// True with the size when the bytes begin as a PNG, whatever its size.
bool readPNGSize(const uint8_t* bytes, size_t length, uint32_t& width, uint32_t& height);
// A PNG within kVeskBannerPictureMaxSide.
bool isVeskBannerPicture(const uint8_t* bytes, size_t length);

class VeskBanner : public Object {
  CB_OBJECT(VeskBanner)
 public:
  static constexpr float kCloseButtonSize = 51;
  static constexpr double kSlideDuration = 0.3;
  static constexpr double kCloseFadeDelay = 1.0;
  static constexpr double kCloseFadeDuration = 0.3;
  static constexpr double kRequestTimeout = 60.0;
  static constexpr const char* kPauseOwner = "banner";
  // Posted with the device orientation as a Number.
  static constexpr const char* kDeviceOrientationDidChangeNotification = "DeviceOrientationDidChange";
  enum DeviceOrientation : unsigned { kLandscapeLeft = 3, kLandscapeRight = 4 };

  static VeskBanner* prepare();
  static VeskBanner* banner();
  // Drops the shared instance (a new launch in tests).
  static void resetShared();

  ~VeskBanner() override;

  // Starts: observes the orientation, keeps the target view, requests the
  // description from the banner server (banner.server_url).
  void bannerWithProjectName(const std::string& projectName, ui::View* targetView);
  void show();
  void createViewAfterImageWorks();
  void createView();
  // The picture's file name for this screen, "" when none can be formed.
  std::string imageName() const;
  // The drawn close button at the screen's scale.
  static ui::Image* closeImage(const CGSize& size);
  void connect(ui::Control* sender);
  void close(ui::Control* sender);
  void removeViewWithAnimation(bool animated);
  void didRotate(Notification* notification);
  void didRotate(unsigned deviceOrientation);

  // Where the showing is reported (the game's analytics); none by default.
  using ExposureReporter = std::function<void(const std::string& imageName)>;
  void setExposureReporter(ExposureReporter reporter) { reporter_ = std::move(reporter); }
  // The director paused while shown; the shared one unless set.
  void setDirector(CCDirector* director) { director_ = director; }
  // The folder pictures are cached in; the caches folder unless set.
  void setCacheFolder(std::string folder) { cacheFolder_ = std::move(folder); }
  std::string cacheFolder() const;

  ui::View* mTargetView() const { return mTargetView_.get(); }
  unsigned mOrientation() const { return mOrientation_; }
  ui::View* mBanner() const { return mBanner_.get(); }
  void setMBanner(ui::View* v) { mBanner_ = Ref<ui::View>(v); }
  const std::string& mImagePath() const { return mImagePath_; }
  bool mIsEnabled() const { return mIsEnabled_; }
  const std::string& mImageURL() const { return mImageURL_; }
  unsigned mCloseBtnType() const { return mCloseBtnType_; }
  bool mWithAnalyst() const { return mWithAnalyst_; }
  const std::string& mScheme() const { return mScheme_; }
  const std::string& mLinkURL() const { return mLinkURL_; }
  ui::Button* closeButton() const { return closeButton_.get(); }
  ui::Button* pictureButton() const { return pictureButton_.get(); }

 private:
  CCDirector* director() const;
  void descriptionArrived(Data* data);
  std::string imagePathFor(const std::string& name) const;

  Ref<ui::View> mTargetView_;
  unsigned mOrientation_ = 0;
  Ref<ui::View> mBanner_;
  std::string mImagePath_;
  bool mIsEnabled_ = false;
  std::string mImageURL_;
  unsigned mCloseBtnType_ = 0;
  bool mWithAnalyst_ = false;
  std::string mScheme_;
  std::string mLinkURL_;

  Ref<ui::Button> pictureButton_, closeButton_;
  ExposureReporter reporter_;
  CCDirector* director_ = nullptr;
  std::string cacheFolder_;
  uint64_t observer_ = 0;
};

}  // namespace cb
