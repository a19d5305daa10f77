// The toast read-back of the tests (osd_toast.h).
#include "tests/support/osd_toast.h"

#include <vector>

#include "host/host_osd.h"

namespace {

// Identifies the showing toast by comparing pictures, each held as pixels with the width at the
// end; an empty vector means no picture.
u32 s_osd_now = 1;
u32 osd_clock(void) { return s_osd_now; }

std::vector<u32> osd_picture(void)
{
    const u32* px;
    int w, h;
    if (!host_osd_image(&px, &w, &h))
        return {};
    std::vector<u32> v(px, px + size_t(w) * size_t(h));
    v.push_back(u32(w));
    return v;
}

} // namespace

bool osd_toast_none(void) { return osd_picture().empty(); }

bool osd_toast_is(const char* text)
{
    const std::vector<u32> now = osd_picture();
    // The current picture is taken before this push, which is a real toast that outlasts the
    // check.
    host_osd_push(text, 2000);
    return !now.empty() && osd_picture() == now;
}

void osd_toast_expire_all(void)
{
    host_osd_set_clock(osd_clock);
    s_osd_now += 1000000;
}
