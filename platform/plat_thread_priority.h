// The calling thread's scheduling priority, for background workers that must not compete
// with the emulation and render threads.
#pragma once

// Lowers the calling thread below the normal priority (a nice value of 10 for this thread
// alone). Best effort: 1 when the system took it, 0 when it refused.
int plat_thread_lower_priority(void);
