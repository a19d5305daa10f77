// Hashes.ini packs in temporary folders: which file names are keys, where the images and
// Hashes.ini are found, duplicates of one key, Hashes.ini's line rules, every message of the
// opening, the identity against a Python FNV-1a over the sorted keys, and the two CRC-32 key
// hashes against zlib.crc32.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "render/textures/hd_texture_pack.h"
#include "render/textures/hd_texture_pack_internal.h"
#include "runtime/core/util/psx_crc32.h"
#include "tests/render/textures/texture_refs.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

// The bytes are no PNG, so the tests here pass only while opening a pack goes by file names and
// leaves the images undecoded. Callers also pass paths in folders that do not exist yet, such as
// elsewhere/6-6.png.
void touch(const fs::path& p) { write_file(p, std::string("not read")); }

// A pack opened at root, or null with the message in *message.
HdTexturePack* open_pack(const fs::path& root, std::string* message = nullptr)
{
    // A junk non-null start makes the check below meaningful: a failed create has to write null
    // itself, where a null start would pass even if it wrote nothing. The value must never be
    // dereferenced or destroyed.
    HdTexturePack* pack = reinterpret_cast<HdTexturePack*>(1);
    char error[256];
    // Filled without a terminator, so the empty string expected on success, and the end of every
    // message, can only come from create.
    std::memset(error, 'x', sizeof error);
    const int ok = hd_texture_pack_create(root.string().c_str(), &pack, error, sizeof error);
    if (message)
        *message = error;
    EXPECT_EQ(ok != 0, pack != nullptr);
    if (ok) {
        EXPECT_STREQ(error, "") << "the buffer is cleared on success";
    }
    // The caller owns the pack and has to destroy it. After a failure this is null and there is
    // nothing to free.
    return pack;
}

// The record starts as 0x5A bytes, so a zero count or a null root seen by a test was written by
// get_info and is not left over from initialisation. The null-pack test at the end depends on
// this.
HdTexturePackInfo info_of(const HdTexturePack* pack)
{
    HdTexturePackInfo info;
    std::memset(&info, 0x5A, sizeof info);
    hd_texture_pack_get_info(pack, &info);
    return info;
}

// One row drives both the parser check and the folder scan. Rows with key set must therefore have
// distinct numbers, or they would turn ambiguous in the folder, and must stay clear of 5-5 to 8-8,
// which the test uses itself. The numbers of rejected rows are not compared.
struct NameCase {
    const char* name;
    bool key;
    u32 texture, palette;
};
// Accepted names have one to eight hex digits on each side of a single hyphen and a png extension,
// all in either letter case. Length is counted in digits, not value: 00000000001-2 is refused
// although its number is just 1.
const NameCase k_names[] = {
    {"0A1B2C3D-FF.png", true, 0x0A1B2C3D, 0xFF},
    {"a1-0.PNG", true, 0xA1, 0},
    {"12345678-9abcdef0.png", true, 0x12345678, 0x9ABCDEF0},
    {"ffffffff-FFFFFFFF.pNg", true, 0xFFFFFFFF, 0xFFFFFFFF},
    {"00000000001-2.png", false, 0, 0}, // eleven digits
    {"0A1B2C3D.png", false, 0, 0},
    {"1-2-3.png", false, 0, 0},
    {"123456789-1.png", false, 0, 0},
    {"1-123456789.png", false, 0, 0},
    {"1 -2.png", false, 0, 0},
    {"1- 2.png", false, 0, 0},
    {"1-2 .png", false, 0, 0},
    {" 1-2.png", false, 0, 0},
    {"-1.png", false, 0, 0},
    {"1-.png", false, 0, 0},
    {"0x1-2.png", false, 0, 0},
    {"g-1.png", false, 0, 0},
    {"1-2.jpg", false, 0, 0},
    {"1-2.png.bak", false, 0, 0},
    {"1-2.tar.png", false, 0, 0},
    {"1-2", false, 0, 0},
    {".png", false, 0, 0},
};

