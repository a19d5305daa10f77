// The debug server's surface commands against the running renderer: the compare of the scaled
// surface with the CPU image counts exactly the pixels a test spoils in the CPU image, and the
// surface peek returns the words and refuses a rectangle past column 1,024.
#include <nlohmann/json.hpp>

#include "debug/debug_internal.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

using nlohmann::json;

json run(const json& request)
{
    u64 n = 0;
    const char* text = debug_server_execute(request.dump().c_str(), &n);
    return json::parse(std::string(text, size_t(n)));
}

class GlDebugSurface : public GlTest, public testing::WithParamInterface<int> {};

TEST_P(GlDebugSurface, DiffCountsThePlantedCpuPixels)
{
    ASSERT_EQ(start(GetParam()), 1);
    for (u32 i = 0; i < 1024 * 512; i++)
        vram_[i] = u16(i * 40503u >> 3);
    ASSERT_EQ(gl_renderer_restage_vram_after_savestate(), 0);
    json j = run({ { "cmd", "gl_vram_diff" }, { "id", 3 } });
    EXPECT_EQ(j["mismatches"], 0) << j.dump();
    EXPECT_EQ(j["bbox"], json::array({ 1024, 512, -1, -1 }));

    const int planted[][2] = { { 10, 20 }, { 13, 20 }, { 700, 33 }, { 1023, 511 }, { 0, 400 } };
    for (const auto& p : planted)
        vram_[p[1] * 1024 + p[0]] ^= 0x421;
    j = run({ { "cmd", "gl_vram_diff" }, { "id", 3 } });
    EXPECT_EQ(j["mismatches"], 5) << j.dump();
    EXPECT_EQ(j["bbox"], json::array({ 0, 20, 1023, 511 }));
    ASSERT_FALSE(j["samples_xy_fbo_cpu"].empty());
    const json& first = j["samples_xy_fbo_cpu"][0];
    const u16 cpu = u16(std::stoul(first[3].get<std::string>(), nullptr, 16));
    const u16 fbo = u16(std::stoul(first[2].get<std::string>(), nullptr, 16));
    EXPECT_EQ(cpu ^ fbo, 0x421) << first.dump();
    EXPECT_EQ(cpu, vram_[first[1].get<int>() * 1024 + first[0].get<int>()]);

    j = run({ { "cmd", "gl_fbo_peek" }, { "id", 3 }, { "x", 1020 }, { "w", 4 } });
    char want[20];
    std::snprintf(want, sizeof want, "%04x%04x%04x%04x", 0u + u16(1020u * 40503u >> 3), 0u + u16(1021u * 40503u >> 3),
                  0u + u16(1022u * 40503u >> 3), 0u + u16(1023u * 40503u >> 3));
    EXPECT_EQ(j["hex"], want) << "the surface keeps its own words";
    j = run({ { "cmd", "gl_fbo_peek" }, { "id", 3 }, { "x", 1020 }, { "w", 5 } });
    EXPECT_EQ(j["error"], "GL pipeline inactive or rect out of range");
}

INSTANTIATE_TEST_SUITE_P(Scales, GlDebugSurface, testing::Values(1, 2));

} // namespace
