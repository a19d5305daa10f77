// The on-screen display's images against a Python model of its drawing rules (size, glyph
// cells, panel colour, UTF-8 characters outside the font as their ASCII stand-ins or "?",
// at most three lines; the volume bar's frame and level), and its timing on a driven clock:
// expiry across the 32-bit tick wrap, the present after the last element goes, repeated
// diagnostics, the volume steps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/host_font8x8.h"
#include "host/host_osd.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// Feeds the display through its host_osd_ and host_volume_ calls and judges it by its pixels, its
// sizes, its return values and needs_present. The HostOsd fixture swaps the clock for fake_ticks,
// so time stands still until a test or clear() writes s_now. The display's state outlives a test,
// so the fixture clears it before and after each one, and the tests that loop over texts also
// clear it between rows. An element that ends keeps needs_present at 1 until host_osd_present_done
// reports a present without it.
u32 s_now;
// The clock callback takes no context argument, so the time it returns has to live outside the
// fixture.
u32 fake_ticks() { return s_now; }

class HostOsd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake clock has to be in place before clear(), which makes timed elements run out by
        // moving s_now.
        host_osd_set_clock(fake_ticks);
        s_now = 1000;
        clear();
    }
    void TearDown() override
    {
        // Runs while fake_ticks is still installed; under another clock the jump of s_now would
        // expire nothing.
        clear();
        host_osd_set_clock(nullptr);
    }

    // Everything hidden and the last clearing present done.
    static void clear()
    {
        // Null takes away the status and diagnostics lines at once, while the toast and the volume
        // bar are left to run out with the jump of the clock.
        host_osd_set_status(nullptr);
        host_osd_set_diagnostics(nullptr, nullptr);
        s_now += 0x40000000u; // past any toast and volume bar
        const u32* px;
        int w, h;
        // Asking for both images after the jump plays the frame drawn without any element, which
        // present_done then reports as shown.
        host_osd_image(&px, &w, &h);
        host_osd_volume_image(&px, &w, &h);
        host_osd_present_done();
        // A failed ASSERT returns from clear() only: the calling test is marked as failed but goes
        // on.
        ASSERT_EQ(host_osd_needs_present(), 0);
    }

    // Returns a copy, because the pointer leads into the display's own buffer, which is repainted
    // when the text changes. An empty vector means that there is no image.
    static std::vector<u32> text_image(int* w, int* h)
    {
        const u32* px = nullptr;
        if (!host_osd_image(&px, w, h))
            return {};
        return std::vector<u32>(px, px + size_t(*w) * size_t(*h));
    }
};

// Gives a text as a list of byte values, because the cases hold malformed UTF-8 and nlohmann's
// dump() throws on a string that is not valid UTF-8. Null stays null, so the model can tell it
// from an empty text, which becomes [].
nlohmann::json bytes_of(const char* s)
{
    if (!s)
        return nullptr;
    nlohmann::json a = nlohmann::json::array();
    // Through u8, since a plain char may be signed: the byte E2 has to arrive as 226, not as -30.
    for (const char* p = s; *p; p++)
        a.push_back(int(u8(*p)));
    return a;
}

