// The codegen configuration hash: its FNV-1a byte step against the published 32-bit test
// vectors; agreement with a Python model (codegen_hash_model.py, tomllib and the feeding
// order) on loaded fixture files; and the properties of the value: what a reordering, a
// repeat or a change of segment does to it, and which sections count only when used.
#include "runtime/config/codegen_config_hash.h"
#include "runtime/config/config_hash.h"

#include "tests/config/game_config_rows.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace CorvaneV4;
using config_rows::Row;

// Pins the value of overlay_codegen_config_hash, whose single step, ConfigHash::byte, is checked
// first by itself. Fixture texts then go down two paths, through load_game_config and the hash
// here and through one run of the Python model, and both must give the same value. The remaining
// tests build GameConfig records in memory and compare the value of a record with that of a
// changed copy: EXPECT_EQ says that the change must not matter, EXPECT_NE that it must. A change
// to the feeding order has to be made in the model too, or the fixtures disagree.
TEST(CodegenConfigHash, FnvByteStepMatchesPublishedVectors)
{
    // The empty text feeds no byte, so its hash is the start value itself. For "a" the step XORs
    // 0x61 into 0x811C9DC5, giving 0x811C9DA4, and multiplies by the FNV prime modulo 2^32 to
    // reach 0xE40C292C.
    const struct {
        const char* text;
        uint32_t hash;
    } vectors[] = { { "", 0x811C9DC5u }, { "a", 0xE40C292Cu }, { "foobar", 0xBF9CF968u } };
    for (const auto& v : vectors) {
        ConfigHash h(0x811C9DC5u); // the standard offset basis
        // The loop stops at the terminating NUL without feeding it; even a zero byte would
        // multiply the state once more and miss the published value.
        for (const char* c = v.text; *c; ++c)
            h.byte(uint8_t(*c));
        EXPECT_EQ(h.value(), v.hash) << '"' << v.text << '"';
    }
}

// Every section of the hash in use, lists and records out of order and with repeats.
const char* const k_full = R"(
[netplay]
local_viewport = "vertical_split"
local_viewport_renderer = "projection"
local_viewport_width_sites = ["0x80012344", "0x00012340"]

[recompiler]
seeds = "seeds.txt"
mod_function_entry_funcs = ["0x80020100", "0x80020000", "0x80020100"]
mod_instruction_sites = ["0x80010004", "0x80010000"]
load_charge_batch = true
load_charge_batch_funcs = ["0x80030004", "0x80030000", "0x80030004"]

[[recompiler.patch]]
id = "b"
address = "0x00010010"
expected = "0x1"
replacement = "0x2"
note = "second"
[[recompiler.patch]]
id = "a"
address = "0x8001000C"
expected = "0x3"
replacement = "0x4"

[widescreen]
sprite_tag_funcs = ["0x80040004", "0x80040000"]
sprite_anchor_addr = "0x800F0000"

[[widescreen.signed_x_bound]]
address = "0xA0012340"
expected = "@{addiu $3, $zero, 160}"
[[widescreen.signed_x_bound]]
address = "0x00012348"
expected = "@{lui $3, 0x140}"

[widescreen.cull]
bias_sites = ["0x80050008", "0x80050000", "0x80050008"]
bias_lower_sites = ["0x80050100"]
range_sites = ["0x80050200"]
a1_sites = ["0x80050300"]
screen_x_sites = ["0x80050400"]
slti_sites = ["0x80050500"]
slti_lower_sites = ["0x80050600"]
bltz_sites = ["0x80050700"]
negsub_sites = ["0x80050800"]
vxrange_sites = ["0x80050900"]
depth_sites = ["0x80050A00"]
plane_nx_sites = ["0x80050B00"]
xclip_load_sites = ["0x80050C00"]
nclip_keep_sites = ["0x80050D00"]
nclip_exact_sites = ["0x80050E00"]
branch_keep_sites = ["0x80050F00"]
bgez_sites = ["0x80051000"]
clip_edge_x_load_sites = ["0x80051100", "0x80051104"]
clip_edge_width = 400
guard_pixels = 12
activation_guard_pixels = 34
screen_w_imms = ["0x150", "0x140"]
screen_h_imms = ["0xF0"]
auto_screen_x = true
auto_backdrop = true

