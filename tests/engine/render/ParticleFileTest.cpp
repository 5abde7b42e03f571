// Particle descriptions read from property lists, with the texture named by
// file or embedded as compressed Base64 image data.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/render/CCParticleSystemQuad.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "tests/support/DeflateSupport.h"
#include "tests/engine/render/ParticleSupport.h"

using namespace cb;

namespace {

// Fixture that builds particle-description dictionaries, writes them as XML property lists into
// the temporary resource folder from ParticleGLTest, and loads them back through
// CCParticleSystemQuad::particleWithFile.
class ParticleFileTest : public test::ParticleGLTest {
 protected:
  // Overload choice follows the argument: an int or double goes to the Number overload, while a
  // string literal converts only to std::string, so text such as "45.5" or "nan" is stored as a
  // String for the reader to parse.
  static void set(Dictionary* d, const char* key, double value) { d->setObject(Number::numberWithDouble(value), key); }
  static void set(Dictionary* d, const char* key, const std::string& value) {
    d->setObject(String::string(value), key);
  }

  // A gravity-mode description with a distinct value for every key.
  static Dictionary* gravityDescription() {
    Dictionary* d = Dictionary::dictionary();
    // emitterType 0 selects gravity mode, so maxRadius is present but expected to be ignored; the
    // GL blend constants are stored as plain numbers like every other entry.
    const std::pair<const char*, double> numbers[] = {
        {"maxParticles", 40},
        {"angleVariance", 11},
        {"duration", 2.5},
        {"blendFuncSource", GL_SRC_ALPHA},
        {"blendFuncDestination", GL_ONE},
        {"startColorRed", 0.1},
        {"startColorGreen", 0.2},
        {"startColorBlue", 0.3},
        {"startColorAlpha", 0.4},
        {"startColorVarianceRed", 0.01},
        {"startColorVarianceGreen", 0.02},
        {"startColorVarianceBlue", 0.03},
        {"startColorVarianceAlpha", 0.04},
        {"finishColorRed", 0.5},
        {"finishColorGreen", 0.6},
        {"finishColorBlue", 0.7},
        {"finishColorAlpha", 0.8},
        {"finishColorVarianceRed", 0.05},
        {"finishColorVarianceGreen", 0.06},
        {"finishColorVarianceBlue", 0.07},
        {"finishColorVarianceAlpha", 0.08},
        {"startParticleSize", 12},
        {"startParticleSizeVariance", 3},
        {"finishParticleSize", 4},
        {"finishParticleSizeVariance", 1},
        {"sourcePositionx", 160},
        {"sourcePositiony", 240},
        {"sourcePositionVariancex", 7},
        {"sourcePositionVariancey", 8},
        {"rotationStart", 10},
        {"rotationStartVariance", 5},
        {"rotationEnd", 90},
        {"rotationEndVariance", 15},
        {"emitterType", 0},
        {"maxRadius", 99},
        {"gravityx", 1.5},
        {"gravityy", -9},
        {"speed", 70},
        {"speedVariance", 6},
        {"radialAcceleration", -3},
        {"radialAccelVariance", 2},
        {"tangentialAcceleration", 4},
        {"tangentialAccelVariance", 1},
        {"particleLifespan", 2},
        {"particleLifespanVariance", 0.5},
    };
    for (const auto& [key, value] : numbers) set(d, key, value);
    set(d, "angle", "45.5");  // numbers may come as strings
    set(d, "textureFileName", kCCParticlePresetTexture);
    return d;
  }

  // Writes d into the resource folder and hands back only the bare name, which particleWithFile
  // resolves through the file lookup that ParticleResources points at that folder. A failed write
  // is reported with the writer's error text but does not stop the test, so the load that follows
  // fails instead.
  std::string writeDescription(const std::string& name, Dictionary* d) {
    std::string error;
    EXPECT_TRUE(PropertyList::writeFile(d, PropertyList::Format::XML, resources_->dir().file(name), true, &error))
        << error;
    return name;
  }

