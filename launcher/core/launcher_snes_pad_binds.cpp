// The second pad profile's mapping layout, its old source tokens and its interface order.
#include "launcher/core/launcher_snes_pad_binds.h"

#include <cstring>
#include <string>

#include "launcher/core/launcher_bind_files.h"

// Describes a twelve-control pad layout as data: names, default sources and seed text are gathered
// in kSnesPadSpec, which the closing macro receives. Names and defaults are parallel arrays in
// store order, so an entry moved in one must move in the other. Two lookups translate into that
// store's terms, one from old source tokens and one from interface positions.
const char* const kSnesPadKeyName[SKF_SNES_PAD_CONTROLS] = {"up",    "down", "left", "right", "select", "start",
                                                            "a",     "b",    "x",    "y",     "l",      "r"};

namespace {

// Positional: the console's A is the pad's east button, B south, X north, Y west.
const char* const kSnesPadDefaults[SKF_SNES_PAD_CONTROLS] = {"dpup", "dpdown", "dpleft", "dpright",
                                                             "back", "start",  "b",      "a",
                                                             "y",    "x",      "leftshoulder", "rightshoulder"};

const char kSnesSeed[] = "; tarnwick input mapping. A console button is active when any listed\n"
                         "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
                         "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
                         "; [gamepads] lists previously used pads (guid = display name).\n"
                         "\n";

// Indexed by interface position, giving the index in kSnesPadKeyName: position 4 gives 6 ("a"),
// and position 11 gives 4 ("select"). Each store index appears once, so no two interface controls
// share an entry.
const signed char kUiToStore[SKF_SNES_PAD_CONTROLS] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

// Old tokens must be lower case here, because only the searched token is lowered. Unchanged names
// such as "a" need a row too, or they would count as unknown.
const struct {
    const char* old_token;
    const char* store_token;
} kLegacyToken[] = {{"dpadup", "dpup"},      {"dpaddown", "dpdown"},     {"dpadleft", "dpleft"},
                    {"dpadright", "dpright"}, {"a", "a"},                 {"b", "b"},
                    {"x", "x"},               {"y", "y"},                 {"back", "back"},
                    {"start", "start"},       {"guide", "guide"},         {"l1", "leftshoulder"},
                    {"lb", "leftshoulder"},   {"r1", "rightshoulder"},    {"rb", "rightshoulder"},
                    {"l2", "lefttrigger"},    {"r2", "righttrigger"},     {"l3", "leftstick"},
                    {"r3", "rightstick"}};

} // namespace

const PadBindsSpec kSnesPadSpec = {kSnesPadKeyName, kSnesPadDefaults, SKF_SNES_PAD_CONTROLS, 4, 10, 0, kSnesSeed,
                                   nullptr, 0};

const char* skf_snes_pad_binds_legacy_token(const char* token)
{
    // The longest old token has nine characters, so the length limit excludes no match.
    if (!token || !*token || std::strlen(token) >= 24)
        return nullptr;
    const std::string lower = lb_lower(token);
    for (const auto& row : kLegacyToken)
        if (lower == row.old_token)
            return row.store_token;
    return nullptr;
}

int32_t skf_snes_pad_binds_index_from_ui(uint32_t ui_index)
{
    // The index is unsigned, so a negative number passed in arrives as a huge one and also yields
    // -1.
    return ui_index < SKF_SNES_PAD_CONTROLS ? kUiToStore[ui_index] : -1;
}

SKF_PAD_BINDS_DEFINE(skf_snes_pad_binds, label, kSnesPadSpec)
