// The process's own memory map, as the crash report reads it: the mappings of
// /proc/self/maps (read with open and read into static storage, so a signal handler may ask),
// and the executable's load base and ".text" range, found once at install so the crash path
// looks nothing up. The parsers take their text or bytes as given (fuzzed).
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatMemRegion {
    uint64_t start, end; // [start, end)
    uint64_t file_offset;
    uint64_t image_base; // start of the first mapping of the same file; 0 without a file
    const char* path; // the mapping's name ("" when anonymous), NUL-terminated
    uint8_t readable, writable, executable;
};

struct PlatMemMap {
    const PlatMemRegion* regions; // in address order
    int count;
};

// Parses the text of /proc/self/maps into at most max regions; returns how many. Lines are
// cut in place, so text must be writable up to and including text[len]. Lines that do not
// parse are skipped.
int plat_memmap_parse(char* text, size_t len, PlatMemRegion* regions, int max);
// Reads the current map into static storage (replacing the last snapshot). Returns 1 on
// success. Async-signal-safe; not reentrant (one caller at a time).
int plat_memmap_snapshot(PlatMemMap* out);
// The region holding addr, or null.
const PlatMemRegion* plat_memmap_find(const PlatMemMap* map, uint64_t addr);

// The ".text" section's [vaddr, vaddr + size) from the bytes of an ELF64 file; 1 when found.
int plat_elf_text_section(const void* image, size_t size, uint64_t* vaddr, uint64_t* bytes);
// Finds the executable's load base and ".text" range (once; later calls do nothing).
void plat_exe_image_init(void);
// The executable's load base and its ".text" range as absolute addresses (both 0 when not
// found). Returns 1 when the range is known.
int plat_exe_image(uint64_t* base, uint64_t* text_lo, uint64_t* text_hi);
