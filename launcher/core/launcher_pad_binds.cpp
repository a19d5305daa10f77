// The gamepad mapping store: its four process-wide stores, the file's reading with the
// d-pad heal and the old-format probe, the queries and changes, and the whole-file rewrite
// that keeps every line outside the managed sections.
#include "launcher/core/launcher_pad_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/launcher_bind_files.h"
#include "platform/sdl/plat_sdl_input.h"

namespace {

// Gives each spec one slot in s_stores, holding a global mapping, the maps of single devices and
// the path they came from. Queries and changes reach it through ensure_init, which loads the file
// unless that path is already loaded. A change edits one map in memory and ends in write_ini,
// which rebuilds the managed sections from memory. Queries look a device up with find_map and do
// not add it. Map pointers lead into these static arrays, so a reload or a delete clears what they
// point to.
constexpr size_t k_source_cap = LB_MAX_LINE; // room for a source
constexpr size_t k_value_chars = 47;         // the part of a control's value that is read

// One device's mapping. A slot of zero bytes is free, so deleting is a memset, and in_use is set
// after clearing. Texts are cut to leave room for the terminator: 39 bytes of key, 63 of name. An
// empty source means unbound.
struct PadBindsMap {
    char key[40];
    char display_name[64];
    int32_t name_custom;
    int32_t deadzone;
    char sources[SKF_PAD_CONTROLS][k_source_cap + 1];
    int32_t in_use;
};

// A store is tied to its spec by the pointer, so callers must pass the same object each time and
// keep it alive. A null spec marks a free slot. The path is both the file last loaded and the one
// write_ini publishes to.
struct PadBindsStore {
    const PadBindsSpec* spec;
    char global_mapping[SKF_PAD_CONTROLS][k_source_cap + 1];
    PadBindsMap maps[SKF_PAD_MAX_MAPS];
    bool loaded;
    char path[1024];
};

PadBindsStore s_stores[SKF_PAD_MAX_STORES];

// The capacity must be at least 1, because capacity - 1 would wrap at 0. With a capacity of 40, a
// text of 50 bytes leaves 39 and the terminator. The cut counts bytes, not characters.
void copy_cut(char* dst, size_t capacity, const std::string& src)
{
    const size_t n = src.size() < capacity - 1 ? src.size() : capacity - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

template <size_t N> void copy_cut(char (&dst)[N], const std::string& src) { copy_cut(dst, N, src); }

void copy_out(char* out, size_t out_size, const char* text)
{
    if (out && out_size >= 1)
        copy_cut(out, out_size, text ? text : "");
}

int control_limit(const PadBindsSpec* spec)
{
    // Keeps loops over controls inside the fixed arrays whatever count the spec gives; a count
    // below 1 means no controls.
    const int n = spec->control_count;
    return n < 1 ? 0 : n > SKF_PAD_CONTROLS ? SKF_PAD_CONTROLS : n;
}

int key_width(const PadBindsSpec* spec)
{
    if (spec->key_width >= 1)
        return spec->key_width;
    // The starting width of 11 is the length of "name_custom", the longest key that device
    // sections write besides the control names, so the "=" signs line up.
    size_t w = 11;
    for (int i = 0; i < control_limit(spec); i++)
        if (std::strlen(spec->control_names[i]) > w)
            w = std::strlen(spec->control_names[i]);
    return (int)w;
}

// The longest value a control line can hold and still read back whole.
int clamp_percent(long v) { return v < 0 ? 0 : v > 100 ? 100 : (int)v; }

// A device key the file can carry: a header "[mapping.<key>]" and a "<key> = name" line
// read back to the same key only when it has no blanks, brackets, "=", comment marks or
// control characters. SDL's GUID texts are hex digits.
bool key_usable(const std::string& key)
{
    if (key.empty())
        return false;
    // The bytes must be unsigned: as a signed char, a byte above 0x7F would be negative and fail
    // the test against 0x20, turning away non-ASCII keys.
    for (unsigned char c : key)
        if (c <= 0x20 || c == 0x7F || c == '[' || c == ']' || c == '=' || c == '#' || c == ';')
            return false;
    return true;
}

PadBindsStore* store_for(const PadBindsSpec* spec)
{
    if (!spec)
        return nullptr;
    // The claimed slots are searched in full before a free one is taken, so a spec cannot end up
    // with two stores.
    for (PadBindsStore& s : s_stores)
        if (s.spec == spec)
            return &s;
    for (PadBindsStore& s : s_stores)
        if (!s.spec) {
            // Clearing also sets loaded to false, which makes ensure_init read the file on the
            // first use of the slot.
            std::memset(&s, 0, sizeof s);
            s.spec = spec;
            return &s;
        }
    std::fprintf(stderr, "[pad_binds] no free store for spec %p \u2014 raise SKF_PAD_MAX_STORES\n", (const void*)spec);
    return nullptr;
}

void set_defaults(const PadBindsSpec* spec, char (*sources)[k_source_cap + 1])
{
    // Clears the whole array, also the controls past the spec's count, so no old text stays there.
    for (int i = 0; i < SKF_PAD_CONTROLS; i++)
        sources[i][0] = 0;
    for (int i = 0; i < control_limit(spec); i++)
        copy_cut(sources[i], k_source_cap + 1, spec->default_sources[i] ? spec->default_sources[i] : "");
}

PadBindsMap* find_map(PadBindsStore* s, const char* key)
{
    for (PadBindsMap& m : s->maps)
        if (m.in_use && std::strcmp(m.key, key) == 0)
            return &m;
    return nullptr;
}

PadBindsMap* alloc_map(PadBindsStore* s, const std::string& key_text)
{
    // Cut before the checks and the search, so that a key longer than 39 bytes finds the map it
    // was stored under instead of taking a second slot.
    const std::string key = key_text.substr(0, 39);
    if (!key_usable(key))
        return nullptr;
    if (PadBindsMap* m = find_map(s, key.c_str()))
        return m;
    for (PadBindsMap& m : s->maps)
        if (!m.in_use) {
            std::memset(&m, 0, sizeof m);
            m.in_use = 1;
            m.deadzone = s->spec->default_deadzone;
            copy_cut(m.key, key);
            set_defaults(s->spec, m.sources);
            // A new device starts from the spec's defaults, then takes each global source that is
            // set at this moment. An empty global source does not carry over: with the global "a"
            // unbound, the device still gets the spec's default for it.
            for (int i = 0; i < control_limit(s->spec); i++)
                if (s->global_mapping[i][0])
                    std::memcpy(m.sources[i], s->global_mapping[i], sizeof m.sources[i]);
            return &m;
        }
    return nullptr;
}

void parse_mapping_line(const PadBindsSpec* spec, const std::string& key, const std::string& value,
                        char (*sources)[k_source_cap + 1])
{
    // The key is lowered and the spec's names are not, so a control name must be lower case and at
    // most 31 bytes to be found. A key that matches no control is ignored.
    const std::string name = lb_lower(key.substr(0, 31));
    for (int i = 0; i < control_limit(spec); i++)
        if (name == spec->control_names[i]) {
            // A control keeps one source: the value's first 47 characters up to its first
            // comma; the rest of a list is dropped (and gone at the next rewrite).
            std::string v = lb_clean_text(value.c_str(), k_value_chars);
            const size_t comma = v.find(',');
            if (comma != std::string::npos)
                v.resize(comma);
            v = lb_lower(lb_trim(v));
            // Both words are stored as an empty source, the one form of unbound that the rest of
            // the store tests for.
            if (v == "none" || v == "disabled")
                v.clear();
            copy_cut(sources[i], k_source_cap + 1, v);
            return;
        }
}

// Repairs a d-pad direction that doubles another one. With up and down defaulting to "dpup" and
// "dpdown", a file that gives "dpdown" to both has up put back to "dpup". A full swap stays,
// because neither direction then holds its own default. The defaults of the d-pad controls must
// not be null, as they are compared directly.
bool heal_cardinals(const PadBindsSpec* spec, char (*sources)[k_source_cap + 1])
{
    bool healed = false;
    int last = spec->dpad_first + spec->dpad_count;
    if (last > control_limit(spec))
        last = control_limit(spec);
    for (int i = spec->dpad_first < 0 ? 0 : spec->dpad_first; i < last; i++) {
        const char* own = spec->default_sources[i];
        // An unbound direction and one at its own default are left alone.
        if (!sources[i][0] || std::strcmp(sources[i], own) == 0)
            continue;
        // Looks for another direction whose default is this source and which still holds it; only
        // then are two directions on one source.
        for (int k = spec->dpad_first < 0 ? 0 : spec->dpad_first; k < last; k++)
            if (k != i && std::strcmp(spec->default_sources[k], sources[i]) == 0 &&
                std::strcmp(sources[k], spec->default_sources[k]) == 0) {
                copy_cut(sources[i], k_source_cap + 1, own);
                healed = true;
                break;
            }
    }
    return healed;
}

// Lowered, so a device key taken from a header is lower case. find_map compares case exactly, so
// callers' keys must be lower case too.
std::string section_name(const std::string& line) { return lb_lower(lb_header_text(line).substr(0, 95)); }

// A header line as the reader sees it (the rewrite tracks sections the same way, so a line
// the reader takes for a header is never kept as a user line, nor the reverse): the trimmed
// line begins with "[". The reader takes a longer line in pieces of 255 bytes, the first of
// which names the section.
bool header_of(const std::string& raw, std::string* name)
{
    // Cut to the reader's piece length before trimming, so both judge the same bytes of a long
    // line.
    const std::string line = lb_trim(raw.substr(0, LB_MAX_LINE));
    if (line.empty() || line[0] != '[')
        return false;
    *name = section_name(line);
    return true;
}

bool managed(const std::string& name)
{
    // The sections that write_ini drops from the old text and writes anew; whatever stands in them
    // and is not held in memory, such as a comment, goes with the rewrite.
    return name == "mapping" || name == "gamepads" || name.compare(0, 8, "mapping.") == 0;
}

std::string padded(const std::string& key, int width)
{
    std::string s = key;
    if ((int)s.size() < width)
        s.append((size_t)width - s.size(), ' ');
    return s;
}

void write_ini(PadBindsStore* s)
{
    const PadBindsSpec* spec = s->spec;
    const int width = key_width(spec);
    std::string old;
    // Without the old text the user's own lines would be lost, so an unreadable file is left as it
    // is and the change stays in memory.
    if (lb_read_file(s->path, old) == LB_FILE_UNREADABLE)
        return;
    std::string out;
    bool in_managed = false, kept = false;
    // Lines before the first header count as the user's and are kept. Kept lines come out first in
    // their old order, and the managed sections follow them wherever they stood before.
    for (const std::string& line : lb_split_lines(old, true)) {
        std::string name;
        if (header_of(line, &name))
            in_managed = managed(name);
        if (!in_managed) {
            out += line + "\n";
            kept = true;
        }
    }
    // The seed text goes in when no line was kept, as with a new file, so it is not repeated on
    // later rewrites.
    if (!kept && spec->seed_text)
        out += spec->seed_text;
    bool any_name = false;
    for (const PadBindsMap& m : s->maps)
        any_name |= m.in_use && m.display_name[0];
    // The section is left out when no device has a name.
    if (any_name) {
        out += "[gamepads]\n";
        for (const PadBindsMap& m : s->maps)
            if (m.in_use && m.display_name[0])
                out += std::string(m.key) + " = " + m.display_name + "\n";
        out += "\n";
    }
    auto controls = [&](const char (*sources)[k_source_cap + 1]) {
        // An unbound control is written as "none" rather than left out, because load starts from
        // the defaults and a missing line would bring the default binding back.
        for (int i = 0; i < control_limit(spec); i++)
            out += padded(spec->control_names[i], width) + " = " + (sources[i][0] ? sources[i] : "none") + "\n";
    };
    out += "[mapping]\n";
    controls(s->global_mapping);
    out += "\n";
    for (const PadBindsMap& m : s->maps) {
        // Free slots are skipped, which is how a deleted device's section leaves the file.
        if (!m.in_use)
            continue;
        out += std::string("[mapping.") + m.key + "]\n";
        out += padded("deadzone", width) + " = " + std::to_string(clamp_percent(m.deadzone)) + "\n";
        out += padded("name_custom", width) + " = " + (m.name_custom ? "1" : "0") + "\n";
        controls(m.sources);
        out += "\n";
    }
    lb_publish(s->path, out);
}

bool has_probe_line(const PadBindsSpec* spec, const std::string& text)
{
    for (const std::string& line : lb_split_lines(text, true)) {
        const size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos)
            continue;
        // The probe list ends with a null pointer. Each probe is compared as a prefix from the
        // line's first non-blank character, with case.
        for (const char* const* p = spec->legacy_probes; *p; p++)
            if (line.compare(b, std::strlen(*p), *p) == 0)
                return true;
    }
    return false;
}

void load(PadBindsStore* s, const char* path)
{
    const PadBindsSpec* spec = s->spec;
    // The path is stored before anything else, since both the read here and a rewrite at the end
    // use it.
    copy_cut(s->path, path ? path : "input.ini");
    set_defaults(spec, s->global_mapping);
    std::memset(s->maps, 0, sizeof s->maps);

    std::string text;
    const LbFileState state = lb_read_file(s->path, text);
    if (state == LB_FILE_READ) {
        enum { NONE, MAPPING, DEVICE, GAMEPADS } section = NONE;
        PadBindsMap* device = nullptr;
        // In pieces of 255 bytes: a longer header still opens its section, so the lines under
        // it never land in the section before.
        for (const std::string& line : lb_content_pieces(text, LB_MAX_LINE)) {
            if (line[0] == '[') {
                const std::string name = section_name(line);
                // Cleared at each header, so lines under a device key that is unusable or finds no
                // free slot are dropped and do not land in the previous device.
                device = nullptr;
                if (name == "mapping") {
                    section = MAPPING;
                } else if (name == "gamepads") {
                    // This section may create maps before "[mapping]" has been read; such a map
                    // starts from the global values as they stand then, and its own section's
                    // lines replace them.
                    section = GAMEPADS;
                } else if (name.size() > 8 && name.compare(0, 8, "mapping.") == 0) {
                    // The prefix "mapping." has 8 characters, so the name must be longer to hold a
                    // key: "mapping.03ab" gives "03ab".
                    section = DEVICE;
                    // A cut header may end inside a character: the key keeps whole ones only.
                    device = alloc_map(s, lb_clean_text(name.substr(8).c_str(), 39));
                } else {
                    section = NONE;
                }
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = lb_trim(line.substr(0, eq));
            const std::string value = lb_trim(line.substr(eq + 1));
            if (section == MAPPING) {
                parse_mapping_line(spec, key, value, s->global_mapping);
            } else if (section == DEVICE && device) {
                const std::string k = lb_lower(key.substr(0, 31));
                if (k == "deadzone")
                    device->deadzone = clamp_percent(std::strtol(value.c_str(), nullptr, 10));
                else if (k == "name_custom")
                    device->name_custom = std::strtol(value.c_str(), nullptr, 10) != 0;
                else if (k == "name") {
                    // Fills in a name only when there is none yet, so a name already read from
                    // "[gamepads]" wins.
                    if (!device->display_name[0])
                        copy_cut(device->display_name, lb_clean_text(value.c_str(), 63));
                } else
                    parse_mapping_line(spec, key, value, device->sources);
            } else if (section == GAMEPADS) {
                // The key is lowered as section_name does, so this line and the device's own
                // section meet in one map.
                if (PadBindsMap* m = alloc_map(s, lb_clean_text(lb_lower(key).c_str(), 39))) {
                    const std::string name = lb_trim(lb_clean_text(value.c_str(), 63));
                    if (!name.empty())
                        copy_cut(m->display_name, name);
                }
            }
        }
    }
    // Runs after the last line, because the repair compares directions with each other and needs
    // their final values.
    bool healed = heal_cardinals(spec, s->global_mapping);
    for (PadBindsMap& m : s->maps)
        if (m.in_use)
            healed |= heal_cardinals(spec, m.sources);

    bool rewrite = state == LB_FILE_MISSING || healed;
    // A file that was read and needed no repair is still rewritten when it holds none of the
    // spec's probe lines. A spec without probes skips this test.
    if (state == LB_FILE_READ && !healed && spec->legacy_probes)
        rewrite = !has_probe_line(spec, text);
    if (rewrite)
        write_ini(s);
    s->loaded = true;
}

PadBindsStore* ensure_init(const PadBindsSpec* spec, const char* path)
{
    PadBindsStore* s = store_for(spec);
    if (!s)
        return nullptr;
    // Another path reloads the store from that file. A null path matches nothing, so it reads
    // "input.ini" again on each call.
    if (s->loaded && path && std::strcmp(path, s->path) == 0)
        return s;
    load(s, path);
    return s;
}

bool valid_control(const PadBindsSpec* spec, int32_t control) { return control >= 0 && control < control_limit(spec); }

bool usable(const char* key) { return key && *key; }

// The first source of a value: the text before its first comma, trimmed.
std::string first_source(const char* value)
{
    // Sources from the file are already single, but a spec's defaults are copied as given and may
    // hold a list: "a, b" yields "a".
    std::string v = value;
    const size_t comma = v.find(',');
    return lb_trim(comma == std::string::npos ? v : v.substr(0, comma));
}

// The device map a change acts on, created when missing; null without a store, a key or a
// free slot.
PadBindsMap* map_to_change(const PadBindsSpec* spec, const char* path, const char* key, PadBindsStore** store)
{
    *store = ensure_init(spec, path);
    // An existing map is returned as it is; a new one is in memory only until the caller's
    // write_ini.
    return *store && usable(key) ? alloc_map(*store, key) : nullptr;
}

} // namespace

void skf_pad_binds_init(const PadBindsSpec* spec, const char* path)
{
    PadBindsStore* s = store_for(spec);
    if (!s)
        return;
    // Forces a fresh read even when the same path is already loaded.
    s->loaded = false;
    load(s, path);
}

void skf_pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* key, const char* name,
                            int32_t deadzone)
{
    PadBindsStore* s;
    PadBindsMap* m = map_to_change(spec, path, key, &s);
    if (!m)
        return;
    const std::string clean = lb_trim(lb_clean_text(name, 63));
    // A reported name replaces the stored one unless the user chose it. The generic "Gamepad" is
    // ignored, so it cannot displace a better name.
    if (!clean.empty() && clean != "Gamepad" && (!m->name_custom || !m->display_name[0]))
        copy_cut(m->display_name, clean);
    // A negative value means the caller has no dead zone to report, and the stored one stays.
    if (deadzone >= 0)
        m->deadzone = deadzone > 100 ? 100 : deadzone;
    write_ini(s);
}

