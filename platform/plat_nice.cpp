// libnice's table (see plat_nice.h), resolved through plat_dynlib.
#include "platform/plat_nice.h"

#include "platform/plat_dynlib.h"

namespace {

// Fills a table of libnice function pointers by symbol name, all or nothing, and keeps one such
// table for the whole process. Each lookup goes through this helper, which leaves a reason when a
// symbol is missing.
template <typename Fn>
bool resolve(void* lib, const char* symbol, Fn* out, std::string* error)
{
    void* address = plat_dynlib_symbol(lib, symbol);
    if (!address) {
        *error = std::string("no ") + symbol + " in libnice";
        return false;
    }
    *out = reinterpret_cast<Fn>(address);
    return true;
}

} // namespace

bool plat_nice_load(const char* library, PlatNice* table, std::string* error)
{
    std::string reason;
    void* lib = plat_dynlib_open(library, &reason);
    PlatNice found{};
    bool ok = lib != nullptr;
// Once ok is false the remaining lookups are skipped, so the reason names the first missing
// symbol.
#define PLAT_NICE_RESOLVE(name) ok = ok && resolve(lib, "nice_" #name, &found.name, &reason);
    PLAT_NICE_FUNCTIONS(PLAT_NICE_RESOLVE)
#undef PLAT_NICE_RESOLVE
    if (!ok) {
        if (lib)
            plat_dynlib_close(lib);
        if (error)
            *error = std::string(library) + ": " + reason;
        return false;
    }
    *table = found;
    return true;
}

const PlatNice* plat_nice(std::string* error)
{
    struct Loaded {
        PlatNice table{};
        std::string error;
        bool ok = false;
    };
    // Initialised once, even with several threads calling; a failure is kept too, so later calls
    // return the same error without trying again.
    static const Loaded loaded = [] {
        Loaded l;
        l.ok = plat_nice_load(k_plat_nice_library, &l.table, &l.error);
        return l;
    }();
    if (!loaded.ok && error)
        *error = loaded.error;
    return loaded.ok ? &loaded.table : nullptr;
}
