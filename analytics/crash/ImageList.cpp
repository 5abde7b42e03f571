/*
 * Keeps a list of a task's loaded ELF images, each with its header address, slide, executable
 * extent, GNU build id and a function symbol table sorted by link-time value, and maps addresses
 * to those images and symbols. Images are built from the task's memory: program headers give the
 * slide and text size, and the dynamic section gives the symbols (counted through DT_HASH or
 * DT_GNU_HASH); the program also takes the section symbol table from its file on disk.
 * ltcrash_image_list_sync keeps the shared list in step with dl_iterate_phdr, and readers mark
 * each walk with set_reading. At crash time, ltcrash_image_list_add_late_images walks the loader's
 * own list into a preallocated array, and symbols for those images are read in place, one entry at
 * a time.
 */
#include "analytics/crash/ImageList.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "analytics/crash/ThreadState.h"

namespace cb {

namespace {

// Collects unsorted entries plus one packed string table; each entry's second field is the offset
// of its name in strings, and every name stored is followed by a NUL.
struct SymbolBuilder {
  std::vector<ltcrash_symbol_entry> entries;
  std::string strings;

  // maxLength is the number of bytes left in the source table after name, so a length equal to it
  // means the name has no NUL inside the table. Example: a name at offset 10 of a 16-byte table
  // gets maxLength 6.
  void add(uint64_t value, const char* name, size_t maxLength) {
    size_t len = strnlen(name, maxLength);
    if (len == 0 || len == maxLength) return;  // unnamed, or not terminated in its table
    entries.push_back({value, static_cast<uint32_t>(strings.size())});
    strings.append(name, len);
    strings.push_back('\0');
  }
};

// Only defined function and indirect-function symbols with a nonzero value pass, so imports and
// data objects never become lookup results.
bool wanted_symbol(unsigned char info, uint16_t shndx, uint64_t value) {
  int type = ELF64_ST_TYPE(info);
  return (type == STT_FUNC || type == STT_GNU_IFUNC) && shndx != SHN_UNDEF && value != 0;
}

// Unknown machines give 0.
uint32_t cpu_type_of(uint16_t machine) {
  switch (machine) {
    case EM_X86_64: return LTCRASH_CPU_X86_64;
    case EM_386: return LTCRASH_CPU_X86;
    case EM_AARCH64: return LTCRASH_CPU_ARM64;
    case EM_ARM: return LTCRASH_CPU_ARM;
    default: return 0;
  }
}

// Any other value, including the 0 for an unknown machine, gets the ARM64 subtype.
uint32_t cpu_subtype_of(uint32_t cpu) {
  switch (cpu) {
    case LTCRASH_CPU_X86_64:
    case LTCRASH_CPU_X86: return LTCRASH_CPU_SUBTYPE_X86_ALL;
    case LTCRASH_CPU_ARM: return LTCRASH_CPU_SUBTYPE_ARMV7;
    default: return LTCRASH_CPU_SUBTYPE_ARM64_ALL;
  }
}

// The vector is sized to count before reading, so after a failed read it still holds count
// elements whose contents are not meaningful; a zero count succeeds without reading.
template <class T>
bool read_vec(ltcrash_task_t task, uint64_t address, size_t count, std::vector<T>* out) {
  out->resize(count);
  if (count == 0) return true;
  return ltcrash_task_memcpy(task, address, out->data(), count * sizeof(T)) == LTCRASH_ESUCCESS;
}

// The dynamic symbol count: DT_HASH's chain count, or the end of the last
// DT_GNU_HASH chain.
uint64_t dynamic_symbol_count(ltcrash_task_t task, uint64_t hash, uint64_t gnu_hash) {
  // DT_HASH starts with nbucket then nchain, and nchain equals the number of dynamic symbols.
  if (hash) {
    uint32_t words[2];
    if (ltcrash_task_memcpy(task, hash, words, sizeof words) == LTCRASH_ESUCCESS) return words[1];
  }
  if (!gnu_hash) return 0;
  uint32_t header[4];  // buckets, first symbol, bloom words, bloom shift
  if (ltcrash_task_memcpy(task, gnu_hash, header, sizeof header) != LTCRASH_ESUCCESS) return 0;
  // The bloom filter holds header[2] words of address size after the 16-byte header. Example: on a
  // 64-bit process with 4 bloom words, buckets start at gnu_hash + 48.
  uint64_t buckets_at = gnu_hash + 16 + static_cast<uint64_t>(header[2]) * sizeof(ElfW(Addr));
  std::vector<uint32_t> buckets;
  // The bucket count is capped at 2^24 before it sizes an allocation.
  if (header[0] > (1u << 24) || !read_vec(task, buckets_at, header[0], &buckets)) return 0;
  uint32_t last = 0;
  for (uint32_t b : buckets) last = std::max(last, b);
  // Each bucket holds the first symbol index of its chain, so the largest one opens the last
  // chain; if every bucket lies below symoffset (header[1]), no symbol is hashed and symoffset
  // itself is the count.
  if (last < header[1]) return header[1];
  uint64_t chains_at = buckets_at + static_cast<uint64_t>(header[0]) * 4;
  // Chain words are indexed from symoffset and a set low bit marks the last symbol of a chain.
  // Example: symoffset 5, last bucket 40, first odd word at index 42 gives a count of 43. Only a
  // failed read ends this walk early, returning 0.
  for (uint32_t i = last;; i++) {
    uint32_t chain;
    if (ltcrash_task_memcpy(task, chains_at + (i - header[1]) * 4ull, &chain, 4) != LTCRASH_ESUCCESS) return 0;
    if (chain & 1) return i + 1ull;
  }
}

// Run-time addresses of the tables plus the string table size; zero means the entry was absent.
struct DynamicTables {
  uint64_t symtab = 0, strtab = 0, strsz = 0, hash = 0, gnu_hash = 0;
};

// The symbol, string and hash tables named by a dynamic section's entries.
DynamicTables dynamic_tables(const ltcrash_elf_image* image, const ElfW(Dyn)* dyn, size_t count) {
  DynamicTables t;
  // Example: with header_address and slide both 0x7f0000000000, a d_ptr of 0x2a0 becomes
  // 0x7f00000002a0, while a d_ptr already at 0x7f00000002a0 is kept.
  auto address = [&](uint64_t v) {
    // The loader rewrites these entries to run-time addresses in writable
    // dynamic sections only; the others still hold link-time addresses.
    return v >= image->header_address ? v : v + image->slide;
  };
  // Stops at DT_NULL or after count entries, whichever comes first.
  for (size_t i = 0; i < count && dyn[i].d_tag != DT_NULL; i++) {
    switch (dyn[i].d_tag) {
      case DT_SYMTAB: t.symtab = address(dyn[i].d_un.d_ptr); break;
      case DT_STRTAB: t.strtab = address(dyn[i].d_un.d_ptr); break;
      case DT_STRSZ: t.strsz = dyn[i].d_un.d_val; break;
      case DT_HASH: t.hash = address(dyn[i].d_un.d_ptr); break;
      case DT_GNU_HASH: t.gnu_hash = address(dyn[i].d_un.d_ptr); break;
      default: break;
    }
  }
  return t;
}

// Reads the whole dynamic array, then the whole symbol and string tables, after capping the
// strings at 64 MiB and the count at 4 Mi symbols. Values are stored as link-time values; lookups
// subtract the slide from the address instead.
void read_dynamic_symbols(ltcrash_elf_image* image, uint64_t dynamic, uint64_t dynamic_size, SymbolBuilder* out) {
  std::vector<ElfW(Dyn)> dyn;
  if (!read_vec(image->task, dynamic, dynamic_size / sizeof(ElfW(Dyn)), &dyn)) return;
  const DynamicTables tables = dynamic_tables(image, dyn.data(), dyn.size());
  const uint64_t symtab = tables.symtab, strtab = tables.strtab, strsz = tables.strsz, hash = tables.hash,
                 gnu_hash = tables.gnu_hash;
  if (!symtab || !strtab || !strsz || strsz > (64u << 20)) return;
  uint64_t count = dynamic_symbol_count(image->task, hash, gnu_hash);
  if (count == 0 || count > (4u << 20)) return;
  std::vector<ElfW(Sym)> syms;
  std::vector<char> strings;
  if (!read_vec(image->task, symtab, count, &syms) || !read_vec(image->task, strtab, strsz, &strings)) return;
  for (const auto& s : syms) {
    // A name offset past the table is skipped; the bytes left after it bound the name in add.
    if (!wanted_symbol(s.st_info, s.st_shndx, s.st_value) || s.st_name >= strsz) continue;
    out->add(s.st_value, strings.data() + s.st_name, strsz - s.st_name);
  }
}

// Merges the image's current symbols after the new ones, sorts stably by value, and replaces the
// image's arrays with fresh malloc'd copies. Duplicates are kept, and among equal values the
// builder's own entries stay ahead of the old ones.
void finish_symbols(ltcrash_elf_image* image, SymbolBuilder* b) {
  // Keep what the image already has.
  for (uint32_t i = 0; i < image->symbol_count; i++)
    b->add(image->symbols[i].value, image->strings + image->symbols[i].name_offset, image->strings_size);
  std::stable_sort(b->entries.begin(), b->entries.end(),
                   [](const ltcrash_symbol_entry& a, const ltcrash_symbol_entry& c) { return a.value < c.value; });
  std::free(image->symbols);
  std::free(image->strings);
  image->symbols = nullptr;
  image->strings = nullptr;
  image->symbol_count = 0;
  image->strings_size = 0;
  // With nothing collected, the image ends with no symbols and zero sizes.
  if (b->entries.empty()) return;
  image->symbols = static_cast<ltcrash_symbol_entry*>(std::malloc(b->entries.size() * sizeof(ltcrash_symbol_entry)));
  image->strings = static_cast<char*>(std::malloc(b->strings.size()));
  // On a failed allocation the image is likewise left with no symbols, since count and size were
  // already zeroed.
  if (!image->symbols || !image->strings) {
    std::free(image->symbols);
    std::free(image->strings);
    image->symbols = nullptr;
    image->strings = nullptr;
    return;
  }
  std::memcpy(image->symbols, b->entries.data(), b->entries.size() * sizeof(ltcrash_symbol_entry));
  std::memcpy(image->strings, b->strings.data(), b->strings.size());
  image->symbol_count = static_cast<uint32_t>(b->entries.size());
  image->strings_size = b->strings.size();
}

// The GNU build id among the notes in data, if there is one.
void parse_build_id(const uint8_t* data, size_t size, ltcrash_elf_image* image) {
  // Each note is a 12-byte header (namesz, descsz, type) followed by name and descriptor, each
  // padded to 4 bytes. Example: namesz 4 and descsz 20 put the descriptor at pos + 16 and the next
  // note at pos + 36.
  size_t pos = 0;
  while (pos + 12 <= size) {
    uint32_t namesz, descsz, type;
    std::memcpy(&namesz, &data[pos], 4);
    std::memcpy(&descsz, &data[pos + 4], 4);
    std::memcpy(&type, &data[pos + 8], 4);
    size_t name_at = pos + 12;
    size_t desc_at = name_at + ((namesz + 3u) & ~3u);
    size_t next = desc_at + ((descsz + 3u) & ~3u);
    // A note that runs past the buffer or whose padded sizes wrap so it does not advance ends the
    // scan.
    if (desc_at > size || next > size || next <= pos) return;
    // The first GNU build id that fits in uuid wins; longer ones are passed over.
    if (type == NT_GNU_BUILD_ID && namesz == 4 && std::memcmp(&data[name_at], "GNU", 4) == 0 && descsz > 0 &&
        descsz <= sizeof image->uuid) {
      std::memcpy(image->uuid, &data[desc_at], descsz);
      image->uuid_length = descsz;
      return;
    }
    pos = next;
  }
}

// Notes segments over 1 MiB are skipped.
void read_build_id(ltcrash_elf_image* image, uint64_t notes, uint64_t size) {
  std::vector<uint8_t> data;
  if (size > (1u << 20) || !read_vec(image->task, notes, size, &data)) return;
  parse_build_id(data.data(), data.size(), image);
}

}  // namespace

namespace {

// ---- Reading an image where it lies, at crash time: plain reads into fixed
// buffers, nothing allocated.

constexpr size_t kMaxLateImages = 32;
// Bounds on the stack buffers used by the crash-time readers: program headers per image, bytes of
// one notes segment, and dynamic entries.
constexpr size_t kMaxInPlaceHeaders = 64;
constexpr size_t kInPlaceNoteBytes = 1024;
constexpr size_t kInPlaceDynamicEntries = 128;

// One fixed-size checked read of a T from the task.
template <typename T>
bool read_one(ltcrash_task_t task, uint64_t address, T* out) {
  return ltcrash_task_memcpy(task, address, out, sizeof(T)) == LTCRASH_ESUCCESS;
}

// Reads dynamic entries one at a time into a stack array until DT_NULL or 128 entries; any failed
// read gives false, as does a missing symbol table, string table or string size.
bool read_in_place_tables(const ltcrash_elf_image* image, DynamicTables* t) {
  ElfW(Dyn) dyn[kInPlaceDynamicEntries];
  size_t count = 0;
  for (; count < kInPlaceDynamicEntries; count++) {
    if (!read_one(image->task, image->dynamic_in_place + count * sizeof(ElfW(Dyn)), &dyn[count])) return false;
    if (dyn[count].d_tag == DT_NULL) break;
  }
  *t = dynamic_tables(image, dyn, count);
  return t->symtab && t->strtab && t->strsz;
}

// The dynamic symbol count as dynamic_symbol_count finds it, bucket by bucket.
uint64_t in_place_symbol_count(ltcrash_task_t task, const DynamicTables& t) {
  uint32_t words[2];
  if (t.hash && ltcrash_task_memcpy(task, t.hash, words, sizeof words) == LTCRASH_ESUCCESS) return words[1];
  if (!t.gnu_hash) return 0;
  uint32_t header[4];
  if (ltcrash_task_memcpy(task, t.gnu_hash, header, sizeof header) != LTCRASH_ESUCCESS || header[0] > (1u << 24))
    return 0;
  uint64_t buckets_at = t.gnu_hash + 16 + static_cast<uint64_t>(header[2]) * sizeof(ElfW(Addr));
  uint32_t last = 0;
  for (uint32_t b = 0; b < header[0]; b++) {
    uint32_t bucket;
    if (!read_one(task, buckets_at + b * 4ull, &bucket)) return 0;
    last = std::max(last, bucket);
  }
  if (last < header[1]) return header[1];
  uint64_t chains_at = buckets_at + static_cast<uint64_t>(header[0]) * 4;
  for (uint32_t i = last; i - last < (4u << 20); i++) {
    uint32_t chain;
    if (!read_one(task, chains_at + (i - header[1]) * 4ull, &chain)) return 0;
    if (chain & 1) return i + 1ull;
  }
  return 0;
}

}  // namespace

// With no sorted table, scans every dynamic symbol straight from the task and keeps the largest
// value not above the target; an address below the slide cannot belong to the image.
static int lookup_dynamic_in_place(const ltcrash_elf_image* image, uint64_t address, ltcrash_symbol_callback callback,
                            void* context) {
  DynamicTables t;
  if (address < image->slide || !read_in_place_tables(image, &t)) return LTCRASH_ENOTFOUND;
  const uint64_t target = address - image->slide;
  // Caps the scan at 4 Mi symbols, the same limit read_dynamic_symbols applies.
  const uint64_t count = std::min<uint64_t>(in_place_symbol_count(image->task, t), 4u << 20);
  bool found = false;
  ElfW(Sym) best = {};
  for (uint64_t i = 0; i < count; i++) {
    ElfW(Sym) sym;
    if (!read_one(image->task, t.symtab + i * sizeof(ElfW(Sym)), &sym)) break;
    if (!wanted_symbol(sym.st_info, sym.st_shndx, sym.st_value) || sym.st_name >= t.strsz) continue;
    // The strict greater-than keeps the first symbol seen among equal values.
    if (sym.st_value <= target && (!found || sym.st_value > best.st_value)) {
      best = sym;
      found = true;
    }
  }
  if (!found) return LTCRASH_ENOTFOUND;
  // Names longer than 255 bytes are cut to fit the stack buffer.
  char name[256];
  const uint64_t length = std::min<uint64_t>(sizeof name - 1, t.strsz - best.st_name);
  if (ltcrash_task_memcpy(image->task, t.strtab + best.st_name, name, length) != LTCRASH_ESUCCESS) {
    // The tail of the table may end a page early: read what is there byte by byte.
    uint64_t n = 0;
    while (n < length && read_one(image->task, t.strtab + best.st_name + n, &name[n])) n++;
    name[n] = 0;
  }
  // Terminates at length in every case; when the byte-by-byte fallback stopped early, name[n] has
  // already ended the string sooner.
  name[length] = 0;
  // An empty name counts as not found.
  if (name[0] == 0) return LTCRASH_ENOTFOUND;
  // Reports the run-time address, link-time value plus slide.
  callback(best.st_value + image->slide, name, context);
  return LTCRASH_ESUCCESS;
}

namespace {

// One image of the loader's list, read where it lies.
bool read_late_image(ltcrash_task_t task, uint64_t bias, char* name, ltcrash_elf_image* out) {
  // Accepts only headers with the ELF magic, this process's word size, the expected header entry
  // size and 1 to 64 program headers, so they fit the stack array.
  ElfW(Ehdr) eh;
  if (!read_one(task, bias, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || eh.e_phentsize != sizeof(ElfW(Phdr)) ||
      eh.e_phnum == 0 || eh.e_phnum > kMaxInPlaceHeaders)
    return false;
  ElfW(Phdr) ph[kMaxInPlaceHeaders];
  if (ltcrash_task_memcpy(task, bias + eh.e_phoff, ph, eh.e_phnum * sizeof(ElfW(Phdr))) != LTCRASH_ESUCCESS) return false;
  *out = ltcrash_elf_image();
  out->task = task;
  // The name pointer is the loader's own string, not a copy, which is why late images are never
  // passed to ltcrash_elf_image_free.
  out->name = name;
  out->is_64 = eh.e_ident[EI_CLASS] == ELFCLASS64;
  out->cpu_type = cpu_type_of(eh.e_machine);
  out->cpu_subtype = cpu_subtype_of(out->cpu_type);
  // For a loader entry bias is the load bias, so the header lies at bias plus the p_vaddr of the
  // segment mapping file offset 0; the check below requires that p_vaddr to be zero.
  bool have_base = false;
  for (size_t i = 0; i < eh.e_phnum; i++)
    if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) {
      out->header_address = bias + ph[i].p_vaddr;
      out->slide = bias;
      have_base = true;
      break;
    }
  if (!have_base || out->header_address != bias) return false;  // the header read above is this image's
  // Example: header at 0x7000 and an executable segment with p_vaddr 0x1000 and memsz 0x3000 end
  // at 0xb000, giving a text size of 0x4000.
  uint64_t text_end = 0;
  for (size_t i = 0; i < eh.e_phnum; i++)
    if (ph[i].p_type == PT_LOAD && (ph[i].p_flags & PF_X)) text_end = std::max<uint64_t>(text_end, bias + ph[i].p_vaddr + ph[i].p_memsz);
  if (text_end <= out->header_address) return false;
  out->text_size = text_end - out->header_address;
  for (size_t i = 0; i < eh.e_phnum; i++) {
    // Only the dynamic section's address is kept; symbol_count stays 0, so lookups for this image
    // go to lookup_dynamic_in_place.
    if (ph[i].p_type == PT_DYNAMIC) out->dynamic_in_place = bias + ph[i].p_vaddr;
    // Notes segments over 1024 bytes are skipped, and none are read once a build id is found.
    if (ph[i].p_type != PT_NOTE || out->uuid_length != 0 || ph[i].p_memsz > kInPlaceNoteBytes) continue;
    uint8_t data[kInPlaceNoteBytes];
    const size_t size = ph[i].p_memsz;
    if (ltcrash_task_memcpy(task, bias + ph[i].p_vaddr, data, size) != LTCRASH_ESUCCESS) continue;
    parse_build_id(data, size, out);
  }
  return true;
}

}  // namespace

// Every failure frees the image's name and returns a code: LTCRASH_ENOMEM for the name copy,
// LTCRASH_EINTERNAL for an unreadable header, LTCRASH_EINVAL for headers that do not describe a
// usable image. A null name is stored as an empty string.
int ltcrash_elf_image_init(ltcrash_elf_image* image, ltcrash_task_t task, const char* name, uint64_t header_address) {
  *image = ltcrash_elf_image();
  image->task = task;
  image->header_address = header_address;
  image->name = strdup(name ? name : "");
  if (!image->name) return LTCRASH_ENOMEM;

  ElfW(Ehdr) eh;
  if (ltcrash_task_memcpy(task, header_address, &eh, sizeof eh) != LTCRASH_ESUCCESS) {
    ltcrash_elf_image_free(image);
    return LTCRASH_EINTERNAL;
  }
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      eh.e_phentsize != sizeof(ElfW(Phdr))) {
    ltcrash_elf_image_free(image);
    return LTCRASH_EINVAL;
  }
  image->is_64 = eh.e_ident[EI_CLASS] == ELFCLASS64;
  image->cpu_type = cpu_type_of(eh.e_machine);
  image->cpu_subtype = cpu_subtype_of(image->cpu_type);

