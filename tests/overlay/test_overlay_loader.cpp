// The module loader with C modules built by gcc and tcc: candidates registered against the
// code in RAM (valid, stale after a store, valid again after a restore and the resync), the
// callback table a module keeps, the refusals with their messages, duplicate pairs, the
// tier order of an alias chain, exports without a manifest entry and the candidate budget;
// start-up over a cache tree with its image warm-up and switches, the cached-module check
// against RAM and the load times.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mods/runtime/mod_runtime.h"
#include "platform/plat_dynlib.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/dispatch/recomp_support.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_nclip.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_callbacks.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_image_warm.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_loader.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_native_entry.h"
#include "runtime/overlay/overlay_publish.h"
#include "tests/support/files.h"
#include "tests/support/mips_encode.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;
using namespace mips;

namespace {

// Also the offset into g_psx_ram. Manifests and function names use the KSEG0 address of the same
// bytes, 0x80010000.
constexpr u32 k_code = 0x10000; // physical address of the test code

// What a module file holds: its ABI answer, pair id, exports.
struct ModuleSpec {
    // Below zero the export is left out altogether. 30 is the 0x1E that the refusal messages print
    // as the runtime's own number.
    int abi = 30;
    // False leaves out overlay_init, and likewise overlay_flush_cycles for the next field, so a
    // test can build a module that lacks one export.
    bool init = true;
    bool flush = true;
    // Pasted into the source as it stands, so it brings its own suffix, as in "0x1234ull". Null
    // leaves out the overlay_pair_id export.
    const char* pair_id = nullptr; // C literal
    // Guest addresses; 0x80010000 becomes the export func_80010000, the name the loader looks up
    // for a manifest entry.
    std::vector<u32> funcs;
};

// Writes C that includes no header, so both compilers can build it alone. The functions have empty
// bodies because the tests here register them and do not run guest code through them.
std::string module_source(const ModuleSpec& m)
{
    // kept_table() hands back what overlay_init() stored, which is how a test can see the pointer
    // the module received.
    std::string s = "typedef struct CPUState CPUState;\nstatic const void* s_table;\n"
                    "const void* kept_table(void) { return s_table; }\n";
    if (m.abi >= 0)
        s += "unsigned overlay_abi(void) { return " + std::to_string(m.abi) + "; }\n";
    if (m.init)
        s += "void overlay_init(const void* t) { s_table = t; }\n";
    if (m.flush)
        s += "void overlay_flush_cycles(void) {}\n";
    if (m.pair_id)
        s += std::string("unsigned long long overlay_pair_id(void) { return ") + m.pair_id + "; }\n";
    for (u32 f : m.funcs) {
        // The line comes to 45 characters for an 8-digit address, so it fits with its terminator.
        char line[64];
        std::snprintf(line, sizeof line, "void func_%08X(CPUState* c) { (void)c; }\n", f);
        s += line;
    }
    return s;
}

// Puts the source beside the module under the same name, compiles it and removes it, leaving the
// module and its manifest in the folder. A compiler error is fatal for this helper alone; the
// caller goes on and meets a missing module.
void build_module(const char* compiler, const fs::path& so, const ModuleSpec& m)
{
    const fs::path src = fs::path(so).replace_extension(".c");
    write_file(src, module_source(m));
    std::vector<std::string> argv{compiler, "-shared", "-o", so.string(), src.string()};
    // Inserted right behind the compiler's name, giving "gcc -fPIC -shared -o ...".
    if (std::string(compiler) == "gcc")
        argv.insert(argv.begin() + 1, "-fPIC");
    const ProcessRun r = run_process(argv);
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(src);
}

// Gives a test empty loader tables and two known functions in RAM. module() then builds a shared
// library with its manifest, and the test drives load_one_dll() and reads the candidates and the
// last message.
class OverlayLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader refuses a module or folder that group or others can write. Under a looser
        // umask, such as 002, the files made here would be turned away before the check a test is
        // about.
        umask(022);
        // Warm-up states are looked up by cache index position, so they go before the index does.
        // The loader state is global to the process and outlives a fixture object, hence the run
        // of resets.
        overlay_image_warm_reset_for_tests();
        overlay_controls_reset();
        overlay_loader_reset_for_tests();
        overlay_cand_reset();
        overlay_cache_index_clear();
        std::memset(g_psx_ram, 0, PSX_RAM_MAX);
        // Two functions: a leaf returning through ra, and one with a call.
        const u32 code[] = {addiu(v0, zero, 1), r_type(ra, 0, 0, 0, F_JR), nop(), nop(),
                            j_type(O_JAL, 0x80010000), nop(), r_type(ra, 0, 0, 0, F_JR), nop()};
        // The leaf fills 12 bytes from 0x10000 and one nop pads it; the function with the call
        // fills 16 bytes from 0x10010. Both end with the delay slot of their jr.
        std::memcpy(g_psx_ram + k_code, code, sizeof code);
        // Empties the last message, so that a text read later was written by the test's own calls.
        loader_log("%s", "");
    }
    void TearDown() override
    {
        overlay_image_warm_reset_for_tests();
        overlay_cand_reset();
        overlay_cache_index_clear();
        overlay_lazy_reset();
    }
    // Reads RAM as it is at the call, so a manifest made with it matches the code present at that
    // moment.
    static u32 crc_of(u32 phys, u32 len) { return crc32_compute(g_psx_ram + phys, len); }
    // A module and its manifest in folder; the manifest names each function with one range.
    fs::path module(const char* compiler, const std::string& folder, const std::string& name, const ModuleSpec& m,
                    const std::string& manifest)
    {
        const fs::path so = dir / folder / (name + ".so");
        fs::create_directories(so.parent_path());
        write_file(fs::path(so).replace_extension(".ranges"), manifest);
        build_module(compiler, so, m);
        return so;
    }
    // An F line carries an entry address and the CRC of its code, an R line a start and a length.
    // The lengths are hexadecimal: C is the 12 and 10 the 16 given to crc_of().
    std::string two_functions() const
    {
        char text[256];
        std::snprintf(text, sizeof text, "F 80010000 %08X\nR 80010000 C\nF 80010010 %08X\nR 80010010 10\n",
                      crc_of(k_code, 12), crc_of(k_code + 16, 16));
        return text;
    }
    // Belongs to the fixture object, of which googletest makes a new one for a test, so tests can
    // reuse module names such as 00010000_00000001.
    ScratchDir dir;
};

