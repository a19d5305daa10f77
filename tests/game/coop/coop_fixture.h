// What the co-op tests share: a mods folder with the package "velk.coop" (feature "coop") and
// the cheat packages, a committed plan naming the plugins and options under test, the stand-in
// game coop_game (tests/guest) run by the interpreter with a script of calls, and readers of
// its call log. The game's records are plain RAM the tests fill before a run. Every plan is
// committed with a disc holding the game executable and the hero archives (coop_disc.py, made
// an ISO by xorriso), by default one without faults.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/coop/coop_audio.h"
#include "game/coop/coop_cheats.h"
#include "game/coop/coop_core.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "mods/runtime/mod_hooks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_snapshot_state.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "mods/packages/mod_package_manager.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "mods/runtime/mod_memory.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"

inline constexpr u32 k_coop_log = 0x80180000u;
inline constexpr u32 k_coop_dump = 0x801A0000u;
inline constexpr u32 k_coop_script = 0x801C0000u;

// One logged call of coop_game.
struct CoopCall {
    u32 id, a0, a1, held, previous, pressed, player_word, variant, resource0, priority, camera, packet, scroll,
        bounds, bounds_byte;
};

// Options of the feature "coop" (key -> value) and the packages the plan names besides it.
struct CoopPlan {
    std::map<std::string, std::string> options;
    std::vector<std::string> plugins = {"velk.coop"};
    std::vector<std::string> packages = {"velk.coop"};
    std::map<std::string, std::string> multiplier; // options of "velk.cheat.damage-multiplier"
    std::string disc_fault = "none";                 // the fault coop_disc.py builds into the disc
    std::map<std::string, std::string> widescreen;   // options of "velk.widescreen" when the plan names it
};

