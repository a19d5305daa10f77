// The loader's last-message buffer (see overlay_loader_log.h).
#include "runtime/overlay/overlay_loader_log.h"

#include <cstdarg>
#include <cstdio>

static char s_last_msg[OVERLAY_LAST_MSG_BYTES];

void loader_log(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s_last_msg, sizeof s_last_msg, fmt, ap);
    va_end(ap);
}

const char* overlay_loader_last_msg(void) { return s_last_msg; }
