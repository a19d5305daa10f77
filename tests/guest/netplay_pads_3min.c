/* The match program over 10,500 folded frames, about 10,800 ticks: three minutes of a match at
 * 60 ticks a second (see netplay_pads_main.h), for the rollback determinism match run by hand at
 * its full length and for the two-minute rollback benchmark. */
#define NETPLAY_PADS_FRAMES 10500
#include "netplay_pads_main.h"
