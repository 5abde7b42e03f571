// Loads every resource the game names the way the game loads it (sheets into
// the sprite-frame cache, pictures into the texture cache, sounds through the
// audio decoders, fonts, data files) and checks names, places and sizes.
// Exits non-zero naming each problem.
//
//   resourcecheck [--resources DIR] [--data-files] [--contact-sheet FILE.png]
//
// The encrypted data files are checked when present, and required with
// --data-files (builds that pack them).
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/CDAudioDecoders.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Values.h"
#include "platform/services/Crypto.h"
#include "platform/services/SettingKeys.h"
#include "platform/gl/Surface.h"
#include "platform/text/BMFontParser.h"
#include "platform/text/Font.h"
#include "engine/render/Image.h"
#include "tools/common/GameResources.h"
#include "tools/resources/Caption.h"
#include "tools/resourcecheck/ContactSheet.h"
#include "tools/resourcecheck/Required.h"

using namespace cb;
using namespace cb::resourcecheck;

namespace {

// Sizes get 0.01 points of slack on each side of a range, so a width that lands on a bound after
// float scaling still passes.
constexpr float kSizeTolerance = 0.01f;  // points: sizes come from whole pixels
// An effect's length is frames divided by sample rate. 11025 frames at 22050 Hz is 0.5 s and
// passes; 882 frames at 22050 Hz is 0.04 s and is reported.
constexpr double kMinEffectSeconds = 0.05, kMaxEffectSeconds = 1.0;
// The lounge track must be strictly longer than this, so exactly 110 s is reported.
constexpr double kLoungeSeekSeconds = 110;
// Effects and music are both reported at 3 or more such samples; one or two samples pass.
constexpr size_t kClippedSamples = 3;  // a lone full-scale sample is a peak, a few are clipping
// readSounds starts kSoundThreads − 1 threads and also works on the calling thread, so 2 means one
// extra thread.
constexpr int kSoundThreads = 2;  // sound files read at once: more only contend under the sanitizers
constexpr const char* kLoungeMusic = "BackgroundMusic_Lounge.mp3";
// Quests 0-7 are played from level files (the dragon quest is not), each with
// its main stage and ten extended ones.
constexpr int kStoryQuestsWithLevels = 8, kStagesPerQuest = 11;
// Coin patterns are laid after the last pillar, from heights 100-220.
constexpr float kMaxPatternX = 400, kMaxPatternY = 90;

// Runs every check and counts what it reports. Two pieces of state tie the calls together.
// frameSheets is filled by checkSheets and read by checkFrames, so checkSheets must run first at
// the same scale. sounds is filled by readSounds inside checkSounds and read by checkSoundLevels,
// which would throw from at() if it ran first.
struct Checker {
  std::string dir;
  bool requireDataFiles = false;
  int problems = 0;

