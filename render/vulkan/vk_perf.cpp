// The per-frame performance record: counters every part adds to while a frame is built, a
// ring of the last 256 closed records, and their JSON text for the debug server.
#include <cstdio>
#include <cstring>

#include "platform/sdl/plat_sdl.h"
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_renderer.h"

VkPerfRecord s_perf_ring[VK_PERF_RING];
u64 s_perf_head;
u32 s_present_count;

void vk_perf_close(void)
{
    s_perf_cur.f = s_present_count++;
    s_perf_cur.qpc = plat_sdl_perf_counter();
    s_perf_ring[s_perf_head % VK_PERF_RING] = s_perf_cur;
    s_perf_head++;
    s_perf_cur = {};
}

int vk_perf_json(char* buffer, int size, int count)
{
    if (!buffer || size < 512)
        return 0;
    u64 n = count > 0 ? u64(count) : 0;
    n = n < s_perf_head ? n : s_perf_head;
    n = n < u64(VK_PERF_RING) ? n : u64(VK_PERF_RING);
    int len = 0;
    buffer[len++] = '[';
    for (u64 i = s_perf_head - n; i < s_perf_head; i++) {
        if (i != s_perf_head - n && len >= size - 256)
            break;
        const VkPerfRecord& r = s_perf_ring[i % VK_PERF_RING];
        char one[448];
        const int k = std::snprintf(one, sizeof one,
            "%s{\"f\":%u,\"qpc\":%llu,\"wait_us\":%u,\"acquire_us\":%u,\"present_us\":%u,\"alloc\":%u,"
            "\"alloc_kb\":%u,\"oneshot\":%u,\"submit\":%u,\"sync\":%u,\"pack\":%u,\"blit\":%u,\"upload\":%u,"
            "\"copy\":%u,\"geo\":%u,\"tex\":%u,\"wide\":%u,\"wclr\":%u}",
            len > 1 ? "," : "", r.f, static_cast<unsigned long long>(r.qpc), r.wait_us, r.acquire_us, r.present_us,
            r.alloc, r.alloc_kb, r.oneshot, r.submit, r.sync, r.pack, r.blit, r.upload, r.copy, r.geo, r.tex, r.wide,
            r.wclr);
        // A record of large counters is longer than the 256 bytes kept free: it goes in only
        // when it leaves room for the closing bracket.
        if (k < 0 || len + k + 2 > size)
            break;
        std::memcpy(buffer + len, one, size_t(k));
        len += k;
    }
    buffer[len++] = ']';
    buffer[len] = 0;
    return len;
}
