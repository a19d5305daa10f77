// The disc, the mods and the BIOS a run boots with, settled once after the launcher, and the
// two disc tests every boot makes (the required content before it, the drive's mount after
// the CD-ROM drive started). Not built yet: runtime/stubs/startup_launch_stub.cpp stands in
// with the path of a run without launcher or pickers.
#pragma once

#include "host/host_paths.h"
#include "host/host_settings.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_disc.h"
#include "host/startup/startup_message.h"
#include "host/startup/startup_mod_session.h" // the session reset that follows the mod commit
#include "host/startup/startup_state.h"
#include "mods/runtime/mod_live.h" // the offline mod commit for the chosen disc
#include "mods/runtime/text_xlate.h" // the language chosen at launch switches the translation
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/disc/disc_content.h"
#include "runtime/media/disc/disc_path.h"

#include <cstdio>

// Chooses the disc (st.disc_path, empty for an empty drive) and the BIOS (st.bios_path) and
// fills the boot prelude (st.boot_disc). 1 to go on; 0 with st.exit_status 1 after a message.
int startup_disc_mods_bios(StartupState& st, const char* argv0);
// The disc meets game.toml's required content; 0 after "corvane: <reason>" otherwise.
int startup_required_content(const StartupState& st);
// Directly after cdrom_init: a boot disc the drive could not mount is refused with the
// "Disc Could Not Be Mounted" message (0).
int startup_mount_test(const StartupState& st);