TEST(HdTexturePack, NumericNames)
{
    for (const NameCase& c : k_names) {
        SCOPED_TRACE(c.name);
        // No accepted row contains 7, so a parser that returned true without storing both numbers
        // would fail the comparisons.
        u32 t = 7, p = 7;
        const bool got = parse_png_filename(c.name, t, p);
        EXPECT_EQ(got, c.key);
        if (c.key) {
            EXPECT_EQ(t, c.texture);
            EXPECT_EQ(p, c.palette);
        }
    }

    // The same names as files of one folder: only the keys are taken, each found by its numbers.
    ScratchDir dir;
    u64 keys = 0;
    for (const NameCase& c : k_names) {
        touch(dir / c.name);
        keys += c.key;
    }
    fs::create_directory(dir / "5-5.png"); // a folder is no image
    touch(dir / "elsewhere" / "6-6.png");
    fs::create_symlink(dir / "elsewhere" / "6-6.png", dir / "7-7.png"); // links are followed
    fs::create_symlink(dir / "gone.png", dir / "8-8.png");              // a broken link is no file
    std::string message;
    HdTexturePack* pack = open_pack(dir.path(), &message);
    ASSERT_NE(pack, nullptr) << message;
    const HdTexturePackInfo info = info_of(pack);
    // Four rows are keys and the followed link 7-7.png makes five. The folder 5-5.png, the broken
    // link 8-8.png and 6-6.png, which lies one folder down, add nothing, so the scan does not
    // descend into subfolders.
    EXPECT_EQ(info.png_files, keys + 1);
    EXPECT_EQ(info.replacements, keys + 1);
    EXPECT_EQ(info.ambiguous, 0u);
    for (const NameCase& c : k_names) {
        if (!c.key)
            continue;
        SCOPED_TRACE(c.name);
        HdTextureLookup found{};
        ASSERT_EQ(hd_texture_pack_lookup(pack, c.texture, c.palette, &found), 1);
        EXPECT_EQ(found.texture_hash, c.texture);
        EXPECT_EQ(found.palette_hash, c.palette);
        EXPECT_EQ(fs::path(found.path), dir / c.name);
        // With no Hashes.ini at all the text is an empty string, not null, so a caller may read it
        // without a check.
        EXPECT_STREQ(found.ini_text, "");
        EXPECT_EQ(hd_texture_pack_has_texture(pack, c.texture), 1);
    }
    // The record is optional: with null the return value alone tells whether the key exists.
    EXPECT_EQ(hd_texture_pack_lookup(pack, 7, 7, nullptr), 1);
    EXPECT_EQ(hd_texture_pack_lookup(pack, 5, 5, nullptr), 0);
    EXPECT_EQ(hd_texture_pack_lookup(pack, 8, 8, nullptr), 0);
    hd_texture_pack_destroy(pack);
}

TEST(HdTexturePack, HashesIniBesideTheImagesOrAboveThem)
{
    ScratchDir dir;
    const fs::path root = dir / "pack";
    touch(root / "1A2B3C4D-0.png");
    write_file(dir / "Hashes.ini", std::string("1A2B3C4D-0 = from the parent\n"));
    // Given with a trailing separator too: the folder above is still the parent.
    for (const std::string& given : {root.string(), root.string() + "/", root.string() + "/./"}) {
        SCOPED_TRACE(given);
        HdTexturePack* pack = open_pack(given);
        ASSERT_NE(pack, nullptr);
        HdTextureLookup found{};
        ASSERT_EQ(hd_texture_pack_lookup(pack, 0x1A2B3C4D, 0, &found), 1);
        EXPECT_STREQ(found.ini_text, "from the parent");
        const HdTexturePackInfo info = info_of(pack);
        // Path comparison goes element by element, and a trailing slash counts as an extra empty
        // element. The stored root therefore has to come out without one for all three spellings;
        // taking the parent of "pack/" directly would give "pack" again and miss the file above.
        EXPECT_EQ(fs::path(info.root), root);
        EXPECT_EQ(fs::path(info.replacement_dir), root);
        EXPECT_EQ(info.ini_entries, 1u);
        hd_texture_pack_destroy(pack);
    }
    // The parent's Hashes.ini is still there with a line for the same key, so this text shows that
    // the pack's own file takes precedence.
    write_file(root / "Hashes.ini", std::string("1A2B3C4D-0 = its own\n"));
    HdTexturePack* pack = open_pack(root);
    ASSERT_NE(pack, nullptr);
    HdTextureLookup found{};
    ASSERT_EQ(hd_texture_pack_lookup(pack, 0x1A2B3C4D, 0, &found), 1);
    EXPECT_STREQ(found.ini_text, "its own");
    hd_texture_pack_destroy(pack);

    // A relative root, with dots in it, becomes absolute and normal.
    const fs::path relative = fs::relative(root, fs::current_path());
    pack = open_pack(relative / ".." / "pack" / ".");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(fs::path(info_of(pack).root), root);
    hd_texture_pack_destroy(pack);
}

