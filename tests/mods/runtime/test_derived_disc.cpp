// The derived-disc helpers: the raw image behind a cue sheet, the trusted decoder's lookup,
// the decoder run (Debian's xdelta3 on a delta between two xorriso images, and fake decoders
// for the argument vector, exit codes, signals and the time limit), the cached size check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "mods/runtime/mod_donor_media.h"
#include "tests/mods/runtime/donor_files.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;
namespace fs = std::filesystem;

namespace {

// sha256sum prints the digest followed by the file's name. The first 64 characters are the digest.
std::string sha256sum(const fs::path& p)
{
    const ProcessRun r = run_process({"sha256sum", p.string()});
    return r.out.substr(0, 64);
}

// Writes a shell script to stand in for the decoder. The name may contain a folder, which is
// created first. The owner's execute right is needed, because without it the script could not be
// started.
fs::path script(const ScratchDir& dir, const std::string& name, const std::string& body)
{
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    write_file(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

} // namespace

TEST(DerivedDisc, RawImageOfACueSheet)
{
    ScratchDir dir;
    // Each sheet is parsed line by line, and the first FILE line with a usable name wins. The
    // keyword matches in any case, with spaces or tabs before and after it.
    const struct {
        const char* name;
        std::string text;
        fs::path expected; // relative to dir, or absolute; empty: refused
    } cases[] = {
        {"two spaces, lower case, quoted name", "REM x\n  file \"My Game (Track 1).bin\" BINARY\n",
         "My Game (Track 1).bin"},
        {"plain name", "FILE game.bin BINARY\nFILE other.bin BINARY\n", "game.bin"},
        {"tabs", "\tFiLe\t\"a b.bin\"\tBINARY\n", "a b.bin"},
        {"unclosed quote skipped", "FILE \"open.bin BINARY\nFILE next.bin BINARY\n", "next.bin"},
        {"name at the line's end", "FILE last.bin", "last.bin"},
        {"line ends in CR LF", "FILE crlf.bin\r\nTRACK 01 MODE2/2352\r\n", "crlf.bin"},
        {"absolute name", "FILE \"/discs/abs.bin\" BINARY\n", "/discs/abs.bin"},
        {"normalised", "FILE ./sub/../up/./x.bin BINARY\n", "up/x.bin"},
        {"FILE with nothing after", "FILE\nFILE   \nTRACK 01\n", ""},
        {"no FILE line", "TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n", ""},
        {"empty sheet", "", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The case names hold spaces and commas, so the sheets are numbered instead.
        const fs::path sheet = dir / ("sheet" + std::to_string(n++) + ".cue");
        write_file(sheet, c.text);
        std::string error;
        const fs::path got = raw_image_path(sheet, &error);
        if (c.expected.empty()) {
            EXPECT_EQ(got, fs::path()) << c.name;
            EXPECT_EQ(error, "disc CUE has no source file: " + sheet.string()) << c.name;
        } else {
            // A relative name is resolved against the sheet's own folder and then normalised, so
            // "./sub/../up/./x.bin" becomes up/x.bin there. An absolute name is kept as it is.
            EXPECT_EQ(got, c.expected.is_absolute() ? c.expected : dir.path() / c.expected) << c.name;
        }
    }
    // The extension is recognised in upper case too, and the error pointer may be null.
    write_file(dir / "UPPER.CUE", std::string("FILE up.bin BINARY\n"));
    EXPECT_EQ(raw_image_path(dir / "UPPER.CUE", nullptr), dir.path() / "up.bin");
    std::string error;
    EXPECT_EQ(raw_image_path(dir / "missing.cue", &error), fs::path());
    EXPECT_EQ(error, "cannot open disc CUE: " + (dir / "missing.cue").string());
    // Anything without a cue extension is returned unchanged. None of these files exist, so they
    // are not opened either. "cue" is a bare name without an extension, and "disc.cue.bin" ends in
    // .bin.
    for (const char* other : {"disc.bin", "disc.chd", "noext", "cue", "disc.cue.bin"})
        EXPECT_EQ(raw_image_path(dir / other, nullptr), dir.path() / other) << other;
}

TEST(DerivedDisc, TrustedDecoderAndCachedSize)
{
    ScratchDir dir;
    const fs::path mods = dir / "app" / "mods";
    fs::create_directories(mods);
    // A value inherited from the environment would otherwise take precedence over the folder set
    // up here.
    unsetenv("CORVANE_XDELTA3");
    fs::path decoder;
    std::string error;
    EXPECT_FALSE(mod_trusted_decoder(mods, decoder, &error));
    // The decoder is looked for beside the mods folder, not in it: app/mods leads to app/xdelta3.
    EXPECT_EQ(error, "this mod needs the trusted xdelta3 decoder, but it is missing: " + (dir / "app" / "xdelta3").string());
    fs::create_symlink("/usr/bin/xdelta3", dir / "app" / "xdelta3");
    setenv("CORVANE_XDELTA3", "", 1);
    // Appending an empty path adds a trailing slash, and parent_path() of that is the mods folder
    // itself. The look-up must still arrive at app/xdelta3.
    EXPECT_TRUE(mod_trusted_decoder(mods / "", decoder, &error)) << "an empty value: the one beside the program";
    EXPECT_EQ(decoder, dir / "app" / "xdelta3");
    // A value that is set replaces the default completely. The path does not exist yet, and the
    // look-up fails although app/xdelta3 is present.
    setenv("CORVANE_XDELTA3", (dir / "other").c_str(), 1);
    EXPECT_FALSE(mod_trusted_decoder(mods, decoder, &error));
    // The path that was tried is handed back even when the look-up fails.
    EXPECT_EQ(decoder, dir / "other");
    fs::create_directory(dir / "other");
    EXPECT_FALSE(mod_trusted_decoder(mods, decoder, &error)) << "a folder is no decoder";
    setenv("CORVANE_XDELTA3", "/usr/bin/xdelta3", 1);
    EXPECT_TRUE(mod_trusted_decoder(mods, decoder, &error));
    EXPECT_EQ(decoder, "/usr/bin/xdelta3");
    unsetenv("CORVANE_XDELTA3");

    // Only the output size is filled in, so ten.bin passes on its length of ten bytes. A shorter
    // file, a missing one and the folder "other" are each refused.
    ModResolution::DerivedDisc disc;
    disc.output_size = 10;
    write_file(dir / "ten.bin", std::string(10, 'x'));
    write_file(dir / "nine.bin", std::string(9, 'x'));
    EXPECT_TRUE(valid_cached_disc(dir / "ten.bin", disc));
    EXPECT_FALSE(valid_cached_disc(dir / "nine.bin", disc));
    EXPECT_FALSE(valid_cached_disc(dir / "absent.bin", disc));
    EXPECT_FALSE(valid_cached_disc(dir / "other", disc));
}

// A delta between the two donor volumes, made by xdelta3 -e and applied by the runtime
// through Debian's xdelta3 (by the link the build puts beside the programs).
TEST(DerivedDisc, DebianDecoderRebuildsTheTarget)
{
    ScratchDir dir;
    // Both paths contain a space, so they must reach the real decoder as single arguments.
    const fs::path patch = dir / "the patch.vcdiff", output = dir / "out put" / "derived.bin";
    fs::create_directories(output.parent_path());
    const ProcessRun enc = run_process({"xdelta3", "-e", "-f", "-s", donor_file("donor.iso").string(),
                                        donor_file("target.iso").string(), patch.string()});
    ASSERT_EQ(enc.status, 0) << enc.err;
    const fs::path beside = fs::path(CORVANE_BINARY_DIR) / "app" / "xdelta3";
    ASSERT_TRUE(fs::is_regular_file(beside)) << "the build links Debian's decoder beside the programs";
    std::string error;
    ASSERT_TRUE(run_xdelta_decode(beside, donor_file("donor.iso"), patch, output, &error)) << error;
    // The result is held against the recorded digest and then against the target file itself, so a
    // stale record or a changed donor file would also show.
    EXPECT_EQ(sha256sum(output), donor_refs()["target_sha256"].get<std::string>());
    EXPECT_EQ(sha256sum(output), sha256sum(donor_file("target.iso")));
    // A damaged patch: the decoder's own failure code comes back.
    std::vector<u8> bad = read_file_bytes(patch);
    // Half the patch is cut off, which the decoder notices only while it runs. Starting it still
    // succeeds.
    bad.resize(bad.size() / 2);
    write_file(patch, bad);
    EXPECT_FALSE(run_xdelta_decode(beside, donor_file("donor.iso"), patch, output, &error));
    // Only the beginning of the message is compared, since the number after it is xdelta3's own. A
    // result of 0 from rfind with position 0 means "starts with".
    EXPECT_EQ(error.rfind("trusted xdelta3 decoder failed with exit code ", 0), 0u) << error;
}

TEST(DerivedDisc, DecoderArgumentsExitCodesAndTimeLimit)
{
    ScratchDir dir;
    const fs::path record = dir / "argv.txt";
    // The fake writes $0 and each argument on its own line, so a path split at a space would take
    // up two lines. It exits with FAKE_CODE, or with 0 when that is unset.
    const fs::path fake = script(dir, "fake dir/x delta",
                                 "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.string() +
                                     "\"\nexit ${FAKE_CODE:-0}\n");
    // None of these three files exist. The decoder is started all the same, and its exit code
    // alone decides success: the fake writes no output file, yet the run counts as done.
    const fs::path src = dir / "my disc (1).bin", patch = dir / "p q.vcdiff", out = dir / "o u t.bin";
    std::string error;
    ASSERT_TRUE(run_xdelta_decode(fake, src, patch, out, &error)) << error;
    EXPECT_EQ(read_file_text(record), fake.string() + "\n-f\n-n\n-d\n-s\n" + src.string() + "\n" + patch.string() +
                                          "\n" + out.string() + "\n")
        << "eight arguments, each path whole";
    setenv("FAKE_CODE", "3", 1); // the caller's environment reaches the decoder
    EXPECT_FALSE(run_xdelta_decode(fake, src, patch, out, &error));
    EXPECT_EQ(error, "trusted xdelta3 decoder failed with exit code 3");
    unsetenv("FAKE_CODE");

    // The shell sends the signal to itself and so has no exit code of its own. The death is
    // reported as 128 + 15 = 143, the way a shell would do it.
    const fs::path killed = script(dir, "killed", "kill -TERM $$\n");
    EXPECT_FALSE(run_xdelta_decode(killed, src, patch, out, &error));
    EXPECT_EQ(error, "trusted xdelta3 decoder failed with exit code 143") << "128 + SIGTERM";

    // A decoder that never started has a message of its own with the system's reason, distinct
    // from one that ran and failed.
    EXPECT_FALSE(run_xdelta_decode(dir / "no such decoder", src, patch, out, &error));
    EXPECT_EQ(error, "cannot start trusted xdelta3 decoder (No such file or directory)");
    // A plain write gives the file no execute right, unlike script() above.
    write_file(dir / "not executable", std::string("#!/bin/sh\n"));
    EXPECT_FALSE(run_xdelta_decode(dir / "not executable", src, patch, out, &error));
    EXPECT_EQ(error, "cannot start trusted xdelta3 decoder (Permission denied)");

    // A decoder that hangs, with a child of its own: both are gone when the limit ends it.
    const fs::path pid_file = dir / "child.pid";
    // The script records the pid of its background sleep and then sleeps itself, so two processes
    // would outlive the limit if only the shell were killed.
    const fs::path hang = script(dir, "hang", "sleep 60 &\necho $! > \"" + pid_file.string() + "\"\nsleep 60\n");
    const auto start = std::chrono::steady_clock::now();
    // The last argument is the time limit in milliseconds. The other calls leave it at its
    // default.
    EXPECT_FALSE(run_xdelta_decode(hang, src, patch, out, &error, 500));
    EXPECT_EQ(error, "trusted xdelta3 decoder timed out");
    // 20 seconds leave a slow machine plenty of room and still lie well below the 60 of either
    // sleep, so waiting for the script to finish would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const std::string child = read_file_text(pid_file);
    // An empty file would mean the script was ended before it wrote the pid, and stoi below would
    // throw on it.
    ASSERT_FALSE(child.empty());
    const fs::path proc = "/proc/" + std::to_string(std::stoi(child));
    bool gone = false;
    // The kill does not take effect at once, so the child is polled for up to 100 times 20 ms,
    // about two seconds. In /proc's stat the state letter follows the command name in parentheses,
    // hence the search for ") Z ".
    for (int i = 0; i < 100 && !gone; i++) {
        // Gone, or a zombie waiting for its new parent to reap it.
        gone = !fs::exists(proc) || read_file_text(proc / "stat").find(") Z ") != std::string::npos;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the decoder's child was killed with its group";
}
