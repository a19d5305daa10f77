// Many fixtures here empty the plugin registry (mod_clear_plugins_for_tests), which also
// takes the runtime's own plugins their static initialisers registered at start-up: after
// every test they are registered again, so a test that looks for them finds them in any order.
#include <gtest/gtest.h>

#include "mods/builtin/builtin_plugins.h"

namespace {

class BuiltinRestore : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        psx_register_builtin_speed_plugins();
        psx_register_builtin_pgxp_plugin();
        psx_register_builtin_bezel_plugin();
        psx_register_builtin_ram_plugins();
        psx_register_builtin_hd_textures_plugin();
    }
};

const bool s_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new BuiltinRestore);
    return true;
}();

} // namespace