// Bytes of a hex text (the Python model's form).
inline std::vector<u8> unhex(const std::string& h)
{
    std::vector<u8> out(h.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = u8(std::stoul(h.substr(2 * i, 2), nullptr, 16));
    return out;
}

// The disc folder built with a fault (model files beside files/ and disc.iso), once per program.
inline std::filesystem::path coop_disc(const std::string& fault)
{
    static ScratchDir root;
    const std::filesystem::path out = root / fault;
    if (!std::filesystem::exists(out / "disc.iso")) {
        const ProcessRun py =
            run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_disc.py", "build", out.string(), fault});
        EXPECT_EQ(py.status, 0) << py.err;
        const ProcessRun iso = run_process({"xorriso", "-as", "mkisofs", "-quiet", "-o", (out / "disc.iso").string(),
                                            (out / "files").string()});
        EXPECT_EQ(iso.status, 0) << iso.err;
    }
    return out;
}

// A named counter of the mod runtime (0 before its first add).
inline uint64_t coop_counter(const char* name)
{
    const char* names[128];
    uint64_t values[128], stamps[128], overflow = 0;
    const uint32_t n = psx_mod_counters_snapshot(names, values, stamps, 128, &overflow);
    for (uint32_t i = 0; i < n && i < 128; i++)
        if (std::strcmp(names[i], name) == 0)
            return values[i];
    return 0;
}

// A hook table's rows in their order: address, kind (e entry, f filter, i instruction) and the
// expected word of an instruction hook.
struct CoopHookRow {
    u32 address;
    char kind;
    u32 word;
};

// The function hooks and instruction hooks "velk.coop" holds in the registry, each in order,
// against the rows.
inline void expect_coop_hook_rows(const CoopHookRow* rows, size_t count)
{
    std::vector<std::pair<u32, char>> functions, expected_functions;
    std::vector<std::pair<u32, u32>> words, expected_words;
    for (const CorvaneV4::ModFunctionEntryHook& h : CorvaneV4::mod_function_entry_hooks("velk.coop"))
        functions.push_back({h.address | 0x80000000u, h.entry ? 'e' : 'f'});
    for (const CorvaneV4::ModInstructionHook& h : CorvaneV4::mod_instruction_hooks("velk.coop"))
        words.push_back({h.address | 0x80000000u, h.expected});
    for (size_t i = 0; i < count; i++) {
        if (rows[i].kind == 'i')
            expected_words.push_back({rows[i].address, rows[i].word});
        else
            expected_functions.push_back({rows[i].address, rows[i].kind});
    }
    EXPECT_EQ(functions, expected_functions);
    EXPECT_EQ(words, expected_words);
}

// Whether the renderer supports texture banks, as the co-op layer asks it (1 unless a test says).
inline int g_coop_texture_banks = 1;

class CoopTest : public DispatchTest {
public:
    static u8* ram() { return memory_get_ram_ptr(); }
    static u8* at(u32 address) { return ram() + (address & 0x1FFFFF); } // RAM only
    // Guest bus accesses (RAM, scratchpad, mod memory).
    static u8 byte(u32 address) { return u8(psx_mod_read_byte(address)); }
    static void poke(u32 address, u8 v) { psx_mod_write_byte(address, v); }
    static u32 word(u32 address) { return psx_mod_read_word(address); }
    static void poke_word(u32 address, u32 w) { psx_mod_write_word(address, w); }
    // Bytes anywhere on the guest bus (mod memory included).
    static std::vector<u8> bus_bytes(u32 address, u32 n)
    {
        std::vector<u8> out(n);
        for (u32 i = 0; i < n; i++)
            out[i] = u8(psx_mod_read_byte(address + i));
        return out;
    }

protected:
    ScratchDir dir;

    // Set before SetUp by a test whose stand-in game runs translated; otherwise the game has no
    // translation and every address runs in the interpreter.
    bool game_translated = false;

    void SetUp() override
    {
        if (!game_translated)
            setenv("PSX_FORCE_INTERP", "1", 1);
        g_coop_texture_banks = 1;
        DispatchTest::SetUp();
        CorvaneV4::mod_clear_plugins_for_tests();
        mod_snapshot_clear_for_tests();
        ASSERT_EQ(velk_register_coop(), 1);
        ASSERT_EQ(velk_register_coop_lifecycle(), 1);
        ASSERT_EQ(velk_register_coop_audio(), 1);
        ASSERT_EQ(velk_register_cheats(), 1);
        ASSERT_EQ(velk_register_damage_multiplier_plugin(), 1);
    }
    void TearDown() override
    {
        CorvaneV4::mod_live::RuntimeMods& m = CorvaneV4::mod_live::runtime_mods();
        m.initialized = m.disc_patches_enabled = m.activating = false;
        m.current_plugin = nullptr;
        m.plan = CorvaneV4::ModResolution();
        m.disc_extents.clear();
        m.audio_tracks.clear();
        m.replaced_files.clear();
        m.effective_disc_path.clear();
        CorvaneV4::mod_clear_plugins_for_tests();
        CorvaneV4::clear_function_entry_hooks();
        mod_snapshot_clear_for_tests();
        psx_mod_netplay_set_active(0);
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }

    // Commits the plan and runs the activations (co-op activation reads its options then).
    // One installed package per id with its one feature, then the mod runtime initialised
    // on that folder.
    void install_packages(const std::map<std::string, std::string>& features)
    {
        const std::string toml_head = "format_version = 10\nversion = \"1.0.0\"\nauthor = \"Ann\"\n\n"
                                      "[[target]]\ngame_id = \"SLUS-00001\"\n\n";
        for (const auto& [id, feature] : features)
            write_file(dir / "mods" / "installed" / id / "1.0.0" / "manifest.toml",
                       "id = \"" + id + "\"\nname = \"P\"\n" + toml_head + "[[feature]]\nid = \"" + feature +
                           "\"\nname = \"F\"\ndefault_enabled = true\n");
        std::string error;
        ASSERT_TRUE(CorvaneV4::mod_runtime_initialize(dir / "mods", "SLUS-00001", 0x80010000, "", error)) << error;
    }

    void commit(const CoopPlan& p = {})
    {
        std::map<std::string, std::string> features = {{"velk.coop", "coop"},
                                                       {"velk.cheat.paragon-armor", "paragon"},
                                                       {"velk.cheat.umber-tavish", "umber"},
                                                       {"velk.cheat.damage-multiplier", "damage-multiplier"}};
        const bool widescreen = std::find(p.plugins.begin(), p.plugins.end(), "velk.widescreen") != p.plugins.end();
        if (widescreen)
            features["velk.enhancement.widescreen"] = "widescreen";
        install_packages(features);
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(CorvaneV4::mod_runtime_commit(coop_disc(p.disc_fault) / "disc.iso", &error, false)) << error;
        CorvaneV4::ModResolution plan;
        plan.ok = true;
        plan.fingerprint = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        CorvaneV4::ModPackageManager& root = CorvaneV4::mod_runtime_root();
        std::vector<std::string> packages = p.packages;
        if (widescreen)
            packages.push_back("velk.enhancement.widescreen");
        for (const std::string& id : packages) {
            const CorvaneV4::ModPackage* package = root.selected_package(id);
            ASSERT_NE(package, nullptr) << id;
            plan.packages.push_back(package);
        }
        for (const std::string& id : p.plugins) {
            const std::string package = id == "velk.damage-multiplier" ? "velk.cheat.damage-multiplier"
                                        : id == "velk.paragon_armor"   ? "velk.cheat.paragon-armor"
                                        : id == "velk.umber_tavish"    ? "velk.cheat.umber-tavish"
                                        : id == "velk.widescreen"      ? "velk.enhancement.widescreen"
                                                                       : "velk.coop";
            plan.plugins.push_back({id, package, features.at(package), false, false});
        }
        plan.selections["velk.coop"].features["coop"].values = p.options;
        plan.selections["velk.cheat.damage-multiplier"].features["damage-multiplier"].values = p.multiplier;
        if (widescreen)
            plan.selections["velk.enhancement.widescreen"].features["widescreen"].values = p.widescreen;
        ASSERT_TRUE(CorvaneV4::mod_live::install_plan(std::move(plan), false, false, &error)) << error;
        // A session start empties mod memory and the texture banks before the activations.
        ASSERT_EQ(psx_mod_memory_reset_session(), 1);
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
        CorvaneV4::mod_runtime_activate_plugins();
    }

    // The script: {op, address, argument} triples.
    void script(const std::vector<std::array<u32, 3>>& ops)
    {
        std::memset(at(k_coop_script), 0, 0x1000);
        for (size_t i = 0; i < ops.size(); i++)
            for (int j = 0; j < 3; j++)
                poke_word(k_coop_script + u32(12 * i + 4 * j), ops[i][size_t(j)]);
    }
    u32 script_result(size_t op) { return word(k_coop_script + u32(12 * op + 8)); }

    // Runs a stand-in game's script of calls {address, a0, a1} (op 1 each; the stand-in's main
    // replaces a1 by the result) and checks its closing line; the results in order.
    std::vector<u32> run_calls(const char* program, const char* done, const std::vector<std::array<u32, 3>>& ops)
    {
        std::memset(at(k_coop_script), 0, 0x1000);
        for (size_t i = 0; i < ops.size(); i++) {
            poke_word(k_coop_script + u32(16 * i), 1);
            for (int j = 0; j < 3; j++)
                poke_word(k_coop_script + u32(16 * i + 4 + 4 * j), ops[i][size_t(j)]);
        }
        run = GuestRun{};
        poke_word(k_coop_log, 0);
        run_guest(program, nullptr);
        EXPECT_TRUE(run.exited) << run.out;
        EXPECT_EQ(run.out, done);
        std::vector<u32> results;
        for (size_t i = 0; i < ops.size(); i++)
            results.push_back(word(k_coop_script + u32(16 * i + 12)));
        return results;
    }

    void play()
    {
        run = GuestRun{};
        poke_word(k_coop_log, 0);
        run_guest("coop_game", nullptr);
        ASSERT_TRUE(run.exited) << run.out;
        ASSERT_EQ(run.out, "coop done\n");
    }

    // A stand-in game's call log: a count word, then Words words per call, each record decoded
    // into a Row.
    template <size_t Words, class Row, class Decode> std::vector<Row> log_rows(Decode decode)
    {
        std::vector<Row> out;
        for (u32 i = 0, n = word(k_coop_log); i < n; i++) {
            u32 e[Words];
            std::memcpy(e, at(k_coop_log + 4 + u32(4 * Words) * i), 4 * Words);
            out.push_back(decode(e));
        }
        return out;
    }
    template <class Row> static std::vector<u32> ids_of(const std::vector<Row>& rows)
    {
        std::vector<u32> ids;
        for (const Row& r : rows)
            ids.push_back(r.id);
        return ids;
    }

    std::vector<CoopCall> calls()
    {
        return log_rows<16, CoopCall>([](const u32* e) {
            return CoopCall{e[0], e[1], e[2], e[3] & 0xFFFF, e[3] >> 16, e[4], e[5], e[6], e[7], e[8], e[9], e[10],
                            e[11], e[12], e[13]};
        });
    }
    std::vector<u32> call_ids() { return ids_of(calls()); }

    // Stage play with the first player present and alive.
    static void stage_play(u8 sub_mode = 0)
    {
        poke(VELK_MODE_BYTE, 6);
        poke(VELK_SUB_MODE_BYTE, sub_mode);
        poke(VELK_PLAYER_RECORD + 0, 1);
        poke(VELK_PLAYER_STATE_BYTE, 1);
        poke(VELK_PLAYER_HEALTH_BYTE, 20);
    }

    // Commits the default plan for stage play with the partner enrolled: the player, vehicle,
    // game state and camera records and the stand-in's scripted answers (0x80150100..0x801510FF
    // in part) cleared, the first player alive, the partner active, visible and alive.
    void enrolled_partner(const CoopPlan& plan = {})
    {
        commit(plan);
        std::memset(at(VELK_PLAYER_RECORD), 0, VELK_PLAYER_RECORD_BYTES);
        std::memset(at(VELK_VEHICLE_RECORD), 0, VELK_VEHICLE_RECORD_BYTES);
        std::memset(at(VELK_GAME_STATE_BLOCK), 0, VELK_GAME_STATE_BLOCK_BYTES);
        std::memset(at(0x80150100), 0, 0x200);
        std::memset(at(0x80151000), 0, 0x100);
        std::memset(at(VELK_CAMERA_LAYERS), 0, 3 * VELK_CAMERA_LAYER_BYTES);
        stage_play();
        velk_coop_set_enrolled(1);
        u8* p = partner();
        std::memset(p, 0, VELK_COOP_BODY_BYTES);
        p[0] = p[3] = p[4] = 1;
        p[0x5C] = 20;
    }
    // The partner's body while it is not in the records.
    static u8* partner() { return g_velk_coop.second.bytes; }
    static s32 partner_word(u32 offset)
    {
        s32 v;
        std::memcpy(&v, partner() + offset, 4);
        return v;
    }
    static void set_partner_word(u32 offset, s32 v) { std::memcpy(partner() + offset, &v, 4); }

    // Random bytes over a guest range.
    static void scribble(u32 address, u32 n, std::mt19937& rng)
    {
        for (u32 i = 0; i < n; i++)
            poke(address + i, u8(rng()));
    }
};
