// Private partner audio on the co-op disc: broken sound entries leave their hero unprepared;
// loading registers the four sample banks and copies the headers with every sound entry
// renamed; a partner sound runs the stand-in driver (coop_game) against the private bank and
// voice table, plays on a private voice whose output equals the SPU model's, and leaves the
// guest's voice state byte-identical; the game keeps its own channels; stops reach the
// private voices; failures answer -1 and count; sample-bank epoch 0 refuses snapshots.
#include <nlohmann/json.hpp>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_sprites.h"
#include "game/coop/coop_state.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_banks.h"
#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_output.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/mod_counter.h"

namespace {

using Json = nlohmann::json;
VelkCoopState& state() { return g_velk_coop; }

constexpr u32 k_sound = 0x8001540Cu, k_stop = 0x80015930u;
constexpr u32 k_key_on = 0x800DFCFCu, k_bank_open = 0x800E4398u, k_voice_stop = 0x800E0090u;
constexpr u32 k_game_table = 0x80150600u, k_game_header = 0x80150700u;
// The guest's voice state a partner sound must leave alone: (address, bytes).
constexpr u32 k_guest_ranges[][2] = {{0x80166D90u, 384}, {0x8013DCA8u, 1248}, {0x8013E1D0u, 24}, {0x80139234u, 24},
                                     {0x80175EF0u, 72},  {0x8013BC08u, 12},  {0x80141EE8u, 32}, {0x80141F50u, 32}};

struct AudioPart {
    u32 state;
    u32 header[4], number[4], table[4];
    u8 copied[4];
};

class CoopAudio : public CoopTest {
protected:
    // Both heroes prepared and loaded from the disc.
    void load(const char* fault = "none")
    {
        CoopPlan plan;
        plan.disc_fault = fault;
        commit(plan);
        ASSERT_EQ(velk_coop_prepare_character(&state().assets[0], 0, 1), 1);
        ASSERT_EQ(velk_coop_prepare_character(&state().assets[1], 1, 1), 1);
    }
    static AudioPart part()
    {
        std::vector<u8> r(4 + 4 * 13);
        VelkSnapshotWalk w;
        w.mode = VELK_WALK_WRITE;
        w.out = r.data();
        w.capacity = u32(r.size());
        EXPECT_EQ(velk_coop_audio_snapshot(&w), 1);
        EXPECT_EQ(w.position, r.size());
        AudioPart p{};
        std::memcpy(&p.state, r.data(), 4);
        for (u32 k = 0; k < 4; k++) {
            std::memcpy(&p.header[k], &r[4 + 13 * k], 4);
            std::memcpy(&p.number[k], &r[8 + 13 * k], 4);
            std::memcpy(&p.table[k], &r[12 + 13 * k], 4);
            p.copied[k] = r[16 + 13 * k];
        }
        return p;
    }
    static VelkArcEntry entry(u32 hero, u32 index)
    {
        VelkArcEntry e{};
        EXPECT_EQ(velk_coop_arc_asset(state().assets[hero].archive, state().assets[hero].archive_size, index, &e), 1);
        return e;
    }
    // The partner (hero 1) projected in stage play, the game's own tables and random voice state.
    void partner_playing(std::mt19937& rng)
    {
        stage_play();
        velk_coop_set_enrolled(1);
        state().projected = 1;
        poke(VELK_PLAYER_RECORD + 2, 1);
        for (u32 k = 0; k < 16; k++)
            poke(k_game_table + k, k % 4 == 0 ? 3 : u8(rng()));
        poke_word(k_game_header, 0x12345678);
        for (const auto& r : k_guest_ranges)
            scribble(r[0], r[1], rng);
        for (u32 c = 0; c < 8; c++) {
            poke_word(0x80141EE8u + 4 * c, k_game_header);
            poke_word(0x80141F50u + 4 * c, k_game_table);
        }
        for (u32 v = 0; v < 24; v++)
            poke(0x80139234u + v, v == 20 ? 0 : 1); // the game's only free voice
    }
    static std::vector<u8> guest_state()
    {
        std::vector<u8> out;
        for (const auto& r : k_guest_ranges) {
            const std::vector<u8> b = bus_bytes(r[0], r[1]);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
    static u32 count(const std::vector<u32>& ids, u32 id) { return u32(std::count(ids.begin(), ids.end(), id)); }
    // Runs the script and returns what it printed to standard error.
    std::string play_script(const std::vector<std::array<u32, 3>>& ops)
    {
        script(ops);
        testing::internal::CaptureStderr();
        play();
        return testing::internal::GetCapturedStderr();
    }
    static u32 lines(const std::string& text, const std::string& line)
    {
        u32 n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            n++;
        return n;
    }
    // The SPU switched on at full main volume, then n frames of its output.
    static std::vector<s16> output(u32 frames)
    {
        spu_write(0x1F801D80, 0x3FFF);
        spu_write(0x1F801D82, 0x3FFF);
        spu_write(0x1F801DAA, 0xC000);
        spu_catch_up();
        spu_output_flush();
        psx_cycle_count += u64(frames) * 768;
        spu_catch_up();
        std::vector<s16> out(2 * size_t(frames));
        EXPECT_EQ(spu_output_pop(out.data(), frames), frames);
        return out;
    }
    std::vector<s16> model(const VelkArcEntry& bank, const u16 regs[8], u32 frames)
    {
        write_file(dir / "bank.bin", std::vector<u8>(bank.data, bank.data + bank.length));
        std::vector<std::string> args = {"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_audio_model.py",
                                         (dir / "bank.bin").string(), std::to_string(frames)};
        for (u32 k = 0; k < 8; k++)
            args.push_back(std::to_string(regs[k]));
        const ProcessRun py = run_process(args);
        EXPECT_EQ(py.status, 0) << py.err;
        std::vector<s16> out;
        if (py.status == 0)
            for (const Json& f : Json::parse(py.out))
                for (const Json& x : f)
                    out.push_back(s16(x.get<int>()));
        return out;
    }
};

} // namespace

TEST_F(CoopAudio, BrokenSoundEntriesLeaveTheHeroUnprepared)
{
    const struct {
        const char* fault;
        u32 prepared;
    } cases[] = {
        {"none", 1},         {"sound-table", 0}, // table size over length - 32
        {"sound-magic", 0},  {"sound-length", 0}, // no "pBAV" at t; sample length word off by 16
        {"sound-odd", 0},    {"sound-kind", 0},   // 1,025 sample bytes; kind 0x20302
        {"sound-minimal", 1},                     // 40 bytes with no sound entries (t = 8)
        {"sound-long", 0},                        // a header of 8,193 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        CoopPlan plan;
        plan.disc_fault = c.fault;
        const u64 before = mod_counter_value("velk.coop.snapshot-assets-not-ready");
        commit(plan);
        EXPECT_EQ(state().assets[0].prepared, c.prepared);
        EXPECT_EQ(mod_counter_value("velk.coop.snapshot-assets-not-ready") - before, c.prepared ? 0u : 1u);
        EXPECT_EQ(state().failed, 0u) << "the layer does not fail because of it";
        EXPECT_EQ(velk_coop_prepare_character(&state().assets[0], 0, 1), int(c.prepared));
    }
}

TEST_F(CoopAudio, LoadingBindsTheBanksAndCopiesRenamedHeaders)
{
    load();
    const AudioPart p = part();
    EXPECT_NE(p.state, 0u);
    EXPECT_EQ(bus_bytes(p.state, 32), std::vector<u8>(32, 0));
    for (u32 k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.number[k], 12 + k);
        EXPECT_EQ(p.table[k], 40u);
        EXPECT_EQ(p.copied[k], 1);
        const VelkArcEntry header = entry(k / 2, k % 2 ? 12 : 10), samples = entry(k / 2, k % 2 ? 13 : 11);
        std::vector<u8> want(header.data, header.data + header.length);
        for (u32 j = 8; j < 40; j += 4)
            want[j] = u8((want[j] & 0xC0) | (12 + k));
        EXPECT_EQ(bus_bytes(p.header[k], header.length), want);
        const SpuBank& bank = g_spu.sample_banks[12 + k];
        ASSERT_EQ(bank.length, samples.length);
        EXPECT_EQ(std::memcmp(bank.bytes, samples.data, samples.length), 0);
    }
    EXPECT_EQ(velk_coop_audio_snapshot_ready(), 1);