  std::vector<ElfW(Phdr)> ph;
  if (eh.e_phnum == 0 || !read_vec(task, header_address + eh.e_phoff, eh.e_phnum, &ph)) {
    ltcrash_elf_image_free(image);
    return LTCRASH_EINVAL;
  }
  bool have_base = false;
  for (const auto& p : ph)
    if (p.p_type == PT_LOAD && p.p_offset == 0) {
      // Example: a header at 0x7f1000 with p_vaddr 0 gives slide 0x7f1000; a program linked at
      // 0x400000 and loaded there gives slide 0.
      image->slide = header_address - p.p_vaddr;
      have_base = true;
      break;
    }
  uint64_t text_end = 0;
  for (const auto& p : ph)
    if (p.p_type == PT_LOAD && (p.p_flags & PF_X)) text_end = std::max<uint64_t>(text_end, image->slide + p.p_vaddr + p.p_memsz);
  if (!have_base || text_end <= header_address) {
    ltcrash_elf_image_free(image);
    return LTCRASH_EINVAL;
  }
  image->text_size = text_end - header_address;

  SymbolBuilder symbols;
  for (const auto& p : ph) {
    // Notes segments are parsed until a build id is found; every PT_DYNAMIC segment adds its
    // symbols.
    if (p.p_type == PT_NOTE && image->uuid_length == 0) read_build_id(image, image->slide + p.p_vaddr, p.p_memsz);
    if (p.p_type == PT_DYNAMIC) read_dynamic_symbols(image, image->slide + p.p_vaddr, p.p_memsz, &symbols);
  }
  finish_symbols(image, &symbols);
  return LTCRASH_ESUCCESS;
}

