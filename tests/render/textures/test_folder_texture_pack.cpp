// Opening folder-layout packs on scratch trees: where the root and its folders are taken
// from, duplicate names, the files the scan skips or notes, its limits, and config.yaml's
// options, cache limits and aliases with every note they can give.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "render/textures/folder_texture_pack_internal.h"
#include "tests/render/textures/folder_pack_fixture.h"

namespace fs = std::filesystem;

namespace {
// Counts the places in text where part starts. The search resumes one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}


const FolderTextureKey K1 = upload_key(FOLDER_TEXTURE_C16, 0xAB, 0, 16, 16, 0, 0, 16, 16);
// The duplicates test looks for "-64x256-0-0-" in this key's name. If the size or offsets change
// here, that search string must change too, or find returns npos and replace throws.
const FolderTextureKey K2 = upload_key(FOLDER_TEXTURE_P4, 0x1234, 0xCD, 64, 256, 0, 0, 16, 16, 0, 15);

TEST(FolderTexturePack, RootsAndTheirReplacementFolders)
{
    ScratchDir dir;
    // A root named Replacements (any case) is the replacements folder; its parent the pack.
    touch(dir / "a" / "Replacements" / (name_of(K1) + ".png"));
    {
        // The trailing slash must not upset the folder's recognition. The expected root below is
        // the parent, written without a slash.
        OpenedPack p((dir / "a" / "Replacements").string() + "/");
        ASSERT_TRUE(p.pack) << p.error;
        EXPECT_EQ(std::string(p.info().root), (dir / "a").string());
        EXPECT_EQ(p.info().replacements, 1u);
    }
    // No replacements folder, a file of that name, a root that does not exist: empty packs.
    fs::create_directories(dir / "b");
    touch(dir / "c" / "replacements");
    for (const char* root : {"b", "c", "missing/deeper"}) {
        OpenedPack p((dir / root).string());
        ASSERT_TRUE(p.pack) << root << ": " << p.error;
        EXPECT_EQ(p.info().replacements, 0u);
        // None of the three cases counts as a problem worth a note, so the summary stays empty as
        // well as the count.
        EXPECT_STREQ(p.info().summary, "");
    }
    // A root that is a file, or unset, fails.
    touch(dir / "file");
    OpenedPack file((dir / "file").string());
    EXPECT_FALSE(file.pack);
    EXPECT_EQ(file.error, "texture pack root is not a directory");
    FolderTexturePack* out = reinterpret_cast<FolderTexturePack*>(1);
    char message[64] = "";
    // Called directly so that the return value 0 can be checked together with the text left in the
    // caller's own buffer.
    EXPECT_EQ(folder_texture_pack_create("", &out, message, sizeof message), 0);
    EXPECT_STREQ(message, "texture pack root is unset");
}

TEST(FolderTexturePack, DuplicatesSkippedFilesNotesAndNesting)
{
    ScratchDir dir;
    const fs::path r = dir / "replacements";
    const std::string upper = name_of(K2);
    std::string lower = upper, zeros = upper;
    // Only A to F are lowered, so hex digits change case while the name's other letters stay as
    // they are.
    for (char& c : lower)
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
    // The 12 characters of the search string are swapped for the same numbers with one zero
    // written as 000: a different text for equal values.
    zeros.replace(zeros.find("-64x256-0-0-"), 12, "-64x256-000-0-");
    touch(r / (upper + ".png"));
    touch(r / (upper + ".webp"));
    touch(r / "zsub" / (lower + ".jpg")); // after the root's files in path order
    touch(r / (zeros + ".png"));
    touch(r / "readme.txt");
    touch(r / (upper + ".txt"));
    touch(r / "vram-write-0000.png");
    // The upper-case extension is deliberate: this file has to count as a PNG like the others.
    touch(r / (name_of(K1) + ".PNG"));
    fs::path deep = r;
    // i runs from 0 to 16, so deep ends in d16, seventeen folders below replacements, and its
    // parent ends in d15, sixteen below.
    for (int i = 0; i < 17; i++)
        deep /= "d" + std::to_string(i);
    touch(deep / "texupload-too-deep.png"); // depth 17: never visited
    touch(deep.parent_path() / (name_of(upload_key(2, 5, 0, 16, 16, 0, 0, 16, 16)) + ".png")); // depth 16: kept
    OpenedPack p(dir.path().string());
    ASSERT_TRUE(p.pack) << p.error;
    const FolderTexturePackInfo i = p.info();
    // The three are K2's name, K1's name with the .PNG extension, and the file at depth 16.
    EXPECT_EQ(i.replacements, 3u);
    // One ambiguity is expected although three further files repeat or respell K2's name.
    EXPECT_EQ(i.ambiguous, 1u);
    // The four are the two nesting notes, the one format note and the one filename note checked
    // below.
    EXPECT_EQ(i.ignored, 4u);
    // The scan meets files in directory order; the name checks follow in path order.
    const std::string summary = i.summary;
    EXPECT_EQ(count_of(summary, "replacement nesting exceeds 16 levels"), 2u);
    EXPECT_EQ(count_of(summary, "unsupported replacement image format"), 1u);
    // Notes are joined with "; ", so the text after the last separator is the note added last.
    EXPECT_EQ(summary.substr(summary.rfind("; ") + 2), "invalid or unsupported replacement filename");
    // The first file in path order wins.
    EXPECT_EQ(p.pack->entries[p.pack->name_index.at(upper)].path, (r / (upper + ".png")).string());
}

TEST(FolderTexturePack, ScanFileAndEntryLimits)
{
    ScratchDir dir;
    for (int i = 0; i < 4; i++)
        touch(dir / "replacements" / (name_of(upload_key(2, u64(i + 1), 0, 16, 16, 0, 0, 16, 16)) + ".png"));
    // The limits are given in the order scan, file, entry, as the error each one raises shows. An
    // empty error means the pack must open. The tree holds four files, so a limit of 4 passes and
    // 3 fails: the limits are inclusive. The messages quote 262144 even when the limit in force is
    // 3.
    struct Case {
        folder_pack::CreationLimits limits;
        const char* error;
    } cases[] = {
        {{3, 10, 10}, "texture replacement directory scan limit exceeded"},
        {{4, 10, 10}, ""},
        {{10, 3, 10}, "texture replacement file limit (262144) exceeded"},
        {{10, 10, 3}, "texture replacement entry limit (262144) exceeded"},
        {{10, 10, 4}, ""},
    };
    for (const Case& c : cases) {
        // The limits are shared state reached through a reference, so they must be set before the
        // pack is opened.
        folder_pack::creation_limits() = c.limits;
        OpenedPack p(dir.path().string());
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.pack != nullptr, c.error[0] == 0);
    }
    // Puts the default limits back, or later tests in the same process would run with the last
    // case's. The loop uses EXPECT rather than ASSERT, so a failed check cannot return before this
    // line.
    folder_pack::creation_limits() = folder_pack::CreationLimits{};
}