[[widescreen.cull.masked_reject]]
address = "0x80060004"
expected = "@{bne $3, $zero, 0b}"
reject_mask = "0x10"
[[widescreen.cull.masked_reject]]
address = "0xA0060000"
expected = "@{bne $4, $zero, 0b}"
reject_mask = "0x20"

[[widescreen.cull.keep]]
address = "0x80060104"
expected = "@{slt $2, $3, $4}"
result = 1
[[widescreen.cull.keep]]
address = "0x80060100"
expected = "@{sltiu $2, $3, 320}"
result = 0

[[widescreen.cull.scale]]
address = "0x80060204"
expected = "@{sltu $2, $3, $4}"
operand = "rt"
half_extent = 160
[[widescreen.cull.scale]]
address = "0x80060200"
expected = "@{slt $2, $3, $4}"
operand = "rs"
half_extent = 120

[[widescreen.cull.angle]]
address = "0x80060304"
expected = "@{addiu $5, $zero, 512}"
[[widescreen.cull.angle]]
address = "0x80060300"
expected = "@{addi $6, $zero, 256}"

[widescreen.cull.aspect_cone]
forward_addr = "0x800F0100"
object_type_offset = 6
object_reg = 16
x_reg = 8
z_reg = 9
y_reg = 10
hysteresis_pixels = 4
queue_reserve = 2
queue_count_addrs = ["0x800F1000", "0x800F1002", "0x800F1004"]
queue_capacities = [32, 64, 16]
queue_type_masks = ["0x3", "0xC", "0x30"]
[[widescreen.cull.aspect_cone.sites]]
address = "0x80060404"
expected = "@{slt $2, $3, $4}"
cosine_threshold = 700
y_reg = 11
queue_guard = false
[[widescreen.cull.aspect_cone.sites]]
address = "0x80060400"
expected = "@{slti $2, $3, 300}"

[widescreen.bg2d]
init_func = "0x80070000"

[widescreen.backdrop]
x_sites = ["0x80080004", "0x80080000"]
unsquash_funcs = ["0x80080100"]
)";

// The Python model's value for every fixture of the folder, by fixture name.
std::map<std::string, uint32_t> model_hashes(const std::vector<Row>& rows, const std::filesystem::path& dir)
{
    std::vector<std::string> argv = { "python3", CORVANE_SOURCE_DIR "/tests/config/codegen_hash_model.py" };
    for (const Row& r : rows)
        argv.push_back((dir / r.name / "game.toml").string());
    const ProcessRun run = run_process(argv);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns a map. After a failed run the map comes out empty or short, which
    // the size check in the caller catches.
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, uint32_t> out;
    std::istringstream lines(run.out);
    std::string name, hash;
    // Reads pairs of words, so a fixture name must hold no blank. std::stoul throws if the second
    // word holds no hexadecimal number.
    while (lines >> name >> hash)
        out[name] = uint32_t(std::stoul(hash, nullptr, 16));
    return out;
}

