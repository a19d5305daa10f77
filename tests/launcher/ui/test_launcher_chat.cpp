// The chat views, the player menu and the country flags in a Dear ImGui context without a
// window: the netplay table is the scripted fake, typing and clicks go in through ImGui's input
// queue, and what a frame drew is read from ImGui's own records (the log's content height, the
// items the mouse can hover in the menu).
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_theme.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/files.h"

namespace {

// The slot in KeysDown that the key map ties to Enter. SetUp() and enter_with() have to use the
// same one.
constexpr int k_enter_key = 13;
const std::string k_smile = "\xF0\x9F\x98\x80";

// Builds one chat message. The message id follows from the sequence number, so seq 4 gives
// "mid-4", and snprintf cuts text that is too long for its field.
SkiffLauncherCNetplayChatMessage line(const char* from, const char* account, const char* text, int seq,
                                      bool self = false, bool system = false)
{
    SkiffLauncherCNetplayChatMessage m{};
    std::snprintf(m.from, sizeof m.from, "%s", from);
    std::snprintf(m.from_account, sizeof m.from_account, "%s", account);
    std::snprintf(m.mid, sizeof m.mid, "mid-%d", seq);
    std::snprintf(m.text, sizeof m.text, "%s", text);
    m.seq = seq;
    m.is_self = self;
    m.system = system;
    return m;
}

class ChatUi : public ::testing::Test {
protected:
    ImGuiContext* ctx = nullptr;
    LauncherModel model{};
    LauncherTheme theme{};
    FakeNetplay np;
    ScratchDir dir;
    // The input buffer, the last sequence seen and the focus request belong to the caller of the
    // panel and live across frames, so a test can both set them and read what a draw made of them.
    char input[256] = {};
    uint32_t seen = 0;
    bool refocus = false;

    void SetUp() override
    {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither loads nor saves window settings, so no run depends on
        // an earlier one.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.KeyMap[ImGuiKey_Enter] = k_enter_key;
        io.Fonts->AddFontDefault();
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        // Called for its effect of building the font atlas, which NewFrame() requires and a
        // renderer would normally bring about. The pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        launcher_theme_by_name(&theme, "ps");
        // The emoji sprites are global, so they are dropped both before and after each test. The
        // flag test counts them and relies on starting from none.
        launcher_emoji_reset();
        g_emoji_px = 13;
        model.netplay = &np.table;
        model.netplay_enabled = true;
        model.netplay_mode = 2;
        // Loads the moderation list from this test's own directory.
        skiff_moderation_load(dir.path().c_str());
    }
    void TearDown() override
    {
        ImGui::DestroyContext(ctx);
        launcher_emoji_reset();
        g_emoji_px = -1;
    }

