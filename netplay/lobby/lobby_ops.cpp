// The client's identity and every op it sends, each composed from its one format with its
// values escaped within their budgets, checked, queued and (with the connection open)
// written at once.
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"

#include "netplay/lib/sknt_account.h"
#include "netplay/lib/sknt_chat_filter.h"
#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lobby/lobby_bios.h"
#include "netplay/lobby/lobby_json.h"
#include "runtime/core/util/psx_hex.h"

#include <cstdio>
#include <cstring>
#include <memory>

// Create reads this and the spectator preference while it formats its op, so a change made
// afterwards does not reach an op already queued.
int g_lobby_max_slots = 2;
int g_allow_spectators_pref = 0;
int g_list_rtt_on_next_list = 0;

namespace {

// Stands in wherever no version is set, so lobby_version() never returns an empty string.
const char k_default_version[] = "1.0.17";
// These budgets count characters without the terminator. An op or member is formatted into a
// slightly larger buffer and refused when its length exceeds the budget, so text of exactly the
// budget still passes.
constexpr size_t k_start_max = 9646;
constexpr size_t k_join_mods_max = 8910;
constexpr size_t k_blocks_ids_max = 10495;
// 64 above the id list's budget, while the fixed text around the list takes 33 characters, so a
// full list still fits.
constexpr size_t k_blocks_max = 10559;

// One escaped value within budget B.
template <size_t B> struct Esc {
    // B counts characters after escaping and leaves out the terminator, so a name with many quotes
    // uses up its budget sooner than its plain length suggests.
    char s[B + 1];
    explicit Esc(const char* text) { lobby_json_escape(s, B, text); }
};

const char* tf(int v) { return v ? "true" : "false"; }

bool in_room(void) { return g_lc.in_lobby != 0; }
// Both flags are needed: is_host counts only while in_lobby is set.
bool host_in_room(void) { return g_lc.in_lobby && g_lc.is_host; }

void copy_text(char* dst, size_t cap, const char* src) { lobby_copy_text(dst, cap, src); }

// The formatted op when it fits size: 1.
bool fits(int n, size_t size) { return n >= 0 && size_t(n) < size; }

} // namespace

// The session member is left out altogether when there is no session, rather than sent empty. The
// longest form is 60 fixed characters plus 134 + 134 + 2046, or 2374, which fits the 2432-byte
// buffer.
int queue_hello(void)
{
    const char* session = sknt_account_session();
    Esc<134> name(g_lc.display_name), game(g_lc.game_name);
    char op[2432];
    int n;
    if (session && *session) {
        Esc<2046> s(session);
        n = std::snprintf(op, sizeof op, "{\"op\":\"hello\",\"display_name\":\"%s\",\"game_name\":\"%s\",\"session\":\"%s\"}",
                          name.s, game.s, s.s);
    } else {
        n = std::snprintf(op, sizeof op, "{\"op\":\"hello\",\"display_name\":\"%s\",\"game_name\":\"%s\"}", name.s,
                          game.s);
    }
    return fits(n, sizeof op) ? lobby_send_op(op) : -1;
}

// Only queues the op; psx_lobby_request_list adds the flush that writes it out.
int queue_list_request(void)
{
    const char* v = lobby_version();
    char op[384];
    int n;
    // A "dev" version is left out of the request, which then names the game alone, or nothing when
    // no game name is set. With another version both members are sent, even if the game name is
    // empty.
    if (v[0] && std::strcmp(v, "dev") != 0) {
        Esc<134> game(g_lc.game_name), ver(v);
        n = std::snprintf(op, sizeof op, "{\"op\":\"list\",\"game_name\":\"%s\",\"game_version\":\"%s\"}", game.s, ver.s);
    } else if (!g_lc.game_name[0]) {
        n = std::snprintf(op, sizeof op, "{\"op\":\"list\"}");
    } else {
        Esc<134> game(g_lc.game_name);
        n = std::snprintf(op, sizeof op, "{\"op\":\"list\",\"game_name\":\"%s\"}", game.s);
    }
    // queue_send reports success as non-zero, the reverse of the 0 or -1 returned here.
    return fits(n, sizeof op) && queue_send(op) ? 0 : -1;
}