TEST_F(OverlayLoader, ModuleRegistersCandidatesThatFollowRam)
{
    const fs::path so = module("tcc", "tcc", "00010000_00000001", {30, true, true, nullptr, {0x80010000, 0x80010010}},
                               two_functions());
    // The result is the number of candidates registered, here one for each manifest entry.
    ASSERT_EQ(load_one_dll(so.c_str(), nullptr), 2) << overlay_loader_last_msg();
    EXPECT_EQ(std::string(overlay_loader_last_msg()), "loaded " + so.string() + " -> 2 candidates (0 no-manifest)");
    EXPECT_EQ(overlay_cand_count(), 2);
    EXPECT_EQ(overlay_cand_valid_count(), 2);
    EXPECT_EQ(overlay_loader_is_loaded_path(so.c_str()), 1);
    // Candidates are found by physical address; the segment the manifest named is kept in the
    // candidate and checked below.
    const int c = overlay_cand_first_at(0x10010);
    ASSERT_GE(c, 0);
    // The loader is given nothing but the path, and the folder in it is named after the compiler.
    EXPECT_EQ(overlay_cand(c)->tier, OVERLAY_TIER_TCC);
    EXPECT_EQ(overlay_cand(c)->segment, 0x80000000u);
    EXPECT_EQ(overlay_cand(c)->state, OVERLAY_CAND_VALID);

    // A store into the code makes it stale; the bytes put back by a restore (no store seen)
    // count again only after the resync.
    const u32 old = psx_read_word(0x80010014);
    // The word lies in the range of the second function, 0x10010 to 0x1001F. The first ends at
    // 0x1000B, so one candidate stays valid.
    psx_write_word(0x80010014, 0x12345678);
    EXPECT_EQ(overlay_cand_revalidate(c), OVERLAY_CAND_STALE);
    EXPECT_EQ(overlay_cand_valid_count(), 1);
    // memcpy goes round psx_write_word, as a restored state would: the bytes are right again but
    // nothing tells the loader to take the CRC anew.
    std::memcpy(g_psx_ram + k_code + 0x14, &old, 4);
    EXPECT_EQ(overlay_cand_revalidate(c), OVERLAY_CAND_STALE);
    overlay_loader_resync_validation_after_restore();
    EXPECT_EQ(overlay_cand_revalidate(c), OVERLAY_CAND_VALID);
    EXPECT_EQ(overlay_cand_valid_count(), 2);
    EXPECT_EQ(overlay_cand_revalidate(0), OVERLAY_CAND_VALID); // the first: its own code never changed
    EXPECT_EQ(overlay_cand_revalidate(overlay_cand_count()), -1); // one past the last
    EXPECT_EQ(overlay_cand_revalidate(-1), -1);
}

TEST_F(OverlayLoader, ModuleKeepsTheCallbackTable)
{
    const fs::path so = module("tcc", "tcc", "00010000_00000001", {30, true, true, nullptr, {0x80010000}},
                               "F 80010000 0\nR 80010000 C\n");
    // Opened here first so that kept_table can be called. The handle is then passed to
    // load_one_dll, which uses this one library and hands it the table.
    void* lib = plat_dynlib_open(so.c_str(), nullptr);
    ASSERT_NE(lib, nullptr);
    const auto kept = reinterpret_cast<const void* (*)(void)>(plat_dynlib_symbol(lib, "kept_table"));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(load_one_dll(so.c_str(), lib), 1); // stale (CRC 0) but registered: the module stays
    // The module must hold the runtime's own table and not a copy, so the slots compared below are
    // the ones that modules call through.
    const auto* table = static_cast<void* const*>(kept());
    ASSERT_EQ(table, static_cast<const void*>(overlay_loader_callbacks()));
    // Position is the contract: modules reach a callback by its slot number, so an entry inserted
    // or moved would make built modules call the wrong function. Slot 7 has to be null, and slots
    // such as 9 to 11 hold addresses of variables. The static_casts choose one overload.
    const void* want[52] = {
        reinterpret_cast<void*>(overlay_dispatch_call_probed), reinterpret_cast<void*>(overlay_ci_wrapper),
        reinterpret_cast<void*>(overlay_ci_at_wrapper), reinterpret_cast<void*>(overlay_cpu_charge),
        reinterpret_cast<void*>(static_cast<void (*)(CPUState*, u32, u32)>(gte_execute)),
        reinterpret_cast<void*>(static_cast<int (*)(CPUState*, u32)>(psx_syscall)),
        reinterpret_cast<void*>(psx_unknown_dispatch), nullptr, reinterpret_cast<void*>(psx_restore_state_escape),
        &g_psx_call_bail, &g_psx_bail_first, &g_psx_bail_resolved, reinterpret_cast<void*>(psx_ws_backdrop_x),
        reinterpret_cast<void*>(psx_ws_x_margin), reinterpret_cast<void*>(psx_ws_sprite_tag),
        reinterpret_cast<void*>(psx_ws_backdrop_value), reinterpret_cast<void*>(psx_native_bad_entry),
        reinterpret_cast<void*>(psx_cyc_load_word_slow), reinterpret_cast<void*>(psx_cyc_load_half_slow),
        reinterpret_cast<void*>(psx_cyc_load_byte), reinterpret_cast<void*>(psx_cyc_lwc2_read),
        reinterpret_cast<void*>(psx_icache_fetch_fn), reinterpret_cast<void*>(psx_muldiv_set),
        reinterpret_cast<void*>(psx_muldiv_stall), reinterpret_cast<void*>(psx_mult_latency_s),
        reinterpret_cast<void*>(psx_mult_latency_u), reinterpret_cast<void*>(psx_gte_stall),
        reinterpret_cast<void*>(psx_gte_read), reinterpret_cast<void*>(psx_slice_block_impl),
        reinterpret_cast<void*>(gte_read_data), reinterpret_cast<void*>(gte_read_ctrl),
        reinterpret_cast<void*>(gte_write_data), reinterpret_cast<void*>(gte_write_ctrl),
        reinterpret_cast<void*>(psx_rfe_mark_escape), reinterpret_cast<void*>(psx_ws_player_x_bound),
        reinterpret_cast<void*>(gte_precision_store_word), reinterpret_cast<void*>(psx_ws_depth_bound),
        reinterpret_cast<void*>(psx_ws_plane_nx), reinterpret_cast<void*>(psx_ws_xclip_bound),
        reinterpret_cast<void*>(psx_ws_cull_keep_result), reinterpret_cast<void*>(psx_ws_aspect_cone_result),
        reinterpret_cast<void*>(psx_ws_angle_widen), reinterpret_cast<void*>(psx_game_text_native_ok),
        nullptr, // 43: the PGXP table, checked below
        reinterpret_cast<void*>(psx_ws_screen_x_bound), reinterpret_cast<void*>(psx_mod_function_entry),
        &g_debug_last_store_pc, reinterpret_cast<void*>(psx_ws_masked_reject),
        reinterpret_cast<void*>(psx_ws_nclip_branch), reinterpret_cast<void*>(psx_ws_cull_scale),
        reinterpret_cast<void*>(gte_nclip_exact_sign), reinterpret_cast<void*>(psx_mod_instruction),
    };
    for (int i = 0; i < 52; ++i) {
        if (i != 43)
            EXPECT_EQ(table[i], want[i]) << "slot " << i;
    }
    // Slot 43 points to a second table, whose five hooks are compared one by one below.
    const auto* pgxp = static_cast<void* const*>(table[43]);
    ASSERT_NE(pgxp, nullptr);
    const void* hooks[5] = {reinterpret_cast<void*>(psx_pgxp_load), reinterpret_cast<void*>(psx_pgxp_store),
                            reinterpret_cast<void*>(psx_pgxp_alu), reinterpret_cast<void*>(psx_pgxp_muldiv),
                            reinterpret_cast<void*>(psx_pgxp_cop2)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pgxp[i], hooks[i]) << "PGXP hook " << i;
}

