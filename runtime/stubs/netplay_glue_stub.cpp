// Stand-in for the host netplay glue until it is built: no split-screen viewport is ever
// switched on. The host netplay glue deletes this file.
#include "host/startup/netplay_glue.h"

void apply_netplay_local_viewport_aspect(bool) {}
