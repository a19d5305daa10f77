// BIOS modules: native backends for the known retail BIOS images, built once per image
// by an outside builder (the BIOS translator plus the system compiler, started as a child
// process with a time limit), cached in a folder private to the user with a SHA-256
// manifest that is checked before every load, and registered with the backend registry.
// Start-up and the launcher call this before the guest boots.
#pragma once

#include <cstddef>

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/dispatch/psx_dispatch.h"

enum { PSX_BIOS_MODULE_ABI = 1 };
// Changes whenever the generated-code contract or the runtime interface of modules does.
constexpr u32 PSX_BIOS_MODULE_CODEGEN_HASH = 0x5B10C001u;
// The longest a module build may take before its process group is killed.
constexpr unsigned PSX_BIOS_MODULE_BUILD_TIMEOUT_MS = 15u * 60u * 1000u;

struct PsxKnownBiosImage {
    const char* id;
    const char* label;
    u32 crc32;
    u32 size;
};
extern const PsxKnownBiosImage psx_known_bios_images[4];

struct BiosToolchain {
    char toolchain_dir[1024];
    char python_path[1100];
    char script_path[1100];
    char translator_path[1100];
    char tcc_path[1100];
    char gcc_path[1100];
    s32 has_tcc;
    s32 use_gcc;
};

struct OverlayRuntimeCallbacks;

struct PsxBiosModuleCallbacks {
    u64 size; // 176
    void (*arith_overflow)(CPUState* cpu);
    void (*break_trap)(CPUState* cpu, u32 code, u32 pc);
    void (*unaligned_access)(CPUState* cpu, u32 addr, u32 pc);
    void (*rfe_escape_check)(CPUState* cpu);
    int (*ram_dispatch)(CPUState* cpu, u32 pc, u32 ret_pc);
    int (*ram_is_dirty)(u32 phys);
    int (*text_native_ok)(u32 phys);
    int (*kernel_bless_dispatchable)(u32 key);
    int (*game_address_in_text)(u32 addr);
    int (*game_started)(void);
    void (*fntrace)(CPUState* cpu, u32 target);
    void (*trace_dispatch)(u32 key);
    void (*log_probe)(void);
    void (*segment_miss)(u32 target, u32 canonical, u32 ra, u32 sp, u64 frame, int kind);
    PsxBiosHleHook* bios_hle_hook;
    s32* dispatch_depth;
    u64* static_hits;
    u32* current_func_addr;
    u64* bail_flattened;
    u32* ram_mask;
    u64* frame_count;
};
static_assert(sizeof(PsxBiosModuleCallbacks) == 176);

// Module exports, ABI 1.
typedef u32 (*PsxBiosModuleAbiFn)(void);
typedef u32 (*PsxBiosModuleCodegenHashFn)(void);
typedef int (*PsxBiosModuleInitFn)(const OverlayRuntimeCallbacks* runtime, const PsxBiosModuleCallbacks* bios);
typedef const PsxBiosBackend* (*PsxBiosModuleBackendFn)(void);

typedef void (*PsxBiosModuleProgressFn)(void* ctx, float fraction, const char* message);

int psx_bios_module_supported(const char* exe_dir);
const char* psx_bios_module_known_id(u32 crc32, u32 size);
int psx_bios_module_cache_path(const char* exe_dir, const char* image_id, u32 crc32, char* buf, size_t size);
int psx_bios_module_is_cached(const char* bios_path, const char* exe_dir);
const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* exe_dir, int build_allowed,
                                              char* err, size_t err_size);
const PsxBiosBackend* psx_bios_module_load(const char* module_path, char* err, size_t err_size);
void psx_bios_module_fill_callbacks(PsxBiosModuleCallbacks* cb);
void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void* ctx);
const char* psx_bios_module_last_message(void);

// Writes the manifest (the module's SHA-256) beside a module file; 1 on success.
int psx_bios_module_write_manifest(const char* module_path);
// Probes the toolchain beside the executable; 1 when a module can be built.
int psx_bios_module_probe_toolchain(const char* exe_dir, BiosToolchain* tc);
// One line of builder output turned into progress (exposed for tests).
void psx_bios_module_report_line(const char* line);
