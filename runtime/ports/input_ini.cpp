// input.ini, the pad-mapping file beside the executable (host_controllers.h): the built-in
// default sources, the template written when the file is missing, and the reader of its
// "[controller]", "[mapping]" and "[mapping.<guid>]" sections. Called by start-up.
#include "runtime/ports/host_controllers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// Lists the same sources, control by control, as k_default_sources. The run that writes this text
// returns without parsing it and keeps the built-in defaults, so the two must change together or
// the mapping would differ between the first run and the next.
const char* const k_input_ini_template =
    "; Corvane input mapping. PSX buttons are active when any listed source is pressed.\n"
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
    "; Axis capture may append +/\u2212; both forms are accepted. PSX slots are digital.\n"
    "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n"
    "[mapping]\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "cross = a\n"
    "circle = b\n"
    "square = x\n"
    "triangle = y\n"
    "l1 = leftshoulder\n"
    "r1 = rightshoulder\n"
    "l2 = lefttrigger\n"
    "r2 = righttrigger\n"
    "l3 = leftstick\n"
    "r3 = rightstick\n"
    "start = start\n"
    "select = back\n"
    "ls_up = lefty-\n"
    "ls_down = lefty+\n"
    "ls_left = leftx-\n"
    "ls_right = leftx+\n"
    "rs_up = righty-\n"
    "rs_down = righty+\n"
    "rs_left = rightx-\n"
    "rs_right = rightx+\n";

namespace {

// Matched to the profile by position: psx_input_ini_load gives entry i to controller_map[i], so
// the order here must follow the order of the controls in the profile.
constexpr const char* k_default_sources[PSX_PROFILE_CONTROLS] = {
    "dpup",         "dpdown",        "dpleft",      "dpright",    "a",       "b",       "x",       "y",
    "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "leftstick", "rightstick", "start", "back",
    "lefty-",       "lefty+",        "leftx-",      "leftx+",     "righty-", "righty+", "rightx-", "rightx+",
};

std::string lower(std::string text)
{
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 0x7F can
    // be.
    for (char& c : text)
        c = char(std::tolower((unsigned char)c));
    return text;
}

// Compares exactly, so the caller passes a key already in lower case. An unknown key gives null,
// and read_lines then ignores its line.
PsxButtonMap* control_named(PsxControllerProfile& profile, const std::string& key)
{
    for (PsxButtonMap& control : profile)
        if (key == control.name)
            return &control;
    return nullptr;
}

// Clears only the sources. The control names stay, because control_named finds entries by them.
void empty_profile(PsxControllerProfile& profile)
{
    for (PsxButtonMap& control : profile)
        control.sources.clear();
}

// Parses the lines of an open file into the profiles; false when it says enabled = false.
bool read_lines(std::istream& in)
{
    // Holds until the next header. Lines before the first header see an empty section and a null
    // device, so they set nothing.
    std::string section;
    PsxControllerProfile* device = nullptr;
    bool enabled = true;
    std::string raw;
    while (std::getline(in, raw)) {
        // The cut is made at the first # or ; wherever it stands, so neither can be part of a
        // value: "cross = a ; jump" becomes "cross = a".
        const size_t cut = raw.find_first_of("#;");
        const std::string line = trim_copy(cut == std::string::npos ? raw : raw.substr(0, cut));
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // Lower-casing the whole header also lower-cases the GUID, so the keys of
            // controller_maps_by_guid are in lower case.
            section = lower(trim_copy(line.substr(1, line.size() - 2)));
            device = nullptr;
            // The last test leaves out a bare "[mapping.]", whose GUID would be empty. Its lines
            // match no section and are skipped.
            if (section.size() >= 8 && section.compare(0, 8, "mapping.") == 0 && section.size() > 8) {
                const std::string guid = section.substr(8);
                auto it = controller_maps_by_guid.find(guid);
                // A new device starts as a copy of controller_map as read so far, so its section
                // lists only the differences. "[mapping]" lines further down do not reach the
                // copy. A repeated header continues the existing entry.
                if (it == controller_maps_by_guid.end())
                    it = controller_maps_by_guid.emplace(guid, controller_map).first;
                device = &it->second;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = lower(trim_copy(line.substr(0, eq)));
        const std::string value = trim_copy(line.substr(eq + 1));
        if (section == "controller") {
            if (key == "deadzone") {
                const int v = std::atoi(value.c_str());
                // Clamps to 0..32767: 40000 becomes 32767 and -5 becomes 0, as does text that atoi
                // cannot read.
                controller_deadzone = v < 1 ? 0 : v >= 32767 ? 32767 : v;
            } else if (key == "enabled") {
                // A word in neither list leaves the earlier setting, which starts as true.
                const std::string v = lower(value);
                if (v == "0" || v == "no" || v == "off" || v == "false")
                    enabled = false;
                else if (v == "1" || v == "on" || v == "yes" || v == "true")
                    enabled = true;
            }
        } else if (section == "mapping") {
            // Replaces the control's list instead of adding to it, so the last line for a key
            // wins.
            if (PsxButtonMap* control = control_named(controller_map, key))
                control->sources = parse_source_list(value);
        } else if (device) {
            if (PsxButtonMap* control = control_named(*device, key))
                control->sources = parse_source_list(value);
        }
    }
    return enabled;
}

} // namespace

void psx_input_ini_load(const char* path)
{
    // The defaults go in before the file is read, so a control the file does not mention keeps its
    // built-in source. Clearing the GUID table drops overrides from an earlier load.
    empty_profile(controller_map);
    for (int i = 0; i < PSX_PROFILE_CONTROLS; i++)
        apply_sources_to_map(controller_map, controller_map[i].name, k_default_sources[i]);
    controller_maps_by_guid.clear();

    std::error_code ec;
    // Only a definite "not found" leads to writing the template. A file that exists but cannot be
    // examined or opened is not overwritten.
    if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) {
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fputs(k_input_ini_template, f);
            std::fclose(f);
        }
        return;
    }
    std::ifstream in(path);
    if (!in || read_lines(in))
        return;
    // Disabling works by leaving no control with a source. The device entries hold their own
    // copies of the mapping, so they have to be emptied too.
    empty_profile(controller_map);
    for (auto& entry : controller_maps_by_guid)
        empty_profile(entry.second);
}
