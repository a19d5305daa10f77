// The co-op build text, alone in its file so that a program can name the build without
// linking the co-op plugins (whose registrations would come with the core).
#include "game/coop/coop_core.h"

#ifndef VELK_SOURCE_REVISION
#define VELK_SOURCE_REVISION "0000000000000000000000000000000000000000"
#endif

const char* velk_coop_build_identity(void)
{
    return "velk-coop-delay-v3:" VELK_SOURCE_REVISION;
}
