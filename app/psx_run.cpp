// psx-run, the development runner: boots the machine on the project BIOS, has the BIOS
// start one PS-X EXE (or boot the disc given with --disc, which stays mounted for a given
// program too), sends the guest's BIOS character output to standard output and exits with
// the guest's status (124 within a few thousand cycles of the cycle limit, 125 from the
// BIOS when the program takes an exception it does not serve). The developer's runner for
// single guest programs, and the tests'; the program itself is corvane.
//
// usage: psx-run [--max-cycles N] [--screenshot FILE.png] [--vram FILE.png] [--audio FILE.wav]
//                [--memcard-dir DIR] [--disc IMAGE] [--pad-script FILE]
//                [--renderer software|opengl|vulkan] [--texture-pack DIR] [--sound [--volume PERCENT]]
//                [--window] [--debug-port N] [--overlay-cache DIR [--game-id ID] [--overlay-floor ADDR]]
//                [--save-dir DIR] PROGRAM.exe
//        psx-run [options] --disc IMAGE
//        psx-run --list-switches
// The pictures and the sound (all the SPU produced, 44,100 Hz 16-bit stereo) are written
// when the run ends, however it ends. With --memcard-dir the two card slots hold
// DIR/card1.mcd and DIR/card2.mcd (made as empty cards when missing), written back at exit;
// without it the slots are empty. --pad-script sets the pads at the vblanks its lines name
// ("frame port word [lx ly rx ry]" in hexadecimal, see host/host_pad_script.h), frame 0
// before the guest starts. --renderer opengl or vulkan draws through that renderer in a
// hidden window (software when it cannot start). --texture-pack opens DIR as the
// texture-replacement pack with replacements on (an error ends the run); a line on standard
// error at the end gives the draws it was asked for, matched, had an image ready for and that
// the renderer applied. --sound plays through the host's audio device
// instead of --audio (SDL's default driver) and paces the guest to the wall clock, one frame
// period per vblank; --volume sets its host volume (0-100, else 100), and one line on
// standard error gives the output's underruns, overflows and skipped pumps at the end.
// --window runs the host frame on every vblank in a visible window (software present path):
// events and hotkeys, the save-state menu and rewind browser (snapshots with PSX_REWIND=1),
// pads from the keyboard and gamepads, rumble, audio (with --sound), fast-forward, pacing and
// presentation; closing the window, SIGINT or SIGTERM end the run with status 0 (and the run
// report of host/diag). It takes neither --audio nor another renderer.
// --debug-port N starts the debug server on 127.0.0.1:N (1-65535) once the machine is booted
// and records every frame into its history (without --window, psx-run's vblank is the frame).
// --save-dir DIR (a program given) keeps the save-state slots under DIR (its "openbios"
// folder, named for the program's entry, as corvane keeps them in its writable-state folder),
// so a debug client's save and load requests are served; without it they are refused.
// --disc given again makes a multi-disc set: the images in order, the first mounted, form the
// drive's roster (a disc swap of the debug server chooses among them).
// --overlay-cache DIR starts the native overlay loader over the module cache DIR for game
// folder ID (--game-id, "psx-run" when not given) with no codegen configuration (hash 0),
// after the program is in RAM; --overlay-floor sets the lowest physical address of overlay
// code (C notation, at least 0x10000). Four lines on standard error at the end give the
// loader's counters, its shadow-run record, the first divergence's registers and the recent
// native calls (JSON, newest first).
// --overlay-capture FILE captures the code that ran in RAM into the store FILE (copies in
// FILE.d): before a CD-ROM transfer overwrites executed code, and the whole RAM at the end.
// The program's entry starts the game, so the first transfer after it turns capture on.
// --list-switches prints the PSX_ environment switches
// (tab-separated: name, type, default, range, meaning, owner).
// The text image guard is armed from the program (or the executable the disc boots) as
// corvane's start-up arms it, so a runner with a game translation linked in runs it
// natively on the program it was made from; a translation of another program is taken
// out (one line on standard error says so). The last line on standard error gives the
// guest cycles run natively, by the changed-RAM interpreter and by the fast interpreter
// from the program's entry on.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/psx_run_audio.h"
#include "app/psx_run_video.h"
#include "host/diag/present_image_ring.h"
#include "host/diag/psx_crash_trace.h"
#include "host/frame/host_frame.h"
#include "host/host_frame_pacer.h"
#include "host/host_keymap.h"
#include "host/present/present.h"
#include "host/host_osd.h"
#include "host/host_shell.h"
#include "host/host_video_timing.h"
#include "bios/psx_bios_boot.h"
#include "debug/debug_server.h"
#include "bios/psx_bios_console.h"
#include "host/host_pad_script.h"
#include "host/host_settings.h"
#include "render/textures/gpu_hd_textures.h"
#include "platform/plat_exe_dir.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/bios/psx_bios_hle.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bios/psx_exe.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_text_guard.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_dispatch_tables.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_png.h"
#include "runtime/media/audio/host_audio.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/memcard.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_roster.h"
#include "runtime/media/disc/disc_boot_exe.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu_shadow.h"
#include "runtime/overlay/overlay.h"
#include "runtime/snapshot/savestate.h"

