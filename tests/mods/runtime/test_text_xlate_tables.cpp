// The translation tables: the language choice, the file rules of each list, the source hash
// against xlate_toml.py's FNV-1a, and the "[xlate] loaded" line. Every fixture is read by
// Python's tomllib first.
#include "tests/mods/runtime/xlate_fixture.h"

#include "runtime/config/toml/toml_precheck.h"

#include <algorithm>
#include <filesystem>

namespace {

using namespace CorvaneV4::xlate;

// Writes small TOML files into a scratch translations folder, loads them, and compares both the
// line printed to standard error and the global tables with what the fixtures should give. A test
// calls write() for its files and then load(), which runs Python over them before text_xlate_init
// fills g_tables, the pending counters and g_apply_armed. That state is process-wide, so XlateTest
// resets it before and after a test. Sources are built with bytes(), which takes ints so that
// values above 0x7F and a zero byte can go in, and entry_for() finds them by hash.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(char(v));
    return s;
}

// The table is keyed by source_hash, so the source is hashed first. The pointer leads into
// g_tables.table: use it before the next load. Null means the source has no entry.
const TableEntry* entry_for(const std::string& src)
{
    const auto it = g_tables.table.find(source_hash(src));
    return it == g_tables.table.end() ? nullptr : &it->second;
}

TEST_F(XlateTest, SourceHashIsPythonsFnv1aWithTheBasis)
{
    write("hash.toml", "[[entry]]\nsrc_hex = \"616263\"\nen = \"abc\"\n"
                       "[[entry]]\nsrc_hex = \"82a082a1ffee\"\nen = \"x\"\n"
                       "[[entry]]\nsrc_hex = \"00\"\nen = \"y\"\n");
    const nlohmann::json py = python_reading();
    EXPECT_EQ(py["abc"].get<uint64_t>(), 0xe16801510db89efdull);
    // The same literal is checked on both sides, so a change made alike in the script and in the
    // C++ hash still fails here.
    EXPECT_EQ(source_hash("abc"), 0xe16801510db89efdull);
    load("en");
    // Without this count an empty answer from Python would let the loop below pass without
    // checking a hash.
    ASSERT_EQ(py["hash"].size(), 3u);
    for (const auto& [hex, hash] : py["hash"].items())
        EXPECT_TRUE(g_tables.table.count(hash.get<uint64_t>())) << hex;
}

