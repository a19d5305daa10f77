// Fuzz target for the launcher's answer as the host reads it back: the input's bytes are the
// launcher's settings record (texts need not end within their arrays) and the result. The
// read-back must give settings the host can run (volume 0..100, pad-hotkey codes a pad makes,
// known filters, aspects and vsync modes, rewind above 0, a language among the choices), and
// filling the record from them and reading it back again must be a fixed point. The
// internal-resolution adoption over the input's numbers keeps its scales in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/startup/launcher_settings.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void check_settings(const CorvaneV4::UserSettings& u, const StartupState& st)
{
    for (const int code : {u.rewind_pad, u.save_state_menu_pad, u.fast_forward_pad, u.fast_forward_toggle_pad})
        check(host_hotkey_pad_checked(code, -1) == code);
    check(u.fmv_filter >= 0 && u.fmv_filter <= 3);
    check(u.texture_filtering == 0 || u.texture_filtering == 1);
    check((u.aspect_num == 4 && u.aspect_den == 3) || (u.aspect_num == 16 && u.aspect_den == 9) ||
          (u.aspect_num == 21 && u.aspect_den == 9));
    check(u.rewind_depth > 0 && u.rewind_interval > 0);
    check(!u.has_vsync || u.vsync == 0 || u.vsync == -1 || u.vsync == 1 || u.vsync == 2);
    bool known = !u.has_language;
    for (const auto& l : st.languages)
        known = known || l.code == u.language;
    check(known);
    check(u.player_name.size() < 64 && u.bios_path.native().size() < 4096);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SkiffLauncherCSettings rec;
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(&rec, data + 1, size - 1 < sizeof rec ? size - 1 : sizeof rec);
    const int result = data[0] & 1;
    StartupState st;
    st.languages = {{"en", "English"}, {"ja", "Japanese"}};
    st.roster = {"one.cue", "two.cue"};
    st.writable_dir = "/state";

    CorvaneV4::UserSettings first;
    LauncherReadBack back;
    launcher_settings_read_back(rec, result, st, (data[0] & 2) != 0, nullptr, &first, &back);
    check_settings(first, st);
    check(back.volume >= 0 && back.volume <= 100);
    check(back.disc_index == 0 || (result == 0 && back.disc_index == rec.disc_number));

    SkiffLauncherCSettings again, third;
    launcher_settings_fill(first, st, &again);
    CorvaneV4::UserSettings second;
    launcher_settings_read_back(again, result, st, true, nullptr, &second, &back);
    check_settings(second, st);
    launcher_settings_fill(second, st, &third);
    check(std::memcmp(&again, &third, sizeof again) == 0);

    int v[6] = {};
    std::memcpy(v, data + 1, size - 1 < sizeof v ? size - 1 : sizeof v);
    const int max_scale = (v[5] & 1) ? 32 : 4;
    const PsxIrAdoption a = psx_ir_adopt_launcher(v[0], v[1], v[2], v[3], v[4] & 0xFFFF, max_scale);
    check(a.scale >= 1 && a.scale <= max_scale && a.preview_scale >= 1 && a.preview_scale <= 4);
    check(a.preview_scale <= a.scale && a.lines == a.setting);
    return 0;
}
