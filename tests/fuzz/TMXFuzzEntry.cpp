#include "tests/fuzz/TMXFuzzEntry.h"

#include <cstdlib>
#include <string>

#include "engine/extras/CCTMXXMLParser.h"
#include "platform/foundation/Object.h"

namespace cb::fuzz {

int tmxFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  // No resource folder: an external tileset named by the input resolves to nothing readable.
  Ref<CCTMXMapInfo> info = adopt(new CCTMXMapInfo());
  info->initWithXML(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent");
  for (size_t i = 0; i < info->layers->count(); ++i) {
    auto* layer = dynamic_cast<CCTMXLayerInfo*>(info->layers->objectAtIndex(i));
    if (!layer) std::abort();
    // Tiles are all there or not at all.
    const double cells = double(layer->layerSize.width) * double(layer->layerSize.height);
    if (!layer->tiles.empty() && double(layer->tiles.size()) != cells) std::abort();
  }
  for (size_t i = 0; i < info->tilesets->count(); ++i) {
    auto* tileset = dynamic_cast<CCTMXTilesetInfo*>(info->tilesets->objectAtIndex(i));
    if (!tileset) std::abort();
    (void)tileset->rectForGID(tileset->firstGid + 7);
  }
  return 0;
}

}  // namespace cb::fuzz
