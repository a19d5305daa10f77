// The pads of a match: the local sample staged and latched per tick, the session's local input
// and agreed inputs, every agreed pad written into its controller port, the per-slot cache and
// the pad continuity after a rollback snapshot load.
#include "netplay/session/netplay.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_state.h"

#include "runtime/snapshot/netplay_snap.h"

#include <cstring>

namespace {

// Carries pad input from the local sample to the emulated controller ports. A staged sample is
// latched as the tip for one tick, host_sample_local packs it into the session's payload, and
// host_publish decodes the agreed inputs, writes them to the ports and caches them by slot. The
// rollback paths feed the same port and cache steps from recorded frames. Until
// psx_netplay_finish_frame clears the latch or the tick changes, later samples for that tick are
// staged but not sent.
struct SimPadCache {
    PsxNetPad pad;
    u32 tick;
    u8 valid;
};
SimPadCache s_sim_pad_cache[3];

// Buttons are active low, so 0xFFFF means nothing pressed, and 0x80 is a centred stick.
constexpr PsxNetPad k_neutral_pad{0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1};
constexpr PsxNetPad k_quiet_pad{0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 0};

bool session_running(void) { return g_np.session && sknt_session_is_running(g_np.session); }

PsxNetPad decode_input(const SkntInput& in)
{
    PsxNetPad pad = k_neutral_pad;
    // An invalid or short input leaves the neutral pad in place, so a missing peer reads as hands
    // off the controller.
    if (in.valid && in.length >= 8) {
        const u8* p = in.payload;
        // Low byte first, matching host_sample_local: bytes FE FF give 0xFFFE, one button pressed.
        pad.buttons = u16(p[0] | p[1] << 8);
        pad.lx = p[2];
        pad.ly = p[3];
        pad.rx = p[4];
        pad.ry = p[5];
        pad.type = p[6] < 4 ? p[6] : 0;
        pad.valid = 1;
    }
    psx_netplay_normalize_pad(&pad);
    return pad;
}

void cache_pad(int slot, const PsxNetPad& pad, u32 tick)
{
    if (slot >= 0 && slot < 3)
        s_sim_pad_cache[slot] = SimPadCache{pad, tick, 1};
}

int slot_limit(void) { return g_np.seats < 3 ? g_np.seats : 3; }

} // namespace

// Runs both before sending and after decoding. A second pass changes nothing, so the two ends
// agree on the result.
void psx_netplay_normalize_pad(PsxNetPad* pad)
{
    if (!pad)
        return;
    pad->valid = 1;
    if (pad->type > 3)
        pad->type = 0;
    u8* sticks[4] = {&pad->lx, &pad->ly, &pad->rx, &pad->ry};
    // Type 3 gets the dead zone on the left X alone; its other three bytes pass through unchanged.
    const int dead_zoned = pad->type == 3 ? 1 : 4;
    for (int i = 0; i < 4; i++) {
        if (pad->type == 0)
            *sticks[i] = 0x80;
        else if (i < dead_zoned && *sticks[i] >= 105 && *sticks[i] <= 151)
            *sticks[i] = 0x80;
    }
}

// Configuration capability off behind a multitap without multitap analog; the buttons; a
// NeGcon takes the left X as its stick and (rx, ry, ly) as its further bytes, any other kind
// the four sticks; then a deferred kind request.
void psx_pad_apply_to_sio(int port, const PsxNetPad* pad)
{
    if (!pad || port < 0 || port > 1)
        return;
    const u32 p = u32(port);
    if (sio_pad_on_multitap(p) && !sio_get_multitap_analog())
        sio_set_pad_config_capable(p, 0);
    sio_set_pad_state_slot(p, pad->buttons);
    if (pad->type == SIO_PAD_NEGCON) {
        sio_set_pad_sticks(p, pad->lx, 0x80, 0x80, 0x80);
        sio_set_pad_negcon(p, pad->rx, pad->ry, pad->ly);
    } else {
        sio_set_pad_sticks(p, pad->lx, pad->ly, pad->rx, pad->ry);
        // Clears the extra bytes a NeGcon may have left on this port.
        sio_set_pad_negcon(p, 0, 0, 0);
    }
    sio_request_pad_type(p, pad->type > SIO_PAD_NEGCON ? SIO_PAD_DIGITAL : pad->type);
}