namespace {

// Queues an op of at most max characters (create, join, caps, start): 0, or -1.
int send_checked(const char* op, size_t max)
{
    if (std::strlen(op) > max)
        return -1;
    return lobby_send_op(op);
}

} // namespace

// The pointer may lead into g_lc.game_version, so its text changes when the identity is set again.
// Callers that rewrite the identity must copy it first, as psx_lobby_create does.
const char* lobby_version(void) { return g_lc.game_version[0] ? g_lc.game_version : k_default_version; }

void psx_lobby_set_display_name(const char* name)
{
    if (!name)
        return;
    // The name is cut to the stored size before the comparison, so a long name that shortens to
    // the current one does not cause another hello.
    char next[64];
    copy_text(next, sizeof next, name);
    const bool changed = std::strcmp(next, g_lc.display_name) != 0;
    // Copies a fixed 64 bytes, so g_lc.display_name must be at least as large as next.
    std::memcpy(g_lc.display_name, next, sizeof next);
    // Without a connection the name is just stored; queue_hello reads it from g_lc whenever it
    // next runs.
    if (lobby_connected() && changed)
        queue_hello();
}

const char* psx_lobby_display_name(void) { return g_lc.display_name; }
const char* psx_lobby_player_id(void) { return g_lc.player_id; }

// Stores the identity without sending anything; later hello, list, create and join ops read it
// from g_lc. A null or empty version becomes the default.
void psx_lobby_set_game_identity(const char* name, const char* version)
{
    copy_text(g_lc.game_name, sizeof g_lc.game_name, name);
    copy_text(g_lc.game_version, sizeof g_lc.game_version, version && *version ? version : k_default_version);
}

const char* psx_lobby_game_version(void) { return lobby_version(); }

void psx_lobby_set_disc_fp(const char* fingerprint)
{
    // Cleared before the checks, so a rejected fingerprint leaves none stored instead of the
    // previous one.
    g_lc.disc_fp[0] = 0;
    if (!fingerprint || std::strlen(fingerprint) != 64)
        return;
    for (int i = 0; i < 64; i++)
        if (psx_hex_digit(fingerprint[i]) < 0)
            return;
    // Letters are stored in lower case so that equal fingerprints compare equal as text: 'A'
    // (0x41) gains 0x20 and becomes 'a' (0x61), while digits lie below 'A' and stay as they are.
    for (int i = 0; i < 64; i++)
        g_lc.disc_fp[i] = char(fingerprint[i] | (fingerprint[i] >= 'A' ? 0x20 : 0));
    g_lc.disc_fp[64] = 0;
}

const char* psx_lobby_disc_fp(void) { return g_lc.disc_fp; }

int psx_lobby_request_list(void)
{
    // Raised before the op is written, so the flag is already set when the answer arrives. It
    // stays raised even if queuing fails.
    g_list_rtt_on_next_list = 1;
    const int rc = queue_list_request();
    // Runs whether or not the request was queued; rc reports the queuing alone.
    flush_pending();
    return rc;
}

