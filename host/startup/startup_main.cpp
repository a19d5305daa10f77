// main's body: the phases of start-up in their order: the settings pass, the launcher, the
// overlay join; then the disc and BIOS are chosen and the boot loop runs until the process's
// status.
#include "host/diag/host_launch_timing.h"
#include "host/startup/startup_boot.h"
#include "host/startup/startup_launch.h"
#include "host/startup/startup_phases.h"

#include <cstdio>
#include <exception>

int startup_overlay_join(StartupState& st)
{
    if (!st.overlay_worker.joinable())
        return 1;
    {
        CorvaneV4::HostLaunchTimingScope scope(HOST_LAUNCH_OVERLAY_JOIN, "host", "overlay_join");
        st.overlay_worker.join();
    }
    if (st.overlay_error) {
        try {
            std::rethrow_exception(st.overlay_error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "corvane: overlay cache init failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "corvane: overlay cache init failed: %s\n", "unknown error");
        }
        st.exit_status = 1;
        return 0;
    }
    return 1;
}

int startup_settings_pass(StartupState& st, int argc, char** argv)
{
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    startup_netplay_defaults(st);
    startup_command_line(st, argc, argv);
    startup_headless_switch(st);
    if (!startup_game_config(st, argv0) || !startup_user_settings(st, argv0) || !startup_writable_state(st, argv0))
        return 0;
    startup_game_options(st);
    startup_mod_runtime(st, argv0);
    startup_overlay_worker(st, argv0);
    return 1;
}

int startup_main(int argc, char** argv)
{
    startup_console_setup();
    int status = 0;
    if (startup_plugin_audit(argc, argv, &status))
        return status;
    startup_crash_handlers();
    StartupState st;
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    const bool ok = startup_settings_pass(st, argc, argv) && startup_launcher(st, argv0);
    // Every path that goes on joins the worker; a failed phase still waits for it to finish.
    if (!startup_overlay_join(st) || !ok)
        return st.exit_now || st.exit_status ? st.exit_status : 1;
    if (!startup_disc_mods_bios(st, argv0))
        return st.exit_status;
    // One CPU state for the whole process, cleared by every boot.
    static CPUState cpu;
    return startup_boot_loop(st, cpu, argv0);
}
