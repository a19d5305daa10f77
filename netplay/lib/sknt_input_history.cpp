// The input history (see sknt_input_history.h): entries by tick mod 128, the invent look-back
// bounded by 127 entries so it never meets a frame 128 or more ticks old.
#include "netplay/lib/sknt_input_history.h"

#include <cstring>

namespace {

constexpr uint32_t k_look_back = SKNT_IH_TICKS - 1;

bool slot_ok(const SkntInputHistory* h, int slot) { return h && slot >= 0 && slot < h->slot_count; }

SkntInputFrame* entry(SkntInputHistory* h, int slot, uint32_t tick) { return &h->frames[slot][tick % SKNT_IH_TICKS]; }

const SkntInputFrame* held(const SkntInputHistory* h, int slot, uint32_t tick)
{
    const SkntInputFrame* f = &h->frames[slot][tick % SKNT_IH_TICKS];
    return f->present && f->tick == tick ? f : nullptr;
}

// What a neutral frame and hold-last carry over: buttons, left stick, pad type, right stick.
void take_pad(SkntInputFrame* to, const SkntInputFrame& from)
{
    to->buttons = from.buttons;
    to->lx = from.lx;
    to->ly = from.ly;
    to->pad_type = from.pad_type;
    to->rx = from.rx;
    to->ry = from.ry;
}

// Both invents: hold_last takes buttons and sticks from the newest earlier frame, idle only
// its pad type.
int invent(SkntInputHistory* h, int slot, uint32_t tick, SkntInputFrame* out, bool hold_last)
{
    if (!slot_ok(h, slot))
        return 0;
    SkntInputFrame f {};
    take_pad(&f, h->neutral[slot]);
    const uint32_t back = tick < k_look_back ? tick : k_look_back;
    for (uint32_t k = 1; k <= back; k++) {
        const SkntInputFrame* last = held(h, slot, tick - k);
        if (!last)
            continue;
        if (hold_last)
            take_pad(&f, *last);
        f.pad_type = last->pad_type;
        break;
    }
    f.tick = tick;
    f.predicted = 1;
    f.present = 1;
    *entry(h, slot, tick) = f;
    h->invented++;
    if (out)
        *out = f;
    return 1;
}

} // namespace

void sknt_ih_reset(SkntInputHistory* h, int slots)
{
    if (!h)
        return;
    std::memset(h, 0, sizeof *h);
    h->slot_count = slots < 2 ? 1 : slots > int(SKNT_IH_SLOTS) ? int(SKNT_IH_SLOTS) : slots;
    for (SkntInputFrame& n : h->neutral)
        n.buttons = 0xFFFF;
}

int sknt_ih_set_neutral(SkntInputHistory* h, int slot, const SkntInputFrame* frame)
{
    if (!h || !frame || slot < 0 || slot >= int(SKNT_IH_SLOTS))
        return 0;
    SkntInputFrame n {};
    take_pad(&n, *frame);
    h->neutral[slot] = n;
    return 1;
}

int sknt_ih_put(SkntInputHistory* h, int slot, const SkntInputFrame* frame)
{
    if (!slot_ok(h, slot) || !frame || !frame->present)
        return 0;
    SkntInputFrame* e = entry(h, slot, frame->tick);
    *e = *frame;
    e->present = 1;
    return 1;
}

int sknt_ih_get(const SkntInputHistory* h, int slot, uint32_t tick, SkntInputFrame* out)
{
    if (!slot_ok(h, slot))
        return 0;
    const SkntInputFrame* f = held(h, slot, tick);
    if (!f)
        return 0;
    if (out)
        *out = *f;
    return 1;
}

int sknt_ih_invent_hold_last(SkntInputHistory* h, int slot, uint32_t tick, SkntInputFrame* out)
{
    return invent(h, slot, tick, out, true);
}

int sknt_ih_invent_idle(SkntInputHistory* h, int slot, uint32_t tick, SkntInputFrame* out)
{
    return invent(h, slot, tick, out, false);
}

int sknt_ih_promote(SkntInputHistory* h, int slot, const SkntInputFrame* frame)
{
    if (!slot_ok(h, slot) || !frame || !frame->present)
        return 0;
    SkntInputFrame* e = entry(h, slot, frame->tick);
    *e = *frame;
    e->predicted = 0;
    e->present = 1;
    h->promoted++;
    return 1;
}

void sknt_ih_frame_to_contract(const SkntInputFrame* frame, SkntContractFrame* out)
{
    if (!out)
        return;
    *out = SkntContractFrame {};
    if (!frame)
        return;
    out->tick = frame->tick;
    out->buttons = frame->buttons;
    out->x = frame->lx;
    out->y = frame->ly;
    out->predicted = frame->predicted ? 1 : 0;
}
