// The resource generator's pieces: the manifest reader's errors, sheet
// geometry as the engine's sprites read it back, and the synthesised sounds.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/base/CCGlobals.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/Image.h"
#include "tests/engine/render/SheetFixture.h"
#include "tests/support/GLFixture.h"
#include "tests/support/TempDir.h"
#include "tools/resources/Audio.h"
#include "tools/resources/Caption.h"
#include "tools/resources/Levels.h"
#include "tools/resources/Manifest.h"
#include "tools/resources/Painter.h"
#include "tools/resources/Sheet.h"

using namespace cb;
using namespace cb::resources;

namespace {

constexpr const char* kHeader =
    "short_version = \"1.0\"\ngold_patterns = \"g.json\"\n[font]\nname = \"Nougat\"\nfile = \"f.ttf\"\n";

std::optional<Manifest> readText(const test::TempDir& dir, const std::string& body, std::string* error) {
  const std::string path = dir.file("manifest.toml");
  std::ofstream(path) << kHeader << body;
  return readManifest(path, error);
}

TEST(ResourceManifest, ReadsSheetsSequencesSoundsAndStrings) {
  test::TempDir dir;
  std::string error;
  std::optional<Manifest> m =
      readText(dir,
               "[[sheet]]\nname = \"Main\"\nframes = [\n"
               "  { name = \"A%d.png\", range = [2, 4], size = [10, 12], fill = \"#ff000080\" },\n"
               "]\n[sounds]\neffects = [ { name = \"a.caf\", kind = \"sweep\", from = 300, to = 600 } ]\n"
               "[text]\nstrings = [\"Done\"]\nnamed = { Key = \"Its text %@\" }\n",
               &error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->sheets.size(), 1u);
  const Picture& p = m->sheets[0].frames[0];
  EXPECT_EQ(p.names(), (std::vector<std::string>{"A2.png", "A3.png", "A4.png"}));
  EXPECT_EQ(p.look.fill.a, 0x80);
  EXPECT_FLOAT_EQ(m->sounds[0].to, 600);
  EXPECT_EQ(m->strings, std::vector<std::string>{"Done"});
  ASSERT_EQ(m->namedStrings.size(), 1u);
  EXPECT_EQ(m->namedStrings[0].first, "Key");
  EXPECT_EQ(m->namedStrings[0].second, "Its text %@");
  EXPECT_EQ(highResolutionName("a.b.png"), "a.b-HD.png");
}

TEST(ResourceManifest, FaultsNameTheirPlace) {
  const struct {
    const char* body;
    const char* expected;
  } cases[] = {
      {"[[sheet]]\nname = \"S\"\nframes = [ { name = \"a.png\", size = [4, 4], fill = \"red\" } ]\n",
       "line 8: fill must be"},
      {"[[sheet]]\nname = \"S\"\nframes = [ { name = \"a.png\", size = [4, 4], shape = \"blob\" } ]\n",
       "unknown shape \"blob\""},
      {"[[sheet]]\nname = \"S\"\nframes = [ { name = \"a.png\" } ]\n", "missing size"},
      {"[[sheet]]\nname = \"S\"\nframes = [ { name = \"a.png\", size = [4, 4], range = [0, 2] } ]\n", "needs %d"},
      {"[[sheet]]\nname = \"S\"\nframes = [ { name = \"a%d.png\", size = [4, 4], range = [3, 1] } ]\n",
       "first <= last"},
      {"[[sheet]]\nname = \"S\"\nframes = [ { name = \"a.png\", size = [4, 4] } ]\n"
       "[[sheet]]\nname = \"T\"\nframes = [ { name = \"a.png\", size = [4, 4] } ]\n",
       "\"a.png\" is listed twice"},
      {"[sounds]\neffects = [ { name = \"a.caf\", length = 2.5 } ]\n", "length must be"},
      {"[sounds]\neffects = [ { name = \"a.caf\", kind = \"hum\" } ]\n", "unknown kind"},
      {"[[music]]\nname = \"m.mp3\"\nnotes = []\n", "notes must be"},
      {"[[sheet]\n", "line 6"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(readText(dir, c.body, &error)) << c.body;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.body << " gave: " << error;
  }
}

// A crumbling column starts as the whole column, so that the sequence can
// take its place unseen, and ends fallen: nothing left at the top.
TEST(ResourcePainter, CrumbleStartsWholeAndEndsFallen) {
  Picture p;
  p.name = "Crush%d.png";
  p.sequence = true;
  p.first = 0;
  p.last = 7;
  p.width = 20;
  p.height = 80;
  p.look.shape = "column";
  p.look.margin = 5;
  p.look.fill = Color{200, 100, 50, 255};
  p.vary = "crumble";
  auto alpha = [](const Pixels& px, int x, int y) { return px.rgba[(static_cast<size_t>(y) * px.width + x) * 4 + 3]; };
  for (int scale : {1, 2}) {
    const Pixels whole = paint(p, 0, scale);
    ASSERT_EQ(whole.width, 20 * scale);
    ASSERT_EQ(whole.height, 80 * scale);
    for (int y = 0; y < whole.height; ++y) {
      EXPECT_EQ(alpha(whole, whole.width / 2, y), 255) << "row " << y << " at scale " << scale;
      EXPECT_EQ(alpha(whole, 1, y), 0) << "the margin is room to drift into";
    }
    const Pixels fallen = paint(p, 7, scale);
    for (int y = 0; y < fallen.height / 4; ++y)
      for (int x = 0; x < fallen.width; ++x) EXPECT_EQ(alpha(fallen, x, y), 0) << x << ", " << y;
    int covered = 0;
    for (int y = fallen.height / 2; y < fallen.height; ++y) covered += alpha(fallen, fallen.width / 2, y) > 0;
    EXPECT_GT(covered, fallen.height / 4) << "the pieces lie below";
  }
}

TEST(ResourceAudio, NoteNames) {
  const struct {
    const char* note;
    float hz;
  } cases[] = {{"A4", 440}, {"C4", 261.626f}, {"A#3", 233.082f}, {"Bb3", 233.082f}, {"C0", 16.352f},
               {"-", 0},    {"H2", -1},       {"C", -1},         {"C10", -1},       {"c4", -1}};
  for (const auto& c : cases) EXPECT_NEAR(noteFrequency(c.note), c.hz, 0.01f) << c.note;
}

TEST(ResourceAudio, EffectsAreShortMonoPcmCafAndMusicIsMp3OfItsLength) {
  test::TempDir dir;
  std::string error;
  Sound s;
  s.name = "a.caf";
  s.kind = "noise";
  s.length = 0.25f;
  s.from = 1000;
  ASSERT_TRUE(writeEffect(dir.path(), s, &error)) << error;
  Music m;
  m.name = "m.mp3";
  m.length = 3;
  m.notes = {"C4", "-", "E4"};
  m.bass = "C3";
  ASSERT_TRUE(writeMusic(dir.path(), m, &error)) << error;

  SF_INFO info{};
  SNDFILE* f = sf_open(dir.file("a.caf").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> samples(static_cast<size_t>(info.frames));
  sf_read_short(f, samples.data(), info.frames);
  sf_close(f);
  EXPECT_EQ(info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_NEAR(static_cast<double>(info.frames), info.samplerate * 0.25, 1.0);
  EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 1000);  // audible, not silence

  info = {};
  f = sf_open(dir.file("m.mp3").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG);
  // The encoder pads its last frame and delays its first.
  EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, 3.0, 0.2);
}

// A drawing the painter does not know falls back to a plain shape, so a
// misspelt name in the manifest would pass unseen.
TEST(ResourcePainter, EveryDrawingTheManifestNamesExists) {
  std::string error;
  std::optional<Manifest> m = readManifest(CB_RESOURCE_MANIFEST, &error);
  ASSERT_TRUE(m) << error;
  std::vector<const Picture*> pictures;
  for (const Sheet& sheet : m->sheets)
    for (const Picture& p : sheet.frames) pictures.push_back(&p);
  for (const Picture& p : m->images) pictures.push_back(&p);
  for (const Picture* p : pictures)
    if (!p->look.draw.empty()) {
      EXPECT_TRUE(knownDrawing(p->look.draw)) << p->name << ": " << p->look.draw;
    }
  EXPECT_FALSE(knownDrawing("no-such-drawing"));
}

const Picture* storyTitlePlate(const Manifest& m) {
  for (const Sheet& sheet : m.sheets)
    for (const Picture& p : sheet.frames)
      if (p.name == "Story_Title.png") return &p;
  return nullptr;
}

// The story book writes each quest's name over its title plate, so the plate
// itself shows no words, in any case; the same plate lettered shows them.
TEST(ResourcePainter, TheStoryTitlePlateIsBlank) {
  std::string error;
  std::optional<Manifest> m = readManifest(CB_RESOURCE_MANIFEST, &error);
  ASSERT_TRUE(m) << error;
  const Picture* plate = storyTitlePlate(*m);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->width, 220);
  EXPECT_EQ(plate->height, 40);
  EXPECT_TRUE(plate->look.text.empty());
  std::vector<std::string> words = captionCandidates(plate->name);
  for (const std::string& w : captionCandidates(plate->name)) {
    std::string upper = w;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    words.push_back(upper);
  }
  for (int scale : {1, 2}) {
    const Pixels blank = paint(*plate, 0, scale);
    ASSERT_EQ(blank.width, 220 * scale);
    ASSERT_EQ(blank.height, 40 * scale);
    for (const std::string& w : words)
      EXPECT_FALSE(showsCaption(blank.rgba, blank.width, blank.height, static_cast<float>(scale), w))
          << w << " at scale " << scale;
  }
  // The "-HD" picture's strokes are thick enough for the look-up to see them.
  Picture lettered = *plate;
  lettered.look.text = "STORY";
  const Pixels shown = paint(lettered, 0, 2);
  EXPECT_TRUE(showsCaption(shown.rgba, shown.width, shown.height, 2, "STORY"));
}

// The checker asks one finder about every picture, size by size: a layout it
// keeps for a size must not carry one picture's answer over to the next, nor
// to a picture of another size or scale (at half the scale, the text is laid
// out at half the size: the cap on its points stops it growing).
TEST(ResourceCaption, AFinderAnswersEachPictureAsTheOneOffTestDoes) {
  std::string error;
  std::optional<Manifest> m = readManifest(CB_RESOURCE_MANIFEST, &error);
  ASSERT_TRUE(m) << error;
  const Picture* plate = storyTitlePlate(*m);
  ASSERT_NE(plate, nullptr);
  Picture lettered = *plate, wide = *plate;
  lettered.look.text = "STORY";
  wide.look.text = "STORY";
  wide.width += 60;
  const Pixels blank = paint(*plate, 0, 2), shown = paint(lettered, 0, 2), wider = paint(wide, 0, 2);
  const struct {
    const Pixels* picture;
    float scale;
    const char* text;
    bool shows;
  } asked[] = {
      {&shown, 2, "STORY", true},  {&blank, 2, "STORY", false}, {&shown, 2, "STORY", true},
      {&shown, 2, "PLAY", false},  {&wider, 2, "STORY", true},  {&blank, 2, "STORY", false},
      {&shown, 0.5f, "STORY", false}, {&shown, 2, "STORY", true},
  };
  CaptionFinder finder;
  int i = 0;
  for (const auto& a : asked) {
    const Pixels& p = *a.picture;
    EXPECT_EQ(finder.shows(p.rgba, p.width, p.height, a.scale, a.text), a.shows) << "question " << i;
    EXPECT_EQ(showsCaption(p.rgba, p.width, p.height, a.scale, a.text), a.shows) << "question " << i;
    ++i;
  }
}

// The trailer's eight pictures each show a scene of their own caption (the
// dragon's attack, the kid's throw, the tasting, the threat, the village's
// plan, the preparation, the scientist, the note at the scroll's end): no two
// alike, none the stage's cave that stood in for them, and the manifest's
// range names them all. Their colours follow the manifest's.
TEST(ResourcePainter, TheTrailerPicturesAreEightScenesOfTheirOwn) {
  std::string error;
  std::optional<Manifest> m = readManifest(CB_RESOURCE_MANIFEST, &error);
  ASSERT_TRUE(m) << error;
  const Picture* trailer = nullptr;
  for (const Sheet& sheet : m->sheets)
    for (const Picture& p : sheet.frames)
      if (p.name == "Trailer%d.png") trailer = &p;
  ASSERT_NE(trailer, nullptr);
  ASSERT_TRUE(trailer->sequence);
  EXPECT_EQ(drawingPictureCount(trailer->look.draw), 8);
  EXPECT_EQ(trailer->first, 0);
  EXPECT_EQ(trailer->last, 7);
  EXPECT_EQ(drawingRangeProblems(*m), std::vector<std::string>{});
  EXPECT_EQ(trailer->width, 240);
  EXPECT_EQ(trailer->height, 160);
  Picture cave = *trailer;
  cave.look.draw = "scene";
  // Share of pixels whose colour differs clearly.
  auto differing = [](const Pixels& x, const Pixels& y) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < x.rgba.size(); i += 4) {
      int d = 0;
      for (int k = 0; k < 3; ++k) d += std::abs(int(x.rgba[i + k]) - int(y.rgba[i + k]));
      n += d > 60;
    }
    return static_cast<double>(n) / static_cast<double>(x.rgba.size() / 4);
  };
  std::vector<Pixels> shown;
  for (int i = 0; i < 8; ++i) {
    shown.push_back(paint(*trailer, i, 1));
    ASSERT_EQ(shown.back().width, 240);
    ASSERT_EQ(shown.back().height, 160);
    EXPECT_GT(differing(shown.back(), paint(cave, i, 1)), 0.3) << "picture " << i << " is the cave";
  }
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) EXPECT_GT(differing(shown[i], shown[j]), 0.3) << i << " and " << j;
  // The village's walls are the picture's fill.
  Picture recoloured = *trailer;
  recoloured.look.fill = Color{32, 64, 192, 255};
  EXPECT_GT(differing(shown[0], paint(recoloured, 0, 1)), 0.01);
}

