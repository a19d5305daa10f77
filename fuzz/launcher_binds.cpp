// Fuzz target for the launcher's binding files, all user files: the input is the content of
// the gamepad mapping file, the console's keyboard file, the generic key file and the host's
// configuration file at once (the first byte picks a hotkey). Each is loaded, written and
// loaded again: the mapping store answers the same after reading its own file and writes the
// same file again, the keyboard tables come back code for code and byte for byte, a second
// one-key write of the same key changes nothing, and the launcher settings read from the
// file, saved over the host's defaults and read again are the same numbers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_files.h"
#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_generic_binds.h"
#include "launcher/core/launcher_psx_binds.h"
#include "launcher/core/launcher_settings_file.h"

namespace {

const std::string& folder() { return fuzz_folder("launcher_binds"); }

// Everything the store answers, maps sorted by key.
std::vector<std::string> store_answers(const char* path)
{
    std::vector<std::string> out;
    char label[64], key[64], name[128];
    for (int c = 0; c < 24; c++) {
        skf_psx_pad_binds_label(path, "", c, label, sizeof label);
        out.push_back(std::string("global ") + label);
    }
    std::vector<std::string> maps;
    const int n = skf_psx_pad_binds_known_count(path);
    for (int i = 0; i < n; i++) {
        if (!skf_psx_pad_binds_known_at(path, i, key, sizeof key, name, sizeof name))
            std::abort();
        std::string m = std::string(key) + "|" + name + "|" + std::to_string(skf_psx_pad_binds_deadzone(path, key)) + "|" +
                        std::to_string(skf_psx_pad_binds_name_is_custom(path, key));
        for (int c = 0; c < 24; c++) {
            skf_psx_pad_binds_label(path, key, c, label, sizeof label);
            m += std::string("|") + label;
        }
        maps.push_back(m);
    }
    std::sort(maps.begin(), maps.end());
    out.insert(out.end(), maps.begin(), maps.end());
    return out;
}

void check_store(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "input.ini";
    fuzz_put(path, data, size);
    skf_psx_pad_binds_init(path.c_str());
    skf_psx_pad_binds_remember(path.c_str(), "030000005e0400008e02000010010000", "Pad", -1); // forces a rewrite
    const std::vector<std::string> before = store_answers(path.c_str());
    skf_psx_pad_binds_init(path.c_str());
    if (store_answers(path.c_str()) != before)
        std::abort(); // the store read its own file differently
    skf_psx_pad_binds_remember(path.c_str(), "030000005e0400008e02000010010000", "Pad", -1);
    const std::string again = fuzz_get(path);
    skf_psx_pad_binds_init(path.c_str());
    skf_psx_pad_binds_remember(path.c_str(), "030000005e0400008e02000010010000", "Pad", -1);
    if (fuzz_get(path) != again)
        std::abort(); // the rewrite does not settle
}

void check_keyboard(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "keybinds.ini";
    fuzz_put(path, data, size);
    skf_psx_binds_init(path.c_str());
    skf_psx_binds_save(path.c_str());
    int32_t codes[5][24][2];
    for (uint32_t p = 0; p < 5; p++)
        for (uint32_t c = 0; c < 24; c++)
            for (int s = 0; s < 2; s++)
                codes[p][c][s] = skf_psx_binds_get_slot(path.c_str(), p, c, s);
    const std::string written = fuzz_get(path);
    skf_psx_binds_init(path.c_str());
    for (uint32_t p = 0; p < 5; p++)
        for (uint32_t c = 0; c < 24; c++)
            for (int s = 0; s < 2; s++)
                if (skf_psx_binds_get_slot(path.c_str(), p, c, s) != codes[p][c][s])
                    std::abort();
    if (fuzz_get(path) != written)
        std::abort(); // reading its own file rewrote it
    skf_psx_binds_save(path.c_str());
    if (fuzz_get(path) != written)
        std::abort();
    std::remove((path + ".bak").c_str());

    const std::string generic = folder() + "keybinds.ini";
    fuzz_put(generic, data, size);
    std::fflush(stdout);
    skiffui_keybinds_init((folder() + "game").c_str());
    int32_t keys[2][16];
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 16; r++)
            keys[p][r] = skiffui_keybinds_get_button(p + 1, r);
    skiffui_keybinds_save();
    skiffui_keybinds_init((folder() + "game").c_str());
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 16; r++)
            if (skiffui_keybinds_get_button(p + 1, r) != keys[p][r])
                std::abort();
}

void check_ini_writer(uint8_t pick, const uint8_t* data, size_t size)
{
    const std::string path = folder() + "config.ini";
    fuzz_put(path, data, size);
    static const char* const values[4] = {"Ctrl+Shift+P", "None", "F8", "Keypad +"};
    const char* key = kHotkeyKey[pick % LAUNCHER_HOTKEYS];
    const char* section = pick & 0x80 ? "keymap" : "KeyMap";
    if (launcher_ini_kv_write(path.c_str(), section, key, values[pick % 4]) != 1)
        std::abort();
    const std::string once = fuzz_get(path);
    if (once.find(std::string(key) + " = " + values[pick % 4] + "\n") == std::string::npos)
        std::abort();
    launcher_ini_kv_write(path.c_str(), section, key, values[pick % 4]);
    if (fuzz_get(path) != once)
        std::abort(); // a second write of the same key changed the file
}

void check_settings(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "settings.ini";
    fuzz_put(path, data, size);
    SkiffLauncherCGameInfo info;
    std::memset(&info, 0, sizeof info);
    info.console_name = "SUPER NINTENDO";
    info.config_path = path.c_str();
    info.offers_shader = info.offers_vsync = info.offers_display_aspect = info.offers_rewind = info.has_msu1 = 1;
    SkiffLauncherCSettings base;
    std::memset(&base, 0, sizeof base);
    base.window_scale = 2;
    base.vsync = 1;
    base.audio_freq = 44100;
    base.rewind_depth = base.rewind_interval = 1;
    SkiffLauncherCSettings first = base;
    launcher_settings_load(&first, &info);
    launcher_settings_save(&first, &base, &info);
    SkiffLauncherCSettings second = base;
    launcher_settings_load(&second, &info);
    const int32_t* a[] = {&first.window_scale, &first.fullscreen, &first.ignore_aspect_ratio, &first.linear_filtering,
                          &first.output_method, &first.display_aspect, &first.vsync, &first.enable_audio,
                          &first.audio_freq, &first.volume, &first.msu1_enabled, &first.skip_launcher,
                          &first.rewind_enabled, &first.rewind_depth, &first.rewind_interval, &first.player_source[0],
                          &first.player_source[1], &first.player_deadzone[0], &first.player_deadzone[1]};
    for (const int32_t* field : a)
        if (*field != *(const int32_t*)((const char*)&second + ((const char*)field - (const char*)&first)))
            std::abort(); // a saved setting read back otherwise
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    static const int quiet = [] {
        std::freopen("/dev/null", "w", stdout);
        return 0;
    }();
    (void)quiet;
    check_store(data + 1, size - 1);
    check_keyboard(data + 1, size - 1);
    check_ini_writer(data[0], data + 1, size - 1);
    check_settings(data + 1, size - 1);
    return 0;
}
