// The diagnostics plugin recording a session of the stand-in game: every file of the folder
// read back by Python's csv and json (session_check.py rebuilds each N row and its digest
// from the game state the test placed), the option values' JSON, the cards, the status file,
// the segments opened by restored snapshots and the failures that leave the game running.
#include <gtest/gtest.h>

#include "tests/game/features/diag/diag_fixture.h"

#include "mods/runtime/mod_snapshot_state.h"
#include "netplay/session/netplay.h"
#include "game/features/diag/velk_diag_format.h"
#include "runtime/ports/memcard.h"

// The wall clock, or the value a test holds it at (0: the clock).
uint64_t g_held_wall_us = 0;
// These two names belong to the linker's --wrap option for the mangled symbol of plat_wall_us():
// callers of it land in the __wrap_ function, and the __real_ name still reaches the original
// clock. If the signature of plat_wall_us changes, its mangled name changes too, and both names
// here must follow.
extern "C" uint64_t __real__Z12plat_wall_usv();
extern "C" uint64_t __wrap__Z12plat_wall_usv() { return g_held_wall_us ? g_held_wall_us : __real__Z12plat_wall_usv(); }

namespace {

using nlohmann::json;

// Plays one segment in order: three pad reads alone, one C row, the partner joining, then two more
// reads. The reset closes the segment before check_session reads the folder, and the expectations
// then follow the files one by one.
TEST_F(DiagTest, RecordingFolderHoldsEveryFileAsPythonReadsIt)
{
    // Slot 1 holds a card with a written sector, slot 2 is empty.
    const std::string card = (dir / "cards" / "card1.mcd").string();
    MemcardSlotPaths paths{};
    paths.slot[0] = {card.c_str(), 1};
    paths.slot[1] = {nullptr, 0};
    std::filesystem::create_directories(dir / "cards");
    memcard_init_slots((dir / "cards").string().c_str(), &paths);
    std::vector<u8> sector(128, 0x5A);
    // The sector is written and flushed before recording begins, so the card file on disk already
    // holds the bytes that the folder's copy is compared with below.
    ASSERT_EQ(memcard_write_sector(0, 9, sector.data()), 0);
    memcard_flush(0);

    // Each value probes one case of the option JSON: quotes, a backslash and a control character
    // to escape, the exact words "true" and "false" that become booleans, "True" that stays a
    // string, and bytes that are not UTF-8.
    commit_diag({{{"local_cameras", "split"},
                  {"hud_layout", "say \"hi\"\\now\x01"},
                  {"boss_doors", "true"},
                  {"boss_scaling", "True"},
                  {"simultaneous_menus", "false"},
                  {"separate_reservoirs", "bad\xff\xfe"}},
                 {"velk.coop", "velk.diagnostics"}});
    // Committing the plan alone does not start a recording; the session folder is looked for only
    // after the first pad reads.
    EXPECT_EQ(status(), "Waiting for game inputs. Playtest Diagnostics must be enabled.\n");
    seed_state();
    const std::vector<u32> first = pad_reads(3, 1, 0xFFEF, 0xFFFF);
    ASSERT_EQ(sessions().size(), 1u);
    // Off the filter, the co-op layer's read of the partner's pad is a C row.
    sio_set_pad_state_slot(1, 0xBFFF);
    // This read must leave the N numbering alone. Reads 0 to 2 came before it, so its C row
    // carries 3, the same number that the next N row gets.
    velk_coop_input(1);
    // The partner joins: the sample grows by its body and the mode changes.
    velk_coop_set_enrolled(1);
    ASSERT_EQ(velk_coop_ready(), 1);
    const std::vector<u32> second = pad_reads(2, 40, 0xFFFF, 0x7FFF);
    const u32 frame0 = model["frame"];
    // With frame0 as the model's frame before the reads, the results are five times the running
    // frame. The second batch carries on from there, so its second result is (frame0 + 5) * 5.
    EXPECT_EQ(first, (std::vector<u32>{(frame0 + 1) * 5, (frame0 + 2) * 5, (frame0 + 3) * 5}))
        << "the routine ran and its result reached the game";
    EXPECT_EQ(second[1], (frame0 + 5) * 5);
    const std::filesystem::path folder = sessions().at(0);
    EXPECT_EQ(status(), "Recording: " + std::filesystem::absolute(folder).string() +
                            "\nAfter reproducing the bug, quit normally and zip this entire session folder.\n"
                            "It includes starting game saves; do not include the game disc or BIOS.\n");
    velk_diagnostics_reset(); // closes the segment

    const json got = check_session(folder);
    ASSERT_TRUE(got.is_object());
    // Three samples without the partner and two with it: 327 + 228 = 555 bytes, where 228 is the
    // length of the partner's body.
    EXPECT_EQ(got["sample_lengths"], json({327, 327, 327, 555, 555}));
    EXPECT_EQ(got["header"][0], "# velk-input-v2");
    EXPECT_EQ(got["header"][1], std::string("# execution ") + psx_netplay_build_identity());
    // "# execution " is 12 characters long, which leaves 64 for the build identity.
    EXPECT_EQ(std::string(got["header"][1]).size(), 12u + 64u);
    EXPECT_EQ(got["header"][2], "# plan " + CorvaneV4::mod_runtime_plan_fingerprint_portable());
    EXPECT_EQ(std::string(got["header"][3]).size(), 8u + 59u);
    EXPECT_EQ(got["c_rows"], json({{3, 1, 0xBFFF}}));
    EXPECT_EQ(got["order"], json({"N", "N", "N", "C", "N", "N"}));
    // The progress model is a hex string with two characters per byte, so byte 0x43 starts at
    // character 134. Only 0 and 1 have campaign names; any other value is written as "unknown".
    const int hero = std::stoi(std::string(model["progress"]).substr(0x43 * 2, 2), nullptr, 16);
    const std::string campaign = hero == 0 ? "corrick" : hero == 1 ? "tavish" : "unknown";
    // Five inputs give two rows under the column names, because a row is written only when the
    // mode differs from the last one. The second belongs to input 3, the fourth read, whose frame
    // is frame0 + 4.
    EXPECT_EQ(got["modes"], json({{"native_input", "game_frame", "play_mode", "camera_mode", "configured_players",
                                   "partner_initialized", "campaign"},
                                  {"0", std::to_string(frame0 + 1), "local", "local_split_8_3", "2", "0", campaign},
                                  {"3", std::to_string(frame0 + 4), "local", "local_split_8_3", "2", "1", campaign}}))
        << got["modes"].dump();
    const json& s = got["session"];
    // nlohmann::json sorts object keys, so the order in which the file holds them has to be
    // compared through this separate list.
    EXPECT_EQ(s["__keys"], json({"format_version", "input_format", "writer", "flush_interval_ms", "netplay", "execution",
                                 "build", "game_version", "initial_mode", "mode_history", "coop_options"}));
    EXPECT_EQ(s["format_version"], 1);
    EXPECT_EQ(s["writer"], "bounded-background-v1");
    EXPECT_EQ(s["netplay"], false);
    EXPECT_EQ(s["initial_mode"]["camera_mode"], "local_split_8_3");
    EXPECT_EQ(s["initial_mode"]["configured_players"], 2);
    const json& o = s["coop_options"];
    EXPECT_EQ(o["__keys"].size(), 12u);
    EXPECT_EQ(o["local_cameras"], "split");
    EXPECT_EQ(o["hud_layout"], "say \"hi\"\\now\x01");
    EXPECT_EQ(o["boss_doors"], true);
    EXPECT_EQ(o["boss_scaling"], "True");
    EXPECT_EQ(o["separate_reservoirs"], "bad\u00ff\u00fe") << "bytes outside UTF-8 as \\u00XX";
    // An option that the plan does not set still has its key, with null as the value.
    EXPECT_TRUE(o["umber_tavish"].is_null());
    EXPECT_EQ(o["separate_reservoirs_effective"], false) << "menus false, reservoirs not exactly true";
    // The list is exact, so a stray file fails the test too. The empty slot 2 shows up as
    // card2.absent, and there is no baseline because no snapshot was restored.
    EXPECT_EQ(got["files"], json({"card1.mcd", "card2.absent", "inputs.csv", "mode-changes.csv", "mods-state.toml",
                                  "session.json"}));
    EXPECT_EQ(read_file_bytes(folder / "card1.mcd"), read_file_bytes(card));
    EXPECT_EQ(read_file_text(folder / "mods-state.toml"), "format_version = 2\n");
    // The slots outlive this test's local paths, so slot 1 is emptied again and no longer points
    // at the card in the test's folder.
    paths.slot[0] = {nullptr, 0};
    memcard_init_slots((dir / "cards").string().c_str(), &paths);
}

// A restore in the middle of a recording closes the first segment and opens a second, which keeps
// the snapshot's bytes as its baseline. The rows after the restore are checked against a model
// read afresh from game memory.
TEST_F(DiagTest, RestoredSnapshotsOpenSegmentsWithTheirBaseline)
{
    // Both configuration files get contents of their own, so the copies in the new segment can be
    // told from defaults.
    write_file(dir / "settings.toml", "[video]\nscale = 2\n");
    write_file(dir / "mods" / "state.toml", "format_version = 2\n[packages]\n");
    commit_diag();
    seed_state();
    pad_reads(2);
    const std::vector<u8> image = {9, 8, 7, 6, 5};
    // Counters may already stand above zero from earlier tests, so only the difference is checked.
    const uint64_t segments = mod_counter_value("velk.diagnostics.state-segments");
    psx_mod_snapshot_notify_loaded(image.data(), image.size());
    EXPECT_EQ(mod_counter_value("velk.diagnostics.state-segments"), segments + 1);
    // The second segment numbers and describes its own reads only. The model's calls are therefore
    // emptied, and the frame, progress, record and halves are taken from memory as it stands now.
    model["calls"] = json::array();
    model["frame"] = word(0x80141BD8u);
    model["progress"] = "";
    for (u32 i = 0; i < 97; i++) {
        // Two hex digits and the terminator, so the 97 progress bytes become 194 characters.
        char h[3];
        std::snprintf(h, sizeof h, "%02x", byte(0x801721C0u + i));
        model["progress"] = std::string(model["progress"]) + h;
    }
    std::string record;
    for (u32 i = 0; i < 228; i++) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", byte(0x801418C8u + i));
        record += h;
    }
    model["record"] = record;
    model["halves"] = {psx_mod_read_half(0x80166C08u), psx_mod_read_half(0x80166C0Au), psx_mod_read_half(0x80166C0Cu)};
    pad_reads(2, 9);
    velk_diagnostics_reset();
    const auto all = sessions();
    ASSERT_EQ(all.size(), 2u);
    // sessions() has to list the older folder first: all[1] is read as the segment that the
    // restore opened, and all[0] as the one before it.
    const json got = check_session(all[1]);
    EXPECT_EQ(got["session"]["__keys"].back(), "baseline");
    EXPECT_EQ(got["session"]["baseline"], "baseline.pst");
    EXPECT_EQ(read_file_bytes(all[1] / "baseline.pst"), image);
    EXPECT_EQ(read_file_text(all[1] / "settings.toml"), "[video]\nscale = 2\n");
    EXPECT_EQ(read_file_text(all[1] / "mods-state.toml"), "format_version = 2\n[packages]\n");
    EXPECT_FALSE(std::filesystem::exists(all[0] / "baseline.pst")) << "the first segment began at no restore";
}

