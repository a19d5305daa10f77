// Fuzz target for the environment-switch rules: each input, cut at its first NUL as the
// environment would, is read by every row of the switch table; the value must be one its
// rule can give (a flag's 0 or 1, an integer inside its range or its default).
#include "runtime/core/util/psx_switches.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const PsxSwitchRow& row : k_psx_switches) {
        const int64_t v = psx_switch_parse(row, text.c_str());
        bool ok = false;
        switch (psx_switch_kind(row.rule)) {
        case PSX_SWITCH_KIND_FLAG:
            ok = v == 0 || v == 1 || (v == -1 && row.rule == PSX_SWITCH_FLAG_OR_OWNER);
            break;
        case PSX_SWITCH_KIND_INT:
            ok = (v >= row.min && v <= row.max) || (v == row.fallback && row.rule == PSX_SWITCH_INT_IN_RANGE);
            break;
        case PSX_SWITCH_KIND_TEXT:
            ok = v == 1;
            break;
        }
        if (!ok)
            std::abort();
    }
    return 0;
}
