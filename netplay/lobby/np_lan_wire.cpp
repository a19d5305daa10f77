// LAN lobby datagram texts: formatting into the senders' bounded buffers and strict readers.
#include "netplay/lobby/np_lan_wire.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds and reads the text datagrams of the LAN lobby, where the meaning of a line depends on its
// position after the header. The formatters join lines into a string and cut it to a byte limit,
// so a reader must cope with a text that stops early. The readers walk a line cursor over the raw
// bytes: required lines must end in a newline, optional ones may be missing and then take
// defaults. Numbers pass through shared helpers that turn unreadable text into 0 and clamp where a
// range applies.
long dec(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }
uint32_t udec(const std::string& s) { return uint32_t(std::strtoul(s.c_str(), nullptr, 10)); }
// Takes a long so that the range check happens before narrowing: 5000000000 in a 64-bit long is
// limited to hi instead of wrapping.
int32_t clamp(long v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : int32_t(v); }

// Tells a real 0 from text that merely converts to 0. "-5" passes; an empty string, a lone "+" and
// "5x" do not.
bool whole_number(const std::string& s)
{
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); i++)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Cuts to cap - 1 bytes and terminates the result, so long names fit the fixed arrays of a room
// row.
void copy_cut(char* dst, size_t cap, const std::string& s)
{
    std::snprintf(dst, cap, "%s", s.c_str());
}

// Appends part while the text holds 1 to limit bytes, cutting the result to limit.
void append_bounded(std::string& t, const std::string& part, size_t limit)
{
    if (t.empty() || t.size() > limit)
        return;
    t += part;
    if (t.size() > limit)
        t.resize(limit);
}

void cut(std::string& t, size_t limit)
{
    if (t.size() > limit)
        t.resize(limit);
}

} // namespace

// On failure neither the cursor nor out changes, which is what lets last() try this first and then
// take the unterminated rest.
bool AeLanLines::line(std::string& out)
{
    const void* nl = p < end ? std::memchr(p, '\n', size_t(end - p)) : nullptr;
    if (!nl)
        return false;
    out.assign(p, static_cast<const char*>(nl));
    p = static_cast<const char*>(nl) + 1;
    return true;
}

bool AeLanLines::last(std::string& out)
{
    if (line(out))
        return true;
    out.clear();
    if (p >= end)
        return false;
    out.assign(p, end);
    p = end;
    return true;
}

// The line is consumed even when it is not a number. A value beyond 32 bits is clamped, so
// 99999999999 gives 2147483647.
bool AeLanLines::last_number(int32_t* out)
{
    std::string text;
    if (!last(text) || !whole_number(text))
        return false;
    *out = clamp(dec(text), INT32_MIN, INT32_MAX);
    return true;
}

bool ae_np_lan_starts(const char* data, size_t size, const char* header)
{
    const size_t n = std::strlen(header);
    return size >= n && std::memcmp(data, header, n) == 0;
}

int32_t ae_np_lan_endpoint_port(const char* ep)
{
    const char* colon = ep ? std::strrchr(ep, ':') : nullptr;
    if (!colon || !colon[1])
        return 7777;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise turn a good port into 7777.
    errno = 0;
    const long v = std::strtol(colon + 1, nullptr, 10);
    return (errno || v < 1 || v > 65535) ? 7777 : int32_t(v);
}

// Reads the parts left to right into value; addr and port are written only after all four parts
// pass. A colon with no usable port after it still succeeds, with port 7777.
bool ae_np_lan_endpoint_split(const char* ep, uint32_t* addr, uint16_t* port)
{
    const char* colon = ep ? std::strrchr(ep, ':') : nullptr;
    if (!colon)
        return false;
    const size_t n = size_t(colon - ep);
    if (n < 1 || n > 63)
        return false;
    uint32_t value = 0;
    int parts = 0;
    const char* p = ep;
    while (p < colon) {
        int digits = 0;
        uint32_t part = 0;
        // Up to four digits are taken so that an overlong part such as "0001" is seen and refused
        // below; the limit also keeps part from overflowing.
        while (p < colon && *p >= '0' && *p <= '9' && digits < 4) {
            part = part * 10 + uint32_t(*p++ - '0');
            digits++;
        }
        if (!digits || part > 255 || digits > 3)
            return false;
        value = (value << 8) | part;
        if (++parts > 4)
            return false;
        if (p < colon && *p++ != '.')
            return false;
        // The separator was just consumed, so reaching the colon here means the address ended in a
        // dot, as in "1.2.3.4.:80".
        if (p == colon && colon[-1] == '.')
            return false;
    }
    if (parts != 4)
        return false;
    *addr = value;
    *port = uint16_t(ae_np_lan_endpoint_port(ep));
    return true;
}

