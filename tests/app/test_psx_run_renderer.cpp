// psx-run --renderer opengl and vulkan end to end: a guest program drawing a textured scene
// through DMA runs with the OpenGL renderer, and with the Vulkan renderer on lavapipe (the
// validation layer enabled from outside and silent), in a hidden window under Xvfb, and its
// --vram picture matches the software renderer's run (psx_run_gl_scene.py's rules); where no
// OpenGL window can be made, or no Vulkan driver is found, the choice falls back to software
// and the picture is the software one; an unknown renderer name is a usage error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

const std::string k_runner = std::string(CORVANE_BINARY_DIR) + "/app/psx-run";
const std::string k_program = std::string(CORVANE_GUEST_DIR) + "/gpu_gl_scene.exe";

ProcessRun run_scene(const std::string& vram, const char* renderer)
{
    std::vector<std::string> argv = {k_runner, "--vram", vram};
    if (renderer) {
        argv.push_back("--renderer");
        argv.push_back(renderer);
    }
    argv.push_back(k_program);
    return run_process(argv, 120000);
}

TEST(PsxRunRenderer, OpenGlPictureMatchesSoftwareAndFallsBackWithoutOpenGl)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Mesa's unloaded drivers leave leaks no suppression can name (sanitizer builds).
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string dir = testing::TempDir();
    const std::string sw = dir + "/gl_scene_sw.png", gl = dir + "/gl_scene_gl.png", none = dir + "/gl_scene_none.png";
    const ProcessRun soft = run_scene(sw, nullptr);
    ASSERT_EQ(soft.status, 0) << soft.err;
    EXPECT_EQ(soft.out, "scene drawn\n");

    // SDL's dummy video driver has no OpenGL: the window cannot be made.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const ProcessRun fallback = run_scene(none, "opengl");
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(fallback.status, 0) << fallback.err;
    EXPECT_NE(fallback.out.find("falling back to software renderer"), std::string::npos) << fallback.out;
    EXPECT_EQ(read_file_bytes(none), read_file_bytes(sw));

    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    const ProcessRun opengl = run_scene(gl, "opengl");
    ASSERT_EQ(opengl.status, 0) << opengl.err;
    EXPECT_NE(opengl.out.find("corvane: renderer = opengl (opengl)"), std::string::npos) << opengl.out;
    EXPECT_NE(opengl.out.find("scene drawn\n"), std::string::npos);
    const ProcessRun cmp = run_process({"python3", CORVANE_SOURCE_DIR "/tests/app/psx_run_gl_scene.py",
                                        CORVANE_SOURCE_DIR "/tests/gpu/sw/png_check.py", sw, gl});
    EXPECT_EQ(cmp.status, 0) << cmp.out << cmp.err;
    std::printf("%s", cmp.out.c_str());

    const ProcessRun bad = run_scene(dir + "/unused.png", "vulkan-ish");
    EXPECT_EQ(bad.status, 2);
}

TEST(PsxRunRenderer, VulkanPictureMatchesSoftwareAndFallsBackWithoutADriver)
{
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    const std::string dir = testing::TempDir();
    const std::string sw = dir + "/vk_scene_sw.png", vk = dir + "/vk_scene_vk.png", none = dir + "/vk_scene_none.png";
    const ProcessRun soft = run_scene(sw, nullptr);
    ASSERT_EQ(soft.status, 0) << soft.err;

    setenv("VK_ICD_FILENAMES", (dir + "/no_such_icd.json").c_str(), 1);
    const ProcessRun fallback = run_scene(none, "vulkan");
    ASSERT_EQ(fallback.status, 0) << fallback.err;
    EXPECT_NE(fallback.out.find("falling back to software renderer"), std::string::npos) << fallback.out;
    EXPECT_EQ(read_file_bytes(none), read_file_bytes(sw));

    const std::string log = dir + "/vk_scene_validation.log", settings = dir + "/vk_scene_layer.txt";
    write_file(settings, "khronos_validation.report_flags = error,warn\n"
                         "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                         "khronos_validation.log_filename = " + log + "\n");
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
    const ProcessRun vulkan = run_scene(vk, "vulkan");
    unsetenv("VK_INSTANCE_LAYERS");
    unsetenv("VK_LAYER_SETTINGS_PATH");
    unsetenv("VK_ICD_FILENAMES");
    ASSERT_EQ(vulkan.status, 0) << vulkan.err;
    EXPECT_NE(vulkan.out.find("corvane: renderer = vulkan (vulkan)"), std::string::npos) << vulkan.out;
    EXPECT_EQ(vulkan.out.find("vkCreateInstance failed"), std::string::npos) << vulkan.out;
    EXPECT_NE(vulkan.out.find("scene drawn\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(log) ? read_file_text(log) : std::string(), "");
    const ProcessRun cmp = run_process({"python3", CORVANE_SOURCE_DIR "/tests/app/psx_run_gl_scene.py",
                                        CORVANE_SOURCE_DIR "/tests/gpu/sw/png_check.py", sw, vk});
    EXPECT_EQ(cmp.status, 0) << cmp.out << cmp.err;
    std::printf("%s", cmp.out.c_str());
}

} // namespace
