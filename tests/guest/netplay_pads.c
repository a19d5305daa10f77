/* The match program over 1,800 folded frames (see netplay_pads_main.h). */
#define NETPLAY_PADS_FRAMES 1800
#include "netplay_pads_main.h"
