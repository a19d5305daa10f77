// The start and exit sentences: every exit reason and an unknown one, the start failure by
// code, step and system error (the wildcard host of ":7777", texts left out of the system
// part, a bind without a colon), the bind error kinds and the boot-mismatch hold.
#include "netplay/lobby/netplay_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wraps the call for the tables below. The buffer starts as "stale", so a call that writes nothing
// shows up as that word instead of as uninitialised bytes. The result leaves as a std::string,
// because the array dies with the function and EXPECT_EQ then compares characters, not pointers. A
// sentence of 192 characters or more would not fit the buffer, so an expected text has to stay
// below that.
std::string failure(int code, const char* bind, const char* peer, int step, int err, const char* text,
                    int built_in = 1)
{
    char out[192] = "stale";
    netplay_start_failure_text(code, built_in, bind, peer, step, err, text, out, sizeof out);
    return out;
}

} // namespace

TEST(NetplayMessages, ExitReasons)
{
    EXPECT_STREQ(netplay_exit_reason_text("netplay_peer_disconnect"),
                 "The match ended: the other player left or stopped responding.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_link_stall"),
                 "The match ended: could not connect to the other player in time.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_admit_stall"),
                 "The match ended: the players' games stopped running in step.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_boot_mismatch"),
                 "The match ended: the players' consoles started differently (different BIOS image or boot settings).");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_load_failed"),
                 "The match ended: a player could not load the shared save state.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_load_stall"),
                 "The match ended: loading the shared save state timed out.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_session_mismatch"),
                 "The match ended: the other player started with a different session number.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_content_mismatch"),
                 "The match ended: the players' games differ (another disc, or other mods or options).");
    // Reasons without a sentence give null, not an empty string. The upper-case entry shows that
    // the lookup is case-sensitive.
    for (const char* none : {"netplay_barrier_escape", "sdl_window_close", "netplay_start_failed", "", "NETPLAY_LINK_STALL"})
        EXPECT_EQ(netplay_exit_reason_text(none), nullptr) << none;
    EXPECT_EQ(netplay_exit_reason_text(nullptr), nullptr);
}

