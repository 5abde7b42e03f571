/*
 * Holds one field table per saved record and the generic code that reads and writes any record
 * through its table. Reading wraps either the unarchiver's top level or one dictionary in a
 * Source, whose typed accessors give nothing for a missing, mistyped or out-of-range value. read
 * picks the accessor from the field's type and assign stores the result through the slot, so a
 * rejected value leaves the default. Writing widens each slot with trovFieldValue and encodes it
 * by type, at the archive's top level or into a new dictionary. The templates are instantiated at
 * the end for the eight record types only.
 */
#include "game/foundation/TrovRecordFields.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>

#include "game/foundation/TrovDataManager.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Values.h"

namespace cb {
namespace {

using T = TrovFieldType;
// Range bounds are doubles, the type of TrovField's min and max; kU32 is the full uint32_t range.
constexpr double kU32 = UINT32_MAX;
constexpr double kI32Min = INT32_MIN;
constexpr double kI32 = INT32_MAX;

// Where a field lives: `&record.member`, or `&record.member[index]`.
#define TROV_SLOT(Record, member) [](Record& r, size_t) -> TrovFieldSlot { return &r.member; }
// The slot lambdas take the index too, so both kinds fit TrovField's function pointer (captureless
// lambdas convert to it); TROV_SLOT ignores the index.
#define TROV_SLOT_AT(Record, member) [](Record& r, size_t i) -> TrovFieldSlot { return &r.member[i]; }

using G = TrovGameData;
// Keys, spellings included, are what existing saves hold, so renaming one makes that value read as
// its default. PurchasedInApp and SkewerBuffer are repeated, stored as PurchasedInApp0,
// PurchasedInApp1 and so on.
const TrovField<G> kGameFields[] = {
    {"Version", T::Float, 0, FLT_MAX, 0, TROV_SLOT(G, version)},
    {"GameMode", T::Integer, 0, kTrovGameModeEnding, 0, TROV_SLOT(G, gameMode)},
    {"MapType", T::Integer, 0, kTrovMapMachine, 0, TROV_SLOT(G, mapType)},
    {"Gold", T::Scrambled, 0, kU32, 0, TROV_SLOT(G, gold)},
    {"Level", T::Integer, 0, kU32, 0, TROV_SLOT(G, level)},
    {"Volumn", T::Float, 0, 1, 0, TROV_SLOT(G, volumn)},
    {"GoldDoubler", T::Flag, 0, 1, 0, TROV_SLOT(G, goldDoubler)},
    {"PurchasedInApp", T::Flag, 0, 1, kTrovStoredPurchaseCount, TROV_SLOT_AT(G, purchasedInApp)},
    {"DidReviewWritten", T::Flag, 0, 1, 0, TROV_SLOT(G, didReviewWritten)},
    {"DidSeenTutorial", T::Flag, 0, 1, 0, TROV_SLOT(G, didSeenTutorial)},
    {"DidSeenStoryTouchHand", T::Flag, 0, 1, 0, TROV_SLOT(G, didSeenStoryTouchHand)},
    {"DidSeenBossMobs", T::Flag, 0, 1, 0, TROV_SLOT(G, didSeenBossMobs)},
    {"DidSeenBossAlert", T::Flag, 0, 1, 0, TROV_SLOT(G, didSeenBossAlert)},
    {"didSeenStarAlert", T::Flag, 0, 1, 0, TROV_SLOT(G, didSeenStarAlert)},
    {"Infinity_Enabled", T::Flag, 0, 1, 0, TROV_SLOT(G, infinity.enabled)},
    {"Infinity_OpenAlert", T::Flag, 0, 1, 0, TROV_SLOT(G, infinity.openAlert)},
    {"Infinity_RecordHigh", T::Scrambled, 0, kU32, 0, TROV_SLOT(G, infinity.recordHigh)},
    {"Infinity_Egg", T::Scrambled, 0, kU32, 0, TROV_SLOT(G, infinity.egg)},
    {"Backlight_Check", T::Flag, 0, 1, 0, TROV_SLOT(G, backlight.check)},
    {"Backlight_Level", T::Float, 0, 1, 0, TROV_SLOT(G, backlight.level)},
    {"Backlight_TimeInterval", T::Double, -DBL_MAX, DBL_MAX, 0, TROV_SLOT(G, backlight.timeInterval)},
    {"SkewerHeight", T::Scrambled, 0, kI32, 0, TROV_SLOT(G, skewer.height)},
    {"SkewerStackedCount", T::Count, 0, kI32, 0, TROV_SLOT(G, skewer.stackedCount)},
    {"SkewerFilledCount", T::Count, 0, kTrovSkewerBufferSize, 0, TROV_SLOT(G, skewer.filledCount)},
    {"SkewerBuffer", T::Integer, 0, kTrovIngredientCount - 1, kTrovSkewerBufferSize, TROV_SLOT_AT(G, skewer.buffer)},
};

// One field: the selected quest, kept within the story's indices.
const TrovField<TrovStoryData> kStoryDataFields[] = {
    {"Story_SelectedIndex", T::Integer, 0, kTrovStoryCount - 1, 0, TROV_SLOT(TrovStoryData, selectedIndex)},
};

// The hint names run from 0 to 8 (see hintNameAtHintIndex).
constexpr double kLastHint = 8;
using S = TrovStoryEntry;
// The Text field's zero bounds are unused, since text is never range-checked.
const TrovField<S> kStoryEntryFields[] = {
    {"Title", T::Text, 0, 0, 0, TROV_SLOT(S, title)},
    {"RewardSend", T::Flag, 0, 1, 0, TROV_SLOT(S, rewardSend)},
    {"RewardGolds", T::Flag, 0, 1, 0, TROV_SLOT(S, rewardGolds)},
    {"HintOpened", T::Flag, 0, 1, 0, TROV_SLOT(S, hintOpened)},
    {"RewardType", T::Integer, 0, kU32, 0, TROV_SLOT(S, rewardType)},
    {"RewardIndex", T::Integer, 0, kU32, 0, TROV_SLOT(S, rewardIndex)},
    {"HintPrice", T::Integer, 0, kU32, 0, TROV_SLOT(S, hintPrice)},
    {"HintIndex", T::Integer, 0, kLastHint, 0, TROV_SLOT(S, hintIndex)},
    {"HintForceFailCount", T::Integer, 0, kU32, 0, TROV_SLOT(S, hintForceFailCount)},
    {"HintMaxFailCount", T::Integer, 0, kU32, 0, TROV_SLOT(S, hintMaxFailCount)},
    {"HintFailCount", T::Integer, 0, kU32, 0, TROV_SLOT(S, hintFailCount)},
    {"HintRatio", T::Integer, 0, kU32, 0, TROV_SLOT(S, hintRatio)},
    {"ExIndex", T::Integer, 0, kTrovExStoryCount - 1, 0, TROV_SLOT(S, exIndex)},
    {"ExAbility", T::Integer, 0, kTrovBeadCount - 1, 0, TROV_SLOT(S, exAbility)},
};

using X = TrovExStoryEntry;
const TrovField<X> kExStoryEntryFields[] = {
    {"IsUnlock", T::Flag, 0, 1, 0, TROV_SLOT(X, isUnlock)},
    {"DidSeenUnlock", T::Flag, 0, 1, 0, TROV_SLOT(X, didSeenUnlock)},
    {"StarSend", T::Flag, 0, 1, 0, TROV_SLOT(X, starSend)},
    {"StarRewardGold", T::Integer, 0, kU32, 0, TROV_SLOT(X, starRewardGold)},
    {"StarMax", T::Integer, 0, kU32, 0, TROV_SLOT(X, starMax)},
    {"StarAcquired", T::Integer, 0, kU32, 0, TROV_SLOT(X, starAcquired)},
};

const TrovField<TrovBeadData> kBeadDataFields[] = {
    {"Bead_SelectedIndex", T::Integer, 0, kTrovBeadCount - 1, 0, TROV_SLOT(TrovBeadData, selectedIndex)},
};

using B = TrovBeadEntry;
// Bead_Signal alone here accepts negative values, down to INT32_MIN.
const TrovField<B> kBeadEntryFields[] = {
    {"Bead_Acquired", T::Flag, 0, 1, 0, TROV_SLOT(B, acquired)},
    {"Bead_DidUsed", T::Flag, 0, 1, 0, TROV_SLOT(B, didUsed)},
    {"Bead_Signal", T::Integer, kI32Min, kI32, 0, TROV_SLOT(B, signal)},
};

const TrovField<TrovIngredientData> kIngredientDataFields[] = {
    {"Ingredient_SelectedIndex", T::Integer, 0, kTrovIngredientCount - 1, 0,
     TROV_SLOT(TrovIngredientData, selectedIndex)},
};

using I = TrovIngredientEntry;
const TrovField<I> kIngredientEntryFields[] = {
    {"Name", T::Text, 0, 0, 0, TROV_SLOT(I, name)},
    {"DidAcquired", T::Flag, 0, 1, 0, TROV_SLOT(I, didAcquired)},
    {"DidUsed", T::Flag, 0, 1, 0, TROV_SLOT(I, didUsed)},
    {"Price", T::Integer, 0, kI32, 0, TROV_SLOT(I, price)},
    {"AddingHeight", T::Integer, 0, kI32, 0, TROV_SLOT(I, addingHeight)},
};

#undef TROV_SLOT
#undef TROV_SLOT_AT

// Typed, range-checked reads from the archive's top level or from a
// dictionary inside it.
class Source {
 public:
  // Exactly one of the two pointers is set; a dictionary source takes precedence in every
  // accessor.
  explicit Source(KeyedUnarchiver& u) : u_(&u) {}
  explicit Source(const Dictionary* d) : d_(d) {}

