// game.toml's [widescreen] table with its sub-tables, [widescreen.cull] with aspect_cone,
// and [[draw_distance.clamp]]: one fixture row per key group, message and edge case
// (first-failure order included), the instruction words from the GNU assembler; the order
// of these members in GameConfig; and draw_distance_clamp_reads against assembled words.
#include "runtime/config/game_config.h"

#include "tests/config/game_config_rows.h"
#include "tests/support/gnu_as.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace config_rows;
using namespace CorvaneV4;
using U32s = std::vector<uint32_t>;

// Checks the values [widescreen] members hold when the file sets none of them. The cull and
// aspect-cone members are left to expect_cull_defaults, so rows that want the whole widescreen
// group call both. A changed default in GameConfig has to be changed here too, and both ws_missing
// and ws_empty_tables will fail until it is.
void expect_widescreen_defaults(const GameConfig& c)
{
    EXPECT_TRUE(c.widescreen_sprite_tag_funcs.empty());
    EXPECT_EQ(c.widescreen_sprite_anchor_addr, 0u);
    // Flags that share a default are joined with || under one EXPECT_FALSE, so a single flag that
    // is on is enough to fail the line. A new flag with the same default can join the chain.
    EXPECT_FALSE(c.widescreen_hud_sprt_squash || c.widescreen_auto_ui_squash || c.widescreen_auto_ui_in_place
        || c.widescreen_auto_ui_proportional);
    EXPECT_FALSE(c.widescreen_full_2d || c.widescreen_gte_game_mode || c.widescreen_precise_nclip);
    EXPECT_EQ(c.widescreen_gameplay_state_addr, 0u);
    EXPECT_TRUE(c.widescreen_gameplay_state_values.empty());
    // This switch and widescreen_offer below start as true, while the other switches checked in
    // this function start as false. That is why ws_every_key writes these two as false: writing
    // true would not show that the keys are read at all.
    EXPECT_TRUE(c.widescreen_native_wide);
    EXPECT_FALSE(c.widescreen_nw_hud_corners || c.widescreen_nw_backdrop || c.widescreen_clear_reveal
        || c.widescreen_nw_flat_backdrop || c.widescreen_nw_phase_backdrop || c.widescreen_nw_textured_edges
        || c.widescreen_nw_full_mirror);
    // An equal pair written in the file is refused as an empty range (ws_hud_packet_equal), so
    // this pair of zeros is what you get when both keys are left out. The range check therefore
    // belongs to the keys being present and not to the member values.
    EXPECT_EQ(c.widescreen_nw_left_hud_packet_lo, 0u);
    EXPECT_EQ(c.widescreen_nw_left_hud_packet_hi, 0u);
    EXPECT_EQ(c.widescreen_nw_textured_edge_scale, 0);
    EXPECT_TRUE(c.widescreen_signed_x_bound.empty());
    EXPECT_TRUE(c.widescreen_offer);
    EXPECT_FALSE(c.widescreen_offer_ultrawide || c.widescreen_adaptive_view);
    // These eight bg2d addresses start at zero, unlike the four data addresses checked further
    // down, which have real values from the start. Collecting them in an array lets one loop cover
    // them.
    const uint32_t sites[] = { c.widescreen_bg2d_count_site, c.widescreen_bg2d_startcol_site,
        c.widescreen_bg2d_startx_site, c.widescreen_bg2d_stream_left_site, c.widescreen_bg2d_stream_right_site,
        c.widescreen_bg2d_bufbase_site, c.widescreen_bg2d_cap_site, c.widescreen_bg2d_init_func };
    for (uint32_t s : sites)
        EXPECT_EQ(s, 0u);
    // From here on the bg2d defaults are not zero. bg2d_only_ring_cols repeats these numbers to
    // show that writing one key leaves the rest alone, so a change to a default must be made in
    // both places.
    EXPECT_EQ(c.widescreen_bg2d_layer_base, 0x800971F8u);
    EXPECT_EQ(c.widescreen_bg2d_ring_base, 0x800A21B8u);
    EXPECT_EQ(c.widescreen_bg2d_map_size_addr, 0x800CD338u);
    EXPECT_EQ(c.widescreen_bg2d_layer_stride_addr, 0x8008EC10u);
    // The default follows the rule the loader applies to a written value, which must be a positive
    // power of two: 64 passes, while 48 is refused in bg2d_ring_cols_48.
    EXPECT_EQ(c.widescreen_bg2d_ring_cols, 64u);
    EXPECT_EQ(c.widescreen_bg2d_layer_count, 3u);
    EXPECT_EQ(c.widescreen_bg2d_layer_struct_stride, 84u);
    EXPECT_EQ(c.widescreen_bg2d_packet_cap, 1000u);
    EXPECT_TRUE(c.widescreen_backdrop_x_sites.empty() && c.widescreen_backdrop_unsquash_funcs.empty()
        && c.widescreen_dome_call_sites.empty());
}

// The eighteen cull site lists, in reading order.
const std::vector<std::pair<const char*, U32s GameConfig::*>>& cull_lists()
{
    // Holding pointers to members lets one table serve three users: expect_cull_defaults reads the
    // lists through it, cull_lists_text writes them out, and the cull_every_key row checks them.
    // The last two both hand out addresses by position, so they agree only as long as they walk
    // this same table. A new site list needs just one entry here to be covered by all three. The
    // static is built on the first call and returned by reference after that.
    static const std::vector<std::pair<const char*, U32s GameConfig::*>> lists = {
        { "bias_sites", &GameConfig::widescreen_cull_bias_sites },
        { "bias_lower_sites", &GameConfig::widescreen_cull_bias_lower_sites },
        { "range_sites", &GameConfig::widescreen_cull_range_sites },
        { "a1_sites", &GameConfig::widescreen_cull_a1_sites },
        { "screen_x_sites", &GameConfig::widescreen_cull_screen_x_sites },
        { "slti_sites", &GameConfig::widescreen_cull_slti_sites },
        { "slti_lower_sites", &GameConfig::widescreen_cull_slti_lower_sites },
        { "bltz_sites", &GameConfig::widescreen_cull_bltz_sites },
        { "negsub_sites", &GameConfig::widescreen_cull_negsub_sites },
        { "vxrange_sites", &GameConfig::widescreen_cull_vxrange_sites },
        { "depth_sites", &GameConfig::widescreen_cull_depth_sites },
        { "plane_nx_sites", &GameConfig::widescreen_cull_plane_nx_sites },
        { "xclip_load_sites", &GameConfig::widescreen_cull_xclip_load_sites },
        { "nclip_keep_sites", &GameConfig::widescreen_cull_nclip_keep_sites },
        { "nclip_exact_sites", &GameConfig::widescreen_cull_nclip_exact_sites },
        { "branch_keep_sites", &GameConfig::widescreen_cull_branch_keep_sites },
        { "bgez_sites", &GameConfig::widescreen_cull_bgez_sites },
        { "clip_edge_x_load_sites", &GameConfig::widescreen_cull_clip_edge_x_load_sites },
    };
    return lists;
}

// Checks the members of [widescreen.cull] and of its aspect_cone sub-table when the file sets
// none. ws_every_key also calls it after filling the other widescreen tables, which shows that
// reading those does not spill into the cull members.
void expect_cull_defaults(const GameConfig& c)
{
    // The member pointer is applied to the config under test, and the key is streamed so that a
    // failure names the list, which the shared expression alone would not do.
    for (const auto& [key, member] : cull_lists())
        EXPECT_TRUE((c.*member).empty()) << key;
    // Zero is outside the range accepted from a file, which is 1 to 1024, so a width of 0 can only
    // mean that the key was left out.
    EXPECT_EQ(c.widescreen_cull_clip_edge_width, 0u);
    EXPECT_TRUE(c.widescreen_cull_masked_reject.empty() && c.widescreen_cull_keep.empty()
        && c.widescreen_cull_scale.empty() && c.widescreen_cull_angle.empty());
    // Zero is an accepted written value here, unlike for clip_edge_width: the permitted range for
    // both guards is 0 to 256, ends included.
    EXPECT_EQ(c.widescreen_cull_guard_pixels, 0u);
    EXPECT_EQ(c.widescreen_cull_activation_guard_pixels, 0u);
    // The two immediate lists are the only cull lists that do not start empty. An empty array in
    // the file replaces these values and does not bring them back, as cull_w_imms_empty and the
    // screen_h_imms check in cull_every_key show.
    EXPECT_EQ(c.widescreen_cull_screen_w_imms, (U32s { 320, 321 }));
    EXPECT_EQ(c.widescreen_cull_screen_h_imms, (U32s { 224, 241 }));
    EXPECT_FALSE(c.widescreen_cull_auto_screen_x || c.widescreen_cull_auto_backdrop);
    EXPECT_TRUE(c.widescreen_aspect_cone_sites.empty());
    // These aspect-cone words are zero as long as there is no aspect_cone table. Once the table is
    // there, forward_addr and the registers have to be given, as the rows for a missing
    // forward_addr and z_reg show, while hysteresis_pixels and queue_reserve may still fall back
    // to zero.
    const uint32_t words[] = { c.widescreen_aspect_cone_forward_addr, c.widescreen_aspect_cone_object_type_offset,
        c.widescreen_aspect_cone_object_reg, c.widescreen_aspect_cone_x_reg, c.widescreen_aspect_cone_z_reg,
        c.widescreen_aspect_cone_y_reg, c.widescreen_aspect_cone_hysteresis_pixels,
        c.widescreen_aspect_cone_queue_reserve };
    for (uint32_t w : words)
        EXPECT_EQ(w, 0u);
    // The empty braces value-initialise the array, so its three elements are zero. One array can
    // stand for the addresses, capacities and masks because the three members have the same type.
    // A capacity of 0 is refused when written, since the accepted range is 1 to 32767, so zeros
    // here mean that no table was read.
    const std::array<uint32_t, 3> zeros {};
    EXPECT_EQ(c.widescreen_aspect_cone_queue_count_addrs, zeros);
    EXPECT_EQ(c.widescreen_aspect_cone_queue_capacities, zeros);
    EXPECT_EQ(c.widescreen_aspect_cone_queue_type_masks, zeros);
}

