// The texture-replacement session: configuring (the messages, the folder kinds and the folders
// it makes), reloading with and without tracking, the notes at the VRAM edges, the list of
// replaced uploads and its limits, restaging after a snapshot load, the residency blob against
// a Python struct reader (saved through the save-slot store, loaded back, refusals of blobs of
// another pack, older VRAM and crafted by Python), the dump switch and the diagnostics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "runtime/snapshot/savestate.h"
#include "tests/render/textures/session_fixture.h"
#include "tests/render/textures/texture_refs.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// Returns the message and hands the result code back through ok. The buffer starts as "x", so an
// empty return proves that configuring wrote an empty string and did not just leave the buffer
// alone.
std::string configure_error(const std::string& root, int replacements, int dumps, int* ok)
{
    char error[256] = "x";
    *ok = gpu_hd_textures_configure(root.c_str(), replacements, dumps, error, sizeof error);
    return error;
}

// The steps share one global session and run in order: the failure checks need the session that
// the step before them installed, and the generation check at the end needs one still open.
TEST_F(HdSessionTest, ConfigureMessagesAndTheFoldersItMakes)
{
    int ok = 0;
    // No folder and both switches off: replacement off, success.
    EXPECT_EQ(configure_error("", 0, 0, &ok), "");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(gpu_hd_textures_active(), 0);
    EXPECT_EQ(configure_error("", 1, 0, &ok), "Select an external texture-pack directory.");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(configure_error("", 0, 1, &ok), "Select an external texture-pack directory.");
    EXPECT_EQ(ok, 0);
    // Preset again, so the comparison below can only pass if the refused reload filled the buffer
    // itself.
    char error[64] = "x";
    EXPECT_EQ(gpu_hd_textures_reload(error, sizeof error), 0);
    EXPECT_STREQ(error, "No texture-pack session is active.");

    // A Hashes.ini pack by its folder name: its failure is the configuration's.
    const fs::path lower = dir / "game-texture-replacements";
    fs::create_directories(lower);
    EXPECT_NE(configure_error(lower.string(), 1, 0, &ok), "");
    EXPECT_EQ(ok, 0);
    EXPECT_FALSE(g_hd.session);
    // The refused configuration must leave no folder of its own behind in the pack.
    EXPECT_FALSE(fs::exists(lower / "dumps"));
    // Another letter case is a folder-layout pack: tried as Hashes.ini, failure ignored.
    const fs::path upper = dir / "game-TEXTURE-REPLACEMENTS";
    fs::create_directories(upper);
    // The summary goes to standard output, so the capture wraps just this one call; the text is
    // compared whole, with its line end.
    testing::internal::CaptureStdout();
    EXPECT_EQ(configure_error(upper.string(), 0, 1, &ok), "");
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(line, "corvane: texture pack '" + upper.string() + "': 0 replacements, 0 ambiguous, 0 ignored\n");
    EXPECT_TRUE(fs::is_directory(upper / "replacements"));
    EXPECT_TRUE(fs::is_directory(upper / "dumps"));
    GpuHdTextureDiag d{};
    gpu_hd_textures_get_diag(&d);
    // Format 2 is the folder layout; the numeric pack further down reports 1.
    EXPECT_EQ(d.format, 2u);
    EXPECT_EQ(d.active, 1u);
    // This field agrees with the 0 passed as the replacements switch, as dump does with the 1. The
    // number of entries is a separate field, replacement_count.
    EXPECT_EQ(d.replacements, 0u);
    EXPECT_EQ(d.dump, 1u);
    EXPECT_STREQ(d.root, upper.string().c_str());

    // A failed configuration leaves the installed session as it was.
    EXPECT_NE(configure_error(lower.string(), 1, 0, &ok), "");
    EXPECT_EQ(ok, 0);
    // The root must still be that of the earlier folder-layout pack, so a new session may replace
    // the old one only once it has been configured successfully.
    ASSERT_TRUE(g_hd.session);
    EXPECT_EQ(session().root, upper.string());

    // A root named "replacements" gets its folders beside itself.
    const fs::path inner = dir / "layout" / "replacements";
    // Neither this folder nor its parent exists yet, so configuring has to create the whole path.
    configure(inner.string());
    EXPECT_TRUE(fs::is_directory(dir / "layout" / "replacements"));
    EXPECT_TRUE(fs::is_directory(dir / "layout" / "dumps"));
    EXPECT_FALSE(fs::exists(inner / "replacements"));

    // The folder cannot be made: the file system's own text.
    write_file(dir / "plain", std::string("x"));
    // The root is a regular file, so no folder can be made under it. Only the file name is looked
    // for, because the wording of the error differs between platforms.
    const std::string message = configure_error((dir / "plain").string(), 1, 0, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(message.find("plain"), std::string::npos) << message;

    // Numeric PNGs make a Hashes.ini pack without any Hashes.ini.
    const std::string numeric = pack_folder("numeric", {{0x1234, 0}});
    configure(numeric);
    gpu_hd_textures_get_diag(&d);
    EXPECT_EQ(d.format, 1u);
    EXPECT_EQ(d.replacement_count, 1u);

    // Configuring with nothing and both off closes the session; generation moves each time.
    const u64 gen = g_hd.generation;
    // A null root counts as no folder, and a null error buffer of size 0 is accepted.
    EXPECT_EQ(gpu_hd_textures_configure(nullptr, 0, 0, nullptr, 0), 1);
    EXPECT_FALSE(g_hd.session);
    EXPECT_EQ(g_hd.generation, gen + 1);
    gpu_hd_textures_get_diag(&d);
    // Without a session the texts are empty strings, not null pointers; EXPECT_STREQ would fail on
    // null.
    EXPECT_STREQ(d.root, "");
    EXPECT_STREQ(d.diagnostic, "");
}

TEST_F(HdSessionTest, ReloadingTheSameFolderKeepsTrackingAnotherStartsEmpty)
{
    // Both packs hold the same key, so the texture would match in either one and only the change
    // of folder can explain the lost tracking.
    const u32 crc = hd_test_crc(16, 16, 5);
    const std::string a = pack_folder("a", {{crc, 0}});
    const std::string b = pack_folder("b", {{crc, 0}});
    configure(a);
    upload(64, 0, 16, 16, 5);
    EXPECT_EQ(tracked(), 1u);
    ASSERT_EQ(session().replaced_uploads.size(), 1u);
    char error[256];
    const u64 gen = g_hd.generation;
    ASSERT_EQ(gpu_hd_textures_reload(error, sizeof error), 1) << error;
    EXPECT_EQ(g_hd.generation, gen + 1);
    EXPECT_EQ(tracked(), 1u);
    EXPECT_EQ(session().replaced_uploads.size(), 1u);
    // The page value 1 | (2 << 7) selects column 1 x 64 and depth 2. At 15 bits one texel is one
    // VRAM word, so u and v 0 to 15 cover exactly the 16 x 16 upload at (64, 0).
    const int uv[4] = {0, 0, 15, 15};
    GpuHdTextureImage image{};
    // The return value is not checked, because the image may still be decoding; matched_draws
    // counts the match either way.
    gpu_hd_textures_acquire_draw(1 | (2 << 7), 0, 0, uv, 0, 0, &image); // page x 64, 15-bit
    gpu_hd_textures_release_image(&image);
    EXPECT_EQ(session().matched_draws, 1u) << "the upload before the reload still matches";
    configure(b);
    EXPECT_EQ(tracked(), 0u);
    EXPECT_TRUE(session().replaced_uploads.empty());
}

TEST_F(HdSessionTest, NotesAtTheEdgesOfVram)
{
    const u32 wrapped = hd_test_crc(48, 4, 9);
    configure(pack_folder("p", {{wrapped, 0}}));
    // Columns 1000..1023 then 0..23, read back out of VRAM in that order.
    upload(1000, 508, 48, 4, 9);
    EXPECT_EQ(tracked(), 1u);
    ASSERT_EQ(session().replaced_uploads.size(), 1u);
    // The rectangle is listed as it was uploaded: 1000 + 48 runs past column 1023, and it is
    // neither clipped nor split in two.
    const HdSession::Rect r = session().replaced_uploads[0];
    EXPECT_EQ(r.x, 1000);
    EXPECT_EQ(r.y, 508);
    EXPECT_EQ(r.width, 48);
    EXPECT_EQ(r.height, 4);
    // A 0-wide fill is ignored; a 1025 x 1 invalidation and a whole-VRAM upload reset.
    gpu_hd_textures_invalidate(1000, 508, 0, 4);
    EXPECT_EQ(tracked(), 1u);
    // -24 + 1024 = 1000, so this single pixel is the upload's top left corner. Losing it cuts the
    // upload but does not drop it.
    gpu_hd_textures_invalidate(-24, 508, 1, 1); // column 1000 of the same rows, by wrapping
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(session().hd_pack), 1u);
    // The count fits an upload held as two 24 x 4 halves: the one at column 1000 leaves two pieces
    // without its corner, and the one at column 0 is the third.
    EXPECT_EQ(session().hd_pack->uploads[0].fragments.size(), 3u) << "cut at column 1000, row 508";
    gpu_hd_textures_invalidate(0, 0, 1025, 1);
    EXPECT_EQ(tracked(), 0u);
    // Restaging depends on this list, so a reset of the tracking must not empty it.
    EXPECT_EQ(session().replaced_uploads.size(), 1u) << "the list survives a reset";
    upload(1000, 508, 48, 4, 9);
    EXPECT_EQ(tracked(), 1u);
    gpu_hd_textures_track_upload(0, 0, 1024, 512);
    EXPECT_EQ(tracked(), 0u);
    // A copy onto the upload cuts it in the Hashes.ini pack.
    upload(1000, 508, 48, 4, 9);
    // The destination, columns 1010 to 1011 of rows 509 to 510, lies inside the upload. The copy
    // stays pending until the matching end call.
    gpu_hd_textures_begin_copy(0, 0, 1010, 509, 2, 2);
    EXPECT_TRUE(session().copy_pending) << "the folder-layout pack beside it follows the copy";
    gpu_hd_textures_end_copy();
    ASSERT_EQ(tracked(), 1u);
    EXPECT_GT(session().hd_pack->uploads[0].fragments.size(), 1u);
    // One column wider than VRAM: the tracking is already gone after the begin call, with no end
    // call needed.
    gpu_hd_textures_begin_copy(0, 0, 0, 0, 1025, 1);
    EXPECT_EQ(tracked(), 0u);
    // Without a VRAM image uploads are not tracked.
    gpu_hd_textures_bind_vram(nullptr);
    gpu_hd_textures_track_upload(1000, 508, 48, 4);
    EXPECT_EQ(tracked(), 0u);
}

