// Shared set-up for the dispatcher tests: a booted machine (generated BIOS image, clock,
// CPU context) with a test BIOS backend whose dispatch table the test supplies, and a
// runner for translated guest test programs. The runner's BIOS stand-in: the A-vector at
// 0xA0 holds a real trampoline to 0x5C4, whose table row serves putchar (0x3C) by
// appending to the output and exit (0x06) by ending the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/core/core_fixture.h"

#define GUEST_TRANSLATION(name)                                                                                    \
    namespace guest_##name {                                                                                       \
    extern const PsxGameTables k_psx_game_tables;                                                                  \
    }

// What a plain-C guest program's host build prints.
inline std::string host_output(const std::string& name)
{
    const std::string cmd = std::string(CORVANE_GUEST_DIR) + "/guest_native_" + name;
    std::string out;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << cmd;
    } else {
        ADD_FAILURE() << "cannot run " << cmd;
    }
    return out;
}

// The expected output file of an assembly guest program.
inline std::string expected_file(const std::string& name)
{
    std::ifstream f(std::string(CORVANE_SOURCE_DIR) + "/tests/guest/" + name + ".expected");
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

struct GuestRun {
    std::string out;
    int exit_code = -1;
    bool exited = false;
    std::vector<uintptr_t> putc_frames; // host frame of each putchar: constant when calls never nest
    std::vector<s32> putc_depths;       // dispatcher depth at each putchar
};

class DispatchTest : public CoreTest {
protected:
    static inline PsxDispatchLayout s_layout;
    static inline DispatchTest* s_self;
    PsxBiosBackend backend{};
    const PsxBiosBackend* saved_backend = nullptr;
    PsxBiosImage saved_image{};
    const PsxGameTables* saved_tables = nullptr;
    std::vector<PsxBiosDispatchRow> rows;
    std::vector<PsxKernelBody> bodies;
    static inline std::vector<u8> text_image; // reference copy of the loaded text (outlives a test)
    GuestRun run;

    static void loop_plain(CPUState* cpu, u32 pc) { psx_dispatch_loop(&s_layout, cpu, pc, 0); }
    static void loop_call(CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_loop(&s_layout, cpu, pc, ret); }

    void SetUp() override
    {
        CoreTest::SetUp();
        boot_memory();
        s_self = this;
        g_psx_dispatch_depth = 0;
        g_psx_call_bail = 0;
        g_psx_bios_hle_hook = nullptr;
        saved_backend = psx_bios_active;
        saved_image = psx_bios_image;
        saved_tables = psx_game_tables_install(nullptr);
        set_rows({{0x5C4, 0, &bios_a0}});
        backend.dispatch = loop_plain;
        backend.dispatch_call = loop_call;
        psx_bios_active = &backend;
    }

    void TearDown() override
    {
        psx_bios_active = saved_backend;
        psx_bios_image = saved_image;
        psx_bios_kernel_bodies = nullptr;
        psx_bios_kernel_body_count = 0;
        psx_kernel_bless_reset_for_boot();
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
        psx_game_tables_install(saved_tables);
        s_self = nullptr;
        CoreTest::TearDown();
    }

    // The BIOS table of the test backend (sorted by the caller), with the built-in layout.
    // Kernel rows get empty kernel bodies, so the kernel-intact check always passes.
    void set_rows(std::vector<PsxBiosDispatchRow> r)
    {
        rows = std::move(r);
        s_layout = OpenBIOS_psx_dispatch_layout;
        s_layout.table = rows.data();
        s_layout.table_rows = u32(rows.size());
        bodies.clear();
        for (const PsxBiosDispatchRow& row : rows)
            if (row.key >= s_layout.kernel_ram_lo && row.key < s_layout.kernel_ram_hi)
                bodies.push_back({row.key, row.key, row.key});
        psx_bios_image.kbless_ram_lo = s_layout.kernel_ram_lo;
        psx_bios_image.kbless_ram_hi = s_layout.kernel_ram_hi;
        psx_bios_image.kbless_rom_off = s_layout.kernel_rom - 0x1FC00000u;
        psx_bios_kernel_bodies = bodies.data();
        psx_bios_kernel_body_count = u32(bodies.size());
        psx_kernel_bless_reset_for_boot();
    }

    static void bios_a0(CPUState* cpu)
    {
        GuestRun& r = s_self->run;
        switch (cpu->gpr[9]) {
        case 0x3C:
            r.out.push_back(char(cpu->gpr[4]));
            r.putc_frames.push_back(uintptr_t(__builtin_frame_address(0)));
            r.putc_depths.push_back(g_psx_dispatch_depth);
            cpu->pc = cpu->gpr[31];
            break;
        case 0x06:
            r.exit_code = s32(cpu->gpr[4]);
            r.exited = true;
            cpu->pc = 0;
            break;
        default:
            ADD_FAILURE() << "unexpected BIOS call A(" << std::hex << cpu->gpr[9] << ")";
            cpu->pc = 0;
        }
    }

    static void write_ram_word(u32 phys, u32 w) { std::memcpy(memory_get_ram_ptr() + phys, &w, 4); }

    // Loads a PS-X EXE (header, then text at its load address); returns its entry point.
    u32 load_exe(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::vector<u8> b((std::istreambuf_iterator<char>(f)), {});
        EXPECT_GE(b.size(), 0x800u) << path;
        if (b.size() < 0x800)
            return 0;
        auto rd = [&](size_t o) {
            u32 v;
            std::memcpy(&v, &b[o], 4);
            return v;
        };
        const u32 pc0 = rd(0x10), t_addr = rd(0x18), t_size = rd(0x1C);
        EXPECT_LE(0x800u + t_size, b.size());
        std::memcpy(memory_get_ram_ptr() + (t_addr & 0x1FFFFFu), &b[0x800], t_size);
        // As start-up does: the text is the reference image, the overlay area starts after it.
        text_image.assign(b.begin() + 0x800, b.begin() + 0x800 + t_size);
        g_text_image_lo = t_addr & 0x1FFFFFu;
        g_overlay_region_floor = (t_addr & 0x1FFFFFu) + t_size;
        dirty_ram_register_text_image(t_addr & 0x1FFFFFu, text_image.data(), t_size);
        return pc0;
    }

    // Runs a translated guest program through the dispatcher until it exits.
    const GuestRun& run_guest(const char* name, const PsxGameTables* tables)
    {
        psx_game_tables_install(tables);
        // A-vector: lui t0,0 / addiu t0,t0,0x5C4 / jr t0 / nop
        write_ram_word(0xA0, 0x3C080000u);
        write_ram_word(0xA4, 0x250805C4u);
        write_ram_word(0xA8, 0x01000008u);
        write_ram_word(0xAC, 0);
        const u32 entry = load_exe(std::string(CORVANE_GUEST_DIR) + "/" + name + ".exe");
        psx_dispatch(&cpu, entry);
        return run;
    }
};
