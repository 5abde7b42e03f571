/*
 * Asks the server named by the banner setting for a keyed-archive property list named after the
 * project. When that list enables a banner and the promoted scheme cannot be opened, it takes the
 * PNG picture from the cache folder or downloads and caches it. It then slides a full-screen view
 * with a drawn close button over the target view and pauses the director. Tapping the picture
 * removes the banner and opens the link, the close button slides it away, and both resume the
 * director. One shared instance lives in gShared under gSharedLock; asynchronous blocks hold it
 * through Ref, and any failure sets mIsEnabled_ false so nothing shows.
 */
#include "social/VeskBanner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "engine/scene/CCDirector.h"
#include "platform/app/Screen.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/Folders.h"
#include "platform/ui/LinkOpener.h"
#include "platform/ui/ViewAnimator.h"
#include "social/SocialSettings.h"
#include "social/URLConnection.h"

namespace cb {

namespace {

// ---- the description ------------------------------------------------------

// A $top entry: inline, or a reference into $objects (binary UID or XML {"CF$UID": n}).
Object* topValue(Dictionary* top, Array* objects, const char* key) {
  // An inline value is returned as is; a PlistUID or a one-key {"CF$UID": n} dictionary is
  // resolved to objects[n], with UINT64_MAX marking "no reference".
  Object* v = top->objectForKey(key);
  uint64_t uid = UINT64_MAX;
  if (auto* u = dynamic_cast<PlistUID*>(v)) uid = u->value();
  if (auto* d = dynamic_cast<Dictionary*>(v)) {
    // The count check keeps a dictionary that has other keys as an inline value.
    if (auto* n = d->get<Number>("CF$UID"); n && d->count() == 1) uid = n->unsignedLongLongValue();
  }
  if (uid == UINT64_MAX) return v;
  // An index outside $objects resolves to nothing.
  if (uid >= objects->count()) return nullptr;
  Object* o = objects->objectAtIndex(uid);
  // "$null" is the keyed archive's entry for nil.
  if (auto* s = dynamic_cast<String*>(o); s && s->str() == "$null") return nullptr;
  return o;
}

// Non-strings and null give "".
std::string stringValue(Object* o) {
  auto* s = dynamic_cast<String*>(o);
  return s ? s->str() : std::string();
}

// ---- the picture's name ---------------------------------------------------

std::string percentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    auto hex = [](char c) {
      return (c >= '0' && c <= '9')   ? c - '0'
             : (c >= 'a' && c <= 'f') ? c - 'a' + 10
             : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                      : -1;
    };
    // "%2F" becomes "/"; a "%" not followed by two hex digits is kept as it is.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The address without query and fragment, split at its last "/".
bool splitLastComponent(const std::string& url, std::string& prefix, std::string& component) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = path.find("://");
  const size_t slash = path.rfind('/');
  // The last slash must lie past "://", so the scheme's own slashes never count.
  if (slash == std::string::npos || (scheme != std::string::npos && slash < scheme + 3)) return false;
  // "https://host" alone has no path component.
  if (scheme != std::string::npos && path.find('/', scheme + 3) == std::string::npos) return false;
  prefix = path.substr(0, slash + 1);
  component = path.substr(slash + 1);
  // A trailing slash leaves an empty component, which fails.
  return !component.empty();
}

// A name that is one plain file inside a folder.
bool isSafeFileName(const std::string& name) {
  // Rejects empty names, "." and "..", a leading dot, control characters and both separators, so
  // the name cannot leave its folder; at most 200 bytes.
  if (name.empty() || name == "." || name == ".." || name.front() == '.') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return name.size() <= 200;
}

std::string escapedPathComponent(const std::string& name) {
  // Every byte outside letters, digits and "-._~@" is escaped as %XX, so "My App" gives "My%20App"
  // while "@2x" stays readable.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// ---- drawing the close button -------------------------------------------

float coverage(float distanceInside) { return std::clamp(distanceInside + 0.5f, 0.0f, 1.0f); }

float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  // t is the projection of p onto ab clamped to [0, 1], so points beyond an end are measured to
  // that endpoint.
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A colour with premultiplied channels; `over` lays a straight colour with alpha ca on top of it.
struct Premultiplied {
  float r = 0, g = 0, b = 0, a = 0;
  void over(float cr, float cg, float cb, float ca) {
    r = cr * ca + r * (1 - ca);
    g = cg * ca + g * (1 - ca);
    b = cb * ca + b * (1 - ca);
    a = ca + a * (1 - ca);
  }
};

std::mutex gSharedLock;
// Holds the one reference detached in prepare; resetShared releases it.
VeskBanner* gShared = nullptr;

}  // namespace

bool readVeskBannerDescription(const uint8_t* bytes, size_t length, VeskBannerDescription& out, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  // Reset first, so every failure leaves the defaults.
  out = VeskBannerDescription{};
  if (!bytes || length == 0) return fail("no description");
  // The size is checked before any parsing.
  if (length > kVeskBannerDescriptionMaxBytes) return fail("the description is too large");
  std::string why;
  auto* root = dynamic_cast<Dictionary*>(PropertyList::read(bytes, length, &why));
  if (!root) return fail("the description is not a property list: " + why);
  auto* top = root->get<Dictionary>("$top");
  auto* objects = root->get<Array>("$objects");
  if (!top || !objects) return fail("the description is not a keyed archive");
  auto* enabled = dynamic_cast<Number*>(topValue(top, objects, "IsEnabled"));
  out.isEnabled = enabled && enabled->boolValue();
  // A disabled description succeeds with the other fields left empty.
  if (!out.isEnabled) return true;
  out.imageURL = stringValue(topValue(top, objects, "ImageURL"));
  out.scheme = stringValue(topValue(top, objects, "Scheme"));
  out.linkURL = stringValue(topValue(top, objects, "LinkURL"));
  if (auto* n = dynamic_cast<Number*>(topValue(top, objects, "CloseButtonType")))
    out.closeButtonType = n->longLongValue();
  auto* analyst = dynamic_cast<Number*>(topValue(top, objects, "WithAnalyst"));
  out.withAnalyst = analyst && analyst->boolValue();
  return true;
}

// ---------------------------------------------------------------------------

VeskBanner* VeskBanner::prepare() {
  std::lock_guard<std::mutex> lock(gSharedLock);
  // Created once; prepare and banner take the same lock, so every thread sees one instance.
  if (!gShared) gShared = adopt(new VeskBanner()).detach();
  return gShared;
}

VeskBanner* VeskBanner::banner() {
  std::lock_guard<std::mutex> lock(gSharedLock);
  return gShared;
}

void VeskBanner::resetShared() {
  VeskBanner* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(gSharedLock);
    // The pointer is swapped out under the lock, while view removal and release run outside it, so
    // the destructor never runs with the lock held.
    std::swap(old, gShared);
  }
  if (old) {
    if (old->mBanner_) old->mBanner_->removeFromSuperview();
    old->release();
  }
}

