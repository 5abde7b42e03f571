// Loaded ELF images of the process: each parsed once when it is added (its
// text range, build id and function symbols copied into our own memory), so
// that naming an address at crash time reads nothing but prepared data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analytics/crash/AsyncSupport.h"

namespace cb {

struct ltcrash_symbol_entry {
  uint64_t value;     // relative to the image's load bias
  uint32_t name_offset;
};

struct ltcrash_elf_image {
  ltcrash_task_t task = 0;
  uint64_t header_address = 0;  // where the ELF header is mapped
  uint64_t slide = 0;           // load bias: runtime address minus link-time address
  char* name = nullptr;         // owned
  uint32_t cpu_type = 0;
  uint32_t cpu_subtype = 0;
  bool is_64 = false;
  uint64_t text_size = 0;       // from the header to the end of the last executable segment
  uint8_t uuid[64] = {};        // the build id, when the image has one
  uint32_t uuid_length = 0;
  ltcrash_symbol_entry* symbols = nullptr;  // owned, sorted by value
  uint32_t symbol_count = 0;
  char* strings = nullptr;  // owned
  size_t strings_size = 0;
  // Set for images found at crash time (name borrowed from the loader, no
  // copied symbols): the run-time address of their dynamic section, whose
  // symbols are then searched where they lie.
  uint64_t dynamic_in_place = 0;
};

// Parses the image whose ELF header is mapped at header_address (set-up time).
int ltcrash_elf_image_init(ltcrash_elf_image* image, ltcrash_task_t task, const char* name, uint64_t header_address);
void ltcrash_elf_image_free(ltcrash_elf_image* image);
bool ltcrash_elf_image_contains(const ltcrash_elf_image* image, uint64_t address);
// Reads the function symbols of the image's file (.symtab) as well; used for the executable.
int ltcrash_elf_image_load_file_symbols(ltcrash_elf_image* image, const char* path);

// Async-safe lookup: the nearest function symbol at or below address.
using ltcrash_symbol_callback = void (*)(uint64_t address, const char* name, void* context);
int ltcrash_symtab_lookup_address(const ltcrash_elf_image* image, uint64_t address, ltcrash_symbol_callback callback,
                                  void* context);
int ltcrash_symtab_lookup_name(const ltcrash_elf_image* image, const char* name, uint64_t* address);

// Symbolication strategy bits.
inline constexpr uint32_t LTCRASH_SYMBOL_STRATEGY_SYMBOL_TABLE = 1;
inline constexpr uint32_t LTCRASH_SYMBOL_STRATEGY_OBJC = 2;

struct ltcrash_symbol_result {
  char name[256];
  bool found;
  uint64_t address;
};

// Async-safe. Bit 0: the image's symbols; bit 1 (class metadata) has no
// source in ELF images and finds nothing.
int ltcrash_symbolicate_address(const ltcrash_elf_image* image, uint32_t strategy, uint64_t address,
                                ltcrash_symbol_callback callback, void* context);

struct ltcrash_image_list {
  ltcrash_task_t task = 0;
  ltcrash_async_list<ltcrash_elf_image*>* list = nullptr;
  // Images loaded since the last sync, found at crash time (see
  // ltcrash_image_list_add_late_images); storage made at init.
  ltcrash_elf_image* late = nullptr;
  size_t late_count = 0;
  size_t late_capacity = 0;
};

void ltcrash_image_list_init(ltcrash_image_list* list, ltcrash_task_t task);
void ltcrash_image_list_free(ltcrash_image_list* list);
// With file_symbols, the function symbols of the file at name are read too.
bool ltcrash_image_list_append(ltcrash_image_list* list, uint64_t header_address, const char* name,
                               bool file_symbols = false);
void ltcrash_image_list_remove(ltcrash_image_list* list, uint64_t header_address);
void ltcrash_image_list_set_reading(ltcrash_image_list* list, bool reading);
ltcrash_async_list<ltcrash_elf_image*>::node* ltcrash_image_list_next(ltcrash_image_list* list,
                                                                      ltcrash_async_list<ltcrash_elf_image*>::node* current);
// The first image holding address (late images included); the caller holds the reader mark.
ltcrash_elf_image* ltcrash_image_list_image_for_address(ltcrash_image_list* list, uint64_t address);

// Async-safe: looks for images the loader has that the list lacks (libraries
// opened after the last sync, like a GL driver loaded when the surface is
// made) by walking the loader's list of loaded objects with plain reads, and
// records them as late images: name, range, build id and dynamic symbols read
// in place. Nothing is allocated. Returns how many were found.
size_t ltcrash_image_list_add_late_images(ltcrash_image_list* list);

// Whether address lies in the code of some image of the list (marks the list itself).
bool ltcrash_address_in_code(ltcrash_image_list* list, uint64_t address);

// Brings the list in line with the loader's images (dl_iterate_phdr): adds
// new ones, removes unloaded ones. Not async-safe.
void ltcrash_image_list_sync(ltcrash_image_list* list);

// The process-wide list, filled on first use.
ltcrash_image_list* ltcrash_shared_image_list();

}  // namespace cb