TEST(NetplayMessages, StartFailureSentences)
{
    // For code -3 the step picks the sentence: 1 the bind, 2 an unusable listen address, 3 the
    // socket, 4 the other player's address, anything else the general one. Within step 1 the error
    // picks the advice: 98 gives "holds that port" and drops the system text, while 22 has no
    // advice and so shows "Invalid argument". A text with a line break or non-ASCII bytes is
    // dropped, leaving just the number. The port is cut to five characters, so "123456789" reads
    // 12345, and a bind without a colon leaves both host and port blank.
    struct Case {
        int code;
        const char* bind;
        const char* peer;
        int step, err;
        const char* text;
        const char* want;
    } cases[] = {
        {-3, ":7777", "", 1, 10048, nullptr,
         "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 10048). Another program or the operating "
         "system holds that port. Choose another port and start again."},
        {-3, "0.0.0.0:7777", "", 1, 98, "Address already in use",
         "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 98). Another program or the operating system "
         "holds that port. Choose another port and start again."},
        {-3, "10.0.0.1:80", "", 1, 13, nullptr,
         "Netplay could not open UDP port 80 on 10.0.0.1 (system error 13). The operating system does not allow this "
         "port. Choose another port and start again."},
        {-3, "10.9.9.9:7000", "", 1, 99, nullptr,
         "Netplay could not listen on 10.9.9.9 (system error 99). That address is not one of this computer's "
         "addresses. Check the listen address and start again."},
        {-3, "1.2.3.4:5", "", 1, 22, "Invalid argument",
         "Netplay could not open UDP port 5 on 1.2.3.4 (system error 22: Invalid argument)."},
        {-3, "1.2.3.4:5", "", 1, 22, "two\nlines", "Netplay could not open UDP port 5 on 1.2.3.4 (system error 22)."},
        {-3, "1.2.3.4:5", "", 1, 22, "caf\xc3\xa9", "Netplay could not open UDP port 5 on 1.2.3.4 (system error 22)."},
        {-3, "1.2.3.4:5", "", 1, 22, "", "Netplay could not open UDP port 5 on 1.2.3.4 (system error 22)."},
        {-3, "nocolon", "", 1, 5, nullptr, "Netplay could not open UDP port  on  (system error 5)."},
        {-3, "1.2.3.4:123456789", "", 1, 5, nullptr, "Netplay could not open UDP port 12345 on 1.2.3.4 (system error 5)."},
        {-3, "x:1", "", 3, 24, "Too many open files",
         "Netplay could not open a network socket (system error 24: Too many open files)."},
        {-3, "bad bind", "", 2, 0, nullptr,
         "Netplay could not start: \"bad bind\" is not an address and a port to listen on."},
        {-3, "0.0.0.0:7777", "nowhere", 4, 0, nullptr,
         "Netplay could not start: the other player's address \"nowhere\" could not be used."},
        {-3, nullptr, nullptr, 0, 0, nullptr, "Netplay could not start its connection on ."},
        {-4, "0.0.0.0:7777", "", 0, 0, nullptr, "Netplay could not start the online connection."},
        {-2, "0.0.0.0:7777", "", 0, 0, nullptr, "Netplay could not start (code -2)."},
        {NETPLAY_START_NO_SIGNALLING, "0.0.0.0:7777", "", 0, 0, nullptr,
         "Netplay could not start: an ICE connection is set up through a lobby, and this match has none. Start it "
         "from a lobby, or use the LAN transport with the other player's address."},
    };
    // The bind and the step label a failing row. One row has a null bind, which gtest prints as
    // "(null)".
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.code, c.bind, c.peer, c.step, c.err, c.text), c.want) << c.bind << " " << c.step;
    // The built_in flag is 0 here and outranks the code, step and error, which would otherwise
    // give the port sentence.
    EXPECT_EQ(failure(-3, ":7777", "", 1, 98, nullptr, 0),
              "This build has no netplay: it was built without the netplay library.");
    // A long system text (above 80 characters) is left out; a tiny buffer is cut, not overrun.
    const std::string long_text(81, 'a');
    // Step 3 does show a short text, as "Too many open files" does in the table, so its absence
    // here comes from the length alone.
    EXPECT_EQ(failure(-3, "1.2.3.4:5", "", 3, 1, long_text.c_str()), "Netplay could not open a network socket (system error 1).");
    char tiny[8];
    // Eight bytes hold seven characters and the terminator, which is exactly "Netplay".
    netplay_start_failure_text(-4, 1, nullptr, nullptr, 0, 0, nullptr, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Netplay");
    // A null buffer with a non-zero size must be accepted. There is no result to compare, so this
    // passes by returning.
    netplay_start_failure_text(-4, 1, nullptr, nullptr, 0, 0, nullptr, nullptr, 10);
}

TEST(NetplayMessages, BindKindsAndTheBootMismatchHold)
{
    // Kind 1 goes with the "holds that port" advice above, kind 2 with the port that is not
    // allowed and kind 3 with the foreign address. Kind 0 has no advice, so the sentence falls
    // back on the system's own text.
    for (int e : {48, 98, 10048})
        EXPECT_EQ(bind_error_kind(e), 1) << e;
    for (int e : {13, 10013})
        EXPECT_EQ(bind_error_kind(e), 2) << e;
    for (int e : {49, 99, 10049})
        EXPECT_EQ(bind_error_kind(e), 3) << e;
    for (int e : {0, 1, 22, 10047})
        EXPECT_EQ(bind_error_kind(e), 0) << e;
    // A start time of 0 means that nothing was recorded, so however much time has passed the
    // answer stays 0.
    EXPECT_EQ(netplay_boot_mismatch_final(0, 1000000, 3000), 0) << "no mismatch recorded";
    // The limit is inclusive: 3999 - 1000 = 2999 is still held, while 4000 - 1000 = 3000 is final.
    EXPECT_EQ(netplay_boot_mismatch_final(1000, 3999, 3000), 0);
    EXPECT_EQ(netplay_boot_mismatch_final(1000, 4000, 3000), 1);
    // The clock passes zero between the two times: 4096 up to the wrap plus 3000 after it makes
    // 7096, above the hold of 3000. Comparing against start plus hold would give 0 here, so the
    // elapsed time has to come from an unsigned subtraction.
    EXPECT_EQ(netplay_boot_mismatch_final(0xFFFFF000u, 0x00000BB8u, 3000), 1) << "wraps";
}
