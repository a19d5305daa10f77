// The debug server's texture-replacement command over a session of a folder-layout pack: the
// report of the pack's root (a quote in it escaped) and switches, the dump and replacement
// switches turned through the command, a reload, and the bad-switch refusal.
#include <nlohmann/json.hpp>

#include "debug/debug_internal.h"
#include "tests/render/textures/session_fixture.h"

namespace {

nlohmann::json run(const char* line)
{
    u64 n = 0;
    testing::internal::CaptureStdout(); // the session's pack lines
    const char* text = debug_server_execute(line, &n);
    const std::string reply(text, size_t(n));
    testing::internal::GetCapturedStdout();
    const nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line << " -> " << reply;
    return j;
}

TEST_F(HdSessionTest, DebugCommandReportsAndSwitchesThePack)
{
    const std::filesystem::path root = dir / "a \"pack\"-TEXTURE-REPLACEMENTS";
    std::filesystem::create_directories(root);
    char error[256] = "";
    testing::internal::CaptureStdout();
    ASSERT_EQ(gpu_hd_textures_configure(root.c_str(), 1, 0, error, sizeof error), 1) << error;
    testing::internal::GetCapturedStdout();

    nlohmann::json j = run(R"({"cmd":"hd_textures","id":2})");
    EXPECT_EQ(j["root"], root.string());
    EXPECT_EQ(j["active"], true);
    EXPECT_EQ(j["replacements"], true);
    EXPECT_EQ(j["dump"], false);
    EXPECT_EQ(j["format"], 2) << "a folder-layout pack";
    EXPECT_EQ(j.size(), 25u) << j.dump();
    j = run(R"({"cmd":"hd_textures","id":3,"dump":1})");
    EXPECT_EQ(j["dump"], true);
    EXPECT_EQ(j["replacements"], true);
    j = run(R"({"cmd":"hd_textures","id":4,"replacements":0})");
    EXPECT_EQ(j["replacements"], false);
    EXPECT_EQ(j["dump"], true) << "the dump switch kept when only replacements are given";
    EXPECT_EQ(j["root"], root.string());
    EXPECT_EQ(run(R"({"cmd":"hd_textures","id":5,"reload":1})")["ok"], true);
    EXPECT_EQ(run(R"({"cmd":"hd_textures","id":6,"replacements":1,"dump":2})")["error"],
        "replacements and dump must be 0 or 1");
}

} // namespace
