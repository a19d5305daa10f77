// The guest R3000A context: one per machine, zeroed at boot and passed by pointer to
// every translated function, the interpreter, the GTE and exception delivery. The
// layout is fixed (generated code indexes it), so the offsets are checked below.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

// Hot helpers that must inline into generated code whatever the size heuristics say.
#define PSX_FORCE_INLINE inline __attribute__((always_inline))
// The same for a lambda handed to one (a charge): in a large function the compiler stops
// inlining ordinary calls, and a call would put the caller's local cycle count in memory.
#define PSX_INLINE_LAMBDA __attribute__((always_inline))

typedef u32 (*psx_read_fn)(u32 addr);
typedef void (*psx_write_fn)(u32 addr, u32 value);

enum {
    PSX_COP0_SR = 12,
    PSX_COP0_CAUSE = 13,
    PSX_COP0_EPC = 14,
    PSX_LOAD_NONE = 32, // scoreboard index meaning "no register"
};

struct CPUState {
    u32 gpr[32];
    u32 pc; // 0: enter the translated function at its start
    u32 hi;
    u32 lo;
    u32 cop0[32];
    u32 gte_data[32];
    u32 gte_ctrl[32];
    psx_read_fn read_word;
    psx_write_fn write_word;
    psx_read_fn read_half;
    psx_write_fn write_half;
    psx_read_fn read_byte;
    psx_write_fn write_byte;
    u64 muldiv_ready; // guest cycle at which HI/LO are available
    u64 gte_ready;    // guest cycle until which the GTE is busy
    u8 load_credits[32];
    u8 load_sink; // credit index 32: writes with no real target land here
    u8 load_active;
    u8 load_last;
    u8 load_pending;
    u32 load_latency;
};

static_assert(offsetof(CPUState, gpr) == 0);
static_assert(offsetof(CPUState, pc) == 128);
static_assert(offsetof(CPUState, hi) == 132);
static_assert(offsetof(CPUState, lo) == 136);
static_assert(offsetof(CPUState, cop0) == 140);
static_assert(offsetof(CPUState, gte_data) == 268);
static_assert(offsetof(CPUState, gte_ctrl) == 396);
static_assert(offsetof(CPUState, read_word) == 528);
static_assert(offsetof(CPUState, write_byte) == 568);
static_assert(offsetof(CPUState, muldiv_ready) == 576);
static_assert(offsetof(CPUState, gte_ready) == 584);
static_assert(offsetof(CPUState, load_credits) == 592);
static_assert(offsetof(CPUState, load_sink) == 624);
static_assert(offsetof(CPUState, load_active) == 625);
static_assert(offsetof(CPUState, load_last) == 626);
static_assert(offsetof(CPUState, load_pending) == 627);
static_assert(offsetof(CPUState, load_latency) == 628);
static_assert(sizeof(CPUState) == 632);