  // Reports to stderr and counts the report; main turns a non-zero count into exit status 1.
  void problem(const std::string& what) {
    std::fprintf(stderr, "resourcecheck: %s\n", what.c_str());
    ++problems;
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Inserts "-HD" before the last dot: "Bead0.png" becomes "Bead0-HD.png" and "Main.plist" becomes
  // "Main-HD.plist".
  static std::string highResolution(const std::string& name) {
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + "-HD" + name.substr(dot);
  }

  // Frame name -> the sheet it comes from, at one scale.
  std::map<std::string, std::string> frameSheets;

  // Sets the global content scale before touching the shared cache, so the cache loads the sheets
  // at that scale, then rebuilds frameSheets from empty. The ContactSheet receives frame pixels
  // only when a non-null one is passed.
  void checkSheets(int scale, ContactSheet* contact) {
    globalContentScaleFactor = static_cast<float>(scale);
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    frameSheets.clear();
    auto plistOf = [&](const std::string& sheet) {
      return scale == 1 ? sheet + ".plist" : highResolution(sheet + ".plist");
    };
    // Their pictures are decoded on threads of their own meanwhile, as the
    // game's start decodes its first sheets.
    for (const std::string& sheet : kSheets) {
      AutoreleasePool pool;
      auto* dict = dynamic_cast<Dictionary*>(PropertyList::readFile(path(plistOf(sheet))));
      // Only sheets whose plist has a frames dictionary are queued; the second pass reports the
      // others.
      if (dict && dict->get<Dictionary>("frames")) cache->decodeTextureAhead(plistOf(sheet));
    }
    for (const std::string& sheet : kSheets) {
      AutoreleasePool pool;
      const std::string plist = plistOf(sheet);
      std::string error;
      auto* dict = dynamic_cast<Dictionary*>(PropertyList::readFile(path(plist), &error));
      auto* frames = dict ? dict->get<Dictionary>("frames") : nullptr;
      if (!frames) {
        // When the reader gives no error text, the message says "no frames": the file parsed but
        // yielded no frames dictionary.
        problem(plist + ": not a sprite sheet (" + (error.empty() ? "no frames" : error) + ")");
        continue;
      }
      cache->addSpriteFramesWithFile(plist);
      for (const Dictionary::Entry& e : *frames) {
        const std::string name = e.key->description();
        // emplace keeps the first sheet, so a duplicate name stays mapped to the earlier sheet in
        // kSheets order and the later one is reported.
        auto [it, added] = frameSheets.emplace(name, sheet);
        if (!added) problem(name + ": in both " + it->second + " and " + sheet + " (the cache keeps one)");
        // The lookup comes after addSpriteFramesWithFile, so for a duplicate it returns whichever
        // frame the cache now holds under that name.
        CCSpriteFrame* frame = cache->spriteFrameByName(name);
        if (!frame) {
          problem(plist + ": frame " + name + " did not load");
          continue;
        }
        CCTexture2D* texture = frame->texture();
        if (!texture) {
          problem(plist + ": the texture of " + name + " did not load");
          continue;
        }
        const CGRect r = frame->rectInPixels();
        // A rotated frame lies turned in its texture, so its rect's height is its extent across.
        // Example: a 40 × 100 rotated rect covers 100 pixels across and 40 down.
        const float w = frame->rotated() ? r.size.height : r.size.width;
        const float h = frame->rotated() ? r.size.width : r.size.height;
        // The check is in pixels against the texture, and an edge lying exactly on the texture
        // border still passes.
        if (r.origin.x < 0 || r.origin.y < 0 || r.origin.x + w > static_cast<float>(texture->pixelsWide()) ||
            r.origin.y + h > static_cast<float>(texture->pixelsHigh()))
          problem(plist + ": frame " + name + " lies outside its texture");
        // Every loaded frame is copied, duplicates included, so a name found in two sheets shows
        // up under both headings.
        if (contact) contact->add(dir, sheet, name, frame);
      }
    }
  }

  // Reads frameSheets from the checkSheets call at the same scale and reads sizes from the shared
  // cache. at is added to every message so that scale-2 problems can be told apart.
  void checkFrames(int scale) {
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    const std::string at = scale == 1 ? "" : " (scale 2)";
    for (const RequiredFrame& f : kFrames) {
      // Built afresh for each entry from the always-loaded sheets plus the entry's own. std::set
      // keeps them sorted for the message.
      std::set<std::string> allowed(kAlwaysLoadedSheets.begin(), kAlwaysLoadedSheets.end());
      allowed.insert(f.sheets.begin(), f.sheets.end());
      for (const std::string& name : f.names()) {
        auto it = frameSheets.find(name);
        if (it == frameSheets.end()) {
          problem("frame " + name + " is missing" + at);
          continue;
        }
        if (!allowed.count(it->second)) {
          std::string where;
          for (const std::string& s : allowed) where += (where.empty() ? "" : ", ") + s;
          problem("frame " + name + " is in " + it->second + ", which is not loaded where it is drawn (" + where + ")" +
                  at);
        }
      }
      // A sequence is drawn frame after frame in one place.
      const std::vector<std::string> names = f.names();
      // Only entries that expand to two or more names count as runs.
      if (names.size() > 1) checkSameSize(names, at);
    }
    for (const std::vector<std::string>& group : kSameSize) checkSameSize(group, at);
    for (const SizeRule& rule : kFrameSizes) {
      // Frames the cache does not hold are skipped here, because they were already reported as
      // missing.
      if (CCSpriteFrame* frame = cache->spriteFrameByName(rule.name)) checkSize(rule, frame->originalSize(), at);
    }
    for (const PointRule& p : kFramePoints) {
      CCSpriteFrame* frame = cache->spriteFrameByName(p.name);
      // Only the upper edges are tested, and strictly: a point whose x equals the width is
      // outside.
      if (frame && (p.x >= frame->originalSize().width || p.y >= frame->originalSize().height))
        problem(p.name + ": the point (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                ") the game places at lies outside the frame" + at);
    }
  }

  // Compares each name with the first; if either frame is not in the cache, that comparison is
  // skipped without a report.
  void checkSameSize(const std::vector<std::string>& names, const std::string& at) {
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    CCSpriteFrame* first = cache->spriteFrameByName(names.front());
    for (const std::string& n : names) {
      CCSpriteFrame* f = cache->spriteFrameByName(n);
      if (first && f &&
          (f->originalSize().width != first->originalSize().width ||
           f->originalSize().height != first->originalSize().height))
        problem(n + ": not the size of " + names.front() + ", though they take turns in one place" + at);
    }
  }

  void checkSize(const SizeRule& rule, CGSize size, const std::string& at) {
    // Scaling comes before the tolerance test. Fire_Back.png at 151 × 160 points with drawScale 2
    // is drawn 302 × 320, and 302 − 0.01 > 300 is reported.
    const float w = size.width * rule.drawScale, h = size.height * rule.drawScale;
    if (w + kSizeTolerance < rule.minWidth || w - kSizeTolerance > rule.maxWidth ||
        h + kSizeTolerance < rule.minHeight || h - kSizeTolerance > rule.maxHeight) {
      char text[256];
      std::snprintf(text, sizeof text, "%s: drawn %.0f x %.0f points, wanted %.0f-%.0f x %.0f-%.0f%s",
                    rule.name.c_str(), w, h, rule.minWidth, rule.maxWidth, rule.minHeight, rule.maxHeight, at.c_str());
      problem(text);
    }
  }

  // Loads each standalone picture through the shared texture cache and compares HD pixel sizes
  // with the plain ones. It then checks the fixed screen sizes and the power-of-two rule, and
  // finally empties the cache.
  void checkImages() {
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    for (const RequiredImage& image : kImages) {
      for (const std::string& name : image.names()) {
        AutoreleasePool pool;
        CCTexture2D* plain = cache->addImage(name);
        if (!plain) {
          problem("picture " + name + " is missing or unreadable");
          continue;
        }
        // Only pictures with highResolution set look for the "-HD" name.
        if (!image.highResolution) continue;
        CCTexture2D* hd = cache->addImage(highResolution(name));
        if (!hd) {
          problem("picture " + highResolution(name) + " is missing or unreadable");
        } else if (hd->pixelsWide() != 2 * plain->pixelsWide() || hd->pixelsHigh() != 2 * plain->pixelsHigh()) {
          problem(highResolution(name) + ": not twice the pixels of " + name);
        }
      }
    }
    // kImageSizes are given in pixels and compared at content scale 1.
    globalContentScaleFactor = 1;
    for (const SizeRule& rule : kImageSizes) {
      AutoreleasePool pool;
      if (CCTexture2D* t = cache->addImage(rule.name))
        checkSize(rule, CGSizeMake(static_cast<float>(t->pixelsWide()), static_cast<float>(t->pixelsHigh())), "");
    }
    // Drawn with repeating texture coordinates, which GLES2 allows only for powers of two.
    for (const std::string& name : {std::string("Wings_Shadow.png"), highResolution("Wings_Shadow.png")}) {
      AutoreleasePool pool;
      CCTexture2D* t = cache->addImage(name);
      // v & (v − 1) clears the lowest set bit, so the result is zero only when a single bit is
      // set. 64 & 63 = 0 passes and 96 & 95 = 64 fails; zero is excluded separately.
      auto pow2 = [](unsigned v) { return v != 0 && (v & (v - 1)) == 0; };
      if (t && (!pow2(t->pixelsWide()) || !pow2(t->pixelsHigh()))) problem(name + ": not a power of two on each side");
    }
    // Frees the textures this method loaded before the sound and font checks run.
    cache->removeAllTextures();
  }

  // Peak and loudness (root mean square, full scale 1) of a sound file.
  struct Level {
    double peak = 0, rms = 0;
    size_t clipped = 0;  // samples at full scale
  };
  // Reads every sample as a 16-bit integer, interleaved over the channels, and measures |sample| /
  // 32767, so 16384 gives about 0.5. Both 32767 and −32768 reach at least 1.0 and count as
  // clipped. Returns nothing when the file does not open or yields no samples.
  std::optional<Level> level(const std::string& name) const {
    SF_INFO info{};
    SNDFILE* f = sf_open(path(name).c_str(), SFM_READ, &info);
    if (!f) return std::nullopt;
    // The buffer is sized for the whole file so that one read takes all of it. rms divides by the
    // count actually read.
    std::vector<short> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_read_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    if (read <= 0) return std::nullopt;
    Level l;
    double sum = 0;
    for (sf_count_t i = 0; i < read; ++i) {
      const double v = std::abs(static_cast<int>(samples[static_cast<size_t>(i)])) / 32767.0;
      l.peak = std::max(l.peak, v);
      sum += v * v;
      if (v >= 1.0) ++l.clipped;
    }
    l.rms = std::sqrt(sum / static_cast<double>(read));
    return l;
  }

  // What the checks below learn of each sound: its header, whether the
  // audio engine decodes it, and its level.
  struct Sound {
    bool opens = false;
    SF_INFO info{};
    bool decodes = false;
    std::optional<Level> level;
  };
  std::map<std::string, Sound> sounds;

  // The sound files are independent: read a few at a time, each into its own
  // entry, so the checks report in the same order whatever finishes first.
  void readSounds() {
    // Effects come first and music after, so each name's index in names is also its index in read.
    std::vector<std::string> names(kEffects.begin(), kEffects.end());
    names.insert(names.end(), kMusic.begin(), kMusic.end());
    std::vector<Sound> read(names.size());
    // next++ hands out each index exactly once. Each Sound in the pre-sized vector is therefore
    // written by one thread only, and no lock is needed.
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i; (i = next++) < names.size();) {
        Sound& sound = read[i];
        // The header fills sound.info for effects and music alike. The engine decode runs only for
        // files libsndfile opens, so decodes stays false for files that do not open.
        if (SNDFILE* f = sf_open(path(names[i]).c_str(), SFM_READ, &sound.info)) {
          sf_close(f);
          sound.opens = true;
          std::optional<CDPcmBlock> pcm = loadAudioFileToPcm(path(names[i]));
          sound.decodes = pcm && !pcm->data.empty();
        }
        // The level is read for every name, whether it opened or not, and stays empty for files
        // that fail.
        sound.level = level(names[i]);
      }
    };
    std::vector<std::thread> threads;
    // Extra threads start at t = 1 because the calling thread runs work as well.
    for (int t = 1; t < kSoundThreads; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    // Results move into the map only after every join, so the workers never touch sounds.
    for (size_t i = 0; i < names.size(); ++i) sounds.emplace(names[i], std::move(read[i]));
  }