TEST_F(HdSessionTest, WithoutASessionEveryEntryDoesNothing)
{
    // The test means something only if the fixture starts without a session, so it stops here
    // otherwise.
    ASSERT_FALSE(g_hd.session);
    gpu_hd_textures_invalidate(0, 0, 16, 16);
    gpu_hd_textures_invalidate(0, 0, 0, 0);
    gpu_hd_textures_begin_upload(0, 0, 16, 16);
    gpu_hd_textures_track_upload(0, 0, 16, 16);
    gpu_hd_textures_track_upload(0, 0, 0, 16);
    gpu_hd_textures_begin_copy(0, 0, 16, 16, 8, 8);
    gpu_hd_textures_end_copy();
    gpu_hd_textures_restage();
    gpu_hd_textures_reset_tracking();
    gpu_hd_textures_set_dump_enabled(1);
    gpu_hd_textures_note_applied();
    gpu_hd_textures_note_gl_cache(0);
    EXPECT_EQ(gpu_hd_textures_active(), 0);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 0);
    EXPECT_EQ(gpu_hd_textures_replacements_enabled(), 0);
    const int uv[4] = {0, 0, 15, 15};
    GpuHdTextureImage image{};
    // A leftover key, to show that a refused acquire clears the caller's image and does not leave
    // old contents in it.
    image.key = 5;
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(0, 0, 0, uv, 0, 0, &image), 0);
    EXPECT_EQ(image.key, 0u);
    gpu_hd_textures_observe_draw(0, 0, 0, uv, 0, 0);
    gpu_hd_textures_release_image(&image);
    gpu_hd_textures_release_image(nullptr);
    EXPECT_EQ(gpu_hd_textures_residency_load("PHDR", 4), 0);
    EXPECT_EQ(gpu_hd_textures_residency_save(nullptr, nullptr), 0);
}

