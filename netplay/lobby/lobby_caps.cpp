// The match-caps member written with one format and read with the flat member readers.
#include "netplay/lobby/lobby_caps.h"

#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lobby/lobby_bios.h"
#include "netplay/lobby/lobby_json.h"
#include "runtime/core/util/psx_hex.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

// Turns a capability record into the match_caps JSON member and back, refusing a record or text it
// cannot carry whole. Encoding wraps the member that append_match_caps_json writes into a
// standalone object; decoding cuts the object out of a larger text, parses it into a scratch
// record and copies that out only once it is valid. The record's v is the validity mark in both
// directions: zero stops the writer, and the parser sets it as its last step. This preference is
// read while writing, so the relay_via sent follows the local setting and not the record's
// relay_via_ice.
int g_relay_via_ice_pref = 1;

namespace {

constexpr size_t k_mod_tail_max = 8974;
// With its NUL this makes 9615 bytes, equal to PSX_LOBBY_CAPS_MEMBER_SIZE; decoding fails on a
// longer object instead of cutting it.
constexpr size_t k_caps_object_max = 9614;

bool terminated(const char* field, size_t width) { return std::memchr(field, 0, width) != nullptr; }

bool all_hex(const char* s)
{
    for (; *s; s++)
        if (psx_hex_digit(*s) < 0)
            return false;
    return true;
}

bool known_bios(const char* s) { return !std::strcmp(s, "openbios") || !std::strcmp(s, "scph1001"); }

const char* b(int v) { return v ? "true" : "false"; }

} // namespace

void psx_lobby_caps_reset(PsxLobbyMatchCaps* caps)
{
    if (!caps)
        return;
    std::memset(caps, 0, sizeof *caps);
    caps->aspect_num = 4;
    caps->aspect_den = 3;
    caps->input_delay = 6;
    caps->input_prediction = 10;
    caps->guest_memcard = 1;
}

size_t append_match_caps_json(char* buf, size_t size, const PsxLobbyMatchCaps* caps)
{
    if (!buf || !size)
        return 0;
    buf[0] = 0;
    // The fixed arrays must hold a NUL before strcmp, all_hex or "%s" may run over them; a full,
    // unterminated field rejects the record.
    if (!caps || !caps->v || !terminated(caps->language, sizeof caps->language) ||
        !terminated(caps->session_bios, sizeof caps->session_bios) ||
        !terminated(caps->mod_plan_fp, sizeof caps->mod_plan_fp))
        return 0;
    char lang[16];
    size_t ll = 0;
    // Keeping only letters, digits, '_' and '-' means the text needs no JSON escaping; "pt-BR"
    // passes unchanged, and a text with nothing left becomes "en".
    for (const char* p = caps->language; *p && ll < 15; p++)
        if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-')
            lang[ll++] = *p;
    lang[ll] = 0;
    if (!ll)
        std::strcpy(lang, "en");
    std::unique_ptr<char[]> pkgs(new char[PSX_LOBBY_MOD_ARRAY_SIZE]);
    if (!append_mod_pkg_array(pkgs.get(), caps->mods, caps->mod_count))
        return 0;
    const bool scph = !std::strcmp(caps->session_bios, "scph1001");
    const char* bios = known_bios(caps->session_bios) ? caps->session_bios : "";
    char crc[16] = "";
    // The CRC goes out only beside "scph1001"; for OpenBIOS or an unknown name the member is an
    // empty string.
    if (scph)
        netplay_bios_format_crc(caps->session_bios_crc, crc, sizeof crc);
    const char* fp = all_hex(caps->mod_plan_fp) ? caps->mod_plan_fp : "";
    std::unique_ptr<char[]> tail(new char[k_mod_tail_max + 1]);
    tail[0] = 0;
    // Without a fingerprint and without packages both members are left out. A tail that would be
    // cut fails the whole write, since half an array would break the JSON.
    if (fp[0] || caps->mod_count >= 1) {
        const int n = std::snprintf(tail.get(), k_mod_tail_max + 1, ",\"mod_plan_fp\":\"%s\",\"mods\":%s", fp, pkgs.get());
        if (n < 0 || size_t(n) > k_mod_tail_max)
            return 0;
    }
    const char* relay = "";
    // Each fragment brings its own trailing comma because it is inserted just before
    // force_input_relay; with no host relay the empty string leaves the list well formed.
    if (caps->relay_host)
        relay = g_relay_via_ice_pref && sknt_host_ice_available() ? "\"relay\":\"host\",\"relay_via\":\"ice\","
                                                                  : "\"relay\":\"host\",";
    const int n = std::snprintf(
        buf, size,
        ",\"match_caps\":{\"v\":1,\"aspect_num\":%d,\"aspect_den\":%d,\"turbo_loads\":%s,\"bios_hle\":%s,"
        "\"fast_boot\":%s,\"auto_skip_fmv\":%s,\"input_delay\":%d,\"input_prediction\":%d,%s\"force_input_relay\":%s,"
        "\"force_turn\":%s,\"rollback\":%s,\"multitap_analog\":%s,\"guest_memcard\":%s,\"guest_memcard_active\":%s,"
        "\"language\":\"%s\",\"session_bios\":\"%s\",\"session_bios_crc\":\"%s\"%s}",
        int(caps->aspect_num), int(caps->aspect_den), b(caps->turbo_loads), b(caps->bios_hle), b(caps->fast_boot),
        b(caps->auto_skip_fmv), caps->input_delay, caps->input_prediction, relay, b(caps->force_input_relay),
        b(caps->force_turn), b(caps->rollback), b(caps->multitap_analog), b(caps->guest_memcard),
        b(caps->guest_memcard_active), lang, bios, crc, tail.get());
    // snprintf returns the length it wanted, so n equal to size already means the last character
    // was lost to the NUL.
    if (n < 0 || size_t(n) >= size) {
        buf[0] = 0;
        return 0;
    }
    return size_t(n);
}

