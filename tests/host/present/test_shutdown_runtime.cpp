// The process shutdown calls its steps once each in the fixed order, through recorders; and
// the real steps run without a device, a buffer or a controller (a headless run) and leave
// the memory cards written.
#include <string>
#include <vector>

#include "host/present/shutdown_runtime.h"
#include "tests/host/present/present_fixture.h"

namespace {

std::vector<std::string> s_calls;

#define SHUTDOWN_RECORDER(name, fn) \
    void record_##name(void) { s_calls.push_back(#name); }
SHUTDOWN_STEPS(SHUTDOWN_RECORDER)
#undef SHUTDOWN_RECORDER

const ShutdownSteps k_recorders = {
#define SHUTDOWN_RECORDER_ROW(name, fn) record_##name,
    SHUTDOWN_STEPS(SHUTDOWN_RECORDER_ROW)
#undef SHUTDOWN_RECORDER_ROW
};

TEST(ShutdownRuntime, StepsInTheirFixedOrder)
{
    s_calls.clear();
    g_shutdown_steps = &k_recorders;
    shutdown_runtime();
    g_shutdown_steps = &k_shutdown_steps_real;
    EXPECT_EQ(s_calls,
        (std::vector<std::string> { "psx_local_mouse_clear", "psx_netplay_shutdown", "psx_rewind_shutdown",
            "memcard_flush_all", "autocompile_shutdown", "overlay_autocapture_shutdown", "overlay_capture_wait_pending",
            "overlay_capture_write_json", "sdl_audio_shutdown", "close_controller", "debug_server_shutdown" }));
}

TEST(ShutdownRuntime, HeadlessWithNoAudioDeviceStillFlushesTheCards)
{
    // No window, no audio device, no buffer, no controller: those steps find nothing to
    // close, and the memory card step still writes the card changed since it was loaded.
    ScratchDir dir;
    memcard_init(dir.path().c_str());
    u8 sector[128];
    for (int i = 0; i < 128; i++)
        sector[i] = u8(i * 3);
    ASSERT_EQ(memcard_write_sector(0, 5, sector), 0);
    shutdown_runtime();
    const std::vector<u8> card = read_file_bytes(dir.path() / "card1.mcd");
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_EQ(std::vector<u8>(card.begin() + 5 * 128, card.begin() + 6 * 128), std::vector<u8>(sector, sector + 128));
    shutdown_runtime(); // a second shutdown finds everything closed
}

} // namespace
