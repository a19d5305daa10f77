// The cache tree scan: the lazy index a scan builds from the manifests (chains, page links,
// entry bits, watched pages, the segment refusal, both table limits), the ABI preflight over
// modules built by gcc and tcc with its marker, the message about another version folder and
// the inventory lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_scan.h"
#include "runtime/overlay/overlay_trust.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// The same value goes to overlay_scan_configure and to overlay_cache_version_dir, and both must
// agree: the version folder's name depends on it, so with two different values the tests would
// fill a folder the scan does not read.
constexpr u32 k_config = 0x00C0FFEEu;
// The hexadecimal 1e is 30, the ABI number that the preflight test's accepted modules return. The
// marker name and that number have to move together when the runtime's ABI changes.
const char k_marker[] = ".abi_0000001e.ok";

// Each test writes a cache tree under its own scratch folder, scans it, and reads the result from
// process-wide state: the cache index, the lazy index, the watch bitmap and the last log message.
// That state outlives a test, so it is cleared on both sides of each one. googletest builds a new
// fixture object per test, which is what gives each test a separate dir.
class OverlayScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        umask(022); // folders the test makes are the user's alone
        overlay_watch_clear_range(0, 0x800000); // pages earlier tests of the binary watched
        overlay_cache_index_clear();
        overlay_scan_configure(dir.path().c_str(), "SLUS-00001", k_config);
        // Empties the last-message buffer, so a test that expects "" is not answered by a message
        // from an earlier test.
        loader_log("%s", "");
    }
    void TearDown() override
    {
        overlay_cache_index_clear();
        // The lazy index is a separate table from the cache index and gets its own reset; entries
        // left here would refer to cache index numbers that no longer exist.
        overlay_lazy_reset();
        overlay_watch_clear_range(0, 0x800000);
    }
    fs::path version(const char* tier) const
    {
        // Builds the path only from the root, game id, tier and config given to the scan in SetUp,
        // so the tests write exactly where the scan will look.
        char out[768];
        EXPECT_EQ(overlay_cache_version_dir(out, sizeof out, dir.path().c_str(), "SLUS-00001", tier, k_config), 1);
        return out;
    }
    // A module file whose folder already carries the preflight's marker.
    static void vouched_module(const fs::path& folder, const std::string& name, const std::string& manifest)
    {
        write_file(folder / k_marker, std::string());
        // The content is plain text that no dynamic loader would accept. It works because the
        // marker written above spares the folder the preflight, so a scan indexes the file from
        // its name and manifest without opening it as a library.
        write_file(folder / (name + ".so"), std::string("not loaded"));
        write_file(folder / (name + ".ranges"), manifest);
    }
    int find(const std::string& name) const
    {
        // Index numbers follow the order of the scan, so tests look modules up by file name.
        // Folders are ignored and the first match wins, so a name searched for must be used once
        // in the tree.
        for (int i = 0; i < overlay_cache_index_count(); ++i)
            if (fs::path(overlay_cache_index_entry(i)->path).filename() == name)
                return i;
        return -1;
    }
    ScratchDir dir;
};

// What the 256-byte last-message buffer keeps of a message.
std::string kept(const std::string& msg) { return msg.substr(0, OVERLAY_LAST_MSG_BYTES - 1); }

// One bit per page, 32 pages to a word: page 0x12 is bit 18 of word 0, and page 0x40 is bit 0 of
// word 2.
bool page_watched(u32 page) { return (overlay_watch_bitmap[page >> 5] >> (page & 31)) & 1; }

// Collects the lazy entries linked to a page in chain order. A page without links starts with a
// negative link and gives an empty vector.
std::vector<int> page_entries(u32 page)
{
    std::vector<int> out;
    for (int link = overlay_lazy_page_first_link(page), entry = -1; link >= 0;) {
        // The current link is passed by value before the call overwrites the variable with the
        // next one, so one variable can serve as both input and output.
        overlay_lazy_link(link, &entry, &link);
        out.push_back(entry);
    }
    return out;
}