TEST_F(XlateTest, EntriesTakeTheLanguageElseEnglishWithTheirTermStylesAndInPlaceCopies)
{
    // Loaded as "fr". A missing fr key falls back to en (8142), but a fr key that is present and
    // unusable drops the entry: 8143 has an empty text and 8149 a number, and neither takes its
    // English. The odd digit of "82a" is dropped, leaving the single byte 0x82.
    write("entries.toml", R"(
[[entry]]
src_hex = "8141"
fr = "Bonjour"
en = "Hello"
[[entry]]
src_hex = "8142"
en = "Only English"
[[entry]]
src_hex = "8143"
fr = ""
en = "Skipped: the language's text is empty"
[[entry]]
src_hex = "82a0"
fr = "four digits"
term = "ffff"
[[entry]]
src_hex = "82a"
fr = "three digits"
term = "FFFF"
[[entry]]
src_hex = "82g0"
fr = "not hexadecimal"
[[entry]]
src_hex = "8144"
fr = "mixed case"
term = "Ffff"
[[entry]]
src_hex = "8145"
fr = "none"
term = "none"
[[entry]]
src_hex = "8146"
fr = "a number as term"
term = 2
[[entry]]
src_hex = "8147"
fr = "in place"
ram_addr = 0x80012340
[[entry]]
src_hex = "8148"
fr = "address cut to 32 bits"
ram_addr = 0x180012344
[[entry]]
fr = "no source"
[[entry]]
src_hex = ""
fr = "empty source"
[[entry]]
src_hex = "8149"
fr = 7
en = "the language's key holds no text"
)");
    // Here entry is a plain array. The number and the string in it are passed over and the inline
    // table still counts as an entry.
    write("mixed.toml", "entry = [ 5, \"text\", { src_hex = \"814a\", en = \"inline\" } ]\n");
    write("broken.toml", "[[entry]\nsrc_hex = \"8150\"\n");
    write("ignored.txt", "[[entry]]\nsrc_hex = \"8151\"\nen = \"not a .toml file\"\n");
    write("sub/deeper.toml", "[[entry]]\nsrc_hex = \"8152\"\nen = \"in a subfolder\"\n");
    // load() matches "broken.toml" against the end of the written paths and expects tomllib to
    // refuse that file and read the others.
    const std::string line = load("fr", {"broken.toml"});
    // Nine entries come from entries.toml and one from mixed.toml, which are also the two files
    // counted. The two in-place messages are the entries with ram_addr; they are counted among the
    // ten as well.
    EXPECT_EQ(line, loaded_line(10, 0, 0, 2, 2, "fr", true));

    const struct {
        std::string src;
        const char* text; // null: not in the table
        // Expected term: 0 for "none", 2 for "ffff" or "FFFF", and 1 for the rest, including a
        // missing key, the mixed-case "Ffff" and a number.
        uint32_t term;
    } rows[] = {
        {bytes({0x81, 0x41}), "Bonjour", 1},
        {bytes({0x81, 0x42}), "Only English", 1},
        {bytes({0x81, 0x43}), nullptr, 0},
        {bytes({0x82, 0xA0}), "four digits", 2},
        {bytes({0x82}), "three digits", 2},
        {bytes({0x82, 0x00}), nullptr, 0},
        {bytes({0x81, 0x44}), "mixed case", 1},
        {bytes({0x81, 0x45}), "none", 0},
        {bytes({0x81, 0x46}), "a number as term", 1},
        {bytes({0x81, 0x47}), "in place", 1},
        {bytes({0x81, 0x48}), "address cut to 32 bits", 1},
        {bytes({0x81, 0x49}), nullptr, 0},
        {bytes({0x81, 0x4A}), "inline", 1},
        {bytes({0x81, 0x50}), nullptr, 0},
        {bytes({0x81, 0x51}), nullptr, 0},
        {bytes({0x81, 0x52}), nullptr, 0},
    };
    for (const auto& r : rows) {
        const TableEntry* e = entry_for(r.src);
        // Presence must agree before the entry is read; a null text in the row demands that the
        // lookup finds nothing.
        ASSERT_EQ(e != nullptr, r.text != nullptr) << (r.text ? r.text : "absent");
        if (e) {
            EXPECT_EQ(e->text, r.text);
            EXPECT_EQ(e->term, r.term) << r.text;
        }
    }
    EXPECT_EQ(g_tables.table.size(), 10u);
    // Fatal on a mismatch, because the lines below index both elements.
    ASSERT_EQ(g_tables.msg_inplace.size(), 2u);
    EXPECT_EQ(g_tables.msg_inplace[0].addr, 0x80012340u);
    EXPECT_EQ(g_tables.msg_inplace[0].src, bytes({0x81, 0x47}));
    EXPECT_EQ(g_tables.msg_inplace[0].text, "in place");
    EXPECT_FALSE(g_tables.msg_inplace[0].patched);
    // 0x180012344 does not fit 32 bits; its low half, 0x80012344, is what remains.
    EXPECT_EQ(g_tables.msg_inplace[1].addr, 0x80012344u);
    EXPECT_EQ(g_msg_inplace_pending.load(), 2);
    EXPECT_TRUE(g_apply_armed.load());
}