// Takes the first SHT_SYMTAB section whose linked string section exists and whose entry size
// matches, and merges its function symbols into the image through finish_symbols, so dynamic
// symbols are kept. Returns LTCRASH_ENOTFOUND when the file cannot be opened or no table is read.
int ltcrash_elf_image_load_file_symbols(ltcrash_elf_image* image, const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LTCRASH_ENOTFOUND;
  // A short read counts as a failure.
  auto pread_all = [fd](void* dest, size_t length, uint64_t offset) {
    return pread(fd, dest, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
  };
  int status = LTCRASH_ENOTFOUND;
  ElfW(Ehdr) eh;
  std::vector<ElfW(Shdr)> sections;
  if (pread_all(&eh, sizeof eh, 0) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_shentsize == sizeof(ElfW(Shdr)) && eh.e_shnum > 0 && eh.e_shnum < 65535) {
    sections.resize(eh.e_shnum);
    // After a failed read the section list is emptied, so the loop below finds nothing.
    if (!pread_all(sections.data(), sections.size() * sizeof(ElfW(Shdr)), eh.e_shoff)) sections.clear();
  }
  for (const auto& sh : sections) {
    if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= sections.size() || sh.sh_entsize != sizeof(ElfW(Sym))) continue;
    const auto& strsec = sections[sh.sh_link];
    // An oversized or unreadable candidate ends the search with break rather than moving on to
    // another section.
    if (sh.sh_size > (256u << 20) || strsec.sh_size > (256u << 20)) break;
    std::vector<ElfW(Sym)> syms(sh.sh_size / sizeof(ElfW(Sym)));
    std::vector<char> strings(strsec.sh_size);
    if (!pread_all(syms.data(), syms.size() * sizeof(ElfW(Sym)), sh.sh_offset) ||
        !pread_all(strings.data(), strings.size(), strsec.sh_offset))
      break;
    SymbolBuilder b;
    for (const auto& s : syms) {
      if (!wanted_symbol(s.st_info, s.st_shndx, s.st_value) || s.st_name >= strings.size()) continue;
      b.add(s.st_value, strings.data() + s.st_name, strings.size() - s.st_name);
    }
    finish_symbols(image, &b);
    status = LTCRASH_ESUCCESS;
    break;
  }
  close(fd);
  return status;
}

