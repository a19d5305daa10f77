// Record formats of the tables generated with every translation: the BIOS dispatch table
// with its kernel-body and patch-range tables, and the game's direct index, rows and code
// ranges. The translator emits them as read-only data; the dispatcher loop and the game
// accessors (psx_game_tables.cpp) read them.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

typedef void (*PsxTranslatedFn)(CPUState* cpu);

struct PsxBiosDispatchRow {
    u32 key;      // physical: kernel code by RAM address, other BIOS code by ROM address
    u32 reserved; // always 0
    PsxTranslatedFn fn;
};

struct PsxKernelBody {
    u32 entry; // kernel dispatch key
    u32 start; // first byte of the function holding the entry
    u32 end;   // first byte after it
};

struct PsxKernelPatchRange {
    u32 start;
    u32 end; // exclusive
};

struct PsxGameDispatchRow {
    u32 pc;          // KSEG0 address of a function start or resume point
    u32 resume_pc;   // 0 for a function start, else pc
    u32 first_range; // first entry in the code-range table
    u32 range_count; // ranges that must be intact; 0: never runs natively
    PsxTranslatedFn fn;
};

struct PsxCodeRange {
    u32 start;
    u32 length;
};

// One game translation's tables. The index has one u16 per text word from text_first to
// text_last inclusive (1-based row number, 0 = no row); area_lo/area_hi bound the 2 KiB
// pages that count as game text (physical, area_hi exclusive). source and code_crc32 say
// what was translated, so that the translation runs only on the executable it was made
// from: the file's name, and the CRC-32 of the bytes of every code range taken in the
// ranges' order (source null: tables made by hand, not checked).
struct PsxGameTables {
    u32 text_first;
    u32 text_last;
    u32 area_lo;
    u32 area_hi;
    const u16* index;
    const PsxGameDispatchRow* rows;
    u32 row_count;
    const PsxCodeRange* ranges;
    u32 range_count;
    const char* source;
    u32 code_crc32;
};