// Saves each image as raw 32-bit pixels, lists the inputs and file names in cases.json, and leaves
// the comparison to one run of osd_model.py at the end.
TEST_F(HostOsd, ImagesMatchTheModel)
{
    const std::string c63(63, 'W'), c100 = std::string(40, 'a') + std::string(60, 'Z');
    std::string printable;
    // The 95 printable ASCII characters are split 48 and 47, so that each half stays below the 63
    // characters that the size table below shows on one line.
    for (int c = 32; c < 127; c++)
        printable += char(c);
    const std::string low = printable.substr(0, 48), high = printable.substr(48);
    std::string dashes;
    // Each dash is one character of three bytes, so the finished text has 57 characters in 137
    // bytes, and a length limit counted in raw bytes would act differently from one counted in
    // characters.
    for (int i = 0; i < 40; i++)
        dashes += "\xE2\x80\x94";
    dashes += "cut after folding";
    struct Case {
        const char* toast;
        const char* status;
        const char* d1;
        const char* d2;
    };
    // Among the malformed sequences, E2 80 before a space is cut short, ED A0 80 encodes a
    // surrogate, C0 AF and F0 8F BF BF are overlong forms, and F4 90 80 80 lies above U+10FFFF.
    const Case cases[] = {
        { "Fast forward: off", nullptr, nullptr, nullptr },
        { c63.c_str(), nullptr, nullptr, nullptr },
        { c100.c_str(), nullptr, nullptr, nullptr },
        { "Slot 3 saved", "60 FPS", "diag line one", "and two" },
        { nullptr, "status only", nullptr, nullptr },
        { nullptr, "status", nullptr, "second line only" },
        { nullptr, nullptr, "first diagnostics line", nullptr },
        { nullptr, nullptr, nullptr, "just line two" },
        { nullptr, nullptr, "both diagnostics", "lines alone" },
        { "one\ntwo\nthree\nfour", nullptr, nullptr, nullptr },
        { "trailing\n", nullptr, nullptr, nullptr },
        { "bad \xC3\xA9 and \x07 bytes\x7F", nullptr, nullptr, nullptr },
        { "Rewind is off \xE2\x80\x94 enable it in Settings", nullptr, nullptr, nullptr },
        { "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x98one\xE2\x80\x99\xE2\x80\xA6 \xC2\xA0\xC3\x97\xE2\x86\x92",
            "Caf\xC3\xA9 \xC3\x86\xC3\x9F\xC3\xB8 \xC3\x91", nullptr, nullptr },
        { "\xE6\x97\xA5\xF0\x9F\x98\x80 cut \xE2\x80 \xF0\x9F\x98x", "\xED\xA0\x80 \xC0\xAF \xC3",
            "\xF0\x8F\xBF\xBF \xC2\xBF \xF4\x90\x80\x80", nullptr },
        { dashes.c_str(), nullptr, nullptr, nullptr },
        { low.c_str(), nullptr, nullptr, high.c_str() },
        { nullptr, high.c_str(), low.c_str(), nullptr },
    };
    ScratchDir dir;
    nlohmann::json doc;
    write_file(dir / "font.bin", &FONT8X8[0][0], sizeof FONT8X8);
    doc["font"] = (dir / "font.bin").string();
    int k = 0;
    for (const Case& c : cases) {
        // Without this a null toast would leave the previous row's toast standing, as a null push
        // is ignored.
        clear();
        host_osd_push(c.toast, 3000);
        host_osd_set_status(c.status);
        host_osd_set_diagnostics(c.d1, c.d2);
        int w = 0, h = 0;
        const std::vector<u32> img = text_image(&w, &h);
        ASSERT_FALSE(img.empty()) << k;
        const std::string file = (dir / ("text" + std::to_string(k++) + ".argb")).string();
        write_file(file, img.data(), img.size() * 4);
        // The first push_back turns the null entry into an array, and the braced pairs become one
        // object in it.
        doc["texts"].push_back({ { "toast", bytes_of(c.toast) }, { "status", bytes_of(c.status) },
            { "d1", bytes_of(c.d1) }, { "d2", bytes_of(c.d2) }, { "file", file }, { "w", w }, { "h", h } });
    }
    for (int pct : { 0, 1, 50, 99, 100 }) {
        // Pushed with a duration of 0, the bar still has to be up at the same tick.
        host_osd_show_volume(pct, 0);
        const u32* px;
        int w, h;
        ASSERT_EQ(host_osd_volume_image(&px, &w, &h), 1);
        ASSERT_EQ(w * h, 32 * 240);
        const std::string file = (dir / ("volume" + std::to_string(pct) + ".argb")).string();
        write_file(file, px, size_t(w) * size_t(h) * 4);
        doc["volumes"].push_back({ { "pct", pct }, { "file", file } });
    }
    write_file(dir / "cases.json", doc.dump());
    // Exit status 0 is the pass signal; what the script printed goes into the failure message.
    const ProcessRun r
        = run_process({ "python3", CORVANE_SOURCE_DIR "/tests/host/osd_model.py", (dir / "cases.json").string() });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(HostOsd, SizesOfTheTextImage)
{
    const struct {
        const char* toast;
        const char* d1;
        const char* d2;
        int w, h;
    } rows[] = {
        { "twelve chars", nullptr, nullptr, 200, 24 },
        { "012345678901234567890123456789012345678901234567890123456789012", nullptr, nullptr, 1016, 24 },
        { "toast", "one", "two", 88, 56 },
        { "a\nb\nc\nd\ne", nullptr, nullptr, 24, 56 },
        { "a\n", nullptr, nullptr, 24, 40 },
        // The diagnostics lines alone: one break between them, none before.
        { nullptr, "diag one", "diag two", 136, 40 },
        { nullptr, nullptr, "diag two", 136, 24 },
        { nullptr, "diag one", "2", 136, 40 }, // a line of one character is a line
        { "\n", nullptr, nullptr, 8, 40 },
    };
    for (const auto& r : rows) {
        clear();
        host_osd_push(r.toast, 0);
        host_osd_set_diagnostics(r.d1, r.d2);
        int w = 0, h = 0;
        const std::vector<u32> img = text_image(&w, &h);
        // Each row without a toast has a second diagnostics line, so one of the two always names
        // the row.
        EXPECT_EQ(w, r.w) << (r.toast ? r.toast : r.d2);
        EXPECT_EQ(h, r.h) << (r.toast ? r.toast : r.d2);
    }
    // Only diagnostics set to empty lines: no image.
    clear();
    EXPECT_EQ(host_osd_set_diagnostics("", ""), 0);
    int w = -1, h = -1;
    // The outputs start with values that no answer would have, which shows that the call writes
    // all three even when it returns 0.
    const u32* px = reinterpret_cast<const u32*>(1);
    EXPECT_EQ(host_osd_image(&px, &w, &h), 0);
    EXPECT_EQ(px, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// The end tick is numerically smaller than the start, so a plain "now >= end" would drop the toast
// at once: 0xFFFFF000 is already above 0x388. The loop looks just before the wrap, just after it
// and one tick before the end.
TEST_F(HostOsd, ToastExpiresAcrossTheTickWrap)
{
    s_now = 0xFFFFF000u;
    host_osd_push("wrap", 5000); // ends at 0x00000388, past the wrap
    const u32 end = 0xFFFFF000u + 5000u;
    int w, h;
    for (u32 t : { 0xFFFFFFFFu, 0u, end - 1 }) {
        s_now = t;
        EXPECT_EQ(host_osd_needs_present(), 1) << t;
        EXPECT_FALSE(text_image(&w, &h).empty()) << t;
    }
    // The end tick itself no longer belongs to the toast.
    s_now = end;
    EXPECT_TRUE(text_image(&w, &h).empty()) << "ended";
    EXPECT_EQ(host_osd_needs_present(), 1) << "one more present clears the screen";
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);

    // A second push replaces the toast and restarts its time.
    host_osd_push("first", 1000);
    s_now += 900;
    host_osd_push("second", 1000);
    // Now 1800 ms after the first push and 900 after the second: the first toast's own time would
    // be over. The width tells the texts apart, 104 for "second" against 88 for "first".
    s_now += 900;
    ASSERT_FALSE(text_image(&w, &h).empty());
    EXPECT_EQ(w, 6 * 16 + 8) << "the second text";
    s_now += 100;
    EXPECT_TRUE(text_image(&w, &h).empty());

    // Null and empty texts are ignored; a duration below 1 is 2000 ms.
    host_osd_push(nullptr, 10);
    host_osd_push("", 10);
    EXPECT_TRUE(text_image(&w, &h).empty());
    host_osd_push("default", -4);
    s_now += 1999;
    EXPECT_FALSE(text_image(&w, &h).empty());
    s_now += 1;
    EXPECT_TRUE(text_image(&w, &h).empty());
}

// Checks that equal lines keep the image as it is, with null and "" counting as the same empty
// line, and that an emptied panel still asks for a present.
TEST_F(HostOsd, RepeatedDiagnosticsChangeNothing)
{
    EXPECT_EQ(host_osd_set_diagnostics("cpu 98%", nullptr), 1);
    const u32* px;
    int w, h;
    ASSERT_EQ(host_osd_image(&px, &w, &h), 1);
    // Mark the image: a rebuild would paint over the mark.
    const_cast<u32*>(px)[0] = 0x12345678;
    EXPECT_EQ(host_osd_set_diagnostics("cpu 98%", ""), 0) << "the same lines again";
    ASSERT_EQ(host_osd_image(&px, &w, &h), 1);
    EXPECT_EQ(px[0], 0x12345678u) << "not rebuilt";
    EXPECT_EQ(host_osd_set_diagnostics("cpu 97%", ""), 1);
    ASSERT_EQ(host_osd_image(&px, &w, &h), 1);
    EXPECT_EQ(px[0], 0xFF202020u) << "rebuilt for the new line";

    // Returns 0 although the lines did change, so the return value alone does not tell a caller
    // whether to present; needs_present does.
    EXPECT_EQ(host_osd_set_diagnostics(nullptr, nullptr), 0);
    EXPECT_EQ(host_osd_needs_present(), 1) << "the emptied panel must leave the screen";
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);

    host_osd_set_status("status");
    EXPECT_EQ(host_osd_needs_present(), 1);
    // Emptied before any present was reported, so the request has to stay pending.
    host_osd_set_status("");
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);
}