// Pointers are nulled, so a second call frees nothing; strings_size is left as it was.
void ltcrash_elf_image_free(ltcrash_elf_image* image) {
  std::free(image->name);
  std::free(image->symbols);
  std::free(image->strings);
  image->name = nullptr;
  image->symbols = nullptr;
  image->strings = nullptr;
  image->symbol_count = 0;
}

// The range is half-open, [header_address, header_address + text_size); the check against the
// lower bound first keeps the subtraction from wrapping.
bool ltcrash_elf_image_contains(const ltcrash_elf_image* image, uint64_t address) {
  return address >= image->header_address && address - image->header_address < image->text_size;
}

int ltcrash_symtab_lookup_address(const ltcrash_elf_image* image, uint64_t address, ltcrash_symbol_callback callback,
                                  void* context) {
  // Late images have no sorted table but do have a dynamic section address, so they take the
  // in-place scan.
  if (image->symbol_count == 0 && image->dynamic_in_place) return lookup_dynamic_in_place(image, address, callback, context);
  if (image->symbol_count == 0 || address < image->slide) return LTCRASH_ENOTFOUND;
  uint64_t target = address - image->slide;
  // Last entry with value <= target, then back to the first of equal values.
  uint32_t lo = 0, hi = image->symbol_count;
  // Finds the first entry above the target, so lo - 1 is the last one at or below it. Example:
  // values 0x100, 0x200, 0x200, 0x300 and target 0x250 give lo 3, and stepping back over equal
  // values picks index 1.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (image->symbols[mid].value <= target)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return LTCRASH_ENOTFOUND;
  uint32_t best = lo - 1;
  while (best > 0 && image->symbols[best - 1].value == image->symbols[best].value) best--;
  const ltcrash_symbol_entry& e = image->symbols[best];
  // A name offset outside the string table gives LTCRASH_EINVAL instead of a name.
  if (e.name_offset >= image->strings_size) return LTCRASH_EINVAL;
  callback(e.value + image->slide, image->strings + e.name_offset, context);
  return LTCRASH_ESUCCESS;
}

