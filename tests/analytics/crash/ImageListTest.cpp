/*
 * Exercises the list of ELF images loaded in this process and symbol lookup inside them, using a
 * function defined here as the known address. imageOf wraps each lookup in the shared list between
 * set_reading true and false. The tests check the executable's entry and its build id, find the
 * function by address and by name, cover each not-found path, reject memory that is not an ELF
 * header, and append to and remove from a private list.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "analytics/crash/ImageList.h"
#include "analytics/crash/ThreadState.h"

// extern "C" keeps the symbol name unmangled, and noinline keeps an out-of-line body at a fixed
// address, so the lookups can compare against both.
extern "C" __attribute__((noinline)) int image_test_known_function(int x) { return x * 7 + 3; }

namespace cb {
namespace {

// Holds what the symbolication callback reported. name stays empty if the callback never runs.
struct Found {
  uint64_t address = 0;
  std::string name;
};

// Callback for ltcrash_symbolicate_address. context is the Found passed with the call.
void keep(uint64_t address, const char* name, void* context) {
  auto* f = static_cast<Found*>(context);
  f->address = address;
  f->name = name;
}

// The shared list is marked as being read only for the duration of the lookup.
const ltcrash_elf_image* imageOf(uint64_t address) {
  ltcrash_image_list* list = ltcrash_shared_image_list();
  ltcrash_image_list_set_reading(list, true);
  const ltcrash_elf_image* image = ltcrash_image_list_image_for_address(list, address);
  ltcrash_image_list_set_reading(list, false);
  return image;
}

TEST(ImageList, ExecutableIsListedWithItsBuildId) {
  uint64_t fn = reinterpret_cast<uintptr_t>(&image_test_known_function);
  const ltcrash_elf_image* image = imageOf(fn);
  ASSERT_NE(image, nullptr);
  char exe[PATH_MAX];
  // realpath resolves /proc/self/exe to the canonical path, and the image's recorded name must
  // equal that path exactly.
  ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
  EXPECT_STREQ(image->name, exe);
  EXPECT_EQ(image->uuid_length, 20u);  // GNU build id
  EXPECT_EQ(image->cpu_type, ltcrash_native_cpu_type());
  // Containment is half-open: the header address is inside, and header + text_size is the first
  // address outside.
  EXPECT_TRUE(ltcrash_elf_image_contains(image, image->header_address));
  EXPECT_FALSE(ltcrash_elf_image_contains(image, image->header_address + image->text_size));
}

TEST(Symbolication, KnownFunctionOfThisProgram) {
  uint64_t fn = reinterpret_cast<uintptr_t>(&image_test_known_function);
  const ltcrash_elf_image* image = imageOf(fn);
  ASSERT_NE(image, nullptr);
  Found found;
  // fn + 5 lies inside the function's body. The nearest symbol at or below it is the function, and
  // the callback reports the symbol's start fn, not the queried address.
  EXPECT_EQ(ltcrash_symbolicate_address(image, LTCRASH_SYMBOL_STRATEGY_SYMBOL_TABLE, fn + 5, keep, &found),
            LTCRASH_ESUCCESS);
  EXPECT_EQ(found.name, "image_test_known_function");
  EXPECT_EQ(found.address, fn);
  // Exactly at the start gives the same symbol.
  Found atStart;
  ltcrash_symbolicate_address(image, LTCRASH_SYMBOL_STRATEGY_SYMBOL_TABLE, fn, keep, &atStart);
  EXPECT_EQ(atStart.name, "image_test_known_function");
  uint64_t byName = 0;
  // The reverse lookup by name must give the same address the image list maps to the function.
  EXPECT_EQ(ltcrash_symtab_lookup_name(image, "image_test_known_function", &byName), LTCRASH_ESUCCESS);
  EXPECT_EQ(byName, fn);
}

TEST(Symbolication, NothingFoundGivesNotFound) {
  uint64_t fn = reinterpret_cast<uintptr_t>(&image_test_known_function);
  const ltcrash_elf_image* image = imageOf(fn);
  ASSERT_NE(image, nullptr);
  Found found;
  // Strategy 0 ends in not found even at the function's own start, and the callback is not called.
  EXPECT_EQ(ltcrash_symbolicate_address(image, 0, fn, keep, &found), LTCRASH_ENOTFOUND);
  // Class metadata does not exist in ELF images.
  EXPECT_EQ(ltcrash_symbolicate_address(image, LTCRASH_SYMBOL_STRATEGY_OBJC, fn, keep, &found), LTCRASH_ENOTFOUND);
  EXPECT_EQ(ltcrash_symbolicate_address(image, 1, image->slide, keep, &found), LTCRASH_ENOTFOUND);  // below every symbol
  // The callback never ran in the three not-found calls above, so name is still empty.
  EXPECT_TRUE(found.name.empty());
  uint64_t byName = 0;
  EXPECT_EQ(ltcrash_symtab_lookup_name(image, "no_such_function_anywhere", &byName), LTCRASH_ENOTFOUND);
}

TEST(ImageList, RefusesMemoryThatIsNoImage) {
  // A static buffer is readable memory that does not start with an ELF header, so init fails with
  // EINVAL. The unmapped address 0x10 fails with EINTERNAL instead.
  static const char notAnImage[64] = "certainly not an ELF header";
  ltcrash_elf_image image;
  EXPECT_EQ(ltcrash_elf_image_init(&image, ltcrash_task_self(), "fake", reinterpret_cast<uintptr_t>(notAnImage)),
            LTCRASH_EINVAL);
  EXPECT_EQ(image.name, nullptr);  // nothing left behind
  EXPECT_EQ(ltcrash_elf_image_init(&image, ltcrash_task_self(), "unmapped", 0x10), LTCRASH_EINTERNAL);
}

TEST(ImageList, AppendAndRemoveByHeader) {
  uint64_t header = imageOf(reinterpret_cast<uintptr_t>(&image_test_known_function))->header_address;
  ltcrash_image_list list;
  // A private list, separate from the shared one, so appending and removing here leave the shared
  // list untouched.
  ltcrash_image_list_init(&list, ltcrash_task_self());
  EXPECT_TRUE(ltcrash_image_list_append(&list, header, "copy"));
  // The append fails at the unreadable address and adds no entry, so the list below holds only the
  // copy.
  EXPECT_FALSE(ltcrash_image_list_append(&list, 0x10, "bad"));  // dropped
  ltcrash_image_list_set_reading(&list, true);
  ASSERT_NE(ltcrash_image_list_next(&list, nullptr), nullptr);
  // The entry after the first is null, which shows the list holds exactly one image.
  EXPECT_EQ(ltcrash_image_list_next(&list, ltcrash_image_list_next(&list, nullptr)), nullptr);
  ltcrash_image_list_set_reading(&list, false);
  // Removal is keyed by header address. Afterwards the first call to next already gives null.
  ltcrash_image_list_remove(&list, header);
  EXPECT_EQ(ltcrash_image_list_next(&list, nullptr), nullptr);
  ltcrash_image_list_free(&list);
}

}  // namespace
}  // namespace cb
