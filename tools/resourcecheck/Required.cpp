/*
 * Defines the tables the checks in main.cpp compare the resource directory against. They cover the
 * sheets, the frames and the extra sheets allowed to supply them, standalone pictures, sound
 * effects, music, size and point rules, groups that must match in size, pictures allowed to show
 * text, and the characters the bitmap font needs. A name holding "%d" stands for a numbered run,
 * which names() expands on demand into concrete file names. The tables hold data only; the checks
 * read them once the sheets are loaded into the caches.
 */
#include "tools/resourcecheck/Required.h"

namespace cb::resourcecheck {

namespace {

// Replaces the first "%d" with each integer from first to last inclusive: "Bead%d.png" with 0 and
// 7 gives Bead0.png to Bead7.png, eight names. A second "%d" would stay as written, and first >
// last gives no names at all.
std::vector<std::string> expand(const std::string& name, int first, int last) {
  const size_t at = name.find("%d");
  // A name without "%d" stands alone whatever the range, so {"Straight5.png", 0, 0, ...} is the
  // single file Straight5.png.
  if (at == std::string::npos) return {name};
  std::vector<std::string> out;
  // Each copy is made from the untouched name, so every number replaces the same two characters.
  for (int i = first; i <= last; ++i) out.push_back(std::string(name).replace(at, 2, std::to_string(i)));
  return out;
}

}  // namespace

// checkFrames calls this for every kFrames entry. Each expanded name must come from a loaded sheet
// that is either one of kAlwaysLoadedSheets or one of the entry's own sheets. A run of two or more
// names must also share one size and, in checkPictures, differ in pixels. For example
// {"Gold_Body%d.png", 0, 6, {"Gold"}} lets Gold_Body0.png to Gold_Body6.png come from Gold or the
// always-loaded sheets.
std::vector<std::string> RequiredFrame::names() const { return expand(name, first, last); }
// checkImages loads each expanded name through the texture cache. checkPictures treats a run such
// as DrawingBead1.png to DrawingBead7.png as pictures taking turns, so no two of them may be
// pixel-identical.
std::vector<std::string> RequiredImage::names() const { return expand(name, first, last); }

// checkFrames starts every frame's allowed set from these, so a frame listed with no sheets must
// come from one of them.
const std::vector<std::string> kAlwaysLoadedSheets = {"Main", "Game", "Outside"};

// checkSheets reads each of these in this order, as "<name>.plist" at scale 1 and
// "<name>-HD.plist" at scale 2. A frame name found in two sheets is reported, and frameSheets
// keeps the sheet that comes first here.
const std::vector<std::string> kSheets = {
    "Main",  "Game", "Outside", "Red",     "Ice",  "Forest",          "Fire",         "Machine",      "Gold",         "Star",
    "Egg",   "Boss", "Cloud",   "Trailer", "AbilityStraight", "AbilityMicro", "AbilityCrush", "AbilityDelay", "AbilityGhost",
    "AbilityDragon"};

// Front-end pictures and everything drawn in games of every kind come from
// the always-loaded sheets (no extra sheet named).
const std::vector<RequiredFrame> kFrames = {
    // Buttons and alerts
    {"Btn_Round.png"}, {"Btn_Round_Alert.png"}, {"Btn_Icon_Info.png"}, {"Btn_Icon_Sound.png"},
    {"Btn_Icon_Sound_Off.png"}, {"Btn_Icon_Setting.png"}, {"Btn_Icon_Store.png"}, {"Btn_Icon_LeaderBoard.png"},
    {"Btn_Icon_Achievement.png"}, {"Btn_Icon_Trailer.png"}, {"Btn_Icon_Back.png"}, {"Btn_Icon_Reset.png"},
    {"Btn_Icon_Play.png"}, {"Btn_Icon_Refresh.png"}, {"Btn_Icon_X.png"}, {"Btn_Icon_Help.png"},
    {"Btn_Icon_Check.png"}, {"Btn_Icon_Guide.png"}, {"Btn_Icon_Facebook.png"}, {"Btn_Icon_Twitter.png"},
    {"Btn_Icon_Natter.png"}, {"Btn_Icon_Weibo.png"}, {"Board.png"}, {"Bead%d.png", 0, 7}, {"Ingredient%d.png", 0, 8},
    {"GoldTemplate.png"}, {"InApp_Item%d.png", 1, 4}, {"LockBody.png"}, {"Btn_Infinity.png"},
    {"Tuto_RemoteWings.png"}, {"PageOn.png"}, {"PageOff.png"},
    // Ability tutorial alert: drawn in games with that bead
    {"Straight5.png", 0, 0, {"AbilityStraight"}}, {"Micro4.png", 0, 0, {"AbilityMicro"}},
    {"Crush0.png", 0, 0, {"AbilityCrush"}}, {"Delay6.png", 0, 0, {"AbilityDelay"}},
    {"Ghost9.png", 0, 0, {"AbilityGhost"}}, {"Dragon5.png", 0, 0, {"AbilityDragon"}}, {"Wings_FaceFlash.png"},
    // Game layer and heads-up display
    {"SkewerTree.png"}, {"SkewerTreeWrinkle.png"}, {"Game_Light.png"}, {"Headlight.png"}, {"Ability_Gage.png"},
    {"Ability_GageCover.png"}, {"Btn_Pause.png"}, {"BrokenIcon.png"}, {"Bat_Enabled.png"}, {"Bat_Disabled.png"},
    {"Boss_HealthGage.png"}, {"Boss_HealthCover.png"}, {"HeightLine.png"}, {"Hand_Tap.png"}, {"Hand_UnTap.png"},
    {"Gold_Body%d.png", 0, 6, {"Gold"}}, {"Gold_Effect%d.png", 0, 9, {"Gold"}},
    {"Star_Body%d.png", 0, 6, {"Star"}}, {"Star_Effect%d.png", 0, 9, {"Star"}}, {"Star_BodyEye.png", 0, 0, {"Star"}},
    {"Bubble.png", 0, 0, {"Star"}},
    {"Egg_Body%d.png", 0, 11, {"Egg"}}, {"Egg_Effect%d.png", 0, 9, {"Egg"}},
    {"Cloud_Body%d.png", 0, 11, {"Cloud"}}, {"Cloud_Effect%d.png", 0, 9, {"Cloud"}},
    // Wings
    {"Wings_Wing.png"}, {"Wings_Antenna.png"}, {"Wings_AntennaHighlight.png"}, {"Wings_FaceNormal.png"},
    {"Wings_FaceAngry.png"}, {"Wings_FaceDead.png"}, {"Wings_FaceBurned.png", 0, 0, {"Fire"}},
    {"Ice_Freeze.png", 0, 0, {"Ice"}}, {"Ice_FreezeCap.png", 0, 0, {"Ice"}}, {"Burnning%d.png", 0, 10, {"Fire"}},
    // Abilities
    {"Straight%d.png", 0, 8, {"AbilityStraight"}}, {"Micro%d.png", 0, 8, {"AbilityMicro"}},
    {"Crush%d.png", 0, 19, {"AbilityCrush"}}, {"Delay%d.png", 0, 16, {"AbilityDelay"}},
    {"Ghost%d.png", 0, 18, {"AbilityGhost"}}, {"Dragon%d.png", 0, 11, {"AbilityDragon"}},
    // Sky outside the cave
    {"Outside_Stars.png"}, {"Outside_Smog1.png"}, {"Outside_Smog2.png"}, {"Outside_Cloud.png"},
    // Worlds: backgrounds, gates, pillars, monsters
    {"Red_Back.png", 0, 0, {"Red"}}, {"Red_Cliff.png", 0, 0, {"Red"}}, {"Red_Egg%d.png", 0, 2, {"Red"}},
    {"Red_Pillar.png", 0, 0, {"Red"}}, {"Red_Pillar_Crush%d.png", 0, 4, {"Red"}},
    {"Egg_Body.png", 0, 0, {"Red"}}, {"Egg_Wing.png", 0, 0, {"Red"}},
    {"Ice_Back.png", 0, 0, {"Ice"}}, {"Ice_Cliff.png", 0, 0, {"Ice"}}, {"Ice_Column.png", 0, 0, {"Ice"}},
    {"Ice_Acon.png", 0, 0, {"Ice"}}, {"Ice_Pillar.png", 0, 0, {"Ice"}}, {"Ice_Pillar_Crush%d.png", 0, 4, {"Ice"}},
    {"Penguin_Body.png", 0, 0, {"Ice"}}, {"Penguin_WingUp.png", 0, 0, {"Ice"}},
    {"Penguin_WingDown.png", 0, 0, {"Ice"}},
    {"Forest_Back.png", 0, 0, {"Forest"}}, {"Forest_Cliff.png", 0, 0, {"Forest"}},
    {"Forest_Moai.png", 0, 0, {"Forest"}}, {"Forest_MoaiEye.png", 0, 0, {"Forest"}},
    {"Forest_Pillar%d.png", 0, 7, {"Forest"}}, {"Forest_Pillar_Crush%d.png", 0, 7, {"Forest"}},
    {"Monkey_Body.png", 0, 0, {"Forest"}}, {"Monkey_Inner_Eye.png", 0, 0, {"Forest"}},
    {"Monkey_Outer_Eye.png", 0, 0, {"Forest"}},
    {"Fire_Back.png", 0, 0, {"Fire"}}, {"Fire_Cliff.png", 0, 0, {"Fire"}}, {"Fire_Column.png", 0, 0, {"Fire"}},
    {"Fire_Pillar%d.png", 0, 7, {"Fire"}}, {"Fire_Pillar_Crush%d.png", 0, 10, {"Fire"}},
    {"Starfish_Body.png", 0, 0, {"Fire"}}, {"Starfish_Eye.png", 0, 0, {"Fire"}},
    {"Machine_Back.png", 0, 0, {"Machine"}}, {"Machine_Cliff.png", 0, 0, {"Machine"}},
    {"Machine_Screen%d.png", 0, 3, {"Machine"}}, {"Machine_Eye.png", 0, 0, {"Machine"}},
    {"Machine_Head.png", 0, 0, {"Machine"}}, {"Machine_Gear.png", 0, 0, {"Machine"}},
    {"Machine_Hammer.png", 0, 0, {"Machine"}}, {"Machine_Pillar%d.png", 0, 7, {"Machine"}},
    {"Machine_Pillar_Crush%d.png", 0, 2, {"Machine"}},
    {"Bee_Body.png", 0, 0, {"Machine"}}, {"Bee_Sting.png", 0, 0, {"Machine"}}, {"Bee_WingUp.png", 0, 0, {"Machine"}},
    {"Bee_WingDown.png", 0, 0, {"Machine"}},
    // Story monsters, drawn in more than one world
    {"Bat_Body.png"}, {"Bat_Wing.png"}, {"Bat_Eyelid.png"}, {"Bat_Area.png"}, {"Red_Ghost.png"},
    {"Mob_Dead_Effect0.png"}, {"Mob_Dead_Effect1.png"}, {"SpriteColor.png"},
    // Tutorial
    {"Tuto_Device.png"}, {"Tuto_DeviceHighlight.png"}, {"Tuto_Arrow.png"},
    // Dragon boss
    {"Boss_Body.png", 0, 0, {"Boss"}}, {"Boss_Face.png", 0, 0, {"Boss"}}, {"Boss_Eye.png", 0, 0, {"Boss"}},
    {"Boss_EyeDamage.png", 0, 0, {"Boss"}}, {"Boss_Jaw.png", 0, 0, {"Boss"}}, {"Boss_Arm.png", 0, 0, {"Boss"}},
    {"Boss_ArmWrinkle.png", 0, 0, {"Boss"}}, {"Boss_Foot.png", 0, 0, {"Boss"}},
    {"Boss_FootWrinkle.png", 0, 0, {"Boss"}}, {"Boss_InnerWing.png", 0, 0, {"Boss"}},
    {"Boss_OuterWing.png", 0, 0, {"Boss"}}, {"Boss_Laser.png", 0, 0, {"Boss"}},
    {"Boss_LaserLight.png", 0, 0, {"Boss"}}, {"Boss_HitEffect0.png", 0, 0, {"Boss"}},
    {"Boss_HitEffect1.png", 0, 0, {"Boss"}},
    // Trailer
    {"Trailer%d.png", 0, 7, {"Trailer"}}, {"Scroll.png", 0, 0, {"Trailer"}}, {"Scroll_Handle.png", 0, 0, {"Trailer"}},
    {"Scroll_Tail.png", 0, 0, {"Trailer"}}, {"Ground0.png", 0, 0, {"Trailer"}}, {"Ground1.png", 0, 0, {"Trailer"}},
    // Front-end screens
    {"Btn_Story.png"}, {"Btn_Arcade.png"}, {"Btn_InApp0.png"}, {"Btn_InApp1.png"}, {"InApp_Bar.png"},
    {"Btn_Hint0.png"}, {"Btn_Hint1.png"}, {"CheckBox.png"}, {"StarTemplate.png"}, {"Story_Title.png"},
    {"MainBoard.png"}, {"SubBoard.png"}, {"Thum%d.png", 0, 8}, {"LockChain.png"}, {"RewardLight0.png"},
    {"RewardLight1.png"}, {"Cookie.png"}, {"CookieCover.png"}, {"CookiePaper.png"}, {"CookieRoll.png"},
    {"Lng_ItemSkin.png"}, {"Lng_GoldSkin.png"}, {"Lng_Check.png"}, {"Lng_Icon_New.png"}, {"Lng_Signal%d.png", 0, 2},
    {"SkewerTreeMain.png"},
};

// While highResolution stays true, checkImages also loads the name with "-HD" before the extension
// and requires exactly twice the width and height. Example: Particle_Dot.png at 16 × 16 needs
// Particle_Dot-HD.png at 32 × 32. The four launch and title pictures pass false and are only
// looked for as named.
const std::vector<RequiredImage> kImages = {
    {"Wings_Shadow.png"},
    {"DrawingBead%d.png", 1, 7},
    {"GuideIcon.png"},
    {"Particle_Round.png"},
    {"Particle_Dot.png"},
    {"Particle_Brick.png"},
    {"Particle_Leaf.png"},
    {"Particle_Broken.png"},
    {"Particle_Egg.png"},
    {"Particle_Penguin.png"},
    {"Particle_Monkey.png"},
    {"Particle_Starfish.png"},
    {"Particle_Bee.png"},
    {"Default.png", 0, 0, false},
    {"Title.png", 0, 0, false},
    {"Default-568h@2x.png", 0, 0, false},
    {"Title-568h@2x.png", 0, 0, false},
};

// Each effect must open as 16-bit PCM CAF, mono, at 22050 or 44100 Hz, and last 0.05 to 1 s. It
// must also decode in the audio engine and have fewer than kClippedSamples full-scale samples. The
// median RMS of the effects that can be read is the level the music must stay below.
const std::vector<std::string> kEffects = {
    "Button_Items.caf", "Button_Cancel.caf", "Button_OK.caf", "Purchasing.caf", "HintSuccess.caf", "HintFail.caf",
    "BrokenCookie.caf", "Ignore.caf", "StoryShrink.caf", "StoryTick.caf", "StoryShiny.caf", "StoryUnlock.caf",
    "StoryMix.caf", "StoryExample.caf", "Lock_Shrink.caf", "Lock_Tick.caf", "Lock_Shiny.caf", "Lock_Unlock.caf",
    "Wings_Jump.caf", "Wings_Flaps.caf", "Wings_Flaps_Micro.caf", "WingsFlaps_Micro.caf", "Wings_AntennaSignal.caf",
    "GameOver.caf", "Bump_Skewers.caf", "Scratch_Cloud.caf", "Scratch_Gate.caf", "Result_Golds.caf",
    "Result_Points.caf", "Result_End.caf", "Result_AppearMultiple.caf", "Result_Success.caf", "Stab.caf",
    "Mob_Dead.caf", "BubbleLockUp.caf", "BubblePop.caf", "Ghost.caf", "GhostAction.caf", "Bump_RedPillar.caf",
    "Bump_IcePillar.caf", "Bump_ForestPillar.caf", "Bump_FirePillar.caf", "Bump_MachinePillar.caf", "Bump_Common.caf",
    "Scratch_Red1.caf", "Scratch_Red2.caf", "Scratch_Ice.caf", "Scratch_Forest.caf", "Multi_Machine1.caf",
    "Mob_Flying_Egg.caf", "Mob_Flying_Penguin.caf", "Mob_Flying_Monkey.caf", "Mob_Flying_Starfish.caf",
    "Mob_Flying_Bee.caf", "Acquiring_Gold.caf", "Acquiring_Egg.caf", "Acquiring_Star.caf", "Acquiring_Cloud.caf",
    "Wings_Broken.caf", "Wings_BrokenBeep.caf", "Wings_BrokenFire.caf", "Wings_Healing.caf", "Story_Bat_Catched.caf",
    "Story_Bat_Runaway.caf", "Story_Glaring.caf", "Dragon_Appearance.caf", "Dragon_Command.caf", "Dragon_Damage.caf",
    "Dragon_Flaps.caf", "Dragon_Laser.caf", "Dragon_LaserHit.caf", "Dragon_Dead.caf", "Ability_Retain.caf",
    "Ability_Flash.caf", "Ability_Micro_Begin.caf", "Ability_Micro_End.caf", "Ability_Crush_Red.caf",
    "Ability_Crush_Ice.caf", "Ability_Crush_Forest.caf", "Ability_Crush_Fire.caf", "Ability_Crush_Machine.caf",
    "Ability_Delay_Begin.caf", "Ability_Delay_End.caf", "Ability_Ghost_Begin.caf", "Ability_Dragon.caf",
    "Ability_Dragon_Red.caf", "Ability_Dragon_Ice.caf", "Ability_Dragon_Forest.caf", "Ability_Dragon_Fire.caf",
    "Ability_Dragon_Machine.caf",
};

// Each track must be MPEG audio, decode in the audio engine, and have an RMS below the median
// effect. The lounge track must also run longer than 110 s.
const std::vector<std::string> kMusic = {
    "BackgroundMusic_Lounge.mp3", "BackgroundMusic_Trailer.mp3", "BackgroundMusic_0.mp3", "BackgroundMusic_1.mp3",
    "BackgroundMusic_2.mp3",      "BackgroundMusic_3.mp3",       "BackgroundMusic_Boss.mp3", "BackgroundMusic_StaffRoll.mp3",
};

// The fire world draws its back tiles at twice their size.
const std::vector<SizeRule> kFrameSizes = {
    {"Red_Back.png", 200, 300, 300, 340},     {"Ice_Back.png", 200, 300, 300, 340},
    {"Forest_Back.png", 200, 300, 300, 340},  {"Fire_Back.png", 200, 300, 300, 340, 2},
    {"Machine_Back.png", 200, 300, 300, 340}, {"Red_Cliff.png", 120, 160, 130, 170},
    {"Ice_Cliff.png", 120, 160, 130, 170},    {"Forest_Cliff.png", 120, 160, 130, 170},
    {"Fire_Cliff.png", 120, 160, 130, 170},   {"Machine_Cliff.png", 120, 160, 130, 170},
    {"SkewerTree.png", 8, 12, 180, 220},      {"Red_Pillar.png", 8, 16, 240, 300},
    {"Ice_Pillar.png", 8, 16, 240, 300},      {"Forest_Pillar0.png", 24, 40, 240, 300},
    {"Fire_Pillar0.png", 24, 40, 240, 300},   {"Machine_Pillar0.png", 24, 40, 240, 300},
    {"Forest_Moai.png", 130, 170, 260, 300},  {"Outside_Stars.png", 240, 1024, 1, 1024},
    {"Bubble.png", 44, 52, 44, 52},           {"Btn_Round.png", 40, 48, 46, 54},
    {"Board.png", 340, 380, 240, 280},        {"Ability_Gage.png", 46, 54, 6, 10},
};

// kFrameSizes is compared against a frame's original size times drawScale, at both scales.
// Fire_Back.png with drawScale 2 at 120 × 160 points is drawn 240 × 320 and fits 200–300 ×
// 300–340. These rules instead compare texture pixels at content scale 1, so min equal to max asks
// for an exact size: Default.png must be 320 × 480 pixels, within 0.01.
const std::vector<SizeRule> kImageSizes = {
    {"Default.png", 320, 320, 480, 480},
    {"Title.png", 320, 320, 480, 480},
    {"Default-568h@2x.png", 640, 640, 1136, 1136},
    {"Title-568h@2x.png", 640, 640, 1136, 1136},
};

// checkFrames reports a point only when x reaches the frame's original width or y reaches its
// height; there is no lower bound. Forest_Moai.png must therefore be wider than 74 and taller than
// 254, which its size rule of 130–170 × 260–300 already allows. Points on frames that did not load
// are skipped.
const std::vector<PointRule> kFramePoints = {
    {"Forest_Moai.png", 74, 254},  // its eye
    // Where the wings start above the cliff, and its shadow's height on it.
    {"Red_Cliff.png", 50, 147},
    {"Ice_Cliff.png", 50, 147},
    {"Forest_Cliff.png", 50, 147},
    {"Fire_Cliff.png", 50, 147},
    {"Machine_Cliff.png", 50, 147},
};

// checkSameSize compares every name with the first name of its group, so Star_Effect1.png and
// Star_Effect9.png must each match Bubble.png. checkPictures also reports any two names in one
// group that have identical pixels. Some groups list only the ends of a run whose full run is also
// checked through kFrames.
const std::vector<std::vector<std::string>> kSameSize = {
    {"Bubble.png", "Star_Effect1.png", "Star_Effect9.png"},
    {"Forest_Pillar0.png", "Forest_Pillar7.png"},
    {"Fire_Pillar0.png", "Fire_Pillar7.png"},
    {"Machine_Pillar0.png", "Machine_Pillar7.png"},
    {"Ground0.png", "Ground1.png"},
    {"Lng_Signal0.png", "Lng_Signal1.png", "Lng_Signal2.png"},
    {"Machine_Screen0.png", "Machine_Screen3.png"},
    {"Wings_FaceNormal.png", "Wings_FaceAngry.png", "Wings_FaceDead.png", "Wings_FaceFlash.png",
     "Wings_FaceBurned.png"},
    {"Hand_Tap.png", "Hand_UnTap.png"},
    {"Btn_InApp0.png", "Btn_InApp1.png"},
    {"Btn_Hint0.png", "Btn_Hint1.png"},
    {"PageOn.png", "PageOff.png"},
    {"Bat_Enabled.png", "Bat_Disabled.png"},
};

// These names are left out of checkPictures' caption search. Any other frame or standalone picture
// in which a caption is found is reported.
const std::vector<std::string> kTextPictures = {"Title.png", "Title-568h@2x.png", "Lng_Icon_New.png"};

// checkFonts looks up each byte in both the plain and the "-HD" bitmap font description; the
// trailing space is one of the characters.
const char* const kFontCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz,.-+/x%:! ";

}  // namespace cb::resourcecheck