// Linear search that returns the first match in value order, with the slide added; images with no
// sorted table always give LTCRASH_ENOTFOUND.
int ltcrash_symtab_lookup_name(const ltcrash_elf_image* image, const char* name, uint64_t* address) {
  for (uint32_t i = 0; i < image->symbol_count; i++) {
    if (ltcrash_strcmp(image->strings + image->symbols[i].name_offset, name) == 0) {
      *address = image->symbols[i].value + image->slide;
      return LTCRASH_ESUCCESS;
    }
  }
  return LTCRASH_ENOTFOUND;
}

namespace {
// Keeps the higher address when called more than once, and cuts the name to the buffer size less
// one.
void copy_symbol(uint64_t address, const char* name, void* context) {
  auto* result = static_cast<ltcrash_symbol_result*>(context);
  if (result->found && result->address > address) return;
  size_t i = 0;
  for (; name[i] && i < sizeof result->name - 1; i++) result->name[i] = name[i];
  result->name[i] = 0;
  result->address = address;
  result->found = true;
}
}  // namespace

// Only the symbol table strategy is acted on; without that bit the status stays LTCRASH_ENOTFOUND
// and is returned. The callback receives a name held in this function's local result.
int ltcrash_symbolicate_address(const ltcrash_elf_image* image, uint32_t strategy, uint64_t address,
                                ltcrash_symbol_callback callback, void* context) {
  ltcrash_symbol_result result;
  result.name[0] = 0;
  result.found = false;
  result.address = 0;
  int symtab_status = LTCRASH_ENOTFOUND;
  if (strategy & LTCRASH_SYMBOL_STRATEGY_SYMBOL_TABLE)
    symtab_status = ltcrash_symtab_lookup_address(image, address, copy_symbol, &result);
  // Strategy bit 1 reads class metadata that ELF images do not carry.
  if (symtab_status != LTCRASH_ESUCCESS) return symtab_status;
  if (!result.found) return LTCRASH_EINTERNAL;
  callback(result.address, result.name, context);
  return LTCRASH_ESUCCESS;
}