TEST_F(XlateTest, LabelsPatchesAndSeparatorsKeepOnlyWhatFits)
{
    // Loaded as "de". Of the labels, the first has six source bytes in a width of 6 and the third
    // takes its German text. The others drop out: six bytes against a width of 4, no address, no
    // width, and an empty de. The patches sit on the edges of a 1024 by 512 area: 1000 + 24 = 1024
    // and 511 + 1 = 512 are kept, 1000 + 25 and 511 + 2 are not. Three more lack x, lack src_hex,
    // or give three bytes where 2 x 1 pixels need four.
    write("bound.toml", R"(
[[glyph_label]]
addr = 0x80020000
width = 6
src_hex = "82a082a182a2"
en = "Sword"
[[glyph_label]]
addr = 0x80020010
width = 4
src_hex = "82a082a182a2"
en = "Short field"
[[glyph_label]]
addr = 0x80020020
width = 8
src_hex = "82a0"
de = "Schild"
en = "Shield"
[[glyph_label]]
width = 8
src_hex = "82a0"
de = "no address"
[[glyph_label]]
addr = 0x80020030
src_hex = "82a0"
de = "no width"
[[glyph_label]]
addr = 0x80020040
width = 8
src_hex = "82a0"
de = ""
[[vram_patch]]
x = 1000
y = 0
w = 24
h = 1
src_hex = "0100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ff"
en_hex = "0200000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ee"
[[vram_patch]]
x = 1000
y = 0
w = 25
h = 1
src_hex = "01000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ff"
en_hex = "02000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ee"
[[vram_patch]]
x = 0
y = 511
w = 1
h = 1
src_hex = "3412"
de_hex = "7856"
en_hex = "bc9a"
[[vram_patch]]
x = 0
y = 511
w = 1
h = 2
src_hex = "34123412"
en_hex = "78567856"
[[vram_patch]]
x = 3
y = 4
w = 2
h = 1
src_hex = "341234"
en_hex = "78567856"
[[vram_patch]]
y = 4
w = 1
h = 1
src_hex = "3412"
en_hex = "7856"
[[vram_patch]]
x = 5
y = 5
w = 1
h = 1
en_hex = "7856"
[[msg_sep]]
addr = 0x80030000
[[msg_sep]]
addr = 0
[[msg_sep]]
note = "no address"
)");
    // The separators have no place in the printed line, so their count is checked only through
    // msg_seps and g_msg_sep_pending below.
    EXPECT_EQ(load("de"), loaded_line(0, 2, 2, 0, 1, "de", true));
    ASSERT_EQ(g_tables.glyph_labels.size(), 2u);
    EXPECT_EQ(g_tables.glyph_labels[0].addr, 0x80020000u);
    EXPECT_EQ(g_tables.glyph_labels[0].width, 6u);
    EXPECT_EQ(g_tables.glyph_labels[0].text, "Sword");
    EXPECT_EQ(g_tables.glyph_labels[1].addr, 0x80020020u);
    EXPECT_EQ(g_tables.glyph_labels[1].text, "Schild");
    ASSERT_EQ(g_tables.vram_patches.size(), 2u);
    const VramPatch& edge = g_tables.vram_patches[0];
    EXPECT_EQ(edge.x, 1000);
    EXPECT_EQ(edge.w, 24);
    ASSERT_EQ(edge.src.size(), 24u);
    // Pixels are read low byte first: "0100" gives 0x0001, and the closing "00ff" gives 0xFF00.
    EXPECT_EQ(edge.src.front(), 0x0001);
    EXPECT_EQ(edge.src.back(), 0xFF00);
    EXPECT_EQ(edge.dst.front(), 0x0002);
    EXPECT_EQ(edge.dst.back(), 0xEE00);
    const VramPatch& bottom = g_tables.vram_patches[1];
    EXPECT_EQ(bottom.y, 511);
    EXPECT_EQ(bottom.src, std::vector<uint16_t>{0x1234});
    // de_hex "7856" wins over en_hex "bc9a", just as de wins over en for texts.
    EXPECT_EQ(bottom.dst, std::vector<uint16_t>{0x5678});
    ASSERT_EQ(g_tables.msg_seps.size(), 1u);
    EXPECT_EQ(g_tables.msg_seps[0].addr, 0x80030000u);
    EXPECT_EQ(g_glyph_pending.load(), 2);
    EXPECT_EQ(g_msg_sep_pending.load(), 1);
    EXPECT_EQ(g_vram_patch_n.load(), 2);
}

TEST_F(XlateTest, TheFileReadLastWins)
{
    write("a.toml", "[[entry]]\nsrc_hex = \"8160\"\nen = \"from a\"\n");
    write("b.toml", "[[entry]]\nsrc_hex = \"8160\"\nen = \"from b\"\n");
    write("c.toml", "[[entry]]\nsrc_hex = \"8160\"\nen = \"from c\"\n");
    // The line counts the three entries read, although they share one source and leave a single
    // table entry.
    EXPECT_EQ(load("en"), loaded_line(3, 0, 0, 0, 3, "en", true));
    std::string last;
    // The order of directory_iterator is unspecified, so the winner is found by walking the folder
    // instead of assuming c.toml. This relies on the loader visiting the files in the same order.
    for (const auto& f : std::filesystem::directory_iterator(dir()))
        last = f.path().stem().string();
    ASSERT_EQ(g_tables.table.size(), 1u);
    EXPECT_EQ(entry_for(bytes({0x81, 0x60}))->text, "from " + last);
}