void skf_pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* key, const char* name,
                                int32_t custom, int32_t deadzone)
{
    PadBindsStore* s;
    PadBindsMap* m = map_to_change(spec, path, key, &s);
    if (!m)
        return;
    const std::string clean = lb_trim(lb_clean_text(name, 63));
    // A blank name keeps the old one, while the custom flag and the dead zone below are replaced
    // in any case.
    if (!clean.empty())
        copy_cut(m->display_name, clean);
    m->name_custom = custom != 0;
    m->deadzone = clamp_percent(deadzone < 0 ? spec->default_deadzone : deadzone);
    write_ini(s);
}

void skf_pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* key, const char* name)
{
    const std::string clean = lb_trim(lb_clean_text(name, 63));
    PadBindsStore* s;
    // The name is tested first, so a blank one neither loads the file nor creates a map. The store
    // pointer is set only by map_to_change and is used only once a map exists.
    PadBindsMap* m = clean.empty() ? nullptr : map_to_change(spec, path, key, &s);
    if (!m)
        return;
    copy_cut(m->display_name, clean);
    m->name_custom = 1;
    write_ini(s);
}

void skf_pad_binds_delete(const PadBindsSpec* spec, const char* path, const char* key)
{
    PadBindsStore* s = ensure_init(spec, path);
    if (!s || !usable(key))
        return;
    // Searched and not allocated, so deleting an unknown device adds nothing and leaves the file
    // alone.
    PadBindsMap* m = find_map(s, key);
    if (!m)
        return;
    std::memset(m, 0, sizeof *m);
    write_ini(s);
}