  // A dictionary gives only a Number stored under the key. The archive is tried first for an
  // inline number, then for a decoded object that is a Number; a missing key gives nullptr without
  // decoding.
  const Number* number(std::string_view key) const {
    if (d_) return d_->get<Number>(key);
    if (const Number* n = u_->inlineNumberForKey(key)) return n;
    if (!u_->containsValueForKey(key)) return nullptr;
    return dynamic_cast<const Number*>(u_->decodeObjectForKey(key));
  }
  Object* object(std::string_view key) const {
    if (d_) return d_->objectForKey(key);
    // Inline numbers are refused here, so a numeric key never reads as text or a list.
    if (!u_->containsValueForKey(key) || u_->inlineNumberForKey(key)) return nullptr;
    return u_->decodeObjectForKey(key);
  }

  std::optional<bool> flag(std::string_view key) const {
    // Any stored Number is taken as a flag; there is no range check.
    const Number* n = number(key);
    if (!n) return std::nullopt;
    return n->boolValue();
  }
  std::optional<int64_t> integer(std::string_view key, int64_t min, int64_t max) const {
    const Number* n = number(key);
    if (!n) return std::nullopt;
    int64_t v;
    // A real is taken only when finite, whole and in range: 3.0 reads as 3, while 3.5 or NaN keep
    // the default.
    if (n->isReal()) {
      double d = n->doubleValue();
      if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max))
        return std::nullopt;
      v = static_cast<int64_t>(d);
    } else if (n->kind() == Number::Kind::UInt && n->unsignedLongLongValue() > uint64_t(INT64_MAX)) {
      return std::nullopt;
    } else {
      v = n->longLongValue();
    }
    // The bounds arrive already converted by read's whole, e.g. kU32 as 4294967295.
    if (v < min || v > max) return std::nullopt;
    return v;
  }
  // Out-of-range counts are brought into the range.
  std::optional<int64_t> count(std::string_view key, int64_t min, int64_t max) const {
    const Number* n = number(key);
    if (!n) return std::nullopt;
    if (n->isReal()) {
      double d = n->doubleValue();
      if (!std::isfinite(d)) return std::nullopt;
      // Reals are clamped, then truncated. With bounds 0 and 8, 9.7 reads as 8 and -2.5 as 0; only
      // infinite or NaN values are refused.
      return static_cast<int64_t>(std::clamp(d, static_cast<double>(min), static_cast<double>(max)));
    }
    if (n->kind() == Number::Kind::UInt)
      return static_cast<int64_t>(std::min<uint64_t>(n->unsignedLongLongValue(), static_cast<uint64_t>(max)));
    return std::clamp(n->longLongValue(), min, max);
  }
  std::optional<double> real(std::string_view key, double min, double max) const {
    const Number* n = number(key);
    if (!n) return std::nullopt;
    double d = n->doubleValue();
    // Reals outside the bounds are refused, not clamped; a Float field is checked as a double
    // before assign narrows it.
    if (!std::isfinite(d) || d < min || d > max) return std::nullopt;
    return d;
  }
  std::optional<std::string> text(std::string_view key) const {
    // Only a String object counts; a number or other object under the key reads as missing.
    auto* s = dynamic_cast<String*>(object(key));
    if (!s) return std::nullopt;
    return s->str();
  }
  // One whose check fails reads as 0, as an edit should.
  std::optional<int64_t> scrambled(std::string_view key, int64_t min, int64_t max) const {
    auto* s = dynamic_cast<String*>(object(key));
    if (!s) return std::nullopt;
    const int64_t v = TrovDataManager::unscrambleNumber(s->str());
    // The decoded number is range-checked like an integer, so an out-of-range decode keeps the
    // default.
    if (v < min || v > max) return std::nullopt;
    return v;
  }