TEST_F(XlateTest, NativeLanguagesLoadEntriesOnlyAndApplyNothing)
{
    write("all.toml", "[[entry]]\nsrc_hex = \"8161\"\njp = \"native\"\nen = \"english\"\n"
                      "[[entry]]\nsrc_hex = \"8162\"\nen = \"e\"\n"
                      "[[glyph_label]]\naddr = 0x80020000\nwidth = 2\nsrc_hex = \"82a0\"\nen = \"A\"\n"
                      "[[vram_patch]]\nx = 0\ny = 0\nw = 1\nh = 1\nsrc_hex = \"0100\"\nen_hex = \"0200\"\n"
                      "[[msg_sep]]\naddr = 0x80030000\n");
    for (const char* lang : {"jp", "off"}) {
        // Puts the language and tables back to the start state, so the second round does not build
        // on the first. The file on disk and the written list stay.
        reset_module();
        EXPECT_EQ(load(lang), loaded_line(2, 0, 0, 0, 1, lang, false)) << lang;
        EXPECT_EQ(g_tables.table.size(), 2u);
        // "jp" finds its own key, while no entry has an "off" key, so that round falls back to
        // English.
        EXPECT_EQ(entry_for(bytes({0x81, 0x61}))->text, lang == std::string("jp") ? "native" : "english");
        EXPECT_TRUE(g_tables.glyph_labels.empty() && g_tables.vram_patches.empty() && g_tables.msg_seps.empty());
        EXPECT_FALSE(g_apply_armed.load());
    }
    // Back to a translated language the lists load; the empty code is native again.
    ::testing::internal::CaptureStderr();
    // Only the language is passed: the folder is the one kept from the last load. The same file
    // now also yields its label and its patch.
    text_xlate_set_language("en");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), loaded_line(2, 1, 1, 0, 1, "en", true));
    ::testing::internal::CaptureStderr();
    text_xlate_set_language("en");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the same language does not reload";
    ::testing::internal::CaptureStderr();
    // Null means the empty language here, whereas a null given to text_xlate_init through load()
    // keeps the current one.
    text_xlate_set_language(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), loaded_line(2, 0, 0, 0, 1, "", false));
    EXPECT_EQ(g_lang, "");
    EXPECT_FALSE(g_apply_armed.load());
}

TEST_F(XlateTest, LanguageComesFromPsxLangThenTheCallerElseStays)
{
    write("e.toml", "[[entry]]\nsrc_hex = \"8163\"\nen = \"e\"\nes = \"s\"\n");
    // The "en" kept here is the one reset_module() set.
    EXPECT_EQ(load(nullptr), loaded_line(1, 0, 0, 0, 1, "en", true)) << "null keeps en";
    EXPECT_EQ(load(""), loaded_line(1, 0, 0, 0, 1, "en", true)) << "empty keeps the current";
    EXPECT_EQ(load("es"), loaded_line(1, 0, 0, 0, 1, "es", true));
    EXPECT_EQ(entry_for(bytes({0x81, 0x63}))->text, "s");
    setenv("PSX_LANG", "en", 1);
    // Switch values are cached, so a changed environment variable is seen only after this reset.
    psx_switches_reset_for_tests();
    EXPECT_EQ(load("es"), loaded_line(1, 0, 0, 0, 1, "en", true));
    ::testing::internal::CaptureStderr();
    text_xlate_set_language("es");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "PSX_LANG stands over the launcher's choice";
    // An empty PSX_LANG counts as not set, so the same call that did nothing above now switches to
    // "es".
    setenv("PSX_LANG", "", 1);
    psx_switches_reset_for_tests();
    ::testing::internal::CaptureStderr();
    text_xlate_set_language("es");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), loaded_line(1, 0, 0, 0, 1, "es", true));
}