    // Epoch 0 (no sound processor banks yet) refuses snapshots; an SPU reset drops the banks
    // and the next readiness registers them again.
    const u32 epoch = g_spu.sample_bank_epoch;
    g_spu.sample_bank_epoch = 0;
    EXPECT_EQ(velk_coop_audio_snapshot_ready(), 0);
    EXPECT_EQ(velk_coop_snapshot_ready(), 0);
    g_spu.sample_bank_epoch = epoch;
    spu_init();
    ASSERT_EQ(g_spu.sample_banks[12].bytes, nullptr);
    EXPECT_EQ(velk_coop_audio_snapshot_ready(), 1);
    EXPECT_EQ(g_spu.sample_banks[15].length, entry(1, 13).length);
}

TEST_F(CoopAudio, APartnerSoundPlaysPrivatelyAndLeavesTheGuestVoicesAlone)
{
    load();
    std::mt19937 rng(106);
    partner_playing(rng);
    const AudioPart p = part();
    const std::vector<u8> before = guest_state();
    const std::string ready = "velk.coop: private-audio bank=14 header=";

    // Sound 2 of channel 1: hero 1's bank A (14), opened on first use.
    std::string err = play_script({{{4, k_sound, 1 | 2u << 16}}});
    EXPECT_EQ(script_result(0), 0u | 14u << 8 | 1u << 16) << "voice 0 of the private table, the VAB at t";
    EXPECT_EQ(guest_state(), before);
    EXPECT_EQ(lines(err, ready), 1u) << err;
    EXPECT_EQ(byte(0x80166D58u + 14), 1);
    const std::vector<CoopCall> c = calls();
    const auto open = std::find_if(c.begin(), c.end(), [](const CoopCall& x) { return x.id == k_bank_open; });
    ASSERT_NE(open, c.end());
    EXPECT_EQ(open->a0, p.header[2] + 40);
    EXPECT_EQ(open->a1, 14u) << "a2 0";
    EXPECT_EQ(bus_bytes(p.state, 2), (std::vector<u8>{1, 0}));
    EXPECT_EQ(spu_private_voice_active(), 1u);

    // Its output is the model's: the registers the driver left in the shadow, at its pitch.
    const u16 regs[8] = {0x3FFF, 0x2000, u16(0x0400 + (byte(p.header[2] + 8 + 8 + 1) << 4)), 0, 0x000F, 0, 0, 0};
    const u32 frames = 2000; // past the end block several times: the repeat word counts
    const std::vector<s16> got = output(frames), want = model(entry(1, 11), regs, frames);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(std::any_of(got.end() - 400, got.end(), [](s16 x) { return x != 0; })) << "still heard: it repeats";

    // A second sound of the bank: the next private voice, busy while the first sounds, no
    // second ready line.
    err = play_script({{{4, k_sound, 1 | 3u << 16}}});
    EXPECT_EQ(script_result(0), 1u | 14u << 8 | 1u << 16 | 1u << 17);
    EXPECT_EQ(lines(err, ready), 0u);
    EXPECT_EQ(guest_state(), before);
    EXPECT_EQ(spu_private_voice_active(), 3u);

    // Channel 2 and channel 1 with bit 2 stay with the game: its table, its free voice 20.
    for (u32 a0 : {2u, 5u}) {
        SCOPED_TRACE(a0);
        poke(0x80139234u + 20, 0);
        play_script({{{4, k_sound, a0}}});
        EXPECT_EQ(script_result(0), 20u | 3u << 8);
        EXPECT_EQ(byte(0x80139234u + 20), 1);
        EXPECT_EQ(byte(0x8013E1D0u + 20), 3) << "the game's key-on ran on its own voice";
    }
    EXPECT_EQ(spu_private_voice_active(), 3u);

    // A partner stop on channel 1 reaches private voice 1 only, not the game's routines.
    play_script({{{4, k_stop, 1 | 1u << 8}}});
    EXPECT_EQ(script_result(0), 0x570u);
    EXPECT_EQ(count(call_ids(), k_voice_stop), 0u);
    EXPECT_EQ(g_spu.private_regs[1].w[0], 10 * 129);
    EXPECT_EQ(g_spu.private_regs[1].w[1], 20 * 129);
    EXPECT_EQ(g_spu.private_regs[0].w[0], 0x3FFF);

    // A stop-all silences every private voice, even with the partner not projected; the
    // game's stop runs its own routines.
    state().projected = 0;
    play_script({{{4, k_stop, 0xFF}}});
    EXPECT_EQ(script_result(0), 0x570u);
    EXPECT_EQ(count(call_ids(), k_voice_stop), 1u);
    for (u32 v = 0; v < 24; v++)
        EXPECT_EQ(g_spu.private_regs[v].w[0] | g_spu.private_regs[v].w[1], 0) << v;
    const std::vector<s16> after = output(200);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), std::ptrdiff_t(after.size()));
}

