// The runtime's callback table: the entry points every native overlay module receives
// through its "overlay_init" export, and BIOS modules through their init. A binary
// interface between separately built code: 52 pointer-sized slots in a fixed order, which
// no change may reorder. Each entry behaves for module code as it does for the translations.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Slot 43: the PGXP notifications, in this order.
struct OverlayPgxpHooks {
    void (*load)(CPUState* cpu, u32 word, u32 address, u32 value);
    void (*store)(CPUState* cpu, u32 word, u32 address, u32 value);
    void (*alu)(CPUState* cpu, u32 word, u32 result, u32 first, u32 second);
    void (*muldiv)(CPUState* cpu, u32 word, u32 hi, u32 lo, u32 rs_value, u32 rt_value);
    void (*cop2)(CPUState* cpu, u32 word, u32 value, u32 address);
};

struct OverlayRuntimeCallbacks {
    void (*dispatch_call_probed)(CPUState* cpu, u32 target, u32 ret);         // 0
    void (*ci_wrapper)(CPUState* cpu);                                        // 1
    void (*ci_at_wrapper)(CPUState* cpu, u32 target);                         // 2
    void (*cpu_charge)(u32 cycles);                                           // 3
    void (*gte_execute)(CPUState* cpu, u32 cmd, u32 flags);                   // 4
    int (*syscall)(CPUState* cpu, u32 unused);                                // 5
    void (*unknown_dispatch)(CPUState* cpu, u32 addr, u32 phys);              // 6
    void* reserved7;                                                          // 7: null
    void (*restore_state_escape)(void);                                       // 8
    s32* call_bail;                                                           // 9
    u64* bail_first;                                                          // 10
    u64* bail_resolved;                                                       // 11
    s32 (*ws_backdrop_x)(s32 x);                                              // 12
    s32 (*ws_x_margin)(void);                                                 // 13
    int (*ws_sprite_tag)(const CPUState* cpu);                                // 14
    s32 (*ws_backdrop_value)(s32 value, int right, s32 delta);                // 15
    void (*native_bad_entry)(CPUState* cpu, u32 owner, u32 pc);               // 16
    u32 (*cyc_load_word_slow)(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask); // 17
    u16 (*cyc_load_half_slow)(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask); // 18
    u8 (*cyc_load_byte)(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask);       // 19
    u32 (*cyc_lwc2_read)(CPUState* cpu, u32 addr);                            // 20
    void (*icache_fetch)(CPUState* cpu, u32 pc);                              // 21
    void (*muldiv_set)(CPUState* cpu, u32 latency);                           // 22
    void (*muldiv_stall)(CPUState* cpu);                                      // 23
    u32 (*mult_latency_s)(u32 rs);                                            // 24
    u32 (*mult_latency_u)(u32 rs);                                            // 25
    void (*gte_stall)(CPUState* cpu);                                         // 26
    void (*gte_read)(CPUState* cpu, u32 rt);                                  // 27
    int (*slice_block)(CPUState* cpu, u32 block_pc, u32 count, int force);    // 28
    u32 (*gte_read_data)(CPUState* cpu, u32 index);                           // 29
    u32 (*gte_read_ctrl)(CPUState* cpu, u32 index);                           // 30
    void (*gte_write_data)(CPUState* cpu, u32 index, u32 value);              // 31
    void (*gte_write_ctrl)(CPUState* cpu, u32 index, u32 value);              // 32
    void (*rfe_mark_escape)(void);                                            // 33
    u32 (*ws_player_x_bound)(u32 value);                                      // 34
    void (*gte_precision_store_word)(u32 address, u32 index);                 // 35
    s32 (*ws_depth_bound)(s32 imm);                                           // 36
    u32 (*ws_plane_nx)(u32 loaded);                                           // 37
    u32 (*ws_xclip_bound)(u32 loaded);                                        // 38
    u32 (*ws_cull_keep_result)(u32 game_result, u32 keep);                    // 39
    u32 (*ws_aspect_cone_result)(u32 address, u32 game_result, u32 object, s32 x, s32 z, s32 y); // 40
    s32 (*ws_angle_widen)(s32 angle);                                         // 41
    int (*game_text_native_ok)(u32 a);                                        // 42
    const OverlayPgxpHooks* pgxp;                                             // 43
    s32 (*ws_screen_x_bound)(s32 imm);                                        // 44
    int (*mod_function_entry)(CPUState* cpu, u32 entry);                      // 45
    u32* debug_last_store_pc;                                                 // 46
    int (*ws_masked_reject)(u32 value, u32 mask);                             // 47
    int (*ws_nclip_branch)(u32 address, u32 word, u32 value, int game_taken); // 48
    s32 (*ws_cull_scale)(s32 value, s32 half_extent);                         // 49
    int (*gte_nclip_exact_sign)(s32 native, u32 site);                        // 50
    void (*mod_instruction)(CPUState* cpu, u32 addr, u32 word);               // 51
};
static_assert(sizeof(OverlayRuntimeCallbacks) == 52 * sizeof(void*), "the table is 52 pointer slots");

// The table, filled (the same object every call); modules keep the pointer.
const OverlayRuntimeCallbacks* overlay_loader_callbacks(void);
// The architecture folder of the modules this build loads ("linux-x64").
const char* overlay_loader_arch_abi(void);
