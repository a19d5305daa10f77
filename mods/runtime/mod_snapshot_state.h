// Plugin state in machine snapshots: the "MSNP" blob of every active provider, which the
// snapshot container carries (mod_snapshot_state.cpp).
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

int psx_mod_snapshot_ready(void); // 0 while an active provider is not ready (snapshots wait)
// 1 with a new malloc'd blob the caller frees, or with null and 0 when no provider is active;
// 0 on failure.
int psx_mod_snapshot_capture(u8** out_blob, u32* out_size);
u32 psx_mod_snapshot_layout_cookie(void); // identity of the active providers, 0 when none
// 1 when cookie is the running layout or a variant of it without optional providers; with
// no providers registered, 1 only for 0.
int psx_mod_snapshot_layout_cookie_matches(u32 cookie);
int psx_mod_snapshot_validate(const u8* data, u32 size); // 1 when every record's provider accepts it
int psx_mod_snapshot_read(const u8* data, u32 size);     // 1 when every record was taken
// Tells each active package, once, that this whole snapshot was loaded.
void psx_mod_snapshot_notify_loaded(const u8* snapshot, size_t size);
// Forgets every provider, guard and observer (plugins register once per process).
void mod_snapshot_clear_for_tests(void);
