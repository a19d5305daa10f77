// The emoji display form: sprites made once per sequence with their limits, the round trip
// back to the text over emoji-test.txt's sequences, cuts at whole characters, and the chat
// input's edit callback turning a typed emoji into its glyph with the cursor after it.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/ui/launcher_emoji.h"

namespace {

const std::string k_smile = "\xF0\x9F\x98\x80", k_star = "\xE2\xAD\x90", k_thumbs = "\xF0\x9F\x91\x8D";

std::string glyph(int index)
{
    const int cp = LAUNCHER_EMOJI_FIRST_CODEPOINT + index;
    return {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
}

std::string display(const std::string& text, size_t size = 1024)
{
    std::vector<char> out(size);
    emoji_display(text.c_str(), out.data(), size);
    return out.data();
}

std::string restore(const std::string& text)
{
    char out[LAUNCHER_EMOJI_RESTORE_BYTES];
    emoji_restore(text.c_str(), out);
    return out;
}

// Regional-indicator pairs, distinct sequences for the limits (676 of them).
std::string pair(int i)
{
    const char s[9] = {char(0xF0), char(0x9F), char(0x87), char(0xA6 + i / 26),
                       char(0xF0), char(0x9F), char(0x87), char(0xA6 + i % 26), 0};
    return s;
}

class EmojiDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        launcher_emoji_reset();
        g_emoji_px = 12;
    }
    void TearDown() override
    {
        launcher_emoji_reset();
        g_emoji_px = -1;
    }
};

std::vector<std::string> emoji_test_sequences()
{
    std::ifstream in("/usr/share/unicode/emoji/emoji-test.txt");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find("# "), semi = line.find(';');
        if (line.empty() || line[0] == '#' || semi == std::string::npos || hash == std::string::npos)
            continue;
        const size_t sp = line.find(' ', hash + 2);
        out.push_back(line.substr(hash + 2, sp - hash - 2)); // the emoji as the file writes it
    }
    return out;
}

} // namespace

