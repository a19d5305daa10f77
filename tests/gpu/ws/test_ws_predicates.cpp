// The cull-site predicates row by row at side margins 53 (16:9 squash), 0 (off) and -9
// (5:4 squash), with the worked values of their rules; the store routine of the
// address-only tables; keyed sites that match only their expected word; the NCLIP table's
// guards; the automatic screen-cull detection; the backdrop value and x mapping.
#include <functional>
#include <string>

#include "runtime/gpu/gpu.h"
#include "tests/gpu/ws/ws_fixture.h"
#include "tests/support/gnu_as.h"

namespace {

using WsPredicates = WsTest;

// The three margins of the table's columns.
void at_margin(int column)
{
    // Column 0 gives margin 53, column 1 gives 0 and column 2 gives -9, in the order of the
    // expected values in each row.
    if (column == 0)
        WsTest::squash(16, 9);
    else if (column == 1)
        gpu_ws_configure(4, 3, 0, 0, 0);
    else
        WsTest::squash(5, 4);
}

// Builds the instruction word from assembly text, so the tests hold no hand-encoded opcodes; at()
// throws if the line assembled to nothing.
u32 word_of(const std::string& line) { return gnu_as_words({line}).at(0); }

// Evaluates every row at all three margins. A compare against 320 becomes one against 320 + 53 =
// 373, so 372 passes and 373 fails; at -9 the bound is 311 and 315 fails. Lower bounds move the
// other way: at 53 the range is -53 to 372, at -9 it is 9 to 310, which is why the low half 5 of
// 0x10005 is then rejected.
TEST_F(WsPredicates, RuleTableAtMargins53And0AndMinus9)
{
    // The lower-bound and range predicates take the whole instruction word and get their bound
    // from its immediate, here 0 and 320.
    const u32 slti0 = word_of("slti $2, $3, 0"), sltiu320 = word_of("sltiu $2, $3, 320");
    // Results are widened to s64 so that signed and unsigned predicates share one table. The s32
    // casts in the rows matter: without them a negative result returned as u32 would widen to a
    // large positive number. Not every rule follows a negative margin: the depth, plane,
    // clip-edge, player and scale rows keep their 4:3 values at -9, while the screen bound shrinks
    // from 160 to 151.
    struct Row {
        const char* what;
        std::function<s64()> f;
        s64 at53, at0, at_minus9;
    } rows[] = {
        {"slti 315<320", [] { return psx_ws_cull_slti(315, 320); }, 1, 1, 0},
        {"slti 10<20", [] { return psx_ws_cull_slti(10, 20); }, 1, 1, 1},
        {"slti 372<320", [] { return psx_ws_cull_slti(372, 320); }, 1, 0, 0},
        {"slti 373<320", [] { return psx_ws_cull_slti(373, 320); }, 0, 0, 0},
        {"slti lower -40<0", [&] { return psx_ws_cull_slti_lower(u32(-40), slti0); }, 0, 1, 1},
        {"vxrange -53", [&] { return psx_ws_cull_vxrange(u32(-53), sltiu320); }, 1, 0, 0},
        {"vxrange 312", [&] { return psx_ws_cull_vxrange(312, sltiu320); }, 1, 1, 0},
        {"vxrange high bits", [&] { return psx_ws_cull_vxrange(0x70000005u, sltiu320); }, 1, 1, 0},
        {"sltiu -53", [] { return psx_ws_cull_sltiu(u32(-53), 320); }, 1, 0, 0},
        {"sltiu -54", [] { return psx_ws_cull_sltiu(u32(-54), 320); }, 0, 0, 0},
        {"sltiu 372", [] { return psx_ws_cull_sltiu(372, 320); }, 1, 0, 0},
        {"sltiu 373", [] { return psx_ws_cull_sltiu(373, 320); }, 0, 0, 0},
        {"sltiu low half", [] { return psx_ws_cull_sltiu(0x10005u, 320); }, 1, 1, 0},
        {"depth 300", [] { return psx_ws_depth_bound(300); }, 400, 300, 300},
        {"depth -301", [] { return psx_ws_depth_bound(-301); }, -401, -301, -301},
        {"plane nx 4096", [] { return s32(psx_ws_plane_nx(4096)); }, 3072, 4096, 4096},
        {"plane nx -1001", [] { return s32(psx_ws_plane_nx(u32(-1001))); }, -751, -1001, -1001},
        {"xclip 100", [] { return psx_ws_xclip_bound(100); }, 0x7FFFFFFF, 100, 100},
        {"bltz -40", [] { return psx_ws_cull_bltz(u32(-40)); }, 0, 1, 1},
        {"bltz 5", [] { return psx_ws_cull_bltz(5); }, 0, 0, 1},
        {"bgez -5", [] { return psx_ws_cull_bgez(u32(-5)); }, 1, 0, 0},
        {"bltz hi -40", [] { return psx_ws_cull_bltz_hi(u32(-40 * 65536)); }, 0, 1, 1},
        {"lui hi 320", [] { return psx_ws_cull_lui_hi(320); }, s64(373) << 16, s64(320) << 16, s64(320) << 16},
        {"lui hi -160", [] { return psx_ws_cull_lui_hi(0xFF60); }, s64(0xFF2B) << 16, s64(0xFF60) << 16,
         s64(0xFF60) << 16},
        {"lui hi 0", [] { return psx_ws_cull_lui_hi(0); }, 0, 0, 0},
        {"clip edge 320", [] { return s32(psx_ws_clip_edge_x(320, 320)); }, 373, 320, 320},
        {"clip edge 0", [] { return s32(psx_ws_clip_edge_x(0, 320)); }, -53, 0, 0},
        {"clip edge 100", [] { return s32(psx_ws_clip_edge_x(100, 320)); }, 100, 100, 100},
        {"screen bound -160", [] { return psx_ws_screen_x_bound(-160); }, -213, -160, -151},
        {"screen bound 160", [] { return psx_ws_screen_x_bound(160); }, 213, 160, 151},
        {"screen bound 0", [] { return psx_ws_screen_x_bound(0); }, 0, 0, 0},
        {"player bound", [] { return s32(psx_ws_player_x_bound(160u << 16)); }, 13959168, 160 << 16, 160 << 16},
        {"player bound negative", [] { return s32(psx_ws_player_x_bound(u32(-(160 << 16)))); }, -13959168,
         -(160 << 16), -(160 << 16)},
        {"cull scale 320/160", [] { return psx_ws_cull_scale(320, 160); }, 426, 320, 320},
        {"cull scale saturates", [] { return psx_ws_cull_scale(0x7FFFFFF0, 160); }, 0x7FFFFFFF, 0x7FFFFFF0,
         0x7FFFFFF0},
        {"keep result", [] { return psx_ws_cull_keep_result(1, 0); }, 0, 1, 1},
        {"masked reject", [] { return psx_ws_masked_reject(0x10, 0x01); }, 0, 1, 1},
        {"masked reject hit", [] { return psx_ws_masked_reject(0x11, 0x01); }, 1, 1, 1},
    };
    for (int column = 0; column < 3; column++) {
        // Defaults are restored before each column so that no setting of the previous margin
        // carries over.
        ws_defaults();
        at_margin(column);
        // Stops here if the margin is wrong, since every expected value below depends on it.
        ASSERT_EQ(psx_ws_x_margin(), column == 0 ? 53 : column == 1 ? 0 : -9);
        for (const Row& r : rows)
            EXPECT_EQ(r.f(), column == 0 ? r.at53 : column == 1 ? r.at0 : r.at_minus9)
                << r.what << " at margin " << psx_ws_x_margin();
    }
}

TEST_F(WsPredicates, StoreKeepsOneSitePerAliasAndCapsAt256)
{
    // The first three are one word seen through KSEG0, KUSEG and KSEG1, so four addresses make two
    // sites.
    const u32 aliases[] = {0x80012344u, 0x00012344u, 0xA0012344u, 0x80010000u};
    EXPECT_EQ(gpu_ws_set_depth_cull_sites(aliases, 4), 2);
    EXPECT_EQ(psx_ws_is_cull_depth_site(0x80012344u), 1);
    EXPECT_EQ(psx_ws_is_cull_depth_site(0x00012344u), 1);
    EXPECT_EQ(psx_ws_is_cull_depth_site(0x80012348u), 0);
    EXPECT_EQ(psx_ws_is_cull_slti_site(0x80012344u), 0); // one table per family

    u32 many[300];
    for (u32 i = 0; i < 300; i++)
        many[i] = 0x80020000u + 4 * (299 - i); // unsorted: the first 256 given are kept
    // Only one stderr capture can be open at a time, so each is read back before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(gpu_ws_set_explicit_cull_sites(nullptr, 0, many, 300, nullptr, 0), 256);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[widescreen] slti_sites: 300 sites exceed the interpreter cap of 256; sites past the cap "
                       "stay vanilla in interpreted code"),
              std::string::npos)
        << err;
    // The list runs downwards: index 0 holds offset 4 * 299 and index 255, the last one kept,
    // holds 4 * 44. Offset 4 * 43 is index 256, the first one dropped, so the cap is applied in
    // the order given and not after sorting.
    EXPECT_EQ(psx_ws_is_cull_slti_site(0x80020000u + 4 * 299), 1);
    EXPECT_EQ(psx_ws_is_cull_slti_site(0x80020000u + 4 * 44), 1);
    EXPECT_EQ(psx_ws_is_cull_slti_site(0x80020000u + 4 * 43), 0);

    testing::internal::CaptureStderr(); // the lower-bias list keeps its 256 without a message
    EXPECT_EQ(gpu_ws_set_bias_lower_cull_sites(many, 300), 256);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Starts at 0 to show that the call itself writes the 320.
    int width = 0;
    gpu_ws_set_clip_edge_x_load_sites(aliases, 1, &width);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(psx_ws_clip_edge_width(), 320);
}

