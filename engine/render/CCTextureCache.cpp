#include "engine/render/CCTextureCache.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/gl/CCConfiguration.h"
#include "engine/scene/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "engine/files/CCFileUtils.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/render/TextureGL.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

std::mutex gFactoryMutex;
CCTextureCache::ContextFactory gContextFactory;

// Pictures being decoded ahead, by full path; each call's files are read
// on a thread of its own. The threads end with the process at the latest.
struct DecodedAhead {
  std::unordered_map<std::string, std::future<Ref<Image>>> pictures;  // main thread only
  std::vector<std::thread> threads;
  void clear() {
    join();
    pictures.clear();
  }
  void join() {
    for (std::thread& t : threads) t.join();
    threads.clear();
  }
  ~DecodedAhead() { join(); }
};

DecodedAhead& decodedAhead() {
  static DecodedAhead ahead;
  return ahead;
}

Ref<Image> takeDecodedAhead(const std::string& fullPath) {
  auto& pictures = decodedAhead().pictures;
  auto it = pictures.find(fullPath);
  if (it == pictures.end()) return nullptr;
  Ref<Image> image = it->second.get();
  pictures.erase(it);
  return image;
}

Ref<CCTextureCache>& sharedCache() {
  static Ref<CCTextureCache> cache;
  return cache;
}

bool isPVRPath(const std::string& key) {
  std::string lower = key;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* ext : {".pvr", ".pvr.gz", ".pvr.ccz"}) {
    size_t n = std::strlen(ext);
    if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}

// Objects released on the loader thread could take their last reference
// (and a GL delete through the director's state cache) with them: their
// references go back to the main thread instead.
void releaseOnMainThread(Ref<Object> object) {
  if (!object) return;
  performOnMainThread([held = std::move(object)] {}, false);
}

// One line per picture and run, however often the cache is emptied; a
// missing one stays quiet (particle files name pictures they also embed).
void sayPictureUnreadable(const std::string& fullPath) {
  sayUnreadableOnce(fullPath, "CCTextureCache: cannot read picture " + fullPath);
}

}  // namespace

void CCTextureCache::setAuxiliaryContextFactory(ContextFactory factory) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  gContextFactory = std::move(factory);
}

CCTextureCache* CCTextureCache::sharedTextureCache() {
  Ref<CCTextureCache>& cache = sharedCache();
  if (!cache) {
    Ref<CCTextureCache> made = adopt(new CCTextureCache());
    if (made->init()) {
      cache = made;
      CCDirector::registerCachePurge(CCCachePurge::TextureCache, [] { purgeSharedTextureCache(); });
      CCDirector::registerMemoryPurge([] {
        decodedAhead().clear();
        if (sharedCache()) sharedCache()->removeUnusedTextures();
      });
    }
  }
  return cache.get();
}

void CCTextureCache::purgeSharedTextureCache() {
  decodedAhead().clear();
  sharedCache() = nullptr;
}

void CCTextureCache::decodeAhead(const std::vector<std::string>& paths) {
  CCFileUtils* files = CCFileUtils::sharedFileUtils();
  std::vector<std::pair<std::string, std::promise<Ref<Image>>>> work;
  for (const std::string& path : paths) {
    const std::string key = files->removeSuffixFromFile(path);
    if (isPVRPath(key)) continue;
    ccResolutionType resolution = kCCResolutionUnknown;
    std::string fullPath = files->fullPathFromRelativePath(key, &resolution);
    if (decodedAhead().pictures.count(fullPath)) continue;
    std::promise<Ref<Image>> promise;
    decodedAhead().pictures.emplace(fullPath, promise.get_future());
    work.emplace_back(std::move(fullPath), std::move(promise));
  }
  if (work.empty()) return;
  decodedAhead().threads.emplace_back([work = std::move(work)]() mutable {
    lowerCurrentThreadPriority();  // behind the start's other work on few cores
    for (auto& [fullPath, promise] : work) {
      // Premultiplied here, the texture takes the pixels as they are.
      Ref<Image> image = adopt(Image::newWithContentsOfFile(fullPath));
      if (image) image->premultiplyAlpha();
      promise.set_value(std::move(image));
    }
  });
}

CCTextureCache::~CCTextureCache() {
  // Pending loads finish (and deliver) before their context goes away.
  loadingQueue_.reset();
  auxContext_.reset();
}

