// The environment-switch reader: every PSX_ variable is a row of k_psx_switches
// (psx_switch_table.h) and is read here, once, on first use; the value is then cached for
// the run. Callers name the switch as the user writes it and the compiler checks the name
// and its kind against the table:
//     if (psx_switch_on("PSX_MMIO_WAIT")) ...
//     const int64_t kb = psx_switch_int("PSX_FIBER_STACK_KB");
// A new switch is one row in the table, nothing here. Safe to call from any thread.
#pragma once

#include "runtime/core/util/psx_switch_table.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

enum PsxSwitchKind : uint8_t { PSX_SWITCH_KIND_FLAG, PSX_SWITCH_KIND_INT, PSX_SWITCH_KIND_TEXT };

constexpr PsxSwitchKind psx_switch_kind(PsxSwitchRule rule)
{
    return rule == PSX_SWITCH_TEXT                                                      ? PSX_SWITCH_KIND_TEXT
           : rule == PSX_SWITCH_INT_CLAMPED || rule == PSX_SWITCH_INT_IN_RANGE ? PSX_SWITCH_KIND_INT
                                                                                        : PSX_SWITCH_KIND_FLAG;
}

// A row of the table found by name when compiled; a name that is not a row of that kind
// does not compile.
template <PsxSwitchKind K>
struct PsxSwitchName {
    unsigned index;
    consteval PsxSwitchName(const char* name) : index(find(name)) {}

private:
    static consteval unsigned find(const char* name)
    {
        for (unsigned i = 0; i < k_psx_switch_count; i++)
            if (std::string_view(k_psx_switches[i].name) == name) {
                if (psx_switch_kind(k_psx_switches[i].rule) != K)
                    throw "the switch is of another kind";
                return i;
            }
        throw "no such switch in k_psx_switches";
    }
};

inline constexpr int64_t k_psx_switch_unread = INT64_MIN;

// The cached value of each row; k_psx_switch_unread until first read. Text rows hold 1
// when set, else 0.
struct PsxSwitchSlot {
    std::atomic<int64_t> value{k_psx_switch_unread};
};
extern PsxSwitchSlot g_psx_switch_slots[k_psx_switch_count];

// Reads row index from the environment, caches and returns its value.
int64_t psx_switch_read(unsigned index);

inline int64_t psx_switch_value(unsigned index)
{
    const int64_t v = g_psx_switch_slots[index].value.load(std::memory_order_acquire);
    return __builtin_expect(v != k_psx_switch_unread, 1) ? v : psx_switch_read(index);
}

// 1 on, 0 off; a PSX_SWITCH_FLAG_OR_OWNER row gives -1 when unset or empty.
inline int psx_switch_on(PsxSwitchName<PSX_SWITCH_KIND_FLAG> name) { return int(psx_switch_value(name.index)); }

inline int64_t psx_switch_int(PsxSwitchName<PSX_SWITCH_KIND_INT> name) { return psx_switch_value(name.index); }

// 1 when the flag's variable is in the environment (empty counts), for owners whose own
// setting stands unless the variable is set. Read each time, not cached.
int psx_switch_flag_is_set(unsigned index);
inline int psx_switch_set(PsxSwitchName<PSX_SWITCH_KIND_FLAG> name) { return psx_switch_flag_is_set(name.index); }

// The text as set (empty allowed), or null when unset.
const char* psx_switch_text(PsxSwitchName<PSX_SWITCH_KIND_TEXT> name);

// The text as set at this moment (empty when unset), read each time and never cached, for a
// switch its owner reads on every use.
std::string psx_switch_text_now(PsxSwitchName<PSX_SWITCH_KIND_TEXT> name);

// The value the row's rule gives text (null: unset). Pure; for flags and integers.
int64_t psx_switch_parse(const PsxSwitchRow& row, const char* text);

// The table, tab-separated with a header line: name, type, default, range, meaning, owner.
void psx_switches_write_table(std::FILE* out);

// Forgets every cached value, so the next use reads the environment again. For tests that
// change the environment between cases; earlier psx_switch_text results become invalid.
void psx_switches_reset_for_tests(void);