// A keyed site pairs an address with the instruction word expected there, so code that has since
// been replaced at that address is not altered. The address still matches through any segment
// alias.
TEST_F(WsPredicates, KeyedSitesMatchOnlyTheirExpectedWord)
{
    const u32 slt = word_of("slt $2, $3, $4"), sltu = word_of("sltu $2, $3, $4");
    // These are parallel arrays: index 0 of each describes the same site.
    const u32 addr[] = {0x80030000u}, words[] = {slt}, keep[] = {1}, operand[] = {1}, half[] = {160};
    gpu_ws_set_cull_keep_sites(addr, words, keep, 1);
    // 7 is neither compare result, so it shows that a lookup without a match leaves the output
    // untouched.
    u32 out = 7;
    squash(16, 9);
    EXPECT_EQ(psx_ws_cull_keep_site(0x00030000u, sltu, 0, &out), 0); // another word: no site
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(psx_ws_cull_keep_site(0xA0030000u, slt, 0, &out), 1);
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(psx_ws_cull_keep_site(0x80030000u, slt, 0, nullptr), 1);

    // Operand 1 picks the second compared value for scaling, so 400 < 320, which is false, becomes
    // 400 < 426, which is true.
    gpu_ws_set_cull_scale_sites(addr, words, operand, half, 1);
    EXPECT_EQ(psx_ws_cull_scale_site(0x80030000u, slt, 400, 320, &out), 1); // 320 becomes 426
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(psx_ws_cull_scale_site(0x80030000u, sltu, 400, 320, &out), 0);

    const u32 bne = word_of("bne $5, $0, 0b"), masks[] = {0x0F};
    const u32 bne_words[] = {bne};
    gpu_ws_set_masked_reject_sites(addr, bne_words, masks, 1);
    // 0x30 & 0x0F is 0, so nothing is left to reject. With another word, or at 4:3, the mask is
    // not applied and the result is 1.
    EXPECT_EQ(psx_ws_masked_reject_site(0x80030000u, bne, 0x30, 1), 0); // the mask rejects nothing
    EXPECT_EQ(psx_ws_masked_reject_site(0x80030000u, bne + 1, 0x30, 1), 1);
    gpu_ws_configure(4, 3, 0, 0, 0);
    EXPECT_EQ(psx_ws_masked_reject_site(0x80030000u, bne, 0x30, 1), 1);

    const u32 addiu = word_of("addiu $6, $0, -160"), lui = word_of("lui $7, 160");
    const u32 sb_addr[] = {0x80030010u, 0x80030014u}, sb_words[] = {addiu, lui};
    gpu_ws_set_signed_x_bound_sites(sb_addr, sb_words, 2);
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(0x00030010u, addiu), 1);
    // The LUI is registered, but at the next address; a known word at the wrong site does not
    // match.
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(0x80030010u, lui), 0);
}