// Each cull site list holding one site of its own: 0x80070000, 0x80070004, ...
std::string cull_lists_text()
{
    // Produces the key lines only, with no table header, so the caller has to put
    // "[widescreen.cull]\n" in front. Keys that belong to the same table can follow directly,
    // because each line ends in a newline.
    std::string s;
    // Giving each list an address of its own means that a key stored in the wrong member shows up
    // as a wrong value. With eighteen lists the addresses run from 0x80070000 for bias_sites to
    // 0x80070044 for clip_edge_x_load_sites, since 17 * 4 is 0x44. The check in cull_every_key
    // starts from the same address and takes the same step, so the two must be changed together.
    uint32_t site = 0x80070000;
    for (const auto& entry : cull_lists()) {
        s += fmt::format("{} = [\"0x{:08X}\"]\n", entry.first, site);
        site += 4;
    }
    return s;
}

// count masked-reject entries at consecutive words, all valid.
std::string masked_rejects(int count)
{
    std::string s;
    // The doubled braces are fmt escapes: the text that comes out holds @{bne $3, $zero, 0b} with
    // single braces, the same mark that the rows write by hand. The addresses differ by 4, so they
    // are aligned and free of duplicates, and the number of entries is the only thing left to
    // fail. With a count of 256 the last address is 0x80090000 + 4 * 255, which is 0x800903FC.
    for (int i = 0; i < count; ++i)
        s += fmt::format("[[widescreen.cull.masked_reject]]\naddress = \"0x{:08X}\"\nexpected = \"@{{bne $3, $zero, "
                         "0b}}\"\nreject_mask = \"0x8000\"\n",
            0x80090000u + 4 * uint32_t(i));
    return s;
}

// An aspect-cone table whose every check passes, then its sites. A change replaces the
// value of its key (nullptr leaves the key out); keys not in the table are added at its end.
const char* const k_cone_site = "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80040000\"\n"
                                "expected = \"@{slti $2, $3, 300}\"\n";

// Lets a row state only what differs from a good table. The sites come last because a [[...sites]]
// header opens a new TOML table, and a key written after it would belong to that site. Passing an
// empty string for sites gives a table without any, and a row can then supply a "sites" key of its
// own through the changes, as cone_fallbacks_and_empty_sites does.
std::string cone(std::vector<std::pair<const char*, const char*>> changes = {}, const std::string& sites = k_cone_site)
{
    // These values satisfy the rules the rows below break one at a time: the addresses are even,
    // the reserve of 2 is below the smallest capacity of 16, and the masks 1, 2 and 4 share no
    // bit. If a value is edited, check the rows that lean on it: cone_reserve_equals_capacity uses
    // 16 because that is the smallest capacity here. A vector is used and not a map so that the
    // keys come out in the order written.
    std::vector<std::pair<std::string, std::string>> keys = {
        { "forward_addr", "\"0x800F0000\"" },
        { "object_type_offset", "4" },
        { "object_reg", "16" },
        { "x_reg", "8" },
        { "z_reg", "9" },
        { "y_reg", "10" },
        { "hysteresis_pixels", "8" },
        { "queue_reserve", "2" },
        { "queue_count_addrs", "[\"0x800F1000\", \"0x800F1002\", \"0x800F1004\"]" },
        { "queue_capacities", "[32, 64, 16]" },
        { "queue_type_masks", "[\"1\", \"2\", \"4\"]" },
    };
    // Values are raw TOML text, quotes included, which is how a row can write a wrong type:
    // "\"16\"" becomes a string where an integer is wanted. A null value is meant for a key that
    // is in the base table, where it removes the line.
    for (const auto& [key, value] : changes) {
        // The comparison is by content, because k.first is a std::string and key is converted for
        // it. Comparing the two char pointers would test addresses and could miss a key with equal
        // text.
        auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
        if (it == keys.end())
            keys.emplace_back(key, value ? value : "");
        else if (value)
            it->second = value;
        else
            keys.erase(it);
    }
    // The header must come before the keys, since in TOML a bare key belongs to the table opened
    // last.
    std::string s = "[widescreen.cull.aspect_cone]\n";
    for (const auto& [key, value] : keys)
        s += key + " = " + value + "\n";
    return s + sites;
}

// Builds one entry of the sites array. Calls can be joined with + to give several sites in order.
// The extra text lands after expected and so belongs to this site; it has to end in a newline, or
// the header of a following site would run into its last line.
std::string cone_site(const std::string& address, const std::string& expected, const std::string& extra = "")
{
    return "[[widescreen.cull.aspect_cone.sites]]\naddress = \"" + address + "\"\nexpected = \"" + expected + "\"\n"
        + extra;
}

// An assembled word as a message prints it.
std::string fmt_word(const char* mark) { return fmt::format("{:08X}", word(mark)); }

// The address and expected arguments are put in quotes here, while reg and max go in as they
// stand. That lets rows write numbers no 32-bit int could hold, such as 2147483648, or a quoted
// "\"5\"" to provoke a type error. The default max of 1000 is for rows whose point lies elsewhere.
std::string clamp(
    const std::string& address, const std::string& expected, const std::string& reg, const std::string& max = "1000")
{
    return "[[draw_distance.clamp]]\naddress = \"" + address + "\"\nexpected = \"" + expected + "\"\nreg = " + reg
        + "\nmax = " + max + "\n";
}