void parse_match_caps_object(const char* text, PsxLobbyMatchCaps* caps)
{
    if (!caps || !text || text[0] != '{')
        return;
    psx_lobby_caps_reset(caps);
    caps->aspect_num = uint32_t(json_get_int(text, "aspect_num", 4));
    caps->aspect_den = uint32_t(json_get_int(text, "aspect_den", 3));
    caps->turbo_loads = json_get_bool(text, "turbo_loads", 0);
    caps->bios_hle = json_get_bool(text, "bios_hle", 1);
    caps->fast_boot = json_get_bool(text, "fast_boot", 0);
    caps->auto_skip_fmv = json_get_bool(text, "auto_skip_fmv", 0);
    const int delay = json_get_int(text, "input_delay", 6);
    // Values from the text are clamped, not rejected: a delay of 25 becomes 20, and a prediction
    // of 1 becomes 2.
    caps->input_delay = delay < 0 ? 0 : delay > 20 ? 20 : delay;
    const int pred = json_get_int(text, "input_prediction", 10);
    caps->input_prediction = pred < 2 ? 2 : pred > 16 ? 16 : pred;
    caps->force_input_relay = json_get_bool(text, "force_input_relay", 0);
    caps->force_turn = json_get_bool(text, "force_turn", 0);
    caps->rollback = json_get_bool(text, "rollback", 0);
    caps->multitap_analog = json_get_bool(text, "multitap_analog", 0);
    caps->guest_memcard = json_get_bool(text, "guest_memcard", 1);
    caps->guest_memcard_active = json_get_bool(text, "guest_memcard_active", 0);
    char relay[12];
    // The && matters: the buffer is uninitialised until a read succeeds, so strcmp may run only
    // after that.
    caps->relay_host = json_get_str(text, "relay", relay, sizeof relay) && !std::strcmp(relay, "host");
    caps->relay_via_ice = json_get_str(text, "relay_via", relay, sizeof relay) && !std::strcmp(relay, "ice");
    json_get_str(text, "language", caps->language, sizeof caps->language);
    json_get_str(text, "session_bios", caps->session_bios, sizeof caps->session_bios);
    json_get_str(text, "mod_plan_fp", caps->mod_plan_fp, sizeof caps->mod_plan_fp);
    if (!all_hex(caps->mod_plan_fp))
        caps->mod_plan_fp[0] = 0;
    const int mods = parse_mod_pkg_array(text, "mods", caps->mods);
    // A bad package array leaves v at the 0 set by the reset, which is how the decoder learns that
    // the parse failed.
    if (mods < 0) {
        caps->mod_count = 0;
        return;
    }
    caps->mod_count = mods;
    if (!known_bios(caps->session_bios))
        caps->session_bios[0] = 0;
    caps->session_bios_crc = 0;
    if (!std::strcmp(caps->session_bios, "scph1001")) {
        char crc[16];
        if (json_get_str(text, "session_bios_crc", crc, sizeof crc))
            caps->session_bios_crc = netplay_bios_parse_crc(crc);
    }
    // Set last, so that a record left early is never taken as valid.
    caps->v = 1;
}

int json_extract_object(const char* text, const char* key, char* out, size_t cap)
{
    if (!out || !cap)
        return 0;
    out[0] = 0;
    const char* p = lobby_json_member(text, key, nullptr);
    if (!p)
        return 0;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        p++;
    if (*p != '{')
        return 0;
    const char* end = lobby_json_skip_value(p);
    // cap is non-zero here, so cap - 1 cannot wrap; it keeps one byte for the NUL, and an object
    // that does not fit is refused.
    if (!end || size_t(end - p) > cap - 1)
        return 0;
    std::memcpy(out, p, size_t(end - p));
    out[end - p] = 0;
    return 1;
}

int psx_lobby_encode_match_caps(char* buf, size_t len, const PsxLobbyMatchCaps* caps)
{
    if (!buf || !len)
        return 0;
    buf[0] = 0;
    if (len < 16)
        return 0;
    std::memcpy(buf, "{\"v\":1", 6);
    // The prefix takes 6 bytes and the closing brace 1. With len 100 the member gets 93 bytes and
    // so at most 92 characters; the brace then replaces its NUL at index 98 and the new NUL lands
    // at 99.
    const size_t n = append_match_caps_json(buf + 6, len - 7, caps);
    if (!n) {
        buf[0] = 0;
        return 0;
    }
    buf[6 + n] = '}';
    buf[7 + n] = 0;
    return 1;
}

int psx_lobby_decode_match_caps(const char* text, PsxLobbyMatchCaps* caps)
{
    if (!caps)
        return 0;
    std::unique_ptr<char[]> obj(new char[k_caps_object_max + 1]);
    if (!json_extract_object(text, "match_caps", obj.get(), k_caps_object_max + 1))
        return 0;
    // The new record starts uninitialised; the extracted object begins with '{', so the parser is
    // sure to reset it before v is tested.
    std::unique_ptr<PsxLobbyMatchCaps> got(new PsxLobbyMatchCaps);
    parse_match_caps_object(obj.get(), got.get());
    // The parser empties a fingerprint that is not all hexadecimal, so with packages present it
    // fails this length test as well. Returning here leaves the caller's record as it was.
    if (!got->v || (got->mod_count > 0 && std::strlen(got->mod_plan_fp) != 64))
        return 0;
    *caps = *got;
    return 1;
}