// Every kind at full volume, bright noise above all, stays under full scale:
// loud, but not clipped.
TEST(ResourceAudio, EffectsAtFullVolumeDoNotClip) {
  test::TempDir dir;
  const struct {
    const char* kind;
    float from, to;
  } cases[] = {{"noise", 7000, 7000}, {"noise", 500, 500}, {"tone", 440, 440}, {"sweep", 300, 2000}, {"chord", 523, 523}};
  for (const auto& c : cases) {
    Sound s;
    s.name = std::string(c.kind) + std::to_string(static_cast<int>(c.from)) + ".caf";
    s.kind = c.kind;
    s.from = c.from;
    s.to = c.to;
    s.length = 0.4f;
    s.volume = 1;
    std::string error;
    ASSERT_TRUE(writeEffect(dir.path(), s, &error)) << error;
    SF_INFO info{};
    SNDFILE* f = sf_open(dir.file(s.name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> samples(static_cast<size_t>(info.frames));
    sf_read_short(f, samples.data(), info.frames);
    sf_close(f);
    int peak = 0;
    for (short v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 32767) << s.name << " clips";
    EXPECT_GT(peak, 32767 / 4) << s.name << " is too quiet";
  }
}

TEST(ResourceLevels, StagesCarryTheirStarsInCourseOrderClearOfPillars) {
  LevelPlan plan;
  LevelQuest quest;
  quest.quest = 6;
  quest.stars = {40, 0, 7};
  quest.events = 1;
  quest.eventStages = {2};
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    const Level level = layOutLevel(plan, quest, stage);
    int counts[5] = {0, 0, 0, 0, 0};
    std::vector<float> pillars;
    for (size_t i = 0; i < level.items.size(); ++i) {
      const LevelItem& item = level.items[i];
      ASSERT_GE(item.type, 0);
      ASSERT_LE(item.type, 4);
      ++counts[item.type];
      if (i > 0) {
        EXPECT_LE(level.items[i - 1].x, item.x);
      }
      if (item.type == 0) pillars.push_back(item.x);
    }
    EXPECT_EQ(counts[1], quest.stars[static_cast<size_t>(stage)]);
    EXPECT_EQ(counts[3], stage == 2 ? 1 : 0);
    EXPECT_GT(counts[0], 5);
    for (const LevelItem& item : level.items) {
      if (item.type != 1) continue;
      for (float p : pillars) EXPECT_GT(std::fabs(item.x - p), 20.0f) << "a star at " << item.x;
    }
    EXPECT_GT(level.speed, 0.0f);
  }
  // The same stage twice is the same stage.
  EXPECT_EQ(layOutLevel(plan, quest, 0).items.size(), layOutLevel(plan, quest, 0).items.size());
}

TEST(ResourceLevels, TheStaffRollFitsTheScreenAndTheCloudPool) {
  constexpr float kScreenHeight = 320, kScreenWidth = 480;
  constexpr size_t kCloudPool = 100;  // the smaller pool, on a 480-point screen
  StaffRoll roll;
  roll.words = "THANK YOU FOR PLAYING";
  roll.cell = 30;
  roll.base = 40;
  const std::vector<std::pair<float, float>> points = staffRollPoints(roll);
  ASSERT_GT(points.size(), 50u);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_GE(points[i].first, roll.start);
    EXPECT_GE(points[i].second, roll.base);
    EXPECT_LT(points[i].second, kScreenHeight);
    if (i > 0) {
      EXPECT_LE(points[i - 1].first, points[i].first);  // course order
    }
    // No screenful asks for more clouds than the pool holds.
    size_t visible = 0;
    for (const auto& p : points) visible += p.first >= points[i].first && p.first < points[i].first + kScreenWidth;
    EXPECT_LE(visible, kCloudPool);
  }
  const std::string json = staffRollJson(roll);
  EXPECT_EQ(json.rfind("{\n  \"Meta\": [\n    \"{", 0), 0u) << json.substr(0, 40);
}

