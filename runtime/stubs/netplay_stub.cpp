// Stand-in for the netplay session until it is built: never in a match (never
// re-simulating, no local slot, neither guest nor host, no request taken); pads are
// normalised as the match layer does and go to SIO0 as the match layer writes them, the match settings record gets its
// real defaults and environment, and the start diagnostics are off. The match layer deletes
// this file.

#include "netplay/session/netplay.h"

int g_psx_netplay_on = 0;

int psx_netplay_active(void) { return g_psx_netplay_on; }
void psx_netplay_pump(void) {}
int psx_netplay_is_resimulating(void) { return 0; }
int psx_netplay_local_slot(void) { return -1; }
void psx_netplay_normalize_pad(PsxNetPad* pad)
{
    pad->valid = 1;
    if (pad->type > 3)
        pad->type = 0;
    u8* sticks[4] = { &pad->lx, &pad->ly, &pad->rx, &pad->ry };
    const int dead_zoned = pad->type == 3 ? 1 : 4;
    for (int i = 0; i < 4; i++) {
        if (pad->type == 0)
            *sticks[i] = 0x80;
        else if (i < dead_zoned && *sticks[i] >= 105 && *sticks[i] <= 151)
            *sticks[i] = 0x80;
    }
}
u32 psx_netplay_sim_tick(void) { return 0; }
void netplay_soft_exit(const char*) {}
int psx_netplay_is_host(void) { return 0; }
int psx_netplay_request_load(int) { return 0; }
int psx_netplay_request_save(int) { return 0; }
void psx_netplay_finish_frame(void) {}
void netplay_barrier_admit(int) {}
int psx_netplay_is_guest(void) { return 0; }
// As the match layer writes a pad: configuration capability off behind a multitap without
// multitap analog; the buttons; a NeGcon takes the left X as its stick and (rx, ry, ly) as
// its further bytes, any other kind the four sticks; then a deferred kind request.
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
        sio_set_pad_negcon(p, 0, 0, 0);
    }
    sio_request_pad_type(p, pad->type > SIO_PAD_NEGCON ? SIO_PAD_DIGITAL : pad->type);
}

namespace {

// atoi's reading (blanks, a sign, leading digits; 0 when there are none), kept to 32 bits.
s64 net_decimal(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    s64 value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = (value * 10 + (*text - '0')) & 0xFFFFFFFFll;
    return negative ? -value : value;
}

void net_copy_addr(char (&dst)[64], const char* text)
{
    int n = 0;
    for (; n < 63 && text[n]; n++)
        dst[n] = text[n];
    dst[n] = 0;
}

bool net_words_equal(const char* a, const char* b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

} // namespace

void psx_netplay_config_defaults(PsxNetplayConfig* cfg)
{
    *cfg = PsxNetplayConfig{};
    cfg->slots = 2;
    cfg->input_player = -1;
    cfg->input_delay = 2;
    cfg->prediction = 4;
    cfg->session_id = 1;
    net_copy_addr(cfg->bind_addr, "0.0.0.0:7777");
}

void psx_netplay_apply_env(PsxNetplayConfig* cfg)
{
    if (psx_switch_on("PSX_NETPLAY"))
        cfg->enabled = 1;
    struct NumberRow {
        const char* text;
        s32* field;
    };
    const NumberRow numbers[] = {
        {psx_switch_text("PSX_NET_SLOT"), &cfg->local_slot},
        {psx_switch_text("PSX_NET_SLOTS"), &cfg->slots},
        {psx_switch_text("PSX_NET_INPUT_PLAYER"), &cfg->input_player},
        {psx_switch_text("PSX_NET_DELAY"), &cfg->input_delay},
        {psx_switch_text("PSX_NET_PREDICTION"), &cfg->prediction},
    };
    for (const NumberRow& row : numbers)
        if (row.text && *row.text)
            *row.field = s32(net_decimal(row.text));
    if (const char* t = psx_switch_text("PSX_NET_SESSION_ID"); t && *t)
        cfg->session_id = u32(net_decimal(t));
    if (const char* t = psx_switch_text("PSX_NET_BIND"); t && *t)
        net_copy_addr(cfg->bind_addr, t);
    if (const char* t = psx_switch_text("PSX_NET_PEER"); t && *t)
        net_copy_addr(cfg->peer_addr, t);
    if (const char* t = psx_switch_text("PSX_NET_TRANSPORT"); t) {
        if (net_words_equal(t, "ice") || net_words_equal(t, "ICE"))
            cfg->transport = PSX_NET_TRANSPORT_ICE;
        else if (net_words_equal(t, "lan") || net_words_equal(t, "LAN"))
            cfg->transport = PSX_NET_TRANSPORT_LAN;
    }
    if (psx_switch_on("PSX_NET_FORCE_TURN"))
        cfg->force_turn = 1;
    if (const char* t = psx_switch_text("PSX_NET_MODE"); t) {
        if (net_words_equal(t, "rollback") || net_words_equal(t, "rb"))
            cfg->mode = PSX_NET_MODE_ROLLBACK;
        else if (net_words_equal(t, "delay") || net_words_equal(t, "delay-sync"))
            cfg->mode = PSX_NET_MODE_DELAY_SYNC;
    }
    if (const int on = psx_switch_on("PSX_NET_GUEST_MEMCARD"); on >= 0)
        cfg->guest_memcard = on;
    if (const int on = psx_switch_on("PSX_NET_HOST_SPECTATES"); on >= 0)
        cfg->host_spectates = on;
}

int psx_netplay_local_view(int display_w, int display_h, int* x, int* y, int* w, int* h) { return 0; }
void psx_netplay_local_view_clear(void) {}
void psx_netplay_on_rb_snap_loaded(void) {}
void psx_netplay_shutdown(void) {}

bool psx_start_bisect_enabled(void) { return false; }
void psx_start_bisect_log(const char*, u32, int, int, int, int, int, int, int) {}
bool psx_start_consumer_enabled(void) { return false; }
u32 psx_start_consumer_offline_frame(void) { return 0; }
void psx_start_consumer_note(u32, u32, u16) {}
void psx_netplay_cold_reset(void) {}
void psx_netplay_bind_guest_saves(void) {}
void psx_netplay_bind_cpu(CPUState*) {}