VeskBanner::~VeskBanner() {
  // The token registered by bannerWithProjectName.
  if (observer_) NotificationCenter::defaultCenter().removeObserverToken(observer_);
}

// The injected director when set, otherwise the shared one.
CCDirector* VeskBanner::director() const { return director_ ? director_ : CCDirector::sharedDirector(); }

// An injected folder when set, otherwise the platform's caches folder.
std::string VeskBanner::cacheFolder() const { return cacheFolder_.empty() ? Folders::caches() : cacheFolder_; }

void VeskBanner::bannerWithProjectName(const std::string& projectName, ui::View* targetView) {
  // Registered at most once per instance; the block captures a plain this, and the destructor
  // removes it.
  if (!observer_) {
    observer_ = NotificationCenter::defaultCenter().addObserver(kDeviceOrientationDidChangeNotification, nullptr,
                                                                [this](Notification* n) { didRotate(n); });
  }
  mTargetView_ = Ref<ui::View>(targetView);
  std::string base = settings::socialSetting(settings::kBannerServerURL);
  if (base.empty() || projectName.empty()) {
    mIsEnabled_ = false;  // nowhere to ask: the banner stays hidden
    return;
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string address = base + "/Banners/" + escapedPathComponent(projectName) + ".xml";
  Ref<VeskBanner> self(this);
  // The completion runs whatever the status, so an error page reaches the parser and fails there.
  URLConnection::asyncConnectionWithRequest(
      URLRequest::requestWithURL(address, kRequestTimeout),
      [self](Data* data, URLResponse*) { self->descriptionArrived(data); },
      [self](SocialError*) { self->mIsEnabled_ = false; });
}

void VeskBanner::descriptionArrived(Data* data) {
  // An empty answer leaves mIsEnabled_ as it was.
  if (!data || data->length() == 0) return;  // nothing said: the banner just never shows
  VeskBannerDescription d;
  if (!readVeskBannerDescription(data->bytes(), data->length(), d)) {
    mIsEnabled_ = false;
    return;
  }
  mIsEnabled_ = d.isEnabled;
  if (!mIsEnabled_) return;
  mImageURL_ = d.imageURL;
  mScheme_ = d.scheme;
  mLinkURL_ = d.linkURL;
  // Types outside 0–3, negatives included after the cast, keep the close button at (0, 0) in
  // createView.
  mCloseBtnType_ = static_cast<unsigned>(d.closeButtonType);
  mWithAnalyst_ = d.withAnalyst;
  show();
}

void VeskBanner::show() {
  if (!mIsEnabled_) return;
  // An openable scheme means the promoted application is installed.
  if (ui::LinkOpener::shared().canOpenURL(mScheme_)) {
    mIsEnabled_ = false;  // the promoted application is installed
    return;
  }
  // A picture already checked in this run is used directly.
  if (!mImagePath_.empty()) {
    createView();
  } else {
    createViewAfterImageWorks();
  }
}

std::string VeskBanner::imageName() const {
  if (mImageURL_.size() < 5) return "";
  std::string prefix, raw;
  if (!splitLastComponent(mImageURL_, prefix, raw)) return "";
  const std::string component = percentDecoded(raw);
  if (!isSafeFileName(component)) return "";
  const app::Screen& screen = app::Screen::main();
  // At scale 1 the decoded name is used as it is.
  if (screen.scale() == 1.0f) return component;
  // The base and the extension: a dot and three letters, else at the last dot, else no extension.
  std::string base = component, extension;
  const size_t n = component.size();
  // "ad.png" gives base "ad" and extension "png"; "ad.jpeg" fails this test and splits at its last
  // dot into "ad" and "jpeg".
  if (n > 4 && component[n - 4] == '.') {
    base = component.substr(0, n - 4);
    extension = component.substr(n - 3);
  } else if (const size_t dot = component.rfind('.'); dot != std::string::npos && dot > 0) {
    base = component.substr(0, dot);
    extension = component.substr(dot + 1);
  }
  const CGRect b = screen.bounds();
  const bool tall = screen.scale() == 2.0f && (b.size.width == 568 || b.size.height == 568);
  const std::string suffix = tall ? "-568h@2x" : "@2x";
  return extension.empty() ? base + suffix : base + suffix + "." + extension;
}

std::string VeskBanner::imagePathFor(const std::string& name) const {
  namespace fs = std::filesystem;
  // The name is checked again here, whoever calls.
  if (!isSafeFileName(name)) return "";
  std::error_code ec;
  // A cache folder that cannot be looked at names no picture: the banner stays hidden.
  const fs::path folder = fs::weakly_canonical(fs::path(cacheFolder()), ec);
  if (ec) return "";
  const fs::path path = (folder / name).lexically_normal();
  // The normalised path must sit directly in the resolved folder; anything else names no picture.
  if (path.parent_path() != folder) return "";
  return path.string();
}

bool readPNGSize(const uint8_t* bytes, size_t length, uint32_t& width, uint32_t& height) {
  // The signature, then the header chunk first: its length (13), "IHDR", width, height.
  static constexpr uint8_t kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // Needs 24 bytes: the 16 checked here, then the big-endian width and height words.
  if (!bytes || length < sizeof(kStart) + 8 || !std::equal(std::begin(kStart), std::end(kStart), bytes)) return false;
  auto word = [&](size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           uint32_t{bytes[at + 3]};
  };
  width = word(sizeof(kStart));
  height = word(sizeof(kStart) + 4);
  return true;
}

bool isVeskBannerPicture(const uint8_t* bytes, size_t length) {
  uint32_t w = 0, h = 0;
  // Zero sides and sides over kVeskBannerPictureMaxSide are refused.
  return readPNGSize(bytes, length, w, h) && w > 0 && h > 0 && w <= kVeskBannerPictureMaxSide &&
         h <= kVeskBannerPictureMaxSide;
}

namespace {

// The cached file's first bytes are enough to tell whether it is a picture we decode.
bool isPictureFile(const std::string& path) {
  // 24 bytes cover readPNGSize; a shorter file reads fewer and fails.
  uint8_t head[24] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const size_t n = std::fread(head, 1, sizeof(head), f);
  std::fclose(f);
  return isVeskBannerPicture(head, n);
}

}  // namespace

void VeskBanner::createViewAfterImageWorks() {
  const std::string name = imageName();
  const std::string path = name.empty() ? std::string() : imagePathFor(name);
  if (path.empty()) {
    mIsEnabled_ = false;  // no picture can be named: stay hidden
    return;
  }
  std::error_code ec;
  // A cached file is reused only while it still passes the picture check.
  if (std::filesystem::is_regular_file(path, ec)) {
    if (!isPictureFile(path)) {
      // Not a picture we decode (an older version kept any answer): the next launch fetches it again.
      std::filesystem::remove(path, ec);
      mIsEnabled_ = false;
      return;
    }
    mImagePath_ = path;
    createView();
    return;
  }
  std::string prefix, raw;
  splitLastComponent(mImageURL_, prefix, raw);
  Ref<VeskBanner> self(this);
  URLConnection::asyncConnectionWithRequest(
      URLRequest::requestWithURL(prefix + escapedPathComponent(name), kRequestTimeout),
      [self, path](Data* data, URLResponse* response) {
        // Only a picture is kept: an error page would be shown on every later launch.
        const long status = response ? response->statusCode() : 0;
        std::error_code mk;
        // The folder is created first; if that fails, writeToFile fails and the banner stays
        // hidden.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), mk);
        if (!data || status < 200 || status > 299 || !isVeskBannerPicture(data->bytes(), data->length()) ||
            !data->writeToFile(path, true)) {
          self->mIsEnabled_ = false;
          return;
        }
        self->mImagePath_ = path;
        self->createView();
      },
      [self](SocialError*) { self->mIsEnabled_ = false; });
}

void VeskBanner::createView() {
  // Only one banner at a time, and only with a target view.
  if (mBanner_ || !mTargetView_) return;
  // Paused under kPauseOwner; removeViewWithAnimation resumes the same owner.
  director()->pause(kPauseOwner);
  const CGRect screen = app::Screen::main().bounds();
  const float w = screen.size.width, h = screen.size.height, s = kCloseButtonSize;
  CGPoint origin = CGPointMake(0, 0);
  // Types 0–3 pick the button's corner; other values leave (0, 0), the same as type 1.
  switch (mCloseBtnType_) {
    case 0: origin = CGPointMake(w - s, 0); break;
    case 1: origin = CGPointMake(0, 0); break;
    case 2: origin = CGPointMake(w - s, h - s); break;
    case 3: origin = CGPointMake(0, h - s); break;
    default: break;
  }
  // The container starts one screen width to the left; the animation below moves its centre to the
  // screen's centre, sliding it in.
  ui::View* container = ui::View::viewWithFrame(CGRectMake(-w, 0, w, h));
  container->setBackgroundColor(ui::Color::rgba(0.12f, 0.13f, 0.16f));  // the platform's flipside grey

  ui::Button* picture = ui::Button::buttonWithFrame(screen);
  if (ui::Image* image = isPictureFile(mImagePath_) ? ui::Image::imageWithContentsOfFile(mImagePath_) : nullptr)
    picture->setBackgroundImage(image, ui::kControlStateNormal);
  picture->addHandler([this](ui::Control* c) { connect(c); }, ui::kControlEventTouchUpInside);

  ui::Button* closer = ui::Button::buttonWithFrame(CGRectMake(origin.x, origin.y, s, s));
  closer->addHandler([this](ui::Control* c) { close(c); }, ui::kControlEventTouchUpInside);
  closer->setBackgroundImage(closeImage(CGSizeMake(s, s)), ui::kControlStateNormal);
  // The close image is turned a quarter turn and starts invisible; it fades in after the slide.
  closer->setTransform(CGAffineTransformMakeRotation(static_cast<float>(M_PI / 2)));
  closer->setAlpha(0);

  container->addSubview(picture);
  container->addSubview(closer);
  mTargetView_->addSubview(container);
  mBanner_ = Ref<ui::View>(container);
  pictureButton_ = Ref<ui::Button>(picture);
  closeButton_ = Ref<ui::Button>(closer);
  // Landscape right turns the whole container half a turn, as didRotate does.
  if (mOrientation_ == kLandscapeRight)
    container->setTransform(CGAffineTransformMakeRotation(static_cast<float>(M_PI)));

  Ref<VeskBanner> self(this);
  ui::ViewAnimator::shared().animate(
      kSlideDuration,
      [container, screen] { container->setCenter(CGPointMake(screen.size.width / 2, screen.size.height / 2)); },
      [self, closer](bool) {
        // keep holds the close button through the second animation.
        Ref<ui::Button> keep(closer);
        ui::ViewAnimator::shared().animate(
            kCloseFadeDuration, kCloseFadeDelay, ui::AnimationCurve::EaseInOut, [keep] { keep->setAlpha(1); },
            [self](bool) {
              // After the fade, the reporter receives the picture's file name, only when the
              // description asked for it.
              if (self->mWithAnalyst_ && self->reporter_)
                self->reporter_(std::filesystem::path(self->mImagePath_).filename().string());
            });
      });
}

// Drawn per pixel at the screen scale: a blurred shadow disc, a white disc, a black disc inset two
// points further, and a white cross. For a 60-point size: base 40, outer radius 16, inner 14,
// cross from (22, 22) to (38, 38).
ui::Image* VeskBanner::closeImage(const CGSize& size) {
  const float scale = app::Screen::main().scale();
  const int pw = static_cast<int>(std::lround(size.width * scale)),
            ph = static_cast<int>(std::lround(size.height * scale));
  if (pw <= 0 || ph <= 0) return nullptr;
  // The base rectangle (10, 10, w - 20, h - 20); circles inset by 4 and 6, the cross by 12.
  const float cx = size.width / 2, cy = size.height / 2;
  const float base = std::min(size.width, size.height) - 20;
  const float outer = base / 2 - 4, inner = base / 2 - 6;
  const float c0x = 10 + 12, c0y = 10 + 12, c1x = size.width - 10 - 12, c1y = size.height - 10 - 12;
  constexpr float kShadowBlur = 3, kShadowAlpha = 0.7f, kShadowOffsetY = 1, kCrossWidth = 3;
  std::vector<uint8_t> rgba(static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4);
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      // Each pixel is sampled at its centre, in points.
      const float px = (static_cast<float>(x) + 0.5f) / scale, py = (static_cast<float>(y) + 0.5f) / scale;
      Premultiplied p;
      // The shadow: the white circle's shape, moved down a point and blurred.
      const float sd = outer - std::hypot(px - cx, py - (cy + kShadowOffsetY));
      // The shadow edge fades over kShadowBlur points, independent of the scale.
      p.over(0, 0, 0, kShadowAlpha * std::clamp(sd / kShadowBlur + 0.5f, 0.0f, 1.0f));
      // coverage turns distance inside, in pixels, into a one-pixel soft edge: 0.5 pixels inside
      // gives full coverage.
      p.over(1, 1, 1, coverage((outer - std::hypot(px - cx, py - cy)) * scale));
      p.over(0, 0, 0, coverage((inner - std::hypot(px - cx, py - cy)) * scale));
      const float cross =
          std::min(segmentDistance(px, py, c0x, c0y, c1x, c1y), segmentDistance(px, py, c1x, c0y, c0x, c1y));
      p.over(1, 1, 1, coverage((kCrossWidth / 2 - cross) * scale));
      uint8_t* out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(pw) + static_cast<size_t>(x)) * 4];
      // Straight alpha for the image.
      const float a = p.a;
      // Back to straight colour; fully transparent pixels get black.
      out[0] = static_cast<uint8_t>(std::lround(a > 0 ? p.r / a * 255 : 0));
      out[1] = static_cast<uint8_t>(std::lround(a > 0 ? p.g / a * 255 : 0));
      out[2] = static_cast<uint8_t>(std::lround(a > 0 ? p.b / a * 255 : 0));
      out[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  }
  return ui::Image::imageWithPixels(std::move(rgba), pw, ph, scale);
}