TEST_F(HdSessionTest, ReplacedUploadsStayWithinTheirLimits)
{
    // The areas are 1, 262,144 and 523,264 pixels, chosen against limits of 256 rectangles and
    // 524,288 pixels.
    const u32 dot = hd_test_crc(1, 1, 3), half = hd_test_crc(512, 512, 4), most = hd_test_crc(1024, 511, 5);
    configure(pack_folder("p", {{dot, 0}, {half, 0}, {most, 0}}));
    // Each pass has its own x, so 300 different rectangles are noted. The first 44 drop out and x
    // 44 to 299 remain.
    for (int i = 0; i < 300; i++)
        upload(i % 1024, 0, 1, 1, 3);
    EXPECT_EQ(session().replaced_uploads.size(), 256u);
    EXPECT_EQ(session().replaced_uploads.front().x, 300 - 256) << "the oldest went first";
    // This rectangle is already the newest in the list, so noting it again changes neither the
    // count nor the front.
    upload(299, 0, 1, 1, 3);
    EXPECT_EQ(session().replaced_uploads.size(), 256u) << "an equal rectangle is listed once";
    EXPECT_EQ(session().replaced_uploads.front().x, 300 - 256) << "and drops none";
    // The two halves come to 2 x 262,144 = 524,288 pixels, exactly the limit. Any 1 x 1 rectangle
    // left beside them would exceed it, so all of those go and the halves stay.
    upload(0, 0, 512, 512, 4);
    upload(512, 0, 512, 512, 4);
    u64 pixels = 0;
    for (const HdSession::Rect& r : session().replaced_uploads)
        pixels += u64(r.width) * r.height;
    EXPECT_LE(pixels, 524288u);
    EXPECT_EQ(session().replaced_uploads.size(), 2u);
    // 523,264 pixels fit alone, but with even one half they make 785,408, so both halves are
    // dropped.
    upload(0, 1, 1024, 511, 5);
    ASSERT_EQ(session().replaced_uploads.size(), 1u) << "one rectangle is always kept";
    EXPECT_EQ(session().replaced_uploads[0].width, 1024);
}