// Sheets: a turned and trimmed frame must come back through the frame cache
// and a sprite exactly where and as it was drawn.
class ResourceSheetTest : public test::GLTest {
 protected:
  void TearDown() override {
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
  }
  test::ResourceFolder folder_;
};

// A clear w x h picture with an opaque block whose every pixel is unique.
PackedFrame block(const std::string& name, int w, int h, int x0, int y0, int bw, int bh) {
  PackedFrame f;
  f.name = name;
  f.pixels.width = w;
  f.pixels.height = h;
  f.pixels.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  for (int y = y0; y < y0 + bh; ++y)
    for (int x = x0; x < x0 + bw; ++x) {
      uint8_t* p = &f.pixels.rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(name.size());
      p[3] = 255;
    }
  return f;
}

TEST_F(ResourceSheetTest, TurnedAndTrimmedFramesComeBackWhereTheyWereDrawn) {
  const struct {
    const char* name;
    int w, h, x0, y0, bw, bh;
    bool rotated;
  } cases[] = {
      {"tall.png", 20, 40, 3, 5, 5, 30, true},      // lies down in the atlas
      {"corner.png", 30, 20, 17, 9, 10, 8, false},  // kept part off centre
      {"odd.png", 9, 7, 0, 0, 4, 3, false},         // odd sizes: half-pixel offsets
  };
  std::vector<PackedFrame> frames;
  for (const auto& c : cases) frames.push_back(block(c.name, c.w, c.h, c.x0, c.y0, c.bw, c.bh));
  int aw = 0, ah = 0;
  std::string error;
  ASSERT_TRUE(packFrames(frames, &aw, &ah, &error)) << error;
  ASSERT_TRUE(writeSheet(folder_.dir().path(), "S", frames, aw, ah, &error)) << error;

  AutoreleasePool pool;
  CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("S.plist");
  Image* atlas = Image::imageWithContentsOfFile(folder_.dir().file("S.png"));
  ASSERT_NE(atlas, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(c.name);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->rotated(), c.rotated);
    CCSprite* sprite = CCSprite::spriteWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->contentSize().width, static_cast<float>(c.w));
    EXPECT_FLOAT_EQ(sprite->contentSize().height, static_cast<float>(c.h));
    // The quad covers the block, in node space with y up.
    const ccV3F_C4B_T2F_Quad& q = sprite->quad();
    EXPECT_FLOAT_EQ(q.bl.vertices.x, static_cast<float>(c.x0));
    EXPECT_FLOAT_EQ(q.bl.vertices.y, static_cast<float>(c.h - c.y0 - c.bh));
    EXPECT_FLOAT_EQ(q.tr.vertices.x, static_cast<float>(c.x0 + c.bw));
    EXPECT_FLOAT_EQ(q.tr.vertices.y, static_cast<float>(c.h - c.y0));
    // Each corner's texture coordinate samples the block's pixel at that corner.
    auto sample = [&](const ccTex2F& t) {
      const int x = static_cast<int>(t.u * static_cast<float>(aw)), y = static_cast<int>(t.v * static_cast<float>(ah));
      const uint8_t* p = &atlas->pixels()[(static_cast<size_t>(y) * aw + x) * 4];
      return std::array<int, 2>{p[0], p[1]};
    };
    auto drawn = [&](int x, int y) { return std::array<int, 2>{(x * 7) & 255, (y * 5) & 255}; };
    const int left = c.x0, right = c.x0 + c.bw - 1, top = c.y0, bottom = c.y0 + c.bh - 1;
    EXPECT_EQ(sample(q.bl.texCoords), drawn(left, bottom));
    EXPECT_EQ(sample(q.br.texCoords), drawn(right, bottom));
    EXPECT_EQ(sample(q.tl.texCoords), drawn(left, top));
    EXPECT_EQ(sample(q.tr.texCoords), drawn(right, top));
  }
}

}  // namespace
