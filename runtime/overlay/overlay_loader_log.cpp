// The loader's last-message buffer (see overlay_loader_log.h). Publication's prepare thread
// records its refusals while the main thread records its own, so the buffer is written and
// copied out under one lock.
#include "runtime/overlay/overlay_loader_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex s_lock;
char s_last_msg[OVERLAY_LAST_MSG_BYTES];

} // namespace

void loader_log(const char* fmt, ...)
{
    char text[OVERLAY_LAST_MSG_BYTES];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> hold(s_lock);
    std::memcpy(s_last_msg, text, sizeof text);
}

const char* overlay_loader_last_msg(void)
{
    // Each thread reads its own copy, whole.
    thread_local char copy[OVERLAY_LAST_MSG_BYTES];
    std::lock_guard<std::mutex> hold(s_lock);
    std::memcpy(copy, s_last_msg, sizeof copy);
    return copy;
}
