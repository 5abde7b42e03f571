/*
 * Reads TMX XML with expat into plain records held by a CCTMXMapInfo. startElement dispatches on
 * the element name and appends tilesets, layers, object groups and objects to arrays. The newest
 * entry of each array is the current context, found through last<T>. parentElement_ records which
 * kind of record a following property belongs to. Cell data is buffered by characters only inside
 * base64 data and is decoded into GIDs when the data element closes. A tileset with a source file
 * is parsed recursively into the same object, and openFiles_ bounds that recursion. internalInit
 * must run before any parse, since it creates the arrays the handlers append to.
 */
#include "engine/extras/CCTMXXMLParser.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/files/CCFileUtils.h"
#include "engine/files/ZipUtils.h"
#include "engine/files/base64.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

// Files open at once along one chain of tileset includes; parseXMLFile refuses a ninth.
constexpr size_t kMaxTilesetNesting = 8;

// expat passes attributes as a null-terminated array of name and value pairs. The value of the
// first matching name is returned; a null array or a missing name gives nullptr.
const char* attribute(const char** attributes, const char* name) {
  for (size_t i = 0; attributes && attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

// Sizes, margins and spacings above this are damage, not maps (a 65,536-tile row
// of 65,536-pixel tiles is already far past any texture).
constexpr long kMaxTMXDimension = 65536;

// A missing attribute reads as 0, and so does text with no leading digits, since strtol then
// returns 0.
int intAttribute(const char** attributes, const char* name) {
  const char* v = attribute(attributes, name);
  if (!v) return 0;
  // strtol saturates where atoi is undefined for long digit runs.
  const long n = std::strtol(v, nullptr, 10);
  // Out-of-int values are pinned, so "99999999999" becomes INT32_MAX.
  return static_cast<int>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

// A size, margin or spacing: a negative or absurd value is refused (read as 0).
int sizeAttribute(const char** attributes, const char* element, const char* name) {
  // For example, width="-3" or width="70000" is logged and read as 0, while "65536" is accepted. A
  // missing attribute gives 0 without a message.
  const int n = intAttribute(attributes, name);
  if (n >= 0 && n <= kMaxTMXDimension) return n;
  std::fprintf(stderr, "TMX: %s %s=\"%s\" is not a usable size and counts as 0\n", element, name,
               attribute(attributes, name));
  return 0;
}

// Float to int without undefined results for values out of range.
int saturatingInt(double v) {
  // NaN fails both comparisons and returns 0; values at or below the lower bound give INT32_MIN
  // and values at or above 2147483647 give INT32_MAX. Values in range truncate, so 3.9 becomes 3.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int>(v);
}

// Zero, negative or NaN dimensions give 0 cells; a 30x20 layer gives 600.
size_t cellCount(CGSize size) {
  if (!(size.width > 0) || !(size.height > 0)) return 0;
  return size_t(size.width) * size_t(size.height);
}

// An absent attribute leaves the key unset rather than storing an empty value.
void setString(Dictionary* dict, const char* key, const char* value) {
  if (value) dict->setObject(String::string(value), key);
}

}  // namespace

// ---- records --------------------------------------------------------------------

bool CCTMXLayerInfo::init() {
  // The dictionary must exist before any property element, because the property handler writes
  // into it directly.
  properties = Ref<Dictionary>(Dictionary::dictionary());
  return true;
}

// Worked example: tiles 32x32, spacing 2, margin 1 and an image 200 wide give stride 34, usable
// 200 and 5 columns. With firstGid 1, GID 8 is id 7, so column 2 and row 1 give an origin of (69,
// 35).
CGRect CCTMXTilesetInfo::rectForGID(uint32_t gid) const {
  CGRect rect = CGRectMake(0, 0, tileSize.width, tileSize.height);
  const float stride = tileSize.width + static_cast<float>(spacing);
  const float usable = imageSize.width - 2 * static_cast<float>(margin) + static_cast<float>(spacing);
  const int columns = stride > 0 ? saturatingInt(double(usable) / double(stride)) : 0;
  // An image narrower than one tile has no column to count in.
  if (columns <= 0) return CGRectMake(0, 0, 0, 0);
  // Flag bits are stripped before firstGid is subtracted, so a flipped tile maps to the same
  // rectangle as the plain one.
  const uint32_t id = (gid & kCCFlippedMask) - firstGid;
  rect.origin.x = static_cast<float>(id % unsigned(columns)) * stride + static_cast<float>(margin);
  rect.origin.y = static_cast<float>(id / unsigned(columns)) * (tileSize.height + static_cast<float>(spacing)) +
                  static_cast<float>(margin);
  return rect;
}

bool CCTMXObjectGroup::init() {
  // objectNamed and the parser read objects and properties without null checks, so init must run
  // before either is used.
  objects = Ref<Array>(Array::arrayWithCapacity(10));
  properties = Ref<Dictionary>(Dictionary::dictionary());
  return true;
}

// Entries that are not Dictionary, or whose "name" is not a String, are passed over.
Dictionary* CCTMXObjectGroup::objectNamed(const std::string& name) const {
  for (size_t i = 0; i < objects->count(); ++i) {
    auto* object = dynamic_cast<Dictionary*>(objects->objectAtIndex(i));
    auto* n = object ? dynamic_cast<String*>(object->objectForKey("name")) : nullptr;
    if (n && n->str() == name) return object;
  }
  return nullptr;
}

Object* CCTMXObjectGroup::propertyNamed(const std::string& name) const { return properties->objectForKey(name); }

// ---- map info -------------------------------------------------------------------

CCTMXMapInfo* CCTMXMapInfo::formatWithTMXFile(const std::string& tmxFile) {
  return createAutoreleased<CCTMXMapInfo>([&](CCTMXMapInfo* m) { return m->initWithTMXFile(tmxFile); });
}

CCTMXMapInfo* CCTMXMapInfo::formatWithXML(const std::string& xml, const std::string& resourcePath) {
  return createAutoreleased<CCTMXMapInfo>([&](CCTMXMapInfo* m) { return m->initWithXML(xml, resourcePath); });
}

// Every container is created fresh and the parse state is reset. filename is empty for XML given
// as a string, which makes folder() fall back to resourcePath.
void CCTMXMapInfo::internalInit(const std::string& tmxFile, const std::string& resourcePath) {
  tilesets = Ref<Array>(Array::arrayWithCapacity(4));
  layers = Ref<Array>(Array::arrayWithCapacity(4));
  objectGroups = Ref<Array>(Array::arrayWithCapacity(4));
  properties = Ref<Dictionary>(Dictionary::dictionary());
  tileProperties = Ref<Dictionary>(Dictionary::dictionary());
  filename = tmxFile;
  resources = resourcePath;
  currentString_.clear();
  storingCharacters_ = false;
  layerAttribs_ = TMXLayerAttribNone;
  parentElement_ = TMXPropertyNone;
}

// Returns true whatever the parse outcome. A missing or malformed file yields a map info holding
// whatever records were read before the failure.
bool CCTMXMapInfo::initWithTMXFile(const std::string& tmxFile) {
  internalInit(tmxFile, "");
  parseXMLFile(tmxFile);
  return true;
}

bool CCTMXMapInfo::initWithXML(const std::string& xml, const std::string& resourcePath) {
  internalInit("", resourcePath);
  parseXMLString(xml);
  return true;
}

// The full path is the key in openFiles_. It is inserted before parsing and erased afterwards, so
// only files on the current chain of nested includes count. A tileset file included twice, one
// after the other, is read both times, while one including itself is refused.
bool CCTMXMapInfo::parseXMLFile(const std::string& file) {
  const std::string path = CCFileUtils::sharedFileUtils()->fullPathFromRelativePath(file);
  // A tileset file that includes itself (directly or round about) would never end.
  if (openFiles_.count(path) || openFiles_.size() >= kMaxTilesetNesting) {
    std::fprintf(stderr, "TMX: %s is already being read; the tileset is skipped\n", path.c_str());
    return false;
  }
  ByteBuffer bytes;
  // A negative result from loadFileIntoMemory is treated as a failure to read, and nothing is
  // parsed.
  if (loadFileIntoMemory(path, &bytes) < 0) return false;
  openFiles_.insert(path);
  const bool ok = parseXMLData(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  openFiles_.erase(path);
  return ok;
}

bool CCTMXMapInfo::parseXMLString(const std::string& xml) { return parseXMLData(xml.data(), xml.size()); }

// Each call makes its own parser, so a tileset file parsed from inside startElement does not
// disturb the outer parse. The handlers are captureless lambdas, so they convert to expat's
// function pointers, and the user data carries this.
bool CCTMXMapInfo::parseXMLData(const char* data, size_t size) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) return false;
  // No external entities, no parameter entities: a map reads nothing but itself.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetUserData(parser, this);
  XML_SetElementHandler(
      parser,
      [](void* self, const XML_Char* name, const XML_Char** attrs) {
        static_cast<CCTMXMapInfo*>(self)->startElement(name, attrs);
      },
      [](void* self, const XML_Char* name) { static_cast<CCTMXMapInfo*>(self)->endElement(name); });
  XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* text, int length) {
    static_cast<CCTMXMapInfo*>(self)->characters(text, length);
  });
  bool ok = true;
  // Fed in pieces: expat takes an int length.
  constexpr size_t kChunk = 1 << 20;
  size_t offset = 0;
  do {
    // A 2.5 MiB document goes in pieces of 1, 1 and 0.5 MiB, with final set only on the last.
    // Empty input still makes one final call, so expat sees the end of the document.
    const size_t n = std::min(kChunk, size - offset);
    const bool final = offset + n == size;
    if (XML_Parse(parser, data + offset, static_cast<int>(n), final) == XML_STATUS_ERROR) {
      ok = false;  // what was read up to the error stays
      break;
    }
    offset += n;
  } while (offset < size);
  XML_ParserFree(parser);
  return ok;
}

