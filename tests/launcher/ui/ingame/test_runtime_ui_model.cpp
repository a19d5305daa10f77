// The in-game menu's model driven as a host drives it: sections from the items, tables of
// input sequences with the cursor and values they leave, press-twice confirmation, text entry,
// status timers, and the standard item set with its creation failures (run under ASan and
// LeakSanitizer with the unit label).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/ui/ingame/runtime_ui.h"
#include "launcher/ui/ingame/runtime_ui_alloc.h"
#include "tests/launcher/ui/ingame/runtime_ui_host.h"

namespace {

// These numbers go to skiff_runtime_ui_handle_input unchanged, so MENU must stay 0 and OK must
// stay 6, in the order the menu itself uses. Swapping two names would make the tables below press
// other inputs than their rows say.
enum { MENU, BACK, UP, DOWN, LEFT, RIGHT, OK };

// The defaults describe a fresh press, so {OK} is enough for the common case, {OK, true} is a held
// button repeating, and {MENU, false, false} is a release. The order here is repeat, then pressed,
// while skiff_runtime_ui_handle_input takes pressed first.
struct Press {
    int action;
    bool repeat = false;
    bool pressed = true;
};

// Keeps together what a menu needs while it lives: the host its callbacks reach, the descriptor,
// and the items the descriptor points at. The destructor's body destroys the menu before these
// members go, which matters because destroying an open menu still calls the host.
struct Menu {
    MenuHost host;
    SkiffRuntimeUiDesc desc{};
    SkiffRuntimeUi* ui = nullptr;

