// The device boot and the guest run: each pass of main's boot loop resets what the last run
// left, activates the BIOS, brings the devices up in their fixed order, mounts the disc,
// picks the video standard from its region, arms the text image guard, starts the host side,
// builds the CPU at the reset vector and hands the main thread to the scheduler. Its end is
// the normal end or, in a lobby match, the rematch (startup_end.cpp). Main thread.
#include "host/startup/startup_boot.h"

#include "bios/psx_bios_console.h"
#include "debug/debug_server.h"
#include "host/diag/freeze_heartbeat.h"
#include "host/frame/host_frame.h"
#include "host/host_keymap.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/present_stage.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_disc.h"
#include "host/startup/startup_launch.h"
#include "host/startup/startup_netplay.h"
#include "host/startup/startup_phases.h"
#include "mods/runtime/mod_runtime.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/session/netplay.h"
#include "platform/plat_exe_dir.h"
#include "runtime/config/game_options.h"
#include "runtime/core/bios/psx_bios_hle.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/psx_machine.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_roster.h"
#include "runtime/media/disc/disc_identity.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_shadow.h"
#include "runtime/overlay/overlay.h"
#include "runtime/ports/memcard.h"
#include "runtime/snapshot/savestate.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int g_netplay_from_lobby;
std::string g_netplay_exit_reason_text;