// Four modules cover the outcomes: two valid entries in one module, a segment that disagrees with
// its folder, an entry without ranges, and a matching segment folder in the other tier. All four
// are in the cache index, but just the first and last supply lazy entries, 2 + 1 = 3.
TEST_F(OverlayScan, ManifestsFillTheLazyIndex)
{
    const fs::path gcc = version("gcc");
    vouched_module(gcc, "00010000_00000001",
                   "F 80010000 11111111\nR 80010000 100\n"
                   "F 80010100 22222222\nR 80010100 80\nR 80012F00 1200\n");
    // Without an S line the manifest counts as segment 0x80000000, while the folder seg-kseg1
    // stands for 0xA0000000, so the manifest is refused. The module below with "S A0000000" shows
    // the matching case.
    vouched_module(gcc / "seg-kseg1", "00020000_00000002", "F 80020000 0\nR 80020000 10\n");
    vouched_module(gcc / "seg-kuseg", "00030000_00000003", "F 80030000 0\n"); // no ranges: invalid
    vouched_module(version("tcc") / "seg-kseg1", "00040000_00000004",
                   "S A0000000\nF A0040000 0\nR 80040000 8\n");
    ASSERT_EQ(scan_cache_dir(), 0);
    ASSERT_EQ(overlay_cache_index_count(), 4);
    EXPECT_EQ(overlay_lazy_count(), 3);
    EXPECT_EQ(overlay_lazy_overflow(), 0);

    const int a = find("00010000_00000001.so"), seg = find("00020000_00000002.so"), bad = find("00030000_00000003.so"),
              k1 = find("00040000_00000004.so");
    ASSERT_TRUE(a >= 0 && seg >= 0 && bad >= 0 && k1 >= 0);
    const struct {
        int index, manifest_count, indexed_count, ok, tier;
    } counts[] = {{a, 2, 2, 1, OVERLAY_TIER_GCC}, {seg, 0, 0, 0, OVERLAY_TIER_GCC}, {bad, 0, 0, 0, OVERLAY_TIER_GCC},
                  {k1, 1, 1, 1, OVERLAY_TIER_TCC}};
    // A refused manifest leaves its module in the cache index with both counts at 0 and
    // manifest_ok at 0; the tier comes from the folder and is set regardless.
    for (const auto& c : counts) {
        const OverlayCacheEntry& e = *overlay_cache_index_entry(c.index);
        EXPECT_EQ(e.manifest_count, c.manifest_count) << e.path;
        EXPECT_EQ(e.indexed_count, c.indexed_count) << e.path;
        EXPECT_EQ(e.manifest_ok, c.ok) << e.path;
        EXPECT_EQ(e.tier, c.tier) << e.path;
    }

    // Chains by address and by module, newest first.
    const int first = overlay_lazy_first_at(0x80010000u), second = overlay_lazy_first_at(0x00010100u);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(overlay_lazy_entry(first)->man.crc, 0x11111111u);
    EXPECT_EQ(overlay_lazy_entry(second)->man.range_count, 2);
    EXPECT_EQ(overlay_lazy_entry(second)->state, OVERLAY_LAZY_UNTESTED);
    EXPECT_EQ(overlay_lazy_entry(second)->cache_index, a);
    // 0x10004 lies inside the first entry's range but is not an entry address, and the lookup
    // matches entry addresses only.
    EXPECT_EQ(overlay_lazy_first_at(0x00010004u), -1);
    EXPECT_EQ(overlay_lazy_first_of_module(a), second);
    EXPECT_EQ(overlay_lazy_entry(second)->next_same_module, first);
    EXPECT_EQ(overlay_lazy_first_of_module(seg), -1);
    EXPECT_EQ(overlay_lazy_entry(overlay_lazy_first_at(0x00040000u))->cache_index, k1);

    // One link per entry and page, in the order entries were added.
    EXPECT_EQ(page_entries(0x10), (std::vector<int>{first, second}));
    // Pages are 4 KB. The second entry's ranges are 0x10100 to 0x10180, on page 0x10, and 0x12F00
    // to 0x14100, on pages 0x12, 0x13 and 0x14. Page 0x11 falls in the gap and must stay empty.
    EXPECT_EQ(page_entries(0x11), std::vector<int>{});
    EXPECT_EQ(page_entries(0x12), std::vector<int>{second});
    EXPECT_EQ(page_entries(0x13), std::vector<int>{second});
    EXPECT_EQ(page_entries(0x14), std::vector<int>{second});
    EXPECT_EQ(page_entries(0x15), std::vector<int>{});
    // Page 0x10 has two links, pages 0x12 to 0x14 one each, and page 0x40 one from the kseg1
    // module: 2 + 3 + 1 = 6.
    EXPECT_EQ(overlay_lazy_link_count(), 6);

    for (u32 phys : {0x10000u, 0x10100u, 0x40000u})
        EXPECT_EQ(overlay_exact_entry_test(phys), 1) << std::hex << phys;
    // Near misses: words beside an entry, the entries of the two refused manifests, an address
    // that is not word aligned, and 0x810000, which is 0x10000 plus 8 MB and must not wrap round
    // onto the entry at 0x10000.
    for (u32 phys : {0x10004u, 0x100FCu, 0x20000u, 0x30000u, 0x10102u, 0x810000u})
        EXPECT_EQ(overlay_exact_entry_test(phys), 0) << std::hex << phys;
    for (u32 page : {0x10u, 0x12u, 0x14u, 0x40u})
        EXPECT_TRUE(page_watched(page)) << page;
    // The refused manifest's range lies on this page, so a refusal must leave no watch behind.
    EXPECT_FALSE(page_watched(0x20));

    // Manifests are read in index order: the segment refusal is the latest message of
    // those the scan leaves behind.
    const fs::path seg_manifest = gcc / "seg-kseg1" / "00020000_00000002.ranges";
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "manifest " + seg_manifest.string() +
                  " names segment 0x80000000, its directory 0xA0000000 -- left to the interpreter");

    // A rescan starts the index again: a manifest gone takes its entries with it.
    fs::remove(gcc / "00010000_00000001.ranges");
    // The .so itself stays, so index a still names the module and only its counts drop to 0. The
    // one lazy entry left is the kseg1 module's.
    scan_cache_dir();
    EXPECT_EQ(overlay_lazy_count(), 1);
    EXPECT_EQ(overlay_exact_entry_test(0x10000u), 0);
    EXPECT_EQ(overlay_cache_index_entry(a)->manifest_count, 0);
}