void VeskBanner::connect(ui::Control*) {
  // Removed at once, before the link opens.
  removeViewWithAnimation(false);
  if (!mLinkURL_.empty()) ui::LinkOpener::shared().openURL(mLinkURL_);
}

void VeskBanner::close(ui::Control*) { removeViewWithAnimation(true); }

void VeskBanner::removeViewWithAnimation(bool animated) {
  if (!mBanner_) return;
  // Resumed before the slide, so the game runs while the banner leaves.
  director()->resume(kPauseOwner);
  Ref<ui::View> container = mBanner_;
  if (!animated) {
    container->removeFromSuperview();
    mBanner_ = nullptr;
    return;
  }
  const float width = container->frame().size.width;
  // Slides left in landscape left, right otherwise.
  const float dx = mOrientation_ == kLandscapeLeft ? -width : width;
  Ref<VeskBanner> self(this);
  ui::ViewAnimator::shared().animate(
      kSlideDuration,
      [container, dx] { container->setCenter(CGPointMake(container->center().x + dx, container->center().y)); },
      [self, container](bool) {
        container->removeFromSuperview();
        // mBanner_ is cleared only while it still holds this container.
        if (self->mBanner_ == container) self->mBanner_ = nullptr;
      });
}

void VeskBanner::didRotate(Notification* notification) {
  // The notification's object carries the orientation as a number; any other notification is
  // ignored.
  if (auto* n = notification ? dynamic_cast<Number*>(notification->object()) : nullptr)
    didRotate(static_cast<unsigned>(n->longLongValue()));
}

void VeskBanner::didRotate(unsigned deviceOrientation) {
  // Orientations other than the two landscapes leave the banner and mOrientation_ unchanged.
  if (deviceOrientation != kLandscapeLeft && deviceOrientation != kLandscapeRight) return;
  mOrientation_ = deviceOrientation;
  if (mBanner_) {
    mBanner_->setTransform(
        CGAffineTransformMakeRotation(deviceOrientation == kLandscapeRight ? static_cast<float>(M_PI) : 0.0f));
  }
}

}  // namespace cb