// The rule the table pins down: with velk.coop in the plan, reservoirs are separate unless
// simultaneous_menus is exactly "false" and separate_reservoirs is not exactly "true". An absent
// menus option therefore counts as on, and without velk.coop the result is false whatever the
// options say.
TEST_F(DiagTest, SeparateReservoirsAreEffectiveByEitherOptionWithTheCoopPackageOnly)
{
    struct Case {
        const char* menus; // nullptr: no such option
        const char* reservoirs;
        bool coop_package, effective;
    } cases[] = {
        {"false", "true", true, true},
        {"true", "false", true, true},
        {nullptr, nullptr, true, true},
        {"falsefalsefalse!", nullptr, true, true}, // cannot be read into 16 bytes: not "false"
        {"false", nullptr, true, false},
        {"false", "True", true, false},
        {"true", "true", false, false},
        {"false", "true", false, false},
    };
    // All cases record into the same folder, so the number of sessions grows by one per case and
    // the last one listed belongs to the current case.
    size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menus ? c.menus : "-") + " " + (c.reservoirs ? c.reservoirs : "-") +
                     (c.coop_package ? "" : " without velk.coop"));
        DiagPlan plan;
        plan.coop_package = c.coop_package;
        if (c.menus)
            plan.options["simultaneous_menus"] = c.menus;
        if (c.reservoirs)
            plan.options["separate_reservoirs"] = c.reservoirs;
        commit_diag(plan);
        seed_state();
        pad_reads(1);
        // Closes the case's segment, so the next plan starts a recording of its own.
        velk_diagnostics_reset();
        const auto all = sessions();
        ASSERT_EQ(all.size(), ++made);
        const json session = json::parse(read_file_text(all.back() / "session.json"));
        EXPECT_EQ(session["coop_options"]["separate_reservoirs_effective"], c.effective);
    }
}

