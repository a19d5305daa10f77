// Stand-in for native overlay modules and data-shard capture until it is built: never recording, no module running.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"

#include <cstdlib>
#include <filesystem>
#include <string>

int g_ds_recording;
void (*g_overlay_flush_pending_cycles)(void);
int g_shadow_mmio_watch;

void ds_note_read(u32 addr, u32 size) {}
void ds_note_write(u32 addr, u32 size) {}
void ds_note_dma_write(void) {}
int g_call_unit_depth;
void overlay_loader_shadow_escape_fixup(u64 escape_epoch) {}
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
void overlay_loader_shadow_scheduler_escape_fixup(void) {}
void ds_note_thread_switch(void) {}

// No overlay callback table yet; BIOS modules get null.
const OverlayRuntimeCallbacks* overlay_loader_callbacks(void) { return nullptr; }
const char* overlay_loader_arch_abi(void) { return "linux-x64"; }

int autocompile_toolchain_available(void)
{
    static int s_answer = -1;
    if (s_answer >= 0)
        return s_answer;
    s_answer = 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (!s_answer && start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        std::error_code ec;
        for (const char* cc : {"gcc", "cc", "clang"})
            if (!dir.empty() && std::filesystem::is_regular_file(dir + "/" + cc, ec))
                s_answer = 1;
        start = end + 1;
    }
    return s_answer;
}