// Rows for [widescreen] itself and its signed_x_bound, bg2d, backdrop and dome tables. Where a row
// breaks two rules at once, its expected message fixes which check comes first: in
// sxb_rs_checked_first, addiu $3, $4, 0 has both a wrong rs and a zero edge, and the rs message
// wins; in sxb_writes_zero, the write to $zero is reported before the zero edge. Reordering the
// checks in the loader changes those messages.
const std::vector<Row>& widescreen_rows()
{
    // Some numbers are picked to catch one particular slip. The edge scale 4294967396 is 2^32 +
    // 100, so cutting it to 32 bits before the range check would leave 100 and accept it. The
    // addresses 0x80012340 and 0xa0012340 differ only in their segment bits and count as one site,
    // and the message prints the second address as given but in upper case. A sprite anchor of
    // zero counts as missing only when sprite_tag_funcs has entries.
    static const std::vector<Row> table = {
        ok("ws_missing", "",
            [](const GameConfig& c) {
                // With empty text, the members must hold what GameConfig starts with. The same
                // three checks run again for empty tables in the next row, so an empty header and
                // an absent one must give the same result.
                expect_widescreen_defaults(c);
                expect_cull_defaults(c);
                EXPECT_TRUE(c.draw_distance_clamps.empty());
            }),
        ok("ws_empty_tables",
            "[widescreen]\n[widescreen.cull]\n[widescreen.bg2d]\n[widescreen.backdrop]\n[widescreen.dome]\n"
            "[draw_distance]\n",
            [](const GameConfig& c) {
                // The file now names the tables but puts no key in them. This would fail if the
                // loader cleared a member or demanded a key as soon as it saw the header.
                expect_widescreen_defaults(c);
                expect_cull_defaults(c);
                EXPECT_TRUE(c.draw_distance_clamps.empty());
            }),
        ok("ws_every_key",
            "[widescreen]\nsprite_tag_funcs = [\"0x80020000\", \"80020100\"]\nsprite_anchor_addr = \"0x800F0010\"\n"
            "hud_sprt_squash = true\nauto_ui_squash = true\nauto_ui_anchor = \"in_place\"\n"
            "auto_ui_size = \"proportional\"\nfull_2d = true\ngte_game_mode = true\nprecise_nclip = true\n"
            "gameplay_state_addr = \"0x800F0020\"\ngameplay_state_values = [\"3\", \"5\", \"3\"]\nnative_wide = false\n"
            "nw_hud_corners = true\nnw_left_hud_packet_lo = \"0x80100000\"\nnw_left_hud_packet_hi = \"0x80100100\"\n"
            "nw_backdrop = true\nclear_reveal = true\nnw_flat_backdrop = true\nnw_phase_backdrop = true\n"
            "nw_textured_edges = true\nnw_textured_edge_scale = 400\nnw_full_mirror = true\noffer = false\n"
            "offer_ultrawide = true\nadaptive_view = true\n"
            "[[widescreen.signed_x_bound]]\naddress = \"0x80012342\"\nexpected = \"@{lui $zero, 0}\"\n"
            "[[widescreen.signed_x_bound]]\naddress = \"0x00012344\"\nexpected = \"@{addiu $3, $zero, -160}\"\n"
            "[[widescreen.signed_x_bound]]\naddress = \"0xA0012348\"\nexpected = \"@{ori $4, $zero, 0x140}\"\n"
            "[widescreen.bg2d]\ncount_site = \"1\"\nstartcol_site = \"2\"\nstartx_site = \"3\"\n"
            "stream_left_site = \"4\"\nstream_right_site = \"5\"\nbufbase_site = \"6\"\ncap_site = \"7\"\n"
            "layer_base = \"0x80090000\"\nring_base = \"0x80091000\"\nmap_size_addr = \"0x80092000\"\n"
            "layer_stride_addr = \"0x80093000\"\nring_cols = 2147483648\nlayer_count = 1\n"
            "layer_struct_stride = 4294967295\npacket_cap = 4294967295\ninit_func = \"0x80030000\"\n"
            "[widescreen.backdrop]\nx_sites = [\"0x80050000\"]\nunsquash_funcs = [\"0x80050100\", \"0x80050100\"]\n"
            "[widescreen.dome]\ncall_sites = [\"0x80060000\"]\n",
            [](const GameConfig& c) {
                // The second address is written as "80020100", without the 0x prefix, and must
                // still be read as hexadecimal.
                EXPECT_EQ(c.widescreen_sprite_tag_funcs, (U32s { 0x80020000, 0x80020100 }));
                EXPECT_EQ(c.widescreen_sprite_anchor_addr, 0x800F0010u);
                EXPECT_TRUE(c.widescreen_hud_sprt_squash && c.widescreen_auto_ui_squash);
                // The two words become flags: "in_place" and "proportional" give true, while
                // "edges" and "original" give false, the same as leaving the keys out. Spelling
                // counts, capitals included: "Edges" is refused.
                EXPECT_TRUE(c.widescreen_auto_ui_in_place && c.widescreen_auto_ui_proportional);
                EXPECT_TRUE(c.widescreen_full_2d && c.widescreen_gte_game_mode && c.widescreen_precise_nclip);
                EXPECT_EQ(c.widescreen_gameplay_state_addr, 0x800F0020u);
                // The value 3 is written twice and must come back twice and in place. This list is
                // neither sorted nor stripped of duplicates, unlike the site tables, where a
                // repeated address is an error.
                EXPECT_EQ(c.widescreen_gameplay_state_values, (U32s { 3, 5, 3 }));
                // Written as false because the default is true; see expect_widescreen_defaults.
                EXPECT_FALSE(c.widescreen_native_wide);
                EXPECT_TRUE(c.widescreen_nw_hud_corners);
                EXPECT_EQ(c.widescreen_nw_left_hud_packet_lo, 0x80100000u);
                EXPECT_EQ(c.widescreen_nw_left_hud_packet_hi, 0x80100100u);
                EXPECT_TRUE(c.widescreen_nw_backdrop && c.widescreen_clear_reveal && c.widescreen_nw_flat_backdrop
                    && c.widescreen_nw_phase_backdrop && c.widescreen_nw_textured_edges && c.widescreen_nw_full_mirror);
                // 400 is the top of the accepted range. The rows for 0, 99, 100 and 401 cover the
                // other edges: 0 is allowed on its own, then nothing until 100.
                EXPECT_EQ(c.widescreen_nw_textured_edge_scale, 400);
                // One site for each accepted instruction form. LUI escapes the rules for the other
                // two: lui $zero, 0 writes $zero and has a zero immediate, yet it passes, while
                // ADDIU and ORI must read $zero, write another register and carry a non-zero
                // value. The first address, 0x80012342, is not a multiple of 4, so this table does
                // not ask for alignment. The addresses are stored as written, segment bits
                // included, although duplicates are found without regard to those bits.
                EXPECT_EQ(c.widescreen_signed_x_bound,
                    (std::vector<WidescreenSignedBoundSite> { { 0x80012342, word("lui $zero, 0") },
                        { 0x00012344, word("addiu $3, $zero, -160") }, { 0xA0012348, word("ori $4, $zero, 0x140") } }));
                EXPECT_FALSE(c.widescreen_offer);
                EXPECT_TRUE(c.widescreen_offer_ultrawide && c.widescreen_adaptive_view);
                // The seven sites are given the values 1 to 7 in member order, so two swapped keys
                // would show as two swapped numbers. They are written as strings in the file,
                // because addresses are read as hex text and not as TOML integers.
                EXPECT_EQ((U32s { c.widescreen_bg2d_count_site, c.widescreen_bg2d_startcol_site,
                              c.widescreen_bg2d_startx_site, c.widescreen_bg2d_stream_left_site,
                              c.widescreen_bg2d_stream_right_site, c.widescreen_bg2d_bufbase_site,
                              c.widescreen_bg2d_cap_site }),
                    (U32s { 1, 2, 3, 4, 5, 6, 7 }));
                EXPECT_EQ(c.widescreen_bg2d_layer_base, 0x80090000u);
                EXPECT_EQ(c.widescreen_bg2d_ring_base, 0x80091000u);
                EXPECT_EQ(c.widescreen_bg2d_map_size_addr, 0x80092000u);
                EXPECT_EQ(c.widescreen_bg2d_layer_stride_addr, 0x80093000u);
                // 2147483648 is 2^31, the largest power of two that fits in 32 bits. It would turn
                // negative if it passed through a signed 32-bit integer on its way.
                EXPECT_EQ(c.widescreen_bg2d_ring_cols, 0x80000000u);
                EXPECT_EQ(c.widescreen_bg2d_layer_count, 1u);
                // 4294967295 is the largest count that fits in 32 bits, and bg2d_packet_cap_2_32
                // shows the next one refused. Only ring_cols has to be a power of two, so this odd
                // number is fine for a stride.
                EXPECT_EQ(c.widescreen_bg2d_layer_struct_stride, 0xFFFFFFFFu);
                EXPECT_EQ(c.widescreen_bg2d_packet_cap, 0xFFFFFFFFu);
                EXPECT_EQ(c.widescreen_bg2d_init_func, 0x80030000u);
                EXPECT_EQ(c.widescreen_backdrop_x_sites, (U32s { 0x80050000 }));
                // The same address is given twice and kept twice, so the plain address lists have
                // no duplicate check.
                EXPECT_EQ(c.widescreen_backdrop_unsquash_funcs, (U32s { 0x80050100, 0x80050100 }));
                EXPECT_EQ(c.widescreen_dome_call_sites, (U32s { 0x80060000 }));
                // The row writes no cull key, so the cull members must still be at their defaults
                // after the other widescreen tables have been filled.
                expect_cull_defaults(c);
            }),
        lib_error("ws_not_a_table", "widescreen = 3\n", "bad_cast to table"),
        lib_error("ws_cull_not_a_table", "[widescreen]\ncull = [1]\n", "bad_cast to table"),
        lib_error("ws_bool_wrong_type", "[widescreen]\nnative_wide = \"yes\"\n", "bad_cast to boolean"),
        lib_error("ws_hex_wrong_type", "[widescreen]\nsprite_anchor_addr = 0x800F0010\n", "bad_cast to string"),
        lib_error(
            "ws_hex_list_entry_type", "[widescreen.backdrop]\nx_sites = [\"0x80050000\", 5]\n", "bad_cast to string"),
        fails("ws_hex_list_entry_bad", "[widescreen.dome]\ncall_sites = [\"0x8006000g\"]\n",
            "config field 'widescreen.dome.call_sites': expected hex string, got '0x8006000g' (trailing characters "
            "after the digits)"),
        fails("ws_tag_funcs_without_anchor", "[widescreen]\nsprite_tag_funcs = [\"0x80020000\"]\n",
            "{path}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"),
        fails("ws_tag_funcs_anchor_zero",
            "[widescreen]\nsprite_tag_funcs = [\"0x80020000\"]\nsprite_anchor_addr = \"0x0\"\n",
            "{path}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"),
        ok("ws_anchor_zero_without_funcs", "[widescreen]\nsprite_tag_funcs = []\nsprite_anchor_addr = \"0\"\n",
            [](const GameConfig& c) { EXPECT_EQ(c.widescreen_sprite_anchor_addr, 0u); }),
        fails("ws_auto_ui_anchor_capital", "[widescreen]\nauto_ui_anchor = \"Edges\"\n",
            "{path}: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"Edges\""),
        fails("ws_auto_ui_size_word", "[widescreen]\nauto_ui_anchor = \"edges\"\nauto_ui_size = \"large\"\n",
            "{path}: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"large\""),
        ok("ws_auto_ui_first_words", "[widescreen]\nauto_ui_anchor = \"edges\"\nauto_ui_size = \"original\"\n",
            [](const GameConfig& c) {
                // Naming the default words must give the same flags as leaving the keys out. This
                // also proves that "edges" and "original" are accepted, which the rows that refuse
                // a word do not show.
                EXPECT_FALSE(c.widescreen_auto_ui_in_place);
                EXPECT_FALSE(c.widescreen_auto_ui_proportional);
            }),
        lib_error("ws_auto_ui_anchor_type", "[widescreen]\nauto_ui_anchor = 1\n", "bad_cast to string"),
        // The pair is checked before either string is converted.
        fails("ws_gameplay_addr_alone", "[widescreen]\ngameplay_state_addr = \"zz\"\n",
            "{path}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"),
        fails("ws_gameplay_values_alone", "[widescreen]\ngameplay_state_values = [\"1\"]\n",
            "{path}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"),
        fails("ws_gameplay_values_empty",
            "[widescreen]\ngameplay_state_addr = \"0x800F0020\"\ngameplay_state_values = []\n",
            "{path}: [widescreen] gameplay_state_values must not be empty"),
        fails("ws_hud_packet_lo_alone", "[widescreen]\nnw_left_hud_packet_lo = \"zz\"\n",
            "{path}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together"),
        fails("ws_hud_packet_equal",
            "[widescreen]\nnw_left_hud_packet_lo = \"0x80100000\"\nnw_left_hud_packet_hi = \"0x80100000\"\n",
            "{path}: [widescreen] nw_left_hud_packet range is empty or reversed"),
        fails("ws_hud_packet_reversed",
            "[widescreen]\nnw_left_hud_packet_lo = \"0x80100004\"\nnw_left_hud_packet_hi = \"0x80100000\"\n",
            "{path}: [widescreen] nw_left_hud_packet range is empty or reversed"),
        ok("ws_edge_scale_0", "[widescreen]\nnw_textured_edge_scale = 0\n",
            [](const GameConfig& c) { EXPECT_EQ(c.widescreen_nw_textured_edge_scale, 0); }),
        ok("ws_edge_scale_100", "[widescreen]\nnw_textured_edge_scale = 100\n",
            [](const GameConfig& c) { EXPECT_EQ(c.widescreen_nw_textured_edge_scale, 100); }),
        fails("ws_edge_scale_99", "[widescreen]\nnw_textured_edge_scale = 99\n",
            "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"),
        fails("ws_edge_scale_401", "[widescreen]\nnw_textured_edge_scale = 401\n",
            "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"),
        fails("ws_edge_scale_huge", "[widescreen]\nnw_textured_edge_scale = 4294967396\n",
            "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"),

        // [[widescreen.signed_x_bound]]
        fails("sxb_addi",
            "[[widescreen.signed_x_bound]]\naddress = \"0x80012340\"\nexpected = \"@{addi $3, $zero, 160}\"\n",
            "{path}: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI"),
        fails("sxb_rs_checked_first",
            "[[widescreen.signed_x_bound]]\naddress = \"0x80012340\"\nexpected = \"@{addiu $3, $4, 0}\"\n",
            "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero"),
        fails("sxb_writes_zero",
            "[[widescreen.signed_x_bound]]\naddress = \"0x80012340\"\nexpected = \"@{addiu $zero, $zero, 0}\"\n",
            "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero"),
        fails("sxb_zero_edge",
            "[[widescreen.signed_x_bound]]\naddress = \"0x80012340\"\nexpected = \"@{ori $3, $zero, 0}\"\n",
            "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge"),
        fails("sxb_kseg_duplicate",
            "[[widescreen.signed_x_bound]]\naddress = \"0x80012340\"\nexpected = \"@{lui $3, 0x140}\"\n"
            "[[widescreen.signed_x_bound]]\naddress = \"0xa0012340\"\nexpected = \"@{addiu $3, $zero, 160}\"\n",
            "{path}: duplicate [[widescreen.signed_x_bound]] address 0xA0012340"),
        lib_error("sxb_missing_expected", "[[widescreen.signed_x_bound]]\naddress = \"0x80012340\"\n",
            "key \"expected\" not found"),

        // [widescreen.bg2d]
        ok("bg2d_only_ring_cols", "[widescreen.bg2d]\nring_cols = 128\n",
            [](const GameConfig& c) {
                // 128 is twice the default of 64 and also a power of two. The checks that follow
                // show that one written key does not disturb the other bg2d defaults.
                EXPECT_EQ(c.widescreen_bg2d_ring_cols, 128u);
                EXPECT_EQ(c.widescreen_bg2d_layer_base, 0x800971F8u);
                EXPECT_EQ(c.widescreen_bg2d_ring_base, 0x800A21B8u);
                EXPECT_EQ(c.widescreen_bg2d_map_size_addr, 0x800CD338u);
                EXPECT_EQ(c.widescreen_bg2d_layer_stride_addr, 0x8008EC10u);
                EXPECT_EQ(c.widescreen_bg2d_layer_count, 3u);
                EXPECT_EQ(c.widescreen_bg2d_layer_struct_stride, 84u);
                EXPECT_EQ(c.widescreen_bg2d_packet_cap, 1000u);
            }),
        fails("bg2d_ring_cols_48", "[widescreen.bg2d]\nring_cols = 48\n",
            "widescreen.bg2d.ring_cols must be a power of two"),
        fails("bg2d_ring_cols_0", "[widescreen.bg2d]\nring_cols = 0\n",
            "widescreen.bg2d.ring_cols must be a positive 32-bit integer"),
        fails("bg2d_packet_cap_2_32", "[widescreen.bg2d]\npacket_cap = 4294967296\n",
            "widescreen.bg2d.packet_cap must be a positive 32-bit integer"),
        // The counts are all read before the ring is checked.
        fails("bg2d_count_before_power", "[widescreen.bg2d]\nring_cols = 48\nlayer_count = -1\n",
            "widescreen.bg2d.layer_count must be a positive 32-bit integer"),
        fails("bg2d_site_bad", "[widescreen.bg2d]\ncap_site = \"\"\n",
            "config field 'widescreen.bg2d.cap_site': expected hex string, got '' (stoul: no conversion)"),
        lib_error("bg2d_count_wrong_type", "[widescreen.bg2d]\nlayer_count = \"3\"\n", "bad_cast to integer"),
    };
    return table;
}

