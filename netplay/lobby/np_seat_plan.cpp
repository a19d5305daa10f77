// The seat plan of a match: the host's lobby seat is match slot 0, the other occupied seats
// follow in ascending order, and the match numbers them densely.
#include "netplay/lobby/np_match.h"

#include <algorithm>

void ae_np_plan_session_slots(const int32_t* occupied, int count, int host_seat, int local_seat, bool local_is_host,
                              AeSlotPlan* out)
{
    if (!out)
        return;
    AeSlotPlan p{};
    p.local_slot = local_is_host ? 0 : -1;
    p.slot_count = 1;
    p.seats[0] = host_seat;
    for (int i = 1; i < 9; i++)
        p.seats[i] = -1;
    int guests[8];
    int n = 0;
    for (int i = 0; occupied && i < count && n < 8; i++) {
        const int seat = occupied[i];
        if (seat < 0 || seat == host_seat || std::find(guests, guests + n, seat) != guests + n)
            continue;
        guests[n++] = seat;
    }
    std::sort(guests, guests + n);
    for (int i = 0; i < n && p.slot_count < 9; i++) {
        if (!local_is_host && guests[i] == local_seat)
            p.local_slot = p.slot_count;
        p.seats[p.slot_count++] = guests[i];
    }
    if (p.slot_count < 2) {
        p.slot_count = 2;
        p.slot_mask = 3;
    } else {
        p.slot_mask = p.slot_count > 31 ? 0xFFFFFFFFu : (1u << p.slot_count) - 1;
    }
    *out = p;
}