 private:
  KeyedUnarchiver* u_ = nullptr;
  const Dictionary* d_ = nullptr;
};

// Stores a value of the field's kind into its slot.
void assign(const TrovFieldSlot& slot, const TrovFieldValue& value) {
  // The visitor matches on the slot's pointer type. A string slot accepts only a string value;
  // numeric slots accept a bool, integer or real through static_cast, and a string value for a
  // numeric slot is dropped. Source's range checks keep the cast in range, e.g. an Integer read of
  // 7 into a uint32_t member.
  std::visit(
      [&](auto* p) {
        using V = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<V, std::string>) {
          if (auto* s = std::get_if<std::string>(&value)) *p = *s;
        } else if (auto* b = std::get_if<bool>(&value)) {
          *p = static_cast<V>(*b);
        } else if (auto* i = std::get_if<int64_t>(&value)) {
          *p = static_cast<V>(*i);
        } else if (auto* d = std::get_if<double>(&value)) {
          *p = static_cast<V>(*d);
        }
      },
      slot);
}

template <class Record>
std::optional<TrovFieldValue> read(const TrovField<Record>& f, const Source& source, const std::string& key) {
  // Whole-number kinds take the bounds as integers; a real field's bounds
  // (FLT_MAX for the version) do not fit one and are compared as reals.
  auto whole = [](double b) -> int64_t {
    // Casting a double of 2^63 or more to int64_t is undefined, so such bounds saturate instead.
    if (b >= 0x1p63) return INT64_MAX;
    if (b <= -0x1p63) return INT64_MIN;
    return static_cast<int64_t>(b);
  };
  const int64_t min = whole(f.min), max = whole(f.max);
  // Moves each accessor's optional into the matching variant alternative; an empty optional stays
  // empty.
  auto widen = [](auto v) -> std::optional<TrovFieldValue> {
    if (!v) return std::nullopt;
    return TrovFieldValue(*v);
  };
  switch (f.type) {
    case T::Flag: return widen(source.flag(key));
    case T::Integer: return widen(source.integer(key, min, max));
    case T::Count: return widen(source.count(key, min, max));
    case T::Float:
    case T::Double: return widen(source.real(key, f.min, f.max));
    case T::Text: return widen(source.text(key));
    case T::Scrambled: return widen(source.scrambled(key, min, max));
  }
  // Reached only for a type value outside the enum.
  return std::nullopt;
}

