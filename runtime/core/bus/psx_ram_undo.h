// The RAM undo log of a render pass: each 4 KiB page of RAM is copied aside before the first
// store of the pass reaches it and put back when the pass ends, so a pass costs the pages it
// writes instead of a copy of the whole of RAM each way. Every writer of RAM inside a pass
// notes its range first: the pass's store routing does, and so must host code that writes
// RAM through its pointer.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Opens an empty log over the RAM size now in force; 0 when the copy buffer cannot be had.
int psx_ram_undo_open(void);
// Copies aside the pages of RAM offsets [off, off + length) the open log does not hold yet;
// nothing while no log is open.
void psx_ram_undo_note(u32 off, u32 length);
// Puts every logged page back and closes the log.
void psx_ram_undo_rollback(void);
// The number of pages the open log holds.
u32 psx_ram_undo_pages(void);
