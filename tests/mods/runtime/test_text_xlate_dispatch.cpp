// Translation at dispatch: the translated guest program xlate_calls passes strings made by
// Python's shift_jis codec (xlate_sjis.py) in a0-a3 and records what its callee receives; the
// copies are checked against the codec's full-width forms (digits, letters) and the game's
// punctuation codes. Capture, its limit and every debug report (read back by Python's json)
// are checked through direct calls.
#include "tests/mods/runtime/xlate_fixture.h"
#include "host/host_shell.h"
#include "tests/support/guest_runner.h"

#include <cstring>
#include <map>

// Two kinds of test share one fixture. The dispatch tests queue rows of sp and a0-a3, run the
// guest program once over them, and then compare what it recorded per call with wants built by the
// same byte-order rules. The capture tests skip the guest and set the CPU registers themselves
// before each dispatch. Both need switches set and tables loaded before the first dispatch,
// because strings, rows and expected copy addresses all build on the calls made before them.
GUEST_TRANSLATION(xlate_calls)

namespace {

using namespace CorvaneV4::xlate;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

constexpr u32 k_in = 0x80180000, k_rows = 0x80170000, k_out = 0x80100000, k_recorder_at = 0x800FFFF0;
// A call's record in the output area is 16 bytes for the four received registers, then four
// 600-byte windows, one per register: 16 + 4 * 600 = 2416, which fits the 2432-byte stride.
constexpr u32 k_stride = 2432, k_copy = 600;
// With this stack pointer the first copy of a call is expected at 0x801EF700, well above the input
// strings, rows and records.
constexpr u32 k_sp = 0x801F0000, k_e = k_sp - 2304;

// The script runs on the first call only, and later calls return the same static object. A failed
// script is reported through the EXPECT and leaves an empty object.
const json& sjis()
{
    static const json j = [] {
        const ProcessRun r =
            run_process({"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/mods/runtime/xlate_sjis.py"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? json::parse(r.out) : json::object();
    }();
    return j;
}

// Takes two digits at a time, so "82a0" gives 0x82, 0xA0. A last odd digit is dropped, and a pair
// that doesn't start with a hex digit makes stoi throw.
Bytes unhex(const std::string& hex)
{
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

Bytes src(const char* name) { return unhex(sjis()["src"][name]); }

// The game's punctuation codes, as the translators' table gives them.
const std::map<char, uint16_t> k_punct = {{' ', 0x8140}, {'!', 0x8149}, {'?', 0x8148}, {'.', 0x8144},
                                          {',', 0x8143}, {'-', 0x817C}, {'\'', 0x8166}, {'(', 0x8169},
                                          {')', 0x816A}, {':', 0x8146}, {'"', 0x8168}, {'_', 0x8151}};

// The copy a translation becomes: codes (high byte first unless le), markers, terminator.
Bytes expected(const std::string& text, uint32_t style, bool le)
{
    Bytes out;
    for (char c : text) {
        uint16_t code;
        // A line break has a marker in style 2 only; in the other styles it vanishes without a
        // space, so "one,\nline" becomes "one,line". The marker's bytes keep their order whatever
        // le says.
        if (c == '\n') {
            if (style == 2)
                out.insert(out.end(), {0xFE, 0xFF});
            continue;
        }
        if (std::isalnum(uint8_t(c))) {
            const Bytes fw = unhex(sjis()["fw"][std::string(1, c)]);
            code = uint16_t(fw[0] << 8 | fw[1]);
        } else {
            code = k_punct.at(c);
        }
        if (le)
            out.insert(out.end(), {uint8_t(code), uint8_t(code >> 8)});
        else
            out.insert(out.end(), {uint8_t(code >> 8), uint8_t(code)});
    }
    if (style == 2)
        out.insert(out.end(), {0xFF, 0xFF});
    else if (style == 1)
        out.push_back(0);
    return out;
}

// Digits are lower case, which matters because the capture test looks strings up by this text in
// the reports' own hex field.
std::string hex(const Bytes& b)
{
    std::string s;
    char two[3];
    for (uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02x", v);
        s += two;
    }
    return s;
}

// Holds the rows still to be run and a bump pointer for input strings. The module is reset after
// the base set-up and again before the base tear-down, so no table or captured string passes from
// one test to the next.
class XlateDispatch : public DispatchTest, public XlateFiles {
protected:
    std::vector<std::array<u32, 5>> rows;
    u32 next_in = k_in;

    void SetUp() override
    {
        DispatchTest::SetUp();
        reset_module();
    }
    void TearDown() override
    {
        reset_module();
        DispatchTest::TearDown();
    }

    // Masks a guest address to its offset in the 2 MiB of RAM, so 0x80180000 becomes 0x180000.
    static u8* ram(u32 a) { return memory_get_ram_ptr() + (a & 0x1FFFFF); }

    // The string with its terminator (style 1: 0x00, 2: 0xFF 0xFF) after a 0x00, in the input area.
    u32 place(const Bytes& s, uint32_t style = 1)
    {
        // The string starts one byte into its 0x400-byte slot, so the first lands at 0x80180001
        // and the second at 0x80180401. The byte in front serves as the preceding terminator that
        // capture looks for. String and terminator have to fit in the remaining 1023 bytes.
        const u32 at = next_in + 1;
        ram(next_in)[0] = 0;
        std::memcpy(ram(at), s.data(), s.size());
        if (style == 2)
            std::memcpy(ram(at + u32(s.size())), "\xFF\xFF", 2);
        else
            ram(at + u32(s.size()))[0] = 0;
        next_in += 0x400;
        return at;
    }

    // Only adds to the toml text; nothing takes effect until the test writes and loads it.
    // Newlines and double quotes are escaped for TOML, other bytes go through as they are, so
    // UTF-8 text works but a backslash would be read as an escape.
    void entry(const Bytes& source, const std::string& text, const char* term = "nul")
    {
        std::string t;
        for (char c : text)
            t += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
        toml += "[[entry]]\nsrc_hex = \"" + hex(source) + "\"\nen = \"" + t + "\"\nterm = \"" + term + "\"\n";
    }
    std::string toml;

    // Lays out the row count at k_rows and the rows from k_rows + 0x10, 20 bytes each (sp, then
    // a0-a3), before starting the guest. The rows run in one go, so results can be read only after
    // this returns.
    void run()
    {
        const u32 n = u32(rows.size());
        std::memcpy(ram(k_rows), &n, 4);
        for (size_t i = 0; i < rows.size(); i++)
            std::memcpy(ram(k_rows + 0x10 + u32(i) * 20), rows[i].data(), 20);
        const GuestRun& r = run_guest("xlate_calls", &guest_xlate_calls::k_psx_game_tables);
        ASSERT_TRUE(r.exited) << r.out;
        EXPECT_EQ(r.out, "calls done\n");
    }

    static u32 received(size_t call, int reg)
    {
        u32 v;
        std::memcpy(&v, ram(k_out + u32(call) * k_stride + 4 * reg), 4);
        return v;
    }
    // Reads the bytes the callee recorded, so n must stay within the 600-byte window. For call 1
    // and a2 the window starts at 0x80100000 + 2432 + 16 + 1200 = 0x80100E40.
    static Bytes seen(size_t call, int reg, size_t n)
    {
        const u8* p = ram(k_out + u32(call) * k_stride + 16 + k_copy * reg);
        return Bytes(p, p + n);
    }
};

struct Order {
    bool le, allow_nul;
};

class XlateDispatchOrder : public XlateDispatch, public ::testing::WithParamInterface<Order> {};

TEST_P(XlateDispatchOrder, TheCalleeSeesFullWidthCopiesBelowTheStack)
{
    const bool le = GetParam().le, allow = GetParam().allow_nul;
    if (le)
        setenv("PSX_XLATE_LE", "1", 1);
    if (allow)
        setenv("PSX_XLATE_ALLOW_NUL", "1", 1);
    psx_switches_reset_for_tests();
    const Bytes item_copy = expected("Item 42", 1, le);
    // Drops the first code and the terminator from the 15-byte copy of "Item 42", leaving the 12
    // bytes found at k_e + 2 once that copy has been made. An entry for exactly these bytes lets a
    // later row show that a pointer into the copy is skipped for where it points, not for lack of
    // a match.
    const Bytes inside_copy(item_copy.begin() + 2, item_copy.end() - 1);
    // "save" has no entry, so it stands for untranslated text. "two" and "at512" do have entries
    // and are still expected to arrive unchanged, so those rows test the limits on candidates
    // rather than a missing translation.
    entry(src("hello"), "Hi!");
    entry(src("item"), "Item 42");
    entry(src("three"), "Three.");
    entry(src("two"), "Two");
    entry(src("kana"), "AZaz09xy", "none");
    entry(src("load"), "\xEF\xBC\xA8\xEF\xBD\x89\xEF\xBC\x81\xE3\x80\x80\xC3\xA9~"); // "Ｈｉ！", U+3000, é, ~
    entry(src("at511"), "Long");
    entry(src("at512"), "Longer");
    entry(src("ctrl03"), "Ctrl");
    entry(src("ctrl10"), "Ten");
    entry(src("ctrl0a"), "Newline");
    entry(src("break"), "Line one,\nline two?");
    entry(inside_copy, "Z");
    write("game.toml", toml);
    load("en");

    // An empty copy means the callee must receive the original pointer; copy_at is read only
    // otherwise.
    struct Want {
        int row, reg;
        u32 at;          // the string's place
        Bytes copy;      // empty: the register arrives unchanged
        u32 copy_at = 0; // where the copy must be
    };
    std::vector<Want> wants;
    // Queues a row and returns its index, which is also the index of its record in the output
    // area. Rows run in the order they are queued, and the row with a pointer into the last copies
    // depends on that.
    const auto call = [&](u32 sp, std::array<u32, 4> a) {
        rows.push_back({sp, a[0], a[1], a[2], a[3]});
        return int(rows.size() - 1);
    };
    const u32 hello = place(src("hello")), item = place(src("item")), save = place(src("save")),
              three = place(src("three")), two = place(src("two")), kana = place(src("kana")),
              at511 = place(src("at511")), at512 = place(src("at512")), c03 = place(src("ctrl03")),
              c10 = place(src("ctrl10")), wide = place(src("load")), at511b = place(src("at511b")),
              c0a = place(src("ctrl0a")), brk2 = place(src("break"), 2), brk1 = place(src("break")),
              inside = place(inside_copy);
    const std::vector<std::pair<u32, Bytes>> own = {{hello, src("hello")}, {item, src("item")}, {save, src("save")},
                                                    {brk2, src("break")}};

    // Each translated argument takes the next 520-byte step down, and an untranslated one takes
    // none. Here a0, a1 and a3 get 0x801EF700, 0x801EF4F8 and 0x801EF2F0, although a2 lies between
    // them. The steps start again at k_e for each call.
    int r = call(k_sp, {hello, item, save, three});
    wants.push_back({r, 0, hello, expected("Hi!", 1, le), k_e});
    wants.push_back({r, 1, item, item_copy, k_e - 520});
    wants.push_back({r, 2, save, {}});
    wants.push_back({r, 3, three, expected("Three.", 1, le), k_e - 1040});
    r = call(k_sp, {two, kana, at511, at512});
    wants.push_back({r, 0, two, {}});
    // The string ends in 0x00 in RAM, but its entry says term "none", so the copy carries no
    // terminator.
    wants.push_back({r, 1, kana, expected("AZaz09xy", 0, le), k_e});
    wants.push_back({r, 2, at511, expected("Long", 1, le), k_e - 520});
    wants.push_back({r, 3, at512, {}});
    // Full-width forms fold to ASCII; U+3000, other letters and '~' become spaces. The 511
    // bytes of at511 followed by more text are no candidate.
    r = call(k_sp, {wide, at511b, 0, 0});
    wants.push_back({r, 0, wide, expected("Hi!   ", 1, le), k_e});
    wants.push_back({r, 1, at511b, {}});
    r = call(k_sp, {c03, c10, c0a, 0});
    // When the switch is off, "ctrl03" is rejected and uses no step, so the two copies after it
    // move up by 520 bytes. The other two strings are translated either way.
    if (allow) {
        wants.push_back({r, 0, c03, expected("Ctrl", 1, le), k_e});
        wants.push_back({r, 1, c10, expected("Ten", 1, le), k_e - 520});
        wants.push_back({r, 2, c0a, expected("Newline", 1, le), k_e - 1040});
    } else {
        wants.push_back({r, 0, c03, {}});
        wants.push_back({r, 1, c10, expected("Ten", 1, le), k_e});
        wants.push_back({r, 2, c0a, expected("Newline", 1, le), k_e - 520});
    }
    r = call(k_sp, {brk2, brk1, 0, 0});
    // Both pointers match the same entry, whose term is "nul". The terminator found in RAM picks
    // the form: the one ending in 0xFF 0xFF keeps its line break as a marker, the one ending in
    // 0x00 loses it.
    wants.push_back({r, 0, brk2, expected("Line one,\nline two?", 2, le), k_e});
    wants.push_back({r, 1, brk1, expected("Line one,\nline two?", 1, le), k_e - 520});
    // A pointer into the last copies is left alone; the same bytes elsewhere are translated.
    r = call(k_sp, {item, 0, 0, 0});
    wants.push_back({r, 0, item, item_copy, k_e});
    // This must directly follow the row that leaves the "Item 42" copy at k_e. The skipped pointer
    // takes no step, so the copy for a1 goes to k_e.
    r = call(k_sp, {k_e + 2, inside, 0, 0});
    wants.push_back({r, 0, k_e + 2, {}});
    wants.push_back({r, 1, inside, expected("Z", 1, le), k_e});
    // The stack pointer: below 0x80001000 nothing is written; at it and 256 bytes below the
    // top of the 2 MiB of KSEG0 the copy lies 2,304 bytes lower.
    r = call(0x80000FF8, {hello, 0, 0, 0});
    wants.push_back({r, 0, hello, {}});
    r = call(0x80001000, {hello, 0, 0, 0});
    wants.push_back({r, 0, hello, expected("Hi!", 1, le), 0x80001000 - 2304});
    r = call(0x801FFF00, {hello, 0, 0, 0});
    wants.push_back({r, 0, hello, expected("Hi!", 1, le), 0x801FFF00 - 2304});
    run();

    for (const Want& w : wants) {
        SCOPED_TRACE("row " + std::to_string(w.row) + " a" + std::to_string(w.reg));
        if (w.copy.empty()) {
            EXPECT_EQ(received(w.row, w.reg), w.at);
            continue;
        }
        EXPECT_EQ(received(w.row, w.reg), w.copy_at);
        // Compares the bytes recorded during the call, not the stack area itself, because later
        // calls place their copies at the same addresses.
        EXPECT_EQ(hex(seen(w.row, w.reg, w.copy.size())), hex(w.copy));
    }
    // Translation has to work on copies: the source bytes must still be in place after every row
    // has run.
    for (const auto& [at, bytes] : own)
        EXPECT_EQ(hex(Bytes(ram(at), ram(at) + bytes.size())), hex(bytes)) << "the game's own string stays";
}

INSTANTIATE_TEST_SUITE_P(Orders, XlateDispatchOrder,
                         ::testing::Values(Order{false, false}, Order{true, false}, Order{false, true}),
                         [](const ::testing::TestParamInfo<Order>& i) {
                             return std::string(i.param.le ? "LowByteFirst" : "HighByteFirst") +
                                    (i.param.allow_nul ? "AllowingControlCodes" : "");
                         });

} // namespace

namespace {

// The reports of the commands, each parsed by Python's json.
json reports_by_python(const std::vector<std::string>& commands, int size = 1 << 20)
{
    // Each report goes to a file named after its command's index, so the result array keeps the
    // order of the commands. The two length checks require that the report fitted and that the
    // returned length leaves out the terminating NUL. A failed parser yields an empty array, which
    // the caller's size check catches.
    ScratchDir d;
    std::vector<std::string> argv = {"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/mods/runtime/xlate_json.py"};
    std::vector<char> buf(static_cast<size_t>(size));
    for (size_t i = 0; i < commands.size(); i++) {
        const int n = text_xlate_debug_json(commands[i].c_str(), buf.data(), size);
        EXPECT_LT(n, size) << commands[i];
        EXPECT_EQ(size_t(n), std::strlen(buf.data())) << commands[i];
        const std::string path = (d / std::to_string(i)).string();
        write_file(path, std::string(buf.data()));
        argv.push_back(path);
    }
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? json::parse(r.out) : json::array();
}

class XlateCapture : public XlateDispatch {
protected:
    // The switch is set after the base set-up and before the test loads or dispatches anything.
    void SetUp() override
    {
        XlateDispatch::SetUp();
        setenv("PSX_XLATE_CAPTURE", "1", 1);
        psx_switches_reset_for_tests();
    }
    // Follows the MIPS calling convention: a0-a3 are registers 4-7, sp is 29 and ra is 31. Since
    // the dispatch may replace an argument register with a copy's address, tests can read cpu.gpr
    // afterwards.
    void enter(u32 pc, std::array<u32, 4> a, u32 ra = 0x80011234, u32 sp = k_sp)
    {
        for (int i = 0; i < 4; i++)
            cpu.gpr[4 + i] = a[size_t(i)];
        cpu.gpr[29] = sp;
        cpu.gpr[31] = ra;
        text_xlate_on_dispatch(&cpu, pc);
    }
};

TEST_F(XlateCapture, JapaneseStringsAfterATerminatorAreCapturedAndReported)
{
    entry(src("hello"), "Hi!");
    write("game.toml", toml + "[[glyph_label]]\naddr = 0x80120000\nwidth = 8\nsrc_hex = \"82a0\"\n"
                              "en = \"Say \\\"hi\\\" \\\\ now\\t\"\n"
                              "[[vram_patch]]\nx = 16\ny = 16\nw = 1\nh = 1\nsrc_hex = \"0100\"\nen_hex = \"0200\"\n");
    load("en");
    const u32 hello = place(src("hello")), save = place(src("save")), save2 = place(src("save")),
              three = place(src("three"));
    next_in += 2;
    ram(next_in)[0] = ram(next_in)[1] = 0xFF;
    const u32 load_ff = next_in + 2; // follows a 0xFF 0xFF terminator, ends with one
    std::memcpy(ram(load_ff), src("load").data(), src("load").size());
    std::memcpy(ram(load_ff + u32(src("load").size())), "\xFF\xFF", 2);
    next_in += 0x400;
    const u32 kana = place(src("kana"));
    ram(kana - 1)[0] = 'A'; // not after a terminator
    const u32 item = place(src("item"));
    ram(item - 2)[0] = 0xFF; // nor after half of one
    ram(item - 1)[0] = 0x41;
    // "save" is met three times, at two addresses and in frames 77, 78 and 78. The record must
    // count all three and take address, pc and ra from the last sighting, but keep frame 77 from
    // the first. The pointer save + 2 starts inside the string, not after a terminator, so it adds
    // nothing.
    s_frame_count = 77;
    enter(0x80010100, {hello, save, three, kana});
    s_frame_count = 78;
    enter(0x80010200, {save2, load_ff, save + 2, item}, 0x80015678);
    enter(0x80010300, {save2, 0, 0, 0}, 0x8001ABCD);
    EXPECT_EQ(cpu.gpr[4], save2) << "no translation for it";

    ASSERT_EQ(g_inv.size(), 3u);
    const CapturedText& s = g_inv.at(source_hash(src("save").data(), src("save").size()));
    EXPECT_EQ(s.count, 3u);
    EXPECT_EQ(s.addr, save2);
    EXPECT_EQ(s.pc, 0x80010300u);
    EXPECT_EQ(s.ra, 0x8001ABCDu);
    EXPECT_EQ(s.frame, 77u);
    // "reload" comes last so that the other reports describe the state the three dispatches left.
    const json py = reports_by_python({"todo", "strings", "stats", "glyph", "vpatch", "reload"});
    ASSERT_EQ(py.size(), 6u);
    const json& todo = py[0];
    // "hello" was captured too but has a translation, so only "save" and "load" are left to do.
    ASSERT_EQ(todo.size(), 2u);
    std::map<std::string, json> by_hex;
    for (const json& t : todo)
        by_hex[t["hex"]] = t;
    const json& sv = by_hex.at(hex(src("save")));
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  (unsigned long long)source_hash(src("save").data(), src("save").size()));
    EXPECT_EQ(sv["hash"], hash);
    char last[9];
    std::snprintf(last, sizeof last, "%08x", save2);
    EXPECT_EQ(sv["addr"], last) << "the place last seen";
    EXPECT_EQ(sv["pc"], "80010300");
    EXPECT_EQ(sv["ra"], "8001abcd");
    EXPECT_EQ(sv["len"], src("save").size());
    EXPECT_EQ(sv["count"], 3);
    EXPECT_EQ(sv["term"], "nul");
    EXPECT_EQ(sv["xl"], false);
    const json& ld = by_hex.at(hex(src("load")));
    EXPECT_EQ(ld["term"], "ffff");
    EXPECT_EQ(ld["count"], 1);
    ASSERT_EQ(py[1].size(), 3u) << "every captured string";
    for (const json& t : py[1])
        EXPECT_EQ(t["xl"], t["hex"] == hex(src("hello")));

    const json& stats = py[2];
    EXPECT_EQ(stats["lang"], "en");
    EXPECT_EQ(stats["apply"], true);
    EXPECT_EQ(stats["capture"], true);
    EXPECT_EQ(stats["table_entries"], 1);
    EXPECT_EQ(stats["distinct_captured"], 3);
    // Calls count dispatches, not arguments: three were made, and "hello" in the first was the
    // only string replaced.
    EXPECT_EQ(stats["calls"], 3);
    EXPECT_EQ(stats["hits"], 1);
    EXPECT_EQ(stats["glyph_labels"], 1);
    EXPECT_EQ(stats["glyph_patched"], 0);
    EXPECT_EQ(stats["glyph_pending"], 1);
    EXPECT_EQ(stats["vram_patches"], 1);
    EXPECT_EQ(stats["vram_applied"], 0);
    EXPECT_EQ(stats["msg_inplace"], 0);
    EXPECT_EQ(stats["msg_inplace_patched"], 0);
    EXPECT_EQ(stats["msg_inplace_pending"], 0);
    // The checks above name fifteen fields, so this one fails if the report gains another.
    EXPECT_EQ(stats.size(), 15u);
    ASSERT_EQ(py[3].size(), 1u);
    EXPECT_EQ(py[3][0]["en"], "Say \"hi\" \\ now\t") << "label texts are escaped";
    EXPECT_EQ(py[3][0]["addr"], "80120000");
    EXPECT_EQ(py[3][0]["width"], 8);
    EXPECT_EQ(py[3][0]["patched"], false);
    EXPECT_EQ(py[4]["applied_now"], 0);
    ASSERT_EQ(py[4]["patches"].size(), 1u);
    EXPECT_EQ(py[4]["patches"][0], json::parse(R"({"x":16,"y":16,"w":1,"h":1,"applied":0})"));
    EXPECT_EQ(py[5], json::parse(R"({"reloaded":true,"entries":1})"));

    // Fifteen characters and the NUL fill the buffer, yet the return value is the length of the
    // whole report, which tells a caller that it was cut. A null buffer or a size of zero returns
    // 0 instead.
    char small[16];
    const int full = text_xlate_debug_json("stats", small, sizeof small);
    EXPECT_GT(full, 16);
    EXPECT_EQ(std::string(small), std::string(R"({"lang":"en","a)"));
    EXPECT_EQ(text_xlate_debug_json(nullptr, small, sizeof small), full) << "null is stats";
    EXPECT_EQ(text_xlate_debug_json("stats", nullptr, 100), 0);
    EXPECT_EQ(text_xlate_debug_json("stats", small, 0), 0);
}

TEST_F(XlateCapture, TheSixtyThousandAndFirstStringIsNotRecorded)
{
    text_xlate_init(nullptr, nullptr);
    ASSERT_TRUE(g_capture_on.load());
    // Three katakana each: lead 0x83 with trails from 0x40-0x7E and 0x80-0xFC (187 values).
    std::vector<uint8_t> trails;
    for (int t = 0x40; t <= 0xFC; t++)
        if (t != 0x7F)
            trails.push_back(uint8_t(t));
    const u32 base = 0x80100000;
    // The index is written as three base-187 digits, which makes every string distinct: 60000
    // gives 160, 133 and 1. Each 8-byte slot holds six text bytes and two zeros, so one zero ends
    // the string and the other stands right before the next. The first string has no slot before
    // it and needs its zero written separately.
    for (u32 i = 0; i <= 60000; i++) {
        u8* p = ram(base + 8 * i);
        const uint8_t s[8] = {0x83, trails[i % 187], 0x83, trails[i / 187 % 187], 0x83, trails[i / 187 / 187], 0, 0};
        std::memcpy(p, s, 8);
    }
    ram(base - 1)[0] = 0;
    for (u32 i = 0; i <= 60000; i++)
        enter(0x80010000, {base + 8 * i, 0, 0, 0});
    EXPECT_EQ(g_inv.size(), 60000u);
    EXPECT_FALSE(g_inv.count(source_hash(ram(base + 8 * 60000), 6))) << "the 60,001st";
    // A full inventory refuses new strings only; the first one is still found and its count goes
    // from 1 to 2.
    enter(0x80010000, {base, 0, 0, 0});
    EXPECT_EQ(g_inv.at(source_hash(ram(base), 6)).count, 2u) << "known strings still count";
    // A report in a small buffer stops starting elements well before its end and stays JSON
    // once closed; its length is the whole report's.
    std::vector<char> buf(4096);
    const int n = text_xlate_debug_json("todo", buf.data(), int(buf.size()));
    EXPECT_GT(n, 4096 - 512);
    EXPECT_LT(n, 4096) << "no element starts past the room for one";
    // The parse throws if the cut falls inside an element or the array is left open.
    const json cut = json::parse(buf.data());
    EXPECT_GT(cut.size(), 10u);
}

} // namespace