TEST_F(CoopAudio, FailuresAnswerMinusOneAndCount)
{
    load();
    std::mt19937 rng(7);
    partner_playing(rng);
    const std::vector<u8> before = guest_state();

    // The driver refuses the bank: no sound, no ready line, the flag stays.
    poke_word(0x8015020C, 1);
    const u64 open_failed = mod_counter_value("velk.coop.audio-bank-open-failed");
    std::string err = play_script({{{4, k_sound, 3}}});
    EXPECT_EQ(script_result(0), 0xFFFFFFFFu);
    EXPECT_EQ(mod_counter_value("velk.coop.audio-bank-open-failed") - open_failed, 1u);
    EXPECT_EQ(count(call_ids(), k_key_on), 0u);
    EXPECT_EQ(err.find("private-audio"), std::string::npos);
    EXPECT_NE(byte(0x80166D58u + 15), 1);
    poke_word(0x8015020C, 0);

    // An SPU reset dropped the banks: the private voice is refused and the guest untouched.
    spu_init();
    const u64 voice_failed = mod_counter_value("velk.coop.private-voice-failed");
    play_script({{{4, k_sound, 3}}});
    EXPECT_EQ(script_result(0), 0xFFFFFFFFu);
    EXPECT_EQ(mod_counter_value("velk.coop.private-voice-failed") - voice_failed, 1u);
    EXPECT_EQ(guest_state(), before);
    EXPECT_EQ(spu_private_voice_active(), 0u);
    // Readiness binds them again; the next sound plays.
    EXPECT_EQ(velk_coop_audio_snapshot_ready(), 1);
    play_script({{{4, k_sound, 3}}});
    EXPECT_EQ(script_result(0) & 0xFFFF, 1u | 15u << 8) << "voice 0 stays taken in the private table";
    EXPECT_EQ(spu_private_voice_active(), 2u);
}
