// The disc, mods and BIOS choice at launch: corvane in folder trees (headless and with a
// hidden window under Xvfb) choosing the disc from --disc, settings.toml, "disc.cfg" or a
// dialog, and the BIOS from --bios, "bios.cfg", the shipped image or a dialog, with every
// failing run leaving both remembered files as they were; the probe for the calls in their
// order, the failures a launch cannot provoke, the setup host and the mount test's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "host/startup/startup_bios.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "tests/host/startup/launch_tree.h"

namespace fs = std::filesystem;

namespace {

// Builds scratch trees with discs, config files and BIOS images, starts corvane or a probe program
// in them as a child process, and judges the run by its exit status, its output and the files it
// leaves. The launch tables write a case's files, snapshot the remembered choices, run, and pass
// the result to expect_outcome. Expected messages are spelled out here, so a change of wording in
// the program has to be made here too. In visible runs prepared answers drive the file dialogs
// while a second thread presses Return on message boxes. Trees are reused between cases, so a case
// first clears what the one before it left behind.
const char* const k_modes[] = {"--headless", "--hidden-window"};

// The first two end with status 0 and the last two with status 1. An empty drive still counts as
// success: the BIOS starts, but no disc region is reported.
enum Outcome { k_empty_drive, k_boots, k_no_disc, k_no_bios };

// Judges a finished run by status and text. It returns void because the ASSERT below leaves by a
// plain return; that ends this helper, not the calling test, which goes on with its own checks.
void expect_outcome(const ProcessRun& r, Outcome want)
{
    switch (want) {
    case k_empty_drive:
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("corvane runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("disc region"), std::string::npos) << r.out;
        break;
    case k_boots:
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("corvane: disc region NTSC-U (serial SLUS-99001)\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("boot_run done\n"), std::string::npos) << r.out;
        break;
    case k_no_disc:
    case k_no_bios: {
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const std::string last = want == k_no_disc ? "corvane: no disc image selected; exiting.\n"
                                                   : "corvane: no BIOS selected; exiting.\n";
        // Guards the subtraction below: with a shorter stderr the unsigned difference would wrap
        // to a huge offset and substr would throw std::out_of_range.
        ASSERT_GE(r.err.size(), last.size()) << r.err;
        // The message has to be the very end of stderr, so anything printed after the exit line
        // fails the run, while notices before it are allowed.
        EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
        EXPECT_EQ(r.out.find("executing from"), std::string::npos) << "nothing booted\n" << r.out;
        break;
    }
    }
}

// Rebuilds the text a run without dialogs prints in place of one. The three hex escapes are the
// UTF-8 bytes of an em dash; a hex escape swallows any hex digits after it, so the space that
// follows the last one matters.
std::string headless_notice(const std::string& title, const char* option)
{
    return "corvane: headless \xE2\x80\x94 cannot prompt for '" + title + "'.\n  Supply it on the command line:  " +
           option + " <path>   (or set it in game.toml).\n";
}

// Hashes in a python3 child, so the expected digests do not come from the code under test. The
// path travels as an argument of its own and needs no quoting.
std::string sha256_of(const fs::path& path)
{
    const ProcessRun r = run_process(
        {"python3", "-c", "import hashlib, sys; print(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())",
         path.string()});
    // Keeps the 64 hex digits and drops the newline print adds. With no output at all this gives
    // an empty string, not an exception.
    return r.out.substr(0, 64);
}

// Used both for the headless notice and for the title argument of the real dialog, so the two
// tests hold the program to one wording.
const std::string k_disc_title = "Select Launch Game disc image (.cue / .bin / .img / .iso / .car / .chd)";

} // namespace

TEST(StartupLaunch, DiscResolution)
{
    LaunchTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    // Same bytes as disc, therefore the same digest: beside.iso would be accepted even where
    // game.toml requires one. That is what gives the refused cases meaning, since a usable
    // remembered disc is at hand and must still not be taken.
    fs::copy_file(disc, t.bin() / "beside.iso");
    // An image that exists but that game.toml's required digest refuses.
    fs::rename(t.make_disc("SLUS_990.02", "BOOT = cdrom:\\SLUS_990.02;1", 2), t.bin() / "refused.iso");
    const std::string digest = "required_disc_sha256 = [\"" + sha256_of(disc) + "\"]\n";
    // k_none leaves game.toml out altogether, k_plain writes it without a digest, and k_digest
    // adds the line that accepts disc and beside.iso but not refused.iso.
    enum { k_none, k_plain, k_digest };
    struct Case {
        const char* name;
        int game;
        std::string settings_path; // settings.toml's disc path, none when empty
        std::string disc_cfg;      // "disc.cfg" before the run, none when empty
        std::vector<std::string> args;
        Outcome outcome;
        // True where the search gets as far as the dialog: nothing was configured, or the
        // remembered disc was refused. A bad --disc or settings path ends the search earlier, so
        // the notice must then be absent.
        bool picker_notice;
    } cases[] = {
        {"nothing anywhere", k_none, "", "", {}, k_empty_drive, false},
        {"invalid --disc with game.toml", k_plain, "", "beside.iso\n", {"--disc", "missing.iso"}, k_no_disc, false},
        {"refused --disc", k_digest, "", "beside.iso\n", {"--disc", (t.bin() / "refused.iso").string()}, k_no_disc, false},
        {"invalid --disc without game.toml", k_none, "", "", {"--disc", "missing.iso"}, k_empty_drive, false},
        {"relative settings path", k_plain, "beside.iso", "", {}, k_boots, false},
        {"absolute settings path", k_plain, disc.string(), "", {}, k_boots, false},
        {"invalid settings path ends the search", k_plain, "gone.iso", "beside.iso\n", {}, k_no_disc, false},
        {"refused settings path ends the search", k_digest, "refused.iso", "beside.iso\n", {}, k_no_disc, false},
        {"remembered disc", k_plain, "", "beside.iso\n", {}, k_boots, false},
        {"refused remembered disc", k_digest, "", "refused.iso\n", {}, k_no_disc, true},
        {"picker needed", k_plain, "", "", {}, k_no_disc, true},
    };
    for (const Case& c : cases)
        for (const char* mode : k_modes) {
            // Names the case and mode in any failure below, as both loops share the same
            // assertions.
            SCOPED_TRACE(std::string(c.name) + " " + mode);
            // All three files go before the case writes its own. A disc.cfg left by "remembered
            // disc", for example, would let "picker needed" boot. Removing a file that does not
            // exist is no error.
            fs::remove(t.bin() / "game.toml");
            fs::remove(t.bin() / "settings.toml");
            fs::remove(t.bin() / "disc.cfg");
            if (c.game != k_none)
                t.game_toml(c.game == k_digest ? digest : "");
            if (!c.settings_path.empty())
                write_file(t.bin() / "settings.toml", "[disc]\npath = \"" + c.settings_path + "\"\n");
            if (!c.disc_cfg.empty())
                write_file(t.bin() / "disc.cfg", c.disc_cfg);
            // Taken after the case's files are written, so the comparison below shows what the run
            // itself changed. It holds for booting runs too: a disc from settings.toml must not
            // create a disc.cfg.
            const std::string before = t.remembered();
            const ProcessRun r = t.corvane_run(mode, c.args);
            expect_outcome(r, c.outcome);
            EXPECT_EQ(t.remembered(), before);
            EXPECT_TRUE(t.dialogs().empty()) << "no dialog is ever started here";
            // Compares two truth values, so the notice is required where the flag is set and
            // forbidden where it is not.
            EXPECT_EQ(r.err.find(headless_notice(k_disc_title, "--disc")) != std::string::npos, c.picker_notice)
                << r.err;
        }
}

TEST(StartupLaunch, BiosChoice)
{
    LaunchTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    fs::copy_file(CORVANE_BIOS_ROM, t.bin() / "mine.bin"); // the project BIOS under another name
    // Serves twice: as the dump that --bios names and the program refuses, and as wrong content
    // under the shipped image's own name.
    const fs::path other = write_forged_bios(t.root() / "other.bin", k_forged_other_crc);
    s_bios_exe_dir = plat_executable_dir(); // the accepted images as a run with the toolchain lists them
    const std::string accepted = bios_accepted_images();
    // This variable belongs to the test process, not to the corvane children, so it is emptied
    // again for whatever runs next in the same process.
    s_bios_exe_dir.clear();
    // The image id comes from the registry, so the text follows the bundled BIOS. The string also
    // acts as a marker: the loop compares err_has with it to decide whether the message may
    // appear.
    const std::string missing = "Bundled BIOS Missing: This build ships its own BIOS (" +
                                std::string(psx_bios_bundled()->image->image_id) +
                                "), but the bundled image is missing or does not match.\n\nExpected next to the "
                                "executable:\n(default path)\n\nReinstall or rebuild.\n";
    // The message box text and the headless notice are joined into one string, so a find succeeds
    // only if the notice follows the box text directly on stderr.
    const std::string needed =
        "Launch Game \xE2\x80\x94 PlayStation BIOS needed: Launch Game requires a PlayStation BIOS.\n\nStep 1 of 2 "
        "\xE2\x80\x94 PlayStation BIOS\n\nIn the next window, select your PlayStation BIOS dump. This build requires "
        "the exact image it was compiled from: " +
        accepted +
        ". Usually named SCPH1001.BIN and exactly 512 KB. Dump from your own console or otherwise legally obtain "
        "it.\n\n(This is NOT the game disc \xE2\x80\x94 that is asked for next.)\n" +
        headless_notice("Launch Game \xE2\x80\x94 Step 1 of 2: select PlayStation BIOS (" + accepted + ")", "--bios");
    // What lies at t.bios() before the run: the project BIOS, nothing, or the refused image's
    // bytes.
    enum Shipped { k_present, k_absent, k_other_bytes };
    struct Case {
        const char* name;
        // toolchain decides whether another BIOS may be chosen at all: without it, --bios mine.bin
        // still loads the shipped image. openbios decides whether the shipped image may stand in:
        // with a toolchain and a refused --bios, true loads t.bios() after the mismatch message,
        // while false ends with no BIOS.
        bool toolchain, openbios;
        Shipped shipped;
        std::string bios_cfg;
        std::vector<std::string> args;
        fs::path loads; // empty: the run ends with "no BIOS selected"
        // Text stderr must contain; empty asks for none. Equal to missing or needed, it also
        // permits that message, which must be absent from every other case.
        std::string err_has;
    } cases[] = {
        {"forced shipped image ignores --bios", false, true, k_present, "", {"--bios", "mine.bin"}, t.bios(), ""},
        {"explicit accepted", true, true, k_present, "", {"--bios", "mine.bin"}, t.bin() / "mine.bin", ""},
        {"remembered accepted", true, false, k_present, "mine.bin\n", {}, t.bin() / "mine.bin", ""},
        {"explicit refused, shipped allowed", true, true, k_present, "", {"--bios", other.string()}, t.bios(),
         "BIOS Mismatch: "},
        {"explicit refused, shipped forbidden", true, false, k_present, "", {"--bios", other.string()}, "",
         "BIOS Mismatch: "},
        {"shipped image missing", false, true, k_absent, "", {}, "", missing},
        {"shipped image other bytes", false, true, k_other_bytes, "", {}, "", missing},
        {"explicit refused, shipped missing", true, true, k_absent, "", {"--bios", other.string()}, "", missing},
        {"no candidate, no fallback", true, false, k_present, "", {}, "", needed},
    };
    for (const Case& c : cases)
        for (const char* mode : k_modes) {
            SCOPED_TRACE(std::string(c.name) + " " + mode);
            t.game_toml(c.openbios ? "" : "[runtime]\nopenbios = false\n");
            // fs::remove deletes a file, a link or an empty directory but throws on a directory
            // with contents, which limits what may be put under this name.
            fs::remove(t.bin() / "overlay_toolchain");
            if (c.toolchain)
                t.add_toolchain();
            // The old name has to go first, because both create_hard_link and copy_file fail on an
            // existing target. Removing a hard link drops just the name; writing through it would
            // change the project's own BIOS file.
            fs::remove(t.bios());
            // A hard link avoids copying the image for each run, but it needs the tree and the
            // BIOS file on the same filesystem, otherwise the call throws.
            if (c.shipped == k_present)
                fs::create_hard_link(CORVANE_BIOS_ROM, t.bios());
            else if (c.shipped == k_other_bytes)
                fs::copy_file(other, t.bios());
            fs::remove(t.bin() / "bios.cfg");
            if (!c.bios_cfg.empty())
                write_file(t.bin() / "bios.cfg", c.bios_cfg);
            const std::string before = t.remembered();
            // Every run gets a valid disc, so the disc step passes and the outcome depends on the
            // BIOS alone.
            std::vector<std::string> args = {"--disc", disc.string()};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const ProcessRun r = t.corvane_run(mode, args);
            if (c.loads.empty()) {
                expect_outcome(r, k_no_bios);
            } else {
                expect_outcome(r, k_boots);
                // The program must report the full path, although the cases with mine.bin give a
                // bare name on the command line or in bios.cfg.
                EXPECT_NE(r.out.find("corvane runtime: loading BIOS from " + c.loads.string() + "\n"),
                          std::string::npos)
                    << r.out;
            }
            if (!c.err_has.empty())
                EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
            // Both directions again: the message must appear in the cases that expect it and stay
            // out of the others.
            EXPECT_EQ(r.err.find("Bundled BIOS Missing") != std::string::npos, c.err_has == missing) << r.err;
            EXPECT_EQ(r.err.find("cannot prompt for") != std::string::npos, c.err_has == needed)
                << "only a run without any candidate asks\n"
                << r.err;
            // An accepted --bios is not remembered either: "explicit accepted" starts without a
            // bios.cfg and has to end without one.
            EXPECT_EQ(t.remembered(), before);
            EXPECT_TRUE(t.dialogs().empty());
        }
}

// Through the probe: the calls in their order, the overrides applied after them, and the
// failures of the session reset and the netplay commit, each with its launch-timing record.
TEST(StartupLaunch, CallsOrderAndFailuresThroughTheTable)
{
    StartupTree t;
    // Options whose effect can be read back from the probe's state lines: the renderer, the title,
    // and a relative card folder that has to come out as a path under t.bin().
    const std::vector<std::string> plain = {"--headless", "--renderer", "software", "--window-title", "T",
                                            "--memcard-dir", "cards"};
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> calls;
        std::string err;
        int status;
        // The record covers the mod commit, not the whole run. "reset refused" ends with status 1
        // and still expects ok=1, because its commit went through before the reset failed.
        const char* timing_ok;
    } cases[] = {
        {"offline",
         {},
         {"mod_runtime_commit \"\" p 1", "reset_mod_owned_state [1...] 0", "text_xlate_set_language \"en\""},
         "",
         0,
         "ok=1"},
        {"netplay", {"PSX_NETPLAY=1"}, {"netplay_commit_mods \"\" p", "reset_mod_owned_state [1...] 1",
                                        "text_xlate_set_language \"en\""}, "", 0, "ok=1"},
        {"reset refused",
         {"PROBE_RESET_FAILS=1"},
         {"mod_runtime_commit \"\" p 1", "reset_mod_owned_state [1...] 0", "plat_sdl_quit_all"},
         "",
         1,
         "ok=1"},
        {"netplay commit refused, negotiation off",
         {"PSX_NETPLAY=1", "PROBE_COMMIT_FAILS=1"},
         {"netplay_commit_mods \"\" p"},
         "corvane: cannot clear mods for netplay: probe refusal\n",
         1,
         "ok=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> program = {t.probe().string(), "launch"};
        program.insert(program.end(), plain.begin(), plain.end());
        StartupRun r;
        r.run = t.run(program, c.env);
        for (size_t at = 0; at < r.run.out.size();) {
            const size_t end = r.run.out.find('\n', at);
            const std::string line = r.run.out.substr(at, end - at);
            at = end + 1;
            // rfind with position 0 tests for a prefix without searching the rest of the line.
            // "call plat_sdl_quit_all" is stored as "plat_sdl_quit_all".
            if (line.rfind("call ", 0) == 0)
                r.calls.push_back(line.substr(5));
        }
        // Comparing whole vectors fixes number, order and arguments together, so a step that still
        // runs after a refusal fails here. After a refused reset, for instance, the language must
        // not be set.
        EXPECT_EQ(r.calls, c.calls) << r.run.out;
        EXPECT_EQ(r.run.status, c.status) << r.run.err;
        EXPECT_EQ(r.run.err, c.err);
        // The count rules out a second record, and the next check pins its result. A count alone
        // would accept the wrong ok value.
        EXPECT_EQ(occurrences(r.run.out, "timing runtime_commit host/runtime_commit "), 1) << r.run.out;
        EXPECT_NE(r.run.out.find("timing runtime_commit host/runtime_commit " + std::string(c.timing_ok) + "\n"),
                  std::string::npos)
            << r.run.out;
        // A failed launch promises nothing about these values, so they are read after successful
        // ones only.
        if (c.status == 0) {
            EXPECT_NE(r.run.out.find("state bios_path=" + t.bios().string() + "\n"), std::string::npos);
            // One search string for all four lines, so they must stand together and in this order.
            EXPECT_NE(r.run.out.find("state renderer=0\nstate window_title=T\nstate writable_dir=" +
                                     (t.bin() / "cards").string() + "\nstate cards=|\n"),
                      std::string::npos)
                << r.run.out;
        }
    }
}

TEST(StartupLaunch, SetupHostEndsWithoutABios)
{
    StartupTree t;
    const ProcessRun r = t.run({t.probe().string(), "launch", "--headless"}, {"PROBE_NO_BIOS=1"});
    EXPECT_EQ(r.status, 1);
    // The whole of stderr is compared: the setup explanation comes first, then the usual exit
    // line, and nothing else.
    EXPECT_EQ(r.err, "Setup host \xE2\x80\x94 finish Generate & rebuild: This executable is the first-run setup host "
                     "(no game/BIOS code linked).\n\nUse Generate & rebuild in the launcher. After that succeeds, "
                     "open this same shortcut again \xE2\x80\x94 it starts the game from build-release/ (where bios/, "
                     "mods/, and settings live).\n\nOr run build-release/<game> directly.\n"
                     "corvane: no BIOS selected; exiting.\n");
    // The probe prints its state after a failed launch as well, and the path must have stayed
    // empty.
    EXPECT_NE(r.out.find("state bios_path=\n"), std::string::npos);
}

// The mount test's text: "Mounted as:" and the note only when the disc resolution gives them.
TEST(StartupLaunch, MountTestTexts)
{
    StartupTree t;
    // Twenty raw sectors of 2352 bytes, all zero. The cue sheet's second track starts at 00:00:10,
    // which is frame 10, so each track gets ten sectors.
    write_file(t.root() / "game.bin", std::vector<u8>(2352 * 20));
    write_file(t.root() / "game.cue", std::string("FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 "
                                                  "00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n"));
    const std::string head = "Disc Could Not Be Mounted: The disc image was found and verified, but the CD-ROM drive "
                             "could not mount it, so the game would boot with an empty drive.\n\nSelected:\n";
    const std::string tail = "\n\nIf this is a .cue, check that every FILE line it names exists next to it; "
                             "selecting the .bin directly also works.\n";
    // Never created, so there is no cue sheet to switch to and the message must go straight from
    // the selected path to the closing hint.
    const std::string iso = (t.root() / "gone.iso").string();
    const ProcessRun plain = t.run({t.probe().string(), "mount", iso});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, head + iso + tail);

    // Picking the .bin makes the resolution move to the cue sheet beside it, which lists two
    // tracks. The text must then name both the file picked and the one mounted.
    const std::string bin = (t.root() / "game.bin").string();
    const ProcessRun redirected = t.run({t.probe().string(), "mount", bin});
    EXPECT_EQ(redirected.status, 1);
    EXPECT_EQ(redirected.err, head + bin + "\nMounted as:\n" + (t.root() / "game.cue").string() +
                                  "\n\nMounting \"game.cue\" instead of \"game.bin\" so the disc's 2 tracks "
                                  "(including CD audio) are available." +
                                  tail);
}

namespace {

// Presses Return on every window whose name holds one of names while it runs (the boxes
// of a visible run), remembering the names it closed in order. xdotool's name search cannot
// read SDL's UTF-8 window names, so the windows are found in xwininfo's tree.
class BoxCloser {
public:
    // The thread starts in the body, after all members have been initialised, so it never sees a
    // half-built object. names_ is not changed afterwards and is read without the lock.
    explicit BoxCloser(std::vector<std::string> names) : names_(std::move(names))
    {
        thread_ = std::thread([this] {
            // Window ids already handled. A box still in the tree on the next pass is neither
            // pressed nor reported again, while a new box with the same title has a new id and
            // counts.
            std::vector<std::string> pressed;
            while (!stop_) {
                // If the listing fails or is empty, the pass finds nothing and the next one tries
                // again.
                const ProcessRun tree = run_process({"xwininfo", "-root", "-tree"});
                for (size_t at = 0; at < tree.out.size();) {
                    size_t end = tree.out.find('\n', at);
                    // Without this, a last line that lacks a newline would set at to npos + 1,
                    // which is 0, and the scan would start over forever.
                    if (end == std::string::npos)
                        end = tree.out.size();
                    const std::string line = tree.out.substr(at, end - at);
                    at = end + 1;
                    const size_t id_at = line.find("0x");
                    if (id_at == std::string::npos)
                        continue;
                    // Cuts from "0x" to the next space: a line starting 0x1c00007 "BIOS Mismatch"
                    // gives 0x1c00007, the form xdotool takes.
                    const std::string id = line.substr(id_at, line.find(' ', id_at) - id_at);
                    for (const std::string& name : names_)
                        if (line.find(name) != std::string::npos &&
                            std::find(pressed.begin(), pressed.end(), id) == pressed.end()) {
                            pressed.push_back(id);
                            // The key press runs before the lock is taken, so the mutex is never
                            // held while a child process runs.
                            run_process({"xdotool", "key", "--window", id, "Return"});
                            std::lock_guard<std::mutex> lock(mutex_);
                            closed_.push_back(name);
                        }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // Covers an early exit from the scope: destroying a std::thread that is still joinable would
    // terminate the test program.
    ~BoxCloser() { finish(); }
    // Stops the thread and returns the names in the order they were closed. stop_ is read between
    // passes, so this may wait for a running pass and its pause. It can be called twice, as
    // visible_run and the destructor do: the second call finds nothing to join. After the join no
    // other thread touches closed_, so it is read without the lock.
    std::vector<std::string> finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return closed_;
    }

private:
    std::vector<std::string> names_;
    // Atomic because one thread sets it while the other polls it outside the mutex.
    std::atomic<bool> stop_ {false};
    std::mutex mutex_;
    std::vector<std::string> closed_;
    std::thread thread_;
};


// A visible corvane (no launcher) with the boxes closed as they come.
ProcessRun visible_run(const LaunchTree& t, const std::vector<std::string>& args, std::vector<std::string>* closed)
{
    // The display first: its first use sets DISPLAY, and a setenv while the closer's thread
    // starts xwininfo can hand that child a freed environment ("Bad address").
    std::string error;
    EXPECT_FALSE(xvfb_display(&error).empty()) << error;
    // Started before corvane, so even an early box is seen. The names are plain ASCII pieces of
    // the titles, matched anywhere in a line, and so avoid the titles' em dash.
    BoxCloser closer({"PlayStation BIOS needed", "BIOS Mismatch"});
    // Always present, so full[0] and begin() + 1 below are valid even when args is empty.
    std::vector<std::string> full = {"--no-launcher"};
    full.insert(full.end(), args.begin(), args.end());
    // corvane_run's mode slot takes the first option.
    const ProcessRun r = t.corvane_run(full[0], std::vector<std::string>(full.begin() + 1, full.end()), {}, 40);
    *closed = closer.finish();
    // By now the closer's thread has been joined and *closed replaced, not extended, so a caller
    // can reuse one vector for several runs.
    return r;
}

} // namespace

TEST(StartupLaunch, DialogsInAVisibleRun)
{
    LaunchTree t;
    fs::create_directories(t.bin() / "discs");
    std::vector<fs::path> refused;
    for (const char* file : {"SLUS_990.02", "SLUS_990.03", "SLUS_990.04"}) {
        const fs::path d = t.make_disc(file, std::string("BOOT = cdrom:\\") + file + ";1", 2);
        refused.push_back(t.bin() / "discs" / d.filename());
        fs::rename(d, refused.back());
    }
    // The space in the name and the subfolder are deliberate test data: the path has to survive
    // the dialog's answer and disc.cfg in one piece.
    const fs::path good = t.bin() / "discs" / "Good Disc.iso";
    fs::rename(t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2), good);
    const std::string digest = "required_disc_sha256 = [\"" + sha256_of(good) + "\"]\n";
    const std::string disc_dialog = "--file-selection\n--title=" + k_disc_title +
                                    "\n--file-filter=PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd) | *.cue "
                                    "*.bin *.img *.iso *.car *.chd\n--file-filter=All Files (*.*) | *.*\n";
    std::vector<std::string> closed;

    // Three refused picks, then the one game.toml names: remembered relative, and it boots.
    t.game_toml(digest);
    // One answer per dialog, in order. Each refused pick must open the dialog again, hence four
    // dialogs for one launch.
    t.answers({refused[0].string(), refused[1].string(), refused[2].string(), good.string()});
    ProcessRun r = visible_run(t, {}, &closed);
    expect_outcome(r, k_boots);
    EXPECT_EQ(t.dialogs(), std::vector<std::string>(4, disc_dialog));
    for (const fs::path& d : refused)
        EXPECT_NE(r.err.find("corvane: Unsupported disc image. Use the verified original disc; apply changes through "
                             "Mods. Disc SHA-256: " +
                             sha256_of(d) + "\n"),
                  std::string::npos)
            << r.err;
    // The disc is remembered relative to t.bin(), and the dash stands for a file that does not
    // exist: a BIOS nobody picked leaves no bios.cfg.
    EXPECT_EQ(t.remembered(), "disc.cfg=discs/Good Disc.iso\n|bios.cfg=-");
    EXPECT_TRUE(closed.empty());

    // A cancelled dialog.
    fs::remove(t.bin() / "disc.cfg");
    // The log and the counter carry over from the run before. They are cleared before each new set
    // of answers so that the counts below, one dialog here after four above, belong to this run
    // alone.
    fs::remove(t.root() / "zenity.log");
    fs::remove(t.root() / "zenity.count");
    t.answers({"cancel"});
    r = visible_run(t, {}, &closed);
    expect_outcome(r, k_no_disc);
    EXPECT_EQ(t.dialogs().size(), 1u);
    EXPECT_EQ(t.remembered(), "disc.cfg=-|bios.cfg=-");

    // A picked disc, then no BIOS: the information box, a cancelled BIOS dialog, nothing
    // remembered.
    t.add_toolchain();
    // The digest must come before the [runtime] header, as TOML assigns every key after a header
    // to that table.
    t.game_toml(digest + "[runtime]\nopenbios = false\n");
    fs::remove(t.root() / "zenity.log");
    fs::remove(t.root() / "zenity.count");
    t.answers({good.string(), "cancel"});
    r = visible_run(t, {}, &closed);
    expect_outcome(r, k_no_bios);
    // An ASSERT, because the lines below index both entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(t.dialogs().size(), 2u);
    EXPECT_EQ(t.dialogs()[0], disc_dialog);
    // Checked up to the bracket only, since the list of accepted images follows it.
    EXPECT_NE(t.dialogs()[1].find("--title=Launch Game \xE2\x80\x94 Step 1 of 2: select PlayStation BIOS ("),
              std::string::npos);
    EXPECT_NE(t.dialogs()[1].find("\n--file-filter=PlayStation BIOS (*.bin) | *.bin\n"), std::string::npos);
    EXPECT_EQ(closed, std::vector<std::string> {"PlayStation BIOS needed"});
    // The same pick was remembered in the first run. Here the launch failed at the BIOS, so the
    // good disc must not be written either.
    EXPECT_EQ(t.remembered(), "disc.cfg=-|bios.cfg=-");

    // The BIOS dialog: a refused pick reopens it, the accepted one is remembered.
    fs::copy_file(CORVANE_BIOS_ROM, t.bin() / "mine.bin");
    const fs::path other = write_forged_bios(t.root() / "other.bin", k_forged_other_crc);
    fs::remove(t.root() / "zenity.log");
    fs::remove(t.root() / "zenity.count");
    t.answers({other.string(), (t.bin() / "mine.bin").string()});
    // The disc comes by option, so both answers go to the BIOS dialog. The toolchain and openbios
    // = false are still in place from the run above, and this part depends on them.
    r = visible_run(t, {"--disc", good.string()}, &closed);
    expect_outcome(r, k_boots);
    EXPECT_NE(r.out.find("corvane runtime: loading BIOS from " + (t.bin() / "mine.bin").string() + "\n"),
              std::string::npos);
    EXPECT_EQ(t.dialogs().size(), 2u);
    // The box asking for a BIOS comes once, before the first dialog; after the refused pick only
    // the mismatch box follows.
    EXPECT_EQ(closed, (std::vector<std::string> {"PlayStation BIOS needed", "BIOS Mismatch"}));
    // Only a choice made in a dialog is stored: mine.bin is, relative to t.bin(), while the disc
    // given by --disc is not.
    EXPECT_EQ(t.remembered(), "disc.cfg=-|bios.cfg=mine.bin\n");
}

// A scripted lobby rematch whose first match lasts long enough for the disc to be replaced or
// removed after the first boot's lines: the rematch's mod commit refuses a disc that is no
// longer the required one, and the next boot's mount test a disc that is gone.
TEST(StartupLaunch, EveryBootTestsItsDisc)
{
    LaunchTree t;
    const fs::path disc = t.bin() / "match.iso";
    fs::rename(t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0), disc);
    const fs::path other = t.make_disc("SLUS_990.02", "BOOT = cdrom:\\SLUS_990.02;1", 0);
    const std::string tail = "\n\nIf this is a .cue, check that every FILE line it names exists next to it; "
                             "selecting the .bin directly also works.\n";
    struct Case {
        const char* name;
        bool digest;
        std::string action; // a shell command run once the first boot's program runs
        std::string err_has;
    } cases[] = {
        {"replaced, digest required", true, "cp '" + other.string() + "' '" + disc.string() + "'",
         "corvane: cannot relaunch with selected mods: Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc "
         "SHA-256: " +
             sha256_of(other) + "\n"},
        {"removed", false, "rm '" + disc.string() + "'",
         "Disc Could Not Be Mounted: The disc image was found and verified, but the CD-ROM drive could not mount "
         "it, so the game would boot with an empty drive.\n\nSelected:\n" +
             disc.string() + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!fs::exists(disc))
            fs::copy_file(t.root() / "SLUS_990.01.iso", disc);
        // In the second case the file still holds the bytes copied over it in the first. That does
        // no harm, as no digest is required there and the disc only has to boot.
        t.game_toml(c.digest ? "required_disc_sha256 = [\"" + sha256_of(disc) + "\"]\n" : "");
        const fs::path out = t.root() / "out.txt", err = t.root() / "err.txt";
        // The last case's output must not be there: the wait below could read its program's
        // first line before the new run's redirection empties the file, and act on the disc at
        // once. The wait is for the program's own line, not the runtime's start: the BIOS reads
        // the disc after that, and a disc changed under it would fail the first boot instead.
        fs::remove(out);
        fs::remove(err);
        std::vector<std::string> env = t.env({"PSX_TEST_LOBBY_MATCH=1", "PSX_TEST_LOBBY_FRAMES=120",
                                              "PSX_TEST_LAUNCHER_RESULTS=0"});
        // env wants its own option first, then the variable assignments, then the command, so the
        // three inserts must keep this order.
        std::vector<std::string> argv = {"env", "-C", t.work().string()};
        argv.insert(argv.end(), env.begin(), env.end());
        // After the script, sh takes the next argument as $0, the program, and the one after as
        // $1, the disc. corvane runs in the background while the loop polls for its line, giving
        // up after about 6000 naps of 0.02 s, roughly two minutes, and acting regardless. The
        // closing wait hands corvane's exit status to the shell, so r.status is the program's. The
        // output paths stand in single quotes and must not contain one.
        argv.insert(argv.end(),
                    {"sh", "-c",
                     "\"$0\" --hidden-window --renderer software --disc \"$1\" > '" + out.string() + "' 2> '" +
                         err.string() + "' & p=$!; i=0; until grep -q '^video ' '" + out.string() +
                         "' || [ $i -gt 6000 ]; do sleep 0.02; i=$((i+1)); done; " + c.action + "; wait $p",
                     t.corvane().string(), disc.string()});
        const ProcessRun r = run_process(argv, 240000);
        const std::string o = read_file_text(out), e = read_file_text(err);
        EXPECT_EQ(r.status, 1) << o << e;
        // Exactly one boot in both cases: the second must be stopped before it starts executing.
        EXPECT_EQ(occurrences(o, "corvane runtime: executing from"), 1) << o;
        // Shows which test caught the disc. The replaced one is refused at the mod commit, before
        // the rematch is announced; the removed one gets past that line and fails at the mount.
        EXPECT_EQ(o.find("corvane: rematch from lobby (netplay=0)\n") != std::string::npos, !c.digest) << o;
        EXPECT_NE(e.find(c.err_has), std::string::npos) << o << e;
    }
}

// The required-content test a boot starts with, over game.toml's digests.
TEST(StartupLaunch, RequiredContentBeforeEveryBoot)
{
    LaunchTree t;
    const fs::path first = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    const fs::path second = t.make_disc("SLUS_990.02", "BOOT = cdrom:\\SLUS_990.02;1", 2);
    // Only the first disc is listed, so the second is a readable image with the wrong digest. The
    // empty path in the table passes even so: with no disc there is nothing to compare.
    t.game_toml("required_disc_sha256 = [\"" + sha256_of(first) + "\"]\n");
    struct Case {
        std::string disc;
        int status;
        std::string err;
    } cases[] = {
        {first.string(), 0, ""},
        {"", 0, ""},
        {second.string(), 1,
         "corvane: Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: " +
             sha256_of(second) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        const ProcessRun r = t.run({t.probe().string(), "content", c.disc, "--headless"});
        EXPECT_EQ(r.status, c.status) << r.err;
        // An exact comparison, so the two passing cases must also leave stderr empty.
        EXPECT_EQ(r.err, c.err);
    }
}