// Each case breaks one condition and compares the full message, so the reason given is checked as
// well as the refusal.
TEST_F(OverlayLoader, RefusedModulesRegisterNothingAndSayWhy)
{
    // A CRC of 0 would register a stale candidate, as the callback table test shows, so a result
    // of 0 below comes from the refusal and not from the CRC.
    const std::string one = "F 80010000 0\nR 80010000 C\n";
    const struct {
        const char* what;
        ModuleSpec spec;
        std::string manifest;
        // The full text is prefix, path and this; the path is known only once the module is built.
        std::string message; // after the module path
        const char* prefix;
    } cases[] = {
        {"abi 29", {29, true, true, nullptr, {0x80010000}}, one, ": dll=0x1D runtime=0x1E — rejecting without pathname deletion",
         "ABI/flavor mismatch in "},
        {"no abi", {-1, true, true, nullptr, {0x80010000}}, one, ": dll=0x0 runtime=0x1E — rejecting without pathname deletion",
         "ABI/flavor mismatch in "},
        {"P without export", {30, true, true, nullptr, {0x80010000}}, "P 1234\n" + one,
         " -- rejecting without deleting (publication may be in progress)", "DLL/manifest pair mismatch in "},
        {"export without P", {30, true, true, "0x1234ull", {0x80010000}}, one,
         " -- rejecting without deleting (publication may be in progress)", "DLL/manifest pair mismatch in "},
        {"other pair id", {30, true, true, "0x1235ull", {0x80010000}}, "P 1234\n" + one,
         " -- rejecting without deleting (publication may be in progress)", "DLL/manifest pair mismatch in "},
        {"no init", {30, false, true, nullptr, {0x80010000}}, one, "", "no overlay_init in "},
        {"missing func", {30, true, true, nullptr, {}}, one, ": missing func_80010000 -- rejecting whole DLL",
         "manifest/export mismatch in "},
        {"no flush", {30, true, false, nullptr, {0x80010000}}, one, "", "no ABI-v11 cycle flush export in "},
    };
    // Gives the modules the names 00010000 to 00010007, so no case meets a library opened for an
    // earlier one. One digit is appended, which leaves room for ten cases.
    int n = 0;
    for (const auto& c : cases) {
        const fs::path so = module("gcc", "gcc", "0001000" + std::to_string(n++) + "_00000001", c.spec, c.manifest);
        EXPECT_EQ(load_one_dll(so.c_str(), nullptr), 0) << c.what;
        EXPECT_EQ(std::string(overlay_loader_last_msg()), c.prefix + so.string() + c.message) << c.what;
        EXPECT_EQ(overlay_loader_is_loaded_path(so.c_str()), 0) << c.what;
        // A refused file stays on disk: it may belong to a publication that is still being
        // written.
        EXPECT_TRUE(fs::exists(so)) << c.what;
    }
    // Nothing is registered in part either, not even for the module whose export was missing.
    EXPECT_EQ(overlay_cand_count(), 0);

    // The file is no library at all, yet the message is about the manifest: without one the loader
    // gives up before the module's contents matter.
    const fs::path none = dir / "gcc" / "00020000_00000001.so";
    write_file(none, std::string("x"));
    EXPECT_EQ(load_one_dll(none.c_str(), nullptr), 0);
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "no/empty manifest " + (dir / "gcc" / "00020000_00000001.ranges").string() + " — DLL left to interpreter");
    // The folder name seg-kseg1 promises addresses in 0xA0000000 while the manifest names
    // 0x80010000, and the two must agree.
    const fs::path kseg1 = module("gcc", "gcc/seg-kseg1", "00030000_00000001", {30, true, true, nullptr, {0x80010000}}, one);
    EXPECT_EQ(load_one_dll(kseg1.c_str(), nullptr), 0);
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "manifest " + fs::path(kseg1).replace_extension(".ranges").string() +
                  " names segment 0x80000000, not its directory's 0xA0000000 -- DLL left to interpreter");
}

