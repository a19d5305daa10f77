// Pad scripts, so runs of the development runner are reproducible: text lines
// "frame port word [lx ly rx ry]" (hexadecimal numbers, "#" starts a comment) that set a
// controller port through SIO0's pad API at that vblank: the button word as the guest reads
// it (active low, FFFF = nothing pressed) and, when given, the sticks; a port a line names is
// plugged in from that line on. psx-run reads the
// file (--pad-script) and applies it from its vblank hook; frames must not go back.
#pragma once

#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"

struct HostPadScriptEvent {
    u32 frame;
    u32 port;
    u16 buttons;
    bool has_sticks;
    u8 sticks[4]; // left X, left Y, right X, right Y
};

struct HostPadScript {
    std::vector<HostPadScriptEvent> events;
    size_t next = 0; // the first event not applied yet
};

// The script of text; on a fault false, with "line N: what" in error and out left empty.
bool host_pad_script_parse(const std::string& text, HostPadScript& out, std::string& error);
// The same for a file; error names the file when it cannot be read.
bool host_pad_script_load(const char* path, HostPadScript& out, std::string& error);
// Applies, in order, every event of a frame up to this one not applied yet.
void host_pad_script_apply(HostPadScript& script, u32 frame);