TEST_F(DiagTest, TwoSegmentsBegunInOneMicrosecondFailTheSecond)
{
    commit_diag();
    seed_state();
    // The folder name is made from the wall clock in microseconds, so holding the clock makes the
    // second segment ask for the name that the first already has.
    g_held_wall_us = 1767225600000001u;
    pad_reads(2);
    ASSERT_EQ(sessions().size(), 1u);
    const std::vector<u8> image = {1, 2, 3};
    const uint64_t failed = mod_counter_value("velk.diagnostics.recording-failed");
    testing::internal::CaptureStderr();
    psx_mod_snapshot_notify_loaded(image.data(), image.size());
    const std::string err = testing::internal::GetCapturedStderr();
    // Zero hands the clock back. Left held, it would give every later recording the same folder
    // name.
    g_held_wall_us = 0;
    EXPECT_NE(err.find("velk.diagnostics: recording unavailable: session directory unavailable\n"), std::string::npos)
        << err;
    EXPECT_EQ(status(), "Recording FAILED: session directory unavailable\n");
    EXPECT_EQ(mod_counter_value("velk.diagnostics.recording-failed"), failed + 1);
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(sessions()[0].filename(), "session-1767225600000001");
    EXPECT_FALSE(std::filesystem::exists(sessions()[0] / "baseline.pst")) << "the first segment's folder is not reopened";
    velk_diagnostics_reset();
}

