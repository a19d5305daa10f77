// The match settings record: its defaults, the environment's overrides as a table, the title
// profile that forbids rollback, and the tuning switches' ranges.
#include "netplay/session/netplay.h"

#include "mods/runtime/psx_mod_netplay.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each name here is unset before a case applies its own values, so a setting in the shell that
// runs the tests cannot leak into the result. A variable that psx_netplay_apply_env starts to read
// belongs in this list too.
const char* const k_vars[] = {"PSX_NETPLAY", "PSX_NET_SLOT", "PSX_NET_SLOTS", "PSX_NET_INPUT_PLAYER", "PSX_NET_DELAY",
                              "PSX_NET_PREDICTION", "PSX_NET_SESSION_ID", "PSX_NET_BIND", "PSX_NET_PEER",
                              "PSX_NET_TRANSPORT", "PSX_NET_FORCE_TURN", "PSX_NET_MODE", "PSX_NET_GUEST_MEMCARD",
                              "PSX_NET_HOST_SPECTATES"};

// Builds a record in three steps: defaults, then the optional before hook, then the environment.
// The hook stands for settings made earlier, so a case can tell an ignored variable, which keeps
// the hook's value, from one that resets the field.
PsxNetplayConfig with_env(const EnvCase& vars, void (*before)(PsxNetplayConfig&) = nullptr)
{
    EnvCase all;
    for (const char* v : k_vars)
        all.push_back({v, nullptr});
    // The case's own values go after the nulls, so for a name listed twice the later entry is the
    // one in force.
    all.insert(all.end(), vars.begin(), vars.end());
    ScopedEnv env(all);
    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    if (before)
        before(cfg);
    psx_netplay_apply_env(&cfg);
    return cfg;
}

} // namespace

TEST(NetplayConfig, DefaultsZeroEverythingElse)
{
    PsxNetplayConfig cfg;
    // The garbage fill exposes a field that the defaults leave unwritten. The comparison below
    // covers the whole struct, padding and the tail of the bind text included, so the defaults
    // must set every byte.
    std::memset(&cfg, 0xA5, sizeof cfg);
    psx_netplay_config_defaults(&cfg);
    PsxNetplayConfig want;
    std::memset(&want, 0, sizeof want);
    want.slot_count = 2;
    want.input_player = -1;
    want.input_delay = 2;
    want.prediction = 4;
    want.session_id = 1;
    std::strcpy(want.bind, "0.0.0.0:7777");
    EXPECT_EQ(std::memcmp(&cfg, &want, sizeof cfg), 0);
    EXPECT_EQ(cfg.transport, PSX_NET_TRANSPORT_AUTO);
    EXPECT_EQ(cfg.mode, PSX_NET_MODE_DELAY_SYNC);
    // A null record must simply be tolerated by both calls; reaching the end of the test is the
    // check.
    psx_netplay_config_defaults(nullptr);
    psx_netplay_apply_env(nullptr);
}

