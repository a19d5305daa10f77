// Booting the machine on a BIOS backend with a PS-X EXE placed in RAM for the project
// BIOS to start, or with nothing placed so that it boots the disc in the drive: the
// development runner and the tests that run guest programs through a backend call this;
// the caller then enters the scheduler.
#pragma once

#include <string>

#include "runtime/core/bios/psx_exe.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/dispatch/psx_bios_backend.h"

// Resets the machine with the ROM at rom_path, makes backend active and places exe with
// its boot record; 0 with a message when the program does not fit in guest RAM.
int psx_bios_boot_program(CPUState* cpu, const char* rom_path, const PsxBiosBackend* backend,
                          const Corvane::PS1Executable& exe, std::string* error);

// Resets the machine with the ROM at rom_path and makes backend active with no program
// placed: the project BIOS boots the disc the drive holds (mounted by the caller).
void psx_bios_boot_disc(CPUState* cpu, const char* rom_path, const PsxBiosBackend* backend);