// The folder resolves tileset sources and images. "maps/level1.tmx" gives "maps/" and "level.tmx"
// gives "". For a string with resources "res" it gives "res/". filename stays the top-level map's
// during nested tileset files, so their relative paths resolve against the map's folder.
std::string CCTMXMapInfo::folder() const {
  if (filename.empty()) return resources.empty() ? std::string() : resources + "/";
  const size_t slash = filename.rfind('/');
  return slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
}

// The newest record is the one the parser is currently inside. An empty array, or a newest entry
// of another type, gives nullptr.
template <class T>
T* CCTMXMapInfo::last(Array* array) const {
  return array && array->count() > 0 ? dynamic_cast<T*>(array->objectAtIndex(array->count() - 1)) : nullptr;
}

void CCTMXMapInfo::startElement(const char* name, const char** a) {
  const std::string element = name;
  if (element == "map") {
    const char* o = attribute(a, "orientation");
    // An unknown or missing orientation keeps the value already set.
    if (o && std::strcmp(o, "orthogonal") == 0) orientation = TMXOrientationOrtho;
    else if (o && std::strcmp(o, "isometric") == 0) orientation = TMXOrientationIso;
    else if (o && std::strcmp(o, "hexagonal") == 0) orientation = TMXOrientationHex;
    mapSize = CGSizeMake(float(sizeAttribute(a, "map", "width")), float(sizeAttribute(a, "map", "height")));
    tileSize =
        CGSizeMake(float(sizeAttribute(a, "map", "tilewidth")), float(sizeAttribute(a, "map", "tileheight")));
    parentElement_ = TMXPropertyMap;
  } else if (element == "tileset") {
    // The nested file's own elements append its records to this same object through the same
    // handlers.
    if (const char* source = attribute(a, "source")) {
      parseXMLFile(folder() + source);
    } else {
      Ref<CCTMXTilesetInfo> tileset = adopt(new CCTMXTilesetInfo());
      if (const char* n = attribute(a, "name")) tileset->name = n;
      tileset->firstGid = static_cast<uint32_t>(intAttribute(a, "firstgid"));
      tileset->spacing = static_cast<uint32_t>(sizeAttribute(a, "tileset", "spacing"));
      tileset->margin = static_cast<uint32_t>(sizeAttribute(a, "tileset", "margin"));
      tileset->tileSize = CGSizeMake(float(sizeAttribute(a, "tileset", "tilewidth")),
                                     float(sizeAttribute(a, "tileset", "tileheight")));
      tilesets->addObject(tileset.get());
    }
  } else if (element == "tile") {
    auto* tileset = last<CCTMXTilesetInfo>(tilesets.get());
    if (!tileset) {
      std::fprintf(stderr, "TMX: a tile outside any tileset is skipped\n");
      return;
    }
    // The GID is firstGid plus the local id, so firstgid 101 and id 4 give 105. A fresh dictionary
    // replaces any earlier one for that GID, and the property elements that follow fill it.
    parentGID_ = tileset->firstGid + static_cast<uint32_t>(intAttribute(a, "id"));
    tileProperties->setObject(Dictionary::dictionary(), Number::numberWithUnsigned(parentGID_));
    parentElement_ = TMXPropertyTile;
  } else if (element == "layer") {
    Ref<CCTMXLayerInfo> layer = adopt(new CCTMXLayerInfo());
    layer->init();
    if (const char* n = attribute(a, "name")) layer->name = n;
    layer->layerSize = CGSizeMake(float(sizeAttribute(a, "layer", "width")), float(sizeAttribute(a, "layer", "height")));
    const char* visible = attribute(a, "visible");
    // Only the exact text "0" hides a layer; any other value, or none, keeps it visible.
    layer->visible = !(visible && std::strcmp(visible, "0") == 0);
    const char* opacity = attribute(a, "opacity");
    // Clamped to 0..1, scaled and truncated, so "0.5" gives 127 and unparseable text gives 0.
    layer->opacity = opacity ? static_cast<uint8_t>(255 * std::min(1.0f, std::max(0.0f, float(std::atof(opacity)))))
                             : 255;
    layer->offset = CGPointMake(float(intAttribute(a, "x")), float(intAttribute(a, "y")));
    layers->addObject(layer.get());
    parentElement_ = TMXPropertyLayer;
  } else if (element == "objectgroup") {
    Ref<CCTMXObjectGroup> group = adopt(new CCTMXObjectGroup());
    group->init();
    if (const char* n = attribute(a, "name")) group->groupName = n;
    // Group x and y count tiles and are scaled by the map's tile size, so x="2" with 32-pixel
    // tiles gives 64. This relies on the map element having come first.
    group->positionOffset = CGPointMake(float(intAttribute(a, "x")) * tileSize.width,
                                        float(intAttribute(a, "y")) * tileSize.height);
    objectGroups->addObject(group.get());
    parentElement_ = TMXPropertyObjectGroup;
  } else if (element == "image") {
    auto* tileset = last<CCTMXTilesetInfo>(tilesets.get());
    const char* source = attribute(a, "source");
    if (!tileset) {
      std::fprintf(stderr, "TMX: an image outside any tileset is skipped\n");
      return;
    }
    if (source) tileset->sourceImage = folder() + source;
  } else if (element == "data") {
    const char* encoding = attribute(a, "encoding");
    const char* compression = attribute(a, "compression");
    // Only base64 data is collected. Data in any other encoding leaves the layer's tiles empty,
    // and a compression other than gzip or zlib is read as none.
    if (encoding && std::strcmp(encoding, "base64") == 0) {
      layerAttribs_ |= TMXLayerAttribBase64;
      storingCharacters_ = true;
      if (compression && std::strcmp(compression, "gzip") == 0)
        layerAttribs_ |= TMXLayerAttribGzip;
      else if (compression && std::strcmp(compression, "zlib") == 0)
        layerAttribs_ |= TMXLayerAttribZlib;
    }
  } else if (element == "object") {
    auto* group = last<CCTMXObjectGroup>(objectGroups.get());
    if (!group) {
      std::fprintf(stderr, "TMX: an object outside any object group is skipped\n");
      return;
    }
    Dictionary* object = Dictionary::dictionary();
    // These attributes are kept as strings; only x and y are turned into numbers below.
    for (const char* key : {"name", "type", "width", "height", "gid"}) setString(object, key, attribute(a, key));
    if (attribute(a, "x"))
      object->setObject(Number::numberWithInt(saturatingInt(double(intAttribute(a, "x")) + group->positionOffset.x)),
                        "x");
    // Worked example: a map 10 tiles tall with 32-pixel tiles is 320 high. An object at y 64 with
    // height 32 and no group offset then gets 320 - 64 - 32 = 224. A missing height counts as 0.
    if (attribute(a, "y")) {
      // File coordinates run down from the top; ours run up from the bottom.
      const double y = saturatingInt(double(intAttribute(a, "y")) + group->positionOffset.y);
      const double height = saturatingInt(double(mapSize.height) * double(tileSize.height));
      object->setObject(Number::numberWithInt(saturatingInt(height - y - intAttribute(a, "height"))), "y");
    }
    group->objects->addObject(object);
    parentElement_ = TMXPropertyObject;
  } else if (element == "property") {
    // A property without both a name and a value is dropped. Values are always stored as String.
    const char* key = attribute(a, "name");
    const char* value = attribute(a, "value");
    if (!key || !value) return;
    Dictionary* target = nullptr;
    switch (parentElement_) {
      case TMXPropertyMap: target = properties.get(); break;
      case TMXPropertyLayer: {
        auto* layer = last<CCTMXLayerInfo>(layers.get());
        target = layer ? layer->properties.get() : nullptr;
        break;
      }
      case TMXPropertyObjectGroup: {
        auto* group = last<CCTMXObjectGroup>(objectGroups.get());
        target = group ? group->properties.get() : nullptr;
        break;
      }
      case TMXPropertyObject: {
        auto* group = last<CCTMXObjectGroup>(objectGroups.get());
        // Object properties go into the object's own dictionary beside name, x and y, so a
        // property named "x" replaces the parsed x.
        target = group ? last<Dictionary>(group->objects.get()) : nullptr;
        break;
      }
      // Uses the GID set by the most recent tile element.
      case TMXPropertyTile:
        target = dynamic_cast<Dictionary*>(tileProperties->objectForKey(Number::numberWithUnsigned(parentGID_)));
        break;
      // Outside any known context, such as after a closed layer, the property is dropped without a
      // message.
      default: return;
    }
    if (!target) {
      std::fprintf(stderr, "TMX: property \"%s\" has no owner and is skipped\n", key);
      return;
    }
    target->setObject(String::string(value), key);
  } else if (element == "polygon" || element == "polyline") {
    auto* group = last<CCTMXObjectGroup>(objectGroups.get());
    Dictionary* object = group ? last<Dictionary>(group->objects.get()) : nullptr;
    if (!object) return;
    // The points text is stored as it stands, without being split into points.
    setString(object, element == "polygon" ? "polygonPoints" : "polylinePoints", attribute(a, "points"));
  }
}

