// The launcher netplay back end without a server: the table's slots as the launcher gets them,
// the online host's bind port search, the port test, this machine's addresses and every indexed
// getter and buffer given bad input.
#include "host/host_settings.h"
#include "host/startup/launcher_bridge.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_local_addr.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_udp.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Slots run from 0 to 124. The static_assert in the table test stops the build when a member is
// added to or dropped from the struct.
constexpr int k_slots = 125;

// Reads the callback struct as a flat array of pointers, so a slot number is a member's position.
// A member inserted in the middle shifts each later number used by the table test.
void* const* slots(void) { return reinterpret_cast<void* const*>(&g_lnch_netplay_callbacks); }

template <class F>
void* fn(F f)
{
    return reinterpret_cast<void*>(f);
}

// Negotiation is a global that must be set before the fill. Both it and the filled table keep
// their values after the test that called this.
void fill_table(int negotiation)
{
    g_netplay_content_negotiation = negotiation;
    ae_fill_psx_launcher_game_info(nullptr, "T", nullptr, 2, 0, 0, 0, 0, nullptr, 0, 0);
}

// Holds UDP ports on all interfaces while it lives.
struct HeldPorts {
    // Each socket here is owned and closed by the destructor. A copied HeldPorts would close the
    // same sockets twice, so pass it by reference.
    std::vector<int64_t> socks;
    // A socket is recorded only once its bind has succeeded; a failed one is closed at once. The
    // port is narrowed to 16 bits, so callers must pass 65535 at most.
    bool hold(int port)
    {
        const int64_t s = plat_udp_socket();
        PlatSockaddrIn a{};
        if (s < 0 || plat_ipv4_resolve(nullptr, uint16_t(port), &a) != 0 || plat_socket_bind(s, &a) != 0) {
            plat_socket_close(s);
            return false;
        }
        socks.push_back(s);
        return true;
    }
    ~HeldPorts()
    {
        for (int64_t s : socks)
            plat_socket_close(s);
    }
};

// A free run of count ports above 20000 that this test can hold, or 0.
// The base of count free ports whose first `hold` ones are now held in held; 0 when no run
// is. Tests run side by side, so the search starts at a random one of its bases, and a port
// another process takes between the look and the hold sends the search on.
int hold_free_run(HeldPorts& held, int count, int hold)
{
    constexpr int bases = 19;
    const int start = int(std::random_device{}() % bases);
    for (int i = 0; i < bases; i++) {
        // The index wraps before it is multiplied: start 18 with i 1 gives 19 % 19 = 0 and base
        // 41000. The highest base is 41000 + 18 * 997 = 58946, so a run of 33 stays below 65535,
        // and runs that short do not overlap since bases lie 997 apart.
        const int base = 41000 + (start + i) % bases * 997;
        bool ok = true;
        // The whole run is checked even when fewer ports are to be held, because the caller counts
        // on the unheld rest being free.
        for (int p = base; p < base + count && ok; p++)
            ok = ae_np_udp_port_available(p);
        // Collects the sockets of this base only. If a later port of the run cannot be bound, the
        // destructor releases the earlier ones before the next base is tried.
        HeldPorts trial;
        for (int p = base; p < base + hold && ok; p++)
            ok = trial.hold(p);
        if (ok) {
            held.socks.insert(held.socks.end(), trial.socks.begin(), trial.socks.end());
            // Ownership has passed to held. Without the clear, trial's destructor would close the
            // sockets just handed over.
            trial.socks.clear();
            return base;
        }
    }
    return 0;
}

struct CreateResult {
    int rc;
    std::string bind;
};

// Runs create on a bind buffer that the callback may rewrite in place, and returns its code with
// the text left there. The callback is expected to keep within 96 bytes; the 16 '#' bytes behind
// them reveal a longer write.
CreateResult create(const std::string& bind)
{
    char buffer[96 + 16];
    std::memset(buffer, '#', sizeof buffer);
    std::snprintf(buffer, 96, "%s", bind.c_str());
    const int rc = g_lnch_netplay_callbacks.create(nullptr, "Room", buffer, nullptr, nullptr, 0, 0);
    for (size_t i = 96; i < sizeof buffer; i++)
        EXPECT_EQ(buffer[i], '#') << "written past the bind buffer";
    return {rc, std::string(buffer, strnlen(buffer, 96))};
}

} // namespace