TEST_F(WsPredicates, NclipBranchKeepsTheGameDecisionWithoutAPreciseSign)
{
    const u32 blez = word_of("blez $2, 0b"), bgtz = word_of("bgtz $2, 0b");
    const u32 addr[] = {0x80040000u}, words[] = {blez};
    // The site has to be registered before it can be marked as a previous site: marking an unknown
    // address ends the process, as checked below.
    psx_mod_set_native_wide_nclip_sites(addr, words, 1);
    psx_mod_set_native_wide_nclip_previous_site(0x80040000u, blez);
    squash(16, 9);
    gpu_ws_set_precise_nclip(1);
    // No GTE triangle has a precise sign here: the game's own decision stands, uncounted.
    EXPECT_EQ(psx_ws_nclip_branch(0x80040000u, blez, u32(-5), 1), 1);
    EXPECT_EQ(psx_ws_nclip_branch(0x80040000u, bgtz, 5, 0), 0); // another word: no site
    EXPECT_EQ(ws_nclip_rescues, 0u);

    // The threadsafe style runs each death test in a freshly started process, so the exits leave
    // this process and its tables alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // BEQ is refused as an NCLIP branch, whereas the BLEZ above was accepted.
    const u32 bad[] = {word_of("beq $2, $0, 0b")};
    EXPECT_EXIT(psx_mod_set_native_wide_nclip_sites(addr, bad, 1), testing::ExitedWithCode(1),
                "invalid native-wide NCLIP request");
    EXPECT_EXIT(psx_mod_set_native_wide_nclip_previous_site(0x80040004u, blez), testing::ExitedWithCode(1),
                "unknown site");
    // Too many masked reject sites end the process, unlike the lists above, which are cut at 256.
    u32 masks[257] = {}, many[257] = {};
    EXPECT_EXIT(gpu_ws_set_masked_reject_sites(many, many, masks, 257), testing::ExitedWithCode(1),
                "corvane: invalid masked reject site count 257");
}