void CCTMXMapInfo::characters(const char* text, int length) {
  // expat may deliver one text run in several calls, so the pieces are appended.
  if (storingCharacters_ && length > 0) currentString_.append(text, size_t(length));
}

void CCTMXMapInfo::endData() {
  // The parse state is reset before any check can return, so a rejected layer leaves no flags or
  // text for the next data element.
  storingCharacters_ = false;
  auto* layer = last<CCTMXLayerInfo>(layers.get());
  std::vector<unsigned char> decoded;
  const std::string text = std::move(currentString_);
  currentString_.clear();
  const int attribs = layerAttribs_;
  layerAttribs_ = TMXLayerAttribNone;
  if (!layer) {
    std::fprintf(stderr, "TMX: data outside any layer is skipped\n");
    return;
  }
  // A result of 0 means nothing was decoded, and the layer keeps no tiles.
  if (base64DecodeAlloc(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()), &decoded) == 0)
    return;
  const size_t cells = cellCount(layer->layerSize);
  if (cells == 0 || cells > kInflateMaxOutput / 4) {
    std::fprintf(stderr, "TMX: layer \"%s\" has an unusable size\n", layer->name.c_str());
    return;
  }
  if (attribs & (TMXLayerAttribGzip | TMXLayerAttribZlib)) {
    ByteBuffer inflated;
    // The expected byte count, 4 per cell, is given as the inflate hint.
    if (inflateBufferWithHint(decoded.data(), decoded.size(), &inflated, std::max<size_t>(cells * 4, 1)) == 0) return;
    decoded.swap(inflated);
  }
  // Fewer GIDs than cells would be read past their end.
  if (decoded.size() < cells * 4) {
    std::fprintf(stderr, "TMX: layer \"%s\" holds %zu of its %zu tiles and is left empty\n", layer->name.c_str(),
                 decoded.size() / 4, cells);
    return;
  }
  layer->tiles.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    const unsigned char* p = decoded.data() + i * 4;
    // GIDs are little-endian. The bytes 05 00 00 80 give 0x80000005, which is GID 5 with the
    // horizontal flip bit. Bytes past cells * 4 are ignored.
    layer->tiles[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}

void CCTMXMapInfo::endElement(const char* name) {
  const std::string element = name;
  // Data without base64 never set storingCharacters_, so it needs no decoding step.
  if (element == "data" && (layerAttribs_ & TMXLayerAttribBase64)) {
    endData();
  } else if (element == "map" || element == "layer" || element == "objectgroup" || element == "object") {
    // The closing tile and tileset elements leave the context as it was; a property that follows
    // still goes to the last tile.
    parentElement_ = TMXPropertyNone;
  }
}

}  // namespace cb
