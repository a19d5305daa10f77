// The first phases of main: console set-up, the plugin-audit mode, crash handlers, netplay
// defaults and the command line with its joined path values, then PSX_HEADLESS. Nothing on
// the command line stops the program; the only message is the extra bare argument's.
#include "host/host_settings.h"
#include "host/diag/psx_crash_trace.h"
#include "host/startup/startup_phases.h"
#include "launcher/core/launcher.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The streams go on using these buffers after startup_console_setup returns, up to the flush at
// process exit, so they need static storage rather than that function's stack.
char s_stdout_buffer[512];
char s_stderr_buffer[512];

// Looks at the entry itself without following a link, so a link whose target is gone still counts.
// A failed query, such as a denied folder, reads as absent.
bool entry_exists(const std::string& name)
{
    std::error_code ec;
    return std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// The second character is read only after a first "-", so an empty argument stops at its
// terminator.
bool two_dashes(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

// atoi's reading (blanks, a sign, leading digits, 0 without any), kept inside int.
int leading_int(const char* text)
{
    // strtoll saturates at the limits of long long and the next line clamps to int, so
    // "99999999999" gives 2147483647 instead of a wrapped value.
    const long long v = std::strtoll(text, nullptr, 10);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

// The same for an unsigned number: blanks, an optional "+", leading digits, modulo 2^32.
u32 leading_unsigned(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    // Only a plus is skipped: "-5" stops the digit loop at once and gives 0.
    if (*text == '+')
        text++;
    // Unsigned arithmetic makes the wrap well defined: "4294967297" gives 1.
    u32 v = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        v = v * 10u + u32(*text - '0');
    return v;
}

void copy_addr(char (&dst)[64], const char* text)
{
    // The array reference keeps sizeof at 64; a pointer parameter would make it the pointer's
    // size. At most 63 characters are kept, plus the terminator.
    std::snprintf(dst, sizeof dst, "%s", text);
}

} // namespace

void startup_console_setup(void)
{
    // setvbuf has to precede any other operation on its stream, so this function must run before
    // anything prints.
    std::setvbuf(stdout, s_stdout_buffer, _IOLBF, sizeof s_stdout_buffer);
    std::setvbuf(stderr, s_stderr_buffer, _IOLBF, sizeof s_stderr_buffer);
    std::fputs("corvane: main() entered\n", stderr);
    std::fprintf(stderr, "corvane: execution=%s identity=%s\n", "ENHANCED", psx_netplay_build_identity());
    // The game build links the co-op layer and its diagnostics plugin; the demo build does not.
    const bool coop = CorvaneV4::mod_plugin_registered("velk.coop");
    const bool diag = CorvaneV4::mod_plugin_registered("velk.diagnostics");
    std::fprintf(stderr, "corvane: game layer: co-op layer %s, diagnostics plugin %s\n",
                 coop ? "registered" : "not linked", diag ? "registered" : "not linked");
    // Some C runtimes, Microsoft's among them, treat _IOLBF as full buffering; the flush gets
    // these lines out even if a later phase crashes.
    std::fflush(stderr);
    launcher_boot_timing_mark("host:main_enter");
}

// Returns 1 with *status set when the audit ran, or 0 with *status untouched when the option is
// absent. Index 0 is the program's name, so at can use 0 for "not found".
int startup_plugin_audit(int argc, char** argv, int* status)
{
    int at = 0;
    for (int i = 1; i < argc && !at; i++)
        if (std::strcmp(argv[i], "--audit-mod-plugins") == 0)
            at = i;
    if (!at)
        return 0;
    // The manifests are the arguments up to the next one beginning with "--"; one with a single
    // dash still counts as a path.
    std::vector<std::string> paths;
    for (int i = at + 1; i < argc && !two_dashes(argv[i]); i++)
        paths.push_back(argv[i]);
    const CorvaneV4::ModPluginAudit audit = CorvaneV4::mod_audit_registered_plugins(paths);
    const std::vector<std::string> registered = CorvaneV4::mod_registered_plugin_ids();
    std::printf("mod plugin audit: %zu manifest(s), %zu declared id(s), %zu registered id(s)\n", audit.manifests,
                audit.declared.size(), registered.size());
    for (const std::string& e : audit.errors)
        std::printf("  manifest error: %s\n", e.c_str());
    for (const std::string& id : audit.undeclared)
        std::printf("  UNDECLARED (can never run): %s\n", id.c_str());
    // An audit given no manifests fails, so a script that lost its file list cannot pass by
    // accident.
    const bool pass = !paths.empty() && audit.errors.empty() && audit.undeclared.empty();
    std::printf("mod plugin audit: %s\n", pass ? "PASS" : "FAIL");
    std::fflush(stdout);
    *status = pass ? 0 : 1;
    return 1;
}

void startup_crash_handlers(void)
{
    psx_crash_trace_install_handlers();
    launcher_boot_timing_mark("host:crash_handlers");
}

void startup_netplay_defaults(StartupState& st)
{
    // Defaults come first so that the environment can replace them; startup_command_line writes to
    // the same struct and has to follow both.
    psx_netplay_config_defaults(&st.netplay);
    psx_netplay_apply_env(&st.netplay);
}

// The value starts as the next argument; each further argument (up to one beginning with
// "--") is appended after a space, and the longest run that names an existing file-system
// entry wins, so a path the shell split at its spaces is taken back whole. With none
// existing, the value is the next argument alone.
const char* take_path_argument(StartupState& st, int argc, char** argv, int& i)
{
    // The caller has checked that argv[i + 1] exists. It is taken even if it begins with "--";
    // only the arguments after it are tested for that.
    std::string candidate = argv[i + 1];
    std::string best = candidate;
    int last = i + 1;
    // The search goes on after a hit because a shorter run may exist too: with a folder "My" and a
    // file "My Disc.cue", the arguments "My" and "Disc.cue" must give the file. The pieces are
    // rejoined with one space each.
    for (int j = i + 2; j < argc && !two_dashes(argv[j]); j++) {
        if (!candidate.empty())
            candidate += ' ';
        candidate += argv[j];
        if (entry_exists(candidate)) {
            best = candidate;
            last = j;
        }
    }
    st.arg_store.push_back(best);
    // Leaves i on the last argument used, and the caller's loop steps past it. Arguments tried but
    // not part of the best run are parsed again on their own.
    i = last;
    return st.arg_store.back().c_str();
}

void startup_command_line(StartupState& st, int argc, char** argv)
{
    // The st fields keep c_str() pointers into this store, and a reallocation could move short
    // strings and leave those pointers dangling. Each stored value uses up at least two arguments,
    // so argc slots are enough for this loop.
    st.arg_store.reserve(size_t(argc > 0 ? argc : 0));
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A value option given last fails its has_value test, matches no branch and is dropped
        // silently because it begins with "-".
        const bool has_value = i + 1 < argc;
        auto is = [&](const char* name) { return std::strcmp(arg, name) == 0; };
        if (has_value && (is("--bios") || is("--game") || is("--disc") || is("--memcard-dir"))) {
            const char* value = take_path_argument(st, argc, argv, i);
            if (is("--bios")) {
                st.bios_arg = value;
                st.bios_explicit = st.bios_from_cmdline = true;
            } else if (is("--game")) {
                st.game_arg = value;
            } else if (is("--disc")) {
                st.disc_arg = value;
            } else {
                st.memcard_dir_arg = value;
            }
        } else if (has_value && is("--debug-port")) {
            // The value is stepped over here; otherwise the number in "--debug-port 4000" would
            // reach the bare-argument branch and become the BIOS path. A new option with a value
            // must consume it likewise.
            i++;
        } else if (has_value && is("--renderer")) {
            // An unknown name is still consumed and leaves the override as it was.
            const char* v = argv[++i];
            if (std::strcmp(v, "software") == 0)
                st.renderer_override = 0;
            else if (std::strcmp(v, "opengl") == 0)
                st.renderer_override = 1;
            else if (std::strcmp(v, "vulkan") == 0)
                st.renderer_override = 2;
        } else if (has_value && is("--window-title")) {
            st.window_title_arg = argv[++i];
        } else if (has_value && is("--netplay-query")) {
            st.netplay_query = argv[++i];
            st.launcher_forced = true;
        } else if (is("--launcher")) {
            st.launcher_forced = true;
        } else if (is("--no-launcher")) {
            st.launcher_suppressed = true;
        } else if (is("--headless-opengl")) {
            g_headless = g_headless_opengl = true;
            st.launcher_suppressed = true;
        } else if (is("--headless")) {
            g_headless = true;
            st.launcher_suppressed = true;
        } else if (is("--hidden-window")) {
            g_hidden_window = true;
            st.launcher_suppressed = true;
        } else if (is("--netplay")) {
            st.netplay.enabled = 1;
        } else if (has_value && (is("--net-slot") || is("--net-input-player") || is("--net-delay"))) {
            // arg still points at the option's name after ++i, so the is() tests below choose the
            // field correctly. The conditional yields the field itself, which is what v is
            // assigned to.
            const int v = leading_int(argv[++i]);
            st.netplay.enabled = 1;
            (is("--net-slot") ? st.netplay.local_slot : is("--net-delay") ? st.netplay.input_delay
                                                                           : st.netplay.input_player) = v;
        } else if (has_value && is("--net-session-id")) {
            st.netplay.enabled = 1;
            st.netplay.session_id = leading_unsigned(argv[++i]);
        } else if (has_value && (is("--net-bind") || is("--net-peer"))) {
            st.netplay.enabled = 1;
            copy_addr(is("--net-bind") ? st.netplay.bind : st.netplay.peer, argv[++i]);
        } else if (arg[0] != '-') {
            // The first bare argument is the BIOS unless --bios came before it: "a.bin b.bin"
            // selects a.bin and reports b.bin. A later --bios still replaces a bare choice.
            if (st.bios_from_cmdline) {
                std::fprintf(stderr, "corvane: ignoring unexpected positional argument after BIOS selection: %s\n",
                             arg);
            } else {
                st.bios_arg = arg;
                st.bios_explicit = st.bios_from_cmdline = true;
            }
        }
    }
}

void startup_headless_switch(StartupState& st)
{
    if (psx_switch_on("PSX_HEADLESS")) {
        g_headless = true;
        st.launcher_suppressed = true;
    }
}