template <class Record>
void readAll(TrovFieldTable<Record> table, const Source& source, Record& record) {
  for (const TrovField<Record>& f : table) {
    // A repeat of 0 still makes one pass, with index 0 and the bare key. A field that fails to
    // read is skipped, so its slot keeps the value it had.
    for (size_t i = 0; i < std::max<size_t>(f.repeat, 1); ++i) {
      if (auto v = read(f, source, trovFieldKey(f, i))) assign(f.slot(record, i), *v);
    }
  }
}

// Flags count as 0 or 1; reals and text give 0.
int64_t wholeValue(const TrovFieldValue& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* b = std::get_if<bool>(&v)) return *b;
  return 0;
}

String* scrambledText(const TrovFieldValue& v) {
  // The value is clamped into uint32_t before scrambling: -5 is written as 0.
  return TrovDataManager::encryptToStringWithNumber(
      static_cast<uint32_t>(std::clamp<int64_t>(wholeValue(v), 0, UINT32_MAX)));
}

}  // namespace

// Each span covers its whole static array, so a row added to a table needs no other change here.
TrovFieldTable<TrovGameData> trovGameDataFields() { return kGameFields; }
TrovFieldTable<TrovStoryData> trovStoryDataFields() { return kStoryDataFields; }
TrovFieldTable<TrovStoryEntry> trovStoryEntryFields() { return kStoryEntryFields; }
TrovFieldTable<TrovExStoryEntry> trovExStoryEntryFields() { return kExStoryEntryFields; }
TrovFieldTable<TrovBeadData> trovBeadDataFields() { return kBeadDataFields; }
TrovFieldTable<TrovBeadEntry> trovBeadEntryFields() { return kBeadEntryFields; }
TrovFieldTable<TrovIngredientData> trovIngredientDataFields() { return kIngredientDataFields; }
TrovFieldTable<TrovIngredientEntry> trovIngredientEntryFields() { return kIngredientEntryFields; }

Array* trovDecodedList(KeyedUnarchiver& coder, const char* key) {
  // A missing key, an inline number or an object that is not an Array all give nullptr.
  return dynamic_cast<Array*>(Source(coder).object(key));
}

void trovEncodeList(Coder& coder, Array* list, const char* key) { coder.encodeObject(list, key); }

