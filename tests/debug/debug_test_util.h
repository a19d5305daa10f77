// What the debug server's tests share: one request run as the poll runs it, its reply parsed,
// commands of the tests' own, and files parsed by Python's json.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "host/host_shell.h"
#include "runtime/core/psx_machine.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

// The reply text of one request line.
inline std::string run_line(const std::string& line)
{
    u64 n = 0;
    const char* text = debug_server_execute(line.c_str(), &n);
    return std::string(text, size_t(n));
}

// The reply as JSON (its pieces' line feeds are JSON white space).
inline nlohmann::json run_json(const std::string& line)
{
    const std::string text = run_line(line);
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line << " -> " << text;
    return j;
}

// One command with its keys under the given id: the reply as JSON, which must carry the id.
inline nlohmann::json run_command(const std::string& cmd, nlohmann::json keys, int id)
{
    keys["cmd"] = cmd;
    keys["id"] = id;
    nlohmann::json j = run_json(keys.dump());
    EXPECT_EQ(j.value("id", -1), id) << keys.dump();
    return j;
}

// A machine reset with an all-zero BIOS image and its CPU bound to the server for each test.
class DebugResetMachine : public testing::Test {
protected:
    void SetUp() override
    {
        psx_machine_reset(&cpu, "/dev/zero");
        debug_server_set_cpu(&cpu);
        saved_frames_ = s_frame_count;
        s_frame_count = 0; // a fresh run's frame, whatever earlier tests counted
    }
    void TearDown() override
    {
        s_frame_count = saved_frames_;
        debug_server_set_cpu(nullptr);
    }
    u64 saved_frames_ = 0;
    // The machine keeps pointers into the CPU it was reset with: it outlives every test.
    static inline CPUState cpu {};
};

// The reset machine with a scratch folder as the working folder, where the files requests
// name are written.
class DebugScratchMachine : public DebugResetMachine {
protected:
    void SetUp() override
    {
        DebugResetMachine::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_);
        DebugResetMachine::TearDown();
    }
    const ScratchDir dir_;
    std::filesystem::path old_;
};

// The file as Python's json reads it; fails the test when it does not parse.
inline nlohmann::json parse_with_python(const std::filesystem::path& file)
{
    const ProcessRun r = run_process({ "python3", CORVANE_JSON_ROUNDTRIP, file.string() });
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}
