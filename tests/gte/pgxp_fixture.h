// What the PGXP tests share: a precise coordinate word put in memory as SWC2 of SXY2 puts it
// there, and the machine with PGXP enabled and its settings at their defaults before and
// after each test. The GTE and GPU tests use it.
#pragma once

#include "runtime/gte/pgxp.h"
#include "tests/support/machine_fixture.h"

// The word value at addr, with the precise (x, y) and depth z of SXY2 stored over it.
inline void pgxp_seed_word(u32 addr, u32 value, s32 x, s32 y, s16 z)
{
    psx_write_word(addr, value);
    pgxp_test_seed_gte_sxy(2, value, x, y, z, 1);
    pgxp_store_gte_reg(addr, 14);
}

class PgxpMachineTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        defaults();
        pgxp_set_enabled(1);
        pgxp_invalidate_all();
    }
    void TearDown() override
    {
        while (pgxp_test_checkpoint_depth() > 0)
            pgxp_checkpoint_rollback();
        pgxp_test_limit_checkpoint_log(0);
        defaults();
        pgxp_set_enabled(0);
        MachineTest::TearDown();
    }
    static void defaults()
    {
        pgxp_set_tolerance(0.5f);
        pgxp_set_preserve_projection(0);
        pgxp_set_culling(0);
        pgxp_set_cpu_mode(0);
    }
};
