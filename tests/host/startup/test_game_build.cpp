// The game layer in the programs: corvane as this build made it (the co-op layer and the
// diagnostics plugin only in a game build or with CORVANE_COOP=ON) and the co-op program the
// co-op end-to-end tests run (corvane-coop, made by corvane's recipe with the switch on, or
// corvane itself in a game build) say at start-up which of them are registered.
#include <gtest/gtest.h>

#include "tests/support/process_run.h"

namespace {

std::string startup_line(const std::string& program)
{
    const ProcessRun r = run_process({program, "--audit-mod-plugins"});
    const std::string key = "corvane: game layer: ";
    const size_t at = r.err.find(key);
    if (at == std::string::npos)
        return "(none) " + r.err;
    return r.err.substr(at, r.err.find('\n', at) - at);
}

} // namespace

TEST(GameBuild, StartUpSaysWhichGameLayerIsLinked)
{
    const std::string both = "corvane: game layer: co-op layer registered, diagnostics plugin registered";
    const std::string none = "corvane: game layer: co-op layer not linked, diagnostics plugin not linked";
    EXPECT_EQ(startup_line(CORVANE_MAIN), CORVANE_COOP_LINKED ? both : none);
    EXPECT_EQ(startup_line(CORVANE_COOP_PROGRAM), both);
}