    // The items are copied into items_ before the body runs, so desc.items points at storage that
    // lasts as long as the fixture and not at the caller's temporary vector.
    explicit Menu(const std::vector<SkiffRuntimeUiItem>& items) : items_(items)
    {
        host.fill(desc);
        desc.items = items_.data();
        desc.item_count = uint32_t(items_.size());
        ui = skiff_runtime_ui_create(&desc);
    }
    ~Menu() { skiff_runtime_ui_destroy(ui); }
    // Each input must be reported as taken. A closed menu takes only MENU, so a list has to start
    // with MENU unless the menu is already open.
    void press(std::vector<Press> presses)
    {
        for (const Press& p : presses)
            EXPECT_TRUE(skiff_runtime_ui_handle_input(ui, p.action, p.pressed, p.repeat));
    }
    // Lets the software renderer count the status line down, as frames drawn do.
    void draw(int frames)
    {
        // Sixteen pixels of four bytes make the row pitch of 64 passed below. The picture itself
        // is not looked at.
        std::vector<uint32_t> px(16 * 16);
        for (int i = 0; i < frames; ++i)
            skiff_runtime_ui_render_argb8888(ui, px.data(), 16, 16, 64);
    }

private:
    std::vector<SkiffRuntimeUiItem> items_;
};

TEST(RuntimeUiModel, SectionsInFirstAppearanceOrderWithUnnamedOnesUnderSettings)
{
    // Items of one section are deliberately not neighbours: "a" and "c" share Display with "b"
    // between them. An empty name and a null one both have to land in Settings, which takes its
    // place from "b", the first item without a name.
    Menu m({menu_item("a", "Display", 0), menu_item("b", "", 0), menu_item("c", "Display", 0),
            menu_item("d", "System", 0), menu_item("e", nullptr, 0)});
    ASSERT_NE(m.ui, nullptr);
    ASSERT_EQ(m.ui->section_count, 3u);
    EXPECT_STREQ(m.ui->section_names[0], "Display");
    EXPECT_STREQ(m.ui->section_names[1], "Settings");
    EXPECT_STREQ(m.ui->section_names[2], "System");
    // The nullptr fills out the last row and is not compared, since System has one item and the
    // loop below stops at n.
    const char* expected[3][2] = {{"a", "c"}, {"b", "e"}, {"d", nullptr}};
    for (uint32_t s = 0; s < 3; ++s) {
        uint32_t n = skiff_runtime_ui_section_item_count(m.ui, s);
        EXPECT_EQ(n, s == 2 ? 1u : 2u);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_STREQ(skiff_runtime_ui_section_item(m.ui, s, i)->id, expected[s][i]);
        // An index equal to the count is the first one out of range and gives null, so a caller
        // may probe one past the end.
        EXPECT_EQ(skiff_runtime_ui_section_item(m.ui, s, n), nullptr);
    }
    // Three sections have the indices 0 to 2, so 3 is the first invalid one: it counts as empty
    // and has no items.
    EXPECT_EQ(skiff_runtime_ui_section_item_count(m.ui, 3), 0u);
    EXPECT_EQ(skiff_runtime_ui_section_item(m.ui, 3, 0), nullptr);
    EXPECT_FALSE(m.ui->open);
    // The values a menu starts with before skiff_runtime_ui_set_backdrop is called: a dim of
    // 150/255, about 0.59, behind a fully opaque panel.
    EXPECT_FLOAT_EQ(m.ui->backdrop_dim, 150.0f / 255.0f);
    EXPECT_FLOAT_EQ(m.ui->panel_opacity, 1.0f);

    // Creation refuses a descriptor that would give a menu without items: none at all, an empty
    // one, and one whose list has a count of zero.
    SkiffRuntimeUiDesc none{};
    EXPECT_EQ(skiff_runtime_ui_create(nullptr), nullptr);
    EXPECT_EQ(skiff_runtime_ui_create(&none), nullptr);
    none.items = m.desc.items; // a list with no count
    EXPECT_EQ(skiff_runtime_ui_create(&none), nullptr);
}

TEST(RuntimeUiModel, InputSequencesMoveTheCursorWithWrapAround)
{
    // One row holds the inputs and the state they must leave. section and item are the cursor's
    // positions in the section list and inside the entered section.
    struct Case {
        const char* name;
        std::vector<Press> presses;
        bool open, in_section;
        uint32_t section, item;
    };
    const Case cases[] = {
        {"menu opens on the section list", {{MENU}}, true, false, 0, 0},
        {"a held menu press does not open", {{MENU, true}}, false, false, 0, 0},
        {"a release does not open", {{MENU, false, false}}, false, false, 0, 0},
        {"up from the first section wraps to the last", {{MENU}, {UP}}, true, false, 2, 0},
        {"down past the last section wraps to the first", {{MENU}, {DOWN}, {DOWN}, {DOWN}}, true, false, 0, 0},
        {"confirm enters the section", {{MENU}, {DOWN}, {OK}}, true, true, 1, 0},
        {"a held confirm does not enter", {{MENU}, {OK, true}}, true, false, 0, 0},
        {"up from the first item wraps to the last", {{MENU}, {OK}, {UP}}, true, true, 0, 2},
        {"down from the last item wraps to the first", {{MENU}, {OK}, {UP}, {DOWN}}, true, true, 0, 0},
        {"held up still moves", {{MENU}, {OK}, {DOWN, true}, {DOWN, true}}, true, true, 0, 2},
        {"back leaves the section", {{MENU}, {DOWN}, {OK}, {BACK}}, true, false, 1, 0},
        {"back on the list closes", {{MENU}, {BACK}}, false, false, 0, 0},
        {"a held back does nothing", {{MENU}, {OK}, {BACK, true}}, true, true, 0, 0},
        {"menu closes from inside a section", {{MENU}, {OK}, {DOWN}, {MENU}}, false, false, 0, 1},
        {"reopening starts on the list", {{MENU}, {OK}, {DOWN}, {MENU}, {MENU}}, true, false, 0, 0},
        {"a one-item section keeps its cursor", {{MENU}, {UP}, {OK}, {DOWN}, {UP}}, true, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This gives section A the items a, c and d, B the item b and C the item e. Hence the
        // numbers in the table: going up from section 0 wraps to 2, going up from A's first item
        // wraps to 2, and C has nowhere else to move.
        Menu m({menu_item("a", "A", 3), menu_item("b", "B", 3), menu_item("c", "A", 3), menu_item("d", "A", 3),
                menu_item("e", "C", 3)});
        // The inputs are sent directly and not through Menu::press, which would also demand that
        // each one is reported as taken. The rows judge the state alone.
        for (const Press& p : c.presses)
            skiff_runtime_ui_handle_input(m.ui, p.action, p.pressed, p.repeat);
        EXPECT_EQ(m.ui->open, c.open);
        EXPECT_EQ(m.ui->in_section, c.in_section);
        EXPECT_EQ(m.ui->section, c.section);
        // While the section list shows, the item cursor is not part of what a row promises, so its
        // value in the table is ignored there. It is compared inside a section, and after closing,
        // where "menu closes from inside a section" expects the cursor still on item 1.
        if (c.in_section || !c.open) {
            EXPECT_EQ(m.ui->item, c.item);
        }
    }

    Menu m({menu_item("a", "A", 3)});
    EXPECT_FALSE(skiff_runtime_ui_handle_input(m.ui, DOWN, true, false)) << "closed, only menu is taken";
    EXPECT_TRUE(skiff_runtime_ui_handle_input(m.ui, MENU, true, false));
    EXPECT_TRUE(skiff_runtime_ui_handle_input(m.ui, LEFT, false, false)) << "open, every input is taken";
    m.press({{BACK}, {MENU}});
    skiff_runtime_ui_open(m.ui); // already open: the host is not told twice
    // MENU gives the first "open", BACK on the section list gives "closed" and the second MENU
    // gives the last "open". The inputs sent before them and the repeated skiff_runtime_ui_open
    // add nothing.
    EXPECT_EQ(m.host.calls, (std::vector<std::string>{"open", "closed", "open"}));
}

TEST(RuntimeUiModel, ValueChangesFromTheHandledInputs)
{
    static const int32_t k_values[] = {4, 8, 16};
    static const char* const k_labels[] = {"four", "eight", "sixteen"};
    // The third argument is the item's kind, followed by minimum, maximum and step. As the rows
    // show, kind 0 flips between 0 and 1, kind 1 moves by the step and stops at its bounds, and
    // kind 2 cycles through choices and wraps.
    SkiffRuntimeUiItem vol = menu_item("vol", "S", 1, 0, 100, 5);
    SkiffRuntimeUiItem coarse = menu_item("coarse", "S", 1, 1, 8, 0); // step 0 counts as 1
    // The choices are unevenly spaced, so a move has to go by position in the list: 16 is followed
    // by 4, and 4 going left gives 16.
    SkiffRuntimeUiItem pow = menu_item("pow", "S", 2, 4, 16);
    pow.choice_values = k_values;
    pow.choice_labels = k_labels;
    pow.choice_count = 3;
    // Without a list of choices, the values 1, 2 and 3 are the choices. A start beyond the maximum
    // behaves differently from a value off pow's list: 9 going right lands on 1.
    SkiffRuntimeUiItem mode = menu_item("mode", "S", 2, 1, 3); // count from the bounds
    SkiffRuntimeUiItem flag = menu_item("flag", "S", 0);
    // The expected status doubles as the verdict on the whole row: "Saved" also means one change
    // notice and 90 status frames, and an empty status means neither.
    struct Case {
        const SkiffRuntimeUiItem* item;
        int32_t start;
        Press press;
        int32_t after;
        const char* status;
        const char* host_switch = nullptr; // "disabled" or "failing"
    };
    // The vol rows work at the bounds: 95 + 5 reaches 100 exactly, 3 - 5 is held at 0, and at 100
    // a further step changes nothing, so nothing is saved. A held RIGHT still moves a range, while
    // a toggle ignores held input, or it would flicker for as long as the button is down.
    const Case cases[] = {
        {&vol, 100, {RIGHT}, 100, ""},
        {&vol, 95, {RIGHT}, 100, "Saved"},
        {&vol, 95, {RIGHT, true}, 100, "Saved"},
        {&vol, 3, {LEFT}, 0, "Saved"},
        {&vol, 50, {OK}, 55, "Saved"},
        {&coarse, 4, {RIGHT}, 5, "Saved"},
        {&pow, 16, {RIGHT}, 4, "Saved"},
        {&pow, 4, {LEFT}, 16, "Saved"},
        {&pow, 5, {RIGHT}, 8, "Saved"}, // a value off the list cycles from the first choice
        {&mode, 3, {RIGHT}, 1, "Saved"},
        {&mode, 1, {LEFT}, 3, "Saved"},
        {&mode, 9, {RIGHT}, 1, "Saved"},
        {&flag, 0, {OK}, 1, "Saved"},
        {&flag, 1, {RIGHT}, 0, "Saved"},
        {&flag, 0, {OK, true}, 0, ""},
        {&flag, 0, {LEFT, true}, 0, ""},
        {&vol, 50, {RIGHT}, 50, "", "disabled"},
        {&vol, 50, {RIGHT}, 50, "", "failing"},
        {&flag, 0, {OK}, 0, "", "failing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item->id) + " from " + std::to_string(c.start));
        // Each row gets its own menu and host, so the change count starts from zero and no switch
        // from an earlier row lingers.
        Menu m({*c.item});
        // The value lives with the host and not in the menu, so it is planted there before the
        // first input and read back from there afterwards.
        m.host.values[c.item->id] = c.start;
        // A disabled item and a host that refuses the write must look the same from outside: the
        // value stays, no status appears and no change is announced.
        if (c.host_switch)
            (std::string(c.host_switch) == "disabled" ? m.host.disabled : m.host.failing).insert(c.item->id);
        m.press({{MENU}, {OK}, c.press});
        EXPECT_EQ(m.host.values[c.item->id], c.after);
        EXPECT_STREQ(m.ui->status_message, c.status);
        bool saved = std::string(c.status) == "Saved";
        EXPECT_EQ(m.ui->status_frames, saved ? 90 : 0);
        EXPECT_EQ(m.host.changed, saved ? 1 : 0);
    }

    // Without set_value, or while get_value fails, nothing is asked of the host.
    Menu m({vol});
    // Clearing the callback affects the menu created next and not m.ui, which took its callbacks
    // at creation and still writes through the host further down.
    m.desc.set_value = nullptr;
    SkiffRuntimeUi* bare = skiff_runtime_ui_create(&m.desc);
    m.host.values["vol"] = 10;
    skiff_runtime_ui_open(bare);
    skiff_runtime_ui_enter_section(bare, 0);
    skiff_runtime_ui_adjust_current(bare, 1, false, false);
    EXPECT_EQ(m.host.values["vol"], 10);
    skiff_runtime_ui_destroy(bare);
    // The bare menu shares this host and has recorded its own opening and closing there, so the
    // log is emptied before the calls of m.ui are judged.
    m.host.calls.clear();
    m.press({{MENU}, {OK}, {RIGHT}});
    m.host.values.erase("vol");
    m.press({{RIGHT}});
    // The first RIGHT reads 10 and writes 10 + 5. With the value erased, the second RIGHT has
    // nothing to start from and leaves no entry.
    EXPECT_EQ(m.host.calls, (std::vector<std::string>{"open", "set vol 15"}));
}

TEST(RuntimeUiModel, ActionsWithAPromptNeedTwoPressesWhileItShows)
{
    SkiffRuntimeUiStandardDesc sd{};
    MenuHost host;
    host.fill(sd.base);
    sd.features = 1u << 12 | 1u << 18; // "Resume game", "Quit game"
    SkiffRuntimeUi* ui = skiff_runtime_ui_create_standard(&sd);
    ASSERT_NE(ui, nullptr);
    // Sends a fresh press and ignores whether it was taken, as the checks here look at the host's
    // log and the status.
    auto press = [&](int a) { skiff_runtime_ui_handle_input(ui, a, true, false); };
    press(MENU);
    press(OK);
    press(DOWN); // "Quit game"
    press(OK);
    EXPECT_STREQ(ui->status_message, "Press again to quit");
    EXPECT_EQ(ui->status_frames, 180);
    // The one call so far is the "open" from the first press.
    EXPECT_TRUE(host.calls.size() == 1) << "the first press asks nothing of the host";
    skiff_runtime_ui_handle_input(ui, OK, true, true); // held: not a second press
    EXPECT_EQ(host.calls.size(), 1u);
    // With two items in the section, UP goes to "Resume game" and DOWN returns. Moving the cursor
    // must not drop the pending press, so the OK after it counts as the second.
    press(UP);
    press(DOWN); // away and back while the prompt shows
    press(OK);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1], "activate system.quit");
    EXPECT_STREQ(ui->status_message, "Done");
    EXPECT_EQ(ui->status_frames, 90);
    // Running the action uses up the pending press. Without this reset a single later press would
    // quit.
    EXPECT_EQ(ui->pending, nullptr);

    // Once the prompt has run out, the next press asks again.
    press(OK);
    EXPECT_STREQ(ui->status_message, "Press again to quit");
    // An 8 by 8 picture has 64 pixels and a pitch of 32 bytes. Each drawing takes one frame off
    // the status, so 180 drawings use up the prompt's 180 frames.
    std::vector<uint32_t> px(64);
    for (int i = 0; i < 180; ++i)
        skiff_runtime_ui_render_argb8888(ui, px.data(), 8, 8, 32);
    EXPECT_EQ(ui->status_frames, 0);
    // This press comes too late to confirm and so counts as a new first press: the log stays at
    // two entries, and the action is pending again for the next step.
    press(OK);
    EXPECT_EQ(host.calls.size(), 2u);
    // A host status in between drops the pending press; so does closing, with its prompt.
    skiff_runtime_ui_set_status(ui, "Slot 3");
    press(OK);
    EXPECT_EQ(host.calls.size(), 2u);
    skiff_runtime_ui_close(ui);
    EXPECT_STREQ(ui->status_message, "");
    EXPECT_EQ(ui->status_frames, 0);
    // An action without a prompt runs at once; a failing one shows nothing.
    press(MENU);
    press(OK);
    press(OK);
    EXPECT_EQ(host.calls.back(), "activate system.resume");
    EXPECT_STREQ(ui->status_message, "Done");
    host.failing.insert("system.resume");
    // The "Done" of the successful run is cleared first, otherwise the empty status below could
    // not show that a failing action leaves no message.
    skiff_runtime_ui_set_status(ui, nullptr);
    press(OK);
    EXPECT_STREQ(ui->status_message, "");
    skiff_runtime_ui_destroy(ui);
    EXPECT_EQ(host.calls.back(), "closed") << "destroying an open menu tells the host";
}

TEST(RuntimeUiModel, ConfirmCountsTheSecondPressOfTheSameItem)
{
    Menu m({menu_item("a", "S", 3), menu_item("b", "S", 3)});
    const SkiffRuntimeUiItem* a = &m.desc.items[0];
    const SkiffRuntimeUiItem* b = &m.desc.items[1];
    // Without a prompt of its own the item gets the standard sentence. A false return means the
    // caller must not act yet.
    EXPECT_FALSE(skiff_runtime_ui_confirm(m.ui, a, nullptr));
    EXPECT_STREQ(m.ui->status_message, "Press again to confirm");
    // A press on b while a is pending is the first press of b, not the second of a pair, and b's
    // prompt replaces a's.
    EXPECT_FALSE(skiff_runtime_ui_confirm(m.ui, b, "Sure?"));
    EXPECT_STREQ(m.ui->status_message, "Sure?");
    EXPECT_TRUE(skiff_runtime_ui_confirm(m.ui, b, "Sure?"));
    EXPECT_FALSE(skiff_runtime_ui_confirm(m.ui, b, "Sure?")) << "the pending press was used";
    // The call before has made b pending again. Setting the frames to zero stands for the prompt
    // running out, after which the same item has to be asked afresh.
    m.ui->status_frames = 0;
    EXPECT_FALSE(skiff_runtime_ui_confirm(m.ui, b, "Sure?")) << "the prompt ran out";
}

TEST(RuntimeUiModel, TextEntryStartsOnConfirmAndCommitsThroughTheHost)
{
    Menu m({menu_item("name", "S", 4), menu_item("other", "S", 4)});
    // Longer than the edit field on purpose: of the 200 characters the first 127 arrive in
    // edit_text, cut and not refused.
    m.host.texts["name"] = std::string(200, 'x');
    m.press({{MENU}, {OK}, {OK, true}});
    EXPECT_FALSE(m.ui->text_active) << "a held confirm starts nothing";
    m.press({{OK}});
    EXPECT_TRUE(skiff_runtime_ui_wants_text_input(m.ui));
    EXPECT_EQ(std::string(m.ui->edit_text), std::string(127, 'x'));
    // Committing writes through the host first; the "Saved" status and the change notice follow
    // from its success. The refused "Bob" further down adds no notice.
    EXPECT_TRUE(skiff_runtime_ui_commit_text(m.ui, &m.desc.items[0], "Ann"));
    EXPECT_EQ(m.host.texts["name"], "Ann");
    EXPECT_STREQ(m.ui->status_message, "Saved");
    EXPECT_EQ(m.host.changed, 1);
    char buf[8];
    skiff_runtime_ui_current_text(m.ui, &m.desc.items[0], buf, sizeof buf);
    EXPECT_STREQ(buf, "Ann");
    // The host has no text for the second item, so its get_text fails. The buffer still holds
    // "Ann" from the call before, which makes an untouched buffer show up as well.
    skiff_runtime_ui_current_text(m.ui, &m.desc.items[1], buf, sizeof buf);
    EXPECT_STREQ(buf, "") << "a failed get_text leaves nothing of what it wrote";
    m.host.failing.insert("name");
    EXPECT_FALSE(skiff_runtime_ui_commit_text(m.ui, &m.desc.items[0], "Bob"));
    EXPECT_EQ(m.host.changed, 1);
    // Text entry on the second item starts from an empty field, since its current text cannot be
    // read. Nothing of the first item's 127 characters may remain.
    m.press({{DOWN}, {OK}});
    EXPECT_STREQ(m.ui->edit_text, "");
    m.press({{MENU}});
    EXPECT_FALSE(m.ui->text_active) << "closing ends text entry";
    EXPECT_FALSE(skiff_runtime_ui_wants_text_input(m.ui));
}

TEST(RuntimeUiModel, StatusToastAndBackdropTexts)
{
    Menu m({menu_item("a", "S", 0)});
    // Of 60 characters the status keeps 47. A status set by the host shows for 180 frames, twice
    // as long as the menu's own "Saved" and "Done".
    skiff_runtime_ui_set_status(m.ui, std::string(60, 's').c_str());
    EXPECT_EQ(std::string(m.ui->status_message), std::string(47, 's'));
    EXPECT_EQ(m.ui->status_frames, 180);
    skiff_runtime_ui_open(m.ui);
    m.draw(3);
    EXPECT_EQ(m.ui->status_frames, 177) << "each drawn frame counts the status down";
    skiff_runtime_ui_set_status(m.ui, "");
    EXPECT_EQ(m.ui->status_frames, 0);

    EXPECT_FALSE(skiff_runtime_ui_toast_visible(m.ui));
    // The toast's two fields have separate limits: 100 characters of title are cut to 95 and 400
    // of text to 319.
    skiff_runtime_ui_set_toast(m.ui, std::string(100, 't').c_str(), std::string(400, 'b').c_str());
    EXPECT_EQ(std::string(m.ui->toast_title), std::string(95, 't'));
    EXPECT_EQ(std::string(m.ui->toast_text), std::string(319, 'b'));
    // A text without a title is enough to show the toast. Passing null for both is how it is taken
    // away.
    skiff_runtime_ui_set_toast(m.ui, nullptr, "x");
    EXPECT_TRUE(skiff_runtime_ui_toast_visible(m.ui));
    skiff_runtime_ui_set_toast(m.ui, nullptr, nullptr);
    EXPECT_FALSE(skiff_runtime_ui_toast_visible(m.ui));

    // Both values are held within 0 to 1, so 1.5 becomes 1 and -0.5 becomes 0. Exact comparison
    // works here because 0.25 and 0.75 have exact binary forms.
    skiff_runtime_ui_set_backdrop(m.ui, 1.5f, -0.5f);
    EXPECT_EQ(m.ui->backdrop_dim, 1.0f);
    EXPECT_EQ(m.ui->panel_opacity, 0.0f);
    skiff_runtime_ui_set_backdrop(m.ui, 0.25f, 0.75f);
    EXPECT_EQ(m.ui->backdrop_dim, 0.25f);
    EXPECT_EQ(m.ui->panel_opacity, 0.75f);
}

// Keeps the menu's order, so one comparison checks both which items exist and where they stand.
std::vector<std::string> ids_of(const SkiffRuntimeUi* ui)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < ui->item_count; ++i)
        out.push_back(ui->items[i].id);
    return out;
}