void psx_netplay_stage_local(const PsxNetPad* sample)
{
    // A spectating host's real buttons are replaced before staging, but a null sample still means
    // no sample.
    if (sample && g_np_host_spectates)
        sample = &k_quiet_pad;
    // With both flags cleared, host_sample_local falls back to the neutral pad.
    if (!sample) {
        g_np.tip_pad_valid = 0;
        g_np.staged_pad_valid = 0;
        return;
    }
    PsxNetPad pad = *sample;
    psx_netplay_normalize_pad(&pad);
    np_pad_diag_stage(&pad, psx_netplay_sim_tick());
    g_np.staged_pad = pad;
    g_np.staged_pad_valid = 1;
    // Before the session runs there is no tick to latch, so the newest sample simply replaces the
    // tip.
    if (!session_running()) {
        g_np.tip_pad = pad;
        g_np.tip_pad_valid = 1;
        return;
    }
    const u32 now = psx_netplay_sim_tick();
    if (g_np.tip_produced && g_np.tip_tick == now)
        return; // this tick's input is out; the sample waits for the next
    g_np.tip_pad = pad;
    g_np.tip_pad_valid = 1;
    // Latching flag and tick together keeps a tick's input fixed once taken, even if the frontend
    // samples again before the frame ends.
    g_np.tip_produced = 1;
    g_np.tip_tick = now;
}

int psx_netplay_needs_local_sample(void)
{
    if (!g_np.active)
        return 0;
    // Sampling goes on before the session runs, so a fresh tip is ready for its first tick.
    if (!session_running())
        return 1;
    return !(g_np.tip_produced && g_np.tip_tick == psx_netplay_sim_tick());
}

// Reads the staged pad rather than the tip, so it shows the newest buttons even when this tick's
// input is already latched.
int psx_netplay_live_pad_buttons(u16* out)
{
    if (!out)
        return 0;
    *out = g_np.staged_pad_valid ? g_np.staged_pad.buttons : 0xFFFF;
    return g_np.staged_pad_valid ? 1 : 0;
}

void host_sample_local(u32 tick, SkntInput* out, void*)
{
    PsxNetPad pad = g_np.tip_pad_valid ? g_np.tip_pad : k_neutral_pad;
    pad.valid = 1;
    psx_netplay_normalize_pad(&pad);
    // Zeroing the whole struct gives the unused payload bytes a fixed value.
    std::memset(out, 0, sizeof *out);
    out->tick = tick;
    out->length = 8;
    // The byte order is shared with decode_input; change both together, or peers will misread each
    // other.
    const u8 bytes[8] = {u8(pad.buttons), u8(pad.buttons >> 8), pad.lx, pad.ly, pad.rx, pad.ry, pad.type, pad.valid};
    std::memcpy(out->payload, bytes, sizeof bytes);
    out->valid = 1;
}

void host_publish(u32 tick, const SkntInput* inputs, int count, void*)
{
    if (!inputs || count <= 0)
        return;
    force_session_pads_connected();
    // Inputs beyond the seats or the three cache slots are dropped.
    const int n = count < slot_limit() ? count : slot_limit();
    for (int i = 0; i < n; i++) {
        const PsxNetPad pad = decode_input(inputs[i]);
        apply_pad_slot(i, &pad);
        cache_pad(i, pad, tick);
    }
}

PsxNetPad np_pad_of_input(const SkntInput* in) { return in ? decode_input(*in) : k_neutral_pad; }

// Puts both ports into one fixed layout, whatever controllers this machine has attached, so the
// guest sees the same hardware on each peer.
void force_session_pads_connected(void)
{
    sio_set_multitap(0);
    for (u32 port = 0; port < 2; port++) {
        sio_set_pad_connected(port, 1);
        sio_set_pad_config_capable(port, 1);
    }
}

void apply_pad_slot(int slot, const PsxNetPad* pad)
{
    if (slot < 0 || slot > 2 || slot >= g_np.seats)
        return;
    // An explicit map wins. Otherwise a spectating host shifts the players down: slot 1 drives
    // port 0, and slot 0 gets -1 and is skipped below.
    const int port = g_np_port_map_valid ? g_np_port_of_slot[slot] : g_np_host_spectates ? slot - 1 : slot;
    if (port != 0 && port != 1)
        return; // a spectating host's slot 0, or a slot mapped nowhere
    sio_set_pad_connected(u32(port), 1);
    // Must precede the apply step, which may switch the capability off again behind a multitap.
    sio_set_pad_config_capable(u32(port), 1);
    psx_pad_apply_to_sio(port, pad);
    np_pad_diag_sio(slot, psx_netplay_sim_tick(), pad->buttons);
}