// Sends only whether a password is set, not the password itself. The line order must match
// ae_np_lan_parse_beacon.
std::string ae_np_lan_format_beacon(const AeLanLobbyState& room, int32_t delay, int32_t prediction, int32_t rollback)
{
    std::string t = "VRAX1 BEACON\n";
    t += (room.room_name.empty() ? std::string("LAN Lobby") : room.room_name) + "\n";
    t += (room.game_name.empty() ? std::string("PSX") : room.game_name) + "\n";
    t += room.host_endpoint + "\n";
    t += std::to_string(ae_np_lan_occupied_seats(room)) + "\n";
    t += std::to_string(room.seat_count < 3 ? 2 : room.seat_count) + "\n";
    t += room.password.empty() ? "0\n" : "1\n";
    t += std::to_string(room.session ? room.session : 1u) + "\n";
    t += std::to_string(clamp(delay, 2, 20)) + "\n" + std::to_string(clamp(prediction, 2, 16)) + "\n";
    t += rollback ? "1\n" : "0\n";
    // The cut stays below k_lan_browse_datagram_max, so a browser receives the beacon whole.
    cut(t, 767);
    return t;
}

bool ae_np_lan_parse_beacon(const char* data, size_t size, uint32_t source, AeLanRoomRow* out)
{
    static const char k_header[] = "VRAX1 BEACON\n";
    // The array's size counts its terminating zero, which is not in the datagram, hence the minus
    // one.
    if (size < sizeof k_header - 1 || std::memcmp(data, k_header, sizeof k_header - 1) != 0)
        return false;
    AeLanLines b{data + sizeof k_header - 1, data + size};
    std::string room, game, endpoint, players, seats, password, session, delay, prediction, rollback;
    if (!b.line(room) || !b.line(game) || !b.line(endpoint) || !b.line(players) || !b.line(seats) ||
        !b.line(password))
        return false;
    // The lines from here on are optional: a beacon that stops after the password line gets
    // session 1, delay 6, prediction 10 and rollback on. A line that is present but unreadable
    // counts as 0 and is clamped instead, so such a delay becomes 2.
    b.last(session);
    const bool has_delay = b.last(delay);
    const bool has_prediction = b.last(prediction);
    const bool has_rollback = b.last(rollback);
    AeLanRoomRow r{};
    std::snprintf(r.address, sizeof r.address, "%u.%u.%u.%u:%d", source >> 24, (source >> 16) & 255,
                  (source >> 8) & 255, source & 255, int(ae_np_lan_endpoint_port(endpoint.c_str())));
    copy_cut(r.room_name, sizeof r.room_name, room);
    copy_cut(r.game_name, sizeof r.game_name, game);
    r.players = int32_t(dec(players));
    r.seat_count = clamp(dec(seats), 2, 8);
    r.has_password = dec(password) != 0;
    r.session = udec(session) ? udec(session) : 1;
    r.input_delay = has_delay ? clamp(dec(delay), 2, 20) : 6;
    r.input_prediction = has_prediction ? clamp(dec(prediction), 2, 16) : 10;
    r.rollback = has_rollback ? dec(rollback) != 0 : 1;
    r.latency_ms = -1;
    *out = r;
    return true;
}

std::string ae_np_lan_format_join(const char* id, const char* name, const char* password,
                                  const PsxLobbyBiosOffer* bios, const PsxLobbyMemcardOffer* card)
{
    std::string t = "VRAX3 JOIN\n";
    t += std::string(id ? id : "") + "\n";
    t += std::string(name && *name ? name : "Player") + "\n";
    t += std::string(password ? password : "") + "\n";
    // Must come before the appends, because append_bounded adds nothing to a text already over the
    // limit.
    cut(t, 447);
    // Without a valid offer the three lines still go out, as openbios, 1 and 0, so the card lines
    // after them keep their place.
    const bool valid = bios && bios->valid;
    const bool prefer = valid ? bios->prefer_openbios != 0 : true;
    const bool can_ob = valid ? bios->can_openbios != 0 : true;
    const bool can_scph = valid ? bios->can_scph1001 != 0 : false;
    append_bounded(t, std::string(prefer ? "openbios" : "scph1001") + "\n" + (can_ob ? "1" : "0") + "\n" +
                          (can_scph ? "1" : "0") + "\n", 447);
    const bool has = card && card->valid && card->has_card;
    const bool share = card && card->valid && card->share;
    append_bounded(t, std::string(has ? "1" : "0") + "\n" + (share ? "1" : "0") + "\n", 447);
    char crc[16] = "";
    // can_scph is true only when bios is not null, so the pointer can be read here. A CRC of 0 is
    // sent as an empty line; 0xABCD is sent as "0000abcd".
    if (can_scph && bios->retail_crc)
        std::snprintf(crc, sizeof crc, "%08x", unsigned(bios->retail_crc));
    append_bounded(t, std::string(crc) + "\n", 447);
    return t;
}

