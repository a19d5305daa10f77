// The in-game menu's allocations and their failure seam (see runtime_ui_alloc.h).
#include "launcher/ui/ingame/runtime_ui_alloc.h"

#include <cstdlib>

static int s_fail_in = -1;

void* rui_alloc(size_t count, size_t size)
{
    if (s_fail_in >= 0 && s_fail_in-- == 0)
        return nullptr;
    return std::calloc(count ? count : 1, size ? size : 1);
}

void rui_free(void* p)
{
    std::free(p);
}

void rui_test_fail_allocation(int nth)
{
    s_fail_in = nth < 0 ? -1 : nth;
}
