// Fuzz target for the other consoles' binding files, all user files: the input is at once the
// content of the two-device bindings file, the light-gun and camera keybinds file, the shared
// settings file with its player sections, the runner preferences and the second pad layout's
// mapping file. Each is loaded, written and loaded again: what the module holds is the same
// after reading its own file, and a second write changes nothing more.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_files.h"
#include "launcher/core/launcher_gb_binds.h"
#include "launcher/core/launcher_genesis_binds.h"
#include "launcher/core/launcher_n64_binds.h"
#include "launcher/core/launcher_nes_binds.h"
#include "launcher/core/launcher_snes_pad_binds.h"

namespace {

// The load and write steps of check_pad_layout both pass this key, so they act on the same entry
// and not on a new one each time.
const char k_guid[] = "030000005e0400008e02000010010000";

// Callers append a bare file name, so the returned path has to end in a separator.
const std::string& folder() { return fuzz_folder("launcher_console_binds"); }

// Loads, snapshots, writes, loads again and compares; writes once more and compares bytes.
template <class Load, class Snap, class Write>
void round_trip(const std::string& path, const uint8_t* data, size_t size, Load load, Snap snap, Write write)
{
    fuzz_put(path, data, size);
    load();
    // Taken before the write, so the write step handed in must leave the held values as they are;
    // one that altered a binding would fail the comparison below.
    const auto before = snap();
    write();
    load();
    if (snap() != before) {
        // Each check uses its own file name, so the path in the message tells which of them
        // failed.
        std::fprintf(stderr, "%s: read back otherwise\n", path.c_str());
        std::abort();
    }
    // Only the module's own output is compared byte for byte. The input is arbitrary text, which a
    // writer need not reproduce, so it is not the reference.
    const std::string once = fuzz_get(path);
    write();
    if (fuzz_get(path) != once) {
        std::fprintf(stderr, "%s: a second write changed the file\n", path.c_str());
        std::abort();
    }
}

void check_two_device(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "input.cfg";
    // Borrows path's buffer. The lambdas capture p by reference, which holds because round_trip
    // runs them before path goes out of scope.
    const char* p = path.c_str();
    round_trip(
        path, data, size, [&] { skf_n64_binds_init(p); },
        [&] {
            std::vector<int32_t> v;
            for (uint32_t d = 0; d < 2; d++)
                for (uint32_t i = 0; i < SKF_N64_INPUTS; i++)
                    for (uint32_t x = 0; x < 2; x++) {
                        // The getter's result is not looked at, so the zeros keep the snapshot
                        // defined if it fills nothing in.
                        int32_t kind = 0, value = 0;
                        skf_n64_binds_get(p, d, i, x, &kind, &value);
                        v.push_back(kind);
                        // A value counts only when its kind is nonzero. Pairs (0, 7) and (0, 0)
                        // both become 0, -1, so a leftover number in an unbound slot is no
                        // difference.
                        v.push_back(kind ? value : -1);
                    }
            return v;
        },
        [&] {
            // Sets one slot to what it already holds, so the setter runs while the bindings stay
            // equal to the first snapshot.
            int32_t kind = 0, value = 0;
            skf_n64_binds_get(p, 0, 0, 0, &kind, &value);
            skf_n64_binds_set(p, 0, 0, 0, kind, value);
        });
}

void check_light_gun(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "keybinds.ini";
    const char* p = path.c_str();
    round_trip(
        path, data, size, [&] { skf_nes_binds_init(p); },
        [&] {
            std::vector<int32_t> v;
            for (uint32_t pl = 0; pl < SKF_NES_PLAYERS; pl++)
                for (uint32_t c = 0; c < SKF_NES_CONTROLS; c++)
                    v.push_back(skf_nes_binds_get(p, pl, c));
            // Camera keys take no player index, so they are added once, after the player loop.
            for (uint32_t i = 0; i < SKF_NES_CAMERA_KEYS; i++)
                v.push_back(skf_nes_camera_bind_get(p, i));
            int32_t mouse = 0, crosshair = 0;
            skf_nes_zapper_get(p, &mouse, &crosshair);
            v.push_back(mouse);
            v.push_back(crosshair);
            return v;
        },
        [&] {
            // Hands the two flags back unchanged. The snapshot also covers the keys, so a write
            // prompted by the flags that lost a key binding is caught as well.
            int32_t mouse = 0, crosshair = 0;
            skf_nes_zapper_get(p, &mouse, &crosshair);
            skf_nes_zapper_set(p, mouse, crosshair);
        });
}

void check_player_sections(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "settings.ini";
    const char* p = path.c_str();
    round_trip(
        path, data, size, [&] { skf_genesis_binds_init(p); },
        [&] {
            std::vector<int32_t> v;
            for (uint32_t pl = 0; pl < SKF_GEN_PLAYERS; pl++)
                for (uint32_t b = 0; b < SKF_GEN_BUTTONS; b++) {
                    int32_t kind = 0, number = 0, sign = 0;
                    skf_genesis_binds_get_pad(p, pl, b, &kind, &number, &sign);
                    // Four numbers for each button. The pad number is blanked to 0 when kind is 0,
                    // but sign is compared even then.
                    v.insert(v.end(), {skf_genesis_binds_get_key(p, pl, b), kind, kind ? number : 0, sign});
                }
            return v;
        },
        [&] {
            // One call covers one player, so the loop goes through them all before round_trip
            // loads the file again.
            for (uint32_t pl = 0; pl < SKF_GEN_PLAYERS; pl++)
                gen_write_player(p, pl);
        });
}

void check_preferences(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "runtime_prefs.ini";
    const char* p = path.c_str();
    round_trip(
        path, data, size, [&] { skf_gb_binds_init(p); },
        [&] {
            // The order is fixed by button and then slot, so two bindings that trade slots count
            // as a difference.
            std::vector<int32_t> v;
            for (uint32_t b = 0; b < SKF_GB_BUTTONS; b++)
                for (uint32_t s = 0; s < 2; s++)
                    v.push_back(skf_gb_binds_get_slot(p, b, s));
            return v;
        },
        [&] { gb_write_prefs(p); });
}

void check_pad_layout(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "input.ini";
    const char* p = path.c_str();
    round_trip(
        path, data, size,
        [&] {
            // Remembering the pad belongs to the load step so that both snapshots include its
            // entry. Done only in the write step, it could leave the second snapshot one map
            // longer than the first.
            skf_snes_pad_binds_init(p);
            skf_snes_pad_binds_remember(p, k_guid, "Pad", -1); // forces a rewrite
        },
        [&] {
            std::vector<std::string> v;
            char label[64], key[64], name[128];
            for (int c = 0; c < SKF_SNES_PAD_CONTROLS; c++) {
                skf_snes_pad_binds_label(p, "", c, label, sizeof label);
                v.push_back(label);
            }
            std::vector<std::string> maps; // sorted by key: a rewrite may list them in another order
            const int n = skf_snes_pad_binds_known_count(p);
            // An index that gives no entry is left out and does not abort by itself; it shows only
            // if the two snapshots then differ.
            for (int i = 0; i < n; i++)
                if (skf_snes_pad_binds_known_at(p, i, key, sizeof key, name, sizeof name))
                    maps.push_back(std::string(key) + "|" + name + "|" + std::to_string(skf_snes_pad_binds_deadzone(p, key)));
            std::sort(maps.begin(), maps.end());
            // Only the maps are sorted; the labels before them keep control order, so a label that
            // moves to another control is still noticed.
            v.insert(v.end(), maps.begin(), maps.end());
            return v;
        },
        [&] { skf_snes_pad_binds_remember(p, k_guid, "Pad", -1); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An input of exactly 65536 bytes still runs, and so does an empty one, which gives each
    // reader a file with no content.
    if (size > 65536)
        return 0;
    check_two_device(data, size);
    check_light_gun(data, size);
    check_player_sections(data, size);
    check_preferences(data, size);
    check_pad_layout(data, size);
    return 0;
}
