// The session decision start-up makes: the four environment variables (unset, 0, 1) against
// the settings, a mod's request, mod_only and netplay, the results and report, and the order
// in which the owners' setters are called (the setters are wrapped at link time to record it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/util/psx_switches.h"
#include "runtime/gte/pgxp.h"

namespace {
// Labels of the wrapped setters in the order they were called. It grows on every wrapped call,
// including those of TearDown, so a test clears it just before the calls it wants to see.
std::vector<std::string> s_calls;
}

// With the linker's --wrap option, references to a symbol go to __wrap_ and __real_ names the
// original. The wrapper notes the label and then forwards the value, so the setting still takes
// effect. Calls made inside the object file that defines the setter are not redirected.
#define RECORDED(mangled, type, label)                                                                             \
    void __real_##mangled(type);                                                                                   \
    void __wrap_##mangled(type v)                                                                                  \
    {                                                                                                              \
        s_calls.push_back(label);                                                                                  \
        __real_##mangled(v);                                                                                       \
    }

extern "C" {
// The linker matches mangled names, so these spell out the C++ signature: 18 is the length of
// pgxp_set_tolerance and the final f its float parameter. Changing a setter's name or parameter
// type means changing its entry and the link option. The extern "C" block keeps the wrapper names
// from being mangled again.
RECORDED(_Z18pgxp_set_tolerancef, float, "tolerance")
RECORDED(_Z26pgxp_set_position_fallbacki, int, "position_fallback")
RECORDED(_Z28pgxp_set_preserve_projectioni, int, "preserve_projection")
RECORDED(_Z16pgxp_set_cullingi, int, "culling")
RECORDED(_Z27gte_geometry_correction_seti, int, "geometry_correction")
RECORDED(_Z26gpu_texture_correction_seti, int, "texture_correction")
RECORDED(_Z17pgxp_set_cpu_modei, int, "cpu_mode")
}

namespace {

// The order is shared with Case::env and with env_seen in the test, which are indexed alongside
// it.
const char* const k_vars[4] = {"PSX_GEOMETRY_CORRECTION", "PSX_PERSPECTIVE_TEXTURING", "PSX_PGXP_CPU_MODE",
                               "PSX_PGXP_CULLING"};

struct Case {
    const char* name;
    const char* env[4]; // null: unset
    PgxpSessionSettings settings;
    int mod[3]; // enable, cpu, cull
    // In the order geometry correction, perspective texturing, CPU mode, culling.
    PgxpSessionResult want;
};

// geometry_correction, perspective_texturing, cpu_mode, tolerance, position_fallback,
// tolerance_set, position_fallback_set, preserve_projection, mod_only, netplay
constexpr PgxpSessionSettings k_all_on{1, 1, 1, 0.5f, 1, 0, 0, 0, 0, 0};
constexpr PgxpSessionSettings k_off{0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 0};
// Equal to k_all_on except for mod_only, so zeros in a result come from that flag and not from the
// features being off.
constexpr PgxpSessionSettings k_mod_only{1, 1, 1, 0.5f, 1, 0, 0, 0, 1, 0};
constexpr PgxpSessionSettings k_netplay{1, 1, 1, 0.5f, 1, 0, 0, 0, 0, 1};

// A variable that is set wins over both the mod's request and the settings. Without one, a request
// or the setting turns a feature on, and mod_only leaves just the request. Culling has no setting,
// and it also needs geometry correction on and netplay off: with variables "0" and "1" for
// geometry and culling and a full request, the result is {0, 1, 1, 0}.
const Case k_cases[] = {
    {"settings decide when nothing is set", {}, k_all_on, {0, 0, 0}, {1, 1, 1, 0}},
    {"nothing on", {}, k_off, {0, 0, 0}, {0, 0, 0, 0}},
    {"variables set to 0 override the settings", {"0", "0", "0", "0"}, k_all_on, {1, 1, 1}, {0, 0, 0, 0}},
    {"variables set to 1 override the settings", {"1", "1", "1", "1"}, k_off, {0, 0, 0}, {1, 1, 1, 1}},
    {"an empty variable counts as set and off", {"", nullptr, nullptr, nullptr}, k_all_on, {0, 0, 0}, {0, 1, 1, 0}},
    {"text beginning with 0 is off", {"0yes", "10", nullptr, nullptr}, k_off, {0, 0, 0}, {0, 1, 0, 0}},
    {"culling 1 stays off without geometry correction", {"0", nullptr, nullptr, "1"}, k_all_on, {1, 1, 1},
     {0, 1, 1, 0}},
    {"culling stays off in netplay", {nullptr, nullptr, nullptr, "1"}, k_netplay, {1, 1, 1}, {1, 1, 1, 0}},
    {"the mod's request turns everything on", {}, k_off, {1, 1, 1}, {1, 1, 1, 1}},
    {"a request without its options", {}, k_off, {1, 0, 0}, {1, 1, 0, 0}},
    {"mod_only without a request: all off", {}, k_mod_only, {0, 0, 0}, {0, 0, 0, 0}},
    {"mod_only with a request", {}, k_mod_only, {1, 1, 0}, {1, 1, 1, 0}},
    {"mod_only yields to the variables", {"1", "1", "1", "1"}, k_mod_only, {0, 0, 0}, {1, 1, 1, 1}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Case's namespace; a
// failure then shows the name instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PgxpSession : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        // The variables go first and the switches are reset afterwards, so that values read from
        // now on come from the clean environment.
        for (const char* v : k_vars)
            unsetenv(v);
        psx_switches_reset_for_tests();
        psx_pgxp_session_reset();
        pgxp_set_culling(0);
        pgxp_set_cpu_mode(0);
        pgxp_set_enabled(0);
    }
};

TEST_P(PgxpSession, DecidesTheFeatures)
{
    const Case& c = GetParam();
    // A null entry removes the variable instead of leaving it alone, because one inherited from
    // the shell would override the case.
    for (int i = 0; i < 4; i++) {
        if (c.env[i])
            setenv(k_vars[i], c.env[i], 1);
        else
            unsetenv(k_vars[i]);
    }
    // Has to follow the environment changes and precede the arm, or the decision could rest on the
    // variables of an earlier case.
    psx_switches_reset_for_tests();
    pgxp_mod_request(c.mod[0], c.mod[1], c.mod[2]);
    PgxpSessionResult r{};
    PgxpSessionReport rep{};
    s_calls.clear();
    psx_pgxp_session_arm(&r, &c.settings, &rep);
    EXPECT_EQ(r.geometry_correction, c.want.geometry_correction);
    EXPECT_EQ(r.perspective_texturing, c.want.perspective_texturing);
    EXPECT_EQ(r.cpu_mode, c.want.cpu_mode);
    EXPECT_EQ(r.culling, c.want.culling);
    // The result struct alone would not show that the decision reached the owners, so their
    // getters are asked too.
    EXPECT_EQ(pgxp_culling(), c.want.culling);
    EXPECT_EQ(pgxp_cpu_mode(), c.want.cpu_mode);
    // All seven setters are expected once and in this order in each case, even when every feature
    // ends up off.
    const std::vector<std::string> order = {"tolerance", "position_fallback", "preserve_projection", "culling",
                                            "geometry_correction", "texture_correction", "cpu_mode"};
    EXPECT_EQ(s_calls, order);
    const int env_seen[4] = {rep.env_geometry_correction, rep.env_perspective_texturing, rep.env_cpu_mode,
                             rep.env_culling};
    // The report tells unset (-1) from off (0) and on (1), and only the first character counts:
    // "10" gives 1, while "0yes" and the empty string, whose first character is the terminator,
    // give 0.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(env_seen[i], !c.env[i] ? -1 : (c.env[i][0] == '1' ? 1 : 0)) << k_vars[i];
    EXPECT_EQ(rep.mod_request, c.mod[0]);
    EXPECT_EQ(rep.mod_cpu, c.mod[0] && c.mod[1]);
    EXPECT_EQ(rep.mod_only, c.settings.mod_only);
    EXPECT_EQ(rep.netplay, c.settings.netplay);
    // The request serves one arm only; a second arm would have to be preceded by a new
    // pgxp_mod_request.
    int cpu = 1, cull = 1;
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 0) << "the arm takes the request";
}

