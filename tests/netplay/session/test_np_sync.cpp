// The synchronised exchanges against a loopback peer playing the other side of the match: the
// host's card blob and save and load requests as the guest peer sees them, and a guest taking
// bad blobs and probes from a host peer (each refused with its line, nothing of the user's
// changed); the first divergence against commits the peer sends back.
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_rb_state.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_state.h"
#include "netplay/session/np_sync.h"

#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_session_queues.h"
#include "netplay/lib/sknt_session_state.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/ports/memcard.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr u32 k_content_tag = 0x504D4431;

std::vector<u8> card_of(char tag)
{
    std::vector<u8> c(MEMCARD_SIZE);
    for (u32 i = 0; i < MEMCARD_SIZE; i++)
        c[i] = u8(tag + i % 7);
    return c;
}

void write_bytes(const std::filesystem::path& p, const std::vector<u8>& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The host's kind-2 blob with card 1 only.
std::vector<u8> host_card_one_blob(const std::vector<u8>& card1)
{
    std::vector<u8> blob(262148, 0);
    blob[0] = 1;
    std::copy(card1.begin(), card1.end(), blob.begin() + 4);
    return blob;
}

class SyncMatch : public testing::Test {
protected:
    ScratchDir dir;
    SkntSession* peer = nullptr;
    int peer_slot = 1;
    std::string states_root; // save root as the user gave it; dir/states when empty
    bool configure_states = true; // false: no game configuration gave save states their folder

    // Our side in slot `local` (0 hosts); cards from dir/own, save states under dir/states.
    void start(int local, void (*edit)(PsxNetplayConfig&) = nullptr, bool card2 = true)
    {
        std::filesystem::create_directories(dir / "own");
        write_bytes(dir / "own" / "card1.mcd", card_of(local ? 'g' : 'h'));
        write_bytes(dir / "own" / "card2.mcd", card_of(local ? 'G' : 'H'));
        MemcardSlotPaths paths{};
        paths.slot[0].enabled = 1;
        paths.slot[1].enabled = card2;
        memcard_init_slots((dir / "own").c_str(), &paths);
        if (states_root.empty())
            states_root = (dir / "states").string();
        if (configure_states)
            savestate_configure(states_root.c_str(), 0x1234, 0x80010000, nullptr, 0);
        else
            savestate_unconfigure_for_tests();
        const int a = free_udp_port(), b = free_udp_port();
        peer_slot = 1 - local;
        static int s_local;
        static void (*s_edit)(PsxNetplayConfig&);
        s_local = local;
        s_edit = edit;
        std::string err;
        ASSERT_EQ(start_loopback_match(a, local ? b : 0,
                                       [](PsxNetplayConfig& c) {
                                           c.local_slot = s_local;
                                           if (s_edit)
                                               s_edit(c);
                                       },
                                       &err),
                  0)
            << err;
        peer = loopback_peer(b, local ? 0 : a, g_np.session_word, peer_slot);
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(pump_until_running(g_np.session, peer));
        psx_netplay_bind_guest_saves();
        for (u32 i = 0; i < 4; i++)
            sknt_session_send_rb_sync(peer, k_content_tag, s_content.identity[2 * i], s_content.identity[2 * i + 1],
                                      0x3, u8(peer_slot), 4, u8(i));
    }
    // Pumps both until done() holds (about two seconds at most).
    template <class F>
    bool pump_until(F done)
    {
        for (int i = 0; i < 1000; i++) {
            if (done())
                return true;
            sknt_session_pump(peer);
            psx_netplay_pump();
            psx_netplay_wait_recv(2);
        }
        return done();
    }
    bool peer_probe(u8* kind, u8* flags, u32* size, u32* crc)
    {
        return pump_until([&] { return sknt_session_state_probe_pending(peer, kind, flags, size, crc) != 0; });
    }
    // The guest peer answers the host's card probe with yes: 1 once our cards count as agreed.
    bool cards_agree(void)
    {
        u8 kind = 0, flags = 0;
        u32 size = 0, crc = 0;
        if (!peer_probe(&kind, &flags, &size, &crc) || kind != 2)
            return false;
        sknt_session_state_probe_reply(peer, 1);
        return pump_until([] { return g_np.cards_synced != 0; });
    }
    // The blob the peer received: its bytes, or empty.
    std::vector<u8> peer_blob(u8* kind)
    {
        const u8* data = nullptr;
        u32 size = 0;
        u8 flags = 0;
        if (!pump_until([&] { return sknt_session_state_take_ready(peer, kind, &flags, &data, &size) != 0; }))
            return {};
        std::vector<u8> out(data, data + size);
        sknt_session_state_finish(peer, 0);
        return out;
    }
    // The host peer's blob sent to us; our stdout lines while it is taken.
    std::string send_blob(u8 kind, u8 flags, const std::vector<u8>& blob)
    {
        testing::internal::CaptureStdout();
        const bool begun = sknt_session_state_begin(peer, kind, flags, blob.data(), u32(blob.size())) == 0;
        pump_until([&] { return !sknt_session_state_busy(peer) && g_np.sync_phase == 0; });
        for (int i = 0; i < 20; i++) {
            sknt_session_pump(peer);
            psx_netplay_pump();
            psx_netplay_wait_recv(2);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // The peer's own finished transfer, let go.
        if (sknt_session_state_take_ready(peer, nullptr, nullptr, nullptr, nullptr))
            sknt_session_state_finish(peer, 0);
        return begun ? out : "not begun";
    }
    void TearDown() override
    {
        psx_netplay_shutdown();
        sknt_session_destroy(peer);
        sio_netplay_canonicalize_session_pads(2);
    }
};

} // namespace

TEST_F(SyncMatch, HostSendsBothCardsOnAMissAndACardTwoItLacksIsFlaggedAbsent)
{
    start(0, nullptr, false);
    u8 kind = 0, flags = 0;
    u32 size = 0, crc = 0;
    ASSERT_TRUE(peer_probe(&kind, &flags, &size, &crc));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(size, 262148u);
    EXPECT_EQ(psx_netplay_poll_admit(), 0) << "no frame before the cards agree";
    sknt_session_state_probe_reply(peer, 0);
    const std::vector<u8> blob = peer_blob(&kind);
    ASSERT_EQ(blob.size(), 262148u);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(crc, sknt_checksum(blob.data(), blob.size()));
    EXPECT_EQ(blob[0], 1);
    EXPECT_EQ(blob[1], 0) << "no card 2";
    EXPECT_EQ(std::vector<u8>(blob.begin() + 4, blob.begin() + 4 + MEMCARD_SIZE), card_of('h'));
    EXPECT_TRUE(pump_until([] { return g_np.cards_synced != 0; }));
}

TEST_F(SyncMatch, SaveTargetsAndSlotClamps)
{
    struct Case {
        int delay, slot;
        u32 ahead;
        u8 want_slot;
    };
    EXPECT_EQ(psx_netplay_request_save(3), 0) << "outside a match";
    EXPECT_EQ(psx_netplay_request_load(3), 0) << "outside a match";
    for (const Case c : {Case{2, 3, 4, 3}, Case{5, 15, 7, 11}, Case{0, -2, 4, 0}}) {
        static int s_delay;
        s_delay = c.delay;
        start(0, [](PsxNetplayConfig& cfg) { cfg.input_delay = s_delay; });
        ASSERT_TRUE(cards_agree());
        u8 kind = 0, flags = 0;
        u32 size = 0, crc = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(psx_netplay_request_save(c.slot), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        const u32 now = psx_netplay_sim_tick();
        ASSERT_TRUE(peer_probe(&kind, &flags, &size, &crc)) << c.delay;
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(flags, c.want_slot);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(crc, now + c.ahead) << "delay " << c.delay;
        EXPECT_EQ(g_np.sync_phase, 4);
        EXPECT_NE(out.find("target sim=" + std::to_string(now + c.ahead)), std::string::npos) << out;
        EXPECT_EQ(psx_netplay_request_save(1), 1) << "accepted, but nothing new starts";
        EXPECT_EQ(g_np.sync_slot, c.want_slot);
        TearDown();
        peer = nullptr;
    }
}

// Without a game configuration the host has no slots: a save or load it asks for is refused
// at once (the guests would otherwise write theirs and wait at the target for a hash probe that
// never comes). The match's snapshots still carry words to check: the BIOS image's checksum and
// an entry word no executable loads at.
TEST_F(SyncMatch, WithoutAGameConfigurationTheHostRefusesSavesAndTheSnapshotWordsAreSet)
{
    // A BIOS image of words 1: its checksum is the word count.
    std::vector<u8> bios(PSX_BIOS_SIZE, 0);
    for (size_t i = 0; i < bios.size(); i += 4)
        bios[i] = 1;
    write_bytes(dir / "bios.bin", bios);
    memory_init((dir / "bios.bin").c_str());
    configure_states = false;
    start(0);
    ASSERT_TRUE(cards_agree());
    EXPECT_EQ(u32(g_np.integrity_a), PSX_BIOS_SIZE / 4);
    EXPECT_EQ(g_np.integrity_b, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_netplay_request_save(2), 0);
    EXPECT_EQ(psx_netplay_request_load(2), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "corvane: netplay save states refused — no game configuration, so this machine has no slots\n";
    EXPECT_EQ(out, line + line);
    EXPECT_EQ(g_np.sync_phase, 0);
    u8 kind = 0, flags = 0;
    u32 size = 0, crc = 0;
    EXPECT_FALSE(peer_probe(&kind, &flags, &size, &crc)) << "a save probe reached the guest";
}

TEST_F(SyncMatch, ALoadOfAnotherBuildsSlotIsRefusedWithItsKey)
{
    start(0);
    ASSERT_TRUE(cards_agree());
    char path[512];
    ASSERT_TRUE(savestate_slot_path(3, path, sizeof path));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_bytes(path, std::vector<u8>(4096, 0x42));
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_netplay_request_load(3), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("corvane: netplay load slot=3 refused — ", 0), 0u) << out;
    EXPECT_NE(out.find("(resave with this build: Shift+F4)\n"), std::string::npos) << out;
    EXPECT_EQ(g_np.sync_phase, 0);
}

TEST_F(SyncMatch, GuestCardUploadsFromTheWrongSeatOrWithoutACard)
{
    // Without guest memory cards an upload is ignored; with them a 4-byte one means no card.
    for (int guest_memcard : {0, 1}) {
        static int s_gm;
        s_gm = guest_memcard;
        start(0, [](PsxNetplayConfig& c) { c.guest_memcard = s_gm; });
        // A blob too short for a card is no card, whatever its flag says.
        const u8 none[4] = {1, 0, 0, 0};
        ASSERT_TRUE(pump_until([] { return np_content_agreed(); }));
        ASSERT_EQ(sknt_session_state_begin(peer, 5, 1, none, 4), 0);
        testing::internal::CaptureStdout();
        pump_until([] { return g_np.guest_card_settled && g_np.sync_phase != 0; });
        pump_until([this] { return !sknt_session_state_busy(peer); });
        for (int i = 0; i < 20; i++) {
            sknt_session_pump(peer);
            psx_netplay_pump();
            psx_netplay_wait_recv(2);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        if (guest_memcard)
            EXPECT_NE(out.find("corvane: netplay MEMCARD upload — seat 1 has no card; using host cards"),
                      std::string::npos)
                << out;
        else
            EXPECT_NE(out.find("corvane: netplay ignoring MEMCARD upload from seat 1 (guest_memcard=0)\n"),
                      std::string::npos)
                << out;
        EXPECT_EQ(read_file_bytes(dir / "own" / "card2.mcd"), card_of('H')) << "the host's own card 2";
        TearDown();
        peer = nullptr;
    }
}

TEST_F(SyncMatch, GuestRefusesBadBlobsAndProbesKeepingItsOwnFiles)
{
    start(1);
    EXPECT_TRUE(g_np.guest_sandbox);
    u8 kind = 2;
    ASSERT_TRUE(pump_until([] { return np_content_agreed(); }));
    // A short card blob cannot be imported: the match ends instead of waiting for ever.
    std::string out = send_blob(2, 0, std::vector<u8>(262147, 0x11));
    EXPECT_NE(out.find("host card import failed (262147 bytes); ending the match"), std::string::npos) << out;
    EXPECT_EQ(psx_netplay_consume_load_apply_failed(), 1);
    EXPECT_EQ(psx_netplay_consume_load_apply_failed(), 0);
    EXPECT_FALSE(g_np.cards_synced);
    TearDown();
    start(1);
    ASSERT_TRUE(pump_until([] { return np_content_agreed(); }));

    // A save probe and a save blob for slot 12, a save blob that is no snapshot.
    ASSERT_EQ(sknt_session_state_probe(peer, 0, 12, 0, 50), 0);
    testing::internal::CaptureStdout();
    int has = 1;
    pump_until([&] { return sknt_session_state_probe_take_reply(peer, &has) != 0; });
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(has, 0);
    EXPECT_NE(out.find("corvane: netplay guest save probe for slot 12 refused (slots are 0..11)"), std::string::npos)
        << out;
    sknt_session_state_probe_finish(peer);
    out = send_blob(0, 12, std::vector<u8>(5000, 0x22));
    EXPECT_NE(out.find("corvane: netplay guest save blob for slot 12 refused (slots are 0..11)"), std::string::npos)
        << out;
    out = send_blob(0, 3, std::vector<u8>(5000, 0x22));
    EXPECT_NE(out.find("corvane: netplay guest save slot=3 — write failed\n"), std::string::npos) << out;
    EXPECT_FALSE(savestate_slot_exists(3));
    (void)kind;

    // Given back at the end: the guest's own cards, unchanged.
    psx_netplay_shutdown();
    char path[512] = {};
    memcard_debug_info(0, path, sizeof path, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::filesystem::path(path), dir / "own" / "card1.mcd");
    EXPECT_EQ(read_file_bytes(dir / "own" / "card1.mcd"), card_of('g'));
    EXPECT_EQ(read_file_bytes(dir / "own" / "card2.mcd"), card_of('G'));
    EXPECT_EQ(std::string(savestate_root_dir()), (dir / "states").string());
}

// The save root as typed, trailing slashes and all: the sandbox is one folder below it, and the
// root comes back as it was given.
TEST_F(SyncMatch, AGuestSaveRootEndingInTwoSlashesIsTrimmed)
{
    states_root = (dir / "states").string() + "//";
    start(1);
    const std::filesystem::path sandbox = dir / "states" / "netplay";
    EXPECT_EQ(std::string(savestate_root_dir()), sandbox.string());
    char path[512] = {};
    memcard_debug_info(0, path, sizeof path, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(path), (sandbox / "card1.mcd").string());
    psx_netplay_shutdown();
    EXPECT_EQ(std::string(savestate_root_dir()), states_root);
}

// A sandbox card that cannot be written (a folder stands where the file goes: the test runs as
// root, which a read-only mode does not stop) fails the import, and the match ends on it.
TEST_F(SyncMatch, AnUnwritableSandboxCardFailsTheImportAndEndsTheMatch)
{
    const std::filesystem::path blocked = dir / "states" / "netplay" / "card1.mcd";
    std::filesystem::create_directories(blocked);
    write_bytes(blocked / "keep", {1, 2, 3});
    start(1);
    ASSERT_TRUE(pump_until([] { return np_content_agreed(); }));
    const std::vector<u8> blob = host_card_one_blob(card_of('h'));
    const std::string out = send_blob(2, 0, blob);
    EXPECT_NE(out.find("host card import failed (262148 bytes); ending the match"), std::string::npos) << out;
    EXPECT_EQ(psx_netplay_consume_load_apply_failed(), 1);
    EXPECT_FALSE(g_np.cards_synced);
    psx_netplay_shutdown();
    EXPECT_EQ(read_file_bytes(dir / "own" / "card1.mcd"), card_of('g'));
    EXPECT_EQ(read_file_bytes(blocked / "keep"), std::vector<u8>({1, 2, 3}));
}

// The host's save blob cut inside its header or after it, or with bytes after its last section,
// then whole: only the whole snapshot reaches the slot file, read back byte for byte; a bad one
// leaves the slot as it was.
TEST_F(SyncMatch, GuestStoresOnlyAWholeSaveBlob)
{
    start(1);
    ASSERT_TRUE(pump_until([] { return np_content_agreed(); }));
    CPUState cpu{};
    cpu.pc = 0x80010000u;
    u8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(boot_state_save_buffer(&cpu, 0x1234, 0x80010000u, &data, &size), 1);
    const std::vector<u8> snap(data, data + size);
    std::free(data);
    std::vector<u8> longer = snap;
    longer.insert(longer.end(), 7, 0);
    const struct {
        const char* what;
        std::vector<u8> blob;
    } bad[] = {
        {"cut inside the header", std::vector<u8>(snap.begin(), snap.begin() + 16)},
        {"cut after the header", std::vector<u8>(snap.begin(), snap.end() - 100)},
        {"bytes after the last section", longer},
    };
    for (int stored = 0; stored < 2; stored++) {
        for (const auto& b : bad) {
            SCOPED_TRACE(std::string(b.what) + (stored ? " over a stored slot" : ""));
            const std::string out = send_blob(0, 3, b.blob);
            EXPECT_NE(out.find("corvane: netplay guest save slot=3 — write failed\n"), std::string::npos) << out;
            EXPECT_EQ(out.find("synced"), std::string::npos) << out;
            u8* back = nullptr;
            size_t back_len = 0;
            EXPECT_EQ(savestate_read_slot(3, &back, &back_len), stored);
            if (stored)
                EXPECT_EQ(std::vector<u8>(back, back + back_len), snap);
            std::free(back);
        }
        if (stored)
            break;
        const std::string out = send_blob(0, 3, snap);
        EXPECT_NE(out.find("corvane: netplay guest save slot=3 — synced (" + std::to_string(snap.size()) + " bytes)"),
                  std::string::npos)
            << out;
        u8* back = nullptr;
        size_t back_len = 0;
        ASSERT_EQ(savestate_read_slot(3, &back, &back_len), 1);
        EXPECT_EQ(std::vector<u8>(back, back + back_len), snap);
        std::free(back);
    }
    char slot_file[512] = {};
    ASSERT_EQ(savestate_slot_path(3, slot_file, sizeof slot_file), 1);
    EXPECT_EQ(std::string(slot_file).rfind((dir / "states" / "netplay").string() + "/", 0), 0u) << slot_file;
}

TEST_F(SyncMatch, GuestImportsTheHostsCardsIntoItsSandbox)
{
    start(1);
    ASSERT_TRUE(pump_until([] { return np_content_agreed(); }));
    const std::vector<u8> host1 = card_of('h');
    const std::vector<u8> blob = host_card_one_blob(host1);
    // Card 2 absent: the guest's stays as it was.
    ASSERT_EQ(sknt_session_state_probe(peer, 2, 0, u32(blob.size()), sknt_checksum(blob.data(), blob.size())), 0);
    int has = 1;
    ASSERT_TRUE(pump_until([&] { return sknt_session_state_probe_take_reply(peer, &has) != 0; }));
    EXPECT_EQ(has, 0);
    sknt_session_state_probe_finish(peer);
    const std::string out = send_blob(2, 0, blob);
    EXPECT_TRUE(g_np.cards_synced) << out;
    memcard_flush_all();
    const std::filesystem::path sandbox = dir / "states" / "netplay";
    EXPECT_EQ(read_file_bytes(sandbox / "card1.mcd"), host1);
    EXPECT_EQ(read_file_bytes(sandbox / "card2.mcd"), card_of('G'));
    EXPECT_EQ(read_file_bytes(dir / "own" / "card1.mcd"), card_of('g'));
}

TEST_F(SyncMatch, TheFirstDivergenceIsReportedOnceAndNoRewindInDelaySync)
{
    start(0);
    ASSERT_TRUE(cards_agree());
    // The confirmation record fed directly: tick 5 differs, then persists for 40 ticks.
    testing::internal::CaptureStderr();
    for (u32 t = 0; t < 5; t++) {
        sknt_hc_note_local(&g_np.hc, t, 0x100 + t);
        sknt_hc_note_peer(&g_np.hc, t, 0x100 + t);
    }
    sknt_hc_note_local(&g_np.hc, 5, 0xAAAA);
    sknt_hc_note_peer(&g_np.hc, 5, 0xBBBB);
    for (int i = 0; i < 40; i++)
        np_check_core_diverge();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "corvane: rb FIRST CORE DIVERGE sim=5 local=0000aaaa peer=0000bbbb (local parts aged out of ring — see "
              "prior rb live dig lines)\n");
    EXPECT_EQ(g_epoch, 0u);
}

TEST_F(SyncMatch, TheGuestsCardOneBecomesTheHostsCardTwoInItsOwnFile)
{
    start(0, [](PsxNetplayConfig& c) { c.guest_memcard = 1; });
    ASSERT_TRUE(pump_until([] { return np_content_agreed(); }));
    std::vector<u8> blob(NP_GUEST_CARD_BLOB, 0);
    blob[0] = 1;
    const std::vector<u8> guest1 = card_of('q');
    std::copy(guest1.begin(), guest1.end(), blob.begin() + 4);
    ASSERT_EQ(sknt_session_state_begin(peer, 5, 1, blob.data(), u32(blob.size())), 0);
    ASSERT_TRUE(pump_until([] { return g_np.guest_card_settled != 0; }));
    memcard_flush_all();
    EXPECT_EQ(read_file_bytes(dir / "states" / "netplay" / "guest_card2.mcd"), guest1);
    EXPECT_EQ(read_file_bytes(dir / "own" / "card2.mcd"), card_of('H')) << "the host's own card 2";
    // The peer lets its finished upload go; the card probe then carries its card as card 2.
    ASSERT_TRUE(pump_until([this] { return sknt_session_state_take_ready(peer, nullptr, nullptr, nullptr, nullptr); }));
    sknt_session_state_finish(peer, 0);
    u8 kind = 0, flags = 0;
    u32 size = 0, crc = 0;
    ASSERT_TRUE(peer_probe(&kind, &flags, &size, &crc));
    std::vector<u8> want(NP_MC_BLOB, 0);
    want[0] = want[1] = 1;
    const std::vector<u8> host1 = card_of('h');
    std::copy(host1.begin(), host1.end(), want.begin() + 4);
    std::copy(guest1.begin(), guest1.end(), want.begin() + 4 + MEMCARD_SIZE);
    EXPECT_EQ(crc, sknt_checksum(want.data(), want.size()));
    psx_netplay_shutdown();
    char path[512] = {};
    memcard_debug_info(1, path, sizeof path, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::filesystem::path(path), dir / "own" / "card2.mcd") << "card 2 given back";
}

TEST_F(SyncMatch, CommitsCarryDeviceDigestsEveryThirtySecondTick)
{
    start(0);
    ASSERT_TRUE(cards_agree());
    static CPUState cpu{};
    psx_netplay_bind_cpu(&cpu);
    g_boot_dig0 = NpRbBootGate{};
    np_emit_frame_commit(0);
    NpPartRecord r0{};
    ASSERT_TRUE(np_part_record(0, &r0));
    EXPECT_EQ(g_boot_dig0.local_valid, 1) << "tick 0 goes to the boot check";
    EXPECT_EQ(g_boot_dig0.local, r0.core);
    g_boot_dig0.local = 0xDEAD;
    testing::internal::CaptureStderr();
    np_emit_frame_commit(32);
    np_emit_frame_commit(33);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_boot_dig0.local, 0xDEADu);
    NpPartRecord r32{}, r33{};
    ASSERT_TRUE(np_part_record(32, &r32));
    ASSERT_TRUE(np_part_record(33, &r33));
    EXPECT_NE(r32.av, 0u);
    EXPECT_NE(r32.spu, 0u);
    EXPECT_NE(r32.aux, 0u);
    EXPECT_EQ(r33.av | r33.cd | r33.spu | r33.mdec | r33.aux, 0u);
    EXPECT_NE(r33.core, 0u);
    EXPECT_NE(err.find("corvane: rb live dig local sim=32 "), std::string::npos) << err;
    EXPECT_EQ(err.find("sim=33"), std::string::npos) << err;
    std::vector<std::pair<u32, u32>> got;
    pump_until([&] {
        u32 t = 0, d = 0;
        while (sknt_session_take_rb_frame_commit(peer, &t, &d))
            got.emplace_back(t, d);
        return got.size() >= 6;
    });
    // Each commit goes out again with the next two sends.
    const std::vector<std::pair<u32, u32>> want = {{0, r0.core},  {32, r32.core}, {0, r0.core},
                                                   {33, r33.core}, {0, r0.core},  {32, r32.core}};
    EXPECT_EQ(got, want);
    psx_netplay_bind_cpu(nullptr);
}

TEST_F(SyncMatch, ATickRunAgainWritesItsDigestLineAgainOnlyInAnotherState)
{
    start(0);
    ASSERT_TRUE(cards_agree());
    static CPUState cpu{};
    psx_netplay_bind_cpu(&cpu);
    testing::internal::CaptureStderr();
    np_emit_frame_commit(64);
    NpPartRecord before{};
    ASSERT_TRUE(np_part_record(64, &before));
    // Where the guest stopped for the frame is not digested: the peers stop at different addresses.
    cpu.pc = 0x80012340u;
    np_emit_frame_commit(64);
    NpPartRecord moved{};
    ASSERT_TRUE(np_part_record(64, &moved));
    EXPECT_EQ(moved.core, before.core);
    EXPECT_EQ(moved.cpu, before.cpu);
    EXPECT_EQ(cpu.pc, 0x80012340u) << "the bound record keeps its pc";
    cpu.gpr[8] ^= 0x5A5Au;
    np_emit_frame_commit(64);
    const std::string err = testing::internal::GetCapturedStderr();
    psx_netplay_bind_cpu(nullptr);
    std::vector<std::string> lines;
    for (size_t at = err.find("corvane: rb live dig local sim=64 "); at != std::string::npos;
         at = err.find("corvane: rb live dig local sim=64 ", at + 1))
        lines.push_back(err.substr(at, err.find('\n', at) - at));
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_NE(lines[0], lines[1]);
}