// Rows for [widescreen.cull] and its masked_reject, keep, scale and angle tables. The tables
// differ on alignment: masked_reject and angle refuse an address that is not a multiple of 4,
// while keep and scale take 0x80080102 and 0x80080301. A duplicate is refused within each of the
// four tables even if only the segment bits differ, but the same address may appear in several
// tables at once, as 0x80080100 does in cull_every_key.
const std::vector<Row>& cull_rows()
{
    // The order of checks differs between tables and is fixed by rows with two mistakes. In
    // keep_shape_before_result, the wrong instruction is reported and not the result of 2. In
    // scale_half_extent_1025 it is the other way round: slti is wrong for that table too, but
    // half_extent is reported first. The immediates -1 and 1024 lie just outside the angle range
    // of 1 to 1023 on either side, zero aside.
    static const std::vector<Row> table = {
        ok("cull_every_key",
            "[widescreen.cull]\n" + cull_lists_text()
                + "clip_edge_width = 1024\nguard_pixels = 256\nactivation_guard_pixels = 0\n"
                  "screen_w_imms = [\"0x150\", \"0x140\"]\nscreen_h_imms = []\nauto_screen_x = true\n"
                  "auto_backdrop = true\n"
                  "[[widescreen.cull.masked_reject]]\naddress = \"0x80080000\"\nexpected = \"@{bne $3, $zero, 0b}\"\n"
                  "reject_mask = \"0x8000\"\n"
                  // The same instruction may stand in keep, scale and angle; keep and scale take any address.
                  "[[widescreen.cull.keep]]\naddress = \"0x80080100\"\nexpected = \"@{slti $2, $3, 320}\"\nresult = 1\n"
                  "[[widescreen.cull.keep]]\naddress = \"0x80080102\"\nexpected = \"@{sltiu $2, $3, 320}\"\n"
                  "result = 0\n"
                  "[[widescreen.cull.keep]]\naddress = \"0x80080200\"\nexpected = \"@{sltu $2, $3, $4 / sa=5}\"\n"
                  "result = 0\n"
                  "[[widescreen.cull.scale]]\naddress = \"0x80080100\"\nexpected = \"@{sltu $2, $3, $4}\"\n"
                  "operand = \"rt\"\nhalf_extent = 1024\n"
                  "[[widescreen.cull.scale]]\naddress = \"0x80080301\"\nexpected = \"@{slt $2, $3, $4 / sa=1}\"\n"
                  "operand = \"rs\"\nhalf_extent = 1\n"
                  "[[widescreen.cull.angle]]\naddress = \"0x80080100\"\nexpected = \"@{addi $zero, $zero, 1}\"\n"
                  "[[widescreen.cull.angle]]\naddress = \"0x80080400\"\nexpected = \"@{addiu $31, $zero, 1023}\"\n",
            [](const GameConfig& c) {
                // Starts from the address cull_lists_text starts from. The loop then moves on by 4
                // for each list, so a list matches only if its key was stored in its own member
                // and holds exactly one site.
                uint32_t site = 0x80070000;
                for (const auto& [key, member] : cull_lists()) {
                    EXPECT_EQ(c.*member, U32s { site }) << key;
                    site += 4;
                }
                // 1024 is the top of the range. The widths 1, 0 and 1025 have rows of their own
                // further down.
                EXPECT_EQ(c.widescreen_cull_clip_edge_width, 1024u);
                EXPECT_EQ(c.widescreen_cull_guard_pixels, 256u);
                // Zero is also the default, so this check shows that a written 0 is accepted,
                // while guard_pixels shows the upper end with 256.
                EXPECT_EQ(c.widescreen_cull_activation_guard_pixels, 0u);
                // The larger value, 0x150, is written first and must stay first. The written list
                // takes the place of the default pair and is not added to it.
                EXPECT_EQ(c.widescreen_cull_screen_w_imms, (U32s { 0x150, 0x140 }));
                // An empty array counts as a value: it clears the default pair 224 and 241.
                // Treating empty as absent would bring the pair back and fail here.
                EXPECT_TRUE(c.widescreen_cull_screen_h_imms.empty());
                EXPECT_TRUE(c.widescreen_cull_auto_screen_x && c.widescreen_cull_auto_backdrop);
                // The instruction compares $3 with $zero, the one form this table takes: BNE with
                // a real register against $zero. The mask is written as a hex string and must not
                // be zero.
                EXPECT_EQ(c.widescreen_cull_masked_reject,
                    (std::vector<WidescreenMaskedRejectSite> { { 0x80080000, word("bne $3, $zero, 0b"), 0x8000 } }));
                // Three of the four accepted comparisons appear here, and keep_kseg_duplicate uses
                // the fourth, slt, in its second entry. The third word has its shift-amount field
                // set to 5 and is still accepted, which an aspect-cone site would not allow for
                // slt. The last field is the result, and only 0 and 1 are valid.
                EXPECT_EQ(c.widescreen_cull_keep,
                    (std::vector<WidescreenCullKeepSite> { { 0x80080100, word("slti $2, $3, 320"), 1 },
                        { 0x80080102, word("sltiu $2, $3, 320"), 0 },
                        { 0x80080200, word("sltu $2, $3, $4 / sa=5"), 0 } }));
                // The third field is the operand word turned into a number: "rt" gives 1 and "rs"
                // gives 0. The half extents 1024 and 1 are the two ends of the accepted range. As
                // with keep, a set shift-amount field does not stop a word from matching.
                EXPECT_EQ(c.widescreen_cull_scale,
                    (std::vector<WidescreenCullScaleSite> { { 0x80080100, word("sltu $2, $3, $4"), 1, 1024 },
                        { 0x80080301, word("slt $2, $3, $4 / sa=1"), 0, 1 } }));
                // The immediates 1 and 1023 are the two ends of the accepted range, one with ADDI
                // and one with ADDIU. The target register is not restricted: $zero passes in the
                // first entry and $31 in the second, while the source must be $zero.
                EXPECT_EQ(c.widescreen_cull_angle,
                    (std::vector<WidescreenAngleSite> { { 0x80080100, word("addi $zero, $zero, 1") },
                        { 0x80080400, word("addiu $31, $zero, 1023") } }));
            }),
        lib_error("cull_list_not_array", "[widescreen.cull]\nbias_sites = \"0x80070000\"\n", "bad_cast to array"),
        fails("cull_list_bad_entry", "[widescreen.cull]\nnegsub_sites = [\"12G\"]\n",
            "config field 'widescreen.cull.negsub_sites': expected hex string, got '12G' (trailing characters "
            "after the digits)"),
        ok("cull_clip_edge_width_1", "[widescreen.cull]\nclip_edge_width = 1\n",
            [](const GameConfig& c) { EXPECT_EQ(c.widescreen_cull_clip_edge_width, 1u); }),
        fails("cull_clip_edge_width_0", "[widescreen.cull]\nclip_edge_width = 0\n",
            "{path}: [widescreen.cull] clip_edge_width must be 1..1024"),
        fails("cull_clip_edge_width_1025", "[widescreen.cull]\nclip_edge_width = 1025\n",
            "{path}: [widescreen.cull] clip_edge_width must be 1..1024"),
        ok("cull_w_imms_empty", "[widescreen.cull]\nscreen_w_imms = []\n",
            [](const GameConfig& c) {
                // The two lists are set separately: clearing the width list leaves the height list
                // at its default.
                EXPECT_TRUE(c.widescreen_cull_screen_w_imms.empty());
                EXPECT_EQ(c.widescreen_cull_screen_h_imms, (U32s { 224, 241 }));
            }),
        fails("cull_guard_257", "[widescreen.cull]\nguard_pixels = 257\n",
            "{path}: [widescreen.cull] guard_pixels must be in [0, 256]"),
        fails("cull_activation_guard_negative", "[widescreen.cull]\nactivation_guard_pixels = -1\n",
            "{path}: [widescreen.cull] activation_guard_pixels must be in [0, 256]"),
        lib_error("cull_flag_wrong_type", "[widescreen.cull]\nauto_backdrop = 1\n", "bad_cast to boolean"),

        // [[widescreen.cull.masked_reject]]
        fails("mr_zero_zero",
            "[[widescreen.cull.masked_reject]]\naddress = \"0x80080000\"\nexpected = \"@{bne $zero, $zero, 0b}\"\n"
            "reject_mask = \"1\"\n",
            "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"),
        fails("mr_two_registers",
            "[[widescreen.cull.masked_reject]]\naddress = \"0x80080000\"\nexpected = \"@{bne $3, $4, 0b}\"\n"
            "reject_mask = \"1\"\n",
            "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"),
        fails("mr_beq",
            "[[widescreen.cull.masked_reject]]\naddress = \"0x80080000\"\nexpected = \"@{beq $3, $zero, 0b}\"\n"
            "reject_mask = \"1\"\n",
            "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"),
        fails("mr_unaligned",
            "[[widescreen.cull.masked_reject]]\naddress = \"0x80080002\"\nexpected = \"@{bne $3, $zero, 0b}\"\n"
            "reject_mask = \"1\"\n",
            "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"),
        fails("mr_zero_mask",
            "[[widescreen.cull.masked_reject]]\naddress = \"0x80080000\"\nexpected = \"@{bne $3, $zero, 0b}\"\n"
            "reject_mask = \"0\"\n",
            "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"),
        fails("mr_kseg_duplicate",
            "[[widescreen.cull.masked_reject]]\naddress = \"0x80080000\"\nexpected = \"@{bne $3, $zero, 0b}\"\n"
            "reject_mask = \"1\"\n"
            "[[widescreen.cull.masked_reject]]\naddress = \"0xA0080000\"\nexpected = \"@{bne $4, $zero, 0b}\"\n"
            "reject_mask = \"2\"\n",
            "duplicate masked_reject address"),
        lib_error("mr_missing_mask",
            "[[widescreen.cull.masked_reject]]\naddress = \"0x80080000\"\nexpected = \"@{bne $3, $zero, 0b}\"\n",
            "key \"reject_mask\" not found"),
        ok("mr_256", "[widescreen]\n" + masked_rejects(256),
            [](const GameConfig& c) { EXPECT_EQ(c.widescreen_cull_masked_reject.size(), 256u); }),
        fails("mr_257", "[widescreen]\n" + masked_rejects(257), "masked_reject supports at most 256 sites"),

        // [[widescreen.cull.keep]]
        fails("keep_result_2",
            "[[widescreen.cull.keep]]\naddress = \"0x80080100\"\nexpected = \"@{slti $2, $3, 320}\"\nresult = 2\n",
            "{path}: [[widescreen.cull.keep]] result must be 0 or 1"),
        fails("keep_shape_before_result",
            "[[widescreen.cull.keep]]\naddress = \"0x80080100\"\nexpected = \"@{addiu $2, $3, 320}\"\nresult = 2\n",
            "{path}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"),
        fails("keep_sub",
            "[[widescreen.cull.keep]]\naddress = \"0x80080100\"\nexpected = \"@{sub $2, $3, $4}\"\nresult = 0\n",
            "{path}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"),
        fails("keep_kseg_duplicate",
            "[[widescreen.cull.keep]]\naddress = \"0x80080100\"\nexpected = \"@{slti $2, $3, 320}\"\nresult = 0\n"
            "[[widescreen.cull.keep]]\naddress = \"0xA0080100\"\nexpected = \"@{slt $2, $3, $4}\"\nresult = 1\n",
            "{path}: duplicate [[widescreen.cull.keep]] address 0xA0080100"),
        lib_error("keep_result_wrong_type",
            "[[widescreen.cull.keep]]\naddress = \"0x80080100\"\nexpected = \"@{slti $2, $3, 320}\"\nresult = true\n",
            "bad_cast to integer"),

        // [[widescreen.cull.scale]]
        fails("scale_slti",
            "[[widescreen.cull.scale]]\naddress = \"0x80080100\"\nexpected = \"@{slti $2, $3, 320}\"\n"
            "operand = \"rs\"\nhalf_extent = 160\n",
            "{path}: [[widescreen.cull.scale]] expected must be SLT/SLTU"),
        // A capitalised operand fails before half_extent is read: here it is missing.
        fails("scale_operand_capital",
            "[[widescreen.cull.scale]]\naddress = \"0x80080100\"\nexpected = \"@{slt $2, $3, $4}\"\noperand = \"RS\"\n",
            "{path}: [[widescreen.cull.scale]] operand must be rs or rt"),
        fails("scale_half_extent_0",
            "[[widescreen.cull.scale]]\naddress = \"0x80080100\"\nexpected = \"@{slt $2, $3, $4}\"\n"
            "operand = \"rt\"\nhalf_extent = 0\n",
            "{path}: [[widescreen.cull.scale]] half_extent must be 1..1024"),
        fails("scale_half_extent_1025",
            "[[widescreen.cull.scale]]\naddress = \"0x80080100\"\nexpected = \"@{slti $2, $3, 1}\"\n"
            "operand = \"rt\"\nhalf_extent = 1025\n",
            "{path}: [[widescreen.cull.scale]] half_extent must be 1..1024"),
        fails("scale_duplicate",
            "[[widescreen.cull.scale]]\naddress = \"0x00080100\"\nexpected = \"@{slt $2, $3, $4}\"\n"
            "operand = \"rt\"\nhalf_extent = 16\n"
            "[[widescreen.cull.scale]]\naddress = \"0x80080100\"\nexpected = \"@{slt $2, $3, $4}\"\n"
            "operand = \"rs\"\nhalf_extent = 16\n",
            "{path}: duplicate [[widescreen.cull.scale]] address 0x80080100"),
        lib_error("scale_operand_wrong_type",
            "[[widescreen.cull.scale]]\naddress = \"0x80080100\"\nexpected = \"@{slt $2, $3, $4}\"\noperand = 0\n"
            "half_extent = 16\n",
            "bad_cast to string"),

        // [[widescreen.cull.angle]]
        fails("angle_minus_1",
            "[[widescreen.cull.angle]]\naddress = \"0x80080100\"\nexpected = \"@{addi $3, $zero, -1}\"\n",
            "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"),
        fails("angle_1024",
            "[[widescreen.cull.angle]]\naddress = \"0x80080100\"\nexpected = \"@{addiu $3, $zero, 1024}\"\n",
            "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"),
        fails("angle_rs", "[[widescreen.cull.angle]]\naddress = \"0x80080100\"\nexpected = \"@{addiu $3, $4, 100}\"\n",
            "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"),
        fails("angle_ori",
            "[[widescreen.cull.angle]]\naddress = \"0x80080100\"\nexpected = \"@{ori $3, $zero, 100}\"\n",
            "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"),
        fails("angle_unaligned",
            "[[widescreen.cull.angle]]\naddress = \"0x80080102\"\nexpected = \"@{addiu $3, $zero, 100}\"\n",
            "{path}: cull-angle address 0x80080102 is not instruction-aligned"),
        fails("angle_duplicate",
            "[[widescreen.cull.angle]]\naddress = \"0x80080100\"\nexpected = \"@{addiu $3, $zero, 100}\"\n"
            "[[widescreen.cull.angle]]\naddress = \"0x00080100\"\nexpected = \"@{addiu $3, $zero, 200}\"\n",
            "{path}: duplicate cull-angle address 0x00080100"),
    };
    return table;
}