TEST(FolderTexturePack, ConfigOfAtMostOneMebibyte)
{
    ScratchDir dir;
    for (size_t extra : {0, 1}) {
        std::string text = "DumpTexturePages: true\n";
        // The option line takes 23 bytes, so 1048552 number signs and a newline bring the text to
        // exactly 1048576 bytes; extra adds one more. The padding is a single comment line, and
        // its great length earns no note.
        text += std::string(1048576 - text.size() - 1, '#') + "\n" + std::string(extra, '\n');
        write_file(dir / "config.yaml", text);
        OpenedPack p(dir.path().string());
        ASSERT_TRUE(p.pack);
        // One byte too many drops the whole file, not just its tail: the option on the very first
        // line is not applied either.
        EXPECT_EQ(p.pack->config.dump_pages, extra == 0);
        EXPECT_STREQ(p.info().summary, extra ? "config.yaml exceeds 1 MiB" : "");
    }
}

struct ConfigCase {
    const char* text;
    const char* notes;
};

// Runs only the config parser on a fresh pack, with no folder scan and no file on disk. The caller
// owns the result, so references taken from it are good only while that pointer lives.
std::unique_ptr<FolderTexturePack> parsed(const std::string& text, const fs::path& replacements)
{
    auto pack = std::make_unique<FolderTexturePack>();
    pack->replacements_dir = replacements;
    std::istringstream in(text);
    folder_pack::parse_config(*pack, in);
    return pack;
}