// Writes one F line and one R line per entry, with addresses step bytes apart. A given range is
// repeated for every entry; with a null range each entry covers just the 4 bytes at its own
// address.
std::string manifest_of(int entries, u32 first, u32 step, const char* range)
{
    std::string text;
    for (int i = 0; i < entries; ++i) {
        char line[64];
        const u32 addr = first + u32(i) * step;
        std::snprintf(line, sizeof line, "F %08X 0\n", addr);
        text += line;
        if (range)
            text += range;
        else {
            std::snprintf(line, sizeof line, "R %08X 4\n", addr);
            text += line;
        }
    }
    return text;
}

// Each case fills one table to its limit, the entries in the first and the page links in the
// second, and then checks that a later module gets nothing.
TEST_F(OverlayScan, FullLazyTablesStopIndexing)
{
    // 65,537 entries of one word each; then 257 entries each covering every page (2,048
    // links apiece, 524,288 in all).
    const struct {
        int entries;
        u32 step;
        const char* range;
        // The two limits cut off differently. In the first case entry 65,537 is not added, so
        // 65,536 are indexed. In the second, 256 entries use up all 256 * 2,048 = 524,288 links,
        // and entry 257 is still counted as indexed though no link is left for it.
        int indexed;
        int links;
    } cases[] = {
        {OVERLAY_LAZY_CAP + 1, 4, nullptr, OVERLAY_LAZY_CAP, OVERLAY_LAZY_CAP},
        {OVERLAY_LAZY_LINK_CAP / OVERLAY_LAZY_PAGES + 1, 4, "R 80000000 800000\n",
         OVERLAY_LAZY_LINK_CAP / OVERLAY_LAZY_PAGES + 1, OVERLAY_LAZY_LINK_CAP},
    };
    for (const auto& c : cases) {
        overlay_cache_index_clear();
        // Removes the previous case's tree, so that only this case's two modules are scanned.
        fs::remove_all(dir.path() / "SLUS-00001");
        const fs::path gcc = version("gcc");
        vouched_module(gcc, "00010000_00000001", manifest_of(c.entries, 0x80010000u, c.step, c.range));
        vouched_module(gcc / "seg-kuseg", "00090000_00000002", "S 00000000\nF 00090000 0\nR 80090000 4\n");
        scan_cache_dir();
        EXPECT_EQ(overlay_lazy_overflow(), 1) << c.entries;
        EXPECT_EQ(overlay_lazy_count(), c.indexed) << c.entries;
        EXPECT_EQ(overlay_lazy_link_count(), c.links) << c.entries;
        const int big = find("00010000_00000001.so"), after = find("00090000_00000002.so");
        ASSERT_TRUE(big >= 0 && after >= 0);
        // manifest_count is what the manifest holds, indexed_count what fitted, so in the first
        // case they differ by one.
        EXPECT_EQ(overlay_cache_index_entry(big)->manifest_count, c.entries);
        EXPECT_EQ(overlay_cache_index_entry(big)->indexed_count, c.indexed);
        // Indexing stopped altogether: the later module's counts are cleared, never filled.
        ASSERT_GT(after, big);
        EXPECT_EQ(overlay_cache_index_entry(after)->indexed_count, 0);
        EXPECT_EQ(overlay_cache_index_entry(after)->manifest_ok, 0);
    }
}