// Rows for [widescreen.cull.aspect_cone] and its sites. Most start from the good table that cone()
// builds and change one key. Rows with two wrong keys fix the order of the checks:
// object_type_offset, registers, hysteresis and reserve, alignment of forward_addr, then the three
// arrays. For instance, 65536 as offset together with a y_reg of 32 gives the offset message.
const std::vector<Row>& aspect_cone_rows()
{
    // The queue arrays are checked for length before their strings are converted, so two "zz"
    // entries give the length message. After that, the queues are checked one at a time: in
    // cone_count_addr_odd, the second queue has both an odd address and a capacity of 0, and the
    // address is reported. The overlap test is on bits: masks 2 and 6 share bit 2, so they clash
    // although the numbers differ. Among site checks, a y_reg of 32 is reported before the
    // misaligned address 0x80040002.
    static const std::vector<Row> table = {
        ok("cone_every_key",
            cone({}, "")
                + cone_site(
                    "0x80040000", "@{slti $2, $3, 300}") // threshold from the immediate, registers from the table
                + cone_site("0x80040004", "@{slt $2, $3, $4}",
                    "cosine_threshold = 1023\nobject_reg = 0\nx_reg = 31\nz_reg = 1\ny_reg = 2\nqueue_guard = false\n")
                + cone_site("0x80040008", "@{slti $2, $3, 1}", "cosine_threshold = \"900\"\nqueue_guard = \"no\"\n"),
            [](const GameConfig& c) {
                // These are the values of the base table in cone(), which this row uses unchanged.
                EXPECT_EQ(c.widescreen_aspect_cone_forward_addr, 0x800F0000u);
                EXPECT_EQ(c.widescreen_aspect_cone_object_type_offset, 4u);
                EXPECT_EQ(c.widescreen_aspect_cone_object_reg, 16u);
                EXPECT_EQ(c.widescreen_aspect_cone_x_reg, 8u);
                EXPECT_EQ(c.widescreen_aspect_cone_z_reg, 9u);
                EXPECT_EQ(c.widescreen_aspect_cone_y_reg, 10u);
                EXPECT_EQ(c.widescreen_aspect_cone_hysteresis_pixels, 8u);
                EXPECT_EQ(c.widescreen_aspect_cone_queue_reserve, 2u);
                // The addresses lie 2 apart, so only halfword alignment is asked for, not word
                // alignment as for instruction addresses.
                EXPECT_EQ(c.widescreen_aspect_cone_queue_count_addrs,
                    (std::array<uint32_t, 3> { 0x800F1000, 0x800F1002, 0x800F1004 }));
                EXPECT_EQ(c.widescreen_aspect_cone_queue_capacities, (std::array<uint32_t, 3> { 32, 64, 16 }));
                EXPECT_EQ(c.widescreen_aspect_cone_queue_type_masks, (std::array<uint32_t, 3> { 1, 2, 4 }));
                // After the address and word come the threshold, then the object, x, z and y
                // registers, then the queue guard. The first site takes 300 from its own
                // immediate, 16, 8, 9 and 10 from the table, and a guard of true. The second
                // overrides them and reaches the limits 1023, 0 and 31. In the third, the
                // threshold "900" and the guard "no" are strings, so they are passed over: the
                // threshold comes from the immediate, 1, and the guard stays true.
                EXPECT_EQ(c.widescreen_aspect_cone_sites,
                    (std::vector<WidescreenAspectConeSite> {
                        { 0x80040000, word("slti $2, $3, 300"), 300, 16, 8, 9, 10, true },
                        { 0x80040004, word("slt $2, $3, $4"), 1023, 0, 31, 1, 2, false },
                        { 0x80040008, word("slti $2, $3, 1"), 1, 16, 8, 9, 10, true } }));
            }),
        ok("cone_fallbacks_and_empty_sites",
            cone({ { "hysteresis_pixels", "\"8\"" }, { "queue_reserve", nullptr }, { "sites", "[]" } }, ""),
            [](const GameConfig& c) {
                // The file holds "8" as a string, which is treated like an absent key and gives 0.
                // Registers are stricter: a string for object_reg is a type error, as
                // cone_register_wrong_type shows.
                EXPECT_EQ(c.widescreen_aspect_cone_hysteresis_pixels, 0u);
                EXPECT_EQ(c.widescreen_aspect_cone_queue_reserve, 0u);
                // A sites key holding an empty array is accepted, whereas a table with no sites
                // key fails in cone_no_sites. The rule is about the key being there, not about the
                // number of entries.
                EXPECT_TRUE(c.widescreen_aspect_cone_sites.empty());
                EXPECT_EQ(c.widescreen_aspect_cone_forward_addr, 0x800F0000u);
            }),
        lib_error("cone_forward_missing", cone({ { "forward_addr", nullptr } }), "key \"forward_addr\" not found"),
        lib_error("cone_register_missing", cone({ { "z_reg", nullptr } }), "key \"z_reg\" not found"),
        lib_error("cone_register_wrong_type", cone({ { "object_reg", "\"16\"" } }), "bad_cast to integer"),
        fails("cone_type_offset_65536", cone({ { "object_type_offset", "65536" }, { "y_reg", "32" } }),
            "{path}: [widescreen.cull.aspect_cone] object_type_offset must be in [0, 65535]"),
        // The table's y_reg fails before any site is read (the site's own y_reg is fine).
        fails("cone_table_y_reg_32",
            cone({ { "y_reg", "32" } }, cone_site("0x80040000", "@{slti $2, $3, 300}", "y_reg = 3\n")),
            "{path}: [widescreen.cull.aspect_cone] register indices must be in [0, 31]"),
        fails("cone_table_x_reg_negative", cone({ { "x_reg", "-1" } }),
            "{path}: [widescreen.cull.aspect_cone] register indices must be in [0, 31]"),
        fails("cone_hysteresis_257", cone({ { "hysteresis_pixels", "257" }, { "forward_addr", "\"0x800F0001\"" } }),
            "{path}: [widescreen.cull.aspect_cone] hysteresis_pixels and queue_reserve must be in [0, 256]"),
        fails("cone_reserve_negative", cone({ { "queue_reserve", "-1" } }),
            "{path}: [widescreen.cull.aspect_cone] hysteresis_pixels and queue_reserve must be in [0, 256]"),
        fails("cone_forward_odd", cone({ { "forward_addr", "\"0x800F0001\"" }, { "queue_count_addrs", nullptr } }),
            "{path}: [widescreen.cull.aspect_cone] forward_addr must be halfword-aligned"),
        fails("cone_count_addrs_two", cone({ { "queue_count_addrs", "[\"zz\", \"zz\"]" } }),
            "{path}: [widescreen.cull.aspect_cone] queue_count_addrs must contain exactly three values"),
        fails("cone_count_addrs_missing", cone({ { "queue_count_addrs", nullptr } }),
            "{path}: [widescreen.cull.aspect_cone] queue_count_addrs must contain exactly three values"),
        fails("cone_count_addr_bad", cone({ { "queue_count_addrs", "[\"0x800F1000\", \"x\", \"0x800F1004\"]" } }),
            "config field 'widescreen.cull.aspect_cone.queue_count_addrs': expected hex string, got 'x' (stoul: no "
            "conversion)"),
        fails("cone_capacities_four", cone({ { "queue_capacities", "[1, 2, 3, 4]" } }),
            "{path}: [widescreen.cull.aspect_cone] queue_capacities must contain exactly three values"),
        // A negative capacity fails before queue_type_masks is read (here it is missing).
        fails("cone_capacity_negative",
            cone({ { "queue_capacities", "[32, -1, 0]" }, { "queue_type_masks", nullptr } }),
            "{path}: [widescreen.cull.aspect_cone] queue_capacities values must be non-negative"),
        fails("cone_masks_missing", cone({ { "queue_type_masks", nullptr } }),
            "{path}: [widescreen.cull.aspect_cone] queue_type_masks must contain exactly three values"),
        fails("cone_count_addr_odd",
            cone({ { "queue_count_addrs", "[\"0x800F1000\", \"0x800F1003\", \"0x800F1004\"]" },
                { "queue_capacities", "[32, 0, 16]" } }),
            "{path}: [widescreen.cull.aspect_cone] queue_count_addrs values must be halfword-aligned"),
        fails("cone_capacity_0", cone({ { "queue_capacities", "[32, 0, 16]" } }),
            "{path}: [widescreen.cull.aspect_cone] queue_capacities values must be in [1, 32767]"),
        fails("cone_capacity_32768", cone({ { "queue_capacities", "[32768, 64, 16]" } }),
            "{path}: [widescreen.cull.aspect_cone] queue_capacities values must be in [1, 32767]"),
        fails("cone_reserve_equals_capacity", cone({ { "queue_reserve", "16" } }),
            "{path}: [widescreen.cull.aspect_cone] queue_reserve must be smaller than every queue capacity"),
        ok("cone_reserve_below_capacity", cone({ { "queue_reserve", "15" } }),
            [](const GameConfig& c) { EXPECT_EQ(c.widescreen_aspect_cone_queue_reserve, 15u); }),
        // 1 and 3 overlap after queue 1, before queue 2's capacity of 0 is looked at.
        fails("cone_masks_overlap_1_3",
            cone({ { "queue_type_masks", "[\"1\", \"3\", \"4\"]" }, { "queue_capacities", "[32, 64, 0]" } }),
            "{path}: [widescreen.cull.aspect_cone] queue_type_masks must not overlap"),
        fails("cone_masks_overlap_third", cone({ { "queue_type_masks", "[\"1\", \"2\", \"6\"]" } }),
            "{path}: [widescreen.cull.aspect_cone] queue_type_masks must not overlap"),
        // Sites come only after every table-level check has passed.
        fails("cone_no_sites_after_table_checks", cone({ { "queue_reserve", "16" } }, ""),
            "{path}: [widescreen.cull.aspect_cone] queue_reserve must be smaller than every queue capacity"),
        fails("cone_no_sites", cone({}, ""),
            "{path}: [widescreen.cull.aspect_cone] requires at least one [[...sites]] entry"),
        lib_error("cone_sites_not_array", cone({ { "sites", "1" } }, ""), "bad_cast to array"),
        fails("cone_site_sltiu", cone({}, cone_site("0x80040000", "@{sltiu $2, $3, 300}")),
            "{path}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT"),
        fails("cone_site_sltu", cone({}, cone_site("0x80040000", "@{sltu $2, $3, $4}", "cosine_threshold = 5\n")),
            "{path}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT"),
        fails("cone_site_slt_shift",
            cone({}, cone_site("0x80040000", "@{slt $2, $3, $4 / sa=1}", "cosine_threshold = 5\n")),
            "{path}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT"),
        fails("cone_site_slt_without_threshold", cone({}, cone_site("0x80040000", "@{slt $2, $3, $4}")),
            "{path}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required "
            "for SLT)"),
        fails("cone_site_slti_0x8000", cone({}, cone_site("0x80040000", "@{slti $2, $3, -32768}")),
            "{path}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required "
            "for SLT)"),
        fails("cone_site_threshold_1024",
            cone({}, cone_site("0x80040000", "@{slti $2, $3, 300}", "cosine_threshold = 1024\n")),
            "{path}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required "
            "for SLT)"),
        fails("cone_site_y_reg_32", cone({}, cone_site("0x80040002", "@{slti $2, $3, 300}", "y_reg = 32\n")),
            "{path}: [[widescreen.cull.aspect_cone.sites]] y_reg must be in [0, 31]"),
        fails("cone_site_object_reg_negative",
            cone({}, cone_site("0x80040000", "@{slti $2, $3, 300}", "object_reg = -1\n")),
            "{path}: [[widescreen.cull.aspect_cone.sites]] object_reg must be in [0, 31]"),
        lib_error("cone_site_x_reg_string", cone({}, cone_site("0x80040000", "@{slti $2, $3, 300}", "x_reg = \"8\"\n")),
            "bad_cast to integer"),
        fails("cone_site_unaligned", cone({}, cone_site("0x80040002", "@{slti $2, $3, 300}")),
            "{path}: aspect-cone address 0x80040002 is not instruction-aligned"),
        fails("cone_site_kseg_duplicate",
            cone({}, cone_site("0x80040000", "@{slti $2, $3, 300}") + cone_site("0xA0040000", "@{slti $2, $3, 200}")),
            "{path}: duplicate aspect-cone address 0xA0040000"),
    };
    return table;
}