// The folder above a pack is the user's: a pipe named Hashes.ini there is not read (reading it
// would wait for a writer that never comes).
TEST(HdTexturePack, AHashesIniThatIsNoFileIsNotRead)
{
    ScratchDir dir;
    touch(dir / "pack" / "1-2.png");
    ASSERT_EQ(mkfifo((dir / "Hashes.ini").c_str(), 0600), 0);
    // The open runs in a child process because reading the pipe would block, and a blocked test
    // could not report anything.
    const int result = in_child(
        [&] {
            // SIGALRM ends a process that does not handle it, so a child stuck in the pipe dies
            // after 20 seconds and the test fails instead of hanging.
            alarm(20);
            HdTexturePack* pack = nullptr;
            char error[128] = "";
            if (!hd_texture_pack_create((dir / "pack").string().c_str(), &pack, error, sizeof error))
                return false;
            HdTexturePackInfo info{};
            hd_texture_pack_get_info(pack, &info);
            hd_texture_pack_destroy(pack);
            // Only the counts are read after the destroy, since they are held in info itself; its
            // string pointers are not touched. The pack opens as if no Hashes.ini existed.
            return info.ini_entries == 0 && info.png_files == 1;
        },
        false);
    EXPECT_EQ(result, 1);
}

TEST(HdTexturePack, OneReplacementFolderInEitherLetterCase)
{
    ScratchDir dir;
    const fs::path root = dir / "pack";
    write_file(root / "Hashes.ini", std::string("10-20 = ten\n"));
    touch(root / "Game-texture-replacements" / "10-20.png");
    touch(root / "OTHER-TEXTURE-REPLACEMENTS" / "30-40.png");
    touch(root / "notes-texture-replacements.txt"); // a file is no folder
    std::string message;
    // Both folders match the suffix, one in mixed and one in upper case, so the count is two and
    // neither is picked.
    EXPECT_EQ(open_pack(root, &message), nullptr);
    EXPECT_EQ(message, "pack root must contain exactly one *-texture-replacements directory");

    fs::remove_all(root / "Game-texture-replacements");
    HdTexturePack* pack = open_pack(root, &message);
    ASSERT_NE(pack, nullptr) << message;
    EXPECT_EQ(fs::path(info_of(pack).replacement_dir), root / "OTHER-TEXTURE-REPLACEMENTS");
    EXPECT_EQ(hd_texture_pack_lookup(pack, 0x30, 0x40, nullptr), 1);
    // Hashes.ini still lists 10-20, but its image went with the removed folder: a line of text
    // alone does not create an entry.
    EXPECT_EQ(hd_texture_pack_lookup(pack, 0x10, 0x20, nullptr), 0);
    hd_texture_pack_destroy(pack);

    fs::rename(root / "OTHER-TEXTURE-REPLACEMENTS", root / "-texture-replacements");
    pack = open_pack(root, &message);
    ASSERT_NE(pack, nullptr) << "the suffix alone is a name" << message;
    hd_texture_pack_destroy(pack);

    // Without the leading hyphen the name no longer matches. No matching folder gives the same
    // message as two did.
    fs::rename(root / "-texture-replacements", root / "texture-replacements");
    EXPECT_EQ(open_pack(root, &message), nullptr);
    EXPECT_EQ(message, "pack root must contain exactly one *-texture-replacements directory");
}

