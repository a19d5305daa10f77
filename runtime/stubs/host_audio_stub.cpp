// Stand-in for the host audio output until it lands: no device, no buffer. The host audio
// output deletes this file.
#include "runtime/media/audio/host_audio.h"

void sdl_audio_shutdown(void) {}
