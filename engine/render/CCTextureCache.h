// The one shared store of loaded textures, keyed by image path without its
// device suffix, so an image is decoded and uploaded once however many nodes
// show it. Loads synchronously, or asynchronously on a loader thread with a
// GL context of its own that shares objects with the director's view; the
// finished texture is handed back on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/render/CCTexture2D.h"
#include "engine/render/Image.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/gl/Surface.h"

namespace cb {

class CCTextureCache : public Object {
  CB_OBJECT(CCTextureCache)
 public:
  // Makes the loader's context: one sharing objects with the view's context
  // (the view's Surface::createSharedContext). Without one, asynchronous
  // loads deliver nil.
  using ContextFactory = std::function<std::unique_ptr<platform::GLContext>()>;
  static void setAuxiliaryContextFactory(ContextFactory factory);

  static CCTextureCache* sharedTextureCache();
  static void purgeSharedTextureCache();
  // Reads and decodes image files before any GL context exists (while one is
  // being made elsewhere); the next addImage of each path takes its picture
  // instead of reading the file. Main thread only. What no addImage takes is
  // dropped with the cache's textures or at a memory warning.
  static void decodeAhead(const std::vector<std::string>& paths);

  ~CCTextureCache() override;
  // Needs the GL context of the director's view to be current.
  bool init() override;

  CCTexture2D* addImage(const std::string& path);
  // Delivers the texture (nil when it could not be made) to the target on
  // the main thread; a cached one at once, on the caller's thread.
  void addImageAsync(const std::string& path, Object* target, SelObject selector);
  void addImageAsync(const std::string& path, std::function<void(CCTexture2D*)> block);
  // Cached under the key unchanged; the form without a key caches nothing.
  CCTexture2D* addCGImage(Image* image, const std::string& key);
  CCTexture2D* addCGImage(Image* image);
  CCTexture2D* addPVRImage(const std::string& path);
  // The key is used as given (no suffix removal).
  CCTexture2D* textureForKey(const std::string& key);

  void removeAllTextures();
  // Removes the textures nothing but the cache holds.
  void removeUnusedTextures();
  void removeTexture(CCTexture2D* texture);
  void removeTextureForKey(const std::string& key);

  std::string description() const override;
  struct CachedTextureInfo {
    size_t count;
    size_t bytes;
  };
  CachedTextureInfo dumpCachedTextureInfo() const;

 private:
  using Delivery = std::function<void(Ref<CCTexture2D>)>;
  void loadAsync(const std::string& path, std::function<void(CCTexture2D*)> atOnce, Delivery delivery);
  CCTexture2D* lookup(const std::string& key) const;
  void store(const std::string& key, CCTexture2D* texture);
  bool failedBefore(const std::string& key) const;
  void rememberFailure(const std::string& key);

  mutable std::mutex texturesMutex_;  // textures_ and failed_ are shared with the loader thread
  Ref<Dictionary> textures_;
  // Keys whose load failed: not read again (a failing disk may take seconds
  // per read) until the key is removed, the cache emptied, or a texture
  // stored under it.
  std::unordered_set<std::string> failed_;
  std::unique_ptr<DispatchQueue> loadingQueue_;
  std::unique_ptr<platform::GLContext> auxContext_;  // used on the loader thread only
  bool auxContextMade_ = false;
};

}  // namespace cb
