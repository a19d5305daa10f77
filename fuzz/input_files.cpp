// Fuzz target for the two input files: the input up to its first NUL is input.ini, the rest
// keybinds.ini; both are read from a private folder as start-up reads them, and what they
// made must stay inside the tables' ranges.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/support/fuzz_files.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/psx_keybinds.h"

static std::string s_dir;

static void check_profile(const PsxControllerProfile& profile)
{
    for (const PsxButtonMap& control : profile)
        for (const ControllerSource& s : control.sources)
            if (s.kind < PSX_SOURCE_BUTTON || s.kind > PSX_SOURCE_AXIS_NEG || s.index < 0 ||
                (s.kind == PSX_SOURCE_BUTTON ? s.index > 31 : s.index > 5))
                std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_dir.empty()) {
        s_dir = fuzz_folder("input_files");
        std::freopen("/dev/null", "w", stdout); // the loaders' one line per file
    }
    size_t split = 0;
    while (split < size && data[split] != 0)
        split++;
    fuzz_put(s_dir + "/input.ini", data, split);
    const size_t rest = split < size ? split + 1 : size;
    fuzz_put(s_dir + "/keybinds.ini", data + rest, size - rest);
    psx_input_ini_load((s_dir + "/input.ini").c_str());
    psx_keybinds_init((s_dir + "/psx-run").c_str());
    check_profile(controller_map);
    for (const auto& entry : controller_maps_by_guid)
        check_profile(entry.second);
    if (controller_deadzone < 0 || controller_deadzone > 32767)
        std::abort();
    for (u32 p = 1; p <= PSX_KEYBINDS_PLAYERS; p++) {
        bool any = false;
        for (int row = 0; row < PSX_KEYBINDS_ROWS; row++) {
            const int a = psx_keybinds_get_button(p, row), b = psx_keybinds_get_button_alt(p, row);
            if (a < 0 || a >= PSX_KEYBINDS_CODES || b < 0 || b >= PSX_KEYBINDS_CODES || a == 512 || b == 512)
                std::abort();
            any = any || a != 0;
        }
        if (!any)
            std::abort(); // an all-unbound player gets the defaults back
    }
    return 0;
}