TEST_F(EmojiDisplay, SpritesAreMadeOncePerSequenceAndShowFromTheirCodePoints)
{
    EXPECT_EQ(display("plain text, no emoji"), "plain text, no emoji");
    EXPECT_EQ(display("plain text", 6), "plain");
    EXPECT_EQ(display(""), "");
    char out[8] = "junk";
    emoji_display(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");

    EXPECT_EQ(display("a" + k_smile + "b" + k_smile), "a" + glyph(0) + "b" + glyph(0));
    ASSERT_EQ(g_emoji_sprites.size(), 1u);
    const EmojiSprite& s = g_emoji_sprites[0];
    EXPECT_EQ(s.sequence, k_smile);
    EXPECT_TRUE(s.ready);
    EXPECT_EQ(s.height, 12);
    EXPECT_EQ(s.rgba.size(), size_t(s.width) * 12 * 4);
    EXPECT_EQ(s.atlas_rect, -1);
    EXPECT_EQ(g_emoji_sprite_bytes, s.rgba.size());
    EXPECT_TRUE(g_emoji_atlas_dirty);
    g_emoji_atlas_dirty = false;
    EXPECT_EQ(display(k_star + k_smile), glyph(1) + glyph(0));
    EXPECT_EQ(g_emoji_sprites.size(), 2u);
    EXPECT_EQ(display(k_star), glyph(1));
    EXPECT_TRUE(g_emoji_atlas_dirty) << "only the frame that added a sprite";

    // Conversion off below one pixel: raw text, nothing made.
    g_emoji_px = 0;
    EXPECT_EQ(display(k_thumbs), k_thumbs);
    EXPECT_EQ(g_emoji_sprites.size(), 2u);

    // A render that fails is remembered and never tried again; the sequence stays raw.
    g_emoji_px = 5000;
    EXPECT_EQ(display(k_thumbs + k_thumbs), k_thumbs + k_thumbs);
    ASSERT_EQ(g_emoji_sprites.size(), 3u);
    EXPECT_FALSE(g_emoji_sprites[2].ready);
    g_emoji_px = 12;
    EXPECT_EQ(display(k_thumbs), k_thumbs);
    EXPECT_EQ(g_emoji_sprites.size(), 3u);
}

TEST_F(EmojiDisplay, CutsFallOnWholeCharacters)
{
    // Raw text and raw emoji are cut before a character that does not fit whole.
    EXPECT_EQ(display("ab\xC3\xA9", 4), "ab");
    EXPECT_EQ(display("ab\xC3\xA9", 5), "ab\xC3\xA9");
    g_emoji_px = 0;
    EXPECT_EQ(display("a" + k_smile, 4), "a");
    g_emoji_px = 12;
    // A glyph that would reach the end of the buffer is left out.
    EXPECT_EQ(display("x" + k_smile, 4), "x");
    EXPECT_EQ(display("x" + k_smile, 5), "x" + glyph(0));
    EXPECT_EQ(display("x" + k_smile + "yz", 6), "x" + glyph(0) + "y");
}

TEST_F(EmojiDisplay, RestoreGivesBackTheTextOverEmojiTestsSequences)
{
    const std::vector<std::string> seqs = emoji_test_sequences();
    ASSERT_GT(seqs.size(), 4000u);
    size_t checked = 0;
    for (size_t i = 0; i < seqs.size(); i += 3) {
        const std::string text = "<" + seqs[i] + "> and " + seqs[i] + "!";
        const std::string shown = display(text);
        ASSERT_EQ(restore(shown), text) << seqs[i];
        checked++;
    }
    EXPECT_GT(checked, 1000u);
    EXPECT_EQ(g_emoji_sprites.size(), LAUNCHER_EMOJI_MAX_SPRITES) << "past the limit, emoji stay raw";
    // A private-use character past the sprites passes unchanged; so do cut sequences.
    const std::string beyond = glyph(int(g_emoji_sprites.size()));
    EXPECT_EQ(restore("a" + beyond + "b"), "a" + beyond + "b");
    EXPECT_EQ(restore("x\xEE\x80"), "x\xEE\x80");
    char out[LAUNCHER_EMOJI_RESTORE_BYTES];
    emoji_restore(nullptr, out);
    EXPECT_STREQ(out, "");
    // The output stops before a piece that would pass 1,023 bytes.
    const std::string many(1020, 'a');
    EXPECT_EQ(restore(many + glyph(0)), many);
    // Characters are copied whole: one that would pass the end is left out, not cut.
    const std::string fill(1021, 'a');
    for (const std::string c : {"\xC3\xA9\xC3\xA9", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80"})
        EXPECT_EQ(restore(fill + c), c.size() == 4 && c[0] == '\xC3' ? fill + "\xC3\xA9" : fill);
}

TEST_F(EmojiDisplay, LimitsLeaveNewEmojiRawAndKeepKnownOnes)
{
    // The count: 1,024 sprites, then new sequences stay raw.
    for (int i = 0; i < 676; i++)
        display(pair(i));
    for (int cp = 0x1F300; g_emoji_sprites.size() < LAUNCHER_EMOJI_MAX_SPRITES; cp++) {
        // U+1F300 onwards, one pictograph each.
        const char e[5] = {char(0xF0), char(0x80 | ((cp >> 12) & 0x3F)), char(0x80 | ((cp >> 6) & 0x3F)),
                           char(0x80 | (cp & 0x3F)), 0};
        const std::string want = glyph(int(g_emoji_sprites.size()));
        ASSERT_EQ(display(e), want);
        ASSERT_LT(cp, 0x1F64F);
    }
    const std::string rocket = "\xF0\x9F\x9A\x80";
    EXPECT_EQ(display(rocket), rocket);
    EXPECT_EQ(display(pair(0)), glyph(0));
    EXPECT_EQ(g_emoji_sprites.size(), LAUNCHER_EMOJI_MAX_SPRITES);

    // The bytes: a new sprite only while all of them hold at most 8 MiB - 1.
    launcher_emoji_reset();
    g_emoji_px = 400;
    int made = 0;
    while (g_emoji_sprite_bytes <= LAUNCHER_EMOJI_MAX_SPRITE_BYTES) {
        ASSERT_EQ(display(pair(made)), glyph(made));
        made++;
        ASSERT_LT(made, 200);
    }
    EXPECT_EQ(display(pair(made)), pair(made));
    EXPECT_EQ(g_emoji_sprites.size(), size_t(made));
    EXPECT_EQ(display(pair(1)), glyph(1));
}

TEST_F(EmojiDisplay, TheInputCallbackTurnsATypedEmojiIntoItsGlyph)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "hi %s there", k_smile.c_str());
    ImGuiInputTextCallbackData d{};
    d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    d.Buf = buf;
    d.BufSize = sizeof buf;
    d.BufTextLen = int(std::strlen(buf));
    d.CursorPos = 7; // after the emoji
    EXPECT_EQ(emoji_input_callback(&d), 0);
    EXPECT_EQ(std::string(buf), "hi " + glyph(0) + " there");
    EXPECT_EQ(d.BufTextLen, int(std::strlen(buf)));
    EXPECT_EQ(d.CursorPos, 6);
    EXPECT_EQ(d.SelectionStart, 6);
    EXPECT_EQ(d.SelectionEnd, 6);
    EXPECT_TRUE(d.BufDirty);

    // A cursor inside a joined sequence (after "man" and the joiner) stays inside the new text.
    std::snprintf(buf, sizeof buf, "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");
    d.BufTextLen = int(std::strlen(buf));
    d.CursorPos = 7;
    EXPECT_EQ(emoji_input_callback(&d), 0);
    EXPECT_EQ(d.BufTextLen, 3);
    EXPECT_EQ(d.CursorPos, 3);

    // Nothing to change, or another event: left alone.
    d.BufDirty = false;
    d.CursorPos = 2;
    EXPECT_EQ(emoji_input_callback(&d), 0);
    EXPECT_FALSE(d.BufDirty);
    EXPECT_EQ(d.CursorPos, 2);
    std::snprintf(buf, sizeof buf, "%s", k_star.c_str());
    d.BufTextLen = 3;
    d.EventFlag = ImGuiInputTextFlags_CallbackAlways;
    EXPECT_EQ(emoji_input_callback(&d), 0);
    EXPECT_EQ(std::string(buf), k_star);
}

// Characters above U+FFFF are held back from Dear ImGui by the window's filter and put in by the
// input's callback in the next frame: alone that frame's callback is the always-event; with other
// characters passed on in the same frame it is the edit, and the held ones go in before what was
// typed after them (a loaded machine hands a frame several typed characters at once).
TEST_F(EmojiDisplay, HeldCharactersGoInWhereTheyWereTyped)
{
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(64, 64);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    struct Case {
        std::vector<std::string> events; // text events of one frame
        std::string passed;              // what the filter passes on, all events together
        ImGuiInputTextFlags event;       // the callback Dear ImGui then gives
        std::string want;                // "hi " typed before
        int cursor;
    } cases[] = {
        {{k_smile}, "", ImGuiInputTextFlags_CallbackAlways, "hi " + glyph(0), 6},
        {{"!", k_smile}, "!", ImGuiInputTextFlags_CallbackEdit, "hi !" + glyph(0), 7},
        {{"!" + k_smile}, "!", ImGuiInputTextFlags_CallbackEdit, "hi !" + glyph(0), 7},
        {{k_smile + "ab"}, "ab", ImGuiInputTextFlags_CallbackEdit, "hi " + glyph(0) + "ab", 6},
        {{k_smile, "a"}, "a", ImGuiInputTextFlags_CallbackEdit, "hi " + glyph(0) + "a", 6},
    };
    for (const Case& c : cases) {
        ImGui::NewFrame();
        ImGui::EndFrame();
        std::string passed;
        for (const std::string& e : c.events) {
            char out[64];
            emoji_text_event_filter(e.c_str(), out, sizeof out);
            passed += out;
        }
        EXPECT_EQ(passed, c.passed);
        ImGui::NewFrame();
        char buf[256];
        std::snprintf(buf, sizeof buf, "hi %s", passed.c_str());
        ImGuiInputTextCallbackData d{};
        d.EventFlag = c.event;
        d.Buf = buf;
        d.BufSize = sizeof buf;
        d.BufTextLen = int(std::strlen(buf));
        d.CursorPos = d.BufTextLen;
        EXPECT_EQ(emoji_input_callback(&d), 0);
        EXPECT_EQ(std::string(buf), c.want) << c.passed;
        EXPECT_EQ(d.CursorPos, c.cursor) << c.passed;
        ImGui::EndFrame();
    }
    // Held characters keep one frame: a callback a frame later puts nothing in.
    ImGui::NewFrame();
    ImGui::EndFrame();
    char out[8];
    emoji_text_event_filter(k_thumbs.c_str(), out, sizeof out);
    for (int i = 0; i < 2; i++) {
        ImGui::NewFrame();
        ImGui::EndFrame();
    }
    ImGui::NewFrame();
    char buf[32] = "hi";
    ImGuiInputTextCallbackData d{};
    d.EventFlag = ImGuiInputTextFlags_CallbackAlways;
    d.Buf = buf;
    d.BufSize = sizeof buf;
    d.BufTextLen = 2;
    d.CursorPos = 2;
    emoji_input_callback(&d);
    EXPECT_STREQ(buf, "hi");
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
}