TEST_F(WsPredicates, AutomaticDetectionFindsScreenCompares)
{
    const std::vector<u32> routine = gnu_as_words({
        "addu $4, $5, $6",       // 0
        "bltz $4, 0b",           // 1: the screen-edge branch
        "nop",                   // 2
        "subu $7, $5, $6",       // 3: same fields as the ADDU
        "sltiu $8, $7, 320",     // 4: against the width
        "slti $9, $10, 241",     // 5: against a height
        "bltz $11, 0b",          // 6: no pattern around it
        "slti $12, $13, 320",    // 7: its delay slot compares the width
    });
    EXPECT_EQ(psx_ws_func_has_screen_cull(routine.data(), int(routine.size())), 1);
    // The first five words hold the width compare but not the height compare at index 5, and a
    // routine needs both to count.
    EXPECT_EQ(psx_ws_func_has_screen_cull(routine.data(), 5), 0); // no height compare yet
    EXPECT_EQ(psx_ws_func_has_screen_cull(routine.data(), 0), 0);
    // Index 1 qualifies through the ADDU before it and the mirrored SUBU and width compare after
    // it; index 6 through its delay slot alone. Index 0 is no BLTZ.
    EXPECT_EQ(psx_ws_cull_bltz_at(routine.data(), int(routine.size()), 1), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(routine.data(), int(routine.size()), 6), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(routine.data(), int(routine.size()), 0), 0);
    std::vector<u32> other = routine;
    other[3] = word_of("subu $7, $5, $9"); // the SUBU no longer mirrors the ADDU
    EXPECT_EQ(psx_ws_cull_bltz_at(other.data(), int(other.size()), 1), 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(321), 1);
    // The given widths replace the default ones, so 320 stops counting and the routine has no
    // width compare left.
    const u32 widths[] = {256};
    gpu_ws_set_cull_imms(widths, 1, nullptr, 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);
    EXPECT_EQ(psx_ws_func_has_screen_cull(routine.data(), int(routine.size())), 0);
}