  // The Base64 text of a compressed PNG of a w x h opaque image.
  static std::string embeddedImage(unsigned w, unsigned h, bool gzip) {
    // A solid green RGBA image encoded as PNG, then deflated with or without a gzip wrapper
    // according to the flag, so both stream forms reach the reader as Base64 text.
    std::vector<uint8_t> png = test::encodePNG(w, h, PNG_FORMAT_RGBA, test::solidPixels(w, h, {0, 255, 0, 255}));
    return test::base64Encode(test::deflateStream(png, gzip));
  }
};

TEST_F(ParticleFileTest, GravityModeDescription) {
  // The whole gravity description is read back; each expectation pairs one key with the value
  // gravityDescription gave it.
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithFile(writeDescription("g.plist", gravityDescription()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->totalParticles(), 40u);
  EXPECT_FLOAT_EQ(s->angle(), 45.5f);
  EXPECT_FLOAT_EQ(s->angleVar(), 11);
  EXPECT_FLOAT_EQ(s->duration(), 2.5f);
  // blendFuncSource and blendFuncDestination are read as GL enums; GL_SRC_ALPHA with GL_ONE is the
  // pair that blendAdditive reports as true.
  EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE}));
  EXPECT_TRUE(s->blendAdditive());
  EXPECT_EQ(s->startColor(), ccc4f(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(s->startColorVar(), ccc4f(0.01f, 0.02f, 0.03f, 0.04f));
  EXPECT_EQ(s->endColor(), ccc4f(0.5f, 0.6f, 0.7f, 0.8f));
  EXPECT_EQ(s->endColorVar(), ccc4f(0.05f, 0.06f, 0.07f, 0.08f));
  EXPECT_EQ(s->startSize(), 12);
  EXPECT_EQ(s->startSizeVar(), 3);
  EXPECT_EQ(s->endSize(), 4);
  EXPECT_EQ(s->endSizeVar(), 1);
  EXPECT_EQ(s->position(), CGPointMake(160, 240));  // the node's position...
  EXPECT_EQ(s->sourcePosition(), CGPointZero);     // ...not the emission origin
  EXPECT_EQ(s->posVar(), CGPointMake(7, 8));
  EXPECT_EQ(s->startSpin(), 10);
  EXPECT_EQ(s->startSpinVar(), 5);
  EXPECT_EQ(s->endSpin(), 90);
  EXPECT_EQ(s->endSpinVar(), 15);
  EXPECT_EQ(s->emitterMode(), kCCParticleModeGravity);
  EXPECT_EQ(s->gravity(), CGPointMake(1.5f, -9));
  EXPECT_EQ(s->speed(), 70);
  EXPECT_EQ(s->speedVar(), 6);
  EXPECT_EQ(s->radialAccel(), -3);
  EXPECT_EQ(s->radialAccelVar(), 2);
  EXPECT_EQ(s->tangentialAccel(), 4);
  EXPECT_EQ(s->tangentialAccelVar(), 1);
  EXPECT_EQ(s->startRadius(), 0);  // radius keys are not read in gravity mode
  EXPECT_EQ(s->life(), 2);
  EXPECT_EQ(s->lifeVar(), 0.5f);
  EXPECT_EQ(s->emissionRate(), 20);  // 40 particles over a life of 2 s
  // The texture must be the very object the shared cache holds under the file name, so loading is
  // expected to go through the cache.
  EXPECT_EQ(s->texture(), CCTextureCache::sharedTextureCache()->textureForKey(kCCParticlePresetTexture));
  // Additive blending leaves opacity-modifies-RGB off even though the cached preset image has
  // premultiplied alpha, matching what ParticleQuadTest expects of the same texture.
  EXPECT_FALSE(s->doesOpacityModifyRGB());
}

// emitterType picks the key group: 0 reads the gravity keys (speed 70); 1 reads maxRadius 99 as
// startRadius, minRadius 5 as endRadius and rotatePerSecond 30; 2 reads neither, so every checked
// value stays 0.
TEST_F(ParticleFileTest, EmitterTypeChoosesTheModeKeys) {
  struct Row {
    int emitterType;
    float speed, startRadius, endRadius, rotatePerSecond;
  } rows[] = {
      {0, 70, 0, 0, 0},
      {1, 0, 99, 5, 30},
      {2, 0, 0, 0, 0},  // neither group
  };
  for (const Row& r : rows) {
    // A fresh dictionary per row; the same file name is rewritten each time before it is loaded.
    Dictionary* d = gravityDescription();
    set(d, "emitterType", r.emitterType);
    set(d, "minRadius", 5);
    set(d, "rotatePerSecond", 30);
    CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithFile(writeDescription("mode.plist", d));
    ASSERT_NE(s, nullptr) << r.emitterType;
    EXPECT_EQ(s->speed(), r.speed) << r.emitterType;
    EXPECT_EQ(s->startRadius(), r.startRadius) << r.emitterType;
    EXPECT_EQ(s->endRadius(), r.endRadius) << r.emitterType;
    // No key for the end radius variance is ever written, so it is expected to stay 0 in every
    // mode.
    EXPECT_EQ(s->endRadiusVar(), 0) << r.emitterType;
    EXPECT_EQ(s->rotatePerSecond(), r.rotatePerSecond) << r.emitterType;
  }
}

TEST_F(ParticleFileTest, EmbeddedImageDataCompressedEitherWay) {
  for (bool gzip : {true, false}) {
    Dictionary* d = gravityDescription();
    // Neither name exists in the folder, so the texture can only come from the embedded data; the
    // distinct names also keep the two textures apart in the cache.
    const std::string name = gzip ? "embedded-gzip.png" : "embedded-zlib.png";  // no such files
    set(d, "textureFileName", name);
    set(d, "textureImageData", embeddedImage(4, 2, gzip));
    CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithFile(writeDescription("e.plist", d));
    ASSERT_NE(s, nullptr) << name;
    ASSERT_NE(s->texture(), nullptr) << name;
    EXPECT_EQ(s->texture()->pixelsWide(), 4u) << name;
    EXPECT_EQ(s->texture()->pixelsHigh(), 2u) << name;
    // The decoded texture is expected in the shared cache under the textureFileName value, not
    // under the description's name.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey(name), s->texture()) << name;
  }
}

TEST_F(ParticleFileTest, AnExistingFileWinsOverEmbeddedData) {
  Dictionary* d = gravityDescription();
  set(d, "textureImageData", embeddedImage(4, 2, true));
  // textureFileName still names the 8 x 8 preset image that ParticleResources wrote, so the 4 x 2
  // embedded image must be ignored and the width must be kImageSize, 8.
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithFile(writeDescription("both.plist", d));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->texture()->pixelsWide(), test::ParticleResources::kImageSize);
}