TEST(NpBackendTable, EverySlotHoldsItsCallbackOrNullWhereNoFeatureIsOffered)
{
    static_assert(sizeof(SkiffLauncherCNetplayCallbacks) == k_slots * sizeof(void*));
    // The comparison fails both ways: for a null slot not listed here and for a listed slot that
    // got filled. Slot 0 is null too but not listed, which is why it is checked alone and the loop
    // starts at 1.
    const std::set<int> null_slots = {53, 54, 55, 62, 63, 89, 112, 113, 114, 115, 116, 117, 122};
    fill_table(1);
    EXPECT_EQ(slots()[0], nullptr);
    for (int i = 1; i < k_slots; i++)
        EXPECT_EQ(slots()[i] == nullptr, null_slots.count(i) == 1) << "slot " << i;
    // The loop above sees only null or not null, so two swapped callbacks would pass it. These
    // entries pin the exact function; a filled slot not named here is checked only for being
    // filled.
    const struct {
        int slot;
        void* f;
    } mine[] = {{1, fn(ae_np_default_url)},     {2, fn(ae_np_set_lobby_url)},   {3, fn(ae_np_connect)},
                {4, fn(ae_np_connected)},       {5, fn(ae_np_pump)},            {6, fn(ae_np_set_player_name)},
                {7, fn(ae_np_player_name)},     {8, fn(ae_np_request_list)},    {9, fn(ae_np_list_count)},
                {10, fn(ae_np_list_get)},       {11, fn(ae_np_local_ip)},       {12, fn(ae_np_external_ip)},
                {13, fn(ae_np_create)},         {14, fn(ae_np_join)},           {15, fn(ae_np_leave)},
                {16, fn(ae_np_in_lobby)},       {17, fn(ae_np_is_host)},        {18, fn(ae_np_member_count)},
                {19, fn(ae_np_member_get)},     {20, fn(ae_np_move_member)},    {21, fn(ae_np_local_ready)},
                {22, fn(ae_np_all_ready)},      {23, fn(ae_np_set_ready)},      {24, fn(ae_np_request_start)},
                {27, fn(ae_np_fill_launch)},    {28, fn(ae_np_local_address_get)}, {29, fn(ae_np_kick_member)},
                {30, fn(ae_np_last_error)},     {31, fn(ae_np_clear_last_error)}, {32, fn(ae_np_input_delay_get)},
                {36, fn(ae_np_lobby_max_slots)}, {44, fn(ae_np_multitap_analog_set)}, {45, fn(ae_np_connecting)},
                {100, fn(ae_np_list_scope_set)},  {46, fn(ae_np_need_mods_count)}, {52, fn(ae_np_mod_xfer_failed)},
                {57, fn(ae_np_lobby_mods_count)}, {61, fn(ae_np_lobby_mods_can_download)},
                {64, fn(ae_np_seat_move_self)},  {69, fn(ae_np_seat_swap_clear)}, {76, fn(ae_np_spectator_slot)},
                {80, fn(ae_np_chat_send)},       {83, fn(ae_np_host_can_spectate)}, {88, fn(ae_np_server_chat_get)},
                {90, fn(ae_np_account_available)}, {97, fn(ae_np_account_set_handle)}, {99, fn(ae_np_set_blocks)},
                {101, fn(ae_np_automatch_available)}, {111, fn(ae_np_automatch_error)}};
    for (const auto& m : mine)
        EXPECT_EQ(slots()[m.slot], m.f) << "slot " << m.slot;
    // Without content negotiation start-up leaves the mod slots empty.
    g_lnch_netplay_callbacks.need_mods_count = nullptr;
    // Both slots still hold callbacks from the first fill. Emptying them by hand means the null
    // checks show that the second fill does not set them, not that it would clear them.
    g_lnch_netplay_callbacks.lobby_mods_can_download = nullptr;
    fill_table(0);
    EXPECT_EQ(slots()[46], nullptr);
    EXPECT_EQ(slots()[61], nullptr);
    EXPECT_NE(slots()[45], nullptr);
    EXPECT_NE(slots()[64], nullptr);
}

