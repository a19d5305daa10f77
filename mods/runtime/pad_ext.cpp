// The mod pad extension: each player's controller source and pad transform, their checks
// and neutral release frames, and pad_ext_resolve, the order in which the host's capture, a
// source and a transform make one player's pad (the host's side is the callback table the
// pad sampler builds). Owns the per-player source and transform state. Main thread only.
#include "mods/runtime/pad_ext.h"

#include <cstdio>

namespace {

constexpr u32 k_players = 2;
constexpr u32 k_log_every = 600;
// The fields follow the order struct_size, buttons, four stick axes, analog. Buttons are active
// low, so 0xFFFF means none is held, and 128 is a centred stick.
constexpr ZUDIvaControllerState k_neutral_state = {28, 0xFFFF, 128, 128, 128, 128, 1};

// A source is asked at most once per frame; `cached` and `cached_released` answer repeated samples
// while `sampled` is set. `release` is an owed neutral frame after a source goes away, so buttons
// it held do not stay down.
struct SourceSlot {
    PsxModControllerSourceFn source = nullptr;
    bool release = false;
    bool sampled = false;
    ZUDIvaControllerState cached = {};
    s32 cached_released = 0;
    u32 invalid = 0;
};

// `release` has the same role as in SourceSlot: one neutral frame is owed after an active
// transform is removed.
struct TransformSlot {
    ZUDIvaPadTransform record = {};
    bool active = false;
    bool release = false;
    u32 invalid = 0;
};

SourceSlot s_sources[k_players];
TransformSlot s_transforms[k_players];

// The first bad value and every 600th after it are worth a line.
bool count_and_log(u32& counter)
{
    ++counter;
    // True for counts 1, 601, 1201 and so on, which keeps a source that fails each frame from
    // flooding the log.
    return counter % k_log_every == 1;
}

bool valid_state(const ZUDIvaControllerState& s)
{
    return s.struct_size == sizeof(ZUDIvaControllerState) && s.buttons <= 0xFFFF && s.lx <= 255 && s.ly <= 255 &&
           s.rx <= 255 && s.ry <= 255 && s.analog <= 1;
}

ZUDIvaPadOutput neutral_output(u32 type) { return {sizeof(ZUDIvaPadOutput), 0xFFFF, type, 128, 128, 128, 128, 0, 0, 0}; }

bool valid_output(const ZUDIvaPadOutput& o, u32 allowed)
{
    // `allowed` has one bit per pad type: 0x5 admits types 0 and 2. The type limit is tested first
    // so the shift stays in range.
    return o.struct_size == sizeof(ZUDIvaPadOutput) && o.buttons <= 0xFFFF && o.type <= 3 && (allowed >> o.type & 1) &&
           o.lx <= 255 && o.ly <= 255 && o.rx <= 255 && o.ry <= 255 && o.negcon_1 <= 255 && o.negcon_2 <= 255 &&
           o.negcon_3 <= 255;
}

} // namespace

int psx_mod_set_controller_source(uint32_t player, PsxModControllerSourceFn source)
{
    if (player >= k_players)
        return 0;
    SourceSlot& s = s_sources[player];
    // A new source cancels an owed release, as it takes over the pad at once. Clearing a slot that
    // had no source adds no release.
    if (source)
        s.release = false;
    else if (s.source)
        s.release = true;
    s.source = source;
    // Dropping the cached sample means the change takes effect at the next sample, even within the
    // same frame.
    s.sampled = false;
    s.invalid = 0;
    return 1;
}

void mod_controller_source_reset(void)
{
    for (SourceSlot& s : s_sources) {
        if (s.source) {
            s.release = true;
            s.source = nullptr;
        }
        s.sampled = false;
        s.invalid = 0;
    }
}

// Must run once per frame before sampling; without it a source is not asked again and its last
// state repeats.
void mod_controller_source_begin_frame(void)
{
    for (SourceSlot& s : s_sources)
        s.sampled = false;
}

// Reports an installed source only. While a release is owed this gives 0, yet
// mod_controller_source_sample still delivers a frame.
int mod_controller_source_present(u32 player_index)
{
    return player_index < k_players && s_sources[player_index].source ? 1 : 0;
}