TEST(FolderTexturePack, ConfigOptionsAndLimits)
{
    using folder_pack::k_mib;
    // An empty text leaves every option at its default, which gives the later checks something to
    // differ from.
    const auto defaults = parsed("", "/nowhere");
    const FolderTexturePack& d = *defaults;
    EXPECT_EQ(d.hash_cache_limit, 256u);
    EXPECT_EQ(d.snapshot_budget, 64 * k_mib);
    EXPECT_TRUE(d.config.reduce_palette_range && d.config.vram_write_force_alpha);
    EXPECT_EQ(d.config.dump_width_threshold, 16);

    // Good lines come first, and some later lines name the same options in a refused form, to show
    // that a refused line leaves the earlier value alone. Quoted numbers, trailing comments and
    // mixed-case YES and On are accepted, while option names must match in case. The blank line
    // and the indented comment earn no note.
    const auto owned = parsed("MaxHashCacheEntries: 100000\n"
                                       "MaxHashCacheVRAMUsageMB: 200\n"
                                       "MaxReplacementCacheVRAMUsage: \"16\"\n"
                                       "MaxVRAMWriteSplits: 70000\n"
                                       "MaxVRAMWriteCoalesceWidth: 16 # a comment\n"
                                       "DumpTexturePages: YES\n"
                                       "DumpC16Textures: On\n"
                                       "ReducePaletteRange: off\n"
                                       "DumpFullTexturePages: enabled\n"
                                       "\tReducePaletteRange: on\n"
                                       " ReducePaletteRange: on\n"
                                       "MaxHashCacheEntries: -1\n"
                                       "dumptexturepages: true\n"
                                       "  DumpC16Textures: false\n"
                                       "no colon here\n"
                                       "  # indented comment\n"
                                       "\n" + std::string(5000, 'x') + ": 1\n",
                                       "/nowhere");
    const FolderTexturePack& p = *owned;
    // 100000 is brought down to 4096, and the later -1 is refused without disturbing that.
    EXPECT_EQ(p.hash_cache_limit, 4096u);
    // 200 MiB is likewise brought down to 64 MiB.
    EXPECT_EQ(p.snapshot_budget, 64 * k_mib);
    EXPECT_EQ(p.worker.budget, 16 * k_mib);
    // 70000 is refused rather than brought down to a maximum, so the option stays at 0.
    EXPECT_EQ(p.config.max_splits, 0);
    EXPECT_EQ(p.config.coalesce_width, 16);
    EXPECT_TRUE(p.config.dump_pages);
    // The later indented false is taken for a nested option and has no effect.
    EXPECT_TRUE(p.config.dump_c16);
    // The default is true, so this shows that off was applied and that neither indented on, by tab
    // or by space, turned it back.
    EXPECT_FALSE(p.config.reduce_palette_range);
    EXPECT_FALSE(p.config.dump_full_pages);
    EXPECT_EQ(p.ignored_count, 9u);
    // Notes follow the order of the lines, and a repeated fault is noted each time: nine notes for
    // the nine ignored lines.
    EXPECT_EQ(p.notes, "invalid config.yaml integer: MaxVRAMWriteSplits; invalid config.yaml boolean: "
                       "DumpFullTexturePages; unsupported nested config.yaml option: ReducePaletteRange; unsupported nested "
                       "config.yaml option: ReducePaletteRange; "
                       "invalid config.yaml cache limit: MaxHashCacheEntries; unsupported "
                       "config.yaml option: dumptexturepages; unsupported nested config.yaml option: DumpC16Textures; "
                       "unsupported config.yaml syntax; oversized config.yaml line");
}

