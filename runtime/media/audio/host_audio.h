// Host audio output. Not on main yet: runtime/stubs/host_audio_stub.cpp stands in with no
// device and no buffer.
#pragma once

// Teardown: drops what is queued, closes the device and frees the buffer.
void sdl_audio_shutdown(void);
