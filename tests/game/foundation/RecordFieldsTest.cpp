// Every saved key by name, as the archive of the four records lists them, in
// its order, with the form each is stored in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/foundation/TrovRecordFields.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "tests/game/foundation/SaveDataFixture.h"

namespace cb::test {
namespace {

using Keys = std::vector<std::string>;

// Builds prefix0 up to prefix(count-1); for example numbered("SkewerBuffer", 9) gives
// SkewerBuffer0 through SkewerBuffer8, and a count of zero or less gives an empty list.
Keys numbered(const std::string& prefix, int count) {
  Keys k;
  for (int i = 0; i < count; ++i) k.push_back(prefix + std::to_string(i));
  return k;
}

// Appends the parts one after another, keeping their order, so each expected list below reads in
// the same order as the archive.
Keys joined(std::initializer_list<Keys> parts) {
  Keys all;
  for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 39 keys in all: 7 leading ones, 7 numbered purchase keys, 16 named keys and 9 numbered skewer
// buffers.
const Keys kGameKeys = joined({
    {"Version", "GameMode", "MapType", "Gold", "Level", "Volumn", "GoldDoubler"},
    numbered("PurchasedInApp", 7),
    {"DidReviewWritten", "DidSeenTutorial", "DidSeenStoryTouchHand", "DidSeenBossMobs", "DidSeenBossAlert",
     "didSeenStarAlert", "Infinity_Enabled", "Infinity_OpenAlert", "Infinity_RecordHigh", "Infinity_Egg",
     "Backlight_Check", "Backlight_Level", "Backlight_TimeInterval", "SkewerHeight", "SkewerStackedCount",
     "SkewerFilledCount"},
    numbered("SkewerBuffer", 9),
});
const Keys kQuestKeys = {"Title",         "RewardSend", "RewardGolds", "HintOpened",         "RewardType",
                         "RewardIndex",   "HintPrice",  "HintIndex",   "HintForceFailCount", "HintMaxFailCount",
                         "HintFailCount", "HintRatio",  "ExIndex",     "ExAbility"};
const Keys kExtendedKeys = {"IsUnlock", "DidSeenUnlock", "StarSend", "StarRewardGold", "StarMax", "StarAcquired"};
const Keys kBeadKeys = {"Bead_Acquired", "Bead_DidUsed", "Bead_Signal"};
const Keys kIngredientKeys = {"Name", "DidAcquired", "DidUsed", "Price", "AddingHeight"};

// Expands each field to one key per repeat. A repeat of 0 is treated as 1, so a plain field still
// yields a single key from trovFieldKey(f, 0).
template <class Record>
Keys tableKeys(TrovFieldTable<Record> table) {
  Keys k;
  for (const auto& f : table)
    for (size_t i = 0; i < std::max<size_t>(f.repeat, 1); ++i) k.push_back(trovFieldKey(f, i));
  return k;
}

// Uses the field's base key rather than the expanded ones, so a repeated field shows up once under
// its bare name, as with "PurchasedInApp" in the Flag set.
template <class Record>
std::set<std::string> keysOfType(TrovFieldTable<Record> table, TrovFieldType type) {
  std::set<std::string> k;
  for (const auto& f : table)
    if (f.type == type) k.insert(f.key);
  return k;
}

// A null dictionary gives an empty set, so the caller's comparison fails instead of crashing.
// Every key is assumed to be a String.
std::set<std::string> dictionaryKeys(const Dictionary* d) {
  std::set<std::string> k;
  if (!d) return k;
  for (Object* o : *d->allKeys()) k.insert(static_cast<String*>(o)->str());
  return k;
}

// Compares vectors, so both the names and their order must match exactly.
TEST(RecordFields, KeysInTheArchiveOrder) {
  EXPECT_EQ(tableKeys(trovGameDataFields()), kGameKeys);
  EXPECT_EQ(tableKeys(trovStoryDataFields()), Keys{"Story_SelectedIndex"});
  EXPECT_EQ(tableKeys(trovStoryEntryFields()), kQuestKeys);
  EXPECT_EQ(tableKeys(trovExStoryEntryFields()), kExtendedKeys);
  EXPECT_EQ(tableKeys(trovBeadDataFields()), Keys{"Bead_SelectedIndex"});
  EXPECT_EQ(tableKeys(trovBeadEntryFields()), kBeadKeys);
  EXPECT_EQ(tableKeys(trovIngredientDataFields()), Keys{"Ingredient_SelectedIndex"});
  EXPECT_EQ(tableKeys(trovIngredientEntryFields()), kIngredientKeys);
  EXPECT_STREQ(kTrovStoryListKey, "Story");
  EXPECT_STREQ(kTrovExStoryListKey, "ExStory");
  EXPECT_STREQ(kTrovBeadListKey, "Bead");
  EXPECT_STREQ(kTrovIngredientListKey, "Ingredient");
}

// Compares sets, so order is ignored. For each table, only the types named here are checked.
TEST(RecordFields, StoredForms) {
  using T = TrovFieldType;
  const auto game = trovGameDataFields();
  EXPECT_EQ(keysOfType(game, T::Scrambled),
            (std::set<std::string>{"Gold", "Infinity_RecordHigh", "Infinity_Egg", "SkewerHeight"}));
  EXPECT_EQ(keysOfType(game, T::Float), (std::set<std::string>{"Version", "Volumn", "Backlight_Level"}));
  EXPECT_EQ(keysOfType(game, T::Double), (std::set<std::string>{"Backlight_TimeInterval"}));
  EXPECT_EQ(keysOfType(game, T::Flag),
            (std::set<std::string>{"GoldDoubler", "PurchasedInApp", "DidReviewWritten", "DidSeenTutorial",
                                   "DidSeenStoryTouchHand", "DidSeenBossMobs", "DidSeenBossAlert", "didSeenStarAlert",
                                   "Infinity_Enabled", "Infinity_OpenAlert", "Backlight_Check"}));
  EXPECT_EQ(keysOfType(trovStoryEntryFields(), T::Flag),
            (std::set<std::string>{"RewardSend", "RewardGolds", "HintOpened"}));
  EXPECT_EQ(keysOfType(trovStoryEntryFields(), T::Text), (std::set<std::string>{"Title"}));
  EXPECT_EQ(keysOfType(trovExStoryEntryFields(), T::Flag),
            (std::set<std::string>{"IsUnlock", "DidSeenUnlock", "StarSend"}));
  EXPECT_EQ(keysOfType(trovBeadEntryFields(), T::Flag), (std::set<std::string>{"Bead_Acquired", "Bead_DidUsed"}));
  EXPECT_EQ(keysOfType(trovIngredientEntryFields(), T::Text), (std::set<std::string>{"Name"}));
  EXPECT_EQ(keysOfType(trovIngredientEntryFields(), T::Flag), (std::set<std::string>{"DidAcquired", "DidUsed"}));
}

class SavedArchive : public SaveDataTest {};

// What a save really writes: every key of the lists, and nothing else in
// the entries' dictionaries.
TEST_F(SavedArchive, HoldsEveryKey) {
  TrovDataManager* m = launch();
  Data* archive = m->archivedRecords();
  ASSERT_TRUE(archive);
  Ref<KeyedUnarchiver> u = adopt(new KeyedUnarchiver());
  // ASSERT ends the test here if the bytes cannot be parsed, since every later step reads through
  // u.
  ASSERT_TRUE(u->initForReadingWithBytes(archive->bytes(), archive->length()));
  // These are the top-level keys. ExStory is not among them because it is stored inside each Story
  // entry.
  for (const Keys& keys : {kGameKeys, Keys{"Story_SelectedIndex", "Story", "Bead_SelectedIndex", "Bead",
                                           "Ingredient_SelectedIndex", "Ingredient"}})
    for (const std::string& k : keys) EXPECT_TRUE(u->containsValueForKey(k)) << k;
  // There are only seven purchase keys, numbered 0 to 6, so index 7 must be absent.
  EXPECT_FALSE(u->containsValueForKey("PurchasedInApp7"));

  auto* quests = dynamic_cast<Array*>(u->decodeObjectForKey("Story"));
  ASSERT_TRUE(quests);
  // Index 8 is the last of the nine entries. Its dictionary must hold exactly the quest keys plus
  // the nested ExStory list, with nothing more.
  ASSERT_EQ(quests->count(), 9u);
  auto* quest = dynamic_cast<Dictionary*>(quests->objectAtIndex(8));
  std::set<std::string> questKeys(kQuestKeys.begin(), kQuestKeys.end());
  questKeys.insert("ExStory");
  EXPECT_EQ(dictionaryKeys(quest), questKeys);
  auto* extended = quest ? quest->get<Array>("ExStory") : nullptr;
  ASSERT_TRUE(extended);
  // Eleven extended entries are expected, and index 10 (the last) is checked for exactly the
  // extended keys.
  ASSERT_EQ(extended->count(), 11u);
  EXPECT_EQ(dictionaryKeys(dynamic_cast<Dictionary*>(extended->objectAtIndex(10))),
            std::set<std::string>(kExtendedKeys.begin(), kExtendedKeys.end()));

  auto* beads = dynamic_cast<Array*>(u->decodeObjectForKey("Bead"));
  ASSERT_TRUE(beads);
  // Eight beads are expected, and index 7 is the last one.
  ASSERT_EQ(beads->count(), 8u);
  EXPECT_EQ(dictionaryKeys(dynamic_cast<Dictionary*>(beads->objectAtIndex(7))),
            std::set<std::string>(kBeadKeys.begin(), kBeadKeys.end()));
  auto* items = dynamic_cast<Array*>(u->decodeObjectForKey("Ingredient"));
  ASSERT_TRUE(items);
  // Nine ingredients are expected, and the last one, at index 8, must hold exactly the ingredient
  // keys.
  ASSERT_EQ(items->count(), 9u);
  EXPECT_EQ(dictionaryKeys(dynamic_cast<Dictionary*>(items->objectAtIndex(8))),
            std::set<std::string>(kIngredientKeys.begin(), kIngredientKeys.end()));
  // Closes the unarchiver once every value has been read.
  u->finishDecoding();
}

}  // namespace
}  // namespace cb::test