TEST(NetplayConfig, EnvironmentOverrides)
{
    const auto enabled = [](PsxNetplayConfig& c) { c.enabled = 1; };
    const auto lan_card = [](PsxNetplayConfig& c) {
        c.transport = PSX_NET_TRANSPORT_LAN;
        c.guest_memcard = 1;
    };
    // The expected columns are raw values: mode 0 is delay sync and 1 rollback, transport 0 is
    // auto, 1 ICE and 2 LAN. Matching is case-sensitive: "Ice" after lan_card leaves transport at
    // 2, while "ICE" gives 1. PSX_NETPLAY can turn enabled on but not off, whereas a guest card
    // value of "0" does clear a 1 set earlier.
    struct Case {
        const char* name;
        EnvCase env;
        void (*before)(PsxNetplayConfig&);
        int enabled, mode, transport, memcard;
    } cases[] = {
        {"nothing set", {}, nullptr, 0, 0, 0, 0},
        {"PSX_NETPLAY 0 keeps a hand-off's 1", {{"PSX_NETPLAY", "0"}}, enabled, 1, 0, 0, 0},
        {"PSX_NETPLAY 0 enables nothing", {{"PSX_NETPLAY", "0"}}, nullptr, 0, 0, 0, 0},
        {"PSX_NETPLAY empty", {{"PSX_NETPLAY", ""}}, nullptr, 0, 0, 0, 0},
        {"PSX_NETPLAY 1", {{"PSX_NETPLAY", "1"}}, nullptr, 1, 0, 0, 0},
        {"mode rb", {{"PSX_NET_MODE", "rb"}}, nullptr, 0, 1, 0, 0},
        {"mode RB", {{"PSX_NET_MODE", "RB"}}, nullptr, 0, 0, 0, 0},
        {"mode Rollback", {{"PSX_NET_MODE", "Rollback"}}, nullptr, 0, 0, 0, 0},
        {"mode rollback", {{"PSX_NET_MODE", "rollback"}}, nullptr, 0, 1, 0, 0},
        {"transport Ice", {{"PSX_NET_TRANSPORT", "Ice"}}, lan_card, 0, 0, 2, 1},
        {"transport ICE", {{"PSX_NET_TRANSPORT", "ICE"}}, nullptr, 0, 0, 1, 0},
        {"transport lan", {{"PSX_NET_TRANSPORT", "lan"}}, nullptr, 0, 0, 2, 0},
        {"guest card empty", {{"PSX_NET_GUEST_MEMCARD", ""}}, lan_card, 0, 0, 2, 1},
        {"guest card 0", {{"PSX_NET_GUEST_MEMCARD", "0"}}, lan_card, 0, 0, 2, 0},
        {"guest card yes", {{"PSX_NET_GUEST_MEMCARD", "yes"}}, nullptr, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PsxNetplayConfig cfg = with_env(c.env, c.before);
        EXPECT_EQ(cfg.enabled, c.enabled);
        EXPECT_EQ(cfg.mode, c.mode);
        EXPECT_EQ(cfg.transport, c.transport);
        EXPECT_EQ(cfg.guest_memcard, c.memcard);
    }

    // Numbers are read from their leading part: "-3x" gives -3 and " +1" gives 1. Text without
    // digits gives 0 rather than the default, so "abc" makes slot_count 0, but an empty value
    // keeps the default, here prediction 4. The session id takes the full unsigned 32-bit range.
    const PsxNetplayConfig n =
        with_env({{"PSX_NET_SLOT", "-3x"}, {"PSX_NET_SLOTS", "abc"}, {"PSX_NET_INPUT_PLAYER", " +1"},
                  {"PSX_NET_DELAY", "25"}, {"PSX_NET_PREDICTION", ""}, {"PSX_NET_SESSION_ID", "4294967295"},
                  {"PSX_NET_FORCE_TURN", "0"}, {"PSX_NET_HOST_SPECTATES", "1"}});
    EXPECT_EQ(n.local_slot, -3);
    EXPECT_EQ(n.slot_count, 0);
    EXPECT_EQ(n.input_player, 1);
    EXPECT_EQ(n.input_delay, 25) << "no clamp here";
    EXPECT_EQ(n.prediction, 4);
    EXPECT_EQ(n.session_id, 4294967295u);
    EXPECT_EQ(n.force_turn, 0);
    EXPECT_EQ(n.host_spectates, 1);

    // The text is longer than the 64-byte field: 63 characters are kept and the last byte holds
    // the terminator.
    const std::string long_bind(100, '7');
    const PsxNetplayConfig a = with_env({{"PSX_NET_BIND", long_bind.c_str()}, {"PSX_NET_PEER", "10.0.0.2:7000"}});
    EXPECT_EQ(std::string(a.bind), long_bind.substr(0, 63));
    EXPECT_EQ(a.bind[63], 0);
    EXPECT_STREQ(a.peer, "10.0.0.2:7000");
    EXPECT_EQ(with_env({{"PSX_NET_FORCE_TURN", "yes"}}).force_turn, 1);
}

// A registered profile that forbids rollback wins over PSX_NET_MODE (in a child: a profile
// stays registered for the process).
TEST(NetplayConfig, TitleProfileWithoutRollbackForcesDelaySync)
{
    EXPECT_EQ(in_child(
                  [] {
                      static ZUDIvaNetplayProfile p{};
                      p.id = "title.sim";
                      p.version = "v1";
                      p.rollback_supported = 0;
                      // A refused registration returns false, so it fails the test instead of
                      // passing for a profile without effect.
                      if (psx_mod_register_netplay_profile(&p) != 1)
                          return false;
                      // The default mode is delay sync as well, so rollback is requested
                      // explicitly; without the profile this same setting yields rollback.
                      return with_env({{"PSX_NET_MODE", "rollback"}}).mode == PSX_NET_MODE_DELAY_SYNC;
                  },
                  false),
              1);
}

TEST(NetplayConfig, TuningSwitchRanges)
{
    // One text feeds both switches, each with its own range and fallback. Liveness takes 500 and
    // 60000 but answers 1500 for 200 and 60001; the enter count takes 0 to 64 and answers 4 for 65
    // and -1. So "64" gives 1500 and 64. Trailing characters void the whole value: "8x" yields
    // both fallbacks.
    struct Case {
        const char* text;
        u32 liveness;
        int enter;
    } cases[] = {
        {nullptr, 1500, 4}, {"", 1500, 4}, {"200", 1500, 4}, {"500", 500, 4}, {"60000", 60000, 4},
        {"60001", 1500, 4}, {"8x", 1500, 4}, {"65", 1500, 4}, {"64", 1500, 64}, {"0", 1500, 0},
        {"-1", 1500, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        ScopedEnv env(EnvCase{{"PSX_NET_LIVENESS_MS", c.text}, {"PSX_NET_STARVATION_ENTER_FRAMES", c.text}});
        EXPECT_EQ(np_env_liveness_ms(), c.liveness);
        EXPECT_EQ(np_starv_env_int("PSX_NET_STARVATION_ENTER_FRAMES", 4), c.enter);
    }
    // env_u is more lenient than the two switches above: it keeps the leading digits of "3479abc"
    // and returns its second argument when the variable is unset.
    ScopedEnv port(EnvCase{{"PSX_NET_STUN_PORT", "3479abc"}});
    EXPECT_EQ(env_u("PSX_NET_STUN_PORT", 19302), 3479);
    EXPECT_EQ(env_u("PSX_NET_TURN_PORT", 3478), 3478);
}
