// Overlay autocompile's toolchain answer (see autocompile.h): a C compiler on the search
// path, looked up once. Called by the BIOS module toolchain probe.
#include "runtime/overlay/autocompile.h"

#include "platform/plat_search_path.h"

int autocompile_toolchain_available(void)
{
    static int s_answer = -1;
    if (s_answer < 0) {
        s_answer = 0;
        for (const char* cc : {"gcc", "cc", "clang"})
            if (!plat_find_on_path(cc).empty())
                s_answer = 1;
    }
    return s_answer;
}
