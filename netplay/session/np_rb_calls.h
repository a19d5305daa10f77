// The calls the rollback driver makes into the machine when it builds its ring, loads a
// snapshot back and resumes the guest, as one table in call order, so tests can put recording
// stand-ins behind it and see every call in order. The default table is the real one.
#pragma once

#include "host/present/host_frontend.h"
#include "netplay/lib/rbe_snap_ring.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/overlay/overlay_loader.h"

// X(member, function): the ring's creation, then the resynchronisation after a load in its
// order, then the escape to the scheduler's top level.
#define NP_RB_CALLS(X)                                                        \
    X(rbe_snap_ring_create, ::rbe_snap_ring_create)                           \
    X(psx_cycles_resync_after_restore, ::psx_cycles_resync_after_restore)     \
    X(interrupts_resync_after_restore, ::interrupts_resync_after_restore)     \
    X(cdrom_resync_deadlines_after_restore, ::cdrom_resync_deadlines_after_restore) \
    X(spu_cd_audio_reset, ::spu_cd_audio_reset)                               \
    X(overlay_loader_clear_lazy_miss, ::overlay_loader_clear_lazy_miss)       \
    X(psx_frontend_on_rb_snap_loaded, ::psx_frontend_on_rb_snap_loaded)       \
    X(psx_scheduler_resume_at, ::psx_scheduler_resume_at)

struct NpRbCalls {
#define NP_RB_CALL_MEMBER(member, function) decltype(&function) member;
    NP_RB_CALLS(NP_RB_CALL_MEMBER)
#undef NP_RB_CALL_MEMBER
};

extern const NpRbCalls k_np_rb_calls;  // the real calls
extern const NpRbCalls* g_np_rb_calls; // the table in use (tests swap it)
