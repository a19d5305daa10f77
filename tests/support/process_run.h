// Running another program from a test: the argument vector goes to the platform's child
// process runner (never a shell), and its output and status come back whole. Tests of the
// programs end to end, the tool tests and the reference checks written in Python use it.
#pragma once

#include <string>
#include <vector>

struct ProcessRun {
    std::string out, err;
    int status = -1; // exit status, -1 when the child did not exit normally
    int signal = 0;  // the signal that ended it, or 0
    double cpu_seconds = 0; // its user and system CPU time
};

// Runs argv[0] (looked up on PATH when it holds no slash); a child that cannot start or
// outlives timeout_ms fails the current test.
ProcessRun run_process(const std::vector<std::string>& argv, unsigned timeout_ms = 60000);