  // No effect clips, and the music plays under the effects: quieter than the
  // typical effect.
  void checkSoundLevels() {
    // Needs sounds filled by checkSounds. Effects with no level are skipped here, since
    // checkSounds already reported the ones that are missing.
    std::vector<double> effects;
    for (const std::string& name : kEffects) {
      const std::optional<Level>& l = sounds.at(name).level;
      if (!l) continue;
      if (l->clipped >= kClippedSamples)
        problem(name + ": clips (" + std::to_string(l->clipped) + " samples at full scale)");
      effects.push_back(l->rms);
    }
    // With no readable effect there is no typical level. Music is then neither compared nor
    // checked for clipping, and no summary is printed.
    if (effects.empty()) return;
    std::sort(effects.begin(), effects.end());
    // The median of the sorted levels, taking the upper middle for an even count: 10 effects give
    // index 5, the sixth smallest.
    const double typical = effects[effects.size() / 2];
    double loudestMusic = 0;
    for (const std::string& name : kMusic) {
      const std::optional<Level>& l = sounds.at(name).level;
      if (!l) continue;
      // The music is reported when it is at least as loud as the typical effect, so an equal RMS
      // also fails.
      if (l->rms >= typical) {
        char text[200];
        std::snprintf(text, sizeof text, "%s: as loud as the effects (RMS %.3f, the typical effect %.3f)", name.c_str(),
                      l->rms, typical);
        problem(text);
      }
      if (l->clipped >= kClippedSamples) problem(name + ": clips");
      loudestMusic = std::max(loudestMusic, l->rms);
    }
    // Printed to stdout whether or not anything was reported.
    std::printf("resourcecheck: sound levels (RMS of full scale): effects %.3f-%.3f, typical %.3f; music up to %.3f\n",
                effects.front(), effects.back(), typical, loudestMusic);
  }