namespace {

constexpr int k_status_usage = 2;
constexpr int k_status_limit = 124;
constexpr double k_cpu_hz = 33868800.0; // guest cycles per second

u64 s_max_cycles;
int s_limit_hit;
const char* s_screenshot_path;
const char* s_vram_path;
const char* s_audio_path;
const char* s_memcard_dir;
const char* s_disc_path;
std::vector<const char*> s_disc_roster; // every --disc in order
const char* s_pad_script_path;
HostPadScript s_pad_script;
u32 s_frame;
const char* s_renderer;
const char* s_texture_pack;
int s_sound;
int s_window; // --window
int s_debug_port; // --debug-port
const char* s_overlay_cache;       // --overlay-cache
const char* s_game_id = "psx-run"; // --game-id
u32 s_overlay_floor;               // --overlay-floor (0: the default)
const char* s_overlay_capture;     // --overlay-capture
const char* s_save_dir;            // --save-dir
s32 s_volume = -1; // --volume: the host volume of --sound
FramePacer s_pacer;

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: psx-run [--max-cycles N] [--screenshot FILE.png] [--vram FILE.png] [--audio FILE.wav] "
                         "[--memcard-dir DIR] [--disc IMAGE] [--pad-script FILE] "
                         "[--renderer software|opengl|vulkan] [--texture-pack DIR] "
                         "[--sound [--volume PERCENT]] [--window] [--debug-port N] "
                         "[--overlay-cache DIR [--game-id ID] [--overlay-floor ADDR]] [--overlay-capture FILE] "
                         "[--save-dir DIR] PROGRAM.exe\n"
                         "       psx-run [options] --disc IMAGE   (the BIOS boots the disc)\n"
                         "       psx-run --list-switches   (the PSX_ environment switches, tab-separated)\n");
    std::exit(k_status_usage);
}

[[noreturn]] void fail(const std::string& msg)
{
    std::fprintf(stderr, "psx-run: %s\n", msg.c_str());
    std::exit(1);
}

// The guard from the program, or from the executable the disc boots; a translation that
// cannot be checked against any does not run.
void arm_text_guard(const char* program, const PsxGameTables* linked)
{
    std::vector<u8> exe;
    std::string name;
    if (program) {
        // The file's bytes as the guard registers them (the parser keeps only its own copy).
        std::ifstream in(program, std::ios::binary);
        exe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        name = program;
    } else if (!disc_boot_executable(s_disc_path, "", &exe, &name))
        exe.clear();
    PsxTextGuardArm arm;
    if (!psx_text_guard_arm(exe, 0, linked, &arm)) {
        psx_game_tables_install(nullptr);
        return;
    }
    if (arm.translation == PSX_TEXT_GUARD_FOREIGN && linked->source)
        std::fprintf(stderr, "psx-run: the game translation linked in (%s) was made from another program; %s runs "
                             "interpreted\n",
                     linked->source, name.c_str());
}

// The run's share of native code, from the program's entry (since the reset when the
// guest never reached it).
void report_paths()
{
    PsxExecAccount a;
    const bool entered = psx_exec_account_since_handover(&a);
    if (!entered)
        psx_exec_account_total(&a);
    char text[256];
    psx_exec_account_format(a, text, sizeof text);
    std::fprintf(stderr, "psx-run: guest cycles %s: %s\n", entered ? "from the program's entry" : "since the reset",
                 text);
}

