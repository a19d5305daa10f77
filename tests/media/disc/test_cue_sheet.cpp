// Cue sheet parsing and name resolution: FILE lines (quoted, bare, non-BINARY, empty),
// the track state machine (INDEX 00/01, PREGAP, POSTGAP, TRACK 00, partial lines), CRLF,
// only a leading FILE keyword starting a file, and case-insensitive resolution.
#include <gtest/gtest.h>

#include "tests/media/disc/disc_test_util.h"
#include "host/host_paths.h"
#include "runtime/media/disc/cue_sheet.h"

using namespace CorvaneV4;

namespace {

// Each test writes its sheet as text into a scratch folder and parses it from there, so file names
// resolve against that folder. A second call overwrites the first sheet, while the CueSheet
// already returned is a value of its own. Tests that look at exists or usable() create the BIN
// files before parsing, and the others leave them out because track parsing does not need them.
CueSheet parse_text(const ScratchDir& dir, const std::string& text)
{
    write_file(dir / "sheet.cue", text);
    return parse_cue_sheet(dir / "sheet.cue");
}

TEST(CueSheet, FileLines)
{
    ScratchDir dir;
    write_file(dir / "Game (Track 01).bin", "x");
    write_file(dir / "game.bin", "x");
    CueSheet s = parse_text(dir,
        "FILE \"Game (Track 01).bin\" BINARY\n"
        "file game.bin binary\n"
        "FILE \"music.wav\" WAVE\n"
        "FILE \"\" BINARY\n"
        "TITLE \"Profile\"\n"
        "REM FILE \"notes.bin\" BINARY\n");
    ASSERT_TRUE(s.opened);
    ASSERT_EQ(s.files.size(), 3u);
    EXPECT_EQ(s.files[0].name, "Game (Track 01).bin");
    EXPECT_TRUE(s.files[0].is_binary);
    EXPECT_TRUE(s.files[0].exists);
    EXPECT_EQ(s.files[1].name, "game.bin");
    EXPECT_TRUE(s.files[1].is_binary);
    EXPECT_EQ(s.files[2].name, "music.wav");
    EXPECT_FALSE(s.files[2].is_binary);
    EXPECT_FALSE(s.files[2].exists);
    // One WAVE entry is enough to make the whole sheet unusable, though the two BINARY files are
    // there.
    EXPECT_TRUE(s.has_non_binary_file());
    EXPECT_FALSE(s.usable());
}

TEST(CueSheet, TitleContainingFileDoesNotEndTheTrack)
{
    ScratchDir dir;
    write_file(dir / "a.bin", "x");
    // Profile contains the letters of the FILE keyword. If that counted as a FILE line, track 1
    // would be closed before its INDEX 01 and dropped, and the sheet would have no track.
    CueSheet s = parse_text(dir,
        "FILE \"a.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n  TITLE \"Profile\"\r\n"
        "    INDEX 01 00:00:00\r\n");
    ASSERT_EQ(s.files.size(), 1u);
    ASSERT_EQ(s.tracks.size(), 1u);
    EXPECT_TRUE(s.usable());
}

TEST(CueSheet, TrackStateMachine)
{
    ScratchDir dir;
    CueSheet s = parse_text(dir,
        "FILE a.bin BINARY\n"
        "  TRACK 01 MODE2/2352\n"
        "    INDEX 01 00:00:00\n"
        "    POSTGAP 00:02:00\n"
        "  TRACK 02 AUDIO\n"
        "    PREGAP 00:02:00\n"
        "    INDEX 00 01:00:00\n"
        "    INDEX 01 01:02:00\n"
        "    PREGAP 00:05:00\n" // after INDEX 01: ignored
        "  TRACK 00 AUDIO\n" // never stored
        "    INDEX 01 02:00:00\n"
        "  TRACK 03 AUDIO\n"
        "  TRACK 04\n" // no type word: ignored, track 3 stays open
        "    INDEX 01 03:00:00\n"
        "    POSTGAP 00:01:00\n"
        "  TRACK 05 AUDIO\n"
        "    POSTGAP 00:03:00\n" // no INDEX 01 yet: ignored
        "FILE b.bin BINARY\n" // track 5 never reached INDEX 01
        "  TRACK 06 MODE1/2352\n"
        "    index 01 00:60:00\n");
    // Tracks 1, 2, 3 and 6 remain. A track is kept once it has an INDEX 01, which track 5 lacks
    // when the next FILE line arrives.
    ASSERT_EQ(s.tracks.size(), 4u);
    const CueTrackRef& t1 = s.tracks[0];
    EXPECT_EQ(t1.number, 1);
    EXPECT_FALSE(t1.audio);
    EXPECT_EQ(t1.index1, 0u);
    EXPECT_EQ(t1.postgap, 150);
    const CueTrackRef& t2 = s.tracks[1];
    EXPECT_EQ(t2.number, 2);
    EXPECT_TRUE(t2.audio);
    EXPECT_TRUE(t2.has_index0);
    // Positions are minutes, seconds and frames at 75 frames a second: 01:00:00 is 60 * 75 = 4500
    // and 01:02:00 is 62 * 75 = 4650.
    EXPECT_EQ(t2.index0, 4500u);
    EXPECT_EQ(t2.index1, 4650u);
    // The first PREGAP, 2 * 75 = 150, stands; the later one would have made it 375.
    EXPECT_EQ(t2.pregap, 150);
    EXPECT_EQ(s.tracks[2].number, 3);
    // 03:00:00 is 180 * 75 = 13500. It lands in track 3 because the incomplete TRACK 04 line did
    // not close it.
    EXPECT_EQ(s.tracks[2].index1, 13500u);
    EXPECT_EQ(s.tracks[2].postgap, 75);
    EXPECT_EQ(s.tracks[3].number, 6);
    EXPECT_EQ(s.tracks[3].file_index, 1u);
    EXPECT_EQ(s.tracks[3].index1, 4500u); // 00:60:00 is not range-checked
    EXPECT_EQ(s.data_file_index(), 0u);
}

TEST(CueSheet, DataFileIndexSkipsAudio)
{
    ScratchDir dir;
    CueSheet s = parse_text(dir,
        "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE b.bin BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n");
    EXPECT_EQ(s.data_file_index(), 1u);
    CueSheet audio_only = parse_text(dir, "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // With no data track the answer falls back to 0, so 0 alone does not say that a data track
    // exists.
    EXPECT_EQ(audio_only.data_file_index(), 0u);
    EXPECT_FALSE(parse_cue_sheet(dir / "missing.cue").opened);
}

TEST(CueSheet, NameResolution)
{
    ScratchDir dir;
    write_file(dir / "game.bin", "x");
    write_file(dir / "sub" / "Track.bin", "x");
    // The result has the spelling found on disk, not the one the sheet asked for.
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "GAME.BIN"), dir / "game.bin");
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "sub\\TRACK.BIN"), dir.path() / "sub" / "Track.bin");
    // With no match the name comes back joined to the folder as written, so the caller still has a
    // path to report.
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "none.bin"), dir / "none.bin");
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), (dir / "game.bin").string()), dir / "game.bin");
    const std::string utf8 = "D\xC3\xA9mo \xE6\x97\xA5\xE6\x9C\xAC.bin"; // non-ASCII names pass through unchanged
    write_file(dir / utf8, "x");
    CueSheet s = parse_text(dir, "FILE \"" + utf8 + "\" BINARY\n");
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_TRUE(s.files[0].exists);
}

