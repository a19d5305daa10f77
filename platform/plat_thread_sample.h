// Stack samples of another thread of this process, for the freeze dumps: the sampling
// thread sends a signal with pthread_kill, the target's handler records backtrace() into
// static storage, and the sampler waits for it with a time limit; frames are named with
// dladdr afterwards, outside any handler. One sampler at a time (the heartbeat thread).
#pragma once

#include <cstddef>
#include <cstdint>

// Installs the sampling signal's handler and loads what backtrace needs (once), so the
// handler never loads a library. Returns 1 when sampling is available.
int plat_thread_sampler_install(void);
// The calling thread, as plat_thread_sample names it.
uint64_t plat_thread_current(void);
// Names the calling thread for debuggers and the process's task list (at most 15 characters).
void plat_thread_name_self(const char* name);
// Captures the stack of thread: at most max frames, the first the instruction the thread
// was interrupted at. Returns the number of frames, or -1 when the thread is the caller, the
// sampler is not installed, or no answer came within timeout_ms (after which sampling stays
// off for the run, since the late answer could still land).
int plat_thread_sample(uint64_t thread, uint64_t* frames, int max, unsigned timeout_ms);

struct PlatSymbol {
    char name[512]; // the nearest exported symbol, "" when none
    uint64_t address; // its address (0 when none)
    char module[512]; // the file of the object holding the address, "" when unknown
    uint64_t module_base;
};
// Names addr through the dynamic linker's tables; 1 when its object was found.
int plat_symbolize(uint64_t addr, PlatSymbol* out);