  void checkSounds() {
    // Fills sounds, which checkSoundLevels relies on.
    readSounds();
    for (const std::string& name : kEffects) {
      const Sound& sound = sounds.at(name);
      const SF_INFO& i = sound.info;
      if (!sound.opens) {
        problem("sound " + name + " is missing or unreadable");
        continue;
      }
      const double seconds = static_cast<double>(i.frames) / i.samplerate;
      // From the single format word, the type mask picks out the container and the sub mask picks
      // out the encoding.
      if ((i.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_CAF || (i.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 ||
          i.channels != 1 || (i.samplerate != 22050 && i.samplerate != 44100))
        problem(name + ": not 16-bit PCM CAF, mono, 22.05 or 44.1 kHz");
      if (seconds < kMinEffectSeconds || seconds > kMaxEffectSeconds)
        problem(name + ": " + std::to_string(seconds) + " s long, wanted 0.05-1 s");
      if (!sound.decodes) problem(name + ": the audio engine cannot decode it");
    }
    for (const std::string& name : kMusic) {
      const Sound& sound = sounds.at(name);
      const SF_INFO& i = sound.info;
      if (!sound.opens) {
        problem("music " + name + " is missing or unreadable");
        continue;
      }
      if ((i.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG) problem(name + ": not MP3");
      const double seconds = static_cast<double>(i.frames) / i.samplerate;
      // Only the lounge track has a length rule.
      if (name == kLoungeMusic && seconds <= kLoungeSeekSeconds)
        problem(name + ": " + std::to_string(seconds) + " s long; later starts seek to 110 s");
      if (!sound.decodes) problem(name + ": the audio engine cannot decode it");
    }
  }

  void checkFonts() {
    AutoreleasePool pool;
    std::string error;
    // The family must be registered and must resolve to the file in dir. Failing either gives one
    // report, and the opening test is then skipped.
    if (Font::registerFontsInDirectory(dir) < 1 || Font::fontFileForName("Nougat") != path("Nougat.ttf")) {
      problem("Fonts.plist does not register the font family Nougat from Nougat.ttf");
    } else if (Font* font = Font::fontWithName("Nougat", 16); !font || !(font->advanceForCharacter(U'A') > 0)) {
      problem("Nougat.ttf does not open as a font");
    }
    // The plain and the "-HD" description are each checked. A description that does not load gives
    // one report and no glyph checks.
    for (const std::string& fnt : {std::string("NougatBMFont.fnt"), highResolution("NougatBMFont.fnt")}) {
      BMFontDescription d;
      if (!loadBMFontDescription(path(fnt), fnt, d, &error)) {
        problem(fnt + ": " + error);
        continue;
      }
      for (const char* c = kFontCharacters; *c; ++c)
        if (!d.hasCharacter(static_cast<unsigned char>(*c))) problem(fnt + std::string(": no glyph for '") + *c + "'");
      // The page image named in the description is loaded through the shared texture cache.
      if (!CCTextureCache::sharedTextureCache()->addImage(d.atlasName))
        problem(fnt + ": its page " + d.atlasName + " does not load");
    }
  }

  // Pictures: frames that take turns in one place must differ (else the
  // animation stands still), and only the pictures that are text may carry
  // text. `cells` are the frames as cut out of their sheets, at scale 1.
  void checkPictures(const std::vector<ContactSheet::Cell>& cells) {
    // emplace keeps the first entry for each name. A frame cell therefore wins over a standalone
    // picture of the same name, and a frame found in two sheets keeps the cell added first.
    std::map<std::string, const ContactSheet::Cell*> byName;
    for (const ContactSheet::Cell& c : cells) byName.emplace(c.name, &c);
    // The standalone pictures, read like the frames.
    std::vector<ContactSheet::Cell> images;
    for (const RequiredImage& image : kImages)
      for (const std::string& name : image.names()) {
        AutoreleasePool pool;
        Image* decoded = Image::imageWithContentsOfFile(path(name));
        // Unreadable and alpha-only pictures are left out, much as add leaves an alpha-only atlas
        // without pixels.
        if (!decoded || decoded->alphaInfo() == ImageAlphaInfo::Only) continue;
        images.push_back(ContactSheet::Cell{"", name, static_cast<int>(decoded->width()),
                                            static_cast<int>(decoded->height()), decoded->pixels()});
      }
    for (const ContactSheet::Cell& c : images) byName.emplace(c.name, &c);

    // Collects every group whose members take turns: kSameSize plus each run of frames and each
    // run of standalone pictures.
    std::vector<std::vector<std::string>> turns(kSameSize.begin(), kSameSize.end());
    for (const RequiredFrame& f : kFrames)
      if (f.names().size() > 1) turns.push_back(f.names());
    for (const RequiredImage& i : kImages)
      if (i.names().size() > 1) turns.push_back(i.names());
    // Each name is compared with every earlier name in its group. The first identical one, with
    // the same size and the same bytes, is reported, and break then moves on to the next name so
    // each name is reported at most once.
    for (const std::vector<std::string>& group : turns)
      for (size_t i = 0; i < group.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
          auto a = byName.find(group[j]), b = byName.find(group[i]);
          if (a != byName.end() && b != byName.end() && a->second->width == b->second->width &&
              a->second->height == b->second->height && a->second->rgba == b->second->rgba) {
            problem(group[i] + ": the same picture as " + group[j] + ", though they take turns in one place");
            break;
          }
        }

    // Looked at size by size (a text is laid out once per size), named in
    // name order.
    const std::set<std::string> text(kTextPictures.begin(), kTextPictures.end());
    // byName iterates in name order, and stable_sort keeps that order within one size, so the
    // cells of one width and height end up together.
    std::vector<std::pair<const std::string*, const ContactSheet::Cell*>> bySize;
    for (const auto& [name, cell] : byName)
      if (!text.count(name)) bySize.emplace_back(&name, cell);
    std::stable_sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) {
      return std::pair(a.second->width, a.second->height) < std::pair(b.second->width, b.second->height);
    });
    resources::CaptionFinder finder;
    std::map<std::string, std::string> captions;
    // For each picture only the first caption the finder shows is kept; the remaining candidates
    // are not tried.
    for (const auto& [name, cell] : bySize)
      for (const std::string& caption : resources::captionCandidates(*name))
        if (finder.shows(cell->rgba, cell->width, cell->height, 1, caption)) {
          captions.emplace(*name, caption);
          break;
        }
    // Reports come from the map, so they appear in name order whatever the size order.
    for (const auto& [name, caption] : captions)
      problem(name + ": carries the caption \"" + caption + "\", but it is not a text picture");
  }

  // Story stages: a speed, and objects of known kinds in course order.
  void checkLevels() {
    // Covers Story0_0.dat to Story7_10.dat, which is 8 × 11 = 88 files.
    for (int quest = 0; quest < kStoryQuestsWithLevels; ++quest) {
      for (int stage = 0; stage < kStagesPerQuest; ++stage) {
        AutoreleasePool pool;
        const std::string name = "Story" + std::to_string(quest) + "_" + std::to_string(stage) + ".dat";
        std::string error;
        Data* data = Data::dataWithContentsOfFile(path(name));
        KeyedUnarchiver* reader = data ? KeyedUnarchiver::unarchiverForReadingWithData(data, &error) : nullptr;
        if (!reader) {
          problem("level " + name + " is missing or not a keyed archive " + error);
          continue;
        }
        auto* meta = dynamic_cast<Array*>(reader->decodeObjectForKey("Meta"));
        const float speed = reader->decodeFloatForKey("Speed");
        reader->finishDecoding();
        // !(speed > 0) rejects zero, negative values and NaN.
        if (!(speed > 0)) problem(name + ": no positive Speed");
        if (!meta) {
          problem(name + ": no Meta array");
          continue;
        }
        // Starts far below any course position so the first object passes; equal X values count as
        // in order.
        float lastX = -1e9f;
        for (const Ref<Object>& o : *meta) {
          auto* item = dynamic_cast<Dictionary*>(o.get());
          auto* type = item ? item->get<Number>("Type") : nullptr;
          auto* x = item ? item->get<Number>("X") : nullptr;
          // Type must be 0 to 4 inclusive, and the first bad object ends the scan of that file.
          if (!type || !x || !item->get<Number>("Y") || type->intValue() < 0 || type->intValue() > 4) {
            problem(name + ": an object without a known Type, X and Y");
            break;
          }
          if (x->floatValue() < lastX) {
            problem(name + ": objects out of course order");
            break;
          }
          lastX = x->floatValue();
        }
      }
    }
  }

  // An encrypted data file's "Meta" array, or nullptr (reported when expected).
  Array* dataFileMeta(const std::string& name) {
    // A missing file is reported only with --data-files, but any failure after the file is read is
    // reported either way.
    Data* file = Data::dataWithContentsOfFile(path(name));
    if (!file) {
      if (requireDataFiles) problem("data file " + name + " is missing");
      return nullptr;
    }
    // Generated with the data-file password's default value.
    Data* plain = crypto::AES256DecryptWithKey(file, settings::kDataFilePassword.defaultValue);
    // A failed decryption, an unreadable archive and a missing Meta array all end in the same
    // report.
    KeyedUnarchiver* reader = plain ? KeyedUnarchiver::unarchiverForReadingWithData(plain) : nullptr;
    auto* meta = reader ? dynamic_cast<Array*>(reader->decodeObjectForKey("Meta")) : nullptr;
    if (reader) reader->finishDecoding();
    if (!meta) problem(name + ": does not decrypt to an archive with a Meta array");
    return meta;
  }

  // Point strings "{x, y}"; false when one is not.
  static bool points(const Array* list, std::vector<CGPoint>* out) {
    for (const Ref<Object>& o : *list) {
      auto* s = dynamic_cast<String*>(o.get());
      if (!s || s->str().find('{') == std::string::npos) return false;
      out->push_back(CGPointFromString(s->str()));
    }
    return true;
  }

  void checkEncryptedDataFiles() {
    AutoreleasePool pool;
    // Coins may lie from x 0 to 400 and from y −90 to 90, inclusive, so (410, 0) and (10, −95) are
    // each reported.
    if (Array* patterns = dataFileMeta("GoldsPatterns.dat")) {
      if (patterns->count() == 0) problem("GoldsPatterns.dat: no patterns");
      for (const Ref<Object>& o : *patterns) {
        auto* pattern = dynamic_cast<Array*>(o.get());
        std::vector<CGPoint> p;
        if (!pattern || !points(pattern, &p)) {
          problem("GoldsPatterns.dat: a pattern that is not a list of points");
          // The first malformed pattern ends the check of the remaining ones.
          break;
        }
        for (const CGPoint& q : p)
          if (q.x < 0 || q.x > kMaxPatternX || std::fabs(q.y) > kMaxPatternY)
            problem("GoldsPatterns.dat: a coin at (" + std::to_string(q.x) + ", " + std::to_string(q.y) +
                    ") leaves the space after the last pillar");
      }
    }
    if (Array* roll = dataFileMeta("StaffRoll.dat")) {
      std::vector<CGPoint> p;
      // An empty roll is reported too. If parsing stopped partway, the points read so far are
      // still checked for order.
      if (!points(roll, &p) || p.empty()) problem("StaffRoll.dat: not a non-empty list of points");
      for (size_t i = 1; i < p.size(); ++i)
        if (p[i].x < p[i - 1].x) {
          problem("StaffRoll.dat: clouds out of course order");
          break;
        }
    }
  }

  // Checks run in this order: the encrypted files, Info.plist, the story levels, then the string
  // table.
  void checkDataFiles() {
    checkEncryptedDataFiles();
    AutoreleasePool pool;
    std::string error;
    auto* info = dynamic_cast<Dictionary*>(PropertyList::readFile(path("Info.plist"), &error));
    auto* version = info ? info->get<String>("CFBundleShortVersionString") : nullptr;
    if (!version || version->str().empty()) problem("Info.plist has no short version");
    checkLevels();
    auto* strings = dynamic_cast<Dictionary*>(PropertyList::readFile(path("Localizable.strings"), &error));
    if (!strings) {
      problem("Localizable.strings is not a string table: " + error);
    } else if (auto* size = strings->get<String>("TextSize"); size && std::atof(size->str().c_str()) != 0) {
      // TextSize is read with atof, so "0" or text that does not start with a number reads as 0
      // and passes.
      problem("Localizable.strings: TextSize changes the English font size");
    }
  }
};

}  // namespace

// Parses the options, finds the resources, and makes a headless GL context current so textures can
// be created, then runs the checks in a fixed order. Exit status is 2 for bad usage or no
// resources, 1 for no GL, a failed contact sheet or any problem, and 0 otherwise.
int main(int argc, char** argv) {
  std::string dir, contactSheet;
  bool requireDataFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but is given none falls through to the usage message.
    if (a == "--resources" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--data-files") {
      requireDataFiles = true;
    } else if (a == "--contact-sheet" && i + 1 < argc) {
      contactSheet = argv[++i];
    } else {
      std::fprintf(stderr, "usage: resourcecheck [--resources DIR] [--data-files] [--contact-sheet FILE.png]\n");
      return 2;
    }
  }
  AutoreleasePool pool;
  const std::optional<std::string> resources = cb::tools::findGameResources("resourcecheck", dir);
  if (!resources) return 2;
  dir = *resources;
  ResourceBundle::mainBundle()->setResourcePath(dir);