// ---- Image list ----------------------------------------------------------------

void ltcrash_image_list_init(ltcrash_image_list* list, ltcrash_task_t task) {
  // The late array is allocated here, ahead of any crash, so the crash-time walk only fills it.
  list->task = task;
  list->list = new ltcrash_async_list<ltcrash_elf_image*>();
  list->late = new ltcrash_elf_image[kMaxLateImages];
  list->late_capacity = kMaxLateImages;
  list->late_count = 0;
}

void ltcrash_image_list_free(ltcrash_image_list* list) {
  // A list already freed, or never initialized with a null list pointer, is left alone.
  if (!list->list) return;
  for (auto* n = list->list->next(nullptr); n; n = list->list->next(n)) {
    ltcrash_elf_image_free(n->value);
    delete n->value;
  }
  delete list->list;
  list->list = nullptr;
  delete[] list->late;  // their names belong to the loader
  list->late = nullptr;
  list->late_count = list->late_capacity = 0;
}

// The image is fully built before it is linked, so a reader walking the list never sees it half
// made. A failure to load file symbols is ignored, which leaves the dynamic symbols in place.
bool ltcrash_image_list_append(ltcrash_image_list* list, uint64_t header_address, const char* name, bool file_symbols) {
  auto* image = new ltcrash_elf_image();
  // Init has already freed what it allocated when it fails.
  if (ltcrash_elf_image_init(image, list->task, name, header_address) != LTCRASH_ESUCCESS) {
    delete image;
    return false;
  }
  if (file_symbols) ltcrash_elf_image_load_file_symbols(image, name);
  if (!list->list->append(image)) {
    ltcrash_elf_image_free(image);
    delete image;
    return false;
  }
  return true;
}