bool mod_controller_source_sample(u32 player_index, ZUDIvaControllerState* out, s32* release)
{
    if (release)
        *release = 0;
    if (player_index >= k_players || !out)
        return false;
    SourceSlot& s = s_sources[player_index];
    // `sampled` is part of the test because the release frame outlives its flag: later calls in
    // that frame must still get the cached neutral state, though no source is left.
    if (!s.source && !s.release && !s.sampled)
        return false;
    if (s.sampled) {
        *out = s.cached;
        if (release)
            *release = s.cached_released;
        return true;
    }
    // The source receives a neutral state, so fields it leaves alone stay neutral and struct_size
    // is already right.
    ZUDIvaControllerState state = k_neutral_state;
    s32 released = 0;
    if (s.release) {
        // Cleared as it is delivered, so the release lasts one frame.
        s.release = false;
        released = 1;
    } else if (s.source(&state) != 0) {
        if (!valid_state(state)) {
            if (count_and_log(s.invalid))
                std::fprintf(stderr,
                             "corvane: mod controller source (player %u) returned an invalid state (struct_size %u, "
                             "expected %u; buttons 0x%x lx %u ly %u rx %u ry %u analog %u); delivering neutral (%u so "
                             "far)\n",
                             player_index, state.struct_size, u32(sizeof(ZUDIvaControllerState)), state.buttons,
                             state.lx, state.ly, state.rx, state.ry, state.analog, s.invalid);
            state = k_neutral_state;
        } else if (state.analog == 0) {
            // With analog 0 the sticks carry no meaning, so they are centred whatever the source
            // wrote.
            state.lx = state.ly = state.rx = state.ry = 128;
        }
    } else {
        // A source that returns 0 gets neutral, and anything it wrote before returning is
        // discarded.
        state = k_neutral_state;
    }
    s.cached = state;
    s.cached_released = released;
    s.sampled = true;
    *out = state;
    if (release)
        *release = released;
    return true;
}

int psx_mod_set_pad_transform(uint32_t player, const ZUDIvaPadTransform* transform)
{
    if (player >= k_players)
        return 0;
    TransformSlot& t = s_transforms[player];
    if (!transform) {
        // Only a transform that was active owes a neutral frame; clearing an empty slot leaves the
        // release flag as it was.
        if (t.active)
            t.release = true;
        t.record = {};
        t.active = false;
        return 1;
    }
    const ZUDIvaPadTransform& r = *transform;
    // allowed_types is a mask of four pad types and must include the initial one: mask 0x6 accepts
    // initial type 1 or 2 and rejects 0 or 3. A rejected record leaves the current transform in
    // place.
    if (r.struct_size != sizeof(ZUDIvaPadTransform) || !r.transform || r.allowed_types < 1 ||
        r.allowed_types > 15 || r.initial_type > 3 || !(r.allowed_types >> r.initial_type & 1)) {
        std::fprintf(stderr,
                     "corvane: mod pad transform (player %u) rejected: struct_size %u (expected %u), callback %s, "
                     "allowed_types 0x%x, initial_type %u\n",
                     player, r.struct_size, u32(sizeof(ZUDIvaPadTransform)), r.transform ? "set" : "NULL",
                     r.allowed_types, r.initial_type);
        return 0;
    }
    t.record = r;
    t.active = true;
    t.release = false;
    t.invalid = 0;
    return 1;
}

// Removes each transform but keeps the neutral frame it owes, so mod_pad_transform_run still
// answers once more for that player.
void mod_pad_transform_reset(void)
{
    for (TransformSlot& t : s_transforms) {
        if (t.active)
            t.release = true;
        t.record = {};
        t.active = false;
        t.invalid = 0;
    }
}

s32 mod_pad_transform_initial_type(u32 player_index)
{
    if (player_index >= k_players || !s_transforms[player_index].active)
        return -1;
    return s32(s_transforms[player_index].record.initial_type);
}

// False means there is nothing to apply and `out` is untouched. Otherwise `out` gets the
// transform's result, the unchanged input or a neutral frame.
bool mod_pad_transform_run(u32 player_index, const ZUDIvaPadFrame* frame, const ZUDIvaPadOutput* base,
                           ZUDIvaPadOutput* out)
{
    if (player_index >= k_players || !frame || !out)
        return false;
    TransformSlot& t = s_transforms[player_index];
    if (!t.active) {
        if (!t.release)
            return false;
        t.release = false;
        *out = neutral_output(frame->type);
        return true;
    }
    // Without a base the candidate is built from the frame, with the three negcon values at 0.
    ZUDIvaPadOutput candidate = base ? *base
                                     : ZUDIvaPadOutput{sizeof(ZUDIvaPadOutput), frame->buttons, frame->type, frame->lx,
                                                       frame->ly, frame->rx, frame->ry, 0, 0, 0};
    // Kept because the callback works on the candidate directly; when it returns 0, its partial
    // changes are dropped in favour of this copy.
    const ZUDIvaPadOutput start = candidate;
    if (t.record.transform(frame, &candidate) == 0) {
        *out = start;
        return true;
    }
    if (valid_output(candidate, t.record.allowed_types)) {
        *out = candidate;
        return true;
    }
    if (count_and_log(t.invalid))
        std::fprintf(stderr,
                     "corvane: mod pad transform (player %u) returned an invalid frame (struct_size %u, type %u, "
                     "buttons 0x%x); delivering neutral (%u so far)\n",
                     player_index, candidate.struct_size, candidate.type, candidate.buttons, t.invalid);
    *out = neutral_output(frame->type);
    return true;
}

