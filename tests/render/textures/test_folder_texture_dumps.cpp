// Dumps of folder-layout packs, read back by outside tools (dump_check.py: pngcheck, Pillow,
// struct) and named as references.py's XXH3 of the uploaded words and palette says: the alpha
// rules, the reduced palette range, a 1 x 1 dump, names dumped once, targets never replaced,
// a failing write, shutdown and page mode.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <sstream>

#include "render/textures/folder_texture_pack_internal.h"
#include "tests/render/textures/folder_pack_fixture.h"
#include "tests/render/textures/texture_refs.h"

namespace fs = std::filesystem;

namespace {

struct Dumped {
    u32 width = 0, height = 0;
    std::string mode;
    u64 idat = 0;
    std::vector<u8> rgba;
};

// Runs the script over the folder and reads its output as whitespace-separated records of six
// fields: name, width, height, mode, idat and the pixels as hex. A record with a field missing
// would shift all that follow it. The map is keyed by name, so a test that expects one dump takes
// begin().
std::map<std::string, Dumped> read_dumps(const fs::path& folder)
{
    const ProcessRun run = run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/dump_check.py", folder.string()});
    // A failed script run is reported here but parsing goes on, so callers still assert the number
    // of dumps before they use begin().
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, Dumped> out;
    std::istringstream in(run.out);
    std::string name, hex;
    Dumped d;
    while (in >> name >> d.width >> d.height >> d.mode >> d.idat >> hex) {
        // d is reused from record to record; without the clear, the pixels would be appended to
        // those of the dump before.
        d.rgba.clear();
        // Two hex digits make one byte, so "FF00" gives 255 and 0. The bound on i + 1 leaves out a
        // lone last digit.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            d.rgba.push_back(u8(std::stoul(hex.substr(i, 2), nullptr, 16)));
        out[name] = d;
    }
    return out;
}

// A 4-bit texture of 64 x 16 texels at (0, 0) using palette indexes 3 to 9, and its palette
// at (0, 480): index 3 is colour 0, 4 and 5 carry the semi-transparency bit.
struct P4Scene {
    std::vector<u16> vram = patterned_vram(11);
    P4Scene()
    {
        for (u32 y = 0; y < 16; y++)
            for (u32 x = 0; x < 16; x++) {
                u16 w = 0;
                // Four texels share a word, lowest four bits first: at x = 0, y = 0 the indexes 3,
                // 4, 5 and 6 give 0x6543. The % 7 keeps the indexes within 3 to 9, on which the
                // expected names' reduced range rests.
                for (u32 t = 0; t < 4; t++)
                    w |= u16((3 + (x * 4 + t + y) % 7) << (4 * t));
                vram[y * 1024 + x] = w;
            }
        u16* pal = &vram[480 * 1024];
        // Raises all three channels by one step per index and the lowest by i more. Index 15 gives
        // 0x421F, whose low channel is 31, so nothing carries into the next channel and bit 15
        // stays clear.
        for (u32 i = 0; i < 16; i++)
            pal[i] = u16(0x0421 * (i + 1) + i);
        pal[3] = 0;
        // The three colour channels are 0 here too, but the word is not: it gets alpha 143 in a
        // semi-transparent draw where index 3 gets 0.
        pal[4] = 0x8000;
        pal[5] = 0x801F;
    }
    // The query points into this scene's vram, so the scene must outlive it. Bounds are inclusive,
    // u_max 63 being 64 texels, and the fields left at 0 place the page at (0, 0).
    HdTextureDrawQuery query() const
    {
        HdTextureDrawQuery q{};
        q.depth = 0;
        q.u_max = 63;
        q.v_max = 15;
        q.clut_y = 480;
        q.vram = vram.data();
        q.vram_words = vram.size();
        return q;
    }
    // The image the rules give for the draw.
    std::vector<u8> rgba(bool semi, bool force_alpha) const
    {
        std::vector<u8> out;
        for (u32 y = 0; y < 16; y++)
            for (u32 u = 0; u < 64; u++) {
                // Finds the texel's index, then its colour: u = 5 on row 0 is word 1, shifted
                // right by 4, which gives index 8.
                const u16 c = vram[480 * 1024 + ((vram[y * 1024 + u / 4] >> (4 * (u % 4))) & 15)];
                // Widens 5 bits to 8 with rounding, lowest channel first: 31 becomes 255, 16
                // becomes 132 and 1 becomes 8.
                for (u32 shift : {0, 5, 10})
                    out.push_back(u8((((c >> shift) & 31) * 255 + 15) / 31));
                // The order of the tests is the rule: forced alpha wins over colour 0, and colour
                // 0 over the semi-transparency bit, which counts only in a semi-transparent draw.
                out.push_back(force_alpha ? 255 : c == 0 ? 0 : (c & 0x8000) && semi ? 143 : 255);
            }
        return out;
    }
};

TEST(FolderTextureDumps, ImagesAndNamesAsTheRulesGive)
{
    const P4Scene scene;
    ScratchDir refs;
    // Word 491520 is 480 * 1024, the palette's first. The range 3 to 9 is hashed as 9 - 3 + 1 = 7
    // words counted from the palette's start, not from index 3; the full range takes 16.
    const std::vector<u64> want = reference_answers(refs, scene.vram, {"rect 0 0 16 16", "words 491520 7",
                                                                       "words 491520 16"});
    struct Case {
        const char* config;
        bool semi_name, force_alpha;
        u8 pmin, pmax;
        u64 palette_hash;
    } cases[] = {
        {"", true, false, 3, 9, want[1]},
        {"DumpTextureForceAlphaChannel: true\n", false, true, 3, 9, want[1]},
        {"ReducePaletteRange: false\n", true, false, 0, 15, want[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        ScratchPack p(c.config);
        // An upload 16 words wide holds the 64 texels of the draw, at four to a word.
        ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 16, 16, scene.vram.data(), scene.vram.size()), 1);
        const HdTextureDrawQuery q = scene.query();
        char message[128] = "";
        // 1 tells that the draw added something to dump, and the same draw again gives 0. The file
        // itself is looked for only after the flush.
        EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 1, message, sizeof message), 1);
        EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 1, message, sizeof message), 0); // nothing new
        ASSERT_EQ(folder_texture_pack_flush_dumps(p.get(), message, sizeof message), 1) << message;
        const auto dumps = read_dumps(p.dir / "dumps");
        ASSERT_EQ(dumps.size(), 1u);
        const auto& [name, d] = *dumps.begin();
        FolderTextureKey key{};
        ASSERT_EQ(folder_texture_parse_name(name.c_str(), &key), 1) << name;
        EXPECT_EQ(key.texture_hash, want[0]);
        EXPECT_EQ(key.palette_hash, c.palette_hash);
        EXPECT_EQ(key.palette_min, c.pmin);
        EXPECT_EQ(key.palette_max, c.pmax);
        // With alpha forced, the name carries no semi mark although the draw is semi-transparent.
        EXPECT_EQ(key.semi_transparent, c.semi_name ? 1 : 0);
        EXPECT_EQ(key.width, 64);
        EXPECT_EQ(key.height, 16);
        EXPECT_EQ(d.mode, "RGBA");
        EXPECT_TRUE(d.rgba == scene.rgba(true, c.force_alpha));
        EXPECT_EQ(p.opened->info().dumps_queued, 1u);
    }
}