void ltcrash_image_list_remove(ltcrash_image_list* list, uint64_t header_address) {
  ltcrash_async_list<ltcrash_elf_image*>::node* found = nullptr;
  // The reading flag is held only for the search and is cleared before remove is called.
  list->list->set_reading(true);
  for (auto* n = list->list->next(nullptr); n; n = list->list->next(n))
    if (n->value->header_address == header_address) {
      found = n;
      break;
    }
  list->list->set_reading(false);
  if (!found) return;
  ltcrash_elf_image* image = found->value;
  list->list->remove(found);
  // The crash path reads images with every other thread parked, so no reader
  // can still stand on an image once it is unlinked.
  ltcrash_elf_image_free(image);
  delete image;
}

void ltcrash_image_list_set_reading(ltcrash_image_list* list, bool reading) { list->list->set_reading(reading); }

// Pass nullptr to get the first node; nullptr is returned after the last.
ltcrash_async_list<ltcrash_elf_image*>::node* ltcrash_image_list_next(ltcrash_image_list* list,
                                                                      ltcrash_async_list<ltcrash_elf_image*>::node* current) {
  return list->list->next(current);
}

// Searches the synced list first, then the late array, which holds entries only after
// ltcrash_image_list_add_late_images has run.
ltcrash_elf_image* ltcrash_image_list_image_for_address(ltcrash_image_list* list, uint64_t address) {
  for (auto* n = list->list->next(nullptr); n; n = list->list->next(n))
    if (ltcrash_elf_image_contains(n->value, address)) return n->value;
  for (size_t i = 0; i < list->late_count; i++)
    if (ltcrash_elf_image_contains(&list->late[i], address)) return &list->late[i];
  return nullptr;
}

