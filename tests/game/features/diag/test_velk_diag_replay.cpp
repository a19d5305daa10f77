// Offline replay of a recording made by the plugin from the stand-in game: a faithful replay
// verifies every input, and each way a recording, a baseline or the session can differ stops
// it with its own line while the game runs on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/game/features/diag/diag_fixture.h"

#include "mods/runtime/mod_snapshot_state.h"
#include "mods/runtime/pad_ext.h"

namespace {

constexpr u32 k_inputs = 6;

class DiagReplay : public DiagTest {
protected:
    std::vector<std::string> lines; // the recording's inputs.csv
    std::vector<u32> recorded_results;

    // Records k_inputs pad reads with the partner's pad read by the co-op layer after the
    // third; with an image, the segment is opened by restoring it.
    void record(const std::vector<u8>& image = {})
    {
        commit_diag();
        seed_state();
        if (!image.empty())
            psx_mod_snapshot_notify_loaded(image.data(), image.size());
        recorded_results = pad_reads(3, 1, 0xFFEF, 0xFFFF);
        sio_set_pad_state_slot(1, 0xBFFF);
        velk_coop_input(1);
        const std::vector<u32> rest = pad_reads(k_inputs - 3, 4, 0xFFFB, 0xFFFE);
        recorded_results.insert(recorded_results.end(), rest.begin(), rest.end());
        velk_diagnostics_reset();
        ASSERT_FALSE(sessions().empty());
        std::istringstream in(read_file_text(sessions().back() / "inputs.csv"));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        ASSERT_EQ(lines.size(), 4u + k_inputs + 1u);
    }

    // Replays lines (as given) from the recorded state; standard error of the whole run.
    std::string replay(const std::vector<std::string>& file, const DiagPlan& plan = {}, const char* baseline = nullptr,
                       const std::vector<u8>& image = {})
    {
        std::string text;
        for (const std::string& l : file)
            text += l + "\n";
        write_file(dir / "replay.csv", text);
        setenv("VELK_DIAGNOSTIC_REPLAY", (dir / "replay.csv").c_str(), 1);
        if (baseline)
            setenv("VELK_DIAGNOSTIC_BASELINE", baseline, 1);
        testing::internal::CaptureStderr();
        commit_diag(plan);
        seed_state();
        if (!image.empty())
            psx_mod_snapshot_notify_loaded(image.data(), image.size());
        std::vector<u32> results = pad_reads(3, 1, 0x0000, 0x0000);
        sio_set_pad_state_slot(1, 0x1234);
        partner_word = velk_coop_input(1);
        const std::vector<u32> rest = pad_reads(k_inputs - 3, 4, 0x0000, 0x0000);
        results.insert(results.end(), rest.begin(), rest.end());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(results, recorded_results) << "the game ran every call itself";
        return err;
    }
    u32 partner_word = 0;

    // What the replay's controller source of a seat reports this frame (0x10000: none, or the
    // neutral frame after it was removed).
    static u32 source_buttons(u32 seat)
    {
        mod_controller_source_begin_frame();
        ZUDIvaControllerState st{};
        s32 release = 0;
        if (!mod_controller_source_sample(seat, &st, &release) || release)
            return 0x10000;
        EXPECT_EQ(st.lx + st.ly + st.rx + st.ry, 4u * 0x80u) << "centred sticks";
        EXPECT_EQ(st.analog, 0u);
        return st.buttons;
    }

