// The two-device bindings file: the loader's rules as a table, the file byte for byte and read
// back by an independent line reader, a cleared binding that stays cleared, labels, and the
// pad layout's store file beside it.
#include "tests/launcher/core/binds_fixture.h"

#include <filesystem>

#include "launcher/core/launcher_n64_binds.h"

namespace {

// Exercises bindings that are kept per device (0 keyboard, 1 pad), input and slot (0 or 1), each a
// pair of kind and value. Init starts from the defaults and lays the file's lines over them, get
// reads one slot, and set and reset also write the whole file, so a test calls init again to see
// what was really saved. The last test covers a separate store file for the pad, with its own
// functions and names.
class N64BindsTest : public LauncherModelTest {
protected:
    std::pair<int32_t, int32_t> get(uint32_t device, uint32_t input, uint32_t index)
    {
        // 99 is expected by no case, so a get that left its outputs unwritten would fail the
        // comparison, even for an index out of range.
        int32_t kind = 99, value = 99;
        skf_n64_binds_get(path_.c_str(), device, input, index, &kind, &value);
        return {kind, value};
    }
    // dir_ belongs to the base class, so it is ready when this member is initialised.
    const std::string path_ = (dir_ / "input.cfg").string();
};

using KV = std::pair<int32_t, int32_t>;

TEST_F(N64BindsTest, LoadingRules)
{
    // A line that is rejected leaves the default in place, which is why so many cases expect key
    // 27. Order matters as well: a line for slot 0 empties slot 1, so key 5 in slot 1 is lost when
    // the slot 0 line follows and survives when it comes first. The slot is read as a number, so
    // "01" means 1.
    const struct {
        const char* file;
        uint32_t device, input, index;
        KV want;
    } cases[] = {
        {"", 0, 0, 0, {1, 27}},                                 // defaults: X on A
        {"", 0, 2, 1, {1, 44}},                                 // Z's second key Space
        {"", 1, 2, 0, {3, 4}},                                  // either trigger holds Z
        {"", 1, 2, 1, {3, 5}},
        {"", 1, 10, 0, {4, 3}},                                 // C_UP right stick up
        {"kb.A.1=key:5\nkb.A.0=key:6\n", 0, 0, 1, {0, -1}},     // index 0 clears the second slot
        {"kb.A.0=key:6\nkb.A.1=key:5\n", 0, 0, 1, {1, 5}},      // binding the second slot
        {"kb.a.0=key:6\n", 0, 0, 0, {1, 27}},                   // input names are upper case
        {"kb.A.2=key:6\n", 0, 0, 0, {1, 27}},                   // index 2
        {"pad.A.0=axis:3\n", 1, 0, 0, {2, 0}},                  // "axis" is no kind
        {" kb.A.0=key:6\n", 0, 0, 0, {1, 27}},                  // leading blanks are not skipped
        {"kb.A.0=none\n", 0, 0, 0, {0, -1}},                    // kind 0
        {"kb.Z.0=none\n", 0, 2, 1, {0, -1}},
        {"pad.Z.1=joyaxis-:7\n", 1, 2, 1, {7, 7}},
        {"pad.START.0=joybtn:12\r\n", 1, 3, 0, {5, 12}},
        {"kb.A.0=key:\n", 0, 0, 0, {1, 27}},                    // no number
        {"kb.A.0=key:6x\n", 0, 0, 0, {1, 27}},
        {"kb.A.0=key:99999999999\n", 0, 0, 0, {1, 27}},         // beyond 32 bits
        {"kb.A.0=Key:6\n", 0, 0, 0, {1, 27}},
        {"kbA.0=key:6\n", 0, 0, 0, {1, 27}},                    // one dot
        {"joy.A.0=key:6\n", 0, 0, 0, {1, 27}},
        {"#kb.A.0=key:6\n", 0, 0, 0, {1, 27}},
        {"kb.A.0=key:-3\n", 0, 0, 0, {1, -3}},
        {"kb.A.01=key:6\n", 0, 0, 1, {1, 6}},
    };
    for (const auto& c : cases) {
        // All cases share one path. Removing the file makes the empty string mean "no file", and
        // init must also drop what the previous case loaded.
        std::filesystem::remove(path_);
        if (*c.file)
            write_file(path_, std::string(c.file));
        // The result tells whether a file was there, not whether its lines were accepted: a file
        // holding one rejected line still gives 1.
        EXPECT_EQ(skf_n64_binds_init(path_.c_str()), *c.file ? 1 : 0) << c.file;
        EXPECT_EQ(get(c.device, c.input, c.index), c.want) << c.file;
    }
    std::filesystem::remove(path_);
    skf_n64_binds_init(path_.c_str());
    EXPECT_FALSE(std::filesystem::exists(path_)) << "loading never writes";
    // A device, input or slot out of range reads as an empty binding, kind 0 with value -1.
    EXPECT_EQ(get(2, 0, 0), KV(0, -1));
    EXPECT_EQ(get(0, 18, 0), KV(0, -1));
    EXPECT_EQ(get(0, 0, 2), KV(0, -1));
}

TEST_F(N64BindsTest, TheFileWholeAndReadBack)
{
    // There is no file yet, so the first set writes out all the defaults together with its own
    // change.
    skf_n64_binds_init(path_.c_str());
    skf_n64_binds_set(path_.c_str(), 0, 0, 1, 1, 44);  // Space as A's second key
    skf_n64_binds_set(path_.c_str(), 1, 17, 0, 4, 0);  // a negative axis
    skf_n64_binds_set(path_.c_str(), 0, 18, 0, 1, 5);  // out of range
    skf_n64_binds_set(path_.c_str(), 2, 0, 0, 1, 5);
    const std::string text = read_file_text(path_);
    // "kb.B.0" is followed directly by "kb.Z.0": an empty second slot gets no line. Slot 0 is
    // written before slot 1 because loading it empties slot 1, so the other order would lose every
    // second binding.
    const std::string head = "# Quillmark input bindings - managed by the launcher's\n"
                             "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                             "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                             "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n"
                             "kb.A.0=key:27\nkb.A.1=key:44\nkb.B.0=key:29\nkb.Z.0=key:225\nkb.Z.1=key:44\n"
                             "kb.START.0=key:40\nkb.START.1=key:88\nkb.DPAD_UP.0=key:82\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    EXPECT_NE(text.find("\npad.Z.0=axis+:4\npad.Z.1=axis+:5\n"), std::string::npos);
    EXPECT_NE(text.find("\npad.STICK_RIGHT.0=axis-:0\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << "no empty lines";

    const nlohmann::json j = line_read({path_});
    ASSERT_EQ(j.size(), 1u);
    // Two devices with 18 inputs give the 36. The four are the keyboard's A, Z and START and the
    // pad's Z.
    EXPECT_EQ(j[0].size(), 40u) << "36 first bindings, four second ones";
    const char* const dev[2] = {"kb", "pad"};
    // Indexed by the kind number, so the order must match the numbers that get returns.
    const char* const kinds[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};
    for (uint32_t d = 0; d < 2; d++)
        for (uint32_t i = 0; i < SKF_N64_INPUTS; i++)
            for (uint32_t x = 0; x < 2; x++) {
                const std::string name = std::string(dev[d]) + "." + kN64InputKey[i] + "." + std::to_string(x);
                const KV b = get(d, i, x);
                if (!j[0].contains(name)) {
                    // Only an empty second slot may be missing from the file; a first slot must
                    // have its line even when it is empty.
                    EXPECT_TRUE(x == 1 && b.first == 0) << name;
                    continue;
                }
                const std::string want = b.first == 0 ? "none" : std::string(kinds[b.first]) + ":" + std::to_string(b.second);
                EXPECT_EQ(j[0][name], want) << name;
            }
}

TEST_F(N64BindsTest, AClearedBindingStaysClearedAndResetsRestore)
{
    skf_n64_binds_init(path_.c_str());
    // This needs a written "none". Loading starts from the defaults, so leaving the line out would
    // bring key 27 back.
    skf_n64_binds_set(path_.c_str(), 0, 0, 0, 0, -1); // clear A's key
    // This one needs no line: on loading, "kb.Z.0=key:225" empties the second slot, and nothing
    // fills it again.
    skf_n64_binds_set(path_.c_str(), 0, 2, 1, 0, -1); // clear Z's second key
    // Kind 9 is stored as an empty binding and its value 3 is dropped, so the slot reads as 0 and
    // -1 afterwards.
    skf_n64_binds_set(path_.c_str(), 1, 4, 0, 9, 3);  // an unknown kind
    EXPECT_NE(read_file_text(path_).find("\nkb.A.0=none\n"), std::string::npos);
    EXPECT_NE(read_file_text(path_).find("\npad.DPAD_UP.0=none\n"), std::string::npos);
    skf_n64_binds_init(path_.c_str());
    EXPECT_EQ(get(0, 0, 0), KV(0, -1)) << "cleared, not the default again";
    EXPECT_EQ(get(0, 2, 0), KV(1, 225));
    EXPECT_EQ(get(0, 2, 1), KV(0, -1));
    EXPECT_EQ(get(1, 4, 0), KV(0, -1));

    skf_n64_binds_reset_device(path_.c_str(), 0);
    // Device 2 does not exist, and resetting it must leave both real devices as they are.
    skf_n64_binds_reset_device(path_.c_str(), 2);
    // Loading again shows that the reset reached the file and not just the bindings in memory.
    skf_n64_binds_init(path_.c_str());
    EXPECT_EQ(get(0, 0, 0), KV(1, 27));
    EXPECT_EQ(get(0, 2, 1), KV(1, 44));
    EXPECT_EQ(get(1, 4, 0), KV(0, -1)) << "the other device keeps its change";
}

TEST_F(N64BindsTest, Labels)
{
    // A value past the named entries gets a general label for its kind: button 14 is "D-Pad Right"
    // but 15 is "Button", and axis 5 is "RT" but 6 is "Axis+". Kinds 5 to 7 show their bare
    // number, and kind 0 and unknown kinds show a dash.
    const struct {
        int32_t kind, value;
        const char* label;
    } cases[] = {{1, 27, "X"},          {1, 0, "Key 0"},          {1, 600, "Key 600"},      {2, 0, "A"},
                 {2, 14, "D-Pad Right"}, {2, 15, "Button"},        {2, -1, "Button"},        {3, 1, "L-Stick Down"},
                 {3, 5, "RT"},           {3, 6, "Axis+"},          {4, 1, "L-Stick Up"},     {4, 2, "R-Stick Left"},
                 {4, -1, "Axis-"},       {5, 3, "Btn 3"},          {6, 2, "Axis 2+"},        {7, 2, "Axis 2-"},
                 {0, -1, "\xE2\x80\x94"}, {8, 1, "\xE2\x80\x94"}};
    for (const auto& c : cases) {
        char buf[32];
        skf_n64_binds_label(c.kind, c.value, buf, sizeof buf);
        EXPECT_STREQ(buf, c.label) << c.kind << " " << c.value;
    }
    // Four bytes hold three characters and the terminator, so the label is cut to "D-P". A size of
    // 0 or a null buffer then writes nothing.
    char small[4] = "abc";
    skf_n64_binds_label(2, 11, small, sizeof small);
    EXPECT_STREQ(small, "D-P");
    skf_n64_binds_label(2, 11, small, 0);
    skf_n64_binds_label(2, 11, nullptr, 8);
    EXPECT_STREQ(small, "D-P");
}

TEST_F(N64BindsTest, ThePadSpecsStoreFileBesideTheBindings)
{
    char store[256];
    const std::string cfg = (dir_ / "game" / "input.cfg").string();
    // Only the file name is exchanged and the directory is kept. With no bindings path the result
    // is the bare file name.
    skf_n64_pad_binds_path(cfg.c_str(), store, sizeof store);
    EXPECT_EQ(std::string(store), (dir_ / "game" / "input.ini").string());
    skf_n64_pad_binds_path(nullptr, store, sizeof store);
    EXPECT_STREQ(store, "input.ini");

    const std::string path = (dir_ / "input.ini").string();
    // Unlike the bindings loader, this init creates the file when there is none, and the checks
    // below read that first version.
    skf_n64_pad_binds_init(path.c_str());
    const std::string text = read_file_text(path);
    EXPECT_EQ(text.compare(0, 18, "; brantle input ma"), 0);
    EXPECT_NE(text.find("\n; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nz           = lefttrigger+\n"), std::string::npos) << "the store's z: the left trigger alone";
    EXPECT_NE(text.find("\nstick_right = leftx+\n"), std::string::npos);
    char label[32];
    // Input 10 is C_UP. "righty-" is the same direction that the bindings file holds as kind 4,
    // axis 3: up on the right stick is negative.
    skf_n64_pad_binds_source(path.c_str(), "", 10, label, sizeof label);
    EXPECT_STREQ(label, "righty-");
    EXPECT_EQ(skf_n64_pad_binds_deadzone(path.c_str(), "030000005e0400008e02000010010000"), 15);
    const nlohmann::json j = configparser_read({path});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["mapping"]["dpad_up"], "dpup");
    // One entry for each of the 18 inputs, with no second slots in this format.
    EXPECT_EQ(j[0]["mapping"].size(), 18u);
}

} // namespace