// A C module of the given ABI answer (or none) built by compiler into folder.
void compiled_module(const char* compiler, const fs::path& folder, const std::string& name, int abi)
{
    const fs::path src = folder / (name + ".c");
    // A negative abi gives a library that loads but does not export overlay_abi, which the
    // preflight must refuse just as it refuses a wrong number.
    write_file(src, abi < 0 ? std::string("int overlay_other(void) { return 1; }\n")
                            : "unsigned overlay_abi(void) { return " + std::to_string(abi) + "; }\n");
    const std::string out = (folder / (name + ".so")).string();
    std::vector<std::string> argv{compiler, "-shared", "-o", out, src.string()};
    if (std::string(compiler) == "gcc")
        argv.insert(argv.begin() + 1, "-fPIC");
    const ProcessRun r = run_process(argv);
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on and
    // reports further failures of its own.
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(src);
    // Fixes the mode at owner-only whatever the compiler left, since write permission for group or
    // others would be a second reason to refuse the module.
    fs::permissions(out, fs::perms::owner_all, fs::perm_options::replace);
    // The segment has to match the folder: seg-kuseg needs an S line of 0, and the version folder
    // itself takes manifests without one.
    write_file(folder / (name + ".ranges"), folder.filename() == "seg-kuseg" ? "S 00000000\nF 00010000 0\nR 80010000 4\n"
                                                                              : "F 80010000 0\nR 80010000 4\n");
}

// Each tier gets three modules in its version folder, with ABI 30, ABI 29 and no ABI function, and
// one with ABI 30 in seg-kuseg. That separates the decision on a module from the decision on its
// folder.
TEST_F(OverlayScan, PreflightKeepsModulesOfTheRuntimeAbiAndMarksCleanFolders)
{
    const fs::path gcc = version("gcc"), tcc = version("tcc");
    const struct {
        const char* compiler;
        fs::path folder;
    } tiers[] = {{"gcc", gcc}, {"tcc", tcc}};
    for (const auto& t : tiers) {
        compiled_module(t.compiler, t.folder, "00010000_0000001e", 30);
        compiled_module(t.compiler, t.folder, "00010000_0000001d", 29);
        compiled_module(t.compiler, t.folder, "00010000_00000000", -1);
        compiled_module(t.compiler, t.folder / "seg-kuseg", "00010000_0000001e", 30);
    }
    scan_cache_dir();
    // Two modules per tier survive, one in the version folder and one in seg-kuseg.
    EXPECT_EQ(overlay_cache_index_count(), 4);
    for (int i = 0; i < overlay_cache_index_count(); ++i)
        EXPECT_EQ(fs::path(overlay_cache_index_entry(i)->path).filename(), "00010000_0000001e.so");
    for (const auto& t : tiers) {
        // The marker is decided folder by folder: a single refused module withholds it, while
        // seg-kuseg below, with nothing refused, gets its own.
        EXPECT_FALSE(fs::exists(t.folder / k_marker));
        EXPECT_TRUE(fs::exists(t.folder / "seg-kuseg" / k_marker));
        EXPECT_TRUE(fs::exists(t.folder / "00010000_0000001d.so")); // refused, never deleted
        EXPECT_TRUE(fs::exists(t.folder / "00010000_00000000.so"));
    }
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "abi preflight: rejected 2 stale DLL(s), kept 1 in " + tcc.string());

    // The sweep repeats while a stale module stays, and vouches for the folder once it is gone.
    loader_log("%s", "");
    scan_cache_dir();
    // Still 4 and not 8: scanning the same tree again does not add its modules a second time.
    EXPECT_EQ(overlay_cache_index_count(), 4);
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              "abi preflight: rejected 2 stale DLL(s), kept 1 in " + tcc.string());
    for (const auto& t : tiers) {
        fs::remove(t.folder / "00010000_0000001d.so");
        fs::remove(t.folder / "00010000_00000000.so");
    }
    scan_cache_dir();
    for (const auto& t : tiers)
        EXPECT_TRUE(fs::exists(t.folder / k_marker));
    EXPECT_EQ(overlay_cache_index_count(), 4);
}

