// What the match benchmarks share: one run of a match harness and its "figures slot=N
// name=value ..." lines (one per peer) taken into counters named name_N.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_run.h"

// "figures slot=N name=value ..." lines of the harness into counters named name_N.
inline void take_figures(benchmark::State& state, const std::string& out)
{
    std::istringstream lines(out);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("figures slot=", 0) != 0)
            continue;
        std::istringstream words(line.substr(8));
        std::string word, slot;
        while (words >> word) {
            const size_t eq = word.find('=');
            if (eq == std::string::npos)
                continue;
            if (word.compare(0, eq, "slot") == 0) {
                slot = word.substr(eq + 1);
                continue;
            }
            state.counters[word.substr(0, eq) + "_" + slot] = std::atof(word.c_str() + eq + 1);
        }
        rows++;
    }
    if (rows != 2)
        state.SkipWithError(("no figures from both peers:\n" + out).c_str());
}

// The harness once per iteration (a single one: the whole match), given seconds of play; skipped
// with its output when it fails, or with the reason when it cannot make its namespaces.
inline void run_match_harness(benchmark::State& state, const std::vector<std::string>& argv, double seconds)
{
    for (auto _ : state) {
        const ProcessRun r = run_process(argv, unsigned((seconds + 180) * 1000));
        if (r.status == 77) {
            state.SkipWithError("needs root, nftables and wirefilter");
            break;
        }
        if (r.status != 0) {
            state.SkipWithError((r.out + r.err).c_str());
            break;
        }
        take_figures(state, r.out);
    }
}