// Both the step and the direct setting keep the volume within 0 to 100. The row 40 + 0x7FFFFFFF
// exceeds 32 signed bits, so the sum has to be limited without wrapping to a negative value, which
// would end at 0 instead of 100.
TEST_F(HostOsd, VolumeSteps)
{
    const struct {
        s32 start, delta, want;
    } rows[] = { { 98, 5, 100 }, { 3, -5, 0 }, { 50, 5, 55 }, { 100, -100, 0 }, { 40, 0x7FFFFFFF, 100 },
        { 40, -0x7FFFFFFF - 1, 0 } };
    for (const auto& r : rows) {
        host_volume_set(r.start);
        EXPECT_EQ(host_volume_adjust(r.delta), r.want) << r.start << " " << r.delta;
        EXPECT_EQ(host_volume_get(), r.want);
    }
    host_volume_set(250);
    EXPECT_EQ(host_volume_get(), 100);
    host_volume_set(-3);
    EXPECT_EQ(host_volume_get(), 0);

    // The bar shows for 2000 ms after a step; the call in which it ends still asks for a
    // present, and so does every call until a present without it.
    clear();
    host_volume_set(50);
    host_volume_adjust(5);
    const u32* px;
    int w, h;
    s_now += 1999;
    EXPECT_EQ(host_osd_needs_present(), 1);
    EXPECT_EQ(host_osd_volume_image(&px, &w, &h), 1);
    s_now += 1;
    EXPECT_EQ(host_osd_needs_present(), 1);
    EXPECT_EQ(host_osd_volume_image(&px, &w, &h), 0);
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);
    // The fixture does not reset the volume, so it is set here and later tests in this process do
    // not inherit 55.
    host_volume_set(100);
}

} // namespace
