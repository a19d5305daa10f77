// getrandom in a loop: it may return fewer bytes than asked (above 32 MiB, or interrupted).
#include "platform/plat_random.h"

#include <cerrno>
#include <sys/random.h>

int plat_random_bytes(void* buf, size_t length)
{
    unsigned char* p = static_cast<unsigned char*>(buf);
    while (length > 0) {
        const ssize_t n = getrandom(p, length, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        p += n;
        length -= size_t(n);
    }
    return 0;
}