void skf_pad_binds_set(const PadBindsSpec* spec, const char* path, const char* key, int32_t control, int32_t kind,
                       int32_t code, int32_t direction)
{
    PadBindsStore* s;
    // The control is checked before a map is made, so a bad index does not leave a new device
    // behind.
    PadBindsMap* m = spec && valid_control(spec, control) ? map_to_change(spec, path, key, &s) : nullptr;
    if (!m)
        return;
    // Stays empty for a kind other than 1 or 2, which unbinds the control.
    std::string source;
    if (kind == 1) {
        source = plat_sdl_gamepad_button_name(code);
    } else if (kind == 2) {
        const char* axis = plat_sdl_gamepad_axis_name(code);
        // The sign is the last character and gives the half of the axis; direction 0 counts as
        // positive, so "leftx" with 0 becomes "leftx+". The name is cut to 30 to leave room for
        // it.
        source = std::string(*axis ? axis : "axis").substr(0, 30) + (direction >= 0 ? '+' : '-');
    }
    copy_cut(m->sources[control], k_source_cap + 1, source);
    write_ini(s);
}

void skf_pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* key)
{
    PadBindsStore* s;
    PadBindsMap* m = map_to_change(spec, path, key, &s);
    if (!m)
        return;
    // Goes back to the spec's defaults and not to the global mapping that a new device takes over.
    // The name and the dead zone are kept.
    set_defaults(spec, m->sources);
    write_ini(s);
}