TEST_F(OverlayLoader, DuplicatePairsAliasTiersOrderAndUnlistedExports)
{
    // The pair id is compared as a number: the padded 00000000000ABCDE here equals the 0xABCDE the
    // module returns. The line starting with # has no effect on the two entries.
    const std::string paired = "P 00000000000ABCDE\n# corvane overlay provenance hosted-v1\n" + two_functions();
    // One export more than the manifest lists. That is counted and tolerated, whereas a listed
    // function without an export refuses the module.
    const ModuleSpec spec{30, true, true, "0xABCDEull", {0x80010000, 0x80010010, 0x80010020}};
    const fs::path first = module("tcc", "a/tcc", "00010000_00000001", spec, paired);
    const fs::path again = module("tcc", "b/tcc", "00010000_00000001", spec, paired);
    ASSERT_EQ(load_one_dll(first.c_str(), nullptr), 2);
    EXPECT_EQ(overlay_loader_no_manifest_count(), 1u); // func_80010020 has no entry
    // A duplicate gives -1, which keeps it apart from a refusal, 0, and from a load, 1 or more.
    EXPECT_EQ(load_one_dll(again.c_str(), nullptr), -1);
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "validated duplicate overlay pair in " + again.string() + " -- reusing canonical candidate bundle");
    // The second path counts as loaded although it added no candidates; those of the first module
    // stand for both.
    EXPECT_EQ(overlay_loader_is_loaded_path(again.c_str()), 1);
    EXPECT_EQ(overlay_loader_pair_aliases(), 1u);
    EXPECT_EQ(overlay_cand_count(), 2);

    // gcc heads the chain whatever the order; within a tier the later module does.
    const std::string one = "F 80010000 0\nR 80010000 C\n";
    const fs::path gcc = module("gcc", "c/gcc", "00010000_00000002", {30, true, true, nullptr, {0x80010000}}, one);
    const fs::path tcc = module("tcc", "d/tcc", "00010000_00000003", {30, true, true, nullptr, {0x80010000}}, one);
    ASSERT_EQ(load_one_dll(gcc.c_str(), nullptr), 1);
    ASSERT_EQ(load_one_dll(tcc.c_str(), nullptr), 1);
    std::vector<int> tiers;
    // Candidates 0 and 1 came from the first module, 2 from gcc and 3 from the later tcc. The walk
    // goes 2, 3, 0, and passes through stale candidates too, since 2 and 3 were registered with a
    // CRC of 0.
    for (int c = overlay_cand_first_at(0x10000); c >= 0; c = overlay_cand(c)->next_alias)
        tiers.push_back(overlay_cand(c)->tier);
    EXPECT_EQ(tiers, (std::vector<int>{OVERLAY_TIER_GCC, OVERLAY_TIER_TCC, OVERLAY_TIER_TCC}));
    EXPECT_EQ(overlay_cand_first_at(0x10000), 2); // the gcc candidate
    EXPECT_EQ(overlay_cand(2)->next_alias, 3);    // the later tcc before the earlier
    EXPECT_EQ(overlay_cand(3)->next_alias, 0);
}

TEST_F(OverlayLoader, LoadedPairsMatchEveryRangeAndAreRecordedOnce)
{
    const OverlayManifestEntry e{0x80010000, 0x1234, 1, {0x80010000, 0x80010020}, {0xC, 0x10}, 2};
    // The first pair takes slot 0. loaded_pair_find returns the slot, or -1 when no recorded pair
    // agrees.
    loaded_pair_commit(OVERLAY_TIER_TCC, 0, 0xABC, &e, 1);
    const struct {
        const char* what;
        // Index of the range to change, 0 or 1; the second shows that the comparison does not stop
        // after the first.
        int r;     // the range changed
        u32 start; // 0: kept
        u32 len;   // 0: kept
        int found;
    } cases[] = {
        {"the same entry", 0, 0, 0, 0},
        {"another segment", 0, 0xA0010000, 0, 0},
        {"first start", 0, 0x80010004, 0, -1},
        {"first length", 0, 0, 0x8, -1},
        {"second start", 1, 0x80010024, 0, -1},
        {"second length", 1, 0, 0x14, -1},
    };
    for (const auto& c : cases) {
        // A copy with one field altered, so a miss can have no other cause. The segment case is
        // still found: 0xA0010000 and 0x80010000 are the same physical address.
        OverlayManifestEntry other = e;
        if (c.start)
            other.range_start[c.r] = c.start;
        if (c.len)
            other.range_len[c.r] = c.len;
        EXPECT_EQ(loaded_pair_find(OVERLAY_TIER_TCC, 0, 0xABC, &other, 1), c.found) << c.what;
    }
    // Committing a recorded pair again takes no slot: the table still has room afterwards.
    for (int i = 0; i < OVERLAY_LOADED_PAIRS; ++i)
        loaded_pair_commit(OVERLAY_TIER_TCC, 0, 0xABC, &e, 1);
    OverlayManifestEntry next = e;
    // Same tier, id and ranges but another code CRC: that is a different pair.
    next.crc = 0x5678;
    loaded_pair_commit(OVERLAY_TIER_TCC, 0, 0xABC, &next, 1);
    EXPECT_EQ(loaded_pair_find(OVERLAY_TIER_TCC, 0, 0xABC, &next, 1), 1);
}

TEST_F(OverlayLoader, ManifestLargerThanTheFreeSlotsIsRefusedWhole)
{
    // One slot for two entries. The module is refused whole, so the count below is 0 and not 1,
    // and the overflow counter rises by both entries.
    overlay_cand_set_capacity_for_tests(1);
    const fs::path so = module("gcc", "gcc", "00010000_00000001", {30, true, true, nullptr, {0x80010000, 0x80010010}},
                               two_functions());
    EXPECT_EQ(load_one_dll(so.c_str(), nullptr), 0);
    // The number in the message is the table's built-in size and not the limit set for this test.
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "*** CANDIDATE TABLE SHORTFALL (32768): rejecting complete " + so.string() +
                  " pair (2 manifest candidates); native coverage is falling back to the interpreter");
    EXPECT_EQ(overlay_cand_count(), 0);
    EXPECT_EQ(overlay_cand_overflow(), 2u);
}