TEST(CueSheet, ExtensionTest)
{
    EXPECT_TRUE(path_has_extension_ci("Game.CUE", ".cue"));
    EXPECT_TRUE(path_has_extension_ci("/a/b/Game.Bin", ".bin"));
    EXPECT_FALSE(path_has_extension_ci("Game.cue2", ".cue"));
    // The dot is part of the extension, so a bare name with the same letters does not count.
    EXPECT_FALSE(path_has_extension_ci("cue", ".cue"));
    EXPECT_FALSE(path_has_extension_ci("Game", ".cue"));
}

} // namespace

namespace {

// Windows and POSIX forms are both recognised whatever the host, since a sheet may have been
// written on another system.
TEST(HostPaths, AbsoluteForms)
{
    EXPECT_TRUE(host_path_is_absolute("/home/user/game.cue"));
    EXPECT_TRUE(host_path_is_absolute("C:\\Games\\game.bin"));
    EXPECT_TRUE(host_path_is_absolute("d:/Games/game.bin"));
    EXPECT_TRUE(host_path_is_absolute("\\\\server\\share\\game.bin"));
    // A drive letter without a separator is relative to that drive's current folder.
    EXPECT_FALSE(host_path_is_absolute("C:game.bin"));
    // After the two leading backslashes a server name must follow, and here a third backslash
    // stands in its place.
    EXPECT_FALSE(host_path_is_absolute("\\\\\\x"));
    EXPECT_FALSE(host_path_is_absolute("sub/game.bin"));
    EXPECT_FALSE(host_path_is_absolute(""));
}

} // namespace