namespace {

namespace fs = std::filesystem;

const char* active_image_name(void)
{
    return psx_bios_active && psx_bios_active->image && psx_bios_active->image->image_id
               ? psx_bios_active->image->image_id
               : "?";
}

// What the last run left behind: the clock, the host frame's per-run state, the deferred
// present, the 60 Hz smoothing, netplay's match state and the dispatch's depths.
void reset_run_state(void)
{
    psx_cycles_reset_for_boot();
    starvation_ring_reset();
    host_frame_reset_for_tests();
    gpu_vblank_clear_deferred_present();
    smooth_60_reset();
    psx_netplay_cold_reset();
    render_pass_reset_session();
    s_frame_count = 0;
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    g_call_unit_depth = 0;
    g_psx_dispatch_depth = 0;
}

// The roster goes to the drive only with two or more discs; the disc index it gives is the
// save states' disc scope (0 otherwise).
int hand_roster_to_drive(const StartupState& st)
{
    if (st.roster.size() < 2)
        return 0;
    std::vector<std::string> paths;
    for (const fs::path& p : st.roster)
        paths.push_back(normalize_disc_path_for_launch(p).string());
    std::vector<const char*> texts;
    for (const std::string& p : paths)
        texts.push_back(p.c_str());
    int index = roster_index_for_disc(st.roster, st.disc_path);
    if (index < 1)
        index = st.disc_index;
    cdrom_disc_roster_set(texts.data(), int(texts.size()), index);
    return index;
}

void arm_warm_routes(const StartupState& st)
{
    for (const CorvaneV4::RuntimeConfig::WarmCdRoute& r : st.warm_cd_routes) {
        const std::vector<s32> lbas(r.lbas.begin(), r.lbas.end());
        cdrom_register_warm_route(r.arm_lba, lbas.data(), int(lbas.size()), r.instant_max_per_frame);
        std::printf("corvane: warm CD route armed at LBA %d (%zu entries, %d sectors/frame)\n", r.arm_lba,
                    lbas.size(), r.instant_max_per_frame);
    }
}

// PAL discs power the GPU on in PAL mode; other regions and an empty drive in NTSC.
void choose_video_standard(const StartupState& st)
{
    int pal = 0;
    if (!st.boot_disc.empty()) {
        const CorvaneV4::DiscIdentity id = CorvaneV4::identify_disc(
            st.boot_disc, expected_serial_for_disc(st.boot_disc, st.game_id), st.disc_crc, st.has_disc_crc, false,
            nullptr);
        pal = id.region == "PAL";
        if (!id.region.empty())
            std::printf("corvane: disc region %s (serial %s)\n", id.region.c_str(), id.serial.c_str());
    }
    gpu_set_power_on_video_mode(pal);
    sync_guest_cadence_to_video_standard();
}

// The configured speed ("4x", "2x", "instant", else normal) unless a mod chose one.
void apply_disc_speed(const StartupState& st)
{
    int divisor = st.disc_speed == "4x" ? 4 : st.disc_speed == "2x" ? 2 : st.disc_speed == "instant" ? 0 : 1;
    if (g_mod_disc_speed_divisor >= 0)
        divisor = g_mod_disc_speed_divisor;
    cdrom_set_game_speed(divisor);
    if (g_mod_disc_instant_rate > 0)
        cdrom_set_instant_rate(g_mod_disc_instant_rate);
    else if (st.instant_max_per_frame > 0)
        cdrom_set_instant_rate(st.instant_max_per_frame);
    if (divisor != 1)
        std::printf("corvane: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n", divisor,
                    cdrom_get_instant_rate());
}

void init_memory_cards(const StartupState& st)
{
    const std::string folder = st.writable_dir.string();
    std::string paths[2];
    MemcardSlotPaths slots {};
    for (int i = 0; i < 2; i++) {
        paths[i] = st.card_path[i].string();
        slots.slot[i].path = paths[i].empty() ? nullptr : paths[i].c_str();
        slots.slot[i].enabled = st.card_enabled[i];
    }
    memcard_init_slots(folder.c_str(), &slots);
}

// The process-wide registrations of the first boot: never repeated by a rematch.
void register_once_per_process(void)
{
    std::atexit(memcard_flush_all);
    std::atexit(game_options_save_now);
    freeze_heartbeat_start("psx-runtime");
}

void configure_bios_hle(const StartupState& st)
{
    PsxBiosHleRequest req {};
    const int calls = psx_switch_on("PSX_BIOS_HLE");
    const int keep = psx_switch_on("PSX_BIOS_HLE_KEEP_INTRO");
    req.calls_wanted = u32(calls >= 0 ? calls : st.bios_hle);
    req.keep_intro = u32(keep >= 0 ? keep : st.bios_hle_keep_intro);
    req.boot_skip_wanted = st.fast_boot;
    req.has_shell_entry_anchor = psx_bios_image.shell_entry_phys != 0;
    req.has_deliver_event_anchor = psx_bios_image.deliver_event_ret != 0;
    req.boot_skip_permitted = st.load_address != 0;
    PsxBiosHlePlan plan {};
    psx_bios_hle_plan(&plan, &req);
    if (plan.calls_unavailable)
        std::printf("corvane: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel calls "
                    "stay LLE\n",
                    active_image_name());
    if (plan.boot_skip_unavailable)
        std::printf("corvane: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n",
                    active_image_name());
    psx_bios_hle_configure(int(plan.calls_on), int(plan.boot_skip_on));
    std::printf("corvane: bios_backend=%s  bios_boot=%s  image=%s\n", psx_bios_hle_backend_name(),
                psx_bios_hle_boot_skip_enabled() ? "HLE (shell skipped)" : "LLE (real intro)", active_image_name());
}

// config.ini beside the executable, else in the working folder, else the built-in keys.
void load_hotkeys(void)
{
    const std::string beside = plat_executable_dir() + "/config.ini";
    std::error_code ec;
    if (fs::is_regular_file(beside, ec))
        host_keymap_load(beside.c_str());
    else if (fs::is_regular_file("config.ini", ec))
        host_keymap_load("config.ini");
    else
        host_keymap_load(nullptr);
}

void configure_save_states(const StartupState& st, int disc_scope)
{
    if (!st.load_address)
        return;
    const PsxBiosBackend* shipped = psx_bios_bundled();
    const bool openbios = shipped && psx_bios_active == shipped;
    savestate_set_disc_scope(disc_scope);
    savestate_configure(st.writable_dir.string().c_str(), memory_get_bios_checksum(), st.load_address,
                        openbios ? "openbios" : "scph1001", shipped ? shipped->image->image_wordsum : 0);
    psx_rewind_set_enabled(g_rewind_enabled);
    psx_rewind_set_depth(g_rewind_depth);
    psx_rewind_set_interval(g_rewind_interval);
    psx_rewind_configure(memory_get_bios_checksum(), st.load_address);
    const int slot = int(psx_switch_int("PSX_LOAD_SLOT"));
    if (slot < 0)
        return;
    if (psx_netplay_active())
        std::printf("corvane: PSX_LOAD_SLOT=%d ignored (use the save-state menu after netplay starts)\n", slot);
    else if (savestate_request_load(slot))
        std::printf("corvane: PSX_LOAD_SLOT=%d staged\n", slot);
}

// The guest's character output (the project BIOS's host port) goes to standard output.
void console_putc(int c) { std::fputc(c, stdout); }

// In a lobby match the room is asked once per host frame whether the match is over.
void lobby_match_vblank(void)
{
    sdl_vblank_present();
    if (g_netplay_from_lobby && !psx_return_to_lobby_requested() && psx_lobby_match_over(s_frame_count))
        psx_request_return_to_lobby();
}

// A disc the guest could not boot (the project BIOS's "bios: cannot read SYSTEM.CNF" on a
// damaged image) ends the process with the status the BIOS ended the run with, so a script
// sees the failure it was; an empty drive, and any other end, is the normal 0.
int guest_exit_status(const StartupState& st)
{
    s32 code = 0;
    if (st.boot_disc.empty() || !psx_bios_exit_status(&code) || code == 0)
        return 0;
    return code > 0 && code < 256 ? int(code) : 1;
}

enum BootPass { BOOT_FAILED, BOOT_RAN };

BootPass boot_once(StartupState& st, CPUState& cpu, const char* argv0, int* disc_scope)
{
    if (!startup_required_content(st))
        return BOOT_FAILED;
    const u32 boot_index = st.emu_session++;
    const char* rematch = boot_index >= 1 ? " (rematch)" : "";
    const std::string bios = st.bios_path.string();
    std::printf("corvane runtime: loading BIOS from %s%s\n", bios.c_str(), rematch);
    reset_run_state();
    if (!validate_bios_for_launch(st.bios_path)) {
        std::fprintf(stderr, "corvane: BIOS activate failed for %s%s\n", bios.c_str(), rematch);
        return BOOT_FAILED;
    }
    if (boot_index >= 1) {
        std::printf("corvane: rematch BIOS activated id=%s bundled=%d deliver_event_ret=0x%x shell_entry=0x%x\n",
                    active_image_name(), psx_bios_image.bundled, psx_bios_image.deliver_event_ret,
                    psx_bios_image.shell_entry_phys);
        std::fflush(stdout);
    }
    memory_init(bios.c_str());
    if (!startup_renderer_request(st))
        return BOOT_FAILED;
    psx_machine_init_core_devices();
    startup_players_and_pads(st);
    spu_shadow_set_enabled(g_audio_spu_hq != 0);
    if (spu_shadow_enabled())
        std::puts("corvane: SPU float-shadow enabled (verified-enhancement)");
    spu_init();
    cdrom_init(st.boot_disc.empty() ? nullptr : st.boot_disc.c_str());
    if (!startup_mount_test(st))
        return BOOT_FAILED;
    *disc_scope = hand_roster_to_drive(st);
    arm_warm_routes(st);
    choose_video_standard(st);
    startup_text_image_guard(st);
    CorvaneV4::mod_runtime_enable_disc_patches();
    apply_disc_speed(st);
    init_memory_cards(st);
    if (boot_index == 0)
        register_once_per_process();
    if (st.load_address)
        fntrace_set_game_range(st.load_address, 0);
    if (!startup_host_side(st, argv0))
        return BOOT_FAILED;
    if (g_netplay_from_lobby)
        gpu_set_vblank_callback(lobby_match_vblank);
    if (st.netplay.enabled && !startup_netplay_start(st))
        return BOOT_FAILED;

    psx_cpu_state_boot(&cpu);
    // The project BIOS writes the disc's program into RAM: all of it above the kernel is code
    // the interpreter may run, and no earlier run's exit is pending.
    g_overlay_region_floor = 0x10000u;
    psx_bios_exit_reset();
    psx_bios_console_set(console_putc);
    configure_bios_hle(st);
    load_hotkeys();
    configure_save_states(st, *disc_scope);
    psx_netplay_bind_guest_saves();
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    debug_server_set_cpu(&cpu);
    psx_netplay_bind_cpu(&cpu);
    psx_selfcheck_init(&cpu, memory_get_bios_checksum(), st.load_address);
    std::printf("corvane runtime: executing from PC=0x%08X\n", cpu.pc);
    std::printf("corvane: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
                psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
    std::fflush(stdout);
    trace_rings_arm_from_env();
    startup_netplay_admit(boot_index >= 1);
    if (!(psx_return_to_lobby_requested() && g_netplay_from_lobby))
        psx_scheduler_run(&cpu);
    return BOOT_RAN;
}

} // namespace

int startup_boot_loop(StartupState& st, CPUState& cpu, const char* argv0)
{
    // The launcher's answer said whether its match came from a lobby (the LAN lobby's too); a
    // run without the launcher has only the online room's (or a test script's) word for it.
    g_netplay_from_lobby = g_netplay_from_lobby || psx_lobby_match_launched();
    for (;;) {
        int disc_scope = 0;
        if (boot_once(st, cpu, argv0, &disc_scope) == BOOT_FAILED)
            return 1;
        if (!(psx_return_to_lobby_requested() && g_netplay_from_lobby)) {
            startup_normal_end(cpu);
            return guest_exit_status(st);
        }
        if (!startup_lobby_rematch(st, argv0))
            return st.exit_status;
    }
}
