// Data shards: a recorded call of one guest function (the bytes it read, the bytes it wrote,
// the registers it left and the cycles it took, with its four argument registers), replayed
// instead of the call when the function is entered again with the same arguments and every
// byte it read still holds its recorded value. Shards live in 64 chains by function address
// and in ".dss" files under the module cache's "datashards" folder. Switched off by default;
// nothing in the system calls the entry and return points, so what is in effect is the
// folder made at start-up, the memory accessors' test of g_ds_recording and the statistics.
// Main thread only.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

// Offsets of the data-shard space: main RAM, then the scratchpad at 0x800000.
enum : u32 { DS_SPACE = 0x800400, DS_SCRATCH = 0x800000, DS_BUDGET = 0x400000, DS_PAGES = 2049, DS_CHAINS = 64,
             DS_LOADED_KEYS = 256, DS_HEADER = 124 };

// A capture is armed and running; the memory accessors note accesses only while it is set.
extern int g_ds_recording;

// Names the folder "ROOT/GAME/datashards" (both given) and creates it with every missing
// folder above it.
void ds_init(const char* cache_root, const char* game_id);
void ds_set_enabled(int on);
// At a function's entry: 1 when a shard was replayed (pc is the return address and the
// function must not run), 0 run it (a capture may now be armed).
int psx_datashard_enter(CPUState* cpu, u32 key);
// At the function's return: ends the armed capture when r29 and r31 are those of its entry.
void psx_datashard_ret(CPUState* cpu);
void ds_note_read(u32 addr, u32 size);
void ds_note_write(u32 addr, u32 size);
void ds_note_dma_write(void);
void ds_note_thread_switch(void);
void ds_note_mmio(void);
// The statistics as JSON members without braces; the length written, 0 when cut.
int ds_stats_json(char* buf, int size);

// One shard file's bytes: 1 and a new shard at the head of its chain when the file holds the
// magic, this key and sections whose counts, ranges and totals agree with its length.
int ds_load_shard_bytes(const u8* data, size_t size, u32 key);
// The folder named by ds_init ("" before).
const char* ds_folder(void);
// Every shard, statistic and the switch back to their start (tests).
void ds_reset_for_tests(void);
