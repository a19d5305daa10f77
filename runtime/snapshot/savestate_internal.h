// What the save-state files share among themselves: the configuration of the slot store
// (identity words, folders, disc token), the slot file names, and the resume-address rule
// the polls of save states and rewind apply. Not for other modules.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

struct SavestateConfig {
    int configured;
    char root[512];
    char dir[512];
    char bios_token[32];
    u32 openbios_wordsum;
    u32 bios_checksum;
    u32 entry_pc;
    char disc_token[16];
};
extern SavestateConfig g_ss_cfg;

// The slot's file with extension ext (".pst", ".thumb", ".hdres"); 0 as savestate_slot_path.
int ss_slot_file(int slot, const char* ext, char* buf, size_t cap);
// A whole file of 1 to max bytes in a new malloc'd buffer; 0 otherwise.
int ss_read_file(const char* path, size_t max, u8** out_data, size_t* out_len);
// The first acceptable resume address among the candidates, in the save-state order.
u32 ss_resolve_resume_pc(CPUState* cpu, u32 hint_pc);