TEST(HdTexturePack, TwoSpellingsOfOneKeyAreAmbiguous)
{
    ScratchDir dir;
    // A leading zero or a different letter case leaves the number unchanged, so the first three
    // names are all key 0A1B2C3D-0. That gives four files, one ambiguous key and one usable
    // replacement, 5-6.
    touch(dir / "a1b2c3d-0.png");
    touch(dir / "0A1B2C3D-00.PNG");
    touch(dir / "0a1b2c3d-000.png");
    touch(dir / "5-6.png");
    HdTexturePack* pack = open_pack(dir.path());
    ASSERT_NE(pack, nullptr);
    const HdTexturePackInfo info = info_of(pack);
    EXPECT_EQ(info.png_files, 4u);
    EXPECT_EQ(info.ambiguous, 1u) << "one key, counted once";
    EXPECT_EQ(info.replacements, 1u);
    HdTextureLookup found;
    // Non-zero bytes beforehand prove that lookup clears the record for an ambiguous key too, so a
    // caller cannot pick up a stale path.
    std::memset(&found, 0x77, sizeof found);
    EXPECT_EQ(hd_texture_pack_lookup(pack, 0x0A1B2C3D, 0, &found), 2);
    EXPECT_EQ(found.texture_hash, 0u);
    EXPECT_EQ(found.path, nullptr);
    EXPECT_EQ(hd_texture_pack_has_texture(pack, 0x0A1B2C3D), 1) << "ambiguous entries still count";
    EXPECT_EQ(hd_texture_pack_has_texture(pack, 0x0A1B2C3E), 0);
    // The first name in path order (upper-case letters sort first) gives the entry its path.
    EXPECT_EQ(fs::path(pack->entries.at(hd_texture_key(0x0A1B2C3D, 0)).path), dir / "0A1B2C3D-00.PNG");
    hd_texture_pack_destroy(pack);

    // Two spellings must give the same state as three; a mark flipped at each duplicate would
    // differ between the two cases. The pack still opens although none of its images is usable.
    ScratchDir two;
    touch(two / "a1b2c3d-0.png");
    touch(two / "0A1B2C3D-00.PNG");
    pack = open_pack(two.path());
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(info_of(pack).png_files, 2u);
    EXPECT_EQ(info_of(pack).ambiguous, 1u);
    EXPECT_EQ(info_of(pack).replacements, 0u);
    EXPECT_EQ(hd_texture_pack_lookup(pack, 0x0A1B2C3D, 0, nullptr), 2);
    hd_texture_pack_destroy(pack);
}

TEST(HdTexturePack, HashesIniLineRules)
{
    ScratchDir dir;
    // A line counts when, once trimmed, it starts with neither # nor a bracket and has a valid key
    // before the first "=" and some text after it. Blanks around key and value go, including the
    // carriage return, while those inside the value stay. A key written twice, here A-B and
    // 0000000a-000B, keeps the later text.
    const std::string ini = "# 11-11 = commented\n"
                            "[Textures]\n"
                            "  1-2  =  a=b  \r\n"
                            "\t 3-4 =\t spaced  text \t\r\n"
                            "5-6 =\n"
                            "5-7 =   \n"
                            "7-8\n"
                            "   # 9-9 = indented comment\n"
                            "  [9-8 = bracketed]\n"
                            "x-1 = no key\n"
                            "123456789-1 = nine digits\n"
                            "1 - 3 = blank beside the hyphen\n"
                            "A-B = first\n"
                            "0000000a-000B = second\n"
                            "C-D = \v\ftrimmed by isspace\f\n"
                            "\n"
                            "E-F = no image, still counted\n"
                            "1-4 = last line without a newline";
    write_file(dir / "Hashes.ini", ini);
    // Skipped lines such as 7-8, 9-9 and 9-8 get images as well, so the lookups below can show
    // that these lines left no text behind.
    for (const char* image : {"1-2.png", "3-4.png", "5-6.png", "7-8.png", "9-9.png", "9-8.png", "a-b.png", "c-d.png",
                              "1-4.png", "11-11.png"})
        touch(dir / image);
    HdTexturePack* pack = open_pack(dir.path());
    ASSERT_NE(pack, nullptr);
    struct Want {
        u32 t, p;
        const char* text;
    };
    for (const Want& w : {Want{1, 2, "a=b"}, Want{3, 4, "spaced  text"}, Want{5, 6, ""}, Want{7, 8, ""},
                          Want{9, 9, ""}, Want{9, 8, ""}, Want{0xA, 0xB, "second"}, Want{0xC, 0xD, "trimmed by isspace"},
                          Want{1, 4, "last line without a newline"}, Want{0x11, 0x11, ""}}) {
        SCOPED_TRACE(std::to_string(w.t) + "-" + std::to_string(w.p));
        HdTextureLookup found{};
        ASSERT_EQ(hd_texture_pack_lookup(pack, w.t, w.p, &found), 1);
        EXPECT_STREQ(found.ini_text, w.text);
    }
    // 1-2, 3-4, A-B, C-D, E-F, 1-4
    EXPECT_EQ(info_of(pack).ini_entries, 6u);
    // E-F adds to the Hashes.ini count but not to this one: the ten images alone make up the
    // files.
    EXPECT_EQ(info_of(pack).png_files, 10u);
    hd_texture_pack_destroy(pack);

    // The line parser alone: the text after the first "=" is the value.
    std::unordered_map<u64, std::string> values;
    hd_texture_parse_ini("1-2=a=b\n", values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.at(hd_texture_key(1, 2)), "a=b");
}