int np_pad_count(void)
{
    const int n = slot_limit();
    if (!g_np_port_map_valid)
        return g_np_host_spectates ? n - 1 : n;
    // Counts up to the highest mapped port, gaps included: a lone slot on port 1 gives 2, and no
    // mapped slot gives 0.
    int largest = -1;
    for (int i = 0; i < n; i++)
        if (g_np_port_of_slot[i] > largest)
            largest = g_np_port_of_slot[i];
    return largest + 1;
}

void np_publish_hist_sio(u32 tick)
{
    force_session_pads_connected();
    for (int slot = 0; slot < slot_limit(); slot++) {
        SkntInputFrame frame;
        // A slot with no recorded frame for this tick keeps its present buttons and cache entry.
        if (!sknt_ih_get(&g_np.history, slot, tick, &frame))
            continue;
        PsxNetPad pad;
        netplay_ih_frame_to_pad(&frame, &pad);
        apply_pad_slot(slot, &pad);
        cache_pad(slot, pad, tick);
    }
}

void np_rb_apply_frame_slot(int slot, u32 tick, u16 buttons, s8 lx, s8 ly, u8 pad_type, u8 rx, u8 ry)
{
    SkntInputFrame frame{};
    frame.tick = tick;
    frame.buttons = buttons;
    frame.lx = lx;
    frame.ly = ly;
    // An unknown type becomes 0, as in decode_input.
    frame.pad_type = pad_type < 4 ? pad_type : 0;
    frame.rx = rx;
    frame.ry = ry;
    frame.present = 1;
    PsxNetPad pad;
    netplay_ih_frame_to_pad(&frame, &pad);
    force_session_pads_connected();
    apply_pad_slot(slot, &pad);
    cache_pad(slot, pad, tick);
}

int psx_netplay_sim_pad(int slot, PsxNetPad* out)
{
    if (!g_np.active || !out || slot < 0 || slot >= g_np.seats || slot >= 3)
        return 0;
    const SimPadCache& c = s_sim_pad_cache[slot];
    // An entry from another tick is refused and out is left untouched, so a caller cannot take an
    // old pad for the current one.
    if (!c.valid || c.tick != psx_netplay_sim_tick())
        return 0;
    *out = c.pad;
    return 1;
}

void psx_netplay_on_rb_snap_loaded(void)
{
    if (!g_np.active)
        return;
    const int local = g_np.local_slot;
    u16 sample;
    // The latched tip is preferred, then the newest staged sample, then the port itself, in which
    // case the merge below changes nothing.
    if (g_np.tip_pad_valid)
        sample = g_np.tip_pad.buttons;
    else if (g_np.staged_pad_valid)
        sample = g_np.staged_pad.buttons;
    else if (local < 2)
        sample = sio_get_pad_buttons_slot(u32(local));
    else
        return;
    // Only two ports exist, and the local slot number is used directly as the port.
    if (local >= 2)
        return;
    const u16 port_word = sio_get_pad_buttons_slot(u32(local));
    // With active-low words, 0xFFFE & 0xFFF7 gives 0xFFF6, both buttons held.
    const u16 merged = u16(sample & port_word); // pressed in either stays pressed
    if (merged != port_word)
        sio_set_pad_state_slot(u32(local), merged);
}

void psx_netplay_release_pads(void) { sio_netplay_canonicalize_session_pads(2); }

void psx_netplay_on_savestate_loaded(void)
{
    if (!g_np.active)
        return;
    // Between the frontend's per-frame sampling and the first tick published after the load,
    // each peer's ports still hold what that machine last put there (a windowed host its own
    // keys, a headless peer released pads); the loaded program reads them at once.
    for (u32 port = 0; port < 2; port++) {
        // Both ports get the same released state on each peer, so the loaded program reads equal
        // input until the first publish.
        sio_set_pad_state_slot(port, k_neutral_pad.buttons);
        sio_set_pad_sticks(port, k_neutral_pad.lx, k_neutral_pad.ly, k_neutral_pad.rx, k_neutral_pad.ry);
    }
}

// Drops the cached pads and the view but keeps the staged and tip samples, unlike np_pads_reset.
void np_pads_forget_cache(void)
{
    for (SimPadCache& c : s_sim_pad_cache)
        c.valid = 0;
    psx_netplay_local_view_clear();
}

void np_pads_reset(void)
{
    std::memset(s_sim_pad_cache, 0, sizeof s_sim_pad_cache);
    g_np.tip_pad_valid = g_np.staged_pad_valid = 0;
    // tip_tick can stay as it is, since it is read only while this flag is set.
    g_np.tip_produced = 0;
    np_local_view_reset();
}