    // Runs one complete ImGui frame with body inside a window that fills the display. The time
    // step is set by hand because no platform backend supplies one.
    void frame(const std::function<void()>& body)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::Render();
    }
    // Draws the lobby or the server chat for the given number of frames. Both variants share
    // input, seen and refocus.
    void panel(bool server = false, int frames = 1)
    {
        for (int i = 0; i < frames; i++)
            frame([&] {
                if (server)
                    draw_chat_panel(&model, theme, launcher_chat_server_io(&np.table), "server_chat", "SERVER CHAT",
                                    "Everyone online sees this.", "Message everyone…",
                                    "Server chat is not available right now.", input, &seen, &refocus);
                else
                    draw_chat_panel(&model, theme, launcher_chat_lobby_io(&np.table), "lobby_chat", "CHAT",
                                    "Say hello — everyone in the room sees this.", "Message the lobby…",
                                    "Chat is not available in this room.", input, &seen, &refocus);
            });
    }
    // Focuses the input holding text (the display form the edit callback leaves) and presses
    // Enter. Dear ImGui 1.86 drops typed private-use characters, so the glyphs go in this way.
    void enter_with(const std::string& text)
    {
        frame([] { ImGui::ClearActiveID(); }); // an active input keeps its own copy of the text
        std::snprintf(input, sizeof input, "%s", text.c_str());
        refocus = true;
        // The focus request needs a frame to be made and another to take hold, and Enter counts
        // only once the input is active.
        panel(false, 2);
        ImGui::GetIO().KeysDown[k_enter_key] = true;
        panel();
        // ImGui reacts to the change from up to down, so the key is released and another frame
        // drawn. Otherwise the next call's Enter would look like a key still held.
        ImGui::GetIO().KeysDown[k_enter_key] = false;
        panel();
    }
    float log_height()
    {
        for (ImGuiWindow* w : ctx->Windows)
            if (std::strstr(w->Name, "##chat_log"))
                return w->ContentSize.y;
        ADD_FAILURE() << "no chat log";
        return -1;
    }
    size_t sends() const
    {
        // Counts the recorded calls that start with "chat_send(", so a refused send is counted as
        // well.
        return size_t(std::count_if(np.calls.begin(), np.calls.end(),
                                    [](const std::string& c) { return c.rfind("chat_send(", 0) == 0; }));
    }
};

} // namespace

TEST_F(ChatUi, SendTrimsSpacesRestoresEmojiAndReportsFailures)
{
    enter_with("     ");
    EXPECT_EQ(sends(), 0u) << "only spaces: nothing is sent";
    char shown[64];
    // Typed emoji sit in the input in their display form, so the text is converted first. The call
    // checked below must carry the original bytes again.
    emoji_display("  hi\tthere \xF0\x9F\x98\x80  ", shown, sizeof shown);
    enter_with(shown);
    ASSERT_EQ(sends(), 1u);
    // The two spaces at either end are gone while the tab in the middle stays.
    EXPECT_EQ(np.calls.back(), "chat_send(hi\tthere " + k_smile + ")") << "only spaces are trimmed";
    EXPECT_STREQ(input, "");
    panel(); // the focus request of the frame after Enter takes hold
    EXPECT_NE(ctx->ActiveId, 0u) << "the input keeps the focus after sending";
    EXPECT_EQ(ctx->ActiveId, ctx->InputTextState.ID);

    // A non-zero answer from the fake stands for a refused send. The text then stays in the input
    // with its trailing space, so the player can try again, and the panel's unavailable text
    // becomes the status.
    np.ints["chat_send"] = 1;
    enter_with("refused ");
    EXPECT_EQ(sends(), 2u);
    EXPECT_EQ(np.calls.back(), "chat_send(refused)");
    EXPECT_STREQ(input, "refused ");
    EXPECT_STREQ(model.lobby_status, "Chat is not available in this room.");
}

TEST_F(ChatUi, IgnoredPlayersVanishFromBothChatsWhileTheLogStillScrolls)
{
    // Bob wrote two of the four lines. The system line mentions him only in its text and carries
    // no account.
    np.chat = {line("Bob", "acct-bob", "hello there", 1), line("Me", "acct-me", "hi Bob", 2, true),
               line("", "", "Bob joined the room", 3, false, true), line("Bob", "acct-bob", "again", 4)};
    np.server_chat = np.chat;
    panel(false, 2);
    const float lobby_all = log_height();
    EXPECT_EQ(seen, 4u);
    panel(true, 2);
    const float server_all = log_height();

    skiff_moderation_set("acct-bob", "Bob", 1);
    panel(false, 2);
    const float lobby_ignored = log_height();
    // The height of the log stands in for the lines shown, so hiding Bob's lines must make it
    // smaller.
    EXPECT_LT(lobby_ignored, lobby_all);
    panel(true, 2);
    EXPECT_LT(log_height(), server_all);

    // A new line of the ignored player is not shown, but the log still follows it.
    np.chat.push_back(line("Bob", "acct-bob", "are you there?", 9));
    panel(false, 2);
    // The sequence goes on to 9 although the line is hidden. The equal height below shows that
    // nothing was drawn for it.
    EXPECT_EQ(seen, 9u);
    EXPECT_EQ(log_height(), lobby_ignored);
    // Own lines stay even when the own account is on the list.
    skiff_moderation_set("acct-me", "Me", 2);
    panel(false, 2);
    EXPECT_EQ(log_height(), lobby_ignored);
    // No lines: the empty text, and the sequence back to 0.
    np.chat.clear();
    panel(false, 2);
    EXPECT_EQ(seen, 0u);
}