TEST(CodegenConfigHash, AgreesWithThePythonModel)
{
    const auto row = [](const char* name, std::string body) { return config_rows::ok(name, std::move(body), {}); };
    // 'all_empty' and 'defaults' differ only in the two screen lists, so their different values
    // show that an absent key does not mean an empty list. The clip-edge rows leave
    // clip_edge_width out: the width then comes from the first immediate, 0x14A = 330 and not
    // 0x12C = 300, or is the built-in 320. In the cone row cosine_threshold is a string, which
    // must not disturb loading, as the slti there carries an immediate of its own, 1023.
    const std::vector<Row> rows = {
        row("all_empty", "[widescreen.cull]\nscreen_w_imms = []\nscreen_h_imms = []\n"),
        row("defaults", ""),
        row("full", k_full),
        row("batch_from_hot_funcs",
            "[recompiler]\nseeds = \"s\"\nhot_funcs = [\"0x2\", \"0x1\"]\nload_charge_batch = true\n"),
        row("clip_edge_first_width_imm",
            "[widescreen.cull]\nclip_edge_x_load_sites = [\"0x80051100\"]\nscreen_w_imms = [\"0x14A\", \"0x12C\"]\n"),
        row("clip_edge_native_width",
            "[widescreen.cull]\nclip_edge_x_load_sites = [\"0x80051100\"]\nscreen_w_imms = []\n"),
        row("cone_defaults_from_table",
            "[widescreen.cull.aspect_cone]\nforward_addr = \"0\"\nobject_type_offset = 0\nobject_reg = 1\nx_reg = 2\n"
            "z_reg = 3\ny_reg = 4\nqueue_count_addrs = [\"0\", \"2\", \"4\"]\nqueue_capacities = [1, 1, 1]\n"
            "queue_type_masks = [\"0\", \"0\", \"0\"]\n"
            "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80060400\"\nexpected = \"@{slti $2, $3, 1023}\"\n"
            "cosine_threshold = \"ignored\"\n"),
    };
    ScratchDir dir;
    config_rows::write_fixtures(rows, dir.path());
    ASSERT_TRUE(config_rows::refused_by_tomllib(dir.path()).empty());
    const std::map<std::string, uint32_t> model = model_hashes(rows, dir.path());
    // Has to hold before model.at below, which throws std::out_of_range for a missing name. It
    // also catches two rows of the same name, which would collapse into one entry.
    ASSERT_EQ(model.size(), rows.size());
    std::map<std::string, uint32_t> ours;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ours[r.name] = overlay_codegen_config_hash(load_game_config(dir.path() / r.name / "game.toml"));
        EXPECT_EQ(ours[r.name], model.at(r.name));
    }
    // Every fixture differs from every other.
    for (const auto& [a, ha] : ours)
        for (const auto& [b, hb] : ours)
            EXPECT_TRUE(a == b || ha != hb) << a << " and " << b;

    // The all-empty record hashes alike whatever members outside the hash hold.
    GameConfig empty;
    empty.widescreen_cull_screen_w_imms.clear();
    empty.widescreen_cull_screen_h_imms.clear();
    EXPECT_EQ(overlay_codegen_config_hash(empty), ours["all_empty"]);
    // From here on the record differs from the fixture only in members that the hash leaves out.
    // hot_funcs is one of them because the loader copies it into load_charge_batch_funcs when
    // batching needs it, and the hash reads that copy.
    empty.name = "Other";
    empty.hot_funcs = { 1, 2 };
    empty.widescreen_native_wide = false;
    empty.widescreen_bg2d_ring_cols = 128;
    empty.draw_distance_clamps = { { 0x80010000, 0x24820001, 4, 100 } };
    EXPECT_EQ(overlay_codegen_config_hash(empty), ours["all_empty"]);
}

