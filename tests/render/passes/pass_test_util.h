// What the render-pass tests share: the Python reference (pass_model.py) run as a child.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process_run.h"

inline ProcessRun run_pass_model(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"python3", CORVANE_SOURCE_DIR "/tests/render/passes/pass_model.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, 120000);
}