// Builds the pad in a fixed order: source or local capture, then the transform, then the mouse for
// the first player. `host` and its capture_local must be set, as they are used without a check;
// the other callbacks are optional.
bool pad_ext_resolve(const PadExtHostCallbacks* host, u32 player_index, PsxNetPad* out)
{
    void* ctx = host->context;
    const s32 p = s32(player_index);
    const s32 guard = host->guard_active ? (host->guard_active(ctx) ? 1 : 0) : 0;
    PsxNetPad pad = {0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 0};
    bool from_source = false, ok = true, released = false;

    ZUDIvaControllerState state = {};
    s32 release = 0;
    if (host->source_sample && host->source_sample(ctx, p, &state, &release)) {
        if (release) {
            // A release frame starts from the neutral pad and skips the transform below, so held
            // input is let go before anything else shapes the pad.
            if (host->source_release)
                host->source_release(ctx, p, &pad);
            released = true;
        } else {
            PsxNetPad local = pad;
            const bool captured = host->capture_local(ctx, p, &local, guard) != 0;
            // Buttons are active low, so the AND holds a button when either side holds it: 0xFFFE
            // and 0xBFFF give 0xBFFE. If the local capture fails, the source's buttons stand
            // alone.
            pad.buttons = u16(captured ? (state.buttons & local.buttons) : state.buttons);
            if (host->source_resolve)
                host->source_resolve(ctx, p, &state, guard, &pad);
            from_source = true;
        }
    } else if (!host->capture_local(ctx, p, &pad, guard)) {
        // Without a source, a failed capture fails the whole call. The mouse is still reset for
        // player 0, and `out` is left alone.
        ok = false;
    }

    if (ok && !released && host->pad_transform) {
        const ZUDIvaPadOutput base = {sizeof(ZUDIvaPadOutput), pad.buttons, pad.type, pad.lx, pad.ly, pad.rx, pad.ry,
                                      0, 0, 0};
        ZUDIvaPadFrame frame = {sizeof(ZUDIvaPadFrame), player_index, pad.buttons, pad.lx, pad.ly, pad.rx, pad.ry,
                                pad.type, 0, 0, 0};
        // For a digital pad taken from the local capture, the transform's frame gets the host
        // pad's own buttons and sticks. `base` keeps the captured values, so a transform that
        // declines changes nothing.
        if (!from_source && !guard && pad.type == 0 && host->host_pad) {
            u16 buttons = 0;
            u8 sticks[4] = {};
            if (host->host_pad(ctx, p, &buttons, sticks)) {
                frame.buttons = buttons;
                frame.lx = sticks[0], frame.ly = sticks[1], frame.rx = sticks[2], frame.ry = sticks[3];
            }
        }
        if (host->host_extras) {
            host->host_extras(ctx, p, &frame.extras, &frame.left_trigger, &frame.right_trigger);
            // While the guard is active the triggers are hidden from the transform, but it still
            // runs.
            if (guard)
                frame.left_trigger = frame.right_trigger = 0;
        }
        ZUDIvaPadOutput output = base;
        if (host->pad_transform(ctx, p, &frame, &base, &output)) {
            // The guard overrides the transform's result with neutral input and keeps only the pad
            // type it chose.
            if (guard) {
                output.buttons = 0xFFFF;
                output.lx = output.ly = output.rx = output.ry = 128;
                output.negcon_1 = output.negcon_2 = output.negcon_3 = 0;
            }
            pad.buttons = u16(output.buttons);
            pad.type = u8(output.type);
            if (output.type == 0) {
                pad.lx = pad.ly = pad.rx = pad.ry = 0x80;
            } else if (output.type == 3) {
                // Type 3 reuses the stick bytes: lx stays the first axis, while ly, rx and ry
                // carry negcon values 3, 1 and 2 in that order.
                pad.lx = u8(output.lx), pad.ly = u8(output.negcon_3);
                pad.rx = u8(output.negcon_1), pad.ry = u8(output.negcon_2);
            } else {
                pad.lx = u8(output.lx), pad.ly = u8(output.ly), pad.rx = u8(output.rx), pad.ry = u8(output.ry);
            }
        }
    }

    if (player_index == 0) {
        // The mouse is not folded into type 3, whose rx and ry hold negcon values, nor into a
        // guarded, failed or release frame. It is reset in those cases.
        if (guard || pad.type == 3 || !ok || released) {
            if (host->mouse_reset)
                host->mouse_reset(ctx);
        } else if (host->mouse_fold) {
            // Runs after the transform, so the mouse sees the final type and buttons and can
            // change only the right stick.
            host->mouse_fold(ctx, pad.valid, pad.type, pad.buttons, &pad.rx, &pad.ry);
        }
    }
    if (ok)
        *out = pad;
    return ok;
}

bool pad_ext_live(const PadExtLiveRecord* record)
{
    if (!record)
        return false;
    // A single non-zero word makes the record not live, and so does a null record.
    for (u32 w : record->word)
        if (w)
            return false;
    return true;
}