TEST_F(WsPredicates, BackdropValueAndX)
{
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 7), 100); // automatic backdrops off: unchanged
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
    // Taken after the call with automatic backdrops off, so exactly the four calls below are
    // counted, including the one with magnitude 0 that changes nothing.
    const u32 seq = psx_ws_backdrop_ring_seq();
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 7), 102); // ceil(53 * 7 / 320) = 2
    // The second argument gives the direction, 1 adding and 0 subtracting; the sign of the
    // magnitude does not reverse it.
    EXPECT_EQ(psx_ws_backdrop_value(100, 0, -7), 98);
    EXPECT_EQ(psx_ws_backdrop_value(1, 0, 7), 0); // clamped
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 0), 100);
    EXPECT_EQ(psx_ws_backdrop_ring_seq(), seq + 4);
    const WsBackdropRingEntry* e = psx_ws_backdrop_ring_entry(seq);
    EXPECT_EQ(e->kind, 2);
    EXPECT_EQ(e->magnitude, 7);
    EXPECT_EQ(e->before, 100);
    EXPECT_EQ(e->after, 102);
    // The flag lasts for one call: that call adds no ring entry and clears it.
    g_ws_bd_from_interp = 1; // the interpreter notes its own entry
    psx_ws_backdrop_value(100, 1, 7);
    EXPECT_EQ(psx_ws_backdrop_ring_seq(), seq + 4);
    EXPECT_EQ(g_ws_bd_from_interp, 0);
    // A margin set here replaces the computed shift: a negative one yields 32767, the largest
    // signed 16-bit value, and 9 moves the value by exactly 9, whatever the magnitude.
    g_ws_bd_margin = -5;
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 7), 32767);
    g_ws_bd_margin = 9;
    EXPECT_EQ(psx_ws_backdrop_value(100, 0, 7), 91);

    EXPECT_EQ(psx_ws_backdrop_x(160), 160); // the centre stays
    EXPECT_EQ(psx_ws_backdrop_x(0), -53);   // 160 + (426 * -160 - 160) / 320
    EXPECT_EQ(psx_ws_backdrop_x(320), 373);
    // Squash pulls x towards the centre, where native wide pushed it outwards. Only the low 16
    // bits count: 0x10000 + 320 is read as 320, giving 160 + (160 * 3 + 2) / 4 = 280.
    squash(16, 9);
    EXPECT_EQ(psx_ws_backdrop_x(0), 40); // 160 + (-160 * 3 - 2) / 4
    EXPECT_EQ(psx_ws_backdrop_x(0x10000 + 320), 280);
}

} // namespace