void skf_pad_binds_label(const PadBindsSpec* spec, const char* path, const char* key, int32_t control, char* out,
                         size_t out_size)
{
    if (!out || out_size < 1)
        return;
    out[0] = 0;
    PadBindsStore* s = ensure_init(spec, path);
    // The store is tested first: it is null for a null spec, which valid_control would read
    // through.
    if (!s || !valid_control(spec, control)) {
        copy_out(out, out_size, "(unbound)");
        return;
    }
    // A device with a map reads its own line, any other the global one; an empty source is
    // unbound there, so the label says so rather than showing a fallback the runtime ignores.
    const PadBindsMap* m = usable(key) ? find_map(s, key) : nullptr;
    const std::string first = first_source(m ? m->sources[control] : s->global_mapping[control]);
    copy_out(out, out_size, first.empty() ? "(unbound)" : first.c_str());
}

void skf_pad_binds_name(const PadBindsSpec* spec, const char* path, const char* key, char* out, size_t out_size)
{
    if (!out || out_size < 1)
        return;
    out[0] = 0;
    PadBindsStore* s = ensure_init(spec, path);
    const PadBindsMap* m = s && usable(key) ? find_map(s, key) : nullptr;
    if (m)
        copy_out(out, out_size, m->display_name);
}

int32_t skf_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* key)
{
    PadBindsStore* s = ensure_init(spec, path);
    const PadBindsMap* m = s && usable(key) ? find_map(s, key) : nullptr;
    return m && m->name_custom ? 1 : 0;
}