TEST(FolderTextureDumps, OneTexelOnceAndNeverOverATarget)
{
    std::vector<u16> vram = patterned_vram(5);
    vram[0] = 0x7C1F;
    ScratchPack p("DumpTextureWidthThreshold: 1\nDumpTextureHeightThreshold: 1\nDumpC16Textures: yes\n");
    HdTextureDrawQuery q{};
    // Depth 2 reads one texel per word, and the bounds left at 0 are inclusive, so the draw covers
    // exactly the uploaded word.
    q.depth = 2;
    q.vram = vram.data();
    q.vram_words = vram.size();
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 1, 1, vram.data(), vram.size()), 1);
    char message[128] = "";
    ASSERT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 0, message, sizeof message), 1);
    ASSERT_EQ(folder_texture_pack_flush_dumps(p.get(), message, sizeof message), 1);
    auto dumps = read_dumps(p.dir / "dumps");
    ASSERT_EQ(dumps.size(), 1u);
    const Dumped& d = dumps.begin()->second;
    EXPECT_EQ(d.idat, 16u);
    // 0x7C1F has the lowest and highest channels at 31 and bit 15 clear: full red and blue, no
    // green, opaque.
    EXPECT_EQ(d.rgba, (std::vector<u8>{255, 0, 255, 255}));

    // The same texture uploaded again is not dumped again.
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 1, 1, vram.data(), vram.size()), 1);
    // The new upload makes the draw count as new, hence 1, but the name was dumped before, so
    // dumps_queued stays at 1 below.
    EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 0, message, sizeof message), 1);
    ASSERT_EQ(folder_texture_pack_flush_dumps(p.get(), message, sizeof message), 1);
    EXPECT_EQ(p.opened->info().dumps_queued, 1u);

    // A file already at the target stays as it is, and no temporary file is left.
    vram[0] = 0x03E0;
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 1, 1, vram.data(), vram.size()), 1);
    // Rebuilds the key the pack will give this dump, so that its file can be put in place first.
    // The hash must be taken after vram[0] changes, or the name would be that of the first dump.
    FolderTextureKey key = upload_key(2, folder_texture_hash_rect(vram.data(), vram.size(), 0, 0, 1, 1), 0, 1, 1, 0, 0,
                                      1, 1);
    const fs::path target = p.dir / "dumps" / (name_of(key) + ".png");
    write_file(target, "made before");
    EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 0, message, sizeof message), 1);
    ASSERT_EQ(folder_texture_pack_flush_dumps(p.get(), message, sizeof message), 1) << message;
    // The dump counts as queued even though its target exists; the flush succeeds and leaves the
    // file alone.
    EXPECT_EQ(p.opened->info().dumps_queued, 2u);
    EXPECT_EQ(read_file_text(target), "made before");
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(p.dir / "dumps")) {
        EXPECT_EQ(e.path().extension(), ".png") << e.path();
        files++;
    }
    EXPECT_EQ(files, 2u);

    // A target another writer makes between the check and the rename stays as well.
    vram[0] = 0x001F;
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 1, 1, vram.data(), vram.size()), 1);
    key.texture_hash = folder_texture_hash_rect(vram.data(), vram.size(), 0, 0, 1, 1);
    const fs::path raced = p.dir / "dumps" / (name_of(key) + ".png");
    // The hook is shared state outside the pack and gets the target's path. It has to stay set
    // until the flush returns, as that is when the file is published.
    folder_pack::before_publish = [](const fs::path& t) { write_file(t, "raced"); };
    EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 0, message, sizeof message), 1);
    const int flushed = folder_texture_pack_flush_dumps(p.get(), message, sizeof message);
    // Cleared before the assertion, because a failing ASSERT leaves the test at once and the hook
    // would stay set for later tests.
    folder_pack::before_publish = nullptr;
    ASSERT_EQ(flushed, 1) << message;
    EXPECT_EQ(read_file_text(raced), "raced");
    files = 0;
    for (const auto& e : fs::directory_iterator(p.dir / "dumps")) {
        EXPECT_EQ(e.path().extension(), ".png") << e.path();
        files++;
    }
    EXPECT_EQ(files, 3u);
}