template <class Record>
TrovFieldValue trovFieldValue(const TrovField<Record>& field, const Record& record, size_t index) {
  // The slot is only read here.
  const TrovFieldSlot slot = field.slot(const_cast<Record&>(record), index);
  return std::visit(
      [](auto* p) -> TrovFieldValue {
        using V = std::remove_pointer_t<decltype(p)>;
        // bool and string come back as they are; float and double widen to double, and every
        // integer member to int64_t.
        if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, bool>) return *p;
        else if constexpr (std::is_floating_point_v<V>) return static_cast<double>(*p);
        else return static_cast<int64_t>(*p);
      },
      slot);
}

template <class Record>
void trovReadFields(TrovFieldTable<Record> table, KeyedUnarchiver& coder, Record& record) {
  readAll(table, Source(coder), record);
}

template <class Record>
void trovReadFields(TrovFieldTable<Record> table, const Dictionary* dictionary, Record& record) {
  // A null dictionary, such as a list element that is not one, leaves every default.
  if (dictionary) readAll(table, Source(dictionary), record);
}

// Every field is written, each repeated entry under its own key. std::get relies on the field type
// agreeing with the slot's type (Flag with bool, Float or Double with a real member, Text with a
// string); a mismatch throws std::bad_variant_access.
template <class Record>
void trovWriteFields(TrovFieldTable<Record> table, const Record& record, Coder& c, const TrovScrambler& scramble) {
  for (const TrovField<Record>& f : table) {
    for (size_t i = 0; i < std::max<size_t>(f.repeat, 1); ++i) {
      const std::string key = trovFieldKey(f, i);
      const TrovFieldValue v = trovFieldValue(f, record, i);
      switch (f.type) {
        case T::Flag: c.encodeBool(std::get<bool>(v), key); break;
        case T::Integer:
        case T::Count: c.encodeInt64(wholeValue(v), key); break;
        case T::Float: c.encodeFloat(static_cast<float>(std::get<double>(v)), key); break;
        case T::Double: c.encodeDouble(std::get<double>(v), key); break;
        case T::Text: c.encodeObject(String::string(std::get<std::string>(v)), key); break;
        case T::Scrambled:
          // A given scrambler is used; otherwise scrambledText's shared one. Either way the value
          // is first clamped into uint32_t.
          c.encodeObject(scramble ? scramble(static_cast<uint32_t>(std::clamp<int64_t>(wholeValue(v), 0, UINT32_MAX)))
                                  : scrambledText(v),
                         key);
          break;
      }
    }
  }
}

template <class Record>
Dictionary* trovFieldsDictionary(TrovFieldTable<Record> table, const Record& record) {
  Dictionary* d = Dictionary::dictionary();
  for (const TrovField<Record>& f : table) {
    for (size_t i = 0; i < std::max<size_t>(f.repeat, 1); ++i) {
      const TrovFieldValue v = trovFieldValue(f, record, i);
      Object* o = nullptr;
      switch (f.type) {
        case T::Flag: o = Number::numberWithBool(std::get<bool>(v)); break;
        case T::Integer:
        case T::Count: o = Number::numberWithInt(wholeValue(v)); break;
        case T::Float: o = Number::numberWithFloat(static_cast<float>(std::get<double>(v))); break;
        case T::Double: o = Number::numberWithDouble(std::get<double>(v)); break;
        case T::Text: o = String::string(std::get<std::string>(v)); break;
        // Scrambled values here always use the shared scrambler, as this function takes no
        // scrambler.
        case T::Scrambled: o = scrambledText(v); break;
      }
      d->setObject(o, trovFieldKey(f, i));
    }
  }
  return d;
}

// The template bodies live only in this file, so each record type must be instantiated here; a
// record without a line fails to link.
#define TROV_RECORD(Record)                                                                \
  template TrovFieldValue trovFieldValue(const TrovField<Record>&, const Record&, size_t); \
  template void trovReadFields(TrovFieldTable<Record>, KeyedUnarchiver&, Record&);         \
  template void trovReadFields(TrovFieldTable<Record>, const Dictionary*, Record&);        \
  template void trovWriteFields(TrovFieldTable<Record>, const Record&, Coder&, const TrovScrambler&); \
  template Dictionary* trovFieldsDictionary(TrovFieldTable<Record>, const Record&);
TROV_RECORD(TrovGameData)
TROV_RECORD(TrovStoryData)
TROV_RECORD(TrovStoryEntry)
TROV_RECORD(TrovExStoryEntry)
TROV_RECORD(TrovBeadData)
TROV_RECORD(TrovBeadEntry)
TROV_RECORD(TrovIngredientData)
TROV_RECORD(TrovIngredientEntry)
#undef TROV_RECORD

}  // namespace cb
