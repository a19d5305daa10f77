// Per-page lists of the 8 MiB physical window: the lazy index and the candidate table each
// keep, for every 4 KiB page, the items whose code ranges cover it, appended at the page's
// tail and at most once per item and page.
#pragma once

#include <algorithm>

#include "runtime/core/cpu/cpu_state.h"

enum { OVERLAY_WINDOW_PAGES = 2048 };

struct OverlayPageLink {
    s32 item;
    s32 next;
};

struct OverlayPageLists {
    s32* head; // OVERLAY_WINDOW_PAGES each, -1 when empty
    s32* tail;
    OverlayPageLink* links;
    int cap;
    int* used;
};

// Links item to every page of [start, start + len) in the window it is not linked to yet (the
// items arrive one at a time, so a page's tail tells). false when the links ran out.
inline bool overlay_page_lists_add(const OverlayPageLists& l, s32 item, u32 start, u32 len)
{
    const u32 last = u32(std::min<u64>((u64(start) + len - 1) >> 12, OVERLAY_WINDOW_PAGES - 1));
    for (u32 page = start >> 12; page <= last; ++page) {
        if (l.tail[page] >= 0 && l.links[l.tail[page]].item == item)
            continue;
        if (*l.used >= l.cap)
            return false;
        const int link = (*l.used)++;
        l.links[link] = {item, -1};
        if (l.tail[page] >= 0)
            l.links[l.tail[page]].next = link;
        else
            l.head[page] = link;
        l.tail[page] = link;
    }
    return true;
}
