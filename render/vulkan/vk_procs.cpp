// The renderer's Vulkan entry points (see vk_procs.h): the pointers and their lookups. Start-up
// calls the three loaders in order; shutdown forgets the pointers so no slot calls into a
// destroyed instance or device.
#include "render/vulkan/vk_internal.h"

#include <cstdio>
#include <cstring>

PFN_vkGetInstanceProcAddr p_vkGetInstanceProcAddr;
#define VK_DEFINE_PROC(name) PFN_##name p_##name;
VK_GLOBAL_PROCS(VK_DEFINE_PROC)
VK_INSTANCE_PROCS(VK_DEFINE_PROC)
VK_DEVICE_PROCS(VK_DEFINE_PROC)
#undef VK_DEFINE_PROC

const char* g_vk_test_missing_proc;

namespace {

bool hidden(const char* name) { return g_vk_test_missing_proc && std::strcmp(g_vk_test_missing_proc, name) == 0; }

// A group's lookup stops at its first missing name, which is the failure's one line.
template <typename Fn, typename Lookup> bool take(Fn* out, const char* name, Lookup lookup)
{
    *out = hidden(name) ? nullptr : reinterpret_cast<Fn>(lookup(name));
    if (*out)
        return true;
    vk_die_missing(name);
    return false;
}

} // namespace

int vk_procs_load_global(void)
{
    auto lookup = [](const char* name) { return p_vkGetInstanceProcAddr(VK_NULL_HANDLE, name); };
#define VK_TAKE(name)                                                                                                  \
    if (!take(&p_##name, #name, lookup))                                                                               \
        return 0;
    VK_GLOBAL_PROCS(VK_TAKE)
    return 1;
}

int vk_procs_load_instance(void)
{
    auto lookup = [](const char* name) { return p_vkGetInstanceProcAddr(s_instance, name); };
    VK_INSTANCE_PROCS(VK_TAKE)
    return 1;
}

int vk_procs_load_device(void)
{
    auto lookup = [](const char* name) { return p_vkGetDeviceProcAddr(s_dev, name); };
    VK_DEVICE_PROCS(VK_TAKE)
#undef VK_TAKE
    return 1;
}

void vk_procs_forget(void)
{
#define VK_FORGET(name) p_##name = nullptr;
    VK_GLOBAL_PROCS(VK_FORGET)
    VK_INSTANCE_PROCS(VK_FORGET)
    VK_DEVICE_PROCS(VK_FORGET)
#undef VK_FORGET
}
