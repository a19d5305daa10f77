// Disc path resolution over folders made here: sheets mounted as they are, a BIN
// redirected to the sheet that owns it, sheets that fall back to an image beside them,
// and the reasons given when nothing can be mounted.
#include <gtest/gtest.h>

#include "tests/media/disc/disc_test_util.h"
#include "runtime/media/disc/disc_path.h"

using namespace CorvaneV4;

namespace {

// Covers track 1 alone; twelve_track_sheet appends tracks 2 to 12. The FILE name carries no
// folder, so the BIN has to lie beside the sheet.
const char* const kTwelveTracks = "FILE \"Track 01.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n";

// Creates the twelve BINs in dir as a side effect but only returns the sheet's text, so the caller
// chooses the sheet's name and writes it.
std::string twelve_track_sheet(const ScratchDir& dir)
{
    std::string cue = kTwelveTracks;
    write_file(dir / "Track 01.bin", "data");
    for (int t = 2; t <= 12; ++t) {
        char name[32];
        std::snprintf(name, sizeof name, "Track %02d.bin", t);
        write_file(dir / name, "audio");
        // The file name is zero-padded but the track number is not: t = 2 gives "Track 02.bin"
        // with "TRACK 2 AUDIO". The sheet parser has to accept both "01" and "2" for the twelve
        // tracks to be counted.
        cue += std::string("FILE \"") + name + "\" BINARY\n TRACK " + std::to_string(t)
            + " AUDIO\n  INDEX 01 00:00:00\n";
    }
    return cue;
}

TEST(DiscPath, BinOfAMultiTrackDumpMountsItsSheet)
{
    ScratchDir dir;
    // The extension is in capitals and the stem differs from the BIN's, so the owner can be found
    // neither by a case-sensitive ".cue" match nor by swapping the extension.
    write_file(dir / "Game.CUE", twelve_track_sheet(dir));
    DiscPathResolution r = resolve_disc_path(dir / "Track 01.bin");
    EXPECT_EQ(r.mount_path, dir / "Game.CUE");
    EXPECT_EQ(r.data_path, dir / "Track 01.bin");
    EXPECT_TRUE(r.via_cue);
    EXPECT_TRUE(r.redirected);
    EXPECT_FALSE(r.cue_fallback);
    EXPECT_EQ(r.message,
        "Mounting \"Game.CUE\" instead of \"Track 01.bin\" so the disc's 12 tracks (including CD "
        "audio) are available.");

    // Choosing the sheet directly mounts the same pair of paths, but nothing was swapped, so
    // redirected stays false and there is no message to show.
    DiscPathResolution sheet = resolve_disc_path(dir / "Game.CUE");
    EXPECT_TRUE(sheet.via_cue);
    EXPECT_FALSE(sheet.redirected);
    EXPECT_EQ(sheet.data_path, dir / "Track 01.bin");
    EXPECT_EQ(sheet.message, "");
}

TEST(DiscPath, SingleTrackOwnerAndAudioFirstSheets)
{
    ScratchDir dir;
    write_file(dir / "one.bin", "x");
    write_file(dir / "other name.cue", "FILE \"one.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    DiscPathResolution r = resolve_disc_path(dir / "one.bin");
    EXPECT_EQ(r.mount_path, dir / "other name.cue"); // found by the folder walk
    EXPECT_TRUE(r.redirected);
    // Still a redirect, but a silent one: with a single track there is no CD audio to gain, unlike
    // the twelve-track case.
    EXPECT_EQ(r.message, "");

    write_file(dir / "a.bin", "x");
    write_file(dir / "b.bin", "x");
    write_file(dir / "mixed.cue",
        "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE b.bin BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n");
    // data_path follows the first data track, not the first FILE: track 1 in a.bin is AUDIO, so
    // b.bin with track 2 is reported. The sheet also has unquoted names and no indentation.
    EXPECT_EQ(resolve_disc_path(dir / "mixed.cue").data_path, dir / "b.bin");
}

TEST(DiscPath, UnusableSheetsFallBackOrExplain)
{
    ScratchDir dir;
    write_file(dir / "data.bin", "x");
    // One WAVE entry rules out the whole sheet, although data.bin exists and is BINARY.
    write_file(dir / "Game.cue",
        "FILE \"data.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
        "FILE \"music.wav\" WAVE\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
    DiscPathResolution r = resolve_disc_path(dir / "Game.cue");
    EXPECT_TRUE(r.cue_fallback);
    EXPECT_FALSE(r.via_cue);
    EXPECT_EQ(r.mount_path, dir / "data.bin");
    EXPECT_EQ(r.message,
        "The cue sheet \"Game.cue\" does not resolve to a usable BINARY payload; falling back to "
        "\"data.bin\". CD audio tracks described by the cue will not be available.");

    // data.bin is still in the folder, so this also shows that an image unrelated to the sheet is
    // not taken as its fallback.
    write_file(dir / "Lost.cue",
        "FILE \"gone 1.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
        "FILE \"gone 2.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
    r = resolve_disc_path(dir / "Lost.cue");
    EXPECT_FALSE(r.cue_fallback);
    // When nothing can be mounted, mount_path keeps the selected sheet instead of becoming empty;
    // the message is what tells the failure.
    EXPECT_EQ(r.mount_path, dir / "Lost.cue");
    EXPECT_EQ(r.message,
        "The cue sheet \"Lost.cue\" references files that are not next to it: \"gone 1.bin\", "
        "\"gone 2.bin\".");
    write_file(dir / "Lost.img", "x"); // an image with the sheet's stem rescues it
    r = resolve_disc_path(dir / "Lost.cue");
    EXPECT_TRUE(r.cue_fallback);
    EXPECT_EQ(r.mount_path, dir / "Lost.img");

    write_file(dir / "Empty.cue", "REM nothing here\n");
    EXPECT_EQ(resolve_disc_path(dir / "Empty.cue").message, "The cue sheet \"Empty.cue\" names no FILE.");
    // x.wav is never written, yet the reason given is the payload type: that check wins over the
    // missing-file one.
    write_file(dir / "Wave.cue", "FILE \"x.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    EXPECT_EQ(resolve_disc_path(dir / "Wave.cue").message,
        "The cue sheet \"Wave.cue\" references a non-BINARY track payload (WAVE/MP3), which has no fixed "
        "sector geometry and cannot be mounted.");
    EXPECT_EQ(resolve_disc_path(dir / "Absent.cue").message, "The cue sheet \"Absent.cue\" could not be read.");
}

TEST(DiscPath, PassThroughAndAbsolute)
{
    ScratchDir dir;
    // None of these files is created here, so passing a path through does not depend on its
    // existence.
    for (const char* name : { "disc.chd", "game.exe", "noext" }) {
        DiscPathResolution r = resolve_disc_path(dir / name);
        EXPECT_EQ(r.mount_path, dir / name);
        EXPECT_FALSE(r.via_cue || r.redirected || r.cue_fallback);
        EXPECT_EQ(r.message, "");
    }
    DiscPathResolution rel = resolve_disc_path("some/relative.bin");
    EXPECT_TRUE(rel.selected_path.is_absolute());
    // The absolute form depends on the working directory, so the paths are compared with each
    // other and not with a literal.
    EXPECT_EQ(rel.mount_path, rel.selected_path);
    EXPECT_EQ(rel.data_path, rel.selected_path);
}

} // namespace