// Fills a local record and copies it to out only at the end, so a refused join leaves out as it
// was. The password line is optional and reads as empty when missing.
bool ae_np_lan_parse_join(const char* body, size_t size, bool tail, AeLanJoin* out)
{
    AeLanLines b{body, body + size};
    AeLanJoin j;
    if (tail && !b.line(j.id))
        return false;
    if (!b.line(j.name))
        return false;
    b.last(j.password);
    if (tail) {
        std::string prefer, can_ob, can_scph, has, share, crc;
        b.last(prefer);
        b.last(can_ob);
        b.last(can_scph);
        const bool has_card_line = b.last(has);
        b.last(share);
        b.last(crc);
        // Both card lines must be whole numbers; if the text was cut between them, the card stays
        // at its defaults rather than being read as not shared.
        if (has_card_line && whole_number(has) && whole_number(share))
            j.card = AeLanSlotMemcard{1, dec(has) != 0, dec(share) != 0};
        // All three BIOS lines must be there and the first must be a known word, otherwise the
        // default record with valid 0 remains. The CRC is hexadecimal and is kept only for a
        // joiner that can use scph1001.
        if (!prefer.empty() && !can_ob.empty() && !can_scph.empty() && (prefer == "openbios" || prefer == "scph1001")) {
            j.bios.valid = 1;
            j.bios.prefer_openbios = prefer == "openbios";
            j.bios.can_openbios = dec(can_ob) != 0;
            j.bios.can_scph1001 = dec(can_scph) != 0;
            j.bios.retail_crc = j.bios.can_scph1001 ? uint32_t(std::strtoul(crc.c_str(), nullptr, 16)) : 0;
            ae_np_lan_bios_either(j.bios);
        }
    }
    *out = j;
    return true;
}

// The sync on the copy keeps seat_count within 2 to 8, so the seat loop stays inside the tables.
// bios is read only from layout 4 on and cards only in layout 5.
std::string ae_np_lan_format_update(int version, const AeLanLobbyState& state, const AeLanSlotBios* bios,
                                    const AeLanSlotMemcard* cards, int32_t guest_memcard)
{
    AeLanLobbyState s = state;
    ae_np_lan_sync_legacy_names(s);
    const size_t cap = version == 3 ? 1535 : version == 4 ? 2047 : 2303;
    // A seat's lines are added only while the text is at most this long, which leaves 128, 160 or
    // 176 bytes before the cap for layouts 3, 4 and 5. A longer seat is cut at the cap.
    const size_t more = version == 3 ? 1407 : version == 4 ? 1887 : 2127;
    std::string t = "VRAX" + std::to_string(version) + " UPDATE\n";
    t += std::to_string(s.seat_count) + "\n" + std::to_string(s.host_seat) + "\n" + (s.started ? "1\n" : "0\n");
    t += std::to_string(s.session ? s.session : 1u) + "\n";
    if (version == 5)
        t += guest_memcard ? "1\n" : "0\n";
    auto flag = [](int32_t v) { return std::string(v ? "1\n" : "0\n"); };
    for (int i = 0; i < s.seat_count && t.size() <= more; i++) {
        std::string g = s.seat_ids[i] + "\n" + s.seat_names[i] + "\n";
        if (version >= 4)
            g += flag(bios[i].valid) + flag(bios[i].prefer_openbios) + flag(bios[i].can_openbios) +
                 flag(bios[i].can_scph1001);
        if (version == 5)
            g += flag(cards[i].valid) + flag(cards[i].has_card) + flag(cards[i].share);
        t += g;
    }
    cut(t, cap);
    return t;
}

