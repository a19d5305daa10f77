// Starting and ending a match in this process: refusals that leave no session and no socket,
// the clamps, the execution digest against Python's hashlib, the session word, a second start
// and shutdowns with and without a match.
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"
#include "netplay/session/np_rb_state.h"

#include "mods/runtime/psx_mod_netplay.h"
#include "netplay/lobby/netplay_messages.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The match's signal path as a test sets it (the link wraps the lobby client's answer): -1
// asks the lobby client, which has no room here.
static int s_signal_path = -1;
// The linker's wrap option sends calls for the mangled name to the __wrap_ symbol and keeps the
// real function reachable as __real_. C linkage is needed so that these already mangled names are
// not mangled a second time.
extern "C" int __real__Z21psx_lobby_signal_pathv(void);
extern "C" int __wrap__Z21psx_lobby_signal_pathv(void);
int __wrap__Z21psx_lobby_signal_pathv(void)
{
    // An answer of 0 also counts as set by the test; only a negative value falls through to the
    // lobby client.
    return s_signal_path >= 0 ? s_signal_path : __real__Z21psx_lobby_signal_pathv();
}

namespace {

// A config that starts a LAN match on loopback as it stands, so that a test changes only the field
// it is about. Port 0 leaves the choice of port to the system.
PsxNetplayConfig lan_config(int port)
{
    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    cfg.enabled = 1;
    cfg.transport = PSX_NET_TRANSPORT_LAN;
    std::snprintf(cfg.bind, sizeof cfg.bind, "127.0.0.1:%d", port);
    return cfg;
}

struct Started {
    int rc;
    std::string err;
};

// The capture is opened and closed around this one start, because googletest allows a single
// stderr capture at a time. The start runs to its end before the text is collected.
Started start_capturing(const PsxNetplayConfig* cfg)
{
    testing::internal::CaptureStderr();
    const int rc = psx_netplay_start(cfg);
    return {rc, testing::internal::GetCapturedStderr()};
}

// Static, so the address handed to the registration stays valid for the rest of the process.
ZUDIvaNetplayProfile& title_profile(void)
{
    static ZUDIvaNetplayProfile p{};
    p.id = "title.sim";
    p.version = "v1";
    p.rollback_supported = 1;
    return p;
}

class NetplayStart : public testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so a match left open does not reach the next
    // test.
    void TearDown() override { psx_netplay_shutdown(); }
};

} // namespace

