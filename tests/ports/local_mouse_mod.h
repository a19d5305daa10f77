// A test mouse policy registered as a mod would register one: it records every event, answers
// allow() and sample() from fields the test sets, and is reached through one pointer because
// the mod's callbacks carry no context.
#pragma once

#include <vector>

#include "runtime/ports/psx_local_mouse.h"

struct TestMouseMod {
    int allow = 1;
    u32 allowed_buttons = 0; // the pad word allow() saw last
    ZUDIvaMouseSample sample = {16, 0, 0x80, 0x80};
    std::vector<ZUDIvaMouseEvent> events;

    static TestMouseMod*& current()
    {
        static TestMouseMod* mod = nullptr;
        return mod;
    }
    ZUDIvaMousePolicy policy(u32 hold)
    {
        current() = this;
        return {32, hold, [](u32 b) { return current()->allowed_buttons = b, current()->allow; },
                [](const ZUDIvaMouseEvent* e) { current()->events.push_back(*e); },
                [](u64, ZUDIvaMouseSample* s) { *s = current()->sample; }};
    }
    std::vector<u32> kinds() const
    {
        std::vector<u32> k;
        for (const ZUDIvaMouseEvent& e : events)
            k.push_back(e.kind);
        return k;
    }
    // Kinds since the last look, then forgets them.
    std::vector<u32> take()
    {
        std::vector<u32> k = kinds();
        events.clear();
        return k;
    }
};