// Each case builds a module with the right ABI, changes one permission, owner or file type, and
// expects the preflight to refuse it. As the ABI number is correct, the refusal can come only from
// that change.
TEST_F(OverlayScan, PreflightRunsNoModuleOthersCouldChange)
{
    const fs::path gcc = version("gcc");
    const struct {
        const char* what;
        std::function<void(const fs::path& module)> spoil;
        std::string reason;
    } cases[] = {
        {"module 0666", [](const fs::path& m) { fs::permissions(m, fs::perms(0666), fs::perm_options::replace); },
         "the module is writable by group or others"},
        {"manifest 0620",
         [](const fs::path& m) {
             fs::permissions(fs::path(m).replace_extension(".ranges"), fs::perms(0620), fs::perm_options::replace);
         },
         "its manifest is writable by group or others"},
        {"folder 0775",
         [](const fs::path& m) { fs::permissions(m.parent_path(), fs::perms(0775), fs::perm_options::replace); },
         "folder " + gcc.string() + " is writable by group or others"},
        {"tier folder 0777",
         [&](const fs::path&) {
             // This is the parent of the version folder, so the check has to climb above the
             // folder that holds the module.
             fs::permissions(dir / "SLUS-00001" / "gcc", fs::perms(0777), fs::perm_options::replace);
         },
         "folder " + (dir / "SLUS-00001" / "gcc").string() + " is writable by group or others"},
        {"another owner", [](const fs::path& m) { ASSERT_EQ(chown(m.c_str(), 65534, 65534), 0); },
         "the module is owned by another user"},
        {"symbolic link",
         [](const fs::path& m) {
             // The link target is a bare file name, resolved in the link's own folder. It leads to
             // the real module, so the refusal is about the link and not about a missing file.
             fs::rename(m, fs::path(m).replace_extension(".real"));
             fs::create_symlink(fs::path(m).replace_extension(".real").filename(), m);
         },
         "the module is not a regular file"},
    };
    for (const auto& c : cases) {
        // Giving a file to another user needs root, so without it this case is skipped.
        if (std::string(c.what) == "another owner" && geteuid() != 0)
            continue;
        overlay_cache_index_clear();
        fs::remove_all(dir / "SLUS-00001");
        compiled_module("gcc", gcc, "00010000_0000001e", 30);
        // Sets every folder from the version folder up to, but not including, the scratch folder
        // to 0755. This has to come before spoil, which it would otherwise undo for the two folder
        // cases.
        for (fs::path p = gcc; p != dir.path(); p = p.parent_path())
            fs::permissions(p, fs::perms(0755), fs::perm_options::replace);
        const fs::path module = gcc / "00010000_0000001e.so";
        c.spoil(module);
        // Scans one tier alone, so the last message is about this folder.
        scan_tier_cache_dirs("gcc", OVERLAY_TIER_GCC);
        EXPECT_EQ(overlay_cache_index_count(), 0) << c.what;
        EXPECT_FALSE(fs::exists(gcc / k_marker)) << c.what;
        // symlink_status looks at the link itself, so this checks that the refused name is still
        // in place even when it is a link.
        EXPECT_TRUE(fs::exists(fs::symlink_status(module))) << c.what;
        // The summary follows the refusal; the refusal itself names the reason.
        EXPECT_EQ(std::string(overlay_loader_last_msg()), "abi preflight: rejected 1 stale DLL(s), kept 0 in " +
                                                              gcc.string())
            << c.what;
        // The preflight's summary has replaced the refusal in the single last-message buffer, so
        // the check is called again directly to read its reason.
        EXPECT_EQ(overlay_module_trusted(module.c_str(), dir.path().c_str()), 0) << c.what;
        EXPECT_EQ(std::string(overlay_loader_last_msg()),
                  kept("untrusted module " + module.string() + ": " + c.reason + " -- left to the interpreter"))
            << c.what;
    }
}

