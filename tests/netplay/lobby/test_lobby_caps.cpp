// Match capabilities: random valid records through encode and decode (and Python's json), the
// writer's and reader's rules as cases, and the strict decode.
#include "netplay/lobby/lobby_caps.h"

#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// Turns a record into its JSON member text. The buffer starts uninitialised, so an empty result
// for a refused record shows that the writer ends the string itself and leaves no partial member
// behind.
std::string member_of(const PsxLobbyMatchCaps& caps)
{
    std::unique_ptr<char[]> buf(new char[PSX_LOBBY_CAPS_MEMBER_SIZE]);
    append_match_caps_json(buf.get(), PSX_LOBBY_CAPS_MEMBER_SIZE, &caps);
    return buf.get();
}

// The record is filled with 0x5a bytes first, so a default found afterwards was written by the
// parser, and a record it did not touch still reads 0x5a5a5a5a.
PsxLobbyMatchCaps parsed(const char* object)
{
    PsxLobbyMatchCaps c;
    std::memset(&c, 0x5a, sizeof c);
    parse_match_caps_object(object, &c);
    return c;
}

// The length is drawn from lo to hi inclusive. Results go into fixed arrays through strcpy, so hi
// has to leave room for the NUL.
std::string pick(std::mt19937& rng, const char* set, size_t lo, size_t hi)
{
    const size_t n = lo + rng() % (hi - lo + 1), k = std::strlen(set);
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += set[rng() % k];
    return s;
}

const char k_token[] = "abcXYZ019-./:_";
const char k_feats[] = "abcXYZ019+,-./:=_~";

// Builds a record that must come back unchanged, so values stay inside what the writer and reader
// let through: delay 0 to 20, prediction 2 to 16, a CRC with the retail image alone, and a
// 64-digit fingerprint whenever there are packages.
PsxLobbyMatchCaps random_caps(std::mt19937& rng)
{
    PsxLobbyMatchCaps c;
    // The caller compares whole structures with memcmp, so the bytes behind each string's NUL have
    // to be zero too; strcat on the package names relies on this as well.
    std::memset(&c, 0, sizeof c);
    c.v = 1;
    c.aspect_num = rng() % 100;
    c.aspect_den = rng() % 100;
    int32_t* flags[] = {&c.turbo_loads, &c.bios_hle, &c.fast_boot, &c.auto_skip_fmv, &c.force_input_relay,
                        &c.relay_host, &c.force_turn, &c.rollback, &c.multitap_analog, &c.guest_memcard,
                        &c.guest_memcard_active};
    for (int32_t* f : flags)
        *f = int32_t(rng() % 2);
    c.input_delay = int32_t(rng() % 21);
    c.input_prediction = int32_t(2 + rng() % 15);
    // The writer takes the ICE choice from this global and not from the record, so both are set to
    // agree. The record has to be encoded before the next call changes the global.
    g_relay_via_ice_pref = int(rng() % 2);
    c.relay_via_ice = c.relay_host && g_relay_via_ice_pref;
    std::strcpy(c.language, pick(rng, "abcdefXYZ0189_-", 1, 15).c_str());
    const int bios = int(rng() % 3);
    if (bios == 1)
        std::strcpy(c.session_bios, "openbios");
    if (bios == 2) {
        std::strcpy(c.session_bios, "scph1001");
        c.session_bios_crc = uint32_t(rng()) | 1;
    }
    c.mod_count = int32_t(rng() % 4 == 0 ? 0 : rng() % 13);
    if (c.mod_count || rng() % 2)
        std::strcpy(c.mod_plan_fp, pick(rng, "0123456789abcdef", 64, 64).c_str());
    for (int i = 0; i < c.mod_count; i++) {
        PsxLobbyModPkg& p = c.mods[i];
        std::strcpy(p.id, pick(rng, k_token, 1, 95).c_str());
        std::strcpy(p.ver, pick(rng, k_token, 0, 31).c_str());
        // Names are built from whole units, so the two bytes of the last one are never split; 30
        // units take at most 60 bytes. Quotes, backslashes and control characters exercise the
        // escaping.
        static const char* const units[] = {"a", "B", " ", "\"", "\\", "\t", "\n", "\r", "/", "\xc3\xa9"};
        for (int k = int(rng() % 31); k > 0; k--)
            std::strcat(p.name, units[rng() % 10]);
        std::strcpy(p.feats, pick(rng, k_feats, 0, 383).c_str());
        p.builtin = rng() % 2;
        p.size = uint32_t(rng());
    }
    return c;
}

} // namespace