size_t ltcrash_image_list_add_late_images(ltcrash_image_list* list) {
  // Each call rebuilds the late array from empty.
  list->late_count = 0;
  if (!list->late) return 0;
  // The loader links a new object in only once it is complete, and every other
  // thread is parked; still, each record is copied through a checked read, so
  // a damaged list ends the walk instead of faulting.
  uint64_t at = reinterpret_cast<uintptr_t>(_r_debug.r_map);
  for (size_t walked = 0; at != 0 && walked < 4096 && list->late_count < list->late_capacity; walked++) {
    link_map m;
    if (!read_one(list->task, at, &m)) break;
    at = reinterpret_cast<uintptr_t>(m.l_next);
    char first = 0;
    // The program (no name) and the vdso are in the list from the start.
    if (!m.l_name || m.l_addr == 0 || !read_one(list->task, reinterpret_cast<uintptr_t>(m.l_name), &first) || !first)
      continue;
    ltcrash_elf_image image;
    if (!read_late_image(list->task, m.l_addr, m.l_name, &image)) continue;
    // Images the synced list already holds are left out, so the late array keeps only objects the
    // list lacks.
    bool listed = false;
    list->list->set_reading(true);
    for (auto* n = list->list->next(nullptr); n && !listed; n = list->list->next(n))
      listed = n->value->header_address == image.header_address;
    list->list->set_reading(false);
    if (!listed) list->late[list->late_count++] = image;
  }
  return list->late_count;
}

// Brackets the lookup with the reading flag on the synced list.
bool ltcrash_address_in_code(ltcrash_image_list* list, uint64_t address) {
  ltcrash_image_list_set_reading(list, true);
  bool found = ltcrash_image_list_image_for_address(list, address) != nullptr;
  ltcrash_image_list_set_reading(list, false);
  return found;
}

namespace {

struct LoadedImage {
  uint64_t header;
  std::string name;
};

// Records one header per object, its dlpi_addr plus the p_vaddr of the segment mapping file offset
// 0; objects without such a segment are skipped, and returning 0 keeps the iteration going.
int collect_image(struct dl_phdr_info* info, size_t, void* data) {
  auto* out = static_cast<std::vector<LoadedImage>*>(data);
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const auto& p = info->dlpi_phdr[i];
    if (p.p_type == PT_LOAD && p.p_offset == 0) {
      out->push_back({info->dlpi_addr + p.p_vaddr, info->dlpi_name ? info->dlpi_name : ""});
      break;
    }
  }
  return 0;
}

std::string executable_path() {
  char buf[PATH_MAX];
  // readlink does not append a NUL, so the length it returns builds the string; a failure gives an
  // empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

// A function-local static, so the mutex exists before the first sync; it makes syncs run one at a
// time.
std::mutex& sync_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// Snapshots the listed header addresses, removes those the loader no longer reports, then appends
// each newly reported object. An append that fails leaves the object out of the snapshot, so the
// next sync tries it again.
void ltcrash_image_list_sync(ltcrash_image_list* list) {
  std::lock_guard<std::mutex> lock(sync_mutex());
  std::vector<LoadedImage> loaded;
  dl_iterate_phdr(collect_image, &loaded);
  std::vector<uint64_t> present;
  list->list->set_reading(true);
  for (auto* n = list->list->next(nullptr); n; n = list->list->next(n)) present.push_back(n->value->header_address);
  list->list->set_reading(false);
  for (uint64_t h : present) {
    bool still = std::any_of(loaded.begin(), loaded.end(), [h](const LoadedImage& l) { return l.header == h; });
    if (!still) ltcrash_image_list_remove(list, h);
  }
  bool first = true;
  for (const LoadedImage& l : loaded) {
    bool isExecutable = first;  // the loader reports the program first
    first = false;
    if (std::find(present.begin(), present.end(), l.header) != present.end()) continue;
    std::string name = l.name;
    if (isExecutable && name.empty()) name = executable_path();
    // The program's own functions are mostly absent from its dynamic symbols.
    ltcrash_image_list_append(list, l.header, name.c_str(), isExecutable);
  }
}

// Built and synced once, on the first call, under C++ static initialization, and never freed; any
// later sync is up to the caller.
ltcrash_image_list* ltcrash_shared_image_list() {
  static ltcrash_image_list* shared = [] {
    auto* list = new ltcrash_image_list();
    ltcrash_image_list_init(list, ltcrash_task_self());
    ltcrash_image_list_sync(list);
    return list;
  }();
  return shared;
}

}  // namespace cb