TEST_F(OverlayLoader, IndexedModuleIsSuppressedWhenTheFullTableCannotTakeIt)
{
    // An indexed module met with no free slot: its need is its manifest count when none of
    // its entries was indexed; it is suppressed once and refused at once afterwards.
    const fs::path so = module("gcc", "gcc", "00010000_00000001", {30, true, true, nullptr, {0x80010000, 0x80010010}},
                               two_functions());
    scan_one_cache_dir(so.parent_path().c_str(), OVERLAY_TIER_GCC);
    ASSERT_EQ(overlay_cache_index_count(), 1);
    OverlayCacheEntry& e = *overlay_cache_index_entry(0);
    // Set by hand to look like a module of two entries of which none was indexed, whatever the
    // scan found.
    e.manifest_count = 2;
    e.indexed_count = 0;
    overlay_cand_set_capacity_for_tests(0);
    EXPECT_EQ(load_one_dll(so.c_str(), nullptr), 0);
    EXPECT_EQ(e.suppressed, 1);
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "*** CANDIDATE TABLE SHORTFALL (32768): suppressing " + so.string() +
                  " (2 manifest candidates, 0 slots remain); native coverage is falling back to the interpreter");
    EXPECT_EQ(overlay_cand_overflow(), 2u);
    // With the message emptied and the counter already at 2, the second attempt can be seen to do
    // nothing: no text, no further overflow.
    loader_log("%s", "");
    EXPECT_EQ(load_one_dll(so.c_str(), nullptr), 0);
    EXPECT_EQ(std::string(overlay_loader_last_msg()), "");
    EXPECT_EQ(overlay_cand_overflow(), 2u);

    // With room for one of its two entries the need is the whole manifest: suppressed too.
    overlay_cache_index_clear();
    scan_one_cache_dir(so.parent_path().c_str(), OVERLAY_TIER_GCC);
    overlay_cand_set_capacity_for_tests(1);
    // The second argument is the number of slots wanted: 2 do not fit into 1 and suppress the
    // module, while 0 asks for nothing.
    EXPECT_EQ(cache_entry_suppress_for_shortfall(0, 2), 1);
    EXPECT_EQ(cache_entry_suppress_for_shortfall(0, 0), 0);
    overlay_cache_index_clear();
    // Clearing and scanning again gives an entry that is not suppressed, so the last call is
    // decided by the count alone: 1 fits into 1.
    scan_one_cache_dir(so.parent_path().c_str(), OVERLAY_TIER_GCC);
    EXPECT_EQ(cache_entry_suppress_for_shortfall(0, 1), 0);
}

// A publication goes through three steps: the path must resolve to a place inside the cache root,
// the module is prepared, and the main thread commits it. The cases test these in turn, then the
// permissions, then the freeze.
TEST_F(OverlayLoader, PublishedModulesComeOnlyFromInsideTheRootAndFromTheUser)
{
    const fs::path root = dir / "cache";
    const std::string one = "F 80010000 0\nR 80010000 C\n";
    const ModuleSpec spec{30, true, true, nullptr, {0x80010000}};
    const fs::path inside = module("gcc", "cache/G/gcc/linux-x64/cg", "00010000_00000001", spec, one);
    const fs::path outside = module("gcc", "elsewhere", "00010000_00000002", spec, one);
    const fs::path sibling = module("gcc", "cache2/G", "00010000_00000003", spec, one); // "cache" is its prefix
    fs::create_directories(root / "G" / "seg");
    // The link itself lies inside the root but its target does not. Comparing the text of the path
    // would let it through, so the resolved path decides.
    fs::create_symlink(outside, root / "G" / "seg" / "00010000_00000002.so");
    write_file(root / "G" / "notamodule.so", std::string());
    overlay_loader_init(root.c_str(), "G", 0);
    char canon[OVERLAY_CACHE_PATH_BYTES];
    // The second case shows that ".." is no ground for refusal as long as the path ends up inside
    // the root.
    const struct {
        std::string path;
        int valid;
    } cases[] = {
        {inside.string(), 1},
        {(root / "G" / "gcc" / ".." / "gcc" / "linux-x64" / "cg" / "00010000_00000001.so").string(), 1},
        {outside.string(), 0},
        {sibling.string(), 0},
        {(root / ".." / "elsewhere" / "00010000_00000002.so").string(), 0},
        {(root / "G" / "seg" / "00010000_00000002.so").string(), 0}, // a link leading out
        {(root / "G" / "notamodule.so").string(), 0},
        {(root / "G" / "missing_00000000.so").string(), 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(published_path_valid(c.path.c_str(), canon), c.valid) << c.path;
    // Called again because the loop has used canon for other paths since.
    ASSERT_EQ(published_path_valid(inside.c_str(), canon), 1);
    EXPECT_EQ(std::string(canon), fs::canonical(inside).string());

    // Prepared on another thread, committed on this one.
    OverlayPreparedModule* prepared = nullptr;
    // join() comes before prepared is read, so the pointer written by the thread is visible here.
    std::thread([&] { prepared = overlay_loader_prepare_published(inside.c_str()); }).join();
    ASSERT_NE(prepared, nullptr) << overlay_loader_last_msg();
    EXPECT_EQ(overlay_loader_commit_published(prepared), 1);
    // The load is recorded under the canonical path, the one to ask for.
    EXPECT_EQ(overlay_loader_is_loaded_path(fs::canonical(inside).c_str()), 1);
    // Loaded once: a second publication of the same path registers nothing.
    OverlayPreparedModule* again = overlay_loader_prepare_published(inside.c_str());
    // Preparing does not look at what is loaded; the commit finds the repeat and registers
    // nothing.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(again), 0);
    EXPECT_EQ(overlay_cand_count(), 1);

    // A module others could change is never opened, and stays where it is.
    const fs::path shared = module("gcc", "cache/G/gcc/linux-x64/cg", "00010000_00000003", spec, one);
    // replace sets the mode outright, so the umask set in SetUp plays no part.
    fs::permissions(shared, fs::perms(0666), fs::perm_options::replace);
    EXPECT_EQ(overlay_loader_prepare_published(shared.c_str()), nullptr);
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "untrusted module " + fs::canonical(shared).string() +
                  ": the module is writable by group or others -- left to the interpreter");
    EXPECT_TRUE(fs::exists(shared));
    fs::permissions(shared, fs::perms(0755), fs::perm_options::replace);
    // The module is back to 0755 and now its folder is writable by the group, which is refused as
    // well: whoever can write the folder can swap the file.
    fs::permissions(shared.parent_path(), fs::perms(0775), fs::perm_options::replace);
    EXPECT_EQ(overlay_loader_prepare_published(shared.c_str()), nullptr);
    // The direct load makes the same check, so it cannot be avoided by not publishing.
    EXPECT_EQ(load_one_dll(shared.c_str(), nullptr), 0);
    EXPECT_TRUE(fs::exists(shared));
    fs::permissions(shared.parent_path(), fs::perms(0755), fs::perm_options::replace);

    // Frozen loading commits nothing; a discarded record releases its module.
    overlay_loader_set_load_freeze(1);
    // The freeze acts at the commit and not here, so a prepared record is still expected.
    OverlayPreparedModule* frozen = overlay_loader_prepare_published(shared.c_str());
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(frozen), 0);
    overlay_loader_set_load_freeze(0);
    overlay_loader_discard_prepared(overlay_loader_prepare_published(shared.c_str()));
    // Still the one candidate of the first module: neither the frozen commit nor the discarded
    // record added to it.
    EXPECT_EQ(overlay_cand_count(), 1);
}