TEST(FolderTexturePack, AliasesAndTheirRefusals)
{
    ScratchDir dir;
    const fs::path r = dir / "replacements";
    const FolderTextureKey scanned = upload_key(2, 0x77, 0, 16, 16, 0, 0, 16, 16);
    touch(r / (name_of(scanned) + ".png"));
    touch(r / "art" / "a.png");
    touch(r / "art" / "b.png");
    // The files in art are scanned too, yet their plain names add nothing to the summary expected
    // below.
    touch(r / "art" / "notes.txt");
    const std::string a1 = name_of(upload_key(2, 1, 0, 16, 16, 0, 0, 16, 16));
    const std::string a2 = name_of(upload_key(2, 2, 0, 16, 16, 0, 0, 16, 16));
    // A well-formed name, so that under Aliases its lines are refused for their targets and not
    // for the key.
    const std::string bad = name_of(upload_key(2, 3, 0, 16, 16, 0, 0, 16, 16));
    // Comments and blank lines do not end the alias block; the unindented DumpTexturePages line
    // does, which makes the last line a nested option. A key may carry an image extension, and
    // after "|" the target stands on the next, deeper line. Refused as paths are an absolute one,
    // one with "..", an absolute one that does lie inside the folder, and a text file. The ">"
    // line and the line after it share one note.
    write_file(dir / "config.yaml", "Aliases:\n"
                                    "# a comment\n"
                                    "\n"
                                    "  " + a1 + ": art/a.png\n"
                                    "  " + a2 + ".png: |\n"
                                    "      art/b.png\n"
                                    "  " + bad + ": /etc/passwd.png\n"
                                    "  " + bad + ": art/../art/a.png\n"
                                    "  " + bad + ": " + (r / "art" / "a.png").string() + "\n"
                                    "  " + bad + ": art/notes.txt\n"
                                    "  " + bad + ": >\n"
                                    "  art/a.png\n"
                                    "  not-a-name: art/a.png\n"
                                    "  " + name_of(scanned) + ": art/a.png\n"
                                    "  " + name_of(scanned) + ": art/gone.png\n"
                                    "DumpTexturePages: 1\n"
                                    "  " + bad + ": art/a.png\n");
    OpenedPack p(dir.path().string());
    ASSERT_TRUE(p.pack);
    EXPECT_TRUE(p.pack->config.dump_pages);
    // The scanned file and the two accepted aliases. None of the lines for bad adds an entry.
    EXPECT_EQ(p.info().replacements, 3u);
    EXPECT_EQ(p.pack->entries[p.pack->name_index.at(a1)].path, (r / "art" / "a.png").string());
    EXPECT_EQ(p.pack->entries[p.pack->name_index.at(a2)].path, (r / "art" / "b.png").string());
    // A scanned file beats an alias for the same name, and the clash is neither noted nor counted
    // as ambiguous. The second alias for that name is still noted, as its target is missing.
    EXPECT_EQ(p.pack->entries[p.pack->name_index.at(name_of(scanned))].path, (r / (name_of(scanned) + ".png")).string());
    EXPECT_EQ(p.pack->ambiguous_count, 0u);
    EXPECT_EQ(std::string(p.info().summary), "unsupported alias path; unsupported alias path; unsupported alias "
                                             "path; unsupported alias path; unsupported alias block; invalid alias "
                                             "key; alias target missing; unsupported nested config.yaml option: " +
                                                 bad);
}

TEST(FolderTexturePack, NotesStopGrowingAtTheirLimitWhileTheCountGoesOn)
{
    std::string text;
    for (int i = 0; i < 400; i++)
        text += "Unknown" + std::to_string(i) + ": 1\n";
    const auto owned = parsed(text, "/nowhere");
    const FolderTexturePack& p = *owned;
    EXPECT_EQ(p.ignored_count, 400u);
    EXPECT_GE(p.notes.size(), 2048u);
    // Each note here takes about 43 characters with its separator, so the bound allows for the one
    // note that crosses 2048, kept whole, and no second one.
    EXPECT_LT(p.notes.size(), 2048u + 64);
    const size_t full = p.notes.size();
    // One more unknown option at the limit must raise the count but leave the text's length
    // unchanged.
    const auto q = parsed(text + "Another: 1\n", "/nowhere");
    EXPECT_EQ(q->notes.size(), full);
    EXPECT_EQ(q->ignored_count, 401u);
}

} // namespace
