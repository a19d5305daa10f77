// Shared set-up of the save-state, rewind and self-check tests: a reset machine whose slot
// store is configured into a scratch root, a clock the test drives, the host's on-screen
// messages and load reactions cleared, and the Python side (tests/snapshot/savestate_checks.py) run as a child.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_osd.h"
#include "host/present/host_frontend.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/savestate_internal.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/osd_toast.h"

// The clock savestate_set_clock reads in these tests.
extern u32 g_ss_test_now;
u32 ss_test_clock(void);

// Forgets the slot store's configuration, requests, the toast showing and the host's
// load reaction (g_audio_cycle_resync).
void savestate_test_reset(void);

class SavestateTest : public MachineTest {
protected:
    ScratchDir root;

    void SetUp() override;
    void TearDown() override;
    // The store configured into root/openbios with the tests' identity words.
    void configure(const char* token = "openbios");
    std::string slot_path(int slot, const char* ext = ".pst");
};

// tests/snapshot/savestate_checks.py with args; its output goes into the failure message.
ProcessRun run_ss_checks(const std::vector<std::string>& args);
