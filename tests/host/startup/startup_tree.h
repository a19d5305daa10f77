// A folder tree with start-up's programs linked into it, for the tests that need the
// executable's folder to be theirs: root/ holds work/ (the working folder of each run) and
// a/b/bin/ or another folder below root/ (the programs, with the project BIOS in bios/). Runs go through env(1) so each has its own folder and variables.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

struct StartupRun {
    ProcessRun run;
    std::vector<std::string> calls; // "name args" of each recorded setter call, in order
    std::map<std::string, std::string> state;
    std::string out_lines; // standard output without the calls and state
};

class StartupTree {
public:
    explicit StartupTree(std::filesystem::path bin_folder = "a/b/bin") : bin_(std::move(bin_folder))
    {
        std::filesystem::create_directories(bin());
        std::filesystem::create_directories(work());
        std::filesystem::create_hard_link(HOST_STARTUP_PROBE, probe());
        std::filesystem::create_hard_link(CORVANE_MAIN, corvane());
        std::filesystem::create_directories(bin() / "bios");
        std::filesystem::create_hard_link(CORVANE_BIOS_ROM, bios());
    }
    std::filesystem::path root() const { return dir_.path(); }
    std::filesystem::path work() const { return dir_ / "work"; }
    std::filesystem::path bin() const { return dir_ / bin_; }
    std::filesystem::path probe() const { return bin() / "startup_probe"; }
    std::filesystem::path corvane() const { return bin() / "corvane"; }
    // The project BIOS beside the programs, where corvane looks for it.
    std::filesystem::path bios() const { return bin() / "bios" / "OpenBIOS.BIN"; }

    // program and its arguments run in work/ with the given NAME=VALUE variables added.
    ProcessRun run(const std::vector<std::string>& program, const std::vector<std::string>& env = {}) const
    {
        std::vector<std::string> argv = {"env", "-C", work().string()};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.insert(argv.end(), program.begin(), program.end());
        return run_process(argv);
    }

    StartupRun settings(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const
    {
        return probe_mode("settings", args, env);
    }
    // The settings pass, then the boot's host side (renderer, players, window, input, audio).
    StartupRun host(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const
    {
        return probe_mode("host", args, env);
    }

    // The settings pass and a boot's choices, then the lobby rematch.
    StartupRun rematch(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const
    {
        return probe_mode("rematch", args, env);
    }

private:
    StartupRun probe_mode(const char* mode, const std::vector<std::string>& args,
                          const std::vector<std::string>& env) const
    {
        std::vector<std::string> program = {probe().string(), mode};
        program.insert(program.end(), args.begin(), args.end());
        StartupRun r;
        r.run = run(program, env);
        size_t at = 0;
        while (at < r.run.out.size()) {
            size_t end = r.run.out.find('\n', at);
            if (end == std::string::npos)
                end = r.run.out.size();
            const std::string line = r.run.out.substr(at, end - at);
            at = end + 1;
            if (line.rfind("call ", 0) == 0)
                r.calls.push_back(line.substr(5));
            else if (line.rfind("state ", 0) == 0)
                r.state[line.substr(6, line.find('=') - 6)] = line.substr(line.find('=') + 1);
            else
                r.out_lines += line + "\n";
        }
        return r;
    }

    ScratchDir dir_;
    std::filesystem::path bin_;
};

// How many times needle occurs in text.
inline int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}
