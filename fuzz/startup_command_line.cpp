// Fuzz target for start-up's command-line reader: each input is split at NUL bytes into the
// arguments after the program name. The reader must never read past argv, every value it
// keeps must be one of the arguments or a run of them joined by spaces, and the renderer
// override must stay one of its four values.
#include "host/host_settings.h"
#include "host/startup/startup_phases.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args = {"corvane"};
    std::string cur;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += char(data[i]);
        }
    }
    args.push_back(cur);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    StartupState st;
    psx_netplay_config_defaults(&st.netplay);
    startup_command_line(st, int(args.size()), argv.data());
    if (st.renderer_override < -1 || st.renderer_override > 2)
        std::abort();
    std::string joined;
    for (size_t i = 1; i < args.size(); i++)
        joined += args[i] + " ";
    for (const char* v : {st.game_arg, st.disc_arg, st.memcard_dir_arg, st.window_title_arg, st.netplay_query})
        if (v && joined.find(v) == std::string::npos)
            std::abort();
    if (st.arg_store.size() > args.size())
        std::abort();
    g_headless = g_headless_opengl = g_hidden_window = false;
    return 0;
}
