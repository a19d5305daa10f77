// The title netplay profile: its registration rules, the session's aspect and options
// identity, and the session id and content identity checked against Python's FNV-1a and
// hashlib over the bytes the profile's fields give. A profile stays registered for the
// process, so each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/mods/runtime/netplay_fixture.h"
#include "tests/support/process_run.h"

using namespace netplay_test;

namespace {

// CORVANE_SOURCE_DIR has to be a string literal, because it is joined to the path at compile time.
const char k_model[] = CORVANE_SOURCE_DIR "/tests/mods/runtime/netplay_model.py";

// args is taken by value, so the interpreter and script can be put in front of it. Only the first
// output line is returned, without its line break. A failed run is recorded but does not stop the
// test; whatever it printed is then compared as the answer.
std::string model(std::vector<std::string> args)
{
    args.insert(args.begin(), { "python3", k_model });
    const ProcessRun r = run_process(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

ZUDIvaNetplayProfile base_profile()
{
    // Zeroing makes every optional pointer null and the aspect mask 0, so what is returned is the
    // smallest profile that the rules accept. Tests change one field at a time from here.
    ZUDIvaNetplayProfile p;
    std::memset(&p, 0, sizeof p);
    p.id = "title.sim";
    p.version = "v1.2";
    p.rollback_supported = 1;
    p.savestates_supported = 1;
    return p;
}

// The value needs more than 32 bits, so a digest cut to 32 bits on its way would not compare
// equal.
uint64_t digest(void) { return 0x123456789ABCull; }

// These two stand on either side of the limit: 63 characters are accepted and 64 refused. They
// live at namespace scope so that the c_str() pointers stored in a profile stay valid.
const std::string k_version63(63, 'v');
const std::string k_version64(64, 'v');
// Holds capital and small hex digits, so that a result in small letters proves the conversion.
const std::string k_upper_id = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";

} // namespace

TEST(NetplayProfile, RegistrationRulesAndTheOneProfileOfAProcess)
{
    struct Case {
        const char* name;
        void (*edit)(ZUDIvaNetplayProfile&);
    };
    // Each edit breaks one rule of a valid profile. Mask 8 fails because aspects 0 to 2 use the
    // bits 1, 2 and 4. The two pin cases fill in everything else a pin needs, so the missing
    // renderer or value alone causes the refusal.
    const Case refused[] = {
        { "empty id", [](ZUDIvaNetplayProfile& p) { p.id = ""; } },
        { "no version", [](ZUDIvaNetplayProfile& p) { p.version = nullptr; } },
        { "version of 64", [](ZUDIvaNetplayProfile& p) { p.version = k_version64.c_str(); } },
        { "aspect mask 8", [](ZUDIvaNetplayProfile& p) { p.aspect_mask = 8; } },
        { "empty renderer", [](ZUDIvaNetplayProfile& p) { p.renderer_plugin = ""; } },
        { "package without feature", [](ZUDIvaNetplayProfile& p) { p.options_package = "opts"; } },
        { "empty feature", [](ZUDIvaNetplayProfile& p) { p.options_package = "opts"; p.options_feature = ""; } },
        { "pin without renderer", [](ZUDIvaNetplayProfile& p) {
             p.options_package = "opts"; p.options_feature = "rules"; p.pinned_option = "wide"; p.pinned_value = "1"; } },
        { "pin without value", [](ZUDIvaNetplayProfile& p) {
             p.renderer_plugin = "title.wide"; p.options_package = "opts"; p.options_feature = "rules";
             p.pinned_option = "wide"; } },
    };
    peer([&] {
        EXPECT_EQ(psx_mod_register_netplay_profile(nullptr), 0);
        for (const Case& c : refused) {
            static ZUDIvaNetplayProfile p;
            p = base_profile();
            c.edit(p);
            EXPECT_EQ(psx_mod_register_netplay_profile(&p), 0) << c.name;
            EXPECT_EQ(psx_mod_netplay_profile(), nullptr) << c.name;
        }
        // Without a profile every query answers as if none existed.
        EXPECT_STREQ(psx_mod_netplay_version("fallback"), "fallback");
        EXPECT_EQ(psx_mod_netplay_rollback_supported(), 1);
        EXPECT_EQ(psx_mod_netplay_renderer_allowed(0), 1);
        EXPECT_EQ(psx_mod_netplay_requires_texture_banks(), 0);
        EXPECT_EQ(psx_mod_netplay_set_aspect(1), 0);
        EXPECT_EQ(psx_mod_netplay_set_options_identity(k_upper_id.c_str()), 0) << "no options package";
        // With no profile to mix in, the session id comes back unchanged.
        EXPECT_EQ(psx_mod_netplay_session_id(77), 77u);
        char out[65];
        // The buffer takes 64 digits and the terminator. A null identity counts as success with an
        // empty text, while a text that is not 64 digits long is refused.
        ASSERT_EQ(psx_mod_netplay_content_identity(k_upper_id.c_str(), out), 1);
        EXPECT_EQ(std::string(out), "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
        ASSERT_EQ(psx_mod_netplay_content_identity(nullptr, out), 1);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(psx_mod_netplay_content_identity("abc", out), 0);

        // Registration keeps the address, as the comparison with &kept below shows, so the profile
        // must outlive the call and is static.
        static ZUDIvaNetplayProfile kept = base_profile();
        kept.version = k_version63.c_str();
        // Aspect n is allowed by bit n. 6 is binary 110, so aspects 1 and 2 are allowed and 0 is
        // not; the lowest allowed one is the starting value. That is why setting 0 or 3 fails
        // below and setting 2 works.
        kept.aspect_mask = 6;
        kept.requires_texture_banks = 1;
        kept.savestates_supported = 0;
        kept.rollback_supported = 0;
        EXPECT_EQ(psx_mod_register_netplay_profile(&kept), 1) << "a version of 63 characters";
        EXPECT_EQ(psx_mod_register_netplay_profile(&kept), 1) << "the same profile again";
        static ZUDIvaNetplayProfile other = base_profile();
        EXPECT_EQ(psx_mod_register_netplay_profile(&other), 0) << "a second profile";
        EXPECT_EQ(psx_mod_netplay_profile(), &kept);
        EXPECT_EQ(psx_mod_netplay_aspect(), 1) << "mask 6 starts at 16:9";
        EXPECT_EQ(psx_mod_netplay_set_aspect(0), 0);
        EXPECT_EQ(psx_mod_netplay_set_aspect(3), 0);
        EXPECT_EQ(psx_mod_netplay_set_aspect(2), 1);
        EXPECT_EQ(psx_mod_netplay_aspect(), 2);
        EXPECT_EQ(psx_mod_netplay_rollback_supported(), 0);
        EXPECT_EQ(psx_mod_netplay_requires_texture_banks(), 1);
        EXPECT_EQ(psx_mod_netplay_renderer_allowed(0), 0);
        EXPECT_EQ(psx_mod_netplay_renderer_allowed(2), 0);
        EXPECT_EQ(psx_mod_netplay_renderer_allowed(1), 1);
        // Save states are refused only inside a profile session.
        EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1);
        psx_mod_netplay_set_active(1);
        EXPECT_EQ(psx_mod_netplay_savestates_supported(), 0);
        EXPECT_EQ(psx_mod_netplay_has_state_digest(), 0) << "no digest callback";
        psx_mod_netplay_set_active(0);
        EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1);
    });
}

TEST(NetplayProfile, SessionIdIsTheVersionsFnvMixedWithTheAspect)
{
    // Each mask needs a process of its own, since only one profile can be registered in each. 0
    // leaves no aspect to choose, and 5, binary 101, allows aspects 0 and 2.
    for (const uint32_t mask : { 0u, 5u }) {
        peer([&] {
            static ZUDIvaNetplayProfile p = base_profile();
            p.aspect_mask = mask;
            p.renderer_plugin = "title.wide";
            p.state_digest = digest;
            ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
            // The digest answers only inside a profile session.
            EXPECT_EQ(psx_mod_netplay_has_state_digest(), 0);
            EXPECT_EQ(psx_mod_netplay_state_digest(), 0u);
            psx_mod_netplay_set_active(1);
            EXPECT_EQ(psx_mod_netplay_has_state_digest(), 1);
            EXPECT_EQ(psx_mod_netplay_state_digest(), 0x123456789ABCull);
            psx_mod_netplay_set_active(0);
            const int aspect = mask ? 2 : 0;
            if (mask) {
                ASSERT_EQ(psx_mod_netplay_set_aspect(2), 1);
            }
            // 0 shows what the version and aspect give by themselves, and 0xDEADBEEF has its top
            // bit set, so handling the id as a signed number would show.
            for (const uint32_t sid : { 0u, 0xDEADBEEFu })
                EXPECT_EQ(std::to_string(psx_mod_netplay_session_id(sid)),
                          model({ "session", std::to_string(sid), "v1.2", std::to_string(mask), std::to_string(aspect) }))
                    << "mask " << mask << " session " << sid;
        });
    }
}

TEST(NetplayProfile, ContentIdentityIsTheSha256OfTheProfilesFields)
{
    struct Case {
        const char* name;
        bool options;
        uint32_t mask;
        int aspect;
    };
    // Mask 0 has no aspect to set, mask 3 allows aspects 0 and 1, and mask 7 allows all three but
    // stays at 0.
    for (const Case c : { Case { "plain", false, 0, 0 }, Case { "wide, options and pin", true, 3, 1 },
             Case { "4:3 with options", true, 7, 0 } }) {
        peer([&] {
            static ZUDIvaNetplayProfile p = base_profile();
            p.aspect_mask = c.mask;
            p.fixed_boot = 1;
            p.requires_texture_banks = 1;
            // Set in the case without options as well; where there is a pin, registration would
            // refuse the profile without it.
            p.renderer_plugin = "title.wide";
            if (c.options) {
                p.options_package = "opts";
                p.options_feature = "rules";
                p.pinned_option = "wide";
                p.pinned_value = "true";
            }
            ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
            // Aspect 0 needs no call: masks 3 and 7 contain bit 0 and start there, and with mask 0
            // nothing can be set.
            if (c.aspect) {
                ASSERT_EQ(psx_mod_netplay_set_aspect(c.aspect), 1);
            }
            // The identity is handed over in capitals below, but the hash must be taken over this
            // lower-case form. The two calls before it check the length, 63 digits, and the
            // alphabet, a final g.
            const std::string stored = "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";
            if (c.options) {
                EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(63, 'a').c_str()), 0);
                EXPECT_EQ(psx_mod_netplay_set_options_identity((std::string(63, 'a') + "g").c_str()), 0);
                ASSERT_EQ(psx_mod_netplay_set_options_identity("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), 1);
            }
            Json record = { { "identity", k_upper_id }, { "id", p.id }, { "version", p.version },
                { "aspect_mask", c.mask }, { "aspect", c.aspect }, { "rollback_supported", 1 },
                { "savestates_supported", 1 }, { "fixed_boot", 1 }, { "requires_texture_banks", 1 },
                { "renderer_plugin", "title.wide" } };
            // The options fields join the record only when the profile has them, so the plain case
            // is hashed without them.
            if (c.options)
                record.update({ { "options_package", "opts" }, { "options_feature", "rules" },
                    { "stored_identity", stored }, { "pinned_option", "wide" }, { "pinned_value", "true" } });
            char out[65];
            ASSERT_EQ(psx_mod_netplay_content_identity(k_upper_id.c_str(), out), 1);
            EXPECT_EQ(std::string(out), model({ "content", record.dump() })) << c.name;
            EXPECT_EQ(psx_mod_netplay_content_identity(nullptr, nullptr), 0);
        }, c.name);
    }
}
