// The overlay loader's last message: the loader prints nothing, it keeps the newest message
// in one 256-byte buffer that the diagnostics and tests read. Main thread and start-up's
// overlay worker.
#pragma once

enum { OVERLAY_LAST_MSG_BYTES = 256 };

// Formats into the buffer (cut to 255 characters).
void loader_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* overlay_loader_last_msg(void);