bool CCTextureCache::init() {
  textures_ = Dictionary::dictionary();
  loadingQueue_ = std::make_unique<DispatchQueue>("texture cache loading queue");
  // Made here, on the director's thread: the loader must find them ready
  // rather than build them through the director's GL state.
  CCConfiguration::sharedConfiguration();
  CCShaderCache::sharedShaderCache();
  return true;
}

CCTexture2D* CCTextureCache::lookup(const std::string& key) const {
  std::lock_guard<std::mutex> lock(texturesMutex_);
  auto* t = textures_->get<CCTexture2D>(key);
  // Kept alive for the caller even if another thread replaces the entry.
  return t ? static_cast<CCTexture2D*>(t->retain()->autorelease()) : nullptr;
}

void CCTextureCache::store(const std::string& key, CCTexture2D* texture) {
  Ref<Object> replaced;
  {
    std::lock_guard<std::mutex> lock(texturesMutex_);
    replaced = textures_->objectForKey(key);
    textures_->setObject(texture, key);
    failed_.erase(key);
  }
  if (replaced.get() != texture && detail::onOwnGLContext()) releaseOnMainThread(std::move(replaced));
}

bool CCTextureCache::failedBefore(const std::string& key) const {
  std::lock_guard<std::mutex> lock(texturesMutex_);
  return failed_.count(key) != 0;
}

void CCTextureCache::rememberFailure(const std::string& key) {
  std::lock_guard<std::mutex> lock(texturesMutex_);
  failed_.insert(key);
}

CCTexture2D* CCTextureCache::textureForKey(const std::string& key) { return lookup(key); }

CCTexture2D* CCTextureCache::addImage(const std::string& path) {
  CCFileUtils* files = CCFileUtils::sharedFileUtils();
  // Asked on every frame change of a sheet sprite: a hit copies no name.
  Ref<String> sharedKey = files->removeSuffixFromFileShared(path);
  const std::string& key = sharedKey->str();
  if (CCTexture2D* cached = lookup(key)) return cached;
  if (isPVRPath(key)) return addPVRImage(key);
  if (failedBefore(key)) return nullptr;

  ccResolutionType resolution = kCCResolutionUnknown;
  std::string fullPath = files->fullPathFromRelativePath(key, &resolution);
  Ref<Image> image = takeDecodedAhead(fullPath);
  if (!image) image = Ref<Image>(Image::imageWithContentsOfFile(fullPath));
  if (!image) {
    sayPictureUnreadable(fullPath);
    rememberFailure(key);
    return nullptr;
  }
  CCTexture2D* texture =
      createAutoreleased<CCTexture2D>([&](CCTexture2D* t) { return t->initWithCGImage(image.get(), resolution); });
  if (texture) store(key, texture);
  else rememberFailure(key);
  return texture;
}

CCTexture2D* CCTextureCache::addPVRImage(const std::string& path) {
  CCFileUtils* files = CCFileUtils::sharedFileUtils();
  std::string key = files->removeSuffixFromFile(path);
  if (CCTexture2D* cached = lookup(key)) return cached;
  if (failedBefore(key)) return nullptr;
  CCTexture2D* texture = createAutoreleased<CCTexture2D>([&](CCTexture2D* t) { return t->initWithPVRFile(key); });
  if (texture) {
    store(key, texture);
  } else {
    sayPictureUnreadable(files->fullPathFromRelativePath(key));
    rememberFailure(key);
  }
  return texture;
}

CCTexture2D* CCTextureCache::addCGImage(Image* image, const std::string& key) {
  if (CCTexture2D* cached = lookup(key)) return cached;
  CCTexture2D* texture = addCGImage(image);
  if (texture) store(key, texture);
  return texture;
}

CCTexture2D* CCTextureCache::addCGImage(Image* image) {
  return createAutoreleased<CCTexture2D>(
      [&](CCTexture2D* t) { return t->initWithCGImage(image, kCCResolutionUnknown); });
}

void CCTextureCache::addImageAsync(const std::string& path, Object* target, SelObject selector) {
  Ref<Object> held(target);
  loadAsync(
      path,
      [&](CCTexture2D* cached) {
        if (target && selector) selector(target, cached);
      },
      [held, selector](Ref<CCTexture2D> texture) mutable {
        performOnMainThread(
            [target = std::move(held), selector, texture = std::move(texture)] {
              if (target && selector) selector(target.get(), texture.get());
            },
            false);
      });
}