TEST(NpBackendRooms, OnlineHostTakesTheFirstFreePortOfThirtyTwoAndRewritesOnlyWhatItMust)
{
    HeldPorts held;
    // Looks at 33 ports and holds 31. With base 41000, ports 41000 to 41030 are taken, 41031 is
    // the 32nd and last one the search may try, and 41032 stays free for the last case.
    const int base = hold_free_run(held, 33, 31);
    ASSERT_NE(base, 0) << "no run of free ports to hold";
    const std::string b = std::to_string(base);
    // Not connected: the create itself is refused (-1), after the bind text was settled.
    const struct {
        std::string in;
        int rc;
        std::string out;
    } cases[] = {
        {"0.0.0.0:" + b, -1, "0.0.0.0:" + std::to_string(base + 31)},
        {":" + b, -1, "0.0.0.0:" + std::to_string(base + 31)},
        {"10.1.2.3:" + b, -1, "10.1.2.3:" + std::to_string(base + 31)},
        {std::string(64, 'h') + ":" + b, -4, std::string(64, 'h') + ":" + b},
        {"0.0.0.0:" + std::to_string(base + 32), -1, "0.0.0.0:" + std::to_string(base + 32)},
    };
    for (const auto& c : cases) {
        const CreateResult r = create(c.in);
        EXPECT_EQ(r.rc, c.rc) << c.in;
        EXPECT_EQ(r.bind, c.out) << c.in;
    }
    // A text without ':' names no port, so 7777 is asked; free, nothing is rewritten.
    if (ae_np_udp_port_available(7777))
        EXPECT_EQ(create(b).bind, b);
    // Now all 32 candidates are taken while base + 32 was left free, so -4 comes from the limit
    // and not from a lack of ports.
    ASSERT_TRUE(held.hold(base + 31));
    EXPECT_EQ(create("0.0.0.0:" + b).rc, -4) << "the search stops after 32 ports";
    // Holding the port is part of the condition, so the check is skipped where another process has
    // 65535.
    if (ae_np_udp_port_available(65535) && held.hold(65535))
        EXPECT_EQ(create("0.0.0.0:65535").rc, -4) << "the search never passes 65535";
}

TEST(NpBackendPorts, OnlyFreePortsInRangeAreAvailable)
{
    // Narrowed to 16 bits, 65536 and 1 << 20 both become 0, which a bind takes as any free port.
    // The range must therefore be checked on the full int.
    for (int port : {0, -1, 65536, 1 << 20})
        EXPECT_FALSE(ae_np_udp_port_available(port)) << port;
    int p = 0;
    {
        // The inner scope ends the hold: the destructor closes the socket before the same port is
        // asked for again.
        HeldPorts held;
        p = hold_free_run(held, 1, 1);
        ASSERT_NE(p, 0);
        EXPECT_FALSE(ae_np_udp_port_available(p));
    }
    EXPECT_TRUE(ae_np_udp_port_available(p));
}

TEST(NpBackendAddresses, LocalAddressesAreDistinctDottedAndNeverLoopback)
{
    SkiffLauncherCNetplayLocalAddress rows[AE_NP_LOCAL_ADDRESS_MAX];
    const int n = ae_np_collect_local_addresses(rows, AE_NP_LOCAL_ADDRESS_MAX);
    std::set<std::string> seen;
    for (int i = 0; i < n; i++) {
        const std::string a = rows[i].address;
        EXPECT_TRUE(a != "127.0.0.1" && a != "0.0.0.0" && a.rfind("127.", 0) != 0) << a;
        EXPECT_TRUE(seen.insert(a).second) << "listed twice: " << a;
    }
    // The test does not initialise rows, so the empty addresses after the first n must come from
    // the collector.
    for (int i = n; i < AE_NP_LOCAL_ADDRESS_MAX; i++)
        EXPECT_EQ(rows[i].address[0], 0);
    char ip[64];
    EXPECT_EQ(g_lnch_netplay_callbacks.local_ip(nullptr, ip, sizeof ip), n > 0 ? 1 : 0);
    // Without any address the call returns 0 yet still fills in a text to show.
    EXPECT_STREQ(ip, n > 0 ? rows[0].address : "Unavailable");
    SkiffLauncherCNetplayLocalAddress one;
    for (int i = 0; i < n; i++) {
        EXPECT_NE(g_lnch_netplay_callbacks.local_address_get(nullptr, i, &one), 0);
        EXPECT_STREQ(one.address, rows[i].address);
        EXPECT_STREQ(one.adapter, rows[i].adapter);
    }
}

