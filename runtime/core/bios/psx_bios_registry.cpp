// The BIOS backend registry (see psx_bios_registry.h). Backends are static data of the
// program or of a module that stays loaded, so the registry holds plain pointers and
// never frees one. Seeding with the built-in list happens before main and, to be safe
// against static-initialisation order, again on first use.
#include "runtime/core/bios/psx_bios_registry.h"

#include <cstring>

#include "runtime/core/bios/psx_bios_hle.h"

// Slots without an initialiser are null, so the count beside the array must be raised with each
// backend added, or seed() stops short of it.
const PsxBiosBackend* const psx_bios_builtin_registry[PSX_BIOS_REGISTRY_MAX] = {&OpenBIOS_psx_bios_backend};
const u32 psx_bios_builtin_registry_count = 1;
const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_MAX];
u32 psx_bios_registry_count;

const PsxBiosBackend* psx_bios_active;
PsxBiosImage psx_bios_image;
const PsxKernelBody* psx_bios_kernel_bodies;
u32 psx_bios_kernel_body_count;
const PsxKernelPatchRange* psx_bios_kernel_patch_ranges;
u32 psx_bios_kernel_patch_range_count;

// Zero before any constructor runs, so a registration made from another file's static initialiser
// still seeds correctly.
static u8 s_registry_seeded;

static void seed(void)
{
    if (s_registry_seeded)
        return;
    s_registry_seeded = 1;
    for (u32 i = 0; i < psx_bios_builtin_registry_count && i < PSX_BIOS_REGISTRY_MAX; i++)
        if (psx_bios_builtin_registry[i] && psx_bios_registry_count < PSX_BIOS_REGISTRY_MAX)
            psx_bios_registry[psx_bios_registry_count++] = psx_bios_builtin_registry[i];
}

// Seeding first gives the built-in backends the lowest slots, so they win the first-match searches
// below. Duplicates are recognised by pointer, not by image id: of two backends sharing an id,
// both are stored and psx_bios_find returns the earlier.
int psx_bios_register(const PsxBiosBackend* backend)
{
    seed();
    // The searches dereference image unchecked and rely on this refusal.
    if (!backend || !backend->image)
        return 0;
    // Runs before the capacity test, so registering a known backend again succeeds even when all
    // eight slots are taken.
    for (u32 i = 0; i < psx_bios_registry_count; i++)
        if (psx_bios_registry[i] == backend)
            return 1;
    if (psx_bios_registry_count >= PSX_BIOS_REGISTRY_MAX)
        return 0;
    psx_bios_registry[psx_bios_registry_count++] = backend;
    return 1;
}

u32 psx_bios_registry_seeded_count(void)
{
    seed();
    return psx_bios_registry_count;
}

const PsxBiosBackend* psx_bios_find(const char* image_id)
{
    seed();
    if (!image_id)
        return nullptr;
    for (u32 i = 0; i < psx_bios_registry_count; i++) {
        const char* id = psx_bios_registry[i]->image->image_id;
        if (id && std::strcmp(id, image_id) == 0)
            return psx_bios_registry[i];
    }
    return nullptr;
}

const PsxBiosBackend* psx_bios_bundled(void)
{
    seed();
    for (u32 i = 0; i < psx_bios_registry_count; i++)
        if (psx_bios_registry[i]->image->bundled)
            return psx_bios_registry[i];
    return nullptr;
}

int psx_bios_has_selectable(void)
{
    seed();
    for (u32 i = 0; i < psx_bios_registry_count; i++)
        if (!psx_bios_registry[i]->image->bundled)
            return 1;
    return 0;
}

// Does not require the backend to be registered. The image record is copied by value, but the
// kernel tables stay borrowed pointers, so the backend must outlive its activation. A refused call
// leaves the previous backend active.
int psx_bios_activate(const PsxBiosBackend* backend)
{
    if (!backend || !backend->image)
        return 0;
    psx_bios_active = backend;
    psx_bios_image = *backend->image;
    psx_bios_kernel_bodies = backend->kernel_bodies;
    psx_bios_kernel_body_count = backend->kernel_body_count;
    psx_bios_kernel_patch_ranges = backend->kernel_patch_ranges;
    psx_bios_kernel_patch_range_count = backend->kernel_patch_range_count;
    // Comes last, when the new image record and tables are already in place.
    psx_bios_hle_configure(0, 0);
    return 1;
}

void psx_bios_registry_ctor(void) { seed(); }

namespace {
struct RegistrySeed {
    RegistrySeed() { psx_bios_registry_ctor(); }
} s_registry_seed;
} // namespace