// Rows for [[draw_distance.clamp]]. An entry needs an aligned address, not used before once
// segment bits are ignored, a reg from 1 to 31, a max that fits a signed 32-bit integer, and an
// expected word that draw_distance_clamp_reads would accept for that reg.
const std::vector<Row>& draw_distance_rows()
{
    // The refused instructions show what reading means here. In addiu $4, $2, 100 register 4 is
    // only written, so it fails. In lw $2, 0($4) register 4 is read as the base address, but a
    // load is not an ALU instruction, so it fails as well. dd_reg_0 names $zero, which the
    // instruction does use, and is still refused by the range on reg.
    static const std::vector<Row> table = {
        ok("dd_every",
            clamp("0x80050000", "@{addiu $2, $4, 100}", "4", "-1") + clamp("0x00050004", "@{sll $2, $31, 2}", "31")
                + clamp("0xA0050008", "@{sltu $2, $3, $1}", "1", "2147483647")
                + clamp("0x8005000C", "@{srav $2, $5, $6}", "6", "-2147483648"),
            [](const GameConfig& c) {
                // The register is read in a different place each time: $4 is the source of addiu,
                // $31 the value shifted by sll, $1 the second operand of sltu, and $6 the shift
                // amount of srav. The limits cover both ends of the signed range. The lowest one
                // is spelled -2147483647 - 1 because C++ has no negative literals, and 2147483648
                // by itself does not fit a 32-bit int. The second site has the default max of
                // clamp(), 1000.
                EXPECT_EQ(c.draw_distance_clamps,
                    (std::vector<DrawDistanceClampSite> { { 0x80050000, word("addiu $2, $4, 100"), 4, -1 },
                        { 0x00050004, word("sll $2, $31, 2"), 31, 1000 },
                        { 0xA0050008, word("sltu $2, $3, $1"), 1, 2147483647 },
                        { 0x8005000C, word("srav $2, $5, $6"), 6, -2147483647 - 1 } }));
            }),
        ok("dd_without_clamp_key", "[draw_distance]\nother = 1\n",
            [](const GameConfig& c) { EXPECT_TRUE(c.draw_distance_clamps.empty()); }),
        lib_error("dd_not_a_table", "draw_distance = 5\n", "bad_cast to table"),
        lib_error("dd_clamp_not_array", "[draw_distance]\nclamp = 5\n", "bad_cast to array"),
        lib_error(
            "dd_max_wrong_type", clamp("0x80050000", "@{addiu $2, $4, 100}", "4", "\"5\""), "bad_cast to integer"),
        lib_error("dd_reg_missing",
            "[[draw_distance.clamp]]\naddress = \"0x80050000\"\nexpected = \"@{addiu $2, $4, 100}\"\nmax = 1\n",
            "key \"reg\" not found"),
        fails("dd_reg_0", clamp("0x80050000", "@{addiu $2, $zero, 100}", "0"),
            "{path}: draw-distance clamp at 0x80050000: reg must be 1..31"),
        fails("dd_reg_32", clamp("0x80050000", "@{addiu $2, $4, 100}", "32"),
            "{path}: draw-distance clamp at 0x80050000: reg must be 1..31"),
        fails("dd_max_2_31", clamp("0x80050000", "@{addiu $2, $4, 100}", "4", "2147483648"),
            "{path}: draw-distance clamp at 0x80050000: max is not a signed 32-bit value"),
        fails("dd_max_below", clamp("0x80050000", "@{addiu $2, $4, 100}", "4", "-2147483649"),
            "{path}: draw-distance clamp at 0x80050000: max is not a signed 32-bit value"),
        fails("dd_addiu_rt_alone", clamp("0x80050000", "@{addiu $4, $2, 100}", "4"),
            "{path}: draw-distance clamp at 0x80050000: expected 0x" + fmt_word("addiu $4, $2, 100")
                + " must be an ALU instruction that reads reg 4"),
        fails("dd_lw", clamp("0x80050000", "@{lw $2, 0($4)}", "4"),
            "{path}: draw-distance clamp at 0x80050000: expected 0x" + fmt_word("lw $2, 0($4)")
                + " must be an ALU instruction that reads reg 4"),
        // A misaligned repeat fails for its alignment; an aligned repeat as a duplicate before reg is looked at.
        fails("dd_unaligned_repeat",
            clamp("0x80050000", "@{addiu $2, $4, 100}", "4") + clamp("0x80050002", "@{addiu $2, $4, 100}", "4"),
            "{path}: draw-distance clamp address 0x80050002 is not instruction-aligned"),
        fails("dd_kseg_duplicate",
            clamp("0x80050000", "@{addiu $2, $4, 100}", "4") + clamp("0xA0050000", "@{addiu $2, $4, 100}", "0"),
            "{path}: duplicate draw-distance clamp address 0xA0050000"),
    };
    return table;
}

} // namespace