TEST_F(ParticleFileTest, UnnamedEmbeddedImagesAreNotShared) {
  CCTexture2D* textures[2] = {};
  for (unsigned i = 0; i < 2; ++i) {
    Dictionary* d = gravityDescription();
    // Without textureFileName there is no name to cache under; the widths are 2 for i = 0 and 4
    // for i = 1, so each load must decode its own data.
    d->removeObjectForKey("textureFileName");
    set(d, "textureImageData", embeddedImage(2 + 2 * i, 2, false));
    CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithFile(writeDescription("unnamed.plist", d));
    ASSERT_NE(s, nullptr) << i;
    textures[i] = s->texture();
    EXPECT_EQ(textures[i]->pixelsWide(), 2 + 2 * i);
  }
  // Distinct objects show the second image did not reuse the first under some shared key.
  EXPECT_NE(textures[0], textures[1]);
}

TEST_F(ParticleFileTest, WithoutLifespanNothingIsEmitted) {
  Dictionary* d = gravityDescription();
  // With particleLifespan gone the life is 0, and the rate taken as maxParticles over life (40 /
  // 0) must come out 0 rather than infinite.
  d->removeObjectForKey("particleLifespan");
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithFile(writeDescription("nolife.plist", d));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->emissionRate(), 0);
  // A whole second of updating must still emit nothing.
  s->update(1);
  EXPECT_EQ(s->particleCount(), 0u);
}