int32_t skf_pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* key)
{
    PadBindsStore* s = ensure_init(spec, path);
    // Without a store the spec may itself be null, and the answer is then 0.
    if (!s)
        return spec ? spec->default_deadzone : 0;
    const PadBindsMap* m = usable(key) ? find_map(s, key) : nullptr;
    return m ? clamp_percent(m->deadzone) : spec->default_deadzone;
}

int32_t skf_pad_binds_known_count(const PadBindsSpec* spec, const char* path)
{
    PadBindsStore* s = ensure_init(spec, path);
    int32_t n = 0;
    if (s)
        for (const PadBindsMap& m : s->maps)
            n += m.in_use ? 1 : 0;
    return n;
}

int32_t skf_pad_binds_known_at(const PadBindsSpec* spec, const char* path, int32_t index, char* key_out,
                               size_t key_out_size, char* name_out, size_t name_out_size)
{
    PadBindsStore* s = ensure_init(spec, path);
    if (!s || index < 0)
        return 0;
    int32_t seen = 0;
    for (const PadBindsMap& m : s->maps) {
        // The count moves on for used slots only, because || stops at a free one. With slots 0 and
        // 2 in use, index 1 gives slot 2. Deleting a device therefore shifts the indexes after it.
        if (!m.in_use || seen++ != index)
            continue;
        copy_out(key_out, key_out_size, m.key);
        std::string name = m.display_name;
        if (name.empty() || name == "Gamepad") {
            const size_t n = std::strlen(m.key);
            // A nameless device is told apart by the last 8 characters of its key: a key of 32
            // shows those from position 24. A key under 8 characters gives the plain word.
            name = n > 7 ? std::string("Controller \u2026") + (m.key + n - 8) : "Controller";
        }
        copy_out(name_out, name_out_size, name.c_str());
        return 1;
    }
    return 0;
}

void skf_pad_binds_sibling_path(const char* base, const char* name, char* out, size_t out_size)
{
    if (!out || out_size < 1)
        return;
    out[0] = 0;
    if (!name || !*name)
        return;
    size_t folder = 0;
    // Remembers the position after the last slash of either kind. For "cfg/input.cfg" that is 4,
    // so "cfg/" is kept and the name follows. With no slash or a null base, the result is the name
    // alone.
    for (size_t i = 0; base && base[i]; i++)
        if (base[i] == '/' || base[i] == '\\')
            folder = i + 1;
    copy_out(out, out_size, (std::string(base ? base : "", folder) + name).c_str());
}

// Zero bytes free all the slots, so the next call claims one again and reads its file anew.
void skf_pad_binds_forget_for_tests(void) { std::memset(s_stores, 0, sizeof s_stores); }
