// A pad and the netplay library's input frame, both ways (see netplay_snap.h): the frame
// keeps the first two stick bytes as signed offsets from the centre and the last two as
// they are; a pad is normalised the match layer's way before it becomes a frame and after
// it comes back from one.
#include "netplay/session/netplay.h"
#include "runtime/snapshot/netplay_snap.h"

void netplay_ih_pad_to_frame(const PsxNetPad* pad, u32 frame_number, int flag, SkntInputFrame* out)
{
    *out = SkntInputFrame {};
    out->tick = frame_number;
    out->predicted = flag ? 1 : 0;
    out->present = 1;
    if (!pad) {
        out->buttons = 0xFFFF;
        return;
    }
    PsxNetPad p = *pad;
    psx_netplay_normalize_pad(&p);
    out->buttons = p.buttons;
    out->lx = s8(p.lx - 128);
    out->ly = s8(p.ly - 128);
    out->pad_type = p.type;
    out->rx = p.rx;
    out->ry = p.ry;
}

void netplay_ih_frame_to_pad(const SkntInputFrame* frame, PsxNetPad* out_pad)
{
    PsxNetPad p { 0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 1 };
    if (frame && frame->present) {
        p.buttons = frame->buttons;
        p.type = frame->pad_type < 4 ? frame->pad_type : 0;
        p.lx = u8(frame->lx + 128);
        p.ly = u8(frame->ly + 128);
        p.rx = frame->rx;
        p.ry = frame->ry;
    }
    psx_netplay_normalize_pad(&p);
    *out_pad = p;
}