    std::vector<std::string> with_line(size_t index, const std::string& text) const
    {
        std::vector<std::string> out = lines;
        out.at(index) = text;
        return out;
    }
};

TEST_F(DiagReplay, FaithfulReplayVerifiesEveryInputAndFeedsThePartnersWord)
{
    record();
    const uint64_t before = mod_counter_value("velk.diagnostics.replayed-inputs");
    const uint64_t complete = mod_counter_value("velk.diagnostics.replay-complete");
    // Blanks after the commas are accepted.
    std::vector<std::string> file = lines;
    for (size_t pos = 0; (pos = file[5].find(',', pos)) != std::string::npos; pos += 2)
        file[5].insert(pos + 1, " ");
    std::string err = replay(file);
    EXPECT_NE(err.find("velk.diagnostics: offline input replay started\n"), std::string::npos) << err;
    // The game sees the last replayed row's pad words.
    EXPECT_EQ(source_buttons(0), 0xFFFBu);
    EXPECT_EQ(source_buttons(1), 0xFFFEu);
    // The end of the file where the next N row is due.
    testing::internal::CaptureStderr();
    pad_reads(1, 7);
    err += testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("velk.diagnostics: input replay complete (" + std::to_string(k_inputs) + " inputs verified)"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("replay stopped"), std::string::npos) << err;
    EXPECT_EQ(mod_counter_value("velk.diagnostics.replayed-inputs"), before + k_inputs);
    EXPECT_EQ(mod_counter_value("velk.diagnostics.replay-complete"), complete + 1);
    // The co-op layer got the recorded partner word (0xBFFF pressed-high, byte-swapped), not the live one.
    const u16 pressed = u16(~0xBFFF);
    EXPECT_EQ(partner_word, 0xFFFF0000u + u16((pressed >> 8) | (pressed << 8)));
    EXPECT_TRUE(sessions().size() == 1u) << "a replay records nothing";
    // After the end the game plays on live input and nothing more is read.
    testing::internal::CaptureStderr();
    pad_reads(2, 8);
    const std::string after = testing::internal::GetCapturedStderr();
    EXPECT_EQ(after.find("velk.diagnostics:"), std::string::npos) << after;
    EXPECT_EQ(source_buttons(0), 0x10000u) << "live input is back";
    // A new replay's sources report nothing pressed until its first row.
    commit_diag();
    EXPECT_EQ(source_buttons(0), 0xFFFFu);
    EXPECT_EQ(source_buttons(1), 0xFFFFu);
}

TEST_F(DiagReplay, EachDifferenceStopsTheReplayWithItsReason)
{
    record();
    auto cut_last = [](std::string l) { return l.substr(0, l.rfind(',')); };
    auto replace_value = [](std::string l, int index, const std::string& v) {
        size_t start = 2;
        for (int i = 0; i < index; i++)
            start = l.find(',', start) + 1;
        const size_t end = l.find(',', start);
        return l.substr(0, start) + v + l.substr(end);
    };
    const std::string row4 = lines[4 + 2]; // input 2
    const std::string c_row = lines[4 + 3];
    ASSERT_EQ(c_row, "C 3 1 49151");
    struct Case {
        const char* name;
        std::vector<std::string> file;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"17 numbers", with_line(6, cut_last(row4)), "at input 2: malformed native input row"},
        {"19 numbers", with_line(6, row4 + ",5"), "at input 2: malformed native input row"},
        {"trailing word", with_line(6, row4 + " x"), "at input 2: malformed native input row"},
        {"pad word 65536", with_line(6, replace_value(row4, 2, "65536")), "at input 2: malformed native input row"},
        {"negative frame", with_line(6, replace_value(row4, 1, "-5")), "at input 2: malformed native input row"},
        {"digest", with_line(6, row4.substr(0, row4.rfind(',') + 1) + "12345"),
         "at input 2: game state diverged; replay is not a successful reproduction"},
        {"C row one behind", with_line(7, "C 2 1 49151"), "at input 3: co-op input read order diverged"},
        {"C row where an N row is due", with_line(6, c_row), "at input 2: malformed native input row"},
        {"three header lines", {lines[0], lines[1], lines[2]}, "at input 0: recording header is incomplete"},
    };
    for (const Case& c : cases) {
        const uint64_t failed = mod_counter_value("velk.diagnostics.replay-failed");
        const std::string err = replay(c.file);
        EXPECT_NE(err.find("velk.diagnostics: replay stopped " + c.want + "\n"), std::string::npos)
            << c.name << ": " << err;
        EXPECT_EQ(mod_counter_value("velk.diagnostics.replay-failed"), failed + 1) << c.name;
        EXPECT_EQ(err.find("inputs verified"), std::string::npos) << c.name;
    }
    const std::string diverged = replay(with_line(6, row4.substr(0, row4.rfind(',') + 1) + "12345"));
    EXPECT_NE(diverged.find("velk.diagnostics: expected frame/hash "), std::string::npos) << diverged;
}

