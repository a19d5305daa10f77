// Shared set-up of the GTE tests: a cleared CPU context with register helpers.
#pragma once

#include <cstring>

#include "runtime/gte/gte.h"
#include "runtime/gte/gte_projection.h"

struct GteCpu {
    CPUState cpu;
    GteCpu() {
        memset(&cpu, 0, sizeof cpu);
        g_gte_projection = GteProjectionSettings{};
    }
    ~GteCpu() { g_gte_projection = GteProjectionSettings{}; }
    void d(u32 i, u32 v) { gte_write_data(&cpu, i, v); }
    void c(u32 i, u32 v) { gte_write_ctrl(&cpu, i, v); }
    u32 d(u32 i) { return gte_read_data(&cpu, i); }
    u32 c(u32 i) { return gte_read_ctrl(&cpu, i); }
    s32 mac(int i) { return s32(d(24 + i)); }
    s32 ir(int i) { return s32(d(8 + i)); }
    u32 flag() { return c(31); }
    void run(u32 cmd) { psx_hle_gte_execute(&cpu, cmd); }
    // Rotation = identity, everything else as cleared.
    void identity() {
        c(0, 0x1000);
        c(2, 0x1000);
        c(4, 0x1000);
    }
};

constexpr u32 GTE_SF = 1u << 19;
constexpr u32 GTE_LM = 1u << 10;
constexpr u32 GTE_RTPS = 0x01, GTE_RTPT = 0x30;