TEST(FolderTextureDumps, AFailingWriteStopsDumpingAndLeavesNoTemporaryFile)
{
    ScratchDir dir;
    // The file size limit binds the whole process, so it is set in a child and the test runner
    // keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes under a 4 KiB file size limit: the 64 x 16 dump is larger.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // child.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const P4Scene scene;
        // A failed expectation in the child would not reach the parent's results, so the outcome
        // travels as an exit code: 2 for the flush, 3 for the draw after it.
        int code = 0;
        {
            // The inner block closes the pack before _exit, which runs no destructors.
            OpenedPack p(dir.path().string());
            folder_texture_pack_track_upload(p.pack, 0, 0, 16, 16, scene.vram.data(), scene.vram.size());
            const HdTextureDrawQuery q = scene.query();
            char message[128] = "";
            folder_texture_pack_dump_draw(p.pack, &q, 0, message, sizeof message);
            if (folder_texture_pack_flush_dumps(p.pack, message, sizeof message) != 0 ||
                std::string(message) != "cannot write texture dump PNG")
                code = 2;
            char again[128] = "";
            // The failure sticks: a later draw gives -1 and repeats the first message.
            if (folder_texture_pack_dump_draw(p.pack, &q, 0, again, sizeof again) != -1 ||
                std::string(again) != message)
                code = 3;
        }
        // Leaves without the exit handlers and buffered output inherited from the test runner.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself; one killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // is_empty throws for a path that does not exist, so this also needs the dumps folder to have
    // been made.
    EXPECT_TRUE(fs::is_empty(dir / "dumps"));
}

