// A hook table's rows (a function entry, a function filter or an instruction hook with its
// expected word) and their registration under one plugin id in the table's order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mods/runtime/psx_mod_plugin.h"

struct VelkHookRow {
    uint32_t address;
    PsxModHookFn entry;
    PsxModFilterFn filter;
    PsxModHookFn instruction;
    uint32_t expected;
};

constexpr VelkHookRow velk_entry_row(uint32_t a, PsxModHookFn f) { return { a, f, nullptr, nullptr, 0 }; }
constexpr VelkHookRow velk_filter_row(uint32_t a, PsxModFilterFn f) { return { a, nullptr, f, nullptr, 0 }; }
constexpr VelkHookRow velk_instruction_row(uint32_t a, uint32_t word, PsxModHookFn f)
{
    return { a, nullptr, nullptr, f, word };
}

// 1 when every row was taken.
inline int velk_register_hook_rows(const char* id, const VelkHookRow* rows, size_t count)
{
    int ok = 1;
    for (size_t i = 0; i < count; i++) {
        const VelkHookRow& r = rows[i];
        if (r.entry)
            ok &= psx_mod_register_function_entry_plugin(id, r.address, r.entry);
        else if (r.filter)
            ok &= psx_mod_register_function_filter_plugin(id, r.address, r.filter);
        else
            ok &= psx_mod_register_instruction_plugin(id, r.address, r.expected, r.instruction);
    }
    return ok;
}
