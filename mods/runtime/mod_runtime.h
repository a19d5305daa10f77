// The mod runtime: plugin hooks and mod texture banks (mod_guest_hooks.h), the session
// settings mods request (mod_session.h), the plugin state carried by machine snapshots
// (mod_snapshot_state.h), the title's netplay profile (psx_mod_netplay.h) and the netplay
// mod plans (mod_netplay.h), the launcher's mod provider (mod_launcher_provider.h); the
// committed plan is mod_live.h, the effective disc mod_disc.h, the plugin registry
// mod_registry.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "mods/runtime/mod_launcher_provider.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_netplay.h"
#include "mods/runtime/mod_session.h"
#include "mods/runtime/mod_snapshot_state.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/cpu_state.h"