TEST_F(XlateTest, AMissingFolderLoadsNothingSilently)
{
    write("e.toml", "[[entry]]\nsrc_hex = \"8163\"\nen = \"e\"\n");
    // Fills and arms the module first, so that the checks below show a load clearing old state and
    // not merely leaving it empty.
    load("en");
    EXPECT_TRUE(g_apply_armed.load());
    std::filesystem::remove_all(dir());
    // load_tables_locked() expects its caller to hold g_mtx, as reset_module() does too.
    std::lock_guard<std::mutex> lock(g_mtx);
    ::testing::internal::CaptureStderr();
    load_tables_locked();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(g_tables.table.empty());
    EXPECT_FALSE(g_apply_armed.load());
}

TEST_F(XlateTest, CaptureSwitchAndTranslatedFlagsFollowEachLoad)
{
    const struct {
        const char* value;
        // State of g_capture_on before and after the load. "1" and "10" switch it on and "0"
        // switches it off; "yes" and the empty value leave it as it was, which is why "yes" is
        // tried from both states.
        bool before, after;
    } rows[] = {{"1", false, true}, {"10", false, true}, {"0", true, false}, {"yes", true, true},
                {"yes", false, false}, {"", true, true}};
    for (const auto& r : rows) {
        setenv("PSX_XLATE_CAPTURE", r.value, 1);
        psx_switches_reset_for_tests();
        g_capture_on = r.before;
        text_xlate_init(nullptr, nullptr);
        EXPECT_EQ(g_capture_on.load(), r.after) << r.value;
    }
    const uint64_t known = source_hash(bytes({0x81, 0x64})), other = source_hash(bytes({0x81, 0x65}));
    g_inv[known] = CapturedText{};
    g_inv[other] = CapturedText{};
    // Starts with the wrong flag on purpose: no entry covers this source yet, so the load must
    // clear it as well as set the other one.
    g_inv[other].translated = true;
    write("e.toml", "[[entry]]\nsrc_hex = \"8164\"\nen = \"e\"\n");
    load("en");
    EXPECT_TRUE(g_inv[known].translated);
    EXPECT_FALSE(g_inv[other].translated);
    // Replaces the file under the same name, so the first source loses its entry and the two flags
    // must swap.
    write("e.toml", "[[entry]]\nsrc_hex = \"8165\"\nen = \"e\"\n");
    load("en");
    EXPECT_FALSE(g_inv[known].translated);
    EXPECT_TRUE(g_inv[other].translated);
    EXPECT_EQ(g_inv.size(), 2u) << "captured strings survive a reload";
}

} // namespace

namespace {

// Text the TOML library cannot take safely is refused before it parses: a file with a byte that
// is not UTF-8 (tomllib refuses it too) and one nested deeper than 64 levels (tomllib reads it).
TEST_F(XlateTest, FilesTheTomlLibraryCannotTakeSafelyAreSkipped)
{
    // Puts the nested arrays beside a valid entry, so whether "deep N" reaches the table shows
    // whether the whole file was taken.
    const auto nested = [](int depth) {
        return "[[entry]]\nsrc_hex = \"8170\"\nen = \"deep " + std::to_string(depth) + "\"\nx = " +
               std::string(size_t(depth), '[') + "1" + std::string(size_t(depth), ']') + "\n";
    };
    ASSERT_EQ(CorvaneV4::toml_nesting_depth(nested(64)), 64u);
    write("deep64.toml", nested(64));
    // The stray byte sits in a comment and the entry itself is well formed, yet the file is
    // refused as a whole.
    write("latin1.toml", "# caf\xE9\n[[entry]]\nsrc_hex = \"8171\"\nen = \"latin-1\"\n");
    EXPECT_EQ(load("en", {"latin1.toml"}), loaded_line(1, 0, 0, 0, 1, "en", true));
    EXPECT_EQ(entry_for(bytes({0x81, 0x70}))->text, "deep 64");
    // Uses write_file() because the path is already in the written list. Since the file is not
    // named as unparsable, load() still expects tomllib to read it at 65 levels.
    write_file(dir() / "deep64.toml", nested(65));
    // With no file taken the line is still printed, but apply is off even for "en".
    EXPECT_EQ(load("en", {"latin1.toml"}), loaded_line(0, 0, 0, 0, 0, "en", false));
}

} // namespace