// A record with one entry in every hashed list and record section.
GameConfig used_config()
{
    // The lists that OrderRepeatsAndSegments reverses hold two entries each, since reversing a
    // single one would show nothing. That test also changes entries by their index, so their order
    // here matters.
    GameConfig c;
    c.widescreen_sprite_tag_funcs = { 0x80040000, 0x80040004 };
    c.mod_function_entry_funcs = { 0x80020000, 0x80020100 };
    c.widescreen_cull_masked_reject = { { 0x80060000, 0x14600002, 0x10 }, { 0x80060004, 0x14800002, 0x20 } };
    c.mod_instruction_sites = { 0x80010000, 0x80010004 };
    c.widescreen_cull_bias_sites = { 0x80050000, 0x80050008 };
    c.widescreen_cull_bias_lower_sites = { 0x80050100 };
    c.widescreen_cull_bgez_sites = { 0x80051000 };
    c.widescreen_cull_clip_edge_x_load_sites = { 0x80051100 };
    c.local_viewport_width_sites = { 0x80012340 };
    c.widescreen_signed_x_bound = { { 0x80012340, 0x240300A0 }, { 0x80012348, 0x3C030140 } };
    c.widescreen_cull_keep = { { 0x80060100, 0x2862012C, 0 }, { 0x80060104, 0x0064102A, 1 } };
    c.widescreen_cull_scale = { { 0x80060200, 0x0064102A, 0, 120 }, { 0x80060204, 0x0064102B, 1, 160 } };
    c.widescreen_cull_angle = { { 0x80060300, 0x20060100 }, { 0x80060304, 0x24050200 } };
    // The third field is the threshold. In the first site it equals the immediate of its slti,
    // 0x12C = 300, while the slt of the second site has no immediate and needs a value of its own,
    // 700.
    c.widescreen_aspect_cone_sites
        = { { 0x80060400, 0x2862012C, 300, 16, 8, 9, 10, true }, { 0x80060404, 0x0064102A, 700, 16, 8, 9, 11, false } };
    c.patches = { { "a", 0x8001000C, 3, 4, "" }, { "b", 0x80010010, 1, 2, "second" } };
    c.load_charge_batch = true;
    c.load_charge_batch_funcs = { 0x80030000, 0x80030004 };
    return c;
}

TEST(CodegenConfigHash, OrderRepeatsAndSegments)
{
    const GameConfig base = used_config();
    const uint32_t value = overlay_codegen_config_hash(base);

    GameConfig reordered = base;
    const auto reverse = [](auto& list) { std::reverse(list.begin(), list.end()); };
    reverse(reordered.widescreen_sprite_tag_funcs);
    reverse(reordered.mod_function_entry_funcs);
    reverse(reordered.widescreen_cull_masked_reject);
    reverse(reordered.mod_instruction_sites);
    reverse(reordered.widescreen_cull_bias_sites);
    reverse(reordered.widescreen_signed_x_bound);
    reverse(reordered.widescreen_cull_keep);
    reverse(reordered.widescreen_cull_scale);
    reverse(reordered.widescreen_cull_angle);
    reverse(reordered.widescreen_aspect_cone_sites);
    reverse(reordered.patches);
    reverse(reordered.load_charge_batch_funcs);
    EXPECT_EQ(overlay_codegen_config_hash(reordered), value) << "reordered lists and records";

    GameConfig repeated = base;
    // The list becomes 0x80050000, 0x80050008, 0x80050000, so the repeat is not next to its twin
    // and comparing neighbours without sorting would miss it. The function list in the next line
    // gets an adjacent repeat.
    repeated.widescreen_cull_bias_sites.push_back(repeated.widescreen_cull_bias_sites.front());
    repeated.mod_function_entry_funcs.push_back(repeated.mod_function_entry_funcs.back());
    EXPECT_EQ(overlay_codegen_config_hash(repeated), value) << "a site listed twice in a words section";

    GameConfig kuseg = base;
    kuseg.patches[0].address &= 0x1FFFFFFFu;
    // 0x80060000 becomes 0xA0060000, which as a plain number lies above the second entry,
    // 0x80060004. For the value to stay the same, the entries have to be ordered by physical
    // address too, not just fed that way.
    kuseg.widescreen_cull_masked_reject[0].address |= 0xA0000000u;
    EXPECT_EQ(overlay_codegen_config_hash(kuseg), value) << "patch and masked-reject sites in another segment";

    GameConfig renamed = base;
    renamed.patches[1].id = "renamed";
    renamed.patches[1].note = "another note";
    EXPECT_EQ(overlay_codegen_config_hash(renamed), value) << "a patch's id and note";

    GameConfig batched_twice = base;
    // Unlike the words sections above, this list keeps its repeats: reversing it left the value
    // alone, yet a third entry equal to the first changes it.
    batched_twice.load_charge_batch_funcs.push_back(batched_twice.load_charge_batch_funcs.front());
    EXPECT_NE(overlay_codegen_config_hash(batched_twice), value) << "a batched function listed twice";

    GameConfig bound_segment = base;
    // 0x80012340 becomes 0x00012340 and counts as another site, because this section feeds
    // addresses as written, in contrast to the patches.
    bound_segment.widescreen_signed_x_bound[0].address &= 0x1FFFFFFFu;
    EXPECT_NE(overlay_codegen_config_hash(bound_segment), value) << "a signed x-bound site in another segment";
}