// Settles the texts, updates the stored identity and bind address, clears what the last join left
// behind, then composes and sends the op. A failure after the connection check can therefore leave
// those stored values changed, though g_lc.caps stays as it was.
int psx_lobby_create(const char* name, const char* game_name, const char* game_version, const char* password,
                     const char* host_bind, const PsxLobbyMatchCaps* caps)
{
    if (!lobby_connected())
        return -1;
    // The caller's name wins, then the stored one, then "Game".
    const char* g = game_name && *game_name ? game_name : g_lc.game_name[0] ? g_lc.game_name : "Game";
    // The version is copied because it may point into g_lc.game_version, which is rewritten below
    // before the op is formatted.
    char v[64];
    copy_text(v, sizeof v, game_version && *game_version ? game_version : lobby_version());
    std::unique_ptr<char[]> gkeep(new char[std::strlen(g) + 1]);
    std::memcpy(gkeep.get(), g, std::strlen(g) + 1);
    // The identity is adopted only when the caller names a game. A version passed without a name
    // goes into this op but is not stored.
    if (game_name && *game_name) {
        copy_text(g_lc.game_name, sizeof g_lc.game_name, game_name);
        copy_text(g_lc.game_version, sizeof g_lc.game_version, v[0] ? v : k_default_version);
    }
    copy_text(g_lc.host_bind, sizeof g_lc.host_bind, host_bind && *host_bind ? host_bind : "0.0.0.0:7777");
    g_lc.join.last_error[0] = 0;
    g_lc.need_mods_count = 0;
    g_lc.need_mods_can_transfer = 0;
    std::unique_ptr<char[]> member(new char[PSX_LOBBY_CAPS_MEMBER_SIZE]);
    member[0] = 0;
    // Caps whose v is zero count as no caps: the member text stays empty and the op ends after
    // disc_fp. When present, the member brings its own leading comma.
    const bool with_caps = caps && caps->v;
    if (with_caps && !append_match_caps_json(member.get(), PSX_LOBBY_CAPS_MEMBER_SIZE, caps))
        return -1;
    Esc<262> room(name && *name ? name : "Lobby"), pass(password);
    Esc<134> game(gkeep.get()), ver(v), bind(g_lc.host_bind), who(g_lc.display_name[0] ? g_lc.display_name : "Host");
    Esc<150> fp(g_lc.disc_fp);
    std::unique_ptr<char[]> op(new char[PSX_LOBBY_OP_MAX + 2]);
    const int n = std::snprintf(op.get(), PSX_LOBBY_OP_MAX + 2,
                                "{\"op\":\"create\",\"name\":\"%s\",\"game_name\":\"%s\",\"game_version\":\"%s\","
                                "\"password\":\"%s\",\"max_slots\":%d,\"allow_spectators\":%s,\"host_bind\":\"%s\","
                                "\"display_name\":\"%s\",\"disc_fp\":\"%s\"%s}",
                                room.s, game.s, ver.s, pass.s, g_lobby_max_slots, tf(g_allow_spectators_pref),
                                bind.s, who.s, fp.s, member.get());
    // An op of exactly PSX_LOBBY_OP_MAX characters passes and one character more is refused, so a
    // cut op is never sent.
    if (!fits(n, PSX_LOBBY_OP_MAX + 1) || send_checked(op.get(), PSX_LOBBY_OP_MAX) != 0)
        return -1;
    // Stored only after the op was accepted, so a failed create does not leave caps the server was
    // never given.
    if (with_caps)
        g_lc.caps = *caps;
    return 0;
}

