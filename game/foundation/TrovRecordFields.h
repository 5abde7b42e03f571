// The saved records' fields, each written once: its key, how it is stored,
// the range a stored value must keep to be taken, and where it lives in the
// record. Loading, saving and the save tool's dump all read these tables; a
// field's default is its value in the record's default table.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>

#include "game/foundation/TrovData.h"
#include "platform/foundation/Collections.h"

namespace cb {

class Coder;
class KeyedUnarchiver;

enum class TrovFieldType {
  Flag,       // a boolean
  Integer,    // a whole number; outside the range it reads as the default
  Count,      // a whole number brought into the range
  Float,      // a 32-bit real; outside the range it reads as the default
  Double,     // a 64-bit real; outside the range it reads as the default
  Text,       // a string
  Scrambled,  // a number kept as a scrambled string; a failed check reads as 0
};

// The member a field is kept in.
using TrovFieldSlot = std::variant<bool*, uint32_t*, int32_t*, float*, double*, std::string*>;
// A field's value as it is saved or shown (numbers widened).
using TrovFieldValue = std::variant<bool, int64_t, double, std::string>;

template <class Record>
struct TrovField {
  const char* key;  // for a repeated field, entry i is stored under key + i
  TrovFieldType type;
  double min, max;  // the accepted range of numbers
  size_t repeat;    // 0: one value; n: entries 0 to n - 1
  TrovFieldSlot (*slot)(Record& record, size_t index);
};

template <class Record>
using TrovFieldTable = std::span<const TrovField<Record>>;

// The keys of the lists of entries in the archive.
inline constexpr const char* kTrovStoryListKey = "Story";
inline constexpr const char* kTrovExStoryListKey = "ExStory";
inline constexpr const char* kTrovBeadListKey = "Bead";
inline constexpr const char* kTrovIngredientListKey = "Ingredient";

// One table per record, in the archive's order.
TrovFieldTable<TrovGameData> trovGameDataFields();
TrovFieldTable<TrovStoryData> trovStoryDataFields();
TrovFieldTable<TrovStoryEntry> trovStoryEntryFields();
TrovFieldTable<TrovExStoryEntry> trovExStoryEntryFields();
TrovFieldTable<TrovBeadData> trovBeadDataFields();
TrovFieldTable<TrovBeadEntry> trovBeadEntryFields();
TrovFieldTable<TrovIngredientData> trovIngredientDataFields();
TrovFieldTable<TrovIngredientEntry> trovIngredientEntryFields();

// The key of entry `index` of a field.
template <class Record>
std::string trovFieldKey(const TrovField<Record>& field, size_t index) {
  return field.repeat ? field.key + std::to_string(index) : std::string(field.key);
}

// The value of entry `index` of a field.
template <class Record>
TrovFieldValue trovFieldValue(const TrovField<Record>& field, const Record& record, size_t index);

// Reads every field of the table into `record`, which holds the defaults:
// what is missing, of another type or out of range keeps its default.
template <class Record>
void trovReadFields(TrovFieldTable<Record> table, KeyedUnarchiver& coder, Record& record);
template <class Record>
void trovReadFields(TrovFieldTable<Record> table, const Dictionary* dictionary, Record& record);

// Writes every field of the table at the archive's top level, or into a new
// (autoreleased) dictionary. `scramble` writes a scrambled number (the
// save's own stream of salts); without it the game's shared one is used.
using TrovScrambler = std::function<String*(uint32_t)>;
template <class Record>
void trovWriteFields(TrovFieldTable<Record> table, const Record& record, Coder& coder,
                     const TrovScrambler& scramble = nullptr);
template <class Record>
Dictionary* trovFieldsDictionary(TrovFieldTable<Record> table, const Record& record);

// The array under `key` at the archive's top level, or nullptr.
Array* trovDecodedList(KeyedUnarchiver& coder, const char* key);
void trovEncodeList(Coder& coder, Array* list, const char* key);

// A record's list of entries: each dictionary of the list under `key` read
// into the entry of its index; entries that are not dictionaries keep their
// defaults.
template <class Entry, size_t N>
void trovReadEntries(KeyedUnarchiver& coder, const char* key, TrovFieldTable<Entry> table,
                     std::array<Entry, N>& entries) {
  Array* list = trovDecodedList(coder, key);
  for (size_t i = 0; list && i < N && i < list->count(); ++i)
    trovReadFields(table, dynamic_cast<Dictionary*>(list->objectAtIndex(i)), entries[i]);
}

template <class Entry, size_t N>
void trovWriteEntries(Coder& coder, const char* key, TrovFieldTable<Entry> table, const std::array<Entry, N>& entries) {
  Array* list = Array::arrayWithCapacity(N);
  for (const Entry& e : entries) list->addObject(trovFieldsDictionary(table, e));
  trovEncodeList(coder, list, key);
}

}  // namespace cb
