// Stand-in for the match's CD bisect conditions until the netplay session is built: no
// match runs, so the diagnostic is off. The session deletes this file.
#include "netplay/session/netplay_cd_bisect.h"

int psx_netplay_cd_bisect_active(void) { return 0; }
