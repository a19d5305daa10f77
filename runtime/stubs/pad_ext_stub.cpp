// Stand-in for the mod pad extension until the mod runtime builds it: no controller source
// and no pad transform is ever installed, pad_ext_resolve calls the host's table in the
// resolution order and pad_ext_live is the plain test of the host's record. The mod runtime
// deletes this file.
#include "mods/runtime/pad_ext.h"

bool pad_ext_resolve(const PadExtHostCallbacks* host, u32 player_index, PsxNetPad* out)
{
    void* ctx = host->context;
    const s32 p = s32(player_index);
    const s32 guard = host->guard_active(ctx) ? 1 : 0;
    PsxNetPad pad = {0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 0};
    ZUDIvaControllerState state = {};
    s32 release = 0;
    const int sampled = host->source_sample(ctx, p, &state, &release);
    if (release) {
        host->source_release(ctx, p, &pad);
        *out = pad;
        return true;
    }
    if (sampled) {
        PsxNetPad local;
        const u16 local_buttons = host->capture_local(ctx, p, &local, guard) ? local.buttons : 0xFFFF;
        pad.buttons = u16(state.buttons & local_buttons);
        host->source_resolve(ctx, p, &state, guard, &pad);
    } else if (!host->capture_local(ctx, p, &pad, guard)) {
        return false;
    }
    u32 flags = 0, left = 0, right = 0;
    if (!guard)
        host->host_extras(ctx, p, &flags, &left, &right);
    const ZUDIvaPadFrame frame = {44, player_index, pad.buttons, pad.lx, pad.ly, pad.rx, pad.ry, pad.type,
                                  flags, left, right};
    const ZUDIvaPadOutput base = {40, pad.buttons, pad.lx, pad.ly, pad.rx, pad.ry, pad.type, {}};
    ZUDIvaPadOutput replaced;
    if (host->pad_transform(ctx, p, &frame, &base, &replaced)) {
        pad.buttons = u16(replaced.buttons);
        pad.lx = u8(replaced.lx), pad.ly = u8(replaced.ly), pad.rx = u8(replaced.rx), pad.ry = u8(replaced.ry);
        pad.type = u8(replaced.type);
    }
    if (player_index == 0) {
        if (guard || pad.type == 3)
            host->mouse_reset(ctx);
        else
            host->mouse_fold(ctx, pad.valid, pad.type, pad.buttons, &pad.rx, &pad.ry);
    }
    *out = pad;
    return true;
}

bool pad_ext_live(const PadExtLiveRecord* record)
{
    if (!record)
        return false;
    for (u32 w : record->word)
        if (w)
            return false;
    return true;
}

void mod_controller_source_begin_frame(void) {}
bool mod_controller_source_sample(u32, ZUDIvaControllerState*, s32* release)
{
    *release = 0;
    return false;
}
s32 mod_pad_transform_initial_type(u32) { return -1; }
bool mod_pad_transform_run(u32, const ZUDIvaPadFrame*, const ZUDIvaPadOutput*, ZUDIvaPadOutput*) { return false; }