// Each of these tests hands one table to run_rows. A new row needs only an entry in its table; a
// new table needs a test of its own here, or it is never run.
TEST(GameConfigWidescreen, TopLevelBg2dBackdropDome) { run_rows(widescreen_rows()); }
TEST(GameConfigWidescreen, CullTables) { run_rows(cull_rows()); }
TEST(GameConfigWidescreen, AspectCone) { run_rows(aspect_cone_rows()); }
TEST(GameConfigDrawDistance, Clamps) { run_rows(draw_distance_rows()); }

// The widescreen and draw-distance members stand in their runs, between the members of the
// other tables, in this order; draw_distance_clamps is the last member of all.
TEST(GameConfigWidescreen, MemberOrder)
{
    // One real object is needed to measure from, since the offsets are differences between
    // addresses inside it. The values of its members do not matter here.
    const GameConfig c;
    // Gives the distance in bytes from the start of the object to a member. The parameter must
    // stay a reference: taken by value, it would be the address of a copy and not a place inside
    // c. Working from addresses also avoids offsetof, which the language guarantees only for
    // standard-layout types.
    const auto at = [&](const auto& member) {
        return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&c);
    };
// Pairs the member's spelling with its offset, so a failure can print the name and the list cannot
// name one member while measuring another. The macro is undefined right after the list, which
// keeps its short name from leaking further.
#define MEMBER(m)                                                                                                      \
    {                                                                                                                  \
#m, at(c.m)                                                                                                    \
    }
    // The expected layout, top to bottom. To move a member in GameConfig, move its line here as
    // well. Members of other tables, such as data_shard_funcs and offer_vulkan, are listed where
    // they separate two widescreen runs. A member that is not listed goes unnoticed between two
    // listed ones, because only the order is compared and not the distance. Layout order is not
    // the order of the keys: widescreen_adaptive_view stands before widescreen_offer_ultrawide,
    // and widescreen_bg2d_init_func before widescreen_bg2d_packet_cap.
    const std::vector<std::pair<const char*, ptrdiff_t>> order = {
        MEMBER(patches),
        MEMBER(runtime),
        MEMBER(widescreen_sprite_tag_funcs),
        MEMBER(widescreen_sprite_anchor_addr),
        MEMBER(widescreen_hud_sprt_squash),
        MEMBER(widescreen_auto_ui_squash),
        MEMBER(widescreen_auto_ui_in_place),
        MEMBER(widescreen_auto_ui_proportional),
        MEMBER(data_shard_funcs),
        MEMBER(load_charge_batch_funcs),
        MEMBER(vsync_query_func),
        MEMBER(vsync_query_event_horizon_any),
        MEMBER(widescreen_cull_bias_sites),
        MEMBER(widescreen_cull_bias_lower_sites),
        MEMBER(widescreen_cull_range_sites),
        MEMBER(widescreen_cull_a1_sites),
        MEMBER(widescreen_cull_screen_x_sites),
        MEMBER(widescreen_cull_slti_sites),
        MEMBER(widescreen_cull_slti_lower_sites),
        MEMBER(widescreen_cull_bltz_sites),
        MEMBER(widescreen_cull_negsub_sites),
        MEMBER(widescreen_cull_vxrange_sites),
        MEMBER(widescreen_cull_depth_sites),
        MEMBER(widescreen_cull_plane_nx_sites),
        MEMBER(widescreen_cull_xclip_load_sites),
        MEMBER(widescreen_cull_nclip_keep_sites),
        MEMBER(widescreen_cull_nclip_exact_sites),
        MEMBER(widescreen_cull_branch_keep_sites),
        MEMBER(widescreen_cull_keep),
        MEMBER(widescreen_cull_scale),
        MEMBER(widescreen_cull_angle),
        MEMBER(widescreen_aspect_cone_sites),
        MEMBER(widescreen_aspect_cone_forward_addr),
        MEMBER(widescreen_aspect_cone_object_type_offset),
        MEMBER(widescreen_aspect_cone_object_reg),
        MEMBER(widescreen_aspect_cone_x_reg),
        MEMBER(widescreen_aspect_cone_z_reg),
        MEMBER(widescreen_aspect_cone_y_reg),
        MEMBER(widescreen_aspect_cone_hysteresis_pixels),
        MEMBER(widescreen_aspect_cone_queue_reserve),
        MEMBER(widescreen_aspect_cone_queue_count_addrs),
        MEMBER(widescreen_aspect_cone_queue_capacities),
        MEMBER(widescreen_aspect_cone_queue_type_masks),
        MEMBER(widescreen_cull_guard_pixels),
        MEMBER(widescreen_cull_activation_guard_pixels),
        MEMBER(widescreen_cull_screen_w_imms),
        MEMBER(widescreen_cull_screen_h_imms),
        MEMBER(widescreen_backdrop_x_sites),
        MEMBER(widescreen_backdrop_unsquash_funcs),
        MEMBER(widescreen_dome_call_sites),
        MEMBER(widescreen_cull_auto_screen_x),
        MEMBER(widescreen_cull_auto_backdrop),
        MEMBER(widescreen_full_2d),
        MEMBER(widescreen_gte_game_mode),
        MEMBER(widescreen_precise_nclip),
        MEMBER(widescreen_gameplay_state_addr),
        MEMBER(widescreen_gameplay_state_values),
        MEMBER(widescreen_native_wide),
        MEMBER(widescreen_nw_hud_corners),
        MEMBER(widescreen_nw_left_hud_packet_lo),
        MEMBER(widescreen_nw_left_hud_packet_hi),
        MEMBER(widescreen_nw_backdrop),
        MEMBER(widescreen_clear_reveal),
        MEMBER(widescreen_nw_flat_backdrop),
        MEMBER(widescreen_nw_phase_backdrop),
        MEMBER(widescreen_nw_textured_edges),
        MEMBER(widescreen_nw_textured_edge_scale),
        MEMBER(widescreen_nw_full_mirror),
        MEMBER(widescreen_signed_x_bound),
        MEMBER(widescreen_offer),
        MEMBER(offer_vulkan),
        MEMBER(widescreen_adaptive_view),
        MEMBER(widescreen_offer_ultrawide),
        MEMBER(widescreen_bg2d_count_site),
        MEMBER(widescreen_bg2d_startcol_site),
        MEMBER(widescreen_bg2d_startx_site),
        MEMBER(widescreen_bg2d_stream_left_site),
        MEMBER(widescreen_bg2d_stream_right_site),
        MEMBER(widescreen_bg2d_bufbase_site),
        MEMBER(widescreen_bg2d_cap_site),
        MEMBER(widescreen_bg2d_layer_base),
        MEMBER(widescreen_bg2d_ring_base),
        MEMBER(widescreen_bg2d_map_size_addr),
        MEMBER(widescreen_bg2d_layer_stride_addr),
        MEMBER(widescreen_bg2d_ring_cols),
        MEMBER(widescreen_bg2d_layer_count),
        MEMBER(widescreen_bg2d_layer_struct_stride),
        MEMBER(widescreen_bg2d_init_func),
        MEMBER(widescreen_bg2d_packet_cap),
        MEMBER(widescreen_cull_bgez_sites),
        MEMBER(widescreen_cull_clip_edge_x_load_sites),
        MEMBER(widescreen_cull_clip_edge_width),
        MEMBER(widescreen_cull_masked_reject),
        MEMBER(draw_distance_clamps),
    };
