// The disc, the mods and the BIOS a run boots with, settled once after the launcher, and the
// two disc tests every boot makes (the required content before it, the drive's mount after
// the CD-ROM drive started). The disc and the BIOS come from the command line, the settings,
// the remembered "disc.cfg" and "bios.cfg", the shipped image or the file dialog.
#pragma once

#include "host/host_paths.h"
#include "host/host_settings.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_disc.h"
#include "host/startup/startup_message.h"
#include "host/startup/startup_state.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/disc/disc_content.h"
#include "runtime/media/disc/disc_path.h"

#include <cstdio>

// Chooses the disc (st.disc_path, empty for an empty drive) and the BIOS (st.bios_path) and
// fills the boot prelude (st.boot_disc). 1 to go on; 0 with st.exit_status 1 after a message.
int startup_disc_mods_bios(StartupState& st, const char* argv0);
// Commits the mod plan for st.disc_path (a match's plan with netplay on), timed as the launch
// stage "runtime_commit"; error filled on failure. The launch and every rematch commit so.
bool startup_commit_mods(const StartupState& st, std::string* error);
// The disc meets game.toml's required content; 0 after "corvane: <reason>" otherwise.
int startup_required_content(const StartupState& st);
// Directly after cdrom_init: a boot disc the drive could not mount is refused with the
// "Disc Could Not Be Mounted" message (0).
int startup_mount_test(const StartupState& st);
