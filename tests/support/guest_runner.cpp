// The dispatcher fixture and the guest-program runner (see guest_runner.h).
#include "tests/support/guest_runner.h"

#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/dispatch/interp/interp.h"

namespace {

// Runs guest programs through the dispatcher on a BIOS table the test supplies, and checks what
// they print. SetUp makes the fixture's backend the active one; its two entry points pass this
// shared layout to psx_dispatch_loop. A run installs the translation tables, writes the
// trampoline, loads the EXE and enters it. The guest's putchar and exit calls reach bios_a0, a
// static function that finds the fixture through s_self and records into run. TearDown puts the
// saved backend, image and tables back.
PsxDispatchLayout s_layout;

void loop_plain(CPUState* cpu, u32 pc) { psx_dispatch_loop(&s_layout, cpu, pc, 0); }
void loop_call(CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_loop(&s_layout, cpu, pc, ret); }

} // namespace

void DispatchTest::SetUp()
{
    MachineTest::SetUp();
    s_self = this;
    g_psx_call_bail = 0;
    g_psx_bios_hle_hook = nullptr;
    // Both are saved before set_rows, which overwrites fields of psx_bios_image through
    // test_bios_layout.
    saved_backend = psx_bios_active;
    saved_image = psx_bios_image;
    saved_tables = psx_game_tables_install(nullptr);
    set_rows({ { 0x5C4, 0, &bios_a0 } });
    backend.dispatch = loop_plain;
    backend.dispatch_call = loop_call;
    psx_bios_active = &backend;
}

void DispatchTest::TearDown()
{
    psx_bios_active = saved_backend;
    psx_bios_image = saved_image;
    // These globals point into the fixture's bodies vector, which goes with the fixture, so they
    // are cleared here.
    psx_bios_kernel_bodies = nullptr;
    psx_bios_kernel_body_count = 0;
    psx_kernel_bless_reset_for_boot();
    // guest_exe_load moves these two to fit its program; fixed values keep one test's text range
    // out of the next.
    g_text_image_lo = 0x10000;
    g_overlay_region_floor = 0x98000;
    psx_game_tables_install(saved_tables);
    s_self = nullptr;
    MachineTest::TearDown();
}

void DispatchTest::set_rows(std::vector<PsxBiosDispatchRow> r)
{
    // The layout points into rows, so the member keeps the table alive and the layout is rebuilt
    // as soon as the rows change.
    rows = std::move(r);
    test_bios_layout(&s_layout, rows, &bodies);
}

// The call number is in register 9 (t1). A checkpoint returns to the guest by copying ra, register
// 31, into pc; for another number *id is left untouched.
int DispatchTest::checkpoint_call(CPUState* cpu, u32* id)
{
    if (cpu->gpr[9] != 0x40) {
        bios_a0(cpu);
        return 0;
    }
    cpu->pc = cpu->gpr[31];
    *id = cpu->gpr[4];
    return 1;
}

void DispatchTest::bios_a0(CPUState* cpu)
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
        // The run ends here: pc 0 after a restore's top-level resume is no guest to recover.
        psx_scheduler_top_level_resume_clear();
        break;
    default:
        // exited stays false on this path, so a check that the program exited fails as well.
        ADD_FAILURE() << "unexpected BIOS call A(" << std::hex << cpu->gpr[9] << ")";
        cpu->pc = 0;
    }
}

u32 DispatchTest::load_exe(const std::string& path)
{
    const u32 entry = guest_exe_load(path);
    EXPECT_NE(entry, 0u) << path << " is no whole PS-X EXE";
    return entry;
}

// Nothing here clears run, so a second program in the same test would append to the first one's
// output.
const GuestRun& DispatchTest::run_guest(const char* name, const PsxGameTables* tables)
{
    psx_game_tables_install(tables);
    guest_a_vector_install();
    const u32 entry = load_exe(std::string(CORVANE_GUEST_DIR) + "/" + name + ".exe");
    psx_dispatch(&cpu, entry);
    return run;
}

const GuestRun& DispatchTest::run_guest_way(const char* name, const PsxGameTables* tables, bool translated)
{
    // The counter is a running total, so only its growth over this run is compared.
    const u64 insns0 = g_dirty_ram_insns_run;
    run_guest(name, translated ? tables : nullptr);
    EXPECT_TRUE(run.exited) << name << " printed " << run.out;
    EXPECT_EQ(run.exit_code, 0) << name << " printed " << run.out;
    // Each putchar and the final exit pass the four-word trampoline once. Printing two characters
    // allows 4 * (2 + 1) = 12 words: a translated run may interpret at most 12, an interpreted one
    // must exceed 24.
    const u64 interpreted = g_dirty_ram_insns_run - insns0, trampolines = 4 * (run.out.size() + 1);
    if (translated)
        EXPECT_LE(interpreted, trampolines) << name << " ran translated";
    else
        EXPECT_GT(interpreted, 2 * trampolines) << name << " ran in the interpreter";
    return run;
}

const GuestRun& DispatchTest::run_guest_from_run_loop(const char* name, const PsxGameTables* tables)
{
    psx_game_tables_install(tables);
    guest_a_vector_install();
    g_idle_skip_enabled = 0;
    // psx_scheduler_run is given no entry address, so the start goes into cpu.pc.
    cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/" + name + ".exe");
    psx_scheduler_run(&cpu);
    return run;
}

std::string guest_way_name(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "translated" : "interpreted";
}

void expect_guest_output(const GuestRun& r, const std::string& name, bool plain_c)
{
    const std::string want = guest_reference(name, plain_c);
    // An empty reference, as from an expected file that could not be read, stops the check before
    // a silent run could match it.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(r.out, want);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

void expect_irqjump_run(const GuestRun& r, u64 delivered_before)
{
    EXPECT_EQ(r.out, guest_reference("irqjump", false));
    EXPECT_TRUE(r.exited);
    // Compares with the caller's earlier reading: 12 before the run must be 17 after it.
    EXPECT_EQ(g_irq_counters.g_irq_deliver_count - delivered_before, 5u);
    EXPECT_EQ(in_exception, 0);
    EXPECT_EQ(exception_nest_depth, 0);
}
