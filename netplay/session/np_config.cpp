// The match settings record: defaults, the environment's overrides and the tuning switches.
#include "netplay/session/np_config.h"

#include "mods/runtime/psx_mod_netplay.h"

#include <cstdlib>
#include <cstring>

namespace {

// Fills one PsxNetplayConfig in two passes whose order matters: the defaults wipe the whole
// record, so they must run first, and the environment pass then overrides single fields. A number
// or address variable that is unset or empty leaves its field as the earlier step put it. The
// readers at the end stand apart from the record and answer for a single switch per call.
bool set(const char* text) { return text && *text; }

// A decimal prefix (blanks, a sign, digits; 0 without digits), kept to 32 bits.
s64 net_decimal(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    s64 value = 0;
    // The mask on each step keeps the running value below 2^32, so a digit string of any length
    // cannot overflow the 64-bit product; the number wraps instead. "4294967297" passes through
    // 429496729 and ends as 1.
    for (; *text >= '0' && *text <= '9'; text++)
        value = (value * 10 + (*text - '0')) & 0xFFFFFFFFll;
    return negative ? -value : value;
}

void copy_addr(char (&dst)[64], const char* text)
{
    // Longer text is cut, since the last byte is kept for the NUL. text must not be null: the
    // callers pass a literal or text that set() accepted.
    std::size_t n = 0;
    for (; n < sizeof dst - 1 && text[n]; n++)
        dst[n] = text[n];
    dst[n] = 0;
}

bool is(const char* text, const char* word) { return text && std::strcmp(text, word) == 0; }

} // namespace

void psx_netplay_config_defaults(PsxNetplayConfig* cfg)
{
    if (!cfg)
        return;
    std::memset(cfg, 0, sizeof *cfg);
    cfg->slot_count = 2;
    cfg->input_player = -1;
    cfg->input_delay = 2;
    cfg->prediction = 4;
    cfg->session_id = 1;
    copy_addr(cfg->bind, "0.0.0.0:7777");
}

void psx_netplay_apply_env(PsxNetplayConfig* cfg)
{
    if (!cfg)
        return;
    if (psx_switch_on("PSX_NETPLAY"))
        cfg->enabled = 1;
    struct NumberRow {
        const char* text;
        s32* field;
    };
    const NumberRow numbers[] = {
        {psx_switch_text("PSX_NET_SLOT"), &cfg->local_slot},
        {psx_switch_text("PSX_NET_SLOTS"), &cfg->slot_count},
        {psx_switch_text("PSX_NET_INPUT_PLAYER"), &cfg->input_player},
        {psx_switch_text("PSX_NET_DELAY"), &cfg->input_delay},
        {psx_switch_text("PSX_NET_PREDICTION"), &cfg->prediction},
    };
    for (const NumberRow& row : numbers)
        if (set(row.text))
            *row.field = s32(net_decimal(row.text));
    if (const char* t = psx_switch_text("PSX_NET_SESSION_ID"); set(t))
        cfg->session_id = u32(net_decimal(t));
    if (const char* t = psx_switch_text("PSX_NET_BIND"); set(t))
        copy_addr(cfg->bind, t);
    if (const char* t = psx_switch_text("PSX_NET_PEER"); set(t))
        copy_addr(cfg->peer, t);
    const char* transport = psx_switch_text("PSX_NET_TRANSPORT");
    if (is(transport, "ice") || is(transport, "ICE"))
        cfg->transport = PSX_NET_TRANSPORT_ICE;
    else if (is(transport, "lan") || is(transport, "LAN"))
        cfg->transport = PSX_NET_TRANSPORT_LAN;
    // The first character decides: "0" leaves the field as it was instead of clearing it, so this
    // switch can turn the option on but not off.
    if (const char* t = psx_switch_text("PSX_NET_FORCE_TURN"); set(t) && *t != '0')
        cfg->force_turn = 1;
    const char* mode = psx_switch_text("PSX_NET_MODE");
    if (is(mode, "rollback") || is(mode, "rb"))
        cfg->mode = PSX_NET_MODE_ROLLBACK;
    else if (is(mode, "delay") || is(mode, "delay-sync"))
        cfg->mode = PSX_NET_MODE_DELAY_SYNC;
    if (const int on = psx_switch_on("PSX_NET_GUEST_MEMCARD"); on >= 0)
        cfg->guest_memcard = on;
    if (const int on = psx_switch_on("PSX_NET_HOST_SPECTATES"); on >= 0)
        cfg->host_spectates = on;
    // Last, so the environment cannot pick rollback for a title that forbids it.
    if (!psx_mod_netplay_rollback_supported())
        cfg->mode = PSX_NET_MODE_DELAY_SYNC;
}

int env_u(PsxNetText name, int fallback)
{
    const std::string text = psx_switch_text_now(name);
    return text.empty() ? fallback : int(std::strtoul(text.c_str(), nullptr, 10));
}

u32 np_env_liveness_ms(void) { return u32(psx_switch_int("PSX_NET_LIVENESS_MS")); }

int np_starv_env_int(PsxNetText name, int fallback)
{
    const std::string text = psx_switch_text_now(name);
    if (text.empty())
        return fallback;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return fallback;
        value = value * 10 + (c - '0');
        // Testing the limit after each digit stops the loop while value is at most 649, so a long
        // digit string cannot overflow the int. "64" is returned, "65" and "+5" give the fallback.
        if (value > 64)
            return fallback;
    }
    return value;
}