TEST_F(NetplayStart, RefusalsLeaveNoSessionAndNoSocket)
{
    // All cases share one port, so a socket left behind by any of them makes the bind check at the
    // end fail.
    const int port = free_udp_port();
    struct Case {
        const char* name;
        void (*edit)(PsxNetplayConfig&);
        int rc;
        const char* line;
    } cases[] = {
        {"disabled", [](PsxNetplayConfig& c) { c.enabled = 0; }, -1, nullptr},
        {"spectator relay slot 1", [](PsxNetplayConfig& c) { c.spectator = 1, c.relay_slot = 1; }, -1,
         "corvane: spectator without a usable relay slot (1, seats=2) — refusing to start\n"},
        {"spectator relay slot 256", [](PsxNetplayConfig& c) { c.spectator = 1, c.relay_slot = 256; }, -1,
         "corvane: spectator without a usable relay slot (256, seats=2)"},
        {"fingerprint of 63 digits", [](PsxNetplayConfig& c) { std::memset(c.content_fp, 'a', 63); }, -5, nullptr},
        {"fingerprint with a g",
         [](PsxNetplayConfig& c) {
             // All 64 characters are hex digits before the next line spoils one, so the refusal
             // comes from the g and not from the length or the upper case.
             std::memset(c.content_fp, 'A', 64);
             c.content_fp[10] = 'g';
         },
         -5, nullptr},
        {"ICE hub without a hand-over", [](PsxNetplayConfig& c) { c.host_relay_ice = 1, c.transport = 0; }, -5,
         "psx_netplay: host relay over ICE refused: no ICE connection was handed over for this launch\n"},
        {"ICE hub over LAN transport", [](PsxNetplayConfig& c) { c.host_relay_ice = 1; }, -4,
         "psx_netplay: host relay over ICE refused (PSX_NET_TRANSPORT=lan forces UDP)\n"},
        {"relay without a peer", [](PsxNetplayConfig& c) { c.force_input_relay = 1, c.transport = 0; }, -4,
         "needs a peer or SFU endpoint (empty peer)\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh config, so no earlier edit carries over.
        PsxNetplayConfig cfg = lan_config(port);
        c.edit(cfg);
        const Started s = start_capturing(&cfg);
        EXPECT_EQ(s.rc, c.rc);
        // Cases with a null line are checked by their return code only.
        if (c.line) {
            EXPECT_NE(s.err.find(c.line), std::string::npos) << s.err;
        }
        EXPECT_EQ(g_np.session, nullptr);
        EXPECT_EQ(psx_netplay_active(), 0);
    }
    EXPECT_EQ(psx_netplay_start(nullptr), -1);

    // A LAN bind that fails: an address this machine does not have.
    PsxNetplayConfig away = lan_config(port);
    std::snprintf(away.bind, sizeof away.bind, "192.0.2.1:%d", port);
    // A failed bind has its own code, -3, apart from the -1, -4 and -5 of the refused configs
    // above.
    EXPECT_EQ(start_capturing(&away).rc, -3);
    EXPECT_EQ(g_np.session, nullptr);
    EXPECT_TRUE(python_binds(port)) << "every refused or ended start let its socket go";
}

TEST_F(NetplayStart, UncommittedTitleProfileIsRefused)
{
    // The registration is process-wide, so it is made in a child process; otherwise it would still
    // be in force for the starts of later tests.
    EXPECT_EQ(in_child(
                  [] {
                      if (psx_mod_register_netplay_profile(&title_profile()) != 1)
                          return false;
                      PsxNetplayConfig cfg = lan_config(free_udp_port());
                      const Started s = start_capturing(&cfg);
                      return s.rc == -1 && !g_np.session &&
                             s.err.find("corvane: title netplay profile was not committed\n") != std::string::npos;
                  },
                  false),
              1);
}

TEST_F(NetplayStart, Clamps)
{
    // The inputs come first, then the values expected after clamping. With two seats, an occupied
    // mask of 0b101 loses bit 2. For local slot 1 the result also has that slot's own bit, giving
    // 0b11; for local slot 0 it stays 0b01, which is the sparse case with its extra line.
    struct Case {
        const char* name;
        int slot_count, host_spectates, local_slot, delay;
        u32 occupied_in;
        int seats, slot, delay_out;
        u32 occupied;
        bool sparse_line;
    } cases[] = {
        {"5 slots", 5, 0, 0, 2, 0, 2, 0, 5, 0b11, false},
        {"5 slots, host spectates", 5, 1, 0, 2, 0, 3, 0, 5, 0b111, false},
        {"slot 7", 2, 0, 7, 2, 0, 2, 1, 5, 0b11, false},
        {"slot -3", 2, 0, -3, 2, 0, 2, 0, 5, 0b11, false},
        {"delay 25", 2, 0, 0, 25, 0, 2, 0, 20, 0b11, false},
        {"delay -1", 2, 0, 0, -1, 0, 2, 0, 0, 0b11, false},
        {"delay 3", 2, 0, 0, 3, 0, 2, 0, 5, 0b11, false},
        {"delay 5", 2, 0, 0, 5, 0, 2, 0, 5, 0b11, false},
        {"occupied 0b101, slot 1", 2, 0, 1, 2, 0b101, 2, 1, 5, 0b11, false},
        {"occupied 0b101, slot 0", 2, 0, 0, 2, 0b101, 2, 0, 5, 0b01, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsxNetplayConfig cfg = lan_config(free_udp_port());
        cfg.slot_count = c.slot_count;
        cfg.host_spectates = c.host_spectates;
        cfg.local_slot = c.local_slot;
        cfg.input_delay = c.delay;
        cfg.occupied_mask = c.occupied_in;
        // Rollback mode is what brings in the floor of 5. A delay of 3 becomes 5, while -1 is
        // clamped to 0 and stays there, and 25 comes down to 20.
        cfg.mode = PSX_NET_MODE_ROLLBACK;
        const Started s = start_capturing(&cfg);
        ASSERT_EQ(s.rc, 0) << s.err;
        EXPECT_EQ(g_np.seats, c.seats);
        EXPECT_EQ(g_np.local_slot, c.slot);
        EXPECT_EQ(psx_netplay_local_slot(), c.slot);
        EXPECT_EQ(g_np.input_delay, c.delay_out);
        EXPECT_EQ(s_content.occupied_mask, c.occupied);
        // The peer seats are the occupied ones without the local seat: for slot 1, 0b11 without
        // 0b10 leaves 0b01.
        EXPECT_EQ(g_np_peer_seats, c.occupied & ~(1u << c.slot));
        EXPECT_EQ(s.err.find("psx_netplay: occupied_mask=0x1 (sparse seats get local neutral inputs)\n") !=
                      std::string::npos,
                  c.sparse_line)
            << s.err;
        // A rollback match starts the driver; a delay of 1..4 is raised to its floor of 5.
        EXPECT_EQ(g_np.rollback, 1);
        EXPECT_NE(s.err.find("corvane: rb snap ring ready depth=40 snap_interval=16 tip_dense=8\n"), std::string::npos)
            << s.err;
        // The line names the delay as it was configured, before the raise, so a configured 2 reads
        // as 2 → 5. Values outside 1 to 4 must not print it.
        const std::string floor = "corvane: rb session delay floor " + std::to_string(c.delay) + " → 5 (rollback min)\n";
        EXPECT_EQ(s.err.find(floor) != std::string::npos, c.delay >= 1 && c.delay <= 4) << s.err;
        EXPECT_EQ(g_rb->config.input_delay, u32(c.delay_out)) << "the driver reads the match's delay";
        EXPECT_EQ(g_rb->config.seats, u32(c.seats < 3 ? 2 : c.seats));
        EXPECT_EQ(psx_netplay_is_host(), c.slot == 0);
        // Ended inside the loop because the next two checks need the driver already stopped, and
        // because each case must start without a match.
        psx_netplay_shutdown();
        EXPECT_EQ(g_rb, nullptr) << "the match's end stops the driver";
        EXPECT_EQ(g_rb_bound, 0);
    }
    // A spectator with relay slot 2 and two seats starts at the seat count.
    PsxNetplayConfig spec = lan_config(free_udp_port());
    // The seats are 0 and 1, so relay slot 2 is the first one a spectator can have. Slot 1 is
    // refused in the refusals test because it belongs to a seat.
    spec.spectator = 1;
    spec.relay_slot = 2;
    ASSERT_EQ(start_capturing(&spec).rc, 0);
    EXPECT_EQ(g_np.local_slot, 2);
    EXPECT_EQ(g_np.spectator, 1);
}

// The execution digest is SHA-256 of the prefix, the build identity and the lowered
// fingerprint; with no title profile it is also the content identity the peers compare.
TEST_F(NetplayStart, ExecutionDigestMatchesHashlib)
{
    // The identity is pasted into a Python bytes literal below, so its length and alphabet are
    // checked first; a quote or backslash in it would change the script instead of the digest.
    const std::string identity = psx_netplay_build_identity();
    ASSERT_EQ(identity.size(), 64u);
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Both letter cases appear, so a digest taken without lowering the fingerprint would differ.
    const std::string fp_upper = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";
    for (const std::string& fp : {std::string(), fp_upper}) {
        SCOPED_TRACE(fp.empty() ? "no fingerprint" : "fingerprint");
        std::string lowered = fp;
        for (char& ch : lowered)
            ch = char(std::tolower(ch));
        // The expected value is computed outside this program, so a mistake in its own SHA-256
        // cannot hide on both sides. Python's print adds the newline that the comparison below
        // appends.
        const std::string want =
            python("import hashlib\nprint(hashlib.sha256(b'psx-session-execution-v1:' + b'" + identity + "' + b'" +
                   lowered + "').hexdigest())\n");
        char digest[65];
        np_execution_digest(lowered.c_str(), digest);
        EXPECT_EQ(std::string(digest) + "\n", want);

        PsxNetplayConfig cfg = lan_config(free_udp_port());
        // The start gets the fingerprint in its original mixed case, unlike the direct call above,
        // so it has to do the lowering itself.
        std::snprintf(cfg.content_fp, sizeof cfg.content_fp, "%s", fp.c_str());
        ASSERT_EQ(start_capturing(&cfg).rc, 0);
        // Eight words of eight digits make 64 characters plus the terminator. Each write's
        // terminator is overwritten by the next word, and the last one lands at index 64. The
        // first digest digit is the top digit of word 0.
        char words[65];
        for (int i = 0; i < 8; i++)
            std::snprintf(words + 8 * i, 9, "%08x", s_content.identity[i]);
        EXPECT_EQ(std::string(words), std::string(digest));
        EXPECT_EQ(s_content.enabled, 1);
        // Only bit 0 is set after the start: no peer has agreed to the content yet.
        EXPECT_EQ(s_content.agreed_mask, 1u);
        psx_netplay_shutdown();
    }
}

TEST_F(NetplayStart, SessionWordFollowsTheProfile)
{
    for (const u32 id : {0u, 1u, 77u}) {
        PsxNetplayConfig cfg = lan_config(free_udp_port());
        // An id of 0 is taken as 1, so the first two rounds expect the same session word.
        cfg.session_id = id;
        ASSERT_EQ(start_capturing(&cfg).rc, 0);
        EXPECT_EQ(g_np.session_word, psx_mod_netplay_session_id(id ? id : 1)) << id;
        psx_netplay_shutdown();
    }
    EXPECT_EQ(in_child(
                  [] {
                      if (psx_mod_register_netplay_profile(&title_profile()) != 1)
                          return false;
                      // Registering alone is not enough: the uncommitted profile test shows a
                      // start being refused after it. Activating the profile is the step that lets
                      // this start through.
                      psx_mod_netplay_set_active(1);
                      // Shows first that the active profile changes the word; without that, the
                      // comparison after the start would also pass if the plain id were used.
                      bool ok = psx_mod_netplay_session_id(77) != 77;
                      PsxNetplayConfig cfg = lan_config(free_udp_port());
                      cfg.session_id = 77;
                      ok = ok && start_capturing(&cfg).rc == 0 && g_np.session_word == psx_mod_netplay_session_id(77);
                      // Reached whether or not the checks held, so the child ends its match before
                      // it returns.
                      psx_netplay_shutdown();
                      return ok;
                  },
                  false),
              1);
}

TEST_F(NetplayStart, SecondStartAndShutdownsGiveEverythingBack)
{
    psx_netplay_shutdown(); // without a match: harmless
    static CPUState cpu;
    psx_netplay_bind_cpu(&cpu);
    // Two different ports let the test tell which match still owns a socket.
    const int first = free_udp_port(), second = free_udp_port();
    PsxNetplayConfig a = lan_config(first), b = lan_config(second);
    // The count runs on across matches and shutdowns in this process, so the test compares against
    // its value at the start instead of a fixed number.
    const u32 starts = g_np.start_count;
    ASSERT_EQ(start_capturing(&a).rc, 0);
    // The bind must fail while the match runs. This gives the later successful binds their
    // meaning.
    EXPECT_FALSE(python_binds(first));
    EXPECT_EQ(g_psx_netplay_on, 1);
    ASSERT_EQ(start_capturing(&b).rc, 0);
    EXPECT_TRUE(python_binds(first)) << "the second start ended the first match";
    EXPECT_EQ(g_np.start_count, starts + 2);
    psx_netplay_shutdown();
    EXPECT_TRUE(python_binds(second));
    EXPECT_EQ(g_np.session, nullptr);
    EXPECT_EQ(g_np.active, 0);
    EXPECT_EQ(g_psx_netplay_on, 0);
    EXPECT_EQ(g_np.cpu, &cpu) << "the bound CPU stays";
    psx_netplay_shutdown();
    EXPECT_EQ(g_np.cpu, &cpu);
    // Unbound by hand, since a shutdown leaves the CPU bound and later tests would otherwise
    // inherit it.
    psx_netplay_bind_cpu(nullptr);
}

TEST_F(NetplayStart, IceNeedsTurnUnlessAllowed)
{
    // The force_turn field asks for relay-only, and PSX_NET_FORCE_TURN=0 in the environment
    // overrides it. Permission for STUN only does not help when relay-only is asked: that still
    // needs credentials. A STUN host given without a port gets 19302.
    struct Case {
        const char* name;
        EnvCase env;
        int force_turn, rc;
        const char* line;
    } cases[] = {
        {"STUN only", {}, 0, -4, "psx_netplay: ICE STUN-only (no TURN) stun=stun.l.google.com:19302 bind="},
        {"STUN only allowed", {{"PSX_NET_ALLOW_STUN_ONLY", "1"}, {"PSX_NET_STUN_HOST", "127.0.0.1"},
                               {"PSX_NET_STUN_PORT", "3480"}}, 0, 0,
         "psx_netplay: started transport=ice slot=0 input_player=0 session=1 delay=2 force_input_relay=0 "
         "force_turn=0 bind=127.0.0.1:0 peer=(ice)\n"},
        {"STUN only allowed, relay-only asked", {{"PSX_NET_ALLOW_STUN_ONLY", "1"}}, 1, -4,
         "psx_netplay: FORCE_TURN requires Coturn credentials"},
        {"relay-only turned off", {{"PSX_NET_ALLOW_STUN_ONLY", "1"}, {"PSX_NET_FORCE_TURN", "0"},
                                   {"PSX_NET_STUN_HOST", "127.0.0.1"}}, 1, 0, "force_turn=0"},
        {"STUN host without port", {{"PSX_NET_ALLOW_STUN_ONLY", "1"}, {"PSX_NET_STUN_HOST", "127.0.0.1"}}, 0, 0,
         "stun=127.0.0.1:19302"},
        {"TURN without password", {{"PSX_NET_TURN_HOST", "127.0.0.1"}, {"PSX_NET_TURN_USER", "u"},
                                   {"PSX_NET_TURN_PASS", ""}}, 0, -4, "STUN-only"},
    };
    // Runs before the signal path is set, so the real lobby client answers. With no lobby
    // connection, the refusal has a code of its own, ahead of the TURN questions in the table.
    PsxNetplayConfig alone = lan_config(0);
    alone.transport = PSX_NET_TRANSPORT_ICE;
    const Started refused = start_capturing(&alone);
    EXPECT_EQ(refused.rc, NETPLAY_START_NO_SIGNALLING) << refused.err;
    EXPECT_NE(refused.err.find("psx_netplay: ICE transport refused: no lobby connection"), std::string::npos)
        << refused.err;
    psx_netplay_shutdown();

    s_signal_path = 1; // the candidates have a way to travel
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment has to be in place before the start, which is where these settings take
        // effect.
        ScopedEnv env(c.env);
        PsxNetplayConfig cfg = lan_config(0);
        cfg.transport = PSX_NET_TRANSPORT_ICE;
        cfg.force_turn = c.force_turn;
        const Started s = start_capturing(&cfg);
        EXPECT_EQ(s.rc, c.rc) << s.err;
        EXPECT_NE(s.err.find(c.line), std::string::npos) << s.err;
        // A session exists exactly when the start returned 0, so a refused ICE start must not
        // leave one half made.
        EXPECT_EQ(g_np.session != nullptr, c.rc == 0);
        psx_netplay_shutdown();
    }
    // Back to asking the lobby client. The loop uses only EXPECT checks, so a failed case does not
    // skip this line and leave the answer set for later tests.
    s_signal_path = -1;
}
