// The environment-switch reader (see psx_switches.h): the rules that turn a variable's text
// into its value, the cache of every row, and the table as --list-switches prints it.
// The environment is read through platform/plat_env.h; a first read takes a lock so two
// threads reading one switch together cache one value.
#include "runtime/core/util/psx_switches.h"

#include "platform/plat_env.h"

#include <cstdlib>
#include <mutex>
#include <string>

// Turns the text of environment variables into int64 values by each row's rule and keeps every
// result in an atomic slot. The header's inline lookup loads a slot and comes to psx_switch_read
// only while it still holds k_psx_switch_unread; the read looks again under s_read_lock, parses
// and publishes. Text rows fill s_texts before their slot is stored, so whoever sees the slot's 1
// also sees the string. Two calls, psx_switch_flag_is_set and psx_switch_text_now, go around the
// cache and ask the environment each time.
PsxSwitchSlot g_psx_switch_slots[k_psx_switch_count];

namespace {

std::mutex s_read_lock;
std::string s_texts[k_psx_switch_count]; // text rows: the value as set

bool unset_or_empty(const char* text) { return !text || !text[0]; }

// A leading decimal number, as strtoll reads it (blanks and a sign allowed, the rest
// ignored; out-of-range values saturate); false when the text starts with none.
bool leading_decimal(const char* text, int64_t* out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start when it finds no digits: "abc" gives false and leaves *out
    // alone, "12abc" gives 12.
    if (end == text)
        return false;
    *out = v;
    return true;
}

const char* rule_range(PsxSwitchRule rule)
{
    switch (rule) {
    case PSX_SWITCH_FLAG:
        return "off when unset, empty or beginning with 0";
    case PSX_SWITCH_ON_UNLESS_0:
        return "off when beginning with 0";
    case PSX_SWITCH_ON_IF_1:
        return "on when beginning with 1";
    case PSX_SWITCH_ON_UNLESS_EXACTLY_0:
        return "off when exactly 0";
    case PSX_SWITCH_FLAG_OR_OWNER:
        return "set and not empty: off when beginning with 0, else on";
    case PSX_SWITCH_SET_UNLESS_EXACTLY_0:
        return "off when unset, empty or exactly 0";
    case PSX_SWITCH_ON_UNLESS_0_OR_N:
        return "off when beginning with 0, n or N";
    case PSX_SWITCH_INT_CLAMPED:
        return "clamped";
    case PSX_SWITCH_INT_IN_RANGE:
        return "else the default";
    case PSX_SWITCH_TEXT:
        break;
    }
    return "";
}

} // namespace

// Flag rules never look at row.fallback: what an unset flag gives is fixed by its rule, so the
// fallback, which psx_switches_write_table prints as the default, has to agree with it.
int64_t psx_switch_parse(const PsxSwitchRow& row, const char* text)
{
    int64_t v = 0;
    switch (row.rule) {
    case PSX_SWITCH_FLAG:
        return !unset_or_empty(text) && text[0] != '0';
    case PSX_SWITCH_ON_UNLESS_0:
        return !(text && text[0] == '0');
    case PSX_SWITCH_ON_IF_1:
        return text && text[0] == '1';
    case PSX_SWITCH_ON_UNLESS_EXACTLY_0:
        // text[1] is read only once text[0] is '0', so an empty string is not read past its end;
        // "00" counts as on.
        return !(text && text[0] == '0' && text[1] == 0);
    case PSX_SWITCH_FLAG_OR_OWNER:
        return unset_or_empty(text) ? -1 : text[0] != '0';
    case PSX_SWITCH_SET_UNLESS_EXACTLY_0:
        return !unset_or_empty(text) && !(text[0] == '0' && text[1] == 0);
    case PSX_SWITCH_ON_UNLESS_0_OR_N:
        return !(text && (text[0] == '0' || text[0] == 'n' || text[0] == 'N'));
    case PSX_SWITCH_INT_CLAMPED:
        if (unset_or_empty(text))
            return row.fallback;
        // Text without a number leaves v at 0, which is then clamped: with limits 4..64, "abc"
        // gives 4 and "100" gives 64.
        leading_decimal(text, &v);
        return v < row.min ? row.min : v > row.max ? row.max : v;
    case PSX_SWITCH_INT_IN_RANGE:
        // leading_decimal must run before the limits are compared, since it fills v. With limits
        // 4..64, "100" gives the fallback here, not 64.
        if (unset_or_empty(text) || !leading_decimal(text, &v) || v < row.min || v > row.max)
            return row.fallback;
        return v;
    case PSX_SWITCH_TEXT:
        return text != nullptr;
    }
    return row.fallback;
}

int64_t psx_switch_read(unsigned index)
{
    std::lock_guard<std::mutex> hold(s_read_lock);
    PsxSwitchSlot& slot = g_psx_switch_slots[index];
    // Another thread may have filled the slot while this one waited for the lock. A relaxed load
    // is enough, as the mutex already orders it after that store.
    int64_t v = slot.value.load(std::memory_order_relaxed);
    if (v != k_psx_switch_unread)
        return v;
    const PsxSwitchRow& row = k_psx_switches[index];
    const char* text = plat_env_get(row.name);
    if (row.rule == PSX_SWITCH_TEXT)
        s_texts[index] = text ? text : "";
    v = psx_switch_parse(row, text);
    // Release pairs with the acquire load in psx_switch_value, which reads without the lock; it
    // must stay after the s_texts assignment.
    slot.value.store(v, std::memory_order_release);
    return v;
}

int psx_switch_flag_is_set(unsigned index) { return plat_env_get(k_psx_switches[index].name) != nullptr; }

const char* psx_switch_text(PsxSwitchName<PSX_SWITCH_KIND_TEXT> name)
{
    // The lookup has to come first because it fills s_texts. The pointer refers to the cached
    // string, which changes only on a reset.
    return psx_switch_value(name.index) ? s_texts[name.index].c_str() : nullptr;
}

std::string psx_switch_text_now(PsxSwitchName<PSX_SWITCH_KIND_TEXT> name)
{
    const char* text = plat_env_get(k_psx_switches[name.index].name);
    return text ? text : "";
}

void psx_switches_write_table(std::FILE* out)
{
    std::fputs("name\ttype\tdefault\trange\tmeaning\towner\n", out);
    for (const PsxSwitchRow& row : k_psx_switches) {
        const PsxSwitchKind kind = psx_switch_kind(row.rule);
        std::string shown, range;
        if (kind == PSX_SWITCH_KIND_INT) {
            shown = std::to_string(row.fallback);
            range = std::to_string(row.min) + ".." + std::to_string(row.max) + " (" + rule_range(row.rule) + ")";
        } else if (kind == PSX_SWITCH_KIND_TEXT) {
            shown = "unset";
            range = row.takes;
        } else {
            shown = row.fallback ? "on" : "off";
            range = rule_range(row.rule);
        }
        // A row's own wording replaces the computed default, whatever its kind.
        if (row.shown)
            shown = row.shown;
        const char* type = kind == PSX_SWITCH_KIND_INT ? "integer" : kind == PSX_SWITCH_KIND_TEXT ? "text" : "on/off";
        std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\n", row.name, type, shown.c_str(), range.c_str(), row.meaning,
                     row.owner);
    }
}

void psx_switches_reset_for_tests(void)
{
    std::lock_guard<std::mutex> hold(s_read_lock);
    for (unsigned i = 0; i < k_psx_switch_count; i++) {
        g_psx_switch_slots[i].value.store(k_psx_switch_unread, std::memory_order_relaxed);
        s_texts[i].clear();
    }
}