// The sections fed only when used: a first entry changes the value; and an unused one
// leaves it as if the section did not exist, which the model above confirms on files.
TEST(CodegenConfigHash, SectionsFedOnlyWhenUsed)
{
    GameConfig empty;
    const uint32_t value = overlay_codegen_config_hash(empty);
    // Address 0 is a valid entry: a section counts as used when its list is not empty, not when a
    // word in it is nonzero. Several sections get the same content, { 0 }, so their values can
    // differ only through something fed that tells the sections apart.
    const std::vector<std::pair<const char*, std::function<void(GameConfig&)>>> firsts = {
        { "cull_masked_reject",
            [](GameConfig& c) {
                c.widescreen_cull_masked_reject = { { 0, 0x14600002, 1 } };
            } },
        { "mod_instruction_sites", [](GameConfig& c) { c.mod_instruction_sites = { 0 }; } },
        { "cull_bias_lower", [](GameConfig& c) { c.widescreen_cull_bias_lower_sites = { 0 }; } },
        { "cull_bgez", [](GameConfig& c) { c.widescreen_cull_bgez_sites = { 0 }; } },
        { "cull_clip_edge_x_load", [](GameConfig& c) { c.widescreen_cull_clip_edge_x_load_sites = { 0 }; } },
        { "local_viewport_width", [](GameConfig& c) { c.local_viewport_width_sites = { 0 }; } },
        { "cull_scale",
            [](GameConfig& c) {
                c.widescreen_cull_scale = { { 0, 0x0064102A, 0, 1 } };
            } },
    };
    // Starts with the value of the empty record, so one test on insertion covers two demands: a
    // first entry changes the value, and no two sections give the same one.
    std::set<uint32_t> seen = { value };
    for (const auto& [section, add_first] : firsts) {
        GameConfig c = empty;
        add_first(c);
        EXPECT_TRUE(seen.insert(overlay_codegen_config_hash(c)).second) << section;
    }
}

TEST(CodegenConfigHash, ClipEdgeWidthFallback)
{
    // A width of 0 stands for one that was not set. The site list must not be empty, or the width
    // would not be fed and the inequalities below would fail.
    const auto hash = [](uint32_t width, std::vector<uint32_t> w_imms) {
        GameConfig c;
        c.widescreen_cull_clip_edge_x_load_sites = { 0x80051100 };
        c.widescreen_cull_clip_edge_width = width;
        c.widescreen_cull_screen_w_imms = std::move(w_imms);
        return overlay_codegen_config_hash(c);
    };
    EXPECT_EQ(hash(0, {}), hash(320, {})) << "no width, no immediates: 320";
    EXPECT_NE(hash(0, {}), hash(321, {}));
    // The first immediate in file order, not the smallest.
    EXPECT_EQ(hash(0, { 330, 300 }), hash(330, { 330, 300 }));
    // Both calls feed the same immediates, so the width is the only difference: 330, the first in
    // the list, against 300.
    EXPECT_NE(hash(0, { 330, 300 }), hash(300, { 330, 300 }));
    // Without clip-edge sites the width is not fed at all.
    GameConfig a, b;
    b.widescreen_cull_clip_edge_width = 500;
    EXPECT_EQ(overlay_codegen_config_hash(a), overlay_codegen_config_hash(b));
}

} // namespace
