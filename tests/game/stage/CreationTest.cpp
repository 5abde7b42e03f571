// What a stage is built of, world by world: the layers' z order, the
// particle systems' settings and the light's colour, and the ability node
// each bead brings.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/CCTextureCache.h"
#include "game/foundation/TrovImageManager.h"
#include "tests/game/stage/GameLayerFixture.h"

namespace cb {
namespace {

using test::Pools;

class Creation : public test::GameLayerTest {
 protected:
  // Converts the file name through the image manager before the cache lookup, so the particle's
  // texture is compared by identity with the one cached under the converted key.
  CCTexture2D* textureNamed(const char* name) {
    return CCTextureCache::sharedTextureCache()->textureForKey(TrovImageManager::im()->convertFileName(name));
  }
};

// Compares all four channels within 1e-4 rather than exactly, so a table value such as 0.79f still
// matches a colour that differs only in its last float bits.
bool same(const ccColor4F& a, const ccColor4F& b) {
  constexpr float e = 1e-4f;
  return std::fabs(a.r - b.r) < e && std::fabs(a.g - b.g) < e && std::fabs(a.b - b.b) < e && std::fabs(a.a - b.a) < e;
}

// Visits every map constant from kTrovMapRed to kTrovMapMachine. Pools {1, 0, 0, 2} give one gold
// and two pillars, which is why the pillar count below is exactly 2.
TEST_F(Creation, EveryWorldLayersItsStageInTheSameOrder) {
  for (uint32_t map = kTrovMapRed; map <= kTrovMapMachine; ++map) {
    SCOPED_TRACE(map);
    // Set before makeGame, so the game built by init reads this world.
    data()->gameData()->mapType = map;
    TrovGame* game = makeGame({1, 0, 0, 2});
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->mBG()->zOrder(), -2);
    EXPECT_EQ(game->mOutside()->zOrder(), -1);
    EXPECT_EQ(game->mGate()->zOrder(), 0);
    EXPECT_EQ(game->mUI()->zOrder(), 0);
    EXPECT_EQ(game->mSkewerTree()->zOrder(), 0);
    EXPECT_EQ(game->mSkewerTreeCover()->zOrder(), 1);
    EXPECT_EQ(game->mWings()->zOrder(), 0);
    // All three particle systems share z 2 and start inactive until an event fires them.
    for (CCParticleSystem* p : {game->mDustParticle(), game->mScratchParticle(), game->mStabParticle()}) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->zOrder(), 2);
      EXPECT_FALSE(p->active());
    }
    // Matches the pillars field of the pools passed to makeGame.
    ASSERT_EQ(game->mPillars()->count(), 2u);
    EXPECT_EQ(static_cast<TrovPillar*>(game->mPillars()->objectAtIndex(0))->zOrder(), 2);
    EXPECT_EQ(game->mSunlight()->zOrder(), 2);
    // The HUD's first-touch message and the countdown sit above the stage.
    EXPECT_EQ(game->mNumberForResume()->count(), 3u);
    // Only the first countdown node's z order is checked; at 9, it is above every stage layer
    // checked here.
    EXPECT_EQ(static_cast<CCNode*>(game->mNumberForResume()->objectAtIndex(0))->zOrder(), 9);
    // The game is removed by hand and game_ is cleared, so the next world's game stands alone in
    // the scene and TearDown has nothing left to remove.
    game->removeFromParentAndCleanup(true);
    game_ = nullptr;
  }
}