INSTANTIATE_TEST_SUITE_P(Table, PgxpSession, ::testing::ValuesIn(k_cases), [](const auto& info) {
    // Test names may hold only letters, digits and underscores. Two case names that differ only in
    // punctuation would collide here. The cast is needed because std::isalnum is undefined for
    // negative char values.
    std::string n;
    for (const char* p = info.param.name; *p; p++)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(PgxpSessionSettings, ToleranceAndFallbackApplyOnlyWhenSet)
{
    // Tolerance 2.0 and fallback 0 are given with both _set flags at 0, so the first arm must
    // leave 0.5 and 1 in place. preserve_projection has no such flag and applies at once. A null
    // report is accepted.
    PgxpSessionSettings st{0, 0, 0, 2.0f, 0, 0, 0, 1, 0, 0};
    PgxpSessionResult r;
    psx_pgxp_session_arm(&r, &st, nullptr);
    EXPECT_EQ(pgxp_tolerance(), 0.5f);
    EXPECT_EQ(pgxp_position_fallback(), 1);
    EXPECT_EQ(pgxp_preserve_projection(), 1);
    st.tolerance_set = st.position_fallback_set = 1;
    psx_pgxp_session_arm(&r, &st, nullptr);
    EXPECT_EQ(pgxp_tolerance(), 2.0f);
    EXPECT_EQ(pgxp_position_fallback(), 0);
    // This test has no fixture to clean up after it, and the values would otherwise carry over to
    // later tests.
    pgxp_set_tolerance(0.5f);
    pgxp_set_position_fallback(1);
    pgxp_set_preserve_projection(0);
}

TEST(PgxpSessionSettings, ResetWithdrawsTheModRequest)
{
    pgxp_mod_request(1, 1, 0);
    // Both start opposite to the expected values, so the checks prove that the query writes them.
    int cpu = 0, cull = 1;
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 1);
    EXPECT_EQ(cpu, 1);
    EXPECT_EQ(cull, 0);
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 1) << "asking leaves it";
    psx_pgxp_session_reset();
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 0);
    // Parts without the enabling argument are no request: the query returns 0 and reports the CPU
    // part as 0 although 1 was passed.
    pgxp_mod_request(0, 1, 1);
    EXPECT_EQ(pgxp_mod_requested(&cpu, &cull), 0);
    EXPECT_EQ(cpu, 0) << "the parts count only with the request";
}

} // namespace
