// A child process started and left to run: posix_spawnp from an argument vector (never a
// shell string), its standard streams inherited, nothing waited for. A detached thread reaps
// it when it exits, so no zombie stays and the caller never blocks. Used to hand a URL to the
// desktop's opener. Any thread.
#pragma once

// Starts argv[0] (looked up on PATH when it holds no slash) with the null-terminated argv:
// 1 when it started, 0 when it could not be (errno says why).
int plat_spawn_detached(const char* const* argv);