TEST_F(HdSessionTest, RestagingTracksTheRememberedUploadsStillInVram)
{
    const u32 a = hd_test_crc(16, 8, 1), b = hd_test_crc(16, 8, 2);
    configure(pack_folder("p", {{a, 0}, {b, 0}}));
    upload(0, 0, 16, 8, 1);
    upload(100, 100, 16, 8, 2);
    upload(300, 300, 16, 8, 7); // no entry: not remembered
    EXPECT_EQ(tracked(), 3u);
    EXPECT_EQ(session().replaced_uploads.size(), 2u);
    // A snapshot load that restores everything but the second texture.
    vram[100 * 1024 + 100] ^= 1;
    // Each listed rectangle is hashed again from the present VRAM. The first still gives its key;
    // the second differs in one bit of its first pixel and is left out; the third was tracked but
    // never listed, so it does not come back.
    gpu_hd_textures_restage();
    ASSERT_EQ(tracked(), 1u);
    EXPECT_EQ(session().hd_pack->uploads[0].texture_crc, a);
}

// The keys of a pack folder, one hex line each, for the Python reader's identity.
void write_keys(const fs::path& path, const std::vector<std::pair<u32, u32>>& keys)
{
    std::string text;
    // The texture hash fills the high 32 bits and the palette hash the low 32: the pair 0x1234,
    // 0x77 is written as 123400000077.
    for (const auto& [t, p] : keys) {
        // A 64-bit key needs at most 16 digits, a line end and the terminator, 18 bytes in all.
        char line[32];
        std::snprintf(line, sizeof line, "%llx\n", (unsigned long long)((u64(t) << 32) | p));
        text += line;
    }
    write_file(path, text);
}