#undef MEMBER
    // Starts at 1 because each entry is compared with the one before it. Neighbours in strictly
    // rising order mean that the whole list is in order, and the message names the pair that is
    // not.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1].second, order[i].second) << order[i - 1].first << " before " << order[i].first;
    // The bytes after the last member may only be padding, which is always less than the alignment
    // of the struct. With an alignment of 8 and the vector ending on a multiple of 8, nothing is
    // left over. Even a single bool added after it would round the size up by 8, and 8 < 8 is
    // false, so the test fails.
    EXPECT_LT(sizeof(GameConfig) - (order.back().second + sizeof(c.draw_distance_clamps)), alignof(GameConfig))
        << "draw_distance_clamps is the last member";
}

// Which instruction words read a register, on words from the assembler.
TEST(GameConfigDrawDistance, ClampReads)
{
    // Each case is a line for the assembler, a register, and whether the word counts as reading
    // it. The first three show that register 0 gives false even when the instruction names $zero,
    // and that 32, which is no register, gives false too. Many forms appear twice, with $4 once as
    // a source and once as the destination, to tell the fields apart. The divisions name $zero as
    // destination because the GNU assembler then emits the bare instruction and not a longer
    // sequence with checks.
    const struct {
        const char* line;
        uint32_t reg;
        bool reads;
    } cases[] = {
        { "addiu $2, $4, 1", 0, false },
        { "addiu $2, $4, 1", 32, false },
        { "addiu $2, $zero, 1", 0, false },
        // Immediate ALU forms read rs only.
        { "addi $2, $4, 1", 4, true },
        { "addi $4, $2, 1", 4, false },
        { "addiu $2, $4, -1", 4, true },
        { "addiu $4, $2, 1", 4, false },
        { "slti $2, $4, 1", 4, true },
        { "slti $4, $2, 1", 4, false },
        { "sltiu $2, $31, 1", 31, true },
        { "andi $2, $4, 1", 4, true },
        { "andi $4, $2, 1", 4, false },
        { "ori $2, $1, 1", 1, true },
        { "xori $2, $4, 1", 4, true },
        { "xori $4, $2, 1", 4, false },
        { "lui $4, 1", 4, false },
        // Constant shifts read rt; the variable ones rt and rs.
        { "sll $2, $4, 3", 4, true },
        { "sll $4, $2, 3", 4, false },
        { "srl $2, $4, 3", 4, true },
        { "sra $2, $4, 3", 4, true },
        { "sra $4, $2, 3", 4, false },
        { "sllv $2, $4, $5", 4, true },
        { "sllv $2, $5, $4", 4, true },
        { "sllv $4, $5, $6", 4, false },
        { "srlv $2, $5, $4", 4, true },
        { "srav $2, $4, $5", 4, true },
        { "srav $4, $5, $6", 4, false },
        // The register ALU group reads rs and rt, never rd.
        { "add $2, $4, $5", 4, true },
        { "addu $2, $5, $4", 4, true },
        { "sub $4, $5, $6", 4, false },
        { "subu $2, $4, $5", 4, true },
        { "and $2, $5, $4", 4, true },
        { "or $2, $4, $5", 4, true },
        { "xor $2, $5, $4", 4, true },
        { "nor $4, $5, $6", 4, false },
        { "nor $2, $5, $4", 4, true },
        { "slt $2, $4, $5", 4, true },
        { "slt $4, $5, $6", 4, false },
        { "sltu $2, $5, $4", 4, true },
        // Everything else.
        { "mult $4, $5", 4, false },
        { "multu $5, $4", 4, false },
        { "div $zero, $4, $5", 4, false },
        { "divu $zero, $5, $4", 4, false },
        { "mfhi $4", 4, false },
        { "mtlo $4", 4, false },
        { "jr $4", 4, false },
        { "jalr $2, $4", 4, false },
        { "lw $2, 0($4)", 4, false },
        { "lb $4, 0($2)", 4, false },
        { "sw $4, 0($2)", 4, false },
        { "sh $2, 0($4)", 4, false },
        { "beq $4, $5, 0b", 4, false },
        { "bne $5, $4, 0b", 4, false },
        { "blez $4, 0b", 4, false },
        { "bgtz $4, 0b", 4, false },
        { "bltz $4, 0b", 4, false },
        { "bgez $4, 0b", 4, false },
    };
    // The lines are collected first so that they can be assembled in one call. They keep the order
    // of the cases, which is what lets the loop below match words to cases by index.
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back(c.line);
    const std::vector<uint32_t> words = gnu_as_words(lines);
    // ASSERT and not EXPECT, because the loop uses the word's index to look into cases. If a line
    // gave more than one word, the later words would be matched with the wrong case and the index
    // could run past the end, so the test has to stop here.
    ASSERT_EQ(words.size(), lines.size());
    // The message shows the source line, the assembled word and the register, since the word alone
    // would not tell which case failed.
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(draw_distance_clamp_reads(words[i], cases[i].reg), cases[i].reads)
            << cases[i].line << " (" << fmt::format("0x{:08X}", words[i]) << "), reg " << cases[i].reg;

    // SPECIAL functions 0x28 and 0x29 name no instruction: an ADD's word with its function
    // field changed reads nothing.
    const uint32_t add = gnu_as_words({ "add $2, $4, $4" }).at(0);
    // The mask clears the low six bits, which hold the function field, and the new function is put
    // in their place. For ADD that field is 0x20, so only its value changes while both source
    // fields still name register 4. A check that looked at the register fields without testing the
    // function would return true here.
    for (uint32_t function : { 0x28u, 0x29u })
        EXPECT_FALSE(draw_distance_clamp_reads((add & ~0x3Fu) | function, 4)) << function;
    // The control for the loop above: the unchanged ADD does read register 4. Without this, the
    // two false results could come from a badly built word and not from the function field.
    EXPECT_TRUE(draw_distance_clamp_reads(add, 4));
}