TEST(HdTexturePack, EveryMessageOfTheOpening)
{
    ScratchDir dir;
    const fs::path file = dir / "a-file";
    touch(file);
    const fs::path empty = dir / "empty";
    fs::create_directory(empty);
    const fs::path ini_only = dir / "ini_only";
    write_file(ini_only / "Hashes.ini", std::string("1-1 = x\n"));
    // Hashes.ini is a folder here. Even with a replacement folder beside it, this counts as having
    // no Hashes.ini, hence the same message as for an empty root.
    const fs::path ini_dir = dir / "ini_is_a_folder";
    fs::create_directories(ini_dir / "Hashes.ini");
    fs::create_directory(ini_dir / "a-texture-replacements");
    const fs::path no_pngs = dir / "no_pngs";
    write_file(no_pngs / "Hashes.ini", std::string("1-1 = x\n"));
    touch(no_pngs / "a-texture-replacements" / "readme.txt");
    touch(no_pngs / "a-texture-replacements" / "1-1.jpg");
    fs::create_directory(no_pngs / "a-texture-replacements" / "2-2.png");

    struct Case {
        fs::path root;
        const char* message;
    };
    // The rows follow the opening from stage to stage: the root must be a folder, then hold
    // numeric PNGs or a Hashes.ini, then with the latter exactly one replacement folder, and that
    // folder must hold numeric PNG files.
    const Case cases[] = {
        {dir / "missing", "HD asset root is not a directory"},
        {file, "HD asset root is not a directory"},
        {empty, "no numeric PNGs or Hashes.ini + replacement directory found"},
        {ini_dir, "no numeric PNGs or Hashes.ini + replacement directory found"},
        {ini_only, "pack root must contain exactly one *-texture-replacements directory"},
        {no_pngs, "replacement directory has no numeric PNGs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.string());
        std::string message;
        EXPECT_EQ(open_pack(c.root, &message), nullptr);
        EXPECT_EQ(message, c.message);
    }

    char error[64] = "stale";
    // The empty folder would fail by itself, so this message shows that a null out_pack is
    // reported first.
    EXPECT_EQ(hd_texture_pack_create(empty.string().c_str(), nullptr, error, sizeof error), 0);
    EXPECT_STREQ(error, "out_pack is null");
    // Cut to the buffer; nothing written without one.
    HdTexturePack* pack = nullptr;
    // Six bytes hold five characters and the terminator, so "no numeric PNGs..." is cut to "no
    // nu".
    char small[6];
    EXPECT_EQ(hd_texture_pack_create(empty.string().c_str(), &pack, small, sizeof small), 0);
    EXPECT_STREQ(small, "no nu");
    EXPECT_EQ(hd_texture_pack_create(empty.string().c_str(), &pack, nullptr, 100), 0);
    char untouched[4] = "abc";
    // With size 0 not even a terminator may be written, as that would already change "abc".
    EXPECT_EQ(hd_texture_pack_create(empty.string().c_str(), &pack, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");

    // The folder from the environment, read at every call that names none.
    touch(dir / "env_pack" / "1-2.png");
    // Cleared first so that a value set in the environment of the test run cannot decide the
    // outcome.
    unsetenv("CORVANE_HD_TEXTURE_ROOT");
    for (const char* root : {static_cast<const char*>(nullptr), ""}) {
        pack = reinterpret_cast<HdTexturePack*>(1);
        EXPECT_EQ(hd_texture_pack_create(root, &pack, error, sizeof error), 0);
        EXPECT_EQ(pack, nullptr);
        EXPECT_STREQ(error, "HD asset root is unset (CORVANE_HD_TEXTURE_ROOT)");
    }
    setenv("CORVANE_HD_TEXTURE_ROOT", "", 1);
    EXPECT_EQ(hd_texture_pack_create(nullptr, &pack, error, sizeof error), 0);
    EXPECT_STREQ(error, "HD asset root is unset (CORVANE_HD_TEXTURE_ROOT)");
    setenv("CORVANE_HD_TEXTURE_ROOT", (dir / "env_pack").string().c_str(), 1);
    EXPECT_EQ(hd_texture_pack_create("", &pack, error, sizeof error), 1);
    EXPECT_EQ(hd_texture_pack_lookup(pack, 1, 2, nullptr), 1);
    hd_texture_pack_destroy(pack);
    // The variable now names a plain file, and the changed message shows that no earlier value was
    // kept within the process.
    setenv("CORVANE_HD_TEXTURE_ROOT", file.string().c_str(), 1);
    EXPECT_EQ(hd_texture_pack_create(nullptr, &pack, error, sizeof error), 0);
    EXPECT_STREQ(error, "HD asset root is not a directory");
    // Environment changes last for the whole process, so the variable is removed before other
    // tests run.
    unsetenv("CORVANE_HD_TEXTURE_ROOT");
}

TEST(HdTexturePack, AnUnlistableImageFolderFailsTheScan)
{
    ScratchDir dir;
    const fs::path root = dir / "pack";
    write_file(root / "Hashes.ini", std::string("1-1 = x\n"));
    touch(root / "p-texture-replacements" / "1-1.png");
    fs::permissions(root, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root / "Hashes.ini", fs::perms::owner_all | fs::perms::others_read);
    // Execute without read lets other users enter the folder but not list it. These bits apply
    // only if the child is neither root nor the owner nor in the folder's group. The root folder
    // and Hashes.ini stay readable, so the opening gets as far as the scan.
    fs::permissions(root / "p-texture-replacements", fs::perms::owner_all | fs::perms::others_exec);
    const int result = in_child(
        [&] {
            HdTexturePack* pack = nullptr;
            char error[128] = "";
            const int ok = hd_texture_pack_create(root.string().c_str(), &pack, error, sizeof error);
            // The child returns a plain result for the parent to check. An unlistable folder must
            // not pass for an empty one, which would give "replacement directory has no numeric
            // PNGs".
            return ok == 0 && pack == nullptr && std::strcmp(error, "failed to scan replacement directory") == 0;
        },
        true);
    EXPECT_EQ(result, 1);
}

TEST(HdTexturePack, IdentityIsFnvOfTheSortedKeys)
{
    ScratchDir a, b, c, refs;
    // Five files but four keys, since abc-def and abc-DEF are the same number. The next folder
    // spells the same four keys differently and adds a Hashes.ini, and the third lacks 0-FFFFFFFF.
    for (const char* name : {"1-2.png", "FFFFFFFF-0.png", "abc-def.png", "0-ffffffff.PNG", "abc-DEF.png"})
        touch(a / name);
    for (const char* name : {"00000001-00000002.PNG", "ffffffff-0.png", "ABC-DEF.png", "0-FFFFFFFF.png"})
        touch(b / name);
    write_file(b / "Hashes.ini", std::string("1-2 = other texts do not matter\n"));
    for (const char* name : {"1-2.png", "FFFFFFFF-0.png", "abc-def.png"})
        touch(c / name);
    HdTexturePack* pa = open_pack(a.path());
    HdTexturePack* pb = open_pack(b.path());
    HdTexturePack* pc = open_pack(c.path());
    ASSERT_TRUE(pa && pb && pc);
    // A key is one 64-bit number with the texture hash in the upper half and the palette hash in
    // the lower: 1-2 becomes 100000002. The requests list the keys out of order.
    const std::vector<u64> want = reference_answers(
        refs, {}, {"fnv 100000002 FFFFFFFF00000000 00000ABC00000DEF 00000000FFFFFFFF", "fnv 100000002 FFFFFFFF00000000 ABC00000DEF",
                   "fnv"});
    ASSERT_EQ(want.size(), 3u);
    EXPECT_EQ(hd_texture_pack_identity(pa), want[0]) << "ambiguous keys are part of it";
    EXPECT_EQ(hd_texture_pack_identity(pb), want[0]);
    EXPECT_EQ(hd_texture_pack_identity(pc), want[1]);
    EXPECT_NE(want[0], want[1]);
    EXPECT_EQ(hd_texture_pack_identity(nullptr), 0u);
    hd_texture_pack_destroy(pa);
    hd_texture_pack_destroy(pb);
    hd_texture_pack_destroy(pc);
}

TEST(HdTexturePack, KeyHashesEqualZlibCrc32)
{
    ScratchDir dir;
    const std::vector<u16> vram = random_vram(12103);
    // A crc request names the first word and the count, a clut request the column, row and depth.
    // The answers are matched by position, so a new request must keep the indices of want below in
    // step.
    const std::vector<std::string> requests = {
        "crc 0 1",       "crc 3 16",       "crc 100 256",    "crc 0 524288",   "crc 777 4097",
        "clut 1016 5 0", "clut 900 700 1", "clut 0 511 1",   "clut 1023 0 0",  "clut 4294967295 513 0",
    };
    const std::vector<u64> want = reference_answers(dir, vram, requests);
    ASSERT_EQ(want.size(), requests.size());
    EXPECT_EQ(hd_texture_crc32_words_le(vram.data(), 1), want[0]);
    EXPECT_EQ(hd_texture_crc32_words_le(vram.data() + 3, 16), want[1]);
    EXPECT_EQ(hd_texture_crc32_words_le(vram.data() + 100, 256), want[2]);
    EXPECT_EQ(hd_texture_crc32_words_le(vram.data(), 524288), want[3]);
    EXPECT_EQ(hd_texture_crc32_words_le(vram.data() + 777, 4097), want[4]);
    const size_t n = vram.size();
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), n, 1016, 5, 0), want[5]) << "columns 1016-1023 then 0-7";
    // The 256 entries of an 8-bit palette starting at column 900 run past column 1023, and row 700
    // is beyond the 512 rows, so both coordinates need bringing back into range.
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), n, 900, 700, 1), want[6]);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), n, 0, 511, 1), want[7]);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), n, 1023, 0, 0), want[8]);
    // Adding 1 to this column overflows 32 bits to 0. As 2^32 is a multiple of 1024, the column
    // modulo 1024 still runs 1023, 0, 1 and so on.
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), n, 4294967295u, 513, 0), want[9]);
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), n, 16, 5, 2), 0u) << "15-bit draws have no palette";
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), n, 16, 5, -1), 0u);
    // Row 5 lies well inside the shortened memory, so the 0 shows that the size is checked against
    // the full 524288 words and not against the range read.
    EXPECT_EQ(hd_texture_hash_clut(vram.data(), n - 1, 16, 5, 0), 0u);
    EXPECT_EQ(hd_texture_hash_clut(nullptr, n, 16, 5, 0), 0u);

    // The two bytes differ, so the check fixes the order: the low byte 0x01 is hashed before the
    // high byte 0x02.
    const u16 word = 0x0201;
    const u8 bytes[2] = {0x01, 0x02};
    EXPECT_EQ(hd_texture_crc32_words_le(&word, 1), crc32_compute(bytes, 2));
    EXPECT_EQ(hd_texture_crc32_words_le(nullptr, 4), 0u);
    EXPECT_EQ(hd_texture_crc32_words_le(&word, 0), 0u);
}