TEST(LobbyCaps, RandomRecordsRoundTripAndParseInPython)
{
    // A fixed seed gives the same records on every run, so a failure at a reported index can be
    // reproduced.
    std::mt19937 rng(104);
    std::string lines;
    std::unique_ptr<char[]> buf(new char[PSX_LOBBY_CAPS_MEMBER_SIZE + 8]);
    for (int i = 0; i < 300; i++) {
        const PsxLobbyMatchCaps c = random_caps(rng);
        ASSERT_EQ(psx_lobby_encode_match_caps(buf.get(), PSX_LOBBY_CAPS_MEMBER_SIZE + 8, &c), 1) << i;
        std::unique_ptr<PsxLobbyMatchCaps> back(new PsxLobbyMatchCaps{});
        ASSERT_EQ(psx_lobby_decode_match_caps(buf.get(), back.get()), 1) << buf.get();
        ASSERT_EQ(std::memcmp(&c, back.get(), sizeof c), 0) << buf.get();
        // One record stands on each line, which works because line breaks in names leave escaped;
        // a raw one would split the record and json.loads would fail. The count Python prints
        // shows that all 300 were read.
        lines += buf.get();
        lines += '\n';
    }
    // The last random_caps call may have left this at 1, which would add relay_via to relay hosts
    // written afterwards.
    g_relay_via_ice_pref = 0;
    const std::string path = write_test_file("caps.jsonl", lines);
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import json,sys\n"
         "n=0\n"
         "for l in open(sys.argv[1],encoding='utf-8'):\n"
         "  d=json.loads(l); m=d['match_caps']\n"
         "  assert d['v']==1 and m['v']==1 and list(m)[:3]==['v','aspect_num','aspect_den'], l\n"
         "  assert len(m['mods'])==len(json.loads(l)['match_caps']['mods']) if 'mods' in m else True\n"
         "  n+=1\n"
         "print(n)\n",
         path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "300\n");
}

TEST(LobbyCaps, WriterRules)
{
    PsxLobbyMatchCaps c;
    psx_lobby_caps_reset(&c);
    EXPECT_EQ(member_of(c), ""); // not valid
    c.v = 1;
    EXPECT_EQ(member_of(c),
              ",\"match_caps\":{\"v\":1,\"aspect_num\":4,\"aspect_den\":3,\"turbo_loads\":false,\"bios_hle\":false,"
              "\"fast_boot\":false,\"auto_skip_fmv\":false,\"input_delay\":6,\"input_prediction\":10,"
              "\"force_input_relay\":false,\"force_turn\":false,\"rollback\":false,\"multitap_analog\":false,"
              "\"guest_memcard\":true,\"guest_memcard_active\":false,\"language\":\"en\",\"session_bios\":\"\","
              "\"session_bios_crc\":\"\"}");
    // The relay via ICE follows the local preference, never the record's own flag.
    c.relay_host = 1;
    c.relay_via_ice = 1;
    g_relay_via_ice_pref = 0;
    EXPECT_NE(member_of(c).find("\"input_prediction\":10,\"relay\":\"host\",\"force_input_relay\""), std::string::npos);
    g_relay_via_ice_pref = 1;
    c.relay_via_ice = 0;
    EXPECT_NE(member_of(c).find("\"relay\":\"host\",\"relay_via\":\"ice\",\"force"), std::string::npos);
    g_relay_via_ice_pref = 0;
    // Language filtered, an unknown BIOS written empty, the CRC only for the retail image.
    std::strcpy(c.language, "e n!");
    std::strcpy(c.session_bios, "scph5501");
    c.session_bios_crc = 0x1234;
    std::string m = member_of(c);
    EXPECT_NE(m.find("\"language\":\"en\",\"session_bios\":\"\",\"session_bios_crc\":\"\""), std::string::npos) << m;
    std::strcpy(c.session_bios, "scph1001");
    EXPECT_NE(member_of(c).find("\"session_bios\":\"scph1001\",\"session_bios_crc\":\"00001234\"}"), std::string::npos);
    // A fingerprint that is not hexadecimal is written empty; with packages the tail follows.
    std::strcpy(c.mod_plan_fp, "xyz");
    c.mod_count = 1;
    std::strcpy(c.mods[0].id, "pkg");
    EXPECT_NE(member_of(c).find(",\"mod_plan_fp\":\"\",\"mods\":[{\"id\":\"pkg\""), std::string::npos);
    std::strcpy(c.mods[0].id, "p kg"); // one bad package refuses the member
    EXPECT_EQ(member_of(c), "");
    c.mod_count = 0;
    c.language[15] = 'x'; // no NUL within its width
    std::memset(c.language, 'x', sizeof c.language);
    EXPECT_EQ(member_of(c), "");
    char small[16];
    psx_lobby_caps_reset(&c);
    c.v = 1;
    // Both sizes are far too small for the member; the second call shows that the buffer is left
    // as an empty string, not a cut one.
    EXPECT_EQ(psx_lobby_encode_match_caps(small, 15, &c), 0);
    EXPECT_EQ(psx_lobby_encode_match_caps(small, sizeof small, &c), 0); // member does not fit
    EXPECT_STREQ(small, "");
}

