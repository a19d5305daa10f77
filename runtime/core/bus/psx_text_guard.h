// Arming the text image guard from an executable, for every program that boots one
// (start-up for corvane, psx-run, the benchmarks): the bytes after the PS-X EXE's
// 2,048-byte header become the reference image at the load address, and the game's
// translation is checked against them first. A translation made from another executable
// would otherwise run wherever RAM still equals this one's image, so such a translation
// is taken out and the program runs interpreted. The program's entry becomes the
// handover point of the cycle account (runtime/core/cpu/psx_exec_account.h). Owns the
// reference bytes until the next arming.
#pragma once

#include <vector>

#include "runtime/core/cpu/cpu_state.h"

struct PsxGameTables;

// How an executable matched the game's translation.
enum PsxTextGuardTranslation : u8 {
    PSX_TEXT_GUARD_NO_TRANSLATION, // none given
    PSX_TEXT_GUARD_MATCHES,        // made from this executable (or tables made by hand): installed
    PSX_TEXT_GUARD_FOREIGN,        // made from another one: the game tables are removed
};

struct PsxTextGuardArm {
    u32 lo, hi;  // the image's guest addresses, hi exclusive (load address + bytes)
    u32 entry;   // the header's initial pc
    u8 translation; // PsxTextGuardTranslation
};

// Registers exe (a whole PS-X EXE file) at load_address, or at its header's t_addr when
// load_address is 0 (address 0 would lay the text over the kernel's). The translation, the
// game tables linked in (null: none), is installed as the game's when its code ranges hold
// the executable's bytes and removed otherwise. 0, with nothing changed, for a file of
// 2,048 bytes or fewer; else 1 with *out filled.
int psx_text_guard_arm(const std::vector<u8>& exe, u32 load_address, const PsxGameTables* translation,
                       PsxTextGuardArm* out);

// Whether the translation's code ranges hold exe's bytes at load_address (the header's
// t_addr when 0): its fingerprint (PsxGameTables::code_crc32) over the bytes there.
// Tables without a source name pass; ranges outside the file fail.
int psx_text_guard_translation_matches(const std::vector<u8>& exe, u32 load_address, const PsxGameTables& t);