// A folder that cannot be made: the failure is reported three ways and the game runs on.
TEST_F(DiagTest, UnwritableFolderFailsTheRecordingButNotTheGame)
{
    // A regular file named saves blocks the creation of any folder beneath it.
    write_file(app / "saves", "a file where the folder goes");
    commit_diag();
    seed_state();
    const uint64_t failed = mod_counter_value("velk.diagnostics.recording-failed");
    testing::internal::CaptureStderr();
    // Three reads, yet the failure counter below rises by one: the recording is not tried again at
    // each read.
    const std::vector<u32> results = pad_reads(3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("velk.diagnostics: recording unavailable: "), std::string::npos) << err;
    // rfind with position 0 tests for a prefix, since the reason after it depends on the system.
    EXPECT_EQ(status().rfind("Recording FAILED: ", 0), 0u) << status();
    EXPECT_EQ(mod_counter_value("velk.diagnostics.recording-failed"), failed + 1);
    const u32 frame0 = model["frame"];
    // The third result is still (frame0 + 3) * 5, so the game's routine ran at each read although
    // nothing was recorded.
    EXPECT_EQ(results[2], (frame0 + 3) * 5);
}

// Under netplay the co-op option switches recording and a restore only marks the log.
TEST_F(DiagTest, UnderNetplayTheCoopOptionRecordsAndARestoreMarksTheLog)
{
    // velk.diagnostics is left out of the packages on purpose, so diagnostic_recording is the only
    // thing that can switch the recording on.
    commit_diag({{{"diagnostic_recording", "true"}}, {"velk.coop"}});
    psx_mod_netplay_set_active(1);
    seed_state();
    pad_reads(2);
    const std::vector<u8> image = {4, 5, 6};
    const uint64_t segments = mod_counter_value("velk.diagnostics.state-segments");
    psx_mod_snapshot_notify_loaded(image.data(), image.size());
    pad_reads(1, 3);
    velk_diagnostics_reset();
    // The netplay flag is global and would otherwise carry over into the tests that follow.
    psx_mod_netplay_set_active(0);
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(mod_counter_value("velk.diagnostics.state-segments"), segments);
    const json got = check_session(sessions()[0]);
    // The restore adds a comment row between the second and third input of the same file, and
    // neither a new segment nor a baseline.
    EXPECT_EQ(got["order"], json({"N", "N", "#", "N"}));
    EXPECT_EQ(got["other_rows"], json({"# network state load"}));
    EXPECT_EQ(got["session"]["netplay"], true);
    EXPECT_EQ(got["modes"][1][2], "netplay");
    EXPECT_FALSE(std::filesystem::exists(sessions()[0] / "baseline.pst"));
}

// Pad words are active low: a cleared bit is a pressed button. 0xBFEF has bits 4 and 14 clear and
// reads "U X", 0x7FFE has bits 0 and 15 clear and reads "Se []", and 0xFFFF shows a dash. Seats
// count from 0 but are shown from P1.
TEST(DiagInputLine, ButtonsInBitOrderTheInputAndTheStatus)
{
    struct Case {
        uint32_t seat;
        uint16_t word;
        uint32_t sequence;
        const char* status;
        const char* want;
    };
    const Case cases[] = {
        {0, 0xFFFF, 0, " REC", "P1: -  F0 REC"},
        {0, 0xBFEF, 12, " PLAY", "P1: U X  F12 PLAY"},
        {1, 0x7FFE, 7, "", "P2: Se []  F7"},
        {1, 0x0000, 4294967295u, " ERROR",
         "P2: Se L3 R3 St U R D L L2 R2 L1 R1 T O X []  F4294967295 ERROR"},
    };
    for (const Case& c : cases) {
        char line[velk_diagnostic::k_input_line_bytes];
        velk_diagnostic::input_line(c.seat, c.word, c.sequence, c.status, line);
        EXPECT_STREQ(line, c.want);
    }
    // This case is the upper bound for the buffer: all sixteen buttons, a ten-digit sequence and
    // the longest status of the table. A longer button name or status would break the limit.
    EXPECT_EQ(std::strlen(cases[3].want), 63u) << "the longest line fits the OSD's 63 characters";
}

} // namespace