TEST(NpBackendBadInput, IndexedGettersAndBuffersRefuseWhatTheyCannotHold)
{
    SkiffLauncherCNetplayCallbacks& np = g_lnch_netplay_callbacks;
    SkiffLauncherCNetplayLocalAddress addr;
    // The 'z' fill tells a record left alone from one that was cleared, which differs between a
    // negative index and one past the end.
    std::memset(&addr, 'z', sizeof addr);
    EXPECT_EQ(np.local_address_get(nullptr, -1, &addr), 0);
    EXPECT_EQ(addr.address[0], 'z') << "index -1 leaves the record untouched";
    EXPECT_EQ(np.local_address_get(nullptr, AE_NP_LOCAL_ADDRESS_MAX, &addr), 0);
    EXPECT_EQ(addr.address[0], 0) << "an index past the end clears the record";
    EXPECT_EQ(addr.adapter[63], 0);
    EXPECT_EQ(np.local_address_get(nullptr, 0, nullptr), 0);

    SkiffLauncherCNetplayLobby row{};
    SkiffLauncherCNetplayMember member{};
    for (int i : {-1, np.list_count(nullptr), 1 << 30})
        EXPECT_EQ(np.list_get(nullptr, i, &row), 0) << i;
    for (int i : {-1, np.member_count(nullptr), 1 << 30})
        EXPECT_EQ(np.member_get(nullptr, i, &member), 0) << i;
    EXPECT_EQ(np.list_get(nullptr, 0, nullptr), 0);
    EXPECT_EQ(np.member_get(nullptr, 0, nullptr), 0);

    char buf[4] = "abc";
    EXPECT_EQ(np.local_ip(nullptr, nullptr, 16), 0);
    EXPECT_EQ(np.local_ip(nullptr, buf, 0), 0);
    EXPECT_EQ(np.external_ip(nullptr, nullptr, 16), 0);
    EXPECT_EQ(np.external_ip(nullptr, buf, 0), 0);
    EXPECT_STREQ(buf, "abc");
    // Any dotted address, and "Unavailable" too, is longer than two characters, so the text must
    // be cut and its terminator land on the last byte.
    char tiny[3];
    np.local_ip(nullptr, tiny, sizeof tiny);
    EXPECT_EQ(tiny[2], 0);

    // Names of 300 bytes with control characters, and endpoints filling their buffers.
    std::string wild(300, 'n');
    // The values run from 1 to 31 and never hit 0, so the string keeps its full 300 bytes.
    for (int i = 0; i < 300; i += 7)
        wild[size_t(i)] = char(1 + i % 31);
    np.set_player_name(nullptr, wild.c_str());
    EXPECT_LT(std::strlen(np.player_name(nullptr)), 300u);
    EXPECT_LT(np.create(nullptr, wild.c_str(), nullptr, wild.c_str(), nullptr, 0, 0), 0);
    char endpoint[64 + 8];
    // The endpoint fills 64 bytes with its terminator and has no ':'. The 8 bytes behind it must
    // survive the replacement that join writes in place.
    std::memset(endpoint, 'e', sizeof endpoint);
    endpoint[63] = 0;
    EXPECT_LT(np.join(nullptr, wild.c_str(), wild.c_str(), endpoint), 0);
    EXPECT_STREQ(endpoint, "0.0.0.0:7778") << "an endpoint without a port is replaced";
    for (size_t i = 64; i < sizeof endpoint; i++)
        EXPECT_EQ(endpoint[i], 'e');
    // A LAN room whose host does not answer, or one named without a host, is not joined and
    // nothing is entered.
    EXPECT_EQ(np.join(nullptr, "lan:127.0.0.1:9", nullptr, nullptr), -3);
    EXPECT_EQ(np.join(nullptr, "lan:", nullptr, nullptr), -1);
    EXPECT_EQ(np.join(nullptr, "lan:no-address:7777", nullptr, nullptr), -3);
    EXPECT_EQ(np.in_lobby(nullptr), 0);
    EXPECT_EQ(np.is_host(nullptr), 0);
    EXPECT_EQ(np.lobby_max_slots(nullptr), 0);
    // None of the refused calls above leaves an error text behind.
    EXPECT_EQ(np.last_error(nullptr), nullptr);
}

// The body starts after the blank line, so digits in the status line and headers, such as 200 or a
// length of 12, are passed over when there is one.
TEST(NpBackendAddresses, EchoReplyGivesTheFirstRunOfDigitsAndDotsOfItsBody)
{
    const struct {
        const char* reply;
        int rc;
        const char* out;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n203.0.113.7\n", 1, "203.0.113.7"},
        {"HTTP/1.1 200 OK\r\n\r\nip=198.51.100.2;", 1, "198.51.100.2"},
        {"192.0.2.1", 1, "192.0.2.1"},
        {"HTTP/1.1 200 OK\r\nX: 5\r\n", 1, "1.1"}, // no body: the text from its start
        {"HTTP/1.1 200 OK\r\n\r\n<b>none</b>", 0, "kept"},
        {"", 0, "kept"},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so "kept" after a 0 result shows that a failed parse writes
        // nothing.
        char out[64] = "kept";
        EXPECT_EQ(ae_np_parse_ip_echo_reply(c.reply, out, sizeof out), c.rc) << c.reply;
        EXPECT_STREQ(out, c.out) << c.reply;
    }
    const std::string run = "HTTP/1.1 200 OK\r\n\r\n" + std::string(100, '7');
    // Larger than needed on purpose: the run is cut at 63 characters although 79 would fit.
    char out[80];
    EXPECT_EQ(ae_np_parse_ip_echo_reply(run.c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(63, '7'));
    // Room for three characters and the terminator. A cut address still returns 1, so the result
    // does not tell a caller that the text is incomplete.
    char small[4];
    EXPECT_EQ(ae_np_parse_ip_echo_reply("10.0.0.1", small, sizeof small), 1);
    EXPECT_STREQ(small, "10.");
}
