// Fuzz target for the gamepad profile sections of the configuration file, a user file: the
// first line of the input is the pad's GUID, the rest the file. Every key read is cut clean
// (no blanks at its ends, no line feed, terminated within its buffer) and reads as found
// exactly when it is non-empty; applying the profile keeps the deadzone within 0..100; a name
// written by rename reads back as written (or as the earlier section that shadows it) and
// leaves the mapping as it was.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_files.h"
#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_pad_identity.h"
#include "launcher/core/launcher_profiles.h"

namespace {

const char* const k_keys[] = {"Controls", "Deadzone", "Name", "NameCustom"};

void check_value(const char* guid, const char* key, std::string* out)
{
    char v[768];
    std::memset(v, 'x', sizeof v);
    const int found = snes_profile_get(guid, key, v, sizeof v);
    if (!std::memchr(v, 0, sizeof v))
        std::abort();
    const size_t n = std::strlen(v);
    if ((found == 1) != (n > 0) || std::strchr(v, '\n'))
        std::abort();
    if (n && (v[0] == ' ' || v[0] == '\t' || v[n - 1] == ' ' || v[n - 1] == '\t'))
        std::abort();
    *out = v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t eol = input.find('\n');
    std::string guid = input.substr(0, std::min<size_t>(eol == std::string::npos ? 0 : eol, 39));
    for (char& c : guid)
        if (c == '\r' || c == 0 || c == '[' || c == ']')
            c = 'a';
    const std::string config = fuzz_folder("launcher_pad_profiles") + "config.ini";
    const std::string keys = fuzz_folder("launcher_pad_profiles") + "keybinds.ini";
    const std::string body = eol == std::string::npos ? input : input.substr(eol + 1);
    fuzz_put(config, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    static LauncherModel* m = [] {
        auto* model = new LauncherModel();
        launcher_model_init(model, nullptr, nullptr, nullptr); // no game information: the "snes" profile
        return model;
    }();
    launcher_binds_load(m, config.c_str(), keys.c_str());
    std::string before[4];
    for (int k = 0; k < 4; k++)
        check_value(guid.c_str(), k_keys[k], &before[k]);
    if (guid.empty() || std::strcmp(m->system_profile->console_id, "snes") != 0)
        return 0;
    launcher_model_set_source(m, 0, 2, 1, "Pad", guid.c_str());
    launcher_binds_apply_snes_pad_profile(m, 1);
    if (m->settings.player_deadzone[0] < 0 || m->settings.player_deadzone[0] > 100)
        std::abort();
    launcher_binds_rename_snes_gamepad(m, 1, "Fuzz Pad");
    std::string after;
    check_value(m->settings.player_pad_guid[0], "Name", &after);
    // The name reads back, unless an earlier section of the same GUID in another case shadows
    // the one written; the mapping is untouched.
    if (after != "Fuzz Pad" && after != before[2])
        std::abort();
    check_value(m->settings.player_pad_guid[0], "Controls", &after);
    if (after != before[0])
        std::abort();
    return 0;
}