// The warning needs two things at once: no module indexed from this build's own tree, and a shared
// library under a differently named version folder. The steps add these conditions one by one.
TEST_F(OverlayScan, ModulesUnderAnotherVersionFolderAreNamed)
{
    const fs::path gcc = version("gcc");
    const fs::path arch = gcc.parent_path();
    fs::create_directories(gcc);
    fs::create_directories(arch / "cg17_00000000_gc00000000_f0");
    // Neither file may cause the warning: this one is in a version folder but is not a module, and
    // the next is a module in a folder not named like a version.
    write_file(arch / "cg17_00000000_gc00000000_f0" / "notes.txt", std::string());
    write_file(arch / "other" / "00010000_00000001.so", std::string());
    scan_cache_dir();
    EXPECT_EQ(std::string(overlay_loader_last_msg()), "");

    // Now the other version folder holds a module while this build's own folder is still empty,
    // and the warning appears.
    write_file(arch / "cg17_00000000_gc00000000_f0" / "00010000_00000001.so", std::string());
    scan_cache_dir();
    EXPECT_EQ(std::string(overlay_loader_last_msg()),
              kept("*** OVERLAY CACHE HASH MISMATCH: this build reads gcc/" + gcc.filename().string() +
                  " but shards exist under gcc/cg17_00000000_gc00000000_f0. The autocompile is writing to a "
                  "DIFFERENT codegen/config hash than this runtime reads -> ALL overlays run INTERPRETED (slow). Fix "
                  "overlay_autocompile_cmd's --recompiler/--runtime-include to match THIS build's framework."));

    // With a module of its own indexed the tree is in use: no warning.
    loader_log("%s", "");
    vouched_module(gcc, "00020000_00000002", "F 80020000 0\nR 80020000 4\n");
    scan_cache_dir();
    EXPECT_EQ(std::string(overlay_loader_last_msg()), "");
}

// The scan runs in a child process, so the changed environment and the redirected stderr do not
// reach the tests that follow.
TEST_F(OverlayScan, InventoryListsEveryIndexedModule)
{
    const fs::path gcc = version("gcc");
    vouched_module(gcc, "00010000_00000001", "F 80010000 0\nR 80010000 8\nF 80010004 0\nR 80010004 4\n");
    vouched_module(gcc / "seg-kuseg", "0001F000_00000002_00000003", "S 00000000\nF 0001F000 0\nR 8001F000 4\n");
    // The sidecar file beside the module is what the listing reports as "BIOS-resident"; the first
    // module has none and its line ends after the function count.
    write_file(gcc / "seg-kuseg" / "0001F000_00000002_00000003.resident", std::string("corvane bios resident shard v1"));
    const fs::path out = dir / "stderr.txt";
    ASSERT_EQ(in_child(
                  [&] {
                      setenv("PSX_OVERLAY_CACHE_INVENTORY", "1", 1);
                      // Comes after setenv, so the switch is read from the new environment and not
                      // from a value kept earlier.
                      psx_switches_reset_for_tests();
                      if (!std::freopen(out.c_str(), "w", stderr))
                          return false;
                      scan_cache_dir();
                      return true;
                  },
                  false),
              1);
    EXPECT_EQ(read_file_text(out), "overlay cache scan: 2 shared library file(s) indexed [arch=linux-x64]\n"
                                   "  [0] 00010000_00000001.so (region=0x00010000, functions=2)\n"
                                   "  [1] 0001F000_00000002_00000003.so (region=0x0001F000, functions=1, "
                                   "BIOS-resident)\n");
    // Off (the switch's value "0..."), the scan prints nothing.
    ASSERT_EQ(in_child(
                  [&] {
                      setenv("PSX_OVERLAY_CACHE_INVENTORY", "0yes", 1);
                      psx_switches_reset_for_tests();
                      if (!std::freopen(out.c_str(), "w", stderr))
                          return false;
                      scan_cache_dir();
                      return true;
                  },
                  false),
              1);
    // The second child reopened the file with "w", which truncates it, so the first listing is
    // gone and an empty file proves that this scan printed nothing.
    EXPECT_EQ(read_file_text(out), "");
}

} // namespace