// Values that change with the world come from one table row; values checked against literals must
// hold for every world.
TEST_F(Creation, ParticlesAndLightFollowTheWorldTable) {
  struct World {
    const char* scratchTexture;
    GLenum scratchSrc, scratchDst;
    CGPoint scratchAt;
    float startSize, startSizeVar, endSize, gravityY, radialVar;
    ccColor4F scratchStart;
    GLenum dustSrc;
    CGPoint dustAt;
    float dustEndAlphaVar;
    GLubyte lightOpacity;
    ccColor3B lightColour;
  };
  // clang-format off
  const World kWorlds[] = {
      {"Particle_Brick.png", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, {42, 1}, 6, 3, 6, -300, 30,
       {0.98f, 1, 1, 1}, GL_SRC_ALPHA, {49, 145}, 0.25f, 51, {195, 160, 160}},
      {"Particle_Dot.png", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, {38, 1}, 20, 3, 6, -300, 0,
       {0.79f, 0.93f, 0.95f, 1}, GL_SRC_ALPHA, {49, 145}, 0.25f, 130, {45, 67, 88}},
      {"Particle_Leaf.png", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, {48, 71}, 6, 3, 6, -300, 30,
       {1, 1, 1, 1}, GL_SRC_ALPHA, {360, 125}, 0.25f, 100, {87, 120, 98}},
      {"Particle_Round.png", GL_SRC_ALPHA, GL_ONE, {47, 2}, 6, 3, 6, -200, 30,
       {0.95f, 0.59f, 0.27f, 1}, GL_ONE, {55, 313}, 0.25f, 70, {155, 155, 155}},
      {"Particle_Dot.png", GL_SRC_ALPHA, GL_ONE, {328, 1}, 14, 2, 4, -300, 0,
       {1, 0.39f, 0.01f, 1}, GL_SRC_ALPHA, {49, 3}, 0, 130, {45, 67, 88}},
  };
  // clang-format on
  for (uint32_t map = kTrovMapRed; map <= kTrovMapMachine; ++map) {
    SCOPED_TRACE(map);
    // The map value also serves as the row index, so the five rows must follow the map constants
    // in order, with kTrovMapRed at 0.
    const World& w = kWorlds[map];
    data()->gameData()->mapType = map;
    TrovGame* game = makeGame({1, 0, 0, 2});
    ASSERT_NE(game, nullptr);

    CCParticleSystem* scratch = game->mScratchParticle();
    // A pointer comparison: the emitter must use the texture object held by the shared cache.
    EXPECT_EQ(scratch->texture(), textureNamed(w.scratchTexture));
    EXPECT_EQ(scratch->blendFunc().src, w.scratchSrc);
    EXPECT_EQ(scratch->blendFunc().dst, w.scratchDst);
    EXPECT_EQ(scratch->position().x, w.scratchAt.x);
    EXPECT_EQ(scratch->position().y, w.scratchAt.y);
    EXPECT_EQ(scratch->emissionRate(), 100);
    EXPECT_EQ(scratch->angle(), 140);
    EXPECT_EQ(scratch->angleVar(), 30);
    EXPECT_EQ(scratch->startSize(), w.startSize);
    EXPECT_EQ(scratch->startSizeVar(), w.startSizeVar);
    EXPECT_EQ(scratch->endSize(), w.endSize);
    EXPECT_EQ(scratch->gravity().y, w.gravityY);
    EXPECT_EQ(scratch->radialAccelVar(), w.radialVar);
    // The same spin variance is expected in every world.
    EXPECT_EQ(scratch->startSpinVar(), 2754.75f);
    EXPECT_EQ(scratch->posVar().x, 5);
    EXPECT_TRUE(same(scratch->startColor(), w.scratchStart));
    // The scrape's sparks fly with the stage's speed.
    EXPECT_FLOAT_EQ(scratch->speed(), game->mGen().speedRatio * 110);

    CCParticleSystem* dust = game->mDustParticle();
    EXPECT_EQ(dust->texture(), textureNamed("Particle_Round.png"));
    EXPECT_EQ(dust->blendFunc().src, w.dustSrc);
    EXPECT_EQ(dust->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(dust->position().x, w.dustAt.x);
    EXPECT_EQ(dust->position().y, w.dustAt.y);
    // Four worlds vary the end alpha by 0.25; the machine world's row sets it to 0.
    EXPECT_EQ(dust->endColorVar().a, w.dustEndAlphaVar);
    EXPECT_EQ(dust->emissionRate(), 200);
    EXPECT_EQ(dust->startSize(), 10);
    EXPECT_EQ(dust->endSize(), 20);
    EXPECT_FLOAT_EQ(dust->lifeVar(), 0.1f);

    CCParticleSystem* stab = game->mStabParticle();
    EXPECT_EQ(stab->position().x, 51);
    EXPECT_EQ(stab->position().y, 164);
    EXPECT_FLOAT_EQ(stab->duration(), 0.08f);
    EXPECT_EQ(stab->emissionRate(), 500);
    EXPECT_EQ(stab->gravity().y, -2000);

    TrovSunlight* light = game->mSunlight();
    EXPECT_EQ(light->opacity(), w.lightOpacity);
    EXPECT_EQ(light->color().r, w.lightColour.r);
    EXPECT_EQ(light->color().g, w.lightColour.g);
    EXPECT_EQ(light->color().b, w.lightColour.b);
    // Rotation and position are the same in every world; only the opacity and colour come from the
    // table.
    EXPECT_EQ(light->rotation(), 32);
    EXPECT_EQ(light->position().x, 360);
    EXPECT_EQ(light->position().y, 400);
    game->removeFromParentAndCleanup(true);
    game_ = nullptr;
  }
}

// The dark and the glaring caves draw their HUD above the stage's effects.
TEST_F(Creation, HudRisesAboveTheStageInTheDarkAndGlaringCaves) {
  // Story 0 stands for the ordinary cave, with the HUD at z 0; stories 2 and 7 expect z 5.
  for (uint32_t story : {0u, 2u, 7u}) {
    SCOPED_TRACE(story);
    // The map type keeps the fixture's kTrovMapRed, so only the story changes the HUD's z order
    // here.
    data()->storyData()->selectedIndex = story;
    TrovGame* game = makeGame({1, 0, 0, 2});
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->mUI()->zOrder(), story == 0 ? 0 : 5);
    game->removeFromParentAndCleanup(true);
    game_ = nullptr;
  }
}

// Bead 0 brings nothing, 2 the headlight above the wings, the others their
// ability just above the stage.
TEST_F(Creation, EachBeadBringsItsOwnAbilityNode) {
  // Covers beads 0 through 7, one game per bead.
  for (uint32_t bead = 0; bead <= 7; ++bead) {
    SCOPED_TRACE(bead);
    data()->beadData()->selectedIndex = bead;
    // Marking the bead as used keeps its first-use tutorial from opening, so the game is built
    // without that alert.
    data()->beadData()->bead[bead].didUsed = true;
    TrovGame* game = makeGame({1, 0, 0, 2});
    ASSERT_NE(game, nullptr);
    // Each bead must bring exactly one of the ability node and the headlight; bead 0 brings
    // neither.
    if (bead == 0) {
      EXPECT_EQ(game->mAbility(), nullptr);
      EXPECT_EQ(game->mHeadlight(), nullptr);
    } else if (bead == 2) {
      EXPECT_EQ(game->mAbility(), nullptr);
      ASSERT_NE(game->mHeadlight(), nullptr);
      // The headlight's z 3 puts it above the wings (z 0) and the particles (z 2).
      EXPECT_EQ(game->mHeadlight()->zOrder(), 3);
    } else {
      EXPECT_EQ(game->mHeadlight(), nullptr);
      ASSERT_NE(game->mAbility(), nullptr);
      // Every other bead's ability sits at z 1, just above the stage's z 0 nodes.
      EXPECT_EQ(game->mAbility()->zOrder(), 1);
    }
    game->removeFromParentAndCleanup(true);
    game_ = nullptr;
  }
}

}  // namespace
}  // namespace cb
