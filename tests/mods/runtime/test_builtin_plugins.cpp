// The built-in plugins' activations without a plan's options: the defaults (4x loads, disc
// divisor 4, PGXP without CPU mode or culling), the bezel notice, and 8 MiB of guest RAM
// from the next memory initialisation only. The option paths run through corvane in
// tests/host/startup/test_builtin_plugins.cpp.
#include <gtest/gtest.h>

#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_session.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gte/pgxp.h"

using namespace CorvaneV4;

TEST(BuiltinPlugins, SixAreRegisteredAndActivateWithTheirDefaults)
{
    for (const char* id : {"psx.fast-loading", "psx.cd-speed", "psx.pgxp", "psx.bezel", "psx.8mb-ram", "psx.hd-textures"})
        EXPECT_TRUE(mod_plugin_registered(id)) << id;

    mod_invoke_activation_plugin("psx.fast-loading");
    EXPECT_EQ(g_mod_load_wall_multiplier, 4);
    EXPECT_EQ(g_mod_load_release_frames, 0);
    mod_invoke_activation_plugin("psx.cd-speed");
    EXPECT_EQ(g_mod_disc_speed_divisor, 4);
    EXPECT_EQ(g_mod_disc_instant_rate, -1);
    g_mod_load_wall_multiplier = g_mod_load_release_frames = g_mod_disc_speed_divisor = -1;

    int cpu = -1, cull = -1;
    pgxp_mod_request_take(&cpu, &cull);
    mod_invoke_activation_plugin("psx.pgxp");
    EXPECT_EQ(pgxp_mod_request_take(&cpu, &cull), 1);
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(cull, 0);

    testing::internal::CaptureStdout();
    mod_invoke_activation_plugin("psx.bezel");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "corvane: bezel artwork enabled with no image selected\n");

    testing::internal::CaptureStderr();
    mod_invoke_activation_plugin("psx.hd-textures");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "corvane: HD textures require a selected pack folder\n");

    psx_ram_apply_size_request();
    EXPECT_EQ(psx_ram_8mb_active(), 0);
    mod_invoke_activation_plugin("psx.8mb-ram");
    EXPECT_EQ(psx_ram_8mb_active(), 0) << "not before the next memory initialisation";
    psx_ram_apply_size_request();
    EXPECT_EQ(psx_ram_8mb_active(), 1);
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
}