int psx_lobby_join(const char* lobby_id, const char* password, const char* guest_bind)
{
    if (!lobby_id || !lobby_connected())
        return -1;
    const char* v = lobby_version();
    // Shares the field that create uses for the host's address. The default port is one higher, so
    // a host and a guest on one machine do not collide when both use the defaults.
    copy_text(g_lc.host_bind, sizeof g_lc.host_bind, guest_bind && *guest_bind ? guest_bind : "0.0.0.0:7778");
    g_lc.join.last_error[0] = 0;
    g_lc.need_mods_count = 0;
    g_lc.need_mods_can_transfer = 0;
    std::unique_ptr<char[]> mods(new char[k_join_mods_max + 1]);
    mods[0] = 0;
    // A valid offer with no packages adds no mod_offer member, while a negative count or a package
    // that cannot be written fails the whole join.
    if (g_lc.mod_offer.valid) {
        if (g_lc.mod_offer.count < 0)
            return -1;
        if (g_lc.mod_offer.count >= 1) {
            std::unique_ptr<char[]> arr(new char[PSX_LOBBY_MOD_ARRAY_SIZE]);
            if (!append_mod_pkg_array(arr.get(), g_lc.mod_offer.pkgs, g_lc.mod_offer.count))
                return -1;
            // The wrapping takes 22 characters, which leaves 8888 of the 8910 for the array. A
            // longer array fails the join instead of being cut into broken JSON.
            const int n = std::snprintf(mods.get(), k_join_mods_max + 1, ",\"mod_offer\":{\"pkgs\":%s}", arr.get());
            if (!fits(n, k_join_mods_max + 1))
                return -1;
        }
    }
    Esc<86> id(lobby_id);
    Esc<262> pass(password);
    Esc<134> bind(g_lc.host_bind), who(g_lc.display_name[0] ? g_lc.display_name : "Guest"), game(g_lc.game_name), ver(v);
    Esc<150> fp(g_lc.disc_fp);
    std::unique_ptr<char[]> op(new char[PSX_LOBBY_OP_MAX + 2]);
    const int n = std::snprintf(op.get(), PSX_LOBBY_OP_MAX + 2,
                                "{\"op\":\"join\",\"lobby_id\":\"%s\",\"password\":\"%s\",\"guest_bind\":\"%s\","
                                "\"display_name\":\"%s\",\"game_name\":\"%s\",\"game_version\":\"%s\",\"disc_fp\":\"%s\"%s}",
                                id.s, pass.s, bind.s, who.s, game.s, ver.s, fp.s, mods.get());
    if (!fits(n, PSX_LOBBY_OP_MAX + 1))
        return -1;
    return send_checked(op.get(), PSX_LOBBY_OP_MAX);
}

// Has no room check, and the result of queuing is ignored, so the local room state is reset even
// when the leave op cannot be sent.
void psx_lobby_leave(void)
{
    queue_send("{\"op\":\"leave\"}");
    flush_pending();
    g_lc.rtt_suspended = 0;
    if (!g_lc.launch_pending)
        psx_lobby_set_ice_signal_accept(0);
    g_lc.in_lobby = g_lc.is_host = 0;
    g_lc.host_player_id[0] = 0;
    g_lc.member_count = g_lc.local_ready = g_lc.all_ready = g_lc.launch_pending = 0;
    psx_lobby_clear_signals();
    psx_lobby_set_ice_signal_accept(0);
    lobby_connectivity_leave();
    psx_lobby_caps_reset(&g_lc.caps);
    // Round trips go back to -1 rather than 0, since 0 could be read as a very fast measurement.
    for (int& r : g_lc.member_rtt_ms)
        r = -1;
    g_lc.next_rtt_ping_ms = 0;
}

// Host only. The result of snprintf needs no check in the slot ops: here the fixed text is 21
// characters and a slot number at most 11, well within 64.
int psx_lobby_kick(int slot)
{
    if (!host_in_room() || !psx_lobby_seat_valid(slot))
        return -1;
    char op[64];
    std::snprintf(op, sizeof op, "{\"op\":\"kick\",\"slot\":%d}", slot);
    return lobby_send_op(op);
}

// Host only, and moving a seat onto itself is refused before anything is sent.
int psx_lobby_move_member(int from_slot, int to_slot)
{
    if (!host_in_room() || !psx_lobby_seat_valid(from_slot) || !psx_lobby_seat_valid(to_slot) || from_slot == to_slot)
        return -1;
    char op[96];
    std::snprintf(op, sizeof op, "{\"op\":\"move\",\"from_slot\":%d,\"to_slot\":%d}", from_slot, to_slot);
    return lobby_send_op(op);
}

// Open to any member of the room, unlike psx_lobby_move_member, because it names only the seat the
// sender wants.
int psx_lobby_seat_move_self(int to_slot)
{
    if (!in_room() || !psx_lobby_seat_valid(to_slot))
        return -1;
    char op[64];
    std::snprintf(op, sizeof op, "{\"op\":\"seat_move\",\"to_slot\":%d}", to_slot);
    return lobby_send_op(op);
}

