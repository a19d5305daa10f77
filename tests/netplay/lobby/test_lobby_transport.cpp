// The transport decision and the ICE hub seat map as tables of their cases.
#include "netplay/lobby/lobby_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each row sets one combination of inputs and the transport expected from it. The wanted value is
// 0, 1 or 2 for a transport, or -1 when none can be used. The rows also pin precedence: relay over
// ICE still gives 2 with every other flag set, and host relay gives 0 in a lobby without a peer,
// where a plain lobby match gives -1.
TEST(LobbyTransport, Decision)
{
    struct Case {
        const char* name;
        int transport, relay_via_ice, host_relay, force_input_relay, in_lobby, has_peer, ice, want;
    } cases[] = {
        {"relay over ICE, LAN transport", 2, 1, 0, 0, 0, 0, 1, -1},
        {"relay over ICE, no ICE", 0, 1, 0, 0, 0, 0, 0, -1},
        {"relay over ICE, automatic", 0, 1, 0, 0, 0, 0, 1, 2},
        {"relay over ICE, ICE, in a lobby, with a peer", 1, 1, 1, 1, 1, 1, 1, 2},
        {"host relay", 1, 0, 1, 0, 1, 0, 1, 0},
        {"LAN transport in a lobby without a peer", 2, 0, 0, 0, 1, 0, 1, 0},
        {"lobby match without a peer", 0, 0, 0, 0, 1, 0, 1, -1},
        {"lobby match with a peer", 1, 0, 0, 0, 1, 1, 1, 0},
        {"forced input relay without a peer", 0, 0, 0, 1, 0, 0, 1, -1},
        {"forced input relay with a peer", 0, 0, 0, 1, 0, 1, 1, 0},
        {"ICE outside a lobby", 1, 0, 0, 0, 0, 0, 1, 1},
        {"ICE not built in", 1, 0, 0, 0, 0, 0, 0, 0},
        {"automatic outside a lobby", 0, 0, 0, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx_transport_decide(c.transport, c.relay_via_ice, c.host_relay, c.force_input_relay, c.in_lobby,
                                       c.has_peer, c.ice),
                  c.want)
            << c.name;
}

TEST(LobbyTransport, HubSeatMap)
{
    // The index is the slot and the value its seat, so agents {9, 5, 3} map to slots {3, 1, 2}.
    // Entry 0 belongs to the host, which is why seat -1 matches it and is still refused with error
    // 2.
    const int table[4] = {-1, 5, 3, 9};
    struct Case {
        const char* name;
        bool use_table;
        // Without the table the slot is seat plus shift and must lie in 1..slot_count-1. With 3
        // slots and shift 1, seat 1 becomes slot 2, while seat 2 becomes 3 and is refused.
        int slot_count, shift;
        std::vector<int> seats;
        int rc, error;
        std::vector<int> slots;
    } cases[] = {
        {"seats {1, 2}", false, 3, 0, {1, 2}, 0, 0, {1, 2}},
        {"seats {2, 1}", false, 3, 0, {2, 1}, 0, 0, {2, 1}},
        {"seats {1, 1}", false, 3, 0, {1, 1}, -1, 3, {}},
        {"seats {1}", false, 3, 0, {1}, -1, 4, {}},
        {"seats {0}", false, 3, 0, {0}, -1, 2, {}},
        {"seat -1", false, 3, 0, {-1, 1}, -1, 2, {}},
        {"seat past the slots", false, 3, 0, {1, 3}, -1, 2, {}},
        {"shift 1, seats {0, 1}", false, 3, 1, {0, 1}, 0, 0, {1, 2}},
        {"shift 1, seat 2", false, 3, 1, {0, 2}, -1, 2, {}},
        {"table", true, 4, 0, {9, 5, 3}, 0, 0, {3, 1, 2}},
        {"table, seat not in it", true, 4, 0, {9, 5, 4}, -1, 2, {}},
        {"table, the host's entry is not a slot", true, 4, 0, {-1}, -1, 2, {}},
        {"table, a seat twice", true, 4, 0, {9, 9}, -1, 3, {}},
        {"table, a slot left", true, 4, 0, {9, 5}, -1, 4, {}},
        {"9 agents", false, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, 1, {}},
        {"slot count 33", false, 33, 0, {1}, -1, 1, {}},
        {"slot count 1", false, 1, 0, {1}, -1, 1, {}},
        {"no agents", false, 3, 0, {}, -1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -7, so a result the call failed to write shows up. Nine entries match the
        // longest seat list.
        int out[9] = {-7, -7, -7, -7, -7, -7, -7, -7, -7};
        int error = -7;
        EXPECT_EQ(psx_ice_hub_map_seats(table, c.use_table, c.slot_count, c.shift, c.seats.data(), int(c.seats.size()),
                                        out, &error),
                  c.rc);
        EXPECT_EQ(error, c.error);
        // The slots are compared on success only; what a refused call leaves in the output is not
        // pinned.
        if (c.rc == 0) {
            EXPECT_EQ(std::vector<int>(out, out + c.seats.size()), c.slots);
        }
    }
    int out[2];
    // With 3 slots and no table these seats map cleanly, so each call below fails because of the
    // argument it changes. They also pass a null error pointer, which must be accepted.
    const int seats[2] = {1, 2};
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 1, 3, 0, seats, 2, out, nullptr), -1) << "a table asked for, none given";
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 3, 0, nullptr, 2, out, nullptr), -1);
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 3, 0, seats, 2, nullptr, nullptr), -1);
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 0, 32, 0, seats, 2, out, nullptr), -1) << "slots 3..31 unserved";

    const std::vector<std::string> texts = {"ok", "bad arguments", "a connected seat holds no session slot",
                                            "two connections for one seat", "a session slot has no connection",
                                            "unknown"};
    // Codes 0 to 4 have their own text; 5 is the first past them.
    for (int code = 0; code < 6; code++)
        EXPECT_EQ(psx_ice_hub_map_error_text(code), texts[size_t(code)]);
    EXPECT_STREQ(psx_ice_hub_map_error_text(-1), "unknown");
}