// Every standard feature and one extra item of the host's.
SkiffRuntimeUiStandardDesc every_feature(MenuHost& host)
{
    // Static because the returned descriptor keeps a pointer to it, which must stay valid after
    // the function returns.
    static const SkiffRuntimeUiItem extra = menu_item("host.extra", "Host", 0);
    SkiffRuntimeUiStandardDesc sd{};
    host.fill(sd.base);
    // Sets bits 0 to 21. These 22 bits give 23 standard items, so a bit number is not an index
    // into the menu: "Quit game" is bit 18 but stands at index 22.
    sd.features = (1u << 22) - 1;
    sd.extra_items = &extra;
    sd.extra_item_count = 1;
    return sd;
}

TEST(RuntimeUiModel, StandardItemsFollowTheFeatureMask)
{
    MenuHost host;
    SkiffRuntimeUiStandardDesc sd = every_feature(host);
    sd.view_mode_options = 6;
    // Becomes the upper bound of display.window_scale, which the row for index 1 below checks as
    // 5.
    sd.max_window_scale = 5;
    SkiffRuntimeUi* ui = skiff_runtime_ui_create_standard(&sd);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ids_of(ui),
              (std::vector<std::string>{
                  "display.fullscreen", "display.window_scale", "display.view_mode", "display.widescreen_hud",
                  "display.menu_dim", "display.menu_opacity", "graphics.integer_scale", "graphics.linear_filter",
                  "graphics.texture_filter", "graphics.fmv_filter", "graphics.resolution_scale",
                  "graphics.color_correction", "graphics.lcd_ghosting", "audio.enabled", "audio.volume",
                  "system.resume", "system.state_slot", "system.save_state", "system.load_state",
                  "system.pause_in_menu", "system.reset", "system.return_to_launcher", "system.quit",
                  "host.extra"}));
    // Four sections of standard items, then the one the host's extra item brings, last because
    // extra items follow the standard ones.
    ASSERT_EQ(ui->section_count, 5u);
    EXPECT_STREQ(ui->section_names[4], "Host");
    struct Bounds {
        uint32_t index;
        int kind, min, max, step;
    };
    // The first number is the position in the list of ids above: 1 is the window scale, 14 the
    // volume and 22 quitting. Inserting a standard item shifts the indices after it, here and in
    // the prompt checks below.
    const Bounds bounds[] = {{0, 2, 0, 2, 1},   {1, 1, 1, 5, 1},  {3, 0, 0, 1, 1},  {4, 1, 0, 100, 10},
                             {10, 1, 1, 8, 1},  {14, 1, 0, 100, 5}, {16, 1, 1, 10, 1}, {22, 3, 0, 0, 0}};
    for (const Bounds& b : bounds) {
        const SkiffRuntimeUiItem& it = ui->items[b.index];
        SCOPED_TRACE(it.id);
        EXPECT_EQ(it.kind, b.kind);
        EXPECT_EQ(it.min, b.min);
        EXPECT_EQ(it.max, b.max);
        EXPECT_EQ(it.step, b.step);
    }
    EXPECT_STREQ(ui->items[0].help, "Choose windowed or fullscreen output.");
    EXPECT_STREQ(ui->items[9].choice_labels[3], "Bicubic");
    // The prompts run parallel to the items under the same index. Resuming, at 15, has none and
    // therefore runs on the first press.
    EXPECT_STREQ(ui->prompts[21], "Press again for the launcher");
    EXPECT_STREQ(ui->prompts[22], "Press again to quit");
    EXPECT_EQ(ui->prompts[15], nullptr);
    skiff_runtime_ui_destroy(ui);

    struct Modes {
        uint32_t options;
        std::vector<int> values;
        std::vector<std::string> labels;
    };
    // A set bit offers the value of its number: 2 adds value 1, 4 adds value 2. Value 0 is offered
    // whatever the mask says, so a mask of 0 still leaves one choice. "Wide" is the label the
    // descriptor supplies for value 1.
    const Modes modes[] = {{0, {0}, {"Native"}},
                           {2, {0, 1}, {"Native", "Wide"}},
                           {4, {0, 2}, {"Native", "Adaptive"}},
                           {7, {0, 1, 2}, {"Native", "Wide", "Adaptive"}}};
    sd.features = 1u << 2;
    // The extra item's count stays at 1, so the null list alone has to be enough to leave it out,
    // as the single item checked below shows.
    sd.extra_items = nullptr;
    sd.view_mode_labels[1] = "Wide";
    for (const Modes& md : modes) {
        SCOPED_TRACE(md.options);
        sd.view_mode_options = md.options;
        ui = skiff_runtime_ui_create_standard(&sd);
        ASSERT_NE(ui, nullptr);
        ASSERT_EQ(ui->item_count, 1u);
        const SkiffRuntimeUiItem& it = ui->items[0];
        ASSERT_EQ(it.choice_count, md.values.size());
        for (size_t i = 0; i < md.values.size(); ++i) {
            EXPECT_EQ(it.choice_values[i], md.values[i]);
            EXPECT_EQ(it.choice_labels[i], md.labels[i]);
        }
        skiff_runtime_ui_destroy(ui);
    }

    sd.features = 0;
    EXPECT_EQ(skiff_runtime_ui_create_standard(&sd), nullptr) << "no item would exist";
    EXPECT_EQ(skiff_runtime_ui_create_standard(nullptr), nullptr);
}