TEST_F(HdSessionTest, ResidencyThroughTheSaveSlotStore)
{
    const u32 a = hd_test_crc(32, 8, 1), b = hd_test_crc(16, 16, 2);
    const std::vector<std::pair<u32, u32>> keys = {{a, 0}, {b, 0x77}};
    // The background has to be filled before the uploads; afterwards it would overwrite their
    // pixels.
    for (int i = 0; i < 1024 * 512; i++)
        vram[size_t(i)] = u16(i * 7);
    configure(pack_folder("p", keys));
    // Columns 1010 to 1023 and then 0 to 17, so the saved state includes an upload that wraps.
    upload(1010, 10, 32, 8, 1);
    upload(200, 300, 16, 16, 2);
    // Cuts a 2 x 2 hole into the first upload, so the state has fragments to carry as well as
    // whole rectangles.
    gpu_hd_textures_invalidate(1015, 12, 2, 2);
    // The saved buffer belongs to the caller and is freed here. The copy takes its length
    // explicitly, since the state is binary and may contain zero bytes.
    const std::string before = [&] {
        void* state = nullptr;
        size_t n = 0;
        hd_texture_pack_tracking_state_save(session().hd_pack, &state, &n);
        std::string s(static_cast<char*>(state), n);
        std::free(state);
        return s;
    }();

    const fs::path store = dir / "store";
    savestate_configure(store.c_str(), 0x1234, 0x80010000, "openbios", 0);
    ASSERT_EQ(savestate_write_hd_residency(3), 1);
    char slot[SAVESTATE_PATH_CAP];
    ASSERT_EQ(savestate_slot_path(3, slot, sizeof slot), 1);
    // The residency file lies beside the slot's own file and differs only in its extension.
    const fs::path hdres = fs::path(slot).replace_extension(".hdres");
    ASSERT_TRUE(fs::exists(hdres));
    write_words((dir / "vram.bin").string(), vram);
    write_keys(dir / "keys.txt", keys);
    // The script gets the VRAM and the keys as separate files, so it can check the blob without
    // the C++ loader.
    const ProcessRun run = run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/residency.py", "read",
                                        hdres.string(), (dir / "vram.bin").string(), (dir / "keys.txt").string()},
                                       60000);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("upload 1 " + std::to_string(a) + " 32 8"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("upload 2 " + std::to_string(b) + " 16 16"), std::string::npos) << run.out;

    // Loading the slot after the tracking changed restores it.
    gpu_hd_textures_invalidate(0, 0, 1024, 512);
    ASSERT_EQ(tracked(), 0u);
    ASSERT_EQ(savestate_read_hd_residency(3), 1);
    EXPECT_EQ(tracked(), 2u);
    void* state = nullptr;
    size_t n = 0;
    ASSERT_EQ(hd_texture_pack_tracking_state_save(session().hd_pack, &state, &n), 1);
    // Byte for byte the same state, fragments included, not merely the same number of uploads.
    EXPECT_EQ(std::string(static_cast<char*>(state), n), before);
    std::free(state);

    // Blobs crafted by Python: each refused with nothing changed.
    const std::vector<u8> good = read_file_bytes(hdres);
    gpu_hd_textures_invalidate(1010, 10, 1, 1);
    // Taken after the cut above, which shortens an upload without removing it; every refused blob
    // must leave this count.
    const size_t count = tracked();
    for (const char* kind : {"magic", "version", "vram_crc", "identity", "header_only_15", "state_short", "state_extra",
                             "state_magic", "no_state"}) {
        SCOPED_TRACE(kind);
        const fs::path out = dir / (std::string(kind) + ".hdres");
        const ProcessRun c = run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/residency.py", "craft", kind,
                                          hdres.string(), out.string()},
                                         60000);
        ASSERT_EQ(c.status, 0) << c.err;
        const std::vector<u8> bad = read_file_bytes(out);
        EXPECT_EQ(gpu_hd_textures_residency_load(bad.data(), bad.size()), 0);
        EXPECT_EQ(tracked(), count);
        EXPECT_EQ(session().hd_pack->uploads[0].fragments.size() > 1, true);
    }
    // The unaltered blob still loads in the same session, so the refusals above came from the
    // crafted changes.
    EXPECT_EQ(gpu_hd_textures_residency_load(good.data(), good.size()), 1);

    // VRAM changed since the save: refused.
    vram[5] ^= 1;
    // Word 5 is column 5 of row 0, outside both uploads: the blob is tied to the whole VRAM, not
    // just to the tracked rectangles.
    EXPECT_EQ(gpu_hd_textures_residency_load(good.data(), good.size()), 0);
    // Put back, so that the next refusal can only come from the other pack.
    vram[5] ^= 1;
    // Another pack (another identity): refused; saving without a Hashes.ini pack deletes the file.
    configure(pack_folder("other", {{a, 0}}));
    EXPECT_EQ(gpu_hd_textures_residency_load(good.data(), good.size()), 0);
    configure(pack_folder("empty", {}));
    // Both outputs start with leftover values, to show that a save with nothing to give resets
    // them to null and 0.
    void* none = &n;
    size_t none_n = 9;
    EXPECT_EQ(gpu_hd_textures_residency_save(&none, &none_n), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(none_n, 0u);
    // Having nothing to save still counts as success, and the slot's earlier file is removed so
    // that it cannot be loaded later.
    ASSERT_EQ(savestate_write_hd_residency(3), 1);
    EXPECT_FALSE(fs::exists(hdres));
}

