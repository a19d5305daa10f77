/* The match program over 5,800 folded frames, about 6,000 ticks of a match (see
 * netplay_pads_main.h): the rollback match between network namespaces, a rewind every 120 ticks. */
#define NETPLAY_PADS_FRAMES 5800
#include "netplay_pads_main.h"