// Start-up over a cache tree of gcc modules (config hash 7, game "G").
class OverlayStartup : public OverlayLoader {
protected:
    void SetUp() override
    {
        OverlayLoader::SetUp();
        // Removes a value set in the shell that runs the tests, which would change whether the
        // warm-up starts.
        set_warm_switch(nullptr);
    }
    void TearDown() override
    {
        OverlayLoader::TearDown();
        set_warm_switch(nullptr);
        // The environment belongs to the process, so a switch left set would reach the tests that
        // follow. The reset comes last because set_warm_switch() ran its own before these two were
        // removed.
        unsetenv("PSX_OVERLAY_NATIVE_OFF");
        unsetenv("PSX_OVERLAY_DIFF");
        psx_switches_reset_for_tests();
    }
    static void set_warm_switch(const char* value)
    {
        if (value)
            setenv("PSX_OVERLAY_IMAGE_WARM", value, 1);
        else
            unsetenv("PSX_OVERLAY_IMAGE_WARM");
        // Switch values are kept once read, so without this a change to the environment would go
        // unseen.
        psx_switches_reset_for_tests();
    }
    fs::path cache() const { return dir / "cache"; }
    std::string version() const
    {
        char out[OVERLAY_CACHE_PATH_BYTES];
        // "G", "gcc" and 7 must agree with what start() passes, or the scan would look in another
        // folder. EXPECT is used since ASSERT cannot leave a function that returns a value.
        EXPECT_EQ(overlay_cache_version_dir(out, sizeof out, cache().c_str(), "G", "gcc", 7), 1);
        return out;
    }
    fs::path gcc_module(const std::string& name, const std::vector<u32>& funcs, const std::string& manifest)
    {
        // version() is built on cache() and so already includes the scratch directory, where other
        // callers pass a folder relative to it.
        return module("gcc", version(), name, {30, true, true, nullptr, funcs}, manifest);
    }
    void start() { overlay_loader_init(cache().c_str(), "G", 7); }
    // The order in which a directory is scanned is not fixed, so positions are looked up by path.
    // A module that is missing records a failure and gives -1.
    static int index_of(const fs::path& so)
    {
        for (int i = 0; i < overlay_cache_index_count(); ++i)
            if (overlay_cache_same_path(overlay_cache_index_entry(i)->path, so.c_str()))
                return i;
        ADD_FAILURE() << so << " is not indexed";
        return -1;
    }
    static bool warm_up_done()
    {
        // Polls up to 2,000 times at 5 ms, about ten seconds, so a stuck warm-up fails the test
        // and does not hang it.
        for (int i = 0; i < 2000 && g_overlay_image_warm_pending.load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return g_overlay_image_warm_pending.load() == 0;
    }
    std::string one_function() const
    {
        char text[64];
        std::snprintf(text, sizeof text, "F 80010000 %08X\nR 80010000 C\n", crc_of(k_code, 12));
        return text;
    }
};

TEST_F(OverlayStartup, WarmUpHoldsSmallMainRegionModulesUntilTheirLoad)
{
    const fs::path small = gcc_module("00010000_00000001", {0x80010000}, one_function());
    const fs::path elsewhere = gcc_module("00020000_00000002", {0x80020000}, "F 80020000 0\nR 80020000 4\n");
    std::string nine;
    // Nine entries from 0x80010100 to 0x80010120, one more than the 8 a module may have to be
    // warmed.
    for (u32 k = 0; k < 9; ++k) {
        char line[48];
        std::snprintf(line, sizeof line, "F %08X 0\nR %08X 4\n", 0x80010100u + 4 * k, 0x80010100u + 4 * k);
        nine += line;
    }
    // It exports none of the functions in its manifest. That goes unnoticed because this module is
    // indexed and not loaded.
    const fs::path large = gcc_module("00010000_00000003", {}, nine);
    overlay_image_warm_set_delay_for_tests(0);
    start();
    ASSERT_EQ(overlay_cache_index_count(), 3) << overlay_loader_last_msg();
    ASSERT_TRUE(warm_up_done());
    EXPECT_EQ(overlay_image_warm_state(index_of(small)), OVERLAY_WARM_HELD);
    EXPECT_EQ(overlay_image_warm_state(index_of(elsewhere)), OVERLAY_WARM_IDLE) << "another region";
    EXPECT_EQ(overlay_image_warm_state(index_of(large)), OVERLAY_WARM_IDLE) << "more than 8 entries";
    EXPECT_EQ(g_overlay_image_warm_loaded.load(), 1u);

    // The real load opens its own handle and lets the warm one go.
    u64 total = 0, longest = 0, last = 0;
    overlay_loader_get_load_timing(&total, &longest, &last);
    // The warm-up has already opened one module, yet the load times are still zero: they cover
    // real loads alone.
    EXPECT_EQ(total, 0u);
    ASSERT_EQ(load_one_dll(small.c_str(), nullptr), 1) << overlay_loader_last_msg();
    EXPECT_EQ(overlay_image_warm_state(index_of(small)), OVERLAY_WARM_IDLE);
    EXPECT_EQ(overlay_cand_valid_count(), 1);
    ASSERT_EQ(load_one_dll(elsewhere.c_str(), nullptr), 1) << overlay_loader_last_msg();
    EXPECT_EQ(overlay_cand_valid_count(), 1) << "its code is not in RAM: registered stale";
    overlay_loader_get_load_timing(&total, &longest, &last);
    EXPECT_GT(last, 0u);
    EXPECT_GE(longest, last);
    // total adds up the loads and longest is the greater of the two, so total must exceed it once
    // both took some time.
    EXPECT_GT(total, longest) << "two loads timed";
}

TEST_F(OverlayStartup, EarlierLoadCancelsTheWarmUpAndModulesOthersCouldChangeStayClosed)
{
    const fs::path first = gcc_module("00010000_00000001", {0x80010000}, one_function());
    const fs::path second = gcc_module("00010000_00000002", {0x80010000}, one_function());
    overlay_image_warm_set_delay_for_tests(2000); // time enough for the load and the chmod
    start();
    ASSERT_EQ(g_overlay_image_warm_pending.load(), 2u);
    EXPECT_EQ(overlay_image_warm_state(index_of(first)), OVERLAY_WARM_REQUESTED);
    // Loading while the warm-up is still waiting cancels the request, so that the worker does not
    // open the module a second time.
    ASSERT_EQ(load_one_dll(first.c_str(), nullptr), 1) << overlay_loader_last_msg();
    EXPECT_EQ(overlay_image_warm_state(index_of(first)), OVERLAY_WARM_CANCELLED);
    // Done while the request waits: permissions are judged when the worker opens the file and not
    // when the module was indexed.
    fs::permissions(second, fs::perms(0666), fs::perm_options::replace);
    // Emptied after the load's own message, so text found at the end could only be from the
    // warm-up.
    loader_log("%s", "");
    ASSERT_TRUE(warm_up_done());
    EXPECT_EQ(overlay_image_warm_state(index_of(first)), OVERLAY_WARM_CANCELLED);
    EXPECT_EQ(overlay_image_warm_state(index_of(second)), OVERLAY_WARM_FAILED);
    EXPECT_EQ(g_overlay_image_warm_loaded.load(), 0u);
    EXPECT_EQ(std::string(overlay_loader_last_msg()), "") << "the warm-up records nothing";
}

TEST_F(OverlayStartup, FullTableLetsEveryWarmImageGo)
{
    const fs::path a = gcc_module("00010000_00000001", {0x80010000}, one_function());
    const fs::path b = gcc_module("00010000_00000002", {0x80010000}, one_function());
    overlay_image_warm_set_delay_for_tests(0);
    start();
    ASSERT_TRUE(warm_up_done());
    ASSERT_EQ(overlay_image_warm_state(index_of(a)), OVERLAY_WARM_HELD);
    ASSERT_EQ(overlay_image_warm_state(index_of(b)), OVERLAY_WARM_HELD);
    // Room left: only the suppressed module's image goes.
    overlay_cand_set_capacity_for_tests(1);
    // The module wants 2 slots and 1 is free, so it is suppressed and its image released; the
    // other could still be loaded and keeps its own.
    EXPECT_EQ(cache_entry_suppress_for_shortfall(index_of(a), 2), 1);
    EXPECT_EQ(overlay_image_warm_state(index_of(a)), OVERLAY_WARM_IDLE);
    EXPECT_EQ(overlay_image_warm_state(index_of(b)), OVERLAY_WARM_HELD);
    // The table full: every image goes with the first suppression.
    const fs::path c = gcc_module("00030000_00000003", {0x80030000}, "F 80030000 0\nR 80030000 4\n");
    // This module was built after start() had scanned the tree, so it has to be indexed by hand.
    scan_one_cache_dir(c.parent_path().c_str(), OVERLAY_TIER_GCC);
    overlay_cand_set_capacity_for_tests(0);
    EXPECT_EQ(cache_entry_suppress_for_shortfall(index_of(c), 1), 1);
    // The image of b goes although c was the module suppressed: with no slot left, a held image
    // could not be registered any more.
    EXPECT_EQ(overlay_image_warm_state(index_of(b)), OVERLAY_WARM_IDLE);
}

TEST_F(OverlayStartup, SwitchesAreReadAfterTheScanAndWarmUpCanBeTurnedOff)
{
    const fs::path small = gcc_module("00010000_00000001", {0x80010000}, one_function());
    set_warm_switch("no");
    setenv("PSX_OVERLAY_NATIVE_OFF", "1", 1);
    setenv("PSX_OVERLAY_DIFF", "1", 1);
    // set_warm_switch() made its reset before the two setenv calls above, so they need one of
    // their own.
    psx_switches_reset_for_tests();
    start();
    EXPECT_EQ(overlay_loader_active(), 1);
    EXPECT_EQ(overlay_image_warm_state(index_of(small)), OVERLAY_WARM_IDLE);
    // Checked straight after start() without waiting, since with the switch off no request is made
    // in the first place.
    EXPECT_EQ(g_overlay_image_warm_pending.load(), 0u);
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    EXPECT_EQ(overlay_loader_diff_mode(), 1);
    // The switch message is still the last one, which places the reading of the switches after the
    // scan and its messages.
    EXPECT_EQ(std::string(overlay_loader_last_msg()), "PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
}

TEST_F(OverlayStartup, CachedModuleMatchesWhileEveryEntryMatchesRam)
{
    // "0" turns the warm-up off as "no" does, so no worker opens the module while its index entry
    // is edited below.
    set_warm_switch("0");
    const fs::path both = gcc_module("00010000_00000001", {0x80010000, 0x80010010}, two_functions());
    start();
    const int i = index_of(both);
    ASSERT_GE(i, 0);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000, 1), 1);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000, 2), 0);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x20000, 1), 0);
    // One entry's code changed: no match until it is back.
    g_psx_ram[k_code + 0x18] ^= 1;
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000, 1), 0);
    g_psx_ram[k_code + 0x18] ^= 1;
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000, 1), 1);
    // Nor for a module that failed a load or is not indexed whole.
    OverlayCacheEntry& e = *overlay_cache_index_entry(i);
    e.load_failed = 1;
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000, 1), 0);
    e.load_failed = 0;
    // One entry indexed where the manifest has two: the entry left out could not be compared, so
    // the module does not count as a match.
    e.indexed_count = 1;
    EXPECT_EQ(overlay_loader_has_cached_crc(0x10000, 1), 0);
}

