// The shader presets and the Shader row: the scan against Python's os.walk over trees the test
// makes (extensions in any case, hidden and underscore names skipped, links to folders not
// followed, names and their byte order), a browsed shader shown as Custom, a setting relative
// to the program folder matching from another working folder, the stored value for each
// console, and Folder creating the folder and handing it to a stand-in xdg-open first on PATH.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "launcher/ui/launcher_backend.h"
#include "tests/launcher/ui/settings/settings_ui.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

class ShaderPresets : public SettingsUi {
protected:
    void TearDown() override
    {
        std::error_code ec;
        if (!own_.empty())
            fs::remove_all(own_, ec);
        SettingsUi::TearDown();
    }
    // A folder of this test's own under the program's presets (tests run side by side).
    fs::path own_presets()
    {
        own_ = fs::path(asset("assets/shaders")) / ("t" + std::to_string(getpid())); // a short preset name
        fs::create_directories(own_);
        return own_;
    }
    static std::string listed(const std::vector<ShaderPresetEntry>& list)
    {
        std::string out;
        for (const ShaderPresetEntry& e : list)
            out += e.name + "\t" + e.path + "\n";
        return out;
    }
    fs::path own_;
};

TEST_F(ShaderPresets, ScanAgreesWithOsWalk)
{
    const fs::path root = dir_ / "shaders";
    for (const char* f : {"A.GLSL", "b.GlslP", "x.glsl.bak", "x.frag", ".git/hooks/p.glsl", "_include/q.glsl",
                          "_common.glsl", "my-preset_v2.glsl", "crt/easy.glslp", "crt/royale_fast.glslp", "aB.glsl",
                          "ab.glsl", "deep/er/one.glsl", "deep/.hidden.glsl", "outside/far.glsl", "odd\\name.glsl"})
        write_file(root / f, std::string("void main() {}\n"));
    fs::create_symlink(root / "crt" / "easy.glslp", root / "linked.glsl");
    fs::create_directory_symlink(dir_ / "shaders" / "outside", root / "deep" / "dirlink");
    const std::vector<ShaderPresetEntry> found = scan_shader_presets(root.string());
    const ProcessRun ref = run_process({CORVANE_PYTHON, LAUNCHER_SETTINGS_TEST_DIR "/shader_walk.py", root.string()});
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_EQ(listed(found), ref.out);
    for (const ShaderPresetEntry& e : found)
        EXPECT_TRUE(fs::is_regular_file(e.path)) << "each path names its file: " << e.path;

    std::vector<std::string> names;
    for (const ShaderPresetEntry& e : found)
        names.push_back(e.name);
    for (const char* n : {"A", "B", "My Preset V2", "Crt Easy", "Crt Royale Fast", "Linked", "Deep Er One", "Outside Far"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n << "\n" << listed(found);
    for (const char* n : {"X", "Common", "Q", "P", "Hidden", "Deep Dirlink Far"})
        EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
    // Capitals first: "AB" (aB.glsl) before "Ab" (ab.glsl).
    const auto upper = std::find(names.begin(), names.end(), "AB"), lower = std::find(names.begin(), names.end(), "Ab");
    ASSERT_NE(upper, names.end());
    EXPECT_LT(upper, lower);

    EXPECT_TRUE(scan_shader_presets((dir_ / "missing").string()).empty());
}

TEST_F(ShaderPresets, BrowsedShaderShowsAsCustom)
{
    LauncherModel& m = bare();
    m.offers_shader = true;
    const std::string elsewhere = file("mine/warm.glsl");
    std::snprintf(m.settings.shader_path, sizeof m.settings.shader_path, "%s", elsewhere.c_str());
    display(m);
    ASSERT_NE(run("Custom"), nullptr) << text;
    const std::string tip = hover("page", id("page", {"##shader_preset"}), 0.6f);
    EXPECT_NE(tip.find(elsewhere), std::string::npos) << tip;
    const std::string list = open_combo(id("page", {"##shader_preset"}));
    EXPECT_TRUE(disabled("Custom")) << "the last item, selected and disabled";
    press(combo_item(list, "None"));
    EXPECT_STREQ(m.settings.shader_path, "");
    display(m);
    EXPECT_NE(run("None"), nullptr);
    EXPECT_TRUE(disabled("Clear")) << "nothing to clear";
}

TEST_F(ShaderPresets, ProgramFolderSettingsMatchAndStoredValues)
{
    const fs::path own = own_presets();
    write_file(own / "crt" / "easy.glslp", std::string("shader0 = easy.glsl\n"));
    const std::string preset = (own / "crt" / "easy.glslp").string();
    const std::string under = own.filename().string() + "/crt/easy.glslp";
    const std::string beside = "assets/shaders/" + under;
    ASSERT_NE(fs::current_path(), fs::path(asset("")).parent_path()) << "the working folder is another one";
    EXPECT_TRUE(shader_path_matches(preset, beside.c_str())) << "through the program folder";
    EXPECT_TRUE(shader_path_matches(preset, preset.c_str()));
    EXPECT_FALSE(shader_path_matches(preset, ""));
    EXPECT_FALSE(shader_path_matches(preset, "assets/shaders/nothing.glsl"));

    // The stored value: relative to the working folder, or beside the program for that console.
    LauncherModel& m = bare();
    m.offers_shader = true;
    m.console_name = "SUPER NINTENDO";
    EXPECT_EQ(shader_setting_for(&m, preset), beside);
    m.console_name = "PLAYSTATION";
    const ProcessRun rel = run_process({CORVANE_PYTHON, "-c", "import os,sys; print(os.path.relpath(sys.argv[1]))", preset});
    ASSERT_EQ(rel.status, 0) << rel.err;
    EXPECT_EQ(shader_setting_for(&m, preset) + "\n", rel.out);

    // Picked from the list: the row stores that value and then shows the preset's name.
    display(m);
    const std::string list = open_combo(id("page", {"##shader_preset"}));
    refresh_shader_presets();
    int index = -1;
    for (size_t i = 0; i < g_shader_presets.size(); i++)
        if (g_shader_presets[i].path == preset)
            index = int(i);
    ASSERT_GE(index, 0) << listed(g_shader_presets);
    const std::string name = g_shader_presets[size_t(index)].name;
    press(combo_item(list, name.c_str(), index));
    EXPECT_EQ(m.settings.shader_path + std::string("\n"), rel.out);
    EXPECT_NE(run(name), nullptr) << "the preview names the preset\n" << text;
    std::snprintf(m.settings.shader_path, sizeof m.settings.shader_path, "%s", beside.c_str());
    display(m);
    EXPECT_NE(run(name), nullptr) << "a program-folder setting matches too\n" << text;
}

TEST_F(ShaderPresets, FolderCreatesTheFolderAndOpensItAsOneArgument)
{
    const fs::path bin = dir_ / "bin", seen = dir_ / "opened.txt";
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen.string() + ".part'\nmv '" +
                                     seen.string() + ".part' '" + seen.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const fs::path root = asset("assets/shaders");
    std::error_code ec;
    fs::remove(root, ec); // only when empty: other tests may be using it
    LauncherModel& m = bare();
    m.offers_shader = true;
    display(m);
    press(id("page", {"Folder##shader"}));
    for (int i = 0; i < 500 && !fs::exists(seen); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_EQ(read_file_text(seen), "1\n" + root.string() + "\n");
}

} // namespace
