// The head-mounted display's host layer in a build without a headset runtime: the records
// are kept and cleared as a runtime would, the stage says "not_compiled", and nothing that
// needs a session or an XR frame ever succeeds.
#include <cstring>

#include "render/pipeline/openxr_host.h"

namespace {

// Keeps an input and a hands record made of cleared fields, sizes and sequence numbers, plus a
// status record. Enable, shutdown, recenter and each accepted input call reset the hands record,
// so its sequence moves on with each of them. The stats, snapshot and hands calls only copy what
// is stored.
PSXOpenXRInput s_input;
PSXOpenXRHands s_hands;
PSXOpenXRStats s_stats;
u64 s_hands_sequence;

void reset_hands(void)
{
    std::memset(&s_hands, 0, sizeof s_hands);
    s_hands.struct_size = sizeof(PSXOpenXRHands);
    // The counter lives outside the record, so the memset above cannot restart it.
    s_hands.sequence = ++s_hands_sequence;
    s_hands.age_ms = -1;
}

} // namespace

int psx_openxr_enable(int enable)
{
    std::memset(&s_input, 0, sizeof s_input);
    reset_hands();
    std::memset(&s_stats, 0, sizeof s_stats);
    s_stats.stage = "not_compiled";
    return enable ? 0 : 1;
}

u64 psx_openxr_shutdown(void)
{
    s_stats.enabled = 0;
    std::memset(&s_input, 0, sizeof s_input);
    reset_hands();
    return s_hands_sequence;
}

u64 psx_openxr_recenter(void)
{
    reset_hands();
    return s_hands_sequence;
}

int psx_openxr_session_active(void)
{
    // No function here sets these flags to non-zero, so the answer is 0.
    return s_stats.compiled && s_stats.enabled && s_stats.initialized && s_stats.running;
}

void psx_openxr_stats(PSXOpenXRStats* out)
{
    if (out)
        *out = s_stats;
}

int psx_openxr_input(PSXOpenXRInput* io)
{
    if (!io || io->struct_size != sizeof(PSXOpenXRInput))
        return 0;
    // Read before the memset, which would otherwise restart the count. The caller's other fields
    // are ignored and overwritten.
    const u64 sequence = s_input.sequence + 1;
    std::memset(&s_input, 0, sizeof s_input);
    s_input.struct_size = sizeof(PSXOpenXRInput);
    s_input.sequence = sequence;
    reset_hands();
    *io = s_input;
    return 1;
}

void psx_openxr_input_snapshot(PSXOpenXRInput* out)
{
    if (out)
        *out = s_input;
}

int psx_openxr_hands(PSXOpenXRHands* io)
{
    if (!io || io->struct_size != sizeof(PSXOpenXRHands))
        return 0;
    *io = s_hands;
    // Until the first reset the stored record is all zero, so the size and the unknown age are set
    // on the copy.
    io->struct_size = sizeof(PSXOpenXRHands);
    io->age_ms = -1;
    return 1;
}

int psx_openxr_view(void) { return 0; }
int psx_openxr_begin(u32, u32, double) { return 0; }
int psx_openxr_quad(void) { return 0; }
int psx_openxr_end(const void*, PSXOpenXRCopy) { return 0; }
void psx_openxr_pair_metadata(u64, u64) {}
void psx_openxr_native_metadata(u64) {}
int psx_openxr_interp_gate(int a, int b, int c, int d) { return a && b && c && d; }