void CCTextureCache::addImageAsync(const std::string& path, std::function<void(CCTexture2D*)> block) {
  loadAsync(
      path,
      [&](CCTexture2D* cached) {
        if (block) block(cached);
      },
      [block](Ref<CCTexture2D> texture) mutable {
        performOnMainThread(
            [block = std::move(block), texture = std::move(texture)] {
              if (block) block(texture.get());
            },
            false);
      });
}

void CCTextureCache::loadAsync(const std::string& path, std::function<void(CCTexture2D*)> atOnce, Delivery delivery) {
  std::string key = CCFileUtils::sharedFileUtils()->removeSuffixFromFile(path);
  if (CCTexture2D* cached = lookup(key)) {
    atOnce(cached);
    return;
  }
  if (!auxContextMade_) {
    auxContextMade_ = true;
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    if (gContextFactory) {
      auxContext_ = gContextFactory();
    } else if (CCGLView* view = CCDirector::sharedDirector()->view()) {
      // By default the loader shares objects with the director's view.
      auxContext_ = view->surface()->createSharedContext();
    }
  }
  loadingQueue_->async([this, key, delivery = std::move(delivery)]() mutable {
    Ref<CCTexture2D> texture;
    // A request whose context cannot be used still gets its answer: nil.
    if (auxContext_ && auxContext_->makeCurrent()) {
      {
        detail::OwnGLContextScope ownContext;
        // Drained here, while this thread still deletes through its own
        // context and before the texture is handed over.
        AutoreleasePool pool;
        texture = addImage(key);
        // The director's context may draw it as soon as it arrives.
        glFinish();
      }
      auxContext_->clearCurrent();
    }
    delivery(std::move(texture));
    delivery = nullptr;  // the target goes with the main-thread task, not with this one
  });
}

void CCTextureCache::removeAllTextures() {
  decodedAhead().clear();
  Ref<Dictionary> old;
  {
    std::lock_guard<std::mutex> lock(texturesMutex_);
    old = textures_;
    textures_ = Dictionary::dictionary();
    failed_.clear();
  }
}

void CCTextureCache::removeUnusedTextures() {
  std::vector<Ref<Object>> removed;
  std::lock_guard<std::mutex> lock(texturesMutex_);
  Ref<Array> keys(textures_->allKeys());
  for (const Ref<Object>& key : *keys) {
    Object* texture = textures_->objectForKey(key.get());
    if (texture && texture->retainCount() == 1) {
      removed.emplace_back(texture);
      textures_->removeObjectForKey(key.get());
    }
  }
}

void CCTextureCache::removeTexture(CCTexture2D* texture) {
  if (!texture) return;
  Ref<CCTexture2D> held(texture);
  std::lock_guard<std::mutex> lock(texturesMutex_);
  Ref<Array> keys(textures_->allKeys());
  for (const Ref<Object>& key : *keys)
    if (textures_->objectForKey(key.get()) == texture) textures_->removeObjectForKey(key.get());
}

void CCTextureCache::removeTextureForKey(const std::string& key) {
  Ref<Object> removed;
  std::lock_guard<std::mutex> lock(texturesMutex_);
  removed = textures_->objectForKey(key);
  textures_->removeObjectForKey(key);
  failed_.erase(key);
}

std::string CCTextureCache::description() const {
  std::lock_guard<std::mutex> lock(texturesMutex_);
  char head[128];
  std::snprintf(head, sizeof head, "<%s = %p | num of textures =  %lu | keys: ", className(),
                static_cast<const void*>(this), static_cast<unsigned long>(textures_->count()));
  return std::string(head) + Ref<Array>(textures_->allKeys())->description() + ">";
}

CCTextureCache::CachedTextureInfo CCTextureCache::dumpCachedTextureInfo() const {
  std::lock_guard<std::mutex> lock(texturesMutex_);
  CachedTextureInfo info{0, 0};
  for (const auto& entry : *textures_) {
    auto* t = dynamic_cast<CCTexture2D*>(entry.value.get());
    if (!t) continue;
    ++info.count;
    info.bytes += size_t{t->bitsPerPixelForFormat()} * t->pixelsWide() * t->pixelsHigh() / 8;
  }
  return info;
}

}  // namespace cb