TEST(RuntimeUiModel, EveryFailedAllocationFreesWhatCreationMade)
{
    MenuHost host;
    SkiffRuntimeUiStandardDesc sd = every_feature(host);
    int failures = 0;
    // Fails the first allocation, then the second, and so on, until creation gets through. Each
    // round must return null and release what the earlier allocations made, which LeakSanitizer
    // would otherwise report.
    for (int nth = 0;; ++nth) {
        rui_test_fail_allocation(nth);
        SkiffRuntimeUi* ui = skiff_runtime_ui_create_standard(&sd);
        // Switched off at once, so that no allocation after creation is made to fail.
        rui_test_fail_allocation(-1);
        if (ui) {
            // The 23 standard items and the host's one.
            EXPECT_EQ(ui->item_count, 24u);
            skiff_runtime_ui_destroy(ui);
            break;
        }
        ++failures;
        // Ends the test if creation keeps failing, since the loop has no other limit.
        ASSERT_LT(nth, 20);
    }
    EXPECT_EQ(failures, 6) << "items, prompts, two view-mode arrays, the menu and its sections";
    SkiffRuntimeUiItem one = menu_item("a", "S", 0);
    SkiffRuntimeUiDesc d{};
    d.items = &one;
    d.item_count = 1;
    // The plain creation copies no standard items, so two allocations are left to fail: the menu
    // and its sections.
    for (int nth = 0; nth < 2; ++nth) {
        rui_test_fail_allocation(nth);
        EXPECT_EQ(skiff_runtime_ui_create(&d), nullptr);
    }
    // The setting would otherwise carry over into whichever test runs next in this process.
    rui_test_fail_allocation(-1);
}

} // namespace