// Works on a copy of room and stores it after the last line has parsed, so a message cut short
// leaves the room unchanged. The bios and cards tables are written along the way and do not share
// that guarantee.
bool ae_np_lan_parse_update(int version, const char* body, size_t size, AeLanLobbyState& room,
                            AeLanSlotBios* bios, AeLanSlotMemcard* cards, int32_t* memcard_allow)
{
    AeLanLines b{body, body + size};
    std::string count, host, started, session, allow;
    if (!b.line(count) || !b.line(host) || !b.line(started) || !b.line(session))
        return false;
    if (version == 5 && !b.line(allow))
        return false;
    AeLanLobbyState r = room;
    r.seat_count = clamp(dec(count), 2, 8);
    const long h = dec(host);
    // Checked against the clamped count, so a host seat of 5 in a four-seat room becomes 0.
    r.host_seat = (h < 0 || h >= r.seat_count) ? 0 : int32_t(h);
    r.started = dec(started) != 0;
    r.session = udec(session) ? udec(session) : 1;
    for (int i = 0; i < 8; i++) {
        r.seat_names[i].clear();
        r.seat_ids[i].clear();
    }
    if (version >= 4)
        for (int i = 0; i < 8; i++) {
            bios[i] = AeLanSlotBios{};
            if (version == 5)
                cards[i] = AeLanSlotMemcard{};
        }
    for (int i = 0; i < r.seat_count; i++) {
        if (version == 2) {
            // Missing names are not an error in this layout; those seats stay empty from the
            // clearing above.
            b.last(r.seat_names[i]);
            continue;
        }
        if (!b.line(r.seat_ids[i]))
            return false;
        const bool last_name = version == 3 && i == r.seat_count - 1;
        // The last VRAX3 name may end the datagram, even as an empty rest.
        if (last_name)
            b.last(r.seat_names[i]);
        else if (!b.line(r.seat_names[i]))
            return false;
        if (version >= 4) {
            std::string v[4];
            for (auto& line : v)
                if (!b.line(line))
                    return false;
            // A first flag of 0 keeps the defaults set above and ignores the other three lines,
            // which were still consumed to reach the next seat. The CRC is 0 because the update
            // carries none.
            if (dec(v[0])) {
                bios[i] = AeLanSlotBios{1, dec(v[1]) != 0, dec(v[2]) != 0, dec(v[3]) != 0, 0};
                ae_np_lan_bios_either(bios[i]);
            }
        }
        if (version == 5) {
            std::string v[3];
            for (auto& line : v)
                if (!b.line(line))
                    return false;
            if (dec(v[0]))
                cards[i] = AeLanSlotMemcard{1, dec(v[1]) != 0, dec(v[2]) != 0};
        }
    }
    // Written only once every seat has been read, and the caller may pass null if it does not need
    // the value.
    if (version == 5 && memcard_allow)
        *memcard_allow = dec(allow) != 0;
    room = r;
    return true;
}

// The three required lines are read before room is touched, so a false result leaves it unchanged.
// The started line may be unterminated or missing, which reads as not started.
bool ae_np_lan_parse_vrax1_update(const char* body, size_t size, AeLanLobbyState& room)
{
    AeLanLines b{body, body + size};
    std::string host_name, guest_name, host_seat, started;
    if (!b.line(host_name) || !b.line(guest_name) || !b.line(host_seat))
        return false;
    b.last(started);
    room.host_name = host_name;
    room.guest_name = guest_name;
    room.host_seat = host_seat == "1" ? 1 : 0;
    room.started = dec(started) != 0;
    room.seat_count = 2;
    room.seat_names[0].clear();
    room.seat_names[1].clear();
    // The host takes its own seat and the guest the other one: with host_seat 1, seat_names[0]
    // holds the guest.
    room.seat_names[room.host_seat] = host_name;
    room.seat_names[1 - room.host_seat] = guest_name;
    return true;
}

// The limit counts bytes kept, so dropped ones do not use it up; null gives an empty string. "a",
// a tab, "b", a newline and "c" become "ab c".
std::string ae_np_lan_clean_chat(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p && out.size() < 255; p++) {
        // Unsigned, so bytes from 0x80 up, as in UTF-8 text, are not taken for negative values and
        // dropped by the 0x20 test.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n' || c == '\r')
            out += ' ';
        else if (c >= 0x20)
            out += char(c);
    }
    return out;
}