int psx_lobby_seat_swap_request(int target_slot)
{
    // A swap_result of 1 marks a request still awaiting its answer, so a second one is refused
    // until that value changes.
    if (!in_room() || !psx_lobby_seat_valid(target_slot) || g_lc.swap_result == 1)
        return -1;
    char op[80];
    std::snprintf(op, sizeof op, "{\"op\":\"seat_swap_request\",\"target_slot\":%d}", target_slot);
    if (lobby_send_op(op) != 0)
        return -1;
    // Set only after the send succeeded; otherwise a failed send would block the next attempt.
    g_lc.swap_result = 1;
    return 0;
}

int psx_lobby_seat_swap_respond(int accept)
{
    if (!g_lc.swap_incoming)
        return -1;
    // Cleared before the room check and the send, so each incoming request can be answered once,
    // and one left over from a room already left is dropped.
    g_lc.swap_incoming = 0;
    if (!in_room())
        return -1;
    Esc<86> asker(g_lc.swap_asker_player_id);
    // The longest answer is 61 fixed characters plus the 86 of the escaped id, 147 in all.
    char op[192];
    std::snprintf(op, sizeof op, "{\"op\":\"seat_swap_answer\",\"accept\":%s,\"asker_player_id\":\"%s\"}", tf(accept),
                  asker.s);
    return lobby_send_op(op);
}

// Changes the caps of a room that is already open. Null caps or a zero v are refused here, whereas
// create and start treat them as "send none". The stored copy is replaced only after the op went
// through.
int psx_lobby_set_match_caps(const PsxLobbyMatchCaps* caps)
{
    if (!caps || !caps->v || !host_in_room())
        return -1;
    std::unique_ptr<char[]> member(new char[PSX_LOBBY_CAPS_MEMBER_SIZE]);
    if (!append_match_caps_json(member.get(), PSX_LOBBY_CAPS_MEMBER_SIZE, caps))
        return -1;
    std::unique_ptr<char[]> op(new char[PSX_LOBBY_OP_MAX + 2]);
    const int n = std::snprintf(op.get(), PSX_LOBBY_OP_MAX + 2, "{\"op\":\"set_match_caps\"%s}", member.get());
    if (!fits(n, PSX_LOBBY_OP_MAX + 1) || send_checked(op.get(), PSX_LOBBY_OP_MAX) != 0)
        return -1;
    g_lc.caps = *caps;
    return 0;
}

// Composes the set_ready op into the caller's buffer without sending it or checking for a room.
// Failure leaves the buffer empty, provided it has any size.
int psx_lobby_ready_message(int ready, char* buffer, size_t size)
{
    if (!buffer || !size)
        return -1;
    buffer[0] = 0;
    // Holds the optional members that follow the ready flag or the BIOS offer. Each begins with
    // its own comma, so either, both or neither can be appended unchanged.
    char memcard[512] = "";
    int at = 0;
    if (g_lc.memcard_offer.valid)
        at = std::snprintf(memcard, sizeof memcard, ",\"memcard_offer\":{\"v\":1,\"has_card\":%s,\"share\":%s}",
                           tf(g_lc.memcard_offer.has_card), tf(g_lc.memcard_offer.share));
    // at is the length of the memory card member, or 0 without one, and is where the mods member
    // starts. The bound keeps the remaining size from wrapping below zero.
    if (g_lc.mods_status.valid && at >= 0 && size_t(at) < sizeof memcard) {
        // The keys are cut at a whole key so that a member object the server passes on stays
        // within what the member reader copies.
        char keys[PSX_LOBBY_MODS_KEYS_MAX + 1];
        psx_lobby_cut_keys(g_lc.mods_status.file_keys, keys, sizeof keys);
        char escaped[2 * sizeof keys];
        lobby_json_escape(escaped, sizeof escaped - 1, keys);
        std::snprintf(memcard + at, sizeof memcard - size_t(at),
                      ",\"mods_status\":{\"v\":1,\"missing_mods\":%d,\"missing_files\":%d,\"file_keys\":\"%s\"}",
                      g_lc.mods_status.missing_mods, g_lc.mods_status.missing_files, escaped);
    }
    int n;
    const PsxLobbyBiosOffer& b = g_lc.bios_offer;
    if (b.valid) {
        char crc[16];
        // The checksum is given as 0 when the client cannot use that BIOS, whatever value
        // retail_crc still holds.
        netplay_bios_format_crc(b.can_scph1001 ? b.retail_crc : 0, crc, sizeof crc);
        n = std::snprintf(buffer, size,
                          "{\"op\":\"set_ready\",\"ready\":%s,\"bios_offer\":{\"v\":1,\"prefer\":\"%s\","
                          "\"can_openbios\":%s,\"can_scph1001\":%s,\"retail_crc\":\"%s\"}%s}",
                          tf(ready), b.prefer_openbios ? "openbios" : "scph1001", tf(b.can_openbios),
                          tf(b.can_scph1001), crc, memcard);
    } else {
        n = std::snprintf(buffer, size, "{\"op\":\"set_ready\",\"ready\":%s%s}", tf(ready), memcard);
    }
    // A cut message would be broken JSON, so it is wiped rather than left for the caller to send.
    if (!fits(n, size)) {
        buffer[0] = 0;
        return -1;
    }
    return 0;
}

