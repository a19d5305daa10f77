// Fuzz target for the shader preset scan over file names it finds on disk and the shader
// setting as the user or a settings file gives it. Input: lines, each the relative path of a
// file made under a scratch folder (ones that climb out of it are skipped); the scan must list
// only .glsl and .glslp files under the folder, none under a hidden or underscore name, with
// names free of '_', '-' and '/', sorted by their bytes. Every line is then matched and turned
// into a stored value as a setting, which must never throw.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/ui/launcher_settings.h"
#include "fuzz/support/fuzz_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch()
{
    static const fs::path root = fs::path(fuzz_folder("shader_presets")) / "root";
    return root;
}

bool stays_inside(const std::string& rel)
{
    if (rel.empty() || rel.size() > 200 || rel[0] == '/')
        return false;
    for (const fs::path& part : fs::path(rel))
        if (part == "..")
            return false;
    return true;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && lines.size() < 16; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] != 0)
            lines.back() += char(data[i]);
    }
    const fs::path root = scratch() / "shaders";
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    fs::create_directories(root, ec);
    for (const std::string& rel : lines) {
        if (!stays_inside(rel))
            continue;
        const fs::path file = root / rel;
        fs::create_directories(file.parent_path(), ec);
        std::ofstream(file) << "x";
    }

    const std::vector<ShaderPresetEntry> found = scan_shader_presets(root.string());
    const std::string prefix = root.string() + "/";
    for (size_t i = 0; i < found.size(); i++) {
        const ShaderPresetEntry& e = found[i];
        if (i > 0 && found[i - 1].name > e.name)
            std::abort();
        if (e.path.compare(0, prefix.size(), prefix) != 0)
            std::abort();
        const std::string ext = lower(fs::path(e.path).extension().string());
        if (ext != ".glsl" && ext != ".glslp")
            std::abort();
        for (const fs::path& part : fs::path(e.path.substr(prefix.size())))
            if (!part.empty() && (part.string()[0] == '.' || part.string()[0] == '_'))
                std::abort();
        if (e.name.find_first_of("_-/") != std::string::npos)
            std::abort();
        if (!fs::is_regular_file(e.path, ec))
            std::abort();
    }
    for (const std::string& setting : lines) {
        for (const ShaderPresetEntry& e : found)
            shader_path_matches(e.path, setting.c_str());
        shader_setting_for(nullptr, setting);
    }
    return 0;
}
