// The gamepad mapping store: the file's sections byte for byte, the edge cases of reading,
// healing, naming and changing (as a table where they share a shape), whole multi-source
// lines kept, a file that cannot be read left alone, and what it writes read back by the
// runtime's own input.ini reader and by Python's configparser.
#include "tests/launcher/core/binds_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "launcher/core/launcher_pad_binds.h"
#include "launcher/core/launcher_psx_binds.h"
#include "runtime/ports/host_controllers.h"
#include "tests/support/child_process.h"

namespace {

// Exercises the gamepad mapping store, mostly through the PSX layout's calls. A test loads some
// text, changes it with set, remember, rename, reset or delete, and checks both the answers from
// memory and the file the store wrote. A device key such as this one selects that pad's own
// mapping section, and for a label an empty key means the global [mapping]. Stores outlive a
// single test, so load() takes a new path each time and the test that counts stores clears them
// first. One test also has the runtime's reader and configparser read the written file and agree
// with it.
const char k_guid[] = "030000005e0400008e02000010010000";
const char k_guid2[] = "03000000de280000ff11000001000000";

// The position here is the control number that label and set take: 0 is up, 5 circle, 6 cross, 16
// ls_up. Triggers stand without a sign, while one bound through set gets a sign, so both
// lefttrigger and lefttrigger+ occur in the tests.
const char* const k_defaults[24] = {"dpup", "dpdown", "dpleft", "dpright", "y", "b", "a", "x", "leftshoulder",
                                    "lefttrigger", "rightshoulder", "righttrigger", "leftstick", "rightstick", "start",
                                    "back", "lefty-", "lefty+", "leftx-", "leftx+", "righty-", "righty+", "rightx-",
                                    "rightx+"};

// The [mapping] lines as the store writes them.
std::string mapping_lines(const char* const sources[24])
{
    std::string out;
    char line[320];
    for (int i = 0; i < 24; i++) {
        // The name is padded to nine columns before the equals sign, as the store does for this
        // layout; the exact comparisons depend on it.
        std::snprintf(line, sizeof line, "%-9s = %s\n", kPsxKbKeyName[i], sources[i]);
        out += line;
    }
    return out;
}

class PadBindsTest : public LauncherModelTest {
protected:
    // A fresh file name per load, so the store always reads from disk.
    std::string load(const char* text)
    {
        // The counter goes up before use, so the names run input1.ini, input2.ini and so on. With
        // null text no file is made and init has to create it. A pointer taken earlier from
        // path_.c_str() must not be used after this assignment.
        path_ = (dir_ / ("input" + std::to_string(++n_) + ".ini")).string();
        if (text)
            write_file(path_, std::string(text));
        skf_psx_pad_binds_init(path_.c_str());
        // The text is read after init, so comparing it with the input shows whether loading
        // rewrote the file.
        return read_file_text(path_);
    }
    std::string label(const char* key, int control)
    {
        // Room for 31 characters and the terminator, which is where the label of the
        // 3,000-character case ends.
        char out[32];
        skf_psx_pad_binds_label(path_.c_str(), key, control, out, sizeof out);
        return out;
    }
    std::string path_;
    int n_ = 0;
};

TEST_F(PadBindsTest, ANewFileIsTheSeedAndTheDefaultMapping)
{
    const std::string text = load(nullptr);
    EXPECT_EQ(text, "; Corvane input mapping. PSX buttons are active when any listed\n"
                    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
                    "; [gamepads] lists previously used pads (guid = display name).\n"
                    "\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\n" +
                        mapping_lines(k_defaults) + "\n");
    EXPECT_NE(text.find("up        = dpup\n"), std::string::npos) << "padded to 9 columns";

    // The reported name carries line breaks and a section header. The store drops the CR and LF,
    // so the name stays on one line and cannot open a [mapping] section of its own.
    skf_psx_pad_binds_remember(path_.c_str(), k_guid, "Pad\r\n[mapping]\nup = a", 25);
    // Kind 1 is a button and code 1 is b, so cross on this device becomes b.
    skf_psx_pad_binds_set(path_.c_str(), k_guid, 6, 1, 1, 0);
    const std::string after = read_file_text(path_);
    // The rewrite puts [gamepads] first, then the global [mapping] with its defaults untouched,
    // then the device's section. The deadzone of 25 came from remember and survives the later set.
    const std::string device = std::string("[gamepads]\n") + k_guid + " = Pad[mapping]up = a\n\n[mapping]\n" +
                               mapping_lines(k_defaults) + "\n[mapping." + k_guid +
                               "]\ndeadzone  = 25\nname_custom = 0\n";
    EXPECT_NE(after.find(device), std::string::npos) << after;
    // Globally cross is a, so this line can only come from the device's section.
    EXPECT_NE(after.find("cross     = b\n"), std::string::npos);
    EXPECT_EQ(after.compare(0, 9, "; Corvane"), 0) << "the seed's lines are kept as user lines";
}

TEST_F(PadBindsTest, ReadingEdgeCases)
{
    const std::string head = "[controller]\nenabled = true\n";
    // Read in pieces of 255 bytes, the header names the device by the first 87 characters of
    // its key (the section name is cut to 95), which the map cuts to 39.
    const std::string long_key(39, 'k');
    const std::string long_header =
        head + "[mapping]\ncross = x\nls_up = lefty-\n[mapping." + std::string(300, 'k') + "]\ncross = b\n";
    // Rows that expect no rewrite include an ls_up line, because a file without stick lines counts
    // as the old format and is rewritten on load. The key column holds bare pointers, so long_key
    // has to outlive the table.
    const struct {
        const char* name;
        std::string file;
        const char* key; // device asked for ("" the global mapping)
        int control;
        const char* label;
        const char* written; // a line the rewrite must hold, or null
        bool rewritten;
    } cases[] = {
        {"None unbinds", head + "[mapping]\nup = None\n", "", 0, "(unbound)", "up        = none\n", true},
        {"Disabled in any case", head + "[mapping]\ncross = DISABLED\n", "", 6, "(unbound)", "cross     = none\n", true},
        {"an unbound device control is unbound", head + "[mapping]\nls_up = lefty-\n[mapping." + k_guid + "]\ncross = none\n",
         k_guid, 6, "(unbound)", nullptr, false},
        {"a multi-source line keeps its first source", head + "[mapping]\nup = dpup, leftx-\n", "", 0, "dpup",
         "up        = dpup\n", true},
        {"a header past 255 bytes opens its device's section", long_header, long_key.c_str(), 6, "b", nullptr, false},
        {"so its lines stay out of the section before", long_header, "", 6, "x", nullptr, false},
        {"device starts from the global mapping",
         head + "[mapping]\ncross = rightshoulder\nls_up = lefty-\n[mapping." + k_guid + "]\nup = a\n", k_guid, 6,
         "rightshoulder", nullptr, false},
        {"an unknown device reads the global mapping", head + "[mapping]\ncross = x\nls_up = lefty-\n", k_guid2, 6, "x",
         nullptr, false},
        {"old format: no stick lines", head + "[mapping]\ncross = x\n", "", 16, "lefty-", "ls_up     = lefty-\n", true},
        {"up/down heal", head + "[mapping]\nup = dpdown\ndown = dpdown\nls_up = lefty-\n", "", 0, "dpup",
         "up        = dpup\n", true},
        {"a control the store does not know", head + "[mapping]\nturbo = a\nls_up = lefty-\n", "", 0, "dpup", nullptr, false},
        {"3,000-character line read in pieces, its value cut (the label to its buffer)",
         head + "[mapping]\nup = " + std::string(3000, 'a') + "\nls_up = lefty-\n", "", 0,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", nullptr, false},
        {"CRLF", "[mapping]\r\ncross = x\r\nls_up = lefty-\r\n", "", 6, "x", nullptr, false},
    };
    for (const auto& c : cases) {
        const std::string before = c.file;
        const std::string after = load(before.c_str());
        EXPECT_EQ(label(c.key, c.control), c.label) << c.name;
        EXPECT_EQ(after != before, c.rewritten) << c.name << "\n" << after;
        if (c.written) {
            EXPECT_NE(after.find(c.written), std::string::npos) << c.name << "\n" << after;
        }
    }
}

TEST_F(PadBindsTest, NamesAndDevices)
{
    // The first two devices cover both orders: k_guid has its own name line before the [gamepads]
    // list and k_guid2 has it after. The third has neither a name line nor a listing.
    const std::string text = std::string("[mapping]\nls_up = lefty-\n") + "[mapping." + k_guid + "]\nname = Own Line\n" +
                             "[gamepads]\n" + k_guid + " = Listed\n" + k_guid2 + " = Second\n" + "[mapping." + k_guid2 +
                             "]\nname = Later Line\ndeadzone = 140\nname_custom = 1\n" + "[mapping.abcdefg]\n";
    load(text.c_str());
    // This pointer stays valid because load(), which reassigns path_, is not called again in the
    // test.
    const char* p = path_.c_str();
    char name[64], key[40];
    skf_psx_pad_binds_name(p, k_guid, name, sizeof name);
    EXPECT_STREQ(name, "Listed") << "the [gamepads] name wins when it comes after";
    skf_psx_pad_binds_name(p, k_guid2, name, sizeof name);
    EXPECT_STREQ(name, "Second") << "and when it comes first";
    // The 140 in the file is cut to the limit of 100, and a device without a map reads as the
    // default 10.
    EXPECT_EQ(skf_psx_pad_binds_deadzone(p, k_guid2), 100);
    EXPECT_EQ(skf_psx_pad_binds_deadzone(p, "unknown"), 10);
    EXPECT_EQ(skf_psx_pad_binds_name_is_custom(p, k_guid2), 1);
    EXPECT_EQ(skf_psx_pad_binds_name_is_custom(p, k_guid), 0);
    EXPECT_EQ(skf_psx_pad_binds_name_is_custom(p, "unknown"), 0);
    // Devices are listed in the order the file first names them, which puts abcdefg at index 2.
    // Index 3 is past the end and returns 0.
    ASSERT_EQ(skf_psx_pad_binds_known_count(p), 3);
    ASSERT_EQ(skf_psx_pad_binds_known_at(p, 2, key, sizeof key, name, sizeof name), 1);
    EXPECT_STREQ(key, "abcdefg");
    EXPECT_STREQ(name, "Controller") << "a key of seven characters";
    EXPECT_EQ(skf_psx_pad_binds_known_at(p, 3, key, sizeof key, name, sizeof name), 0);

    // A user's own name survives automatic reports; "Gamepad" is never stored, yet the file is written.
    skf_psx_pad_binds_remember(p, k_guid2, "Reported", -1);
    skf_psx_pad_binds_name(p, k_guid2, name, sizeof name);
    EXPECT_STREQ(name, "Second");
    // Added at the end of the file, the marker falls under the last managed section and is lost in
    // the rewrite. A comment above the managed sections is kept, as SetResetAndUserLines shows.
    write_file(path_, read_file_text(path_) + "# marker\n");
    skf_psx_pad_binds_remember(p, k_guid, "Gamepad", 30);
    EXPECT_EQ(read_file_text(path_).find("# marker"), std::string::npos) << "rewritten: a line of a managed section goes";
    skf_psx_pad_binds_name(p, k_guid, name, sizeof name);
    EXPECT_STREQ(name, "Listed");
    EXPECT_EQ(skf_psx_pad_binds_deadzone(p, k_guid), 30);

    // Fallback names of unnamed maps.
    skf_psx_pad_binds_save_profile(p, k_guid, "Gamepad", 0, -1);
    // An empty rename leaves the stored name alone, so the Gamepad from save_profile is still
    // there below.
    skf_psx_pad_binds_rename(p, k_guid, "");
    skf_psx_pad_binds_delete(p, k_guid2);
    const std::string before_delete = read_file_text(path_);
    skf_psx_pad_binds_delete(p, "nosuchdevice");
    EXPECT_EQ(read_file_text(path_), before_delete) << "delete without a map";
    skf_psx_pad_binds_name(p, k_guid, name, sizeof name);
    EXPECT_STREQ(name, "Gamepad") << "a profile stores any non-empty name";
    // The name call returned the stored text, but the listing replaces the placeholder Gamepad
    // with a name built from the last eight characters of the key, here 10010000.
    ASSERT_EQ(skf_psx_pad_binds_known_at(p, 0, key, sizeof key, name, sizeof name), 1);
    EXPECT_STREQ(key, k_guid);
    EXPECT_EQ(std::string(name), std::string("Controller \u2026") + (k_guid + 24)) << "the placeholder is not shown";
    // Delete drops the whole map and set then creates a new one, so no earlier deadzone carries
    // over.
    skf_psx_pad_binds_delete(p, k_guid);
    skf_psx_pad_binds_set(p, k_guid, 0, 1, 0, 0);
    EXPECT_EQ(skf_psx_pad_binds_deadzone(p, k_guid), 10) << "a new map has the default deadzone";

    // The seventeenth device finds no slot.
    for (int i = 0; i < 20; i++)
        skf_psx_pad_binds_remember(p, ("dev" + std::to_string(100 + i)).c_str(), "Pad", -1);
    // Two maps were left before the loop, abcdefg and k_guid, so fourteen of the twenty devices
    // fit: dev100 to dev113. dev114 would be the seventeenth.
    EXPECT_EQ(skf_psx_pad_binds_known_count(p), 16);
    EXPECT_EQ(read_file_text(path_).find("dev114"), std::string::npos);
}

TEST_F(PadBindsTest, SetResetAndUserLines)
{
    load("# user comment\n\n[controller]\nenabled = true\n\n[extra]\nkeep = 1\n[mapping]\nls_up = lefty-\n");
    const char* p = path_.c_str();
    // Kind 0 unbinds, 1 is a button and 2 is an axis whose direction picks the sign, so {9, 2, 4,
    // 1} is axis 4 upwards, lefttrigger+. An unknown axis such as 9 is labelled axis+, while an
    // unknown button such as 99 reads as unbound.
    const struct {
        int control, kind, code, direction;
        const char* source;
    } sets[] = {
        {0, 1, 11, 0, "dpup"}, {6, 1, 0, 0, "a"}, {9, 2, 4, 1, "lefttrigger+"}, {16, 2, 1, -1, "lefty-"},
        {4, 2, 9, 1, "axis+"}, {5, 0, 0, 0, "(unbound)"}, {7, 1, 99, 0, "(unbound)"},
    };
    for (const auto& s : sets) {
        skf_psx_pad_binds_set(p, k_guid, s.control, s.kind, s.code, s.direction);
        EXPECT_EQ(label(k_guid, s.control), s.source) << s.control;
    }
    // Control 24 is one past the last. An empty key gets no map of its own here, although label()
    // takes it to mean the global mapping.
    skf_psx_pad_binds_set(p, k_guid, 24, 1, 0, 0);
    skf_psx_pad_binds_set(p, "", 0, 1, 0, 0);
    const std::string text = read_file_text(path_);
    const std::string kept = "# user comment\n[controller]\nenabled = true\n[extra]\nkeep = 1\n[mapping]\n";
    EXPECT_EQ(text.substr(0, kept.size()), kept) << "user lines in order, blank lines among them gone";
    // Unbinding has to be written out as none: a device takes the global value for a control its
    // section does not list, so a left-out line would bring b back.
    EXPECT_NE(text.find("circle    = none\n"), std::string::npos);
    EXPECT_EQ(skf_psx_pad_binds_known_count(p), 1) << "an empty key makes no map";

    skf_psx_pad_binds_remember(p, k_guid, "My Pad", 40);
    // Reset puts back the bindings only: control 9 goes from lefttrigger+ to lefttrigger and
    // control 5 from unbound to b, while the name and the deadzone stay.
    skf_psx_pad_binds_reset(p, k_guid);
    EXPECT_EQ(label(k_guid, 9), "lefttrigger");
    EXPECT_EQ(label(k_guid, 5), "b");
    char name[64];
    skf_psx_pad_binds_name(p, k_guid, name, sizeof name);
    EXPECT_STREQ(name, "My Pad");
    EXPECT_EQ(skf_psx_pad_binds_deadzone(p, k_guid), 40);
}

TEST_F(PadBindsTest, SiblingPaths)
{
    // The last separator of either kind ends the directory part. A null base, or one without a
    // directory, gives the bare name, and an empty name gives an empty result instead of the
    // directory.
    const struct {
        const char* base;
        const char* name;
        const char* out;
    } cases[] = {
        {"C:/a/keybinds.ini", "input.ini", "C:/a/input.ini"}, {"keybinds.ini", "input.ini", "input.ini"},
        {"C:\\a/b\\keybinds.ini", "input.ini", "C:\\a/b\\input.ini"}, {"C:/a\\b/k.ini", "input.ini", "C:/a\\b/input.ini"},
        {nullptr, "input.ini", "input.ini"}, {"/x/k.ini", "", ""},
    };
    for (const auto& c : cases) {
        // Starting from junk shows that the function writes its result even when that is empty.
        char out[64] = "junk";
        skf_pad_binds_sibling_path(c.base, c.name, out, sizeof out);
        EXPECT_STREQ(out, c.out) << (c.base ? c.base : "null");
    }
    // The full path /abc/input.ini needs 15 bytes; six hold its first five characters and the
    // terminator.
    char small[6];
    skf_pad_binds_sibling_path("/abc/k.ini", "input.ini", small, sizeof small);
    EXPECT_STREQ(small, "/abc/");
}

TEST_F(PadBindsTest, AFifthSpecFindsNoStore)
{
    static const char* const names[1] = {"fire"};
    static const char* const sources[1] = {"a"};
    // The four layouts have equal contents and still count as four, so a store belongs to the
    // address of its spec. Each has one control, fire, and a default deadzone of 5.
    static const PadBindsSpec specs[4] = {
        {names, sources, 1, 0, 5, 0, nullptr, nullptr, 0}, {names, sources, 1, 0, 5, 0, nullptr, nullptr, 0},
        {names, sources, 1, 0, 5, 0, nullptr, nullptr, 0}, {names, sources, 1, 0, 5, 0, nullptr, nullptr, 0}};
    skf_pad_binds_forget_for_tests(); // the stores earlier tests' layouts hold
    // The PSX layout takes one store and specs[0] to specs[2] take three more, which leaves none
    // for specs[3].
    skf_psx_pad_binds_init((dir_ / "psx.ini").c_str());
    const std::string path = (dir_ / "other.ini").string();
    std::string said;
    // Each pass overwrites said, so only the message for the last spec is compared.
    for (const PadBindsSpec& spec : specs) {
        testing::internal::CaptureStderr();
        skf_pad_binds_init(&spec, path.c_str());
        said = testing::internal::GetCapturedStderr();
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "[pad_binds] no free store for spec %p", (const void*)&specs[3]);
    EXPECT_EQ(said, std::string(buf) + " \u2014 raise SKF_PAD_MAX_STORES\n");
    char out[32];
    // Calls for a layout without a store still answer: the label is unbound and the deadzone comes
    // from the spec itself.
    skf_pad_binds_label(&specs[3], path.c_str(), "k", 0, out, sizeof out);
    EXPECT_STREQ(out, "(unbound)");
    EXPECT_EQ(skf_pad_binds_deadzone(&specs[3], path.c_str(), "k"), 5);
    // A layout without its own width writes at least 11 columns; without probes nothing is rewritten.
    EXPECT_NE(read_file_text(path).find("fire        = a\n"), std::string::npos);
    // This line is not padded the way the store pads it, so a rewrite would show in the
    // comparison.
    write_file(path, "[mapping]\nfire = b\n");
    skf_pad_binds_init(&specs[0], path.c_str());
    EXPECT_EQ(read_file_text(path), "[mapping]\nfire = b\n");
    skf_pad_binds_forget_for_tests(); // the other layouts find stores again
}

TEST_F(PadBindsTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // If it could be read, this text would be rewritten on load, since it has no stick lines.
    // Unchanged bytes therefore show that neither the load nor the set wrote to the file.
    const std::string original = "[mapping]\nup = dpup, lefty-\n";
    const std::string path = unreadable_file(dir_ / "pads", "input.ini", original);
    // A child process has its own memory, so the changed binding can only be seen inside the
    // lambda. Kind 1 with code 0 is button a, which is the label it looks for.
    EXPECT_EQ(in_child(
                  [&] {
                      skf_psx_pad_binds_init(path.c_str());
                      skf_psx_pad_binds_set(path.c_str(), k_guid, 0, 1, 0, 0);
                      char out[32];
                      skf_psx_pad_binds_label(path.c_str(), k_guid, 0, out, sizeof out);
                      return std::string(out) == "a";
                  },
                  true),
              1)
        << "the change is kept in memory";
    EXPECT_EQ(read_file_text(path), original);
}

// What the runtime's reader makes of a source text.
std::vector<std::pair<s32, s32>> runtime_sources(const std::string& value)
{
    // Both helpers reduce a source to its kind and index, so the comparisons run on what the
    // runtime parsed and not on the spelling in the file.
    std::vector<std::pair<s32, s32>> out;
    for (const ControllerSource& s : parse_source_list(value))
        out.push_back({s.kind, s.index});
    return out;
}

std::vector<std::pair<s32, s32>> runtime_control(const PsxControllerProfile& profile, const char* name)
{
    // A name that matches no control gives the same empty list as a control without sources.
    std::vector<std::pair<s32, s32>> out;
    for (const PsxButtonMap& c : profile)
        if (std::string(c.name) == name)
            for (const ControllerSource& s : c.sources)
                out.push_back({s.kind, s.index});
    return out;
}

TEST_F(PadBindsTest, TheRuntimeAndConfigparserReadWhatIsWritten)
{
    load("[controller]\nenabled = true\ndeadzone = 3000\n[mapping]\nup = dpup, lefty-\nls_up = lefty-\n");
    const char* p = path_.c_str();
    // This creates the device's map, which starts from the global mapping and so already has dpup
    // for up.
    skf_psx_pad_binds_remember(p, k_guid, "First Pad", 20);
    skf_psx_pad_binds_set(p, k_guid, 6, 1, 3, 0);   // cross: y
    skf_psx_pad_binds_set(p, k_guid, 11, 2, 5, 1);  // r2: righttrigger+
    skf_psx_pad_binds_set(p, k_guid, 18, 2, 0, -1); // ls_left: leftx-
    // No remember call comes first: set alone is enough to create the second pad's map.
    skf_psx_pad_binds_set(p, k_guid2, 14, 0, 0, 0); // start unbound on the second pad

    // Fills the runtime's controller_deadzone, controller_map and controller_maps_by_guid from the
    // file the store has just written. The 3000 comes from [controller]; the device's own 20 is
    // kept apart in its section.
    psx_input_ini_load(p);
    EXPECT_EQ(controller_deadzone, 3000);
    EXPECT_EQ(runtime_control(controller_map, "up"), runtime_sources("dpup"))
        << "the store keeps a list's first source, and its rewrite says so";
    // Asserted before the lookup because operator[] on a standard map inserts an empty profile for
    // a missing key.
    ASSERT_EQ(controller_maps_by_guid.count(k_guid), 1u);
    const PsxControllerProfile& first = controller_maps_by_guid[k_guid];
    EXPECT_EQ(runtime_control(first, "cross"), runtime_sources("y"));
    EXPECT_EQ(runtime_control(first, "r2"), runtime_sources("righttrigger+"));
    EXPECT_EQ(runtime_control(first, "ls_left"), runtime_sources("leftx-"));
    EXPECT_EQ(runtime_control(first, "up"), runtime_sources("dpup")) << "the device took the global line";
    EXPECT_EQ(runtime_control(first, "circle"), runtime_sources("b"));
    EXPECT_TRUE(runtime_control(controller_maps_by_guid[k_guid2], "start").empty());

    const nlohmann::json j = configparser_read({path_});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["gamepads"][k_guid], "First Pad");
    EXPECT_EQ(j[0]["mapping"]["up"], "dpup");
    // The input had two mapping lines; the rewrite spells out all 24 controls.
    EXPECT_EQ(j[0]["mapping"].size(), 24u);
    EXPECT_EQ(j[0][std::string("mapping.") + k_guid]["deadzone"], "20");
    EXPECT_EQ(j[0][std::string("mapping.") + k_guid]["cross"], "y");
    EXPECT_EQ(j[0][std::string("mapping.") + k_guid2]["start"], "none");
    EXPECT_EQ(j[0]["controller"]["deadzone"], "3000");
}

} // namespace