TEST_F(DiagReplay, OtherModChoicesAndARestoreDuringTheReplayStopIt)
{
    record();
    DiagPlan other;
    other.coop_feature_off = true;
    const std::string err = replay(lines, other);
    EXPECT_NE(err.find("velk.diagnostics: replay header mismatches: format=0 execution=0 plan=1 build=0\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("velk.diagnostics: active plan " + CorvaneV4::mod_runtime_plan_fingerprint_portable() + "\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("replay stopped at input 0: recording version/build/mod settings do not match\n"),
              std::string::npos)
        << err;

    // Under netplay a replay path only reports that replays are offline.
    setenv("VELK_DIAGNOSTIC_REPLAY", (dir / "replay.csv").c_str(), 1);
    psx_mod_netplay_set_active(1);
    commit_diag({{{"diagnostic_recording", "true"}}, {"velk.coop"}});
    EXPECT_EQ(status(), "Offline diagnostic replay active; no new recording is created.\n");
    seed_state();
    testing::internal::CaptureStderr();
    pad_reads(1);
    const std::string online = testing::internal::GetCapturedStderr();
    psx_mod_netplay_set_active(0);
    EXPECT_NE(online.find("replay stopped at input 0: offline replay only\n"), std::string::npos) << online;

    // A restore in the middle of a replay.
    setenv("VELK_DIAGNOSTIC_REPLAY", (dir / "replay.csv").c_str(), 1);
    write_file(dir / "replay.csv", read_file_text(sessions().back() / "inputs.csv"));
    commit_diag();
    seed_state();
    pad_reads(2);
    testing::internal::CaptureStderr();
    const std::vector<u8> image = {1, 2, 3};
    psx_mod_snapshot_notify_loaded(image.data(), image.size());
    const std::string restore = testing::internal::GetCapturedStderr();
    EXPECT_NE(restore.find("replay stopped at input 2: unexpected state load during diagnostic playback\n"),
              std::string::npos)
        << restore;
}

TEST_F(DiagReplay, BaselinesOfEachSizeAndTheRestoreThatStartsTheReplay)
{
    const std::vector<u8> image = {0x50, 0x53, 0x54, 1, 2, 3, 4};
    record(image);
    ASSERT_EQ(sessions().size(), 1u) << "the restore opened the segment, the first pad read none";
    const std::filesystem::path baseline = sessions().back() / "baseline.pst";
    ASSERT_EQ(read_file_bytes(baseline), image);

    // The recorded baseline restored: the replay starts there and verifies every input.
    std::string err = replay(lines, {}, baseline.c_str(), image);
    testing::internal::CaptureStderr();
    pad_reads(1, 7);
    err += testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("velk.diagnostics: replay baseline restored\n"), std::string::npos) << err;
    EXPECT_NE(err.find("(" + std::to_string(k_inputs) + " inputs verified)"), std::string::npos) << err;

    // Sizes: 0 and 64 MiB + 1 are refused at activation, 64 MiB exactly is read.
    struct Size {
        uintmax_t bytes;
        bool refused;
    };
    for (const Size& s : {Size{0, true}, Size{67108865, true}, Size{67108864, false}}) {
        const auto path = dir / "big.pst";
        write_file(path, std::string());
        std::filesystem::resize_file(path, s.bytes);
        setenv("VELK_DIAGNOSTIC_BASELINE", path.c_str(), 1);
        testing::internal::CaptureStderr();
        commit_diag();
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("replay stopped at input 0: required diagnostic baseline is unavailable\n") !=
                      std::string::npos,
                  s.refused)
            << s.bytes << ": " << err;
    }
    // Before its baseline the replay lets pad reads pass unrecorded; another image stops it.
    seed_state();
    testing::internal::CaptureStderr();
    pad_reads(2);
    psx_mod_snapshot_notify_loaded(image.data(), image.size());
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("replay stopped at input 0: restored image does not match required diagnostic baseline\n"),
              std::string::npos)
        << err;
    std::filesystem::remove(dir / "big.pst");
}

} // namespace