TEST(FolderTextureDumps, ShutdownWritesEveryQueuedDump)
{
    std::vector<u16> vram = patterned_vram(9);
    ScratchDir dir;
    write_file(dir / "config.yaml", "DumpC16Textures: true\n");
    {
        OpenedPack p(dir.path().string());
        HdTextureDrawQuery q{};
        q.depth = 2;
        q.vram = vram.data();
        q.vram_words = vram.size();
        q.u_max = 31;
        q.v_max = 31;
        // Twelve places 64 words apart in each of two page rows: i = 13 lands at (64, 256). The 32
        // x 32 uploads do not overlap, and their contents must differ, since equal ones would
        // share a name and give fewer than 24 files.
        for (u32 i = 0; i < 24; i++) {
            q.page_x = u16(64 * (i % 12));
            q.page_y = u16(256 * (i / 12));
            ASSERT_EQ(folder_texture_pack_track_upload(p.pack, q.page_x, q.page_y, 32, 32, vram.data(), vram.size()), 1);
            ASSERT_EQ(folder_texture_pack_dump_draw(p.pack, &q, 0, nullptr, 0), 1);
        }
        // Retiring the first twelve queues them; the rest wait for the pack's end.
        folder_texture_pack_invalidate(p.pack, 0, 0, 1024, 1);
    }
    // Read after the block, when closing the pack has written what was still waiting.
    EXPECT_EQ(read_dumps(dir / "dumps").size(), 24u);
}

TEST(FolderTextureDumps, EveryTwoHundredFiftySixthDrawQueuesWhatWasSeenOnceASecondHasPassed)
{
    const std::vector<u16> vram = patterned_vram(4);
    ScratchPack p("DumpC16Textures: true\n");
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 32, 32, vram.data(), vram.size()), 1);
    HdTextureDrawQuery q{};
    q.depth = 2;
    q.u_max = 31;
    q.v_max = 31;
    q.vram = vram.data();
    q.vram_words = vram.size();
    EXPECT_EQ(folder_texture_pack_dump_draw(nullptr, &q, 0, nullptr, 0), -1);
    // The 256th draw reaches the check, but next_checkpoint still lies ahead, so nothing is
    // queued.
    for (int i = 0; i < 256; i++)
        folder_texture_pack_dump_draw(p.get(), &q, 0, nullptr, 0);
    EXPECT_EQ(p.opened->info().dumps_queued, 0u) << "the first second has not passed";
    // Moves the checkpoint to now instead of sleeping. The next 255 draws do not look at the
    // clock; the one after them, the 512th, does.
    p->next_checkpoint = std::chrono::steady_clock::now();
    for (int i = 0; i < 255; i++)
        folder_texture_pack_dump_draw(p.get(), &q, 0, nullptr, 0);
    EXPECT_EQ(p.opened->info().dumps_queued, 0u);
    folder_texture_pack_dump_draw(p.get(), &q, 0, nullptr, 0);
    EXPECT_EQ(p.opened->info().dumps_queued, 1u);
    EXPECT_EQ(p.opened->info().pending_sources, 0u);
}

TEST(FolderTextureDumps, PageModeKeepsOneSourcePerPageAndPalette)
{
    const P4Scene scene;
    ScratchPack p("DumpTexturePages: true\n");
    HdTextureDrawQuery q = scene.query();
    char message[128] = "";
    EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 0, message, sizeof message), 1);
    // Other texels of the same page with the same palette: the draw adds something, hence 1, but
    // joins the source already kept.
    q.u_min = 64;
    q.u_max = 127;
    EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 0, message, sizeof message), 1);
    EXPECT_EQ(p->page_sources.size(), 1u);
    // 16 words on is the next 4-bit palette, which makes a second source.
    q.clut_x = 16;
    EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &q, 0, message, sizeof message), 1);
    EXPECT_EQ(p->page_sources.size(), 2u);
    HdTextureDrawQuery edge = q;
    edge.depth = 1;
    edge.page_x = 960; // 128 words from 960 reach past column 1023
    EXPECT_EQ(folder_texture_pack_dump_draw(p.get(), &edge, 0, message, sizeof message), 0);
    EXPECT_EQ(p->page_sources.size(), 2u);
    ASSERT_EQ(folder_texture_pack_flush_dumps(p.get(), message, sizeof message), 1) << message;
    const auto dumps = read_dumps(p.dir / "dumps");
    ASSERT_EQ(dumps.size(), 2u);
    for (const auto& [name, d] : dumps) {
        FolderTextureKey key{};
        ASSERT_EQ(folder_texture_parse_name(name.c_str(), &key), 1);
        EXPECT_EQ(key.kind, FOLDER_TEXTURE_KIND_PAGE);
        EXPECT_EQ(key.source_width, 64);
        EXPECT_EQ(key.source_height, 256);
        // Offsets and widths in the key are texels while the hash takes words, four texels to a
        // word here: an offset of 64 is word 16.
        EXPECT_EQ(key.texture_hash,
                  folder_texture_hash_rect(scene.vram.data(), scene.vram.size(), key.offset_x / 4, key.offset_y,
                                           key.width / 4, key.height));
    }
}

} // namespace