class PlayerMenu : public ChatUi {
protected:
    // Passed to the menu anew in each frame, so a test can change one of them between frames and
    // see the menu follow.
    std::string account = "acct-bob", name = "Bob " + k_smile, mid = "mid-7";
    const ImVec2 name_pos = ImVec2(100, 100);

    // The button stands for a player's name in the chat, and the menu call comes straight after
    // it. A right click on the button is what opens the menu.
    void menu_frame()
    {
        frame([&] {
            ImGui::SetCursorScreenPos(name_pos);
            ImGui::Button("Bob##name", ImVec2(80, 20));
            np_player_menu(&model, theme, account.c_str(), name.c_str(), mid.c_str());
        });
    }
    // Draws one frame with the mouse at the given point. Every button is released first, so a call
    // without a button only moves the mouse.
    void mouse(ImVec2 at, int button = -1, bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        for (bool& b : io.MouseDown)
            b = false;
        if (button >= 0)
            io.MouseDown[button] = down;
        menu_frame();
    }
    // Hover, press and release each get a frame of their own, because ImGui detects a click from
    // changes between frames. The last move takes the mouse off the name and the menu.
    void click(ImVec2 at, int button)
    {
        mouse(at);
        mouse(at, button, true);
        mouse(at, button, false);
        mouse(ImVec2(700, 500));
    }
    bool open() const { return ctx->OpenPopupStack.Size > 0; }
    // The rows of the open menu the mouse can hover, as their centre points top to bottom.
    std::vector<ImVec2> items()
    {
        std::vector<ImVec2> out;
        if (!open() || !ctx->OpenPopupStack[0].Window)
            return out;
        const ImGuiWindow* w = ctx->OpenPopupStack[0].Window;
        // Position and size are copied before the scan, because every step of it draws a new
        // frame.
        const ImVec2 p = w->Pos, s = w->Size;
        ImGuiID last = 0;
        float first_y = 0;
        for (float y = p.y + 1; y < p.y + s.y - 1; y += 1) {
            mouse(ImVec2(p.x + s.x / 2, y));
            const ImGuiID id = ctx->HoveredId;
            if (id != last) {
                if (last)
                    out.push_back(ImVec2(p.x + s.x / 2, (first_y + y - 1) / 2));
                first_y = y;
                last = id;
            }
        }
        // A row that reaches the last scanned pixel sees no further change of item, so it is added
        // here.
        if (last)
            out.push_back(ImVec2(p.x + s.x / 2, (first_y + p.y + s.y - 2) / 2));
        return out;
    }
    void open_menu()
    {
        click(ImVec2(name_pos.x + 10, name_pos.y + 10), 1);
        ASSERT_TRUE(open());
    }
    void close_menu()
    {
        // A left click on an empty part of the page, outside the menu, closes it.
        click(ImVec2(700, 500), 0);
        ASSERT_FALSE(open());
    }
};