  std::string error;
  platform::SurfaceOptions options;
  std::unique_ptr<platform::Surface> surface = platform::createHeadlessSurface(options, &error);
  // Texture loading in the checks below needs a current GL context.
  if (!surface || !surface->context().makeCurrent()) {
    std::fprintf(stderr, "resourcecheck: no headless GL: %s\n", error.c_str());
    return 1;
  }

  Checker checker;
  checker.dir = dir;
  checker.requireDataFiles = requireDataFiles;
  ContactSheet contact;
  // Runs scale 1 and then scale 2. Only scale 1 feeds the contact sheet, so checkPictures sees
  // scale-1 pixels.
  for (int scale : {1, 2}) {
    checker.checkSheets(scale, scale == 1 ? &contact : nullptr);
    checker.checkFrames(scale);
    // Both caches are emptied between scales so that the scale-2 sheets, which reuse the frame
    // names, load fresh and are not mixed with scale-1 frames.
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::sharedTextureCache()->removeAllTextures();
  }
  // checkSheets left the scale at 2, and the pictures and everything after are checked at 1.
  globalContentScaleFactor = 1;
  checker.checkImages();
  checker.checkSounds();
  checker.checkSoundLevels();
  checker.checkFonts();
  checker.checkPictures(contact.cells());
  checker.checkDataFiles();
  // A failed write returns 1 before the problem summary is printed.
  if (!contactSheet.empty() && !contact.write(contactSheet, &error)) {
    std::fprintf(stderr, "resourcecheck: %s\n", error.c_str());
    return 1;
  }
  CCTextureCache::purgeSharedTextureCache();
  if (checker.problems) {
    std::fprintf(stderr, "resourcecheck: %d problem(s) in %s\n", checker.problems, dir.c_str());
    return 1;
  }
  std::printf("resourcecheck: every resource the game names is in %s\n", dir.c_str());
  return 0;
}
