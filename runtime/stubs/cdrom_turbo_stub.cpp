// Stand-in for load acceleration until it is built: off, with no audio sink. Its owner
// deletes this file.
#include "runtime/media/cdrom/cdrom_turbo.h"

int g_turbo_loads_enabled;
int g_turbo_audio_sink_enabled;