// ranges_delay_slots_hashed reads the code from RAM and gives 1 when it accepts the ranges. A
// jump's delay slot runs with it, so a slot outside the hashed ranges could change without the CRC
// noticing.
TEST(OverlayDelaySlots, BranchesNeedTheirDelaySlotInsideTheRanges)
{
    std::memset(g_psx_ram, 0, 0x30000);
    const struct {
        const char* what;
        std::vector<u32> words;
        // Independent of the number of words. The first two cases have the same code, with jr at
        // +4 and its slot at +8: 12 bytes cover the slot, 8 bytes end just before it.
        u32 len; // bytes of the one range
        int holds;
    } cases[] = {
        {"leaf", {addiu(v0, zero, 1), r_type(ra, 0, 0, 0, F_JR), nop()}, 12, 1},
        {"slot past the range", {addiu(v0, zero, 1), r_type(ra, 0, 0, 0, F_JR), nop()}, 8, 0},
        {"branch in a slot", {i_type(O_BEQ, 0, 0, 4), i_type(O_BNE, 1, 0, 4), nop(), nop()}, 16, 0},
        {"jal in a slot", {r_type(ra, 0, 0, 0, F_JR), j_type(O_JAL, 0x80010000), nop()}, 12, 0},
        {"jr in a slot", {j_type(O_J, 0x80010000), r_type(ra, 0, 0, 0, F_JR), nop()}, 12, 0},
        {"REGIMM in a slot", {i_type(O_BEQ, 0, 0, 4), i_type(O_REGIMM, 0, 2, 4), nop()}, 12, 0},
        {"branch likely in a slot", {i_type(O_BEQ, 0, 0, 4), i_type(O_BEQL, 0, 0, 4), nop()}, 12, 0},
        {"branch likely", {i_type(O_BEQL, 0, 0, 4), nop(), nop()}, 12, 0},
        {"coprocessor branch", {i_type(O_COP0, 8, 0, 4), nop(), nop()}, 12, 0},
        {"REGIMM rt 2", {i_type(O_REGIMM, 0, 2, 4), nop(), nop()}, 12, 0},
        {"bgezal", {i_type(O_REGIMM, 0, RT_BGEZAL, 4), nop(), nop()}, 12, 1},
        {"mtc0 is no branch", {i_type(O_COP0, 4, 12, 0), nop()}, 8, 1},
    };
    for (const auto& c : cases) {
        // Clears what the case before left behind its words, so that a range reads nops where this
        // case writes nothing.
        std::memset(g_psx_ram + k_code, 0, 64);
        std::memcpy(g_psx_ram + k_code, c.words.data(), c.words.size() * 4);
        const u32 start = 0x80000000u | k_code;
        EXPECT_EQ(ranges_delay_slots_hashed(&start, &c.len, 1), c.holds) << c.what;
    }
    // A slot in a second range counts as covered.
    const u32 code[] = {r_type(ra, 0, 0, 0, F_JR), nop()};
    std::memcpy(g_psx_ram + k_code, code, sizeof code);
    // The ranges are listed in reverse: the first is the slot at 0x80010004, the second the jr at
    // 0x80010000. The slot must be looked for in both, whatever their order.
    const u32 starts[2] = {0x80010004u, 0x80010000u}, lens[2] = {4, 4};
    EXPECT_EQ(ranges_delay_slots_hashed(starts, lens, 2), 1);
    const u32 bad_len = 6, start = 0x80010000u;
    EXPECT_EQ(ranges_delay_slots_hashed(&start, &bad_len, 1), 0);
    // No range at all gives 0 and does not pass for want of a fault.
    EXPECT_EQ(ranges_delay_slots_hashed(&start, &bad_len, 0), 0);

    // Ranges of nops that would hold but for their bounds.
    std::memset(g_psx_ram, 0, 0x30000);
    // Zeroed RAM decodes as nops, so there is no branch to object to and a refusal can come only
    // from the start or the length.
    const struct {
        const char* what;
        u32 start, len;
    } malformed[] = {
        {"unaligned start", 0x80010002u, 8},
        {"empty", 0x80010000u, 0},
        {"under a word", 0x80010000u, 2},
        {"not whole words", 0x80010000u, 6},
        {"a byte past a word", 0x80010000u, 5},
        {"at the window's end", 0x80800000u, 8},
        {"across the window's end", 0x807FFFF8u, 16},
    };
    for (const auto& m : malformed)
        EXPECT_EQ(ranges_delay_slots_hashed(&m.start, &m.len, 1), 0) << m.what;
    // The window reaches from 0x80000000 to 0x80800000 and repeats the 2 MB of RAM four times, so
    // 0x807FFFF0 reads offset 0x1FFFF0. The clearing above stopped at 0x30000, far below it.
    std::memset(g_psx_ram + 0x1FFFF0, 0, 16);
    // 0x807FFFF0 plus 16 is exactly 0x80800000. Such a range is accepted, while the one ending 8
    // bytes further was refused.
    const u32 last_start = 0x807FFFF0u, last_len = 16; // ends at the window's end
    EXPECT_EQ(ranges_delay_slots_hashed(&last_start, &last_len, 1), 1);
}

} // namespace
