// Frame generation's primitive lists, the FNV-1a hash of their identities, and the one
// allocation seam of frame generation's maths (with its test hook). Callers: the capture step
// that fills the lists, and every file here that needs temporary memory.
#include "render/pipeline/fg_internal.h"

#include <cstdlib>
#include <cstring>

static long s_fail_nth = -1;        // allocations still to pass before one fails; -1 never
static unsigned long s_alloc_count; // allocations asked for so far

void fg_alloc_fail_nth(long n) { s_fail_nth = n < 0 ? -1 : n; }

unsigned long fg_alloc_count(void) { return s_alloc_count; }

void* fg_alloc(size_t bytes)
{
    s_alloc_count++;
    if (s_fail_nth >= 0 && s_fail_nth-- == 0)
        return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void fg_free(void* p) { std::free(p); }

int fg_prims_add(FgPrimList* list, const FgPrim* prim)
{
    if (list->count == list->capacity) {
        uint32_t grown = list->capacity ? list->capacity * 2 : 1024;
        if (grown <= list->capacity)
            return 0;
        FgPrim* items = (FgPrim*)fg_alloc((size_t)grown * sizeof(FgPrim));
        if (!items)
            return 0;
        if (list->count)
            std::memcpy(items, list->items, (size_t)list->count * sizeof(FgPrim));
        fg_free(list->items);
        list->items = items;
        list->capacity = grown;
    }
    list->items[list->count++] = *prim;
    return 1;
}

void fg_prims_reset(FgPrimList* list) { list->count = 0; }

void fg_prims_free(FgPrimList* list)
{
    fg_free(list->items);
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}

uint32_t fg_hash(uint32_t seed, const uint32_t* words, uint32_t count)
{
    uint32_t h = seed;
    for (uint32_t i = 0; i < count; i++)
        for (int b = 0; b < 4; b++) {
            h ^= (words[i] >> (8 * b)) & 0xFFu;
            h *= 16777619u;
        }
    return h;
}