TEST(LobbyCaps, ReaderRules)
{
    // An empty object still gives a valid record full of defaults. A missing bios_hle reads as 1,
    // although a reset record is written with it false.
    PsxLobbyMatchCaps c = parsed("{}");
    EXPECT_EQ(c.v, 1u);
    EXPECT_EQ(c.bios_hle, 1);
    EXPECT_EQ(c.input_delay, 6);
    EXPECT_EQ(c.input_prediction, 10);
    EXPECT_EQ(c.guest_memcard, 1);
    EXPECT_EQ(c.aspect_num, 4u);
    // Values out of range move to the nearest limit, 99 to 20 and 1 to 2, and do not refuse the
    // record.
    EXPECT_EQ(parsed(R"({"input_delay":99,"input_prediction":1})").input_delay, 20);
    EXPECT_EQ(parsed(R"({"input_delay":99,"input_prediction":1})").input_prediction, 2);
    EXPECT_EQ(parsed(R"({"input_delay":-3,"input_prediction":40})").input_prediction, 16);
    EXPECT_EQ(parsed(R"({"relay":"hostx"})").relay_host, 0);
    EXPECT_EQ(parsed(R"({"relay":"host"})").relay_host, 1);
    c = parsed(R"({"relay_via":"ice"})");
    EXPECT_EQ(c.relay_via_ice, 1);
    EXPECT_EQ(c.relay_host, 0);
    // Dropping an unknown image name also drops its CRC, although the CRC itself is well formed.
    c = parsed(R"({"session_bios":"scph5501","session_bios_crc":"8d8cb7e4"})");
    EXPECT_STREQ(c.session_bios, "");
    EXPECT_EQ(c.session_bios_crc, 0u);
    EXPECT_EQ(parsed(R"({"session_bios":"openbios","session_bios_crc":"8d8cb7e4"})").session_bios_crc, 0u);
    EXPECT_EQ(parsed(R"({"session_bios":"scph1001","session_bios_crc":"8d8cb7e4"})").session_bios_crc, 0x8d8cb7e4u);
    EXPECT_STREQ(parsed(R"({"mod_plan_fp":"abcg"})").mod_plan_fp, "");
    c = parsed(R"({"mods":[{"id":""}]})");
    EXPECT_EQ(c.v, 0u); // a malformed array leaves the record not valid
    EXPECT_EQ(c.mod_count, 0);
    c = parsed("[]"); // not an object: untouched
    EXPECT_EQ(c.v, 0x5a5a5a5au);
}

TEST(LobbyCaps, DecodeNeedsAFullFingerprintWithPackages)
{
    const std::string fp63(63, 'a');
    const std::string pkgs = R"(,"mods":[{"id":"m","size":1}])";
    PsxLobbyMatchCaps c;
    psx_lobby_caps_reset(&c);
    // This document and the next carry the same package and differ by one digit: 63 digits refuse
    // the whole decode, 64 pass.
    EXPECT_EQ(psx_lobby_decode_match_caps(("{\"match_caps\":{\"mod_plan_fp\":\"" + fp63 + "\"" + pkgs + "}}").c_str(), &c), 0);
    EXPECT_EQ(c.v, 0u); // untouched
    EXPECT_EQ(psx_lobby_decode_match_caps(("{\"match_caps\":{\"mod_plan_fp\":\"" + fp63 + "a\"" + pkgs + "}}").c_str(), &c), 1);
    EXPECT_EQ(c.mod_count, 1);
    EXPECT_EQ(psx_lobby_decode_match_caps("{\"match_caps\":{\"v\":1", &c), 0); // never closes
    EXPECT_EQ(psx_lobby_decode_match_caps("{\"x\":\"\\\"match_caps\\\":{}\"}", &c), 0); // only inside a string
    char obj[8];
    // The buffer size matters: if braces inside the string counted, the object would seem to end
    // after 7 characters and would fit in 8 with its NUL. The real object has 10 characters, so it
    // is refused and obj is left empty.
    EXPECT_EQ(json_extract_object(R"({"k":{"a":"}}"}})", "k", obj, sizeof obj), 0); // does not fit
    EXPECT_STREQ(obj, "");
}