namespace {

TEST_F(PadBindsTest, NamingAndHealingBoundaries)
{
    // Healing needs dpdown on both up and down. Here down is x, so up = dpdown is taken as a
    // deliberate choice.
    const std::string text = std::string("[mapping]\nup = dpdown\ndown = x\nls_up = lefty-\n") +
                             "[gamepads]\nABCDEF0123 = Upper\n" + "[mapping.abcdefgh]\n" + "[mapping." + k_guid +
                             "]\nname_custom = 1\n";
    EXPECT_EQ(load(text.c_str()), text) << "nothing to heal: down no longer holds its own default";
    const char* p = path_.c_str();
    EXPECT_EQ(label("", 0), "dpdown");
    EXPECT_EQ(label("", 1), "x");

    char name[64], key[40];
    skf_psx_pad_binds_name(p, "abcdef0123", name, sizeof name);
    EXPECT_STREQ(name, "Upper") << "a [gamepads] key is lower-cased";
    // Lower-casing applies to keys read from the file and not to the key passed in, so the
    // upper-case form finds nothing.
    skf_psx_pad_binds_name(p, "ABCDEF0123", name, sizeof name);
    EXPECT_STREQ(name, "");
    // A [gamepads] line is enough to make a device known: abcdef0123 has no mapping section and
    // still counts beside abcdefgh and k_guid.
    ASSERT_EQ(skf_psx_pad_binds_known_count(p), 3);
    ASSERT_EQ(skf_psx_pad_binds_known_at(p, 1, key, sizeof key, name, sizeof name), 1);
    EXPECT_STREQ(key, "abcdefgh");
    EXPECT_EQ(std::string(name), "Controller \u2026abcdefgh") << "a key of eight characters";

    // A custom name that is empty takes the next reported one.
    ASSERT_EQ(skf_psx_pad_binds_name_is_custom(p, k_guid), 1);
    skf_psx_pad_binds_remember(p, k_guid, "Reported", -1);
    skf_psx_pad_binds_name(p, k_guid, name, sizeof name);
    EXPECT_STREQ(name, "Reported");
}

} // namespace