TEST_F(PlayerMenu, OnlineOnlyWithItsItemsAndTheirEffects)
{
    model.netplay_mode = 1;
    // The same right click that opens the menu online, so only the mode can be what keeps it shut.
    click(ImVec2(name_pos.x + 10, name_pos.y + 10), 1);
    EXPECT_FALSE(open()) << "no menu on a LAN view";
    model.netplay_mode = 2;

    open_menu();
    std::vector<ImVec2> rows = items();
    ASSERT_EQ(rows.size(), 4u) << "Ignore, Block, Report, Moderation list";
    click(rows[0], 0);
    EXPECT_EQ(skiff_moderation_level("acct-bob"), 1);
    char label[64];
    // Null pointers with a size of 0 leave out the fields the test does not need.
    ASSERT_EQ(skiff_moderation_get(0, nullptr, 0, label, sizeof label, nullptr), 1);
    EXPECT_EQ(label, "Bob " + k_smile) << "the raw name is the label";

    open_menu();
    rows = items();
    ASSERT_EQ(rows.size(), 4u);
    click(rows[1], 0);
    // Block takes the player from level 1 straight to 2, so no unignore is needed in between.
    EXPECT_EQ(skiff_moderation_level("acct-bob"), 2);

    // Blocked: Ignore is disabled, Block unblocks.
    open_menu();
    rows = items();
    ASSERT_EQ(rows.size(), 4u);
    // A click on the disabled row must change nothing, so the level stays at 2 and is not lowered
    // to 1.
    click(rows[0], 0);
    EXPECT_EQ(skiff_moderation_level("acct-bob"), 2);
    close_menu();
    open_menu();
    rows = items();
    click(rows[2], 0);
    EXPECT_EQ(model.report_open, true);
    EXPECT_STREQ(model.report_message_id, "mid-7");
    EXPECT_STREQ(model.report_player, ("Bob " + k_smile).c_str());
    // Opening a report leaves the block in place.
    EXPECT_EQ(skiff_moderation_level("acct-bob"), 2);
    open_menu();
    rows = items();
    click(rows[3], 0);
    EXPECT_TRUE(model.moderation_list_open);
    open_menu();
    rows = items();
    click(rows[1], 0);
    EXPECT_EQ(skiff_moderation_level("acct-bob"), 0);

    // Without a message id, or without the report slot, no Report item.
    mid.clear();
    open_menu();
    EXPECT_EQ(items().size(), 3u);
    close_menu();
    mid = "mid-8";
    // The message id is set again, so this time only the empty slot can remove the Report item.
    np.table.chat_report = nullptr;
    open_menu();
    EXPECT_EQ(items().size(), 3u);
    close_menu();

    // A signed-out player: only the two lines, nothing to choose.
    account.clear();
    open_menu();
    // The menu does open for an empty account, but it holds nothing the mouse can hover. Its
    // height shows that the two lines of text are there.
    EXPECT_EQ(items().size(), 0u);
    EXPECT_GT(ctx->OpenPopupStack[0].Window->Size.y, 2 * ImGui::GetTextLineHeight());
    EXPECT_EQ(skiff_moderation_count(), 0);
}

TEST_F(ChatUi, CountryFlagsInAnyCaseAndNothingForBadCodes)
{
    struct Case {
        const char* code;
        bool drawn;
    } cases[] = {{"us", true}, {"Us", true}, {"US", true}, {"USA", true}, {"U", false},
                 {"1S", false}, {"U1", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        float moved = 0;
        frame([&] {
            const float x = ImGui::GetCursorPosX(), y = ImGui::GetCursorPosY();
            np_draw_country_flag(theme, c.code);
            // Adds the cursor's shift in x and in y, so a drawn flag shows up whichever way the
            // cursor moves. Zero means nothing was laid out.
            moved = ImGui::GetCursorPosX() - x + ImGui::GetCursorPosY() - y;
        });
        EXPECT_EQ(moved != 0, c.drawn) << (c.code ? c.code : "null");
    }
    // Four of the codes drew a flag, and one sprite for them all means the letters are brought to
    // one case before the lookup.
    ASSERT_EQ(g_emoji_sprites.size(), 1u) << "one flag sprite for every spelling";
    EXPECT_EQ(g_emoji_sprites[0].sequence, "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8");
}