int psx_lobby_set_ready(int ready)
{
    if (!in_room())
        return -1;
    char op[1024];
    if (psx_lobby_ready_message(ready, op, sizeof op) != 0)
        return -1;
    return lobby_send_op(op);
}

// Composes a start op from the caps exactly as given, with no host check and no settling of the
// BIOS or relay; psx_lobby_request_start does those before it sends. Null caps or a zero v give
// the bare op.
int psx_lobby_start_message(const PsxLobbyMatchCaps* caps, char* buffer, size_t size)
{
    if (!buffer || !size)
        return -1;
    buffer[0] = 0;
    std::unique_ptr<char[]> member(new char[PSX_LOBBY_CAPS_MEMBER_SIZE]);
    member[0] = 0;
    if (caps && caps->v && !append_match_caps_json(member.get(), PSX_LOBBY_CAPS_MEMBER_SIZE, caps))
        return -1;
    const int n = std::snprintf(buffer, size, "{\"op\":\"start\"%s}", member.get());
    if (!fits(n, size)) {
        buffer[0] = 0;
        return -1;
    }
    return 0;
}

int psx_lobby_request_start(const PsxLobbyMatchCaps* caps)
{
    if (!host_in_room())
        return -1;
    // The caps are completed in a copy, because the caller's are const and g_lc.caps must not
    // change before the op is accepted.
    std::unique_ptr<PsxLobbyMatchCaps> settled(new PsxLobbyMatchCaps{});
    std::unique_ptr<char[]> member(new char[PSX_LOBBY_CAPS_MEMBER_SIZE]);
    member[0] = 0;
    const bool with_caps = caps && caps->v;
    if (with_caps) {
        *settled = *caps;
        // A BIOS already named by the caller is kept together with its checksum. Only an empty one
        // is settled here, and if that fails the reason goes to join.last_error and no start is
        // sent.
        if (!settled->session_bios[0]) {
            char reason[192];
            uint32_t crc = 0;
            if (psx_lobby_settle_session_bios(settled->session_bios, sizeof settled->session_bios, &crc, reason,
                                              sizeof reason) != 0) {
                copy_text(g_lc.join.last_error, sizeof g_lc.join.last_error, reason);
                return -1;
            }
            settled->session_bios_crc = crc;
        }
        // Replaces whatever the caller put there: it is set only when the host relays, the
        // preference is on and ICE is available.
        settled->relay_via_ice = settled->relay_host && g_relay_via_ice_pref && sknt_host_ice_available();
        if (!append_match_caps_json(member.get(), PSX_LOBBY_CAPS_MEMBER_SIZE, settled.get()))
            return -1;
    }
    std::unique_ptr<char[]> op(new char[k_start_max + 2]);
    const int n = std::snprintf(op.get(), k_start_max + 2, "{\"op\":\"start\"%s}", member.get());
    if (!fits(n, k_start_max + 1) || send_checked(op.get(), k_start_max) != 0)
        return -1;
    // Stores the completed copy, so g_lc.caps matches what was sent, including the settled BIOS
    // and relay choice.
    if (with_caps)
        g_lc.caps = *settled;
    return 0;
}