u64 parse_cycles(const char* s)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 10);
    if (!*s || *end || errno || v == 0 || s[0] == '-')
        usage();
    return v;
}

// 0..100, or the usage.
s32 parse_percent(const char* s)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 100)
        usage();
    return (s32)v;
}

// A TCP port, 1..65535, or the usage.
int parse_port(const char* s)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 1 || v > 65535)
        usage();
    return int(v);
}

// A physical overlay floor: C notation, 0x10000 up to the end of RAM, or the usage.
u32 parse_floor(const char* s)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 0);
    if (!*s || *end || errno || v < 0x10000u || v > 0x800000u)
        usage();
    return u32(v);
}

// The end of a run with the overlay loader: its counters and the shadow-run record.
void report_overlay()
{
    u32 modules = 0;
    u64 native = 0, interp = 0, shadow_calls = 0, divergences = 0;
    overlay_loader_get_counters(&modules, nullptr, nullptr, &native, &interp, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    overlay_loader_get_shadow_summary(&shadow_calls, &divergences, nullptr);
    std::fprintf(stderr, "psx-run: overlay: %u modules, %" PRIu64 " native dispatches, %" PRIu64
                         " interpreted, %" PRIu64 " shadow runs, %" PRIu64 " divergences\n",
                 modules, native, interp, shadow_calls, divergences);
    static char json[2 << 20];
    const int n = overlay_loader_dump_shadow(json, sizeof json);
    std::fprintf(stderr, "psx-run: overlay shadow: %s\n", n > 0 ? json : "{}");
    const int d = overlay_loader_dump_shadow_detail(json, sizeof json);
    std::fprintf(stderr, "psx-run: overlay detail: %s\n", d > 0 ? json : "{}");
    const int r = overlay_loader_dump_native_ring(json, sizeof json);
    std::fprintf(stderr, "psx-run: overlay calls: %s\n", r > 0 ? json : "{}");
}

// The options, each taking one value (never empty).
struct Option {
    const char* name;
    void (*take)(const char* value);
};
const Option k_options[] = {
    {"--max-cycles", [](const char* v) { s_max_cycles = parse_cycles(v); }},
    {"--screenshot", [](const char* v) { s_screenshot_path = v; }},
    {"--vram", [](const char* v) { s_vram_path = v; }},
    {"--audio", [](const char* v) { s_audio_path = v; }},
    {"--memcard-dir", [](const char* v) { s_memcard_dir = v; }},
    {"--disc", [](const char* v) {
         if (!s_disc_path)
             s_disc_path = v;
         s_disc_roster.push_back(v);
     }},
    {"--pad-script", [](const char* v) { s_pad_script_path = v; }},
    {"--renderer", [](const char* v) { s_renderer = v; }},
    {"--texture-pack", [](const char* v) { s_texture_pack = v; }},
    {"--volume", [](const char* v) { s_volume = parse_percent(v); }},
    {"--debug-port", [](const char* v) { s_debug_port = parse_port(v); }},
    {"--overlay-cache", [](const char* v) { s_overlay_cache = v; }},
    {"--game-id", [](const char* v) { s_game_id = v; }},
    {"--overlay-floor", [](const char* v) { s_overlay_floor = parse_floor(v); }},
    {"--overlay-capture", [](const char* v) { s_overlay_capture = v; }},
    {"--save-dir", [](const char* v) { s_save_dir = v; }},
};

const Option* find_option(const char* arg)
{
    for (const Option& o : k_options)
        if (std::strcmp(arg, o.name) == 0)
            return &o;
    return nullptr;
}

// The guest's text goes to stdout and to the TTY ring a debug client reads.
void console_putc(int c)
{
    psx_guest_tty_note(c);
    std::fputc(c, stdout);
}

// Once per guest frame: the sound so far is taken (with --sound the host's frame: pump the
// sound, then hold the guest to one frame period of wall time), the pad script's next lines
// applied.
// The debug server's presented-image ring gets each frame's displayed picture as psx-run
// would write it with --screenshot.
void push_presented_image()
{
    if (!present_image_ring_accepting())
        return;
    static std::vector<u32> pixels;
    int w = 0, h = 0;
    if (gpu_display_picture_argb(&pixels, &w, &h))
        present_image_ring_push_argb(s32(s_frame_count), pixels.data(), w, h, w);
}

void on_vblank()
{
    if (s_window) {
        sdl_vblank_present();
        ++s_frame;
        return;
    }
    if (s_sound) {
        sdl_audio_pump(s_audio_gate == 2);
        frame_pacer_wait(&s_pacer, g_psx_vblank_cycles * 1000.0 / k_cpu_hz);
    } else {
        psx_run_audio_vblank();
    }
    host_pad_script_apply(s_pad_script, ++s_frame);
    psx_run_video_vblank();
    if (s_debug_port) { // this vblank is the presented frame
        push_presented_image();
        debug_server_record_frame();
        s_frame_count++;
    }
}

// The end of a --sound run: the output's figures, so that a listener (or a test) can tell
// an audible gap from the host's scheduling (an underrun, an overflow, a skipped pump).
void report_sound()
{
    double fill, target, correction;
    u64 underruns, overflows;
    int legacy;
    u32 rate;
    const int open = psx_audio_out_stats(&fill, &target, &underruns, &overflows, &correction, &legacy, &rate);
    AudioTraceStats st;
    audio_trace_get_stats(&st);
    std::fprintf(stderr, "psx-run: sound: %s, %s at %u Hz, %" PRIu64 " underruns, %" PRIu64 " overflows, %" PRIu64
                         " skipped pumps\n",
                 open ? "device open" : "no device", legacy ? "legacy-push" : "bridge-pull", rate, underruns,
                 overflows, st.pump_skips);
}

// The end of a --texture-pack run: what the session was asked and gave.
void report_textures()
{
    GpuHdTextureDiag d;
    gpu_hd_textures_get_diag(&d);
    std::fprintf(stderr, "psx-run: textures: %" PRIu64 " queries, %" PRIu64 " matched, %" PRIu64 " ready, %" PRIu64
                         " applied\n",
                 d.draw_queries, d.matched_draws, d.ready_draws, d.applied_draws);
}

// Device services come at least this often while a limit is set, so the run ends within
// about this many cycles of it (a service can only come at the end of a block, and an idle
// skip lands on the next event it waits for).
constexpr u32 k_limit_check_cycles = 2048;
u64 s_stop_cycle;
// The sample hook the limit displaced (the debug server's guest cycle profile), still called
// at its own period.
PsxCycleSampleHook s_profile_hook;
u32 s_profile_period;
u64 s_profile_next;

void on_cycle_sample(u64 cycle, u32)
{
    if (s_profile_hook && cycle >= s_profile_next) {
        const u64 k = (cycle - s_profile_next) / s_profile_period + 1;
        s_profile_next += k * s_profile_period;
        s_profile_hook(cycle, u32(std::min<u64>(k, 0xFFFFFFFFu)));
    }
    const u64 now = psx_get_cycle_count();
    if (now >= s_max_cycles) {
        s_limit_hit = 1;
        s_stop_cycle = now;
        psx_scheduler_escape(PSX_SCHED_FINISHED, 0, 0);
    }
}

// The ROM beside the executable must be the one the built-in backend was translated from.
// PSX_BIOS_HLE as corvane takes it: the kernel event calls by high-level emulation where the
// image has the DeliverEvent anchor. The boot shell is never skipped: the program or the
// disc is what the BIOS starts.
void configure_bios_hle(void)
{
    PsxBiosHleRequest req {};
    req.calls_wanted = psx_switch_on("PSX_BIOS_HLE") > 0;
    req.has_deliver_event_anchor = psx_bios_image.deliver_event_ret != 0;
    req.has_shell_entry_anchor = psx_bios_image.shell_entry_phys != 0;
    PsxBiosHlePlan plan {};
    psx_bios_hle_plan(&plan, &req);
    if (plan.calls_unavailable)
        std::printf("corvane: bios_hle kernel-call tier unavailable (no DeliverEvent anchor); kernel calls stay LLE\n");
    psx_bios_hle_configure(int(plan.calls_on), 0);
}

std::string bios_rom_path(const PsxBiosBackend* bundled)
{
    const std::string path = plat_executable_dir() + "/bios/OpenBIOS.BIN";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        fail("cannot open the BIOS image " + path);
    // Checked in pieces: memory_init reads the image into the ROM itself, and a whole copy
    // here cost every start a fresh half megabyte.
    u8 piece[16384];
    size_t got = 0, n = 0;
    u32 crc = 0xFFFFFFFFu;
    while (got <= PSX_BIOS_SIZE && (n = std::fread(piece, 1, std::min(sizeof piece, PSX_BIOS_SIZE + 1 - got), f)) > 0) {
        crc = crc32_update(crc, piece, n);
        got += n;
    }
    std::fclose(f);
    const PsxBiosImage& want = *bundled->image;
    if (got != want.size || ~crc != want.crc32)
        fail(path + " is not the BIOS image this program was built with");
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    const char* program = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--list-switches") == 0) {
            psx_switches_write_table(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--sound") == 0 || std::strcmp(argv[i], "--window") == 0) {
            (argv[i][2] == 's' ? s_sound : s_window) = 1;
            continue;
        }
        if (const Option* o = find_option(argv[i])) {
            if (++i >= argc || !argv[i][0])
                usage();
            o->take(argv[i]);
        } else if (argv[i][0] == '-' || program) {
            usage();
        } else {
            program = argv[i];
        }
    }
    // The window's host frame presents through the software path and plays sound itself.
    const bool window_conflict = s_window && (s_audio_path || (s_renderer && std::strcmp(s_renderer, "software") != 0));
    if ((!program && !s_disc_path) || (s_sound && s_audio_path) || (s_volume >= 0 && !s_sound) || window_conflict ||
        (s_save_dir && !program))
        usage();

    const PsxGameTables* const linked = psx_game_tables_active();
    std::string error;
    std::optional<Corvane::PS1Executable> exe;
    if (program) {
        exe = Corvane::PS1ExeParser::parse_file(program, error);
        if (!exe)
            fail(std::string(program) + ": " + error);
    }
    const PsxBiosBackend* bundled = psx_bios_bundled();
    if (!bundled)
        fail("no built-in BIOS backend");
    const std::string rom = bios_rom_path(bundled);
    if (s_pad_script_path && !host_pad_script_load(s_pad_script_path, s_pad_script, error))
        fail(error);

    // The spu_hq setting (PSX_AUDIO_SHADOW over it) before the SPU's first reset.
    spu_shadow_set_enabled(g_audio_spu_hq != 0);
    if (spu_shadow_enabled())
        std::fputs("corvane: SPU float-shadow enabled (verified-enhancement)\n", stdout);
    static CPUState cpu;
    if (exe) {
        if (!psx_bios_boot_program(&cpu, rom.c_str(), bundled, *exe, &error))
            fail(error);
    } else {
        psx_bios_boot_disc(&cpu, rom.c_str(), bundled);
    }
    configure_bios_hle();
    if (s_save_dir)
        savestate_configure(s_save_dir, memory_get_bios_checksum(), exe->header.pc0(), "openbios",
                            bundled->image->image_wordsum);
    if (s_disc_path) {
        cdrom_init(s_disc_path);
        if (!cdrom_has_disc())
            fail(std::string("cannot open the disc image ") + s_disc_path);
        if (s_disc_roster.size() > 1)
            cdrom_disc_roster_set(s_disc_roster.data(), int(s_disc_roster.size()), 1);
    }
    arm_text_guard(program, linked);
    if (s_overlay_cache) {
        if (s_overlay_floor)
            g_overlay_region_floor = s_overlay_floor;
        overlay_loader_init(s_overlay_cache, s_game_id, 0);
    }
    if (s_overlay_capture) {
        if (!exe)
            usage();
        if (!overlay_capture_set_path(s_overlay_capture))
            fail(std::string("overlay capture path too long: ") + s_overlay_capture);
        overlay_capture_set_enabled(1);
        fntrace_set_game_range(exe->header.pc0(), 0);
    }
    if (!psx_run_video_begin(s_renderer))
        usage();
    if (s_texture_pack) {
        char pack_error[512];
        if (!gpu_hd_textures_configure(s_texture_pack, 1, 0, pack_error, sizeof pack_error))
            fail(std::string("texture pack ") + s_texture_pack + ": " + pack_error);
        gpu_hd_textures_report_renderer(gr_backend() == 1 ? "opengl" : gr_backend() == 2 ? "vulkan" : "software");
    }
    psx_bios_console_set(console_putc);
    if (s_sound) {
        if (s_volume >= 0)
            host_volume_set(s_volume);
        sdl_audio_startup(180, 0);
    }
    else
        psx_run_audio_begin(s_audio_path);
    if (s_memcard_dir) {
        memcard_init(s_memcard_dir);
        std::atexit(memcard_flush_all); // also when the run ends through fail()
    }
    if (s_window) {
        if (!plat_sdl_video_init() || !plat_sdl_input_init())
            fail(std::string("no window: ") + plat_sdl_error());
        sdl_window = plat_sdl_window_create("psx-run", 640, 480, PLAT_SDL_WINDOW_RESIZABLE);
        if (!sdl_window || ensure_sw_sdl_present() != 0)
            fail(std::string("no window: ") + plat_sdl_error());
        psx_crash_trace_install_handlers(); // SIGINT and SIGTERM end the run through the host frame
        host_keymap_load(nullptr);
        refresh_player_devices();
        refresh_host_display_cadence(1, 1);
        // The rewind browser on F8 has snapshots only with a ring; PSX_REWIND asks for one (the
        // entry word only has to stay the same within the run).
        psx_rewind_configure(memory_get_bios_checksum(), exe ? exe->header.pc0() : 0);
    }
    gpu_set_vblank_callback(on_vblank);
    host_pad_script_apply(s_pad_script, 0);

    if (s_debug_port) {
        // A client may end the run ("quit"): the run report says so.
        psx_crash_trace_install_handlers();
        debug_server_set_cpu(&cpu);
        debug_server_init(s_debug_port);
        int listening = 0;
        debug_server_get_status(&listening, nullptr, nullptr);
        if (!listening)
            fail("cannot listen on 127.0.0.1:" + std::to_string(s_debug_port));
    }
    if (s_max_cycles) {
        if (psx_cycle_sample_hook && psx_cycle_sample_period) {
            s_profile_hook = psx_cycle_sample_hook;
            s_profile_period = psx_cycle_sample_period;
            s_profile_next = psx_get_cycle_count() + s_profile_period;
        }
        psx_cycle_sample_hook = on_cycle_sample;
        psx_cycle_sample_period = s_profile_hook ? std::min(k_limit_check_cycles, s_profile_period) : k_limit_check_cycles;
    }

    psx_precise_slice_init_from_env();
    psx_scheduler_run(&cpu);
    if (s_debug_port)
        debug_server_shutdown();
    psx_run_video_sync();
    if (s_overlay_cache)
        report_overlay();
    if (s_overlay_capture) {
        overlay_capture_wait_pending(); // the preserved snapshots first, as shutdown does
        overlay_capture_write_json();
    }
    if (s_texture_pack)
        report_textures();
    std::fflush(stdout);
    // A picture that cannot be written fails the run, so a test never reads a stale file.
    if (s_screenshot_path && !psx_run_video_screenshot(s_screenshot_path))
        fail(std::string("cannot write ") + s_screenshot_path);
    if (s_vram_path && !gpu_write_vram_png(s_vram_path))
        fail(std::string("cannot write ") + s_vram_path);
    psx_run_video_finish();
    if (s_sound) {
        report_sound();
        sdl_audio_shutdown();
    }
    if (!s_sound && !psx_run_audio_finish())
        fail(std::string("cannot write ") + s_audio_path);

    s32 code = 0;
    if (psx_bios_exit_status(&code)) {
        report_paths();
        return code & 0xFF;
    }
    if (s_limit_hit) {
        std::fprintf(stderr, "psx-run: stopped at the cycle limit of %" PRIu64 " cycles (at cycle %" PRIu64 ")\n",
            s_max_cycles, s_stop_cycle);
        report_paths();
        return k_status_limit;
    }
    report_paths();
    fail("the guest stopped without exiting");
}
