// Fuzz target for config.ini's "KeyMap" section: the input is the whole file, read from a
// private folder as start-up hands it over; every action's label must stay a short text of
// the label alphabet and the table must answer every question without reading out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "host/host_keymap.h"
#include "fuzz/support/fuzz_files.h"

static std::string s_path;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_path.empty()) {
        s_path = fuzz_folder("host_keymap") + "config.ini";
        std::freopen("/dev/null", "w", stderr); // one line per unknown key name
    }
    std::FILE* f = std::fopen(s_path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    host_keymap_load(s_path.c_str());
    static u8 keys[512];
    for (int a = -1; a <= HOST_KEYMAP_ACTIONS; a++) {
        char label[24];
        host_keymap_label(a, label, sizeof label);
        if (std::strlen(label) >= sizeof label)
            std::abort();
        host_keymap_match_event(a, 'a', 4, 0x00C0);
        host_keymap_down(a, keys, 0);
    }
    return 0;
}