// Numbers that are no numbers ("nan", "inf") count as 0 when read, so every
// particle gets a real colour.
TEST_F(ParticleFileTest, ValuesThatAreNotFiniteCountAsZero) {
  // Each text value replaces a real number of the gravity description; speed "nan" also feeds the
  // particle positions checked below.
  Dictionary* d = gravityDescription();
  set(d, "startColorRed", "nan");
  set(d, "startColorVarianceGreen", "inf");
  set(d, "finishColorBlue", "-inf");
  set(d, "speed", "nan");
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithFile(writeDescription("nan.plist", d));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->startColor().r, 0);
  EXPECT_EQ(s->startColorVar().g, 0);
  // Ten steps of 0.1 s make one second at 20 particles per second, so some particles must be live
  // before the loop checks them.
  for (int i = 0; i < 10; ++i) s->update(0.1f);
  ASSERT_GT(s->particleCount(), 0u);
  for (unsigned i = 0; i < s->particleCount(); ++i) {
    const sCCParticle& p = s->particles()[i];
    // Colour and position are checked on every live particle, since a non-finite start colour,
    // variance or speed would spread into these through each update.
    for (float c : {p.color.r, p.color.g, p.color.b, p.color.a, p.pos.x, p.pos.y}) EXPECT_TRUE(std::isfinite(c)) << i;
  }
}

// Each row spoils one part of an otherwise loadable gravity description, and every spoiled file
// must give nullptr instead of a system.
TEST_F(ParticleFileTest, UnusableDescriptionsGiveNoSystem) {
  struct Row {
    const char* what;
    std::function<void(Dictionary*)> change;
  } rows[] = {
      {"no texture at all", [](Dictionary* d) { d->removeObjectForKey("textureFileName"); }},
      {"a missing image without data", [](Dictionary* d) { set(d, "textureFileName", "absent.png"); }},
      {"data that is not Base64 of a compressed image",
       [](Dictionary* d) {
         set(d, "textureFileName", "absent.png");
         set(d, "textureImageData", "bm90IGNvbXByZXNzZWQ=");
       }},
      {"compressed bytes that are no image",
       [](Dictionary* d) {
         set(d, "textureFileName", "absent.png");
         set(d, "textureImageData", test::base64Encode(test::deflateStream({'n', 'o', 'p', 'e'}, true)));
       }},
      {"a negative particle count", [](Dictionary* d) { set(d, "maxParticles", -1); }},
      {"a directory as the image", [](Dictionary* d) { set(d, "textureFileName", "."); }},
  };
  for (const Row& r : rows) {
    Dictionary* d = gravityDescription();
    // change runs on a fresh copy, so only that row's fault is present in the file.
    r.change(d);
    EXPECT_EQ(CCParticleSystemQuad::particleWithFile(writeDescription("bad.plist", d)), nullptr) << r.what;
  }
  // A name with no file behind it in the folder.
  EXPECT_EQ(CCParticleSystemQuad::particleWithFile("nowhere.plist"), nullptr);
  std::string error;
  // A well-formed property list whose root is an array, not a dictionary, must also be rejected.
  ASSERT_TRUE(PropertyList::writeFile(Array::array(), PropertyList::Format::XML, resources_->dir().file("list.plist"),
                                      true, &error));
  EXPECT_EQ(CCParticleSystemQuad::particleWithFile("list.plist"), nullptr);
}

}  // namespace