TEST(HdTexturePack, NullPacksAndArguments)
{
    HdTexturePackInfo info = info_of(nullptr);
    EXPECT_EQ(info.root, nullptr);
    EXPECT_EQ(info.png_files, 0u);
    EXPECT_EQ(info.ini_entries, 0u);
    hd_texture_pack_get_info(nullptr, nullptr);
    HdTextureLookup found;
    // Even with no pack to search, lookup has to clear the record before returning -1.
    std::memset(&found, 1, sizeof found);
    EXPECT_EQ(hd_texture_pack_lookup(nullptr, 1, 2, &found), -1);
    EXPECT_EQ(found.path, nullptr);
    EXPECT_EQ(hd_texture_pack_has_texture(nullptr, 1), 0);
    hd_texture_pack_destroy(nullptr);

    ScratchDir dir;
    touch(dir / "1-2.png");
    HdTexturePack* pack = open_pack(dir.path());
    ASSERT_NE(pack, nullptr);
    hd_texture_pack_get_info(pack, nullptr);
    std::memset(&found, 1, sizeof found);
    // The folder holds 1-2, so asking for 2-1 shows that the two halves of a key are not
    // interchangeable.
    EXPECT_EQ(hd_texture_pack_lookup(pack, 2, 1, &found), 0);
    EXPECT_EQ(found.path, nullptr);
    EXPECT_EQ(found.texture_hash, 0u);
    // The default is 64 MiB, 64 * 1024 * 1024 bytes, until set_decode_budget changes it.
    EXPECT_EQ(pack->decode_cache.budget, 67108864u);
    // Upload ids begin at 1, which leaves the 0 of a cleared match record free to mean no upload.
    EXPECT_EQ(pack->next_upload_id, 1u);
    hd_texture_pack_destroy(pack);
}

} // namespace