int psx_lobby_send_chat(const char* text)
{
    if (!text || !*text || !in_room())
        return -1;
    // The text gets 518 escaped characters; with 23 fixed ones the op is at most 541, within the
    // 576-byte buffer.
    Esc<518> t(text);
    char op[576];
    const int n = std::snprintf(op, sizeof op, "{\"op\":\"chat\",\"text\":\"%s\"}", t.s);
    return fits(n, sizeof op) ? lobby_send_op(op) : -1;
}

// Needs only the connection, not a room, and names the game next to the text.
int psx_lobby_send_server_chat(const char* text)
{
    if (!text || !*text || !lobby_connected())
        return -1;
    Esc<134> game(g_lc.game_name);
    Esc<518> t(text);
    char op[768];
    const int n = std::snprintf(op, sizeof op, "{\"op\":\"server_chat\",\"game_name\":\"%s\",\"text\":\"%s\"}", game.s, t.s);
    return fits(n, sizeof op) ? lobby_send_op(op) : -1;
}

int psx_lobby_report_chat(const char* const* message_ids, int count, const char* reason, const char* note)
{
    if (!lobby_connected())
        return -1;
    // The builder receives these by position, so their order matters. The last one reflects where
    // the client is now: a message reported after leaving the room is marked "server".
    const char* context[6] = {g_lc.game_name, lobby_version(), "psx", g_lc.url_host, g_lc.join.lobby_id,
                              in_room() ? "lobby" : "server"};
    char op[2048];
    if (sknt_chat_report_build(op, sizeof op, message_ids, count, reason, note, context) <= 0)
        return -1;
    return lobby_send_op(op);
}

// Sends the complete list each time; a null or empty list sends an empty array.
int psx_lobby_set_blocks(const char* list)
{
    if (!g_lc.tcp_connected)
        return -1;
    std::unique_ptr<char[]> ids(new char[k_blocks_ids_max + 1]);
    size_t len = 0;
    ids[0] = 0;
    for (const char* p = list ? list : ""; *p;) {
        const char* e = std::strchr(p, ';');
        const size_t n = e ? size_t(e - p) : std::strlen(p);
        // Empty pieces and those longer than 39 characters are skipped. For "a;;b" the text grows
        // from "a" with its quotes (3 characters) to 7 once a comma and the quoted "b" follow.
        if (n >= 1 && n <= 39) {
            char id[40];
            std::memcpy(id, p, n);
            id[n] = 0;
            Esc<86> v(id);
            const size_t vl = std::strlen(v.s);
            // An id needs at most three characters beyond its escaped text, a comma and two
            // quotes, so the margin of 8 is ample. One that does not fit is left out, and the op
            // is still sent with the others.
            if (len + vl + 8 <= k_blocks_ids_max)
                len += size_t(std::snprintf(ids.get() + len, k_blocks_ids_max + 1 - len, "%s\"%s\"", len ? "," : "", v.s));
        }
        // Stops on the separator or the terminator; stepping over the separator below keeps the
        // loop moving even for an empty piece.
        p += n;
        if (*p == ';')
            p++;
    }
    std::unique_ptr<char[]> op(new char[k_blocks_max + 2]);
    const int n = std::snprintf(op.get(), k_blocks_max + 2, "{\"op\":\"set_blocks\",\"accounts\":[%s]}", ids.get());
    if (!fits(n, k_blocks_max + 1))
        return -1;
    return lobby_send_op(op.get());
}