TEST_F(HdSessionTest, DumpSwitchAndDiagnosticTexts)
{
    // A folder with both switches off still opens a session, but an inactive one; turning either
    // switch on is what makes it active.
    configure(pack_folder("layout-free", {}), 0, 0);
    EXPECT_EQ(gpu_hd_textures_active(), 0);
    gpu_hd_textures_set_dump_enabled(1);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
    EXPECT_EQ(gpu_hd_textures_active(), 1);
    GpuHdTextureDiag d{};
    gpu_hd_textures_get_diag(&d);
    // Keeps the pointer itself, not a copy, to check that it can still be read after the text has
    // changed.
    const char* first = d.diagnostic;
    session().last_error = "disk full";
    gpu_hd_textures_get_diag(&d);
    EXPECT_STREQ(d.diagnostic, "disk full");
    EXPECT_STREQ(first, "") << "an earlier text stays readable";
    const char* second = d.diagnostic;
    gpu_hd_textures_get_diag(&d);
    EXPECT_EQ(d.diagnostic, second) << "the same text is handed out again";
    gpu_hd_textures_note_applied();
    // The argument picks the counter: 0 adds an upload and 1 an eviction, so these three calls
    // give 2 and 1.
    gpu_hd_textures_note_gl_cache(0);
    gpu_hd_textures_note_gl_cache(0);
    gpu_hd_textures_note_gl_cache(1);
    gpu_hd_textures_get_diag(&d);
    EXPECT_EQ(d.applied_draws, 1u);
    EXPECT_EQ(d.gl_uploads, 2u);
    EXPECT_EQ(d.gl_evictions, 1u);
    gpu_hd_textures_set_dump_enabled(0);
    EXPECT_EQ(gpu_hd_textures_active(), 0);
}

} // namespace
