// The input history of the rollback side: for every slot the input frame of each of the last
// 128 ticks (tick t in entry t mod 128, counting only while present and holding t), frames
// invented for ticks whose input is missing, and predicted frames promoted to confirmed ones
// when the real input arrives. The match layer owns one record and resets it with the match's
// slot count; fixed size, constant-time access, one thread.
#pragma once

#include "netplay/lib/sknt_input_contract.h"
#include "netplay/lib/sknt_input_frame.h"

#include <cstdint>

inline constexpr uint32_t SKNT_IH_SLOTS = 8;
inline constexpr uint32_t SKNT_IH_TICKS = 128;

struct SkntInputHistory {
    SkntInputFrame frames[SKNT_IH_SLOTS][SKNT_IH_TICKS];
    int32_t slot_count; // 1..8
    uint32_t invented;  // frames made by the two invent calls
    uint32_t promoted;
    SkntInputFrame neutral[SKNT_IH_SLOTS]; // what an invented frame starts from
};

// Every call accepts a null history and then does nothing and answers 0. Slots below 0 or not
// below the slot count are refused (set_neutral takes any slot 0..7).
void sknt_ih_reset(SkntInputHistory* h, int slots); // below 2 gives 1, above 8 gives 8
// The slot's neutral buttons, left stick, pad type and right stick; 1, or 0 for a bad slot or
// no frame.
int sknt_ih_set_neutral(SkntInputHistory* h, int slot, const SkntInputFrame* frame);
// The whole frame into its tick's entry, present; 0 for a bad slot or a frame not present.
int sknt_ih_put(SkntInputHistory* h, int slot, const SkntInputFrame* frame);
// 1 (with a copy when out is given) while the entry is present and holds the tick.
int sknt_ih_get(const SkntInputHistory* h, int slot, uint32_t tick, SkntInputFrame* out);
// A predicted frame for the tick from the neutral frame and the newest earlier frame within
// 127 ticks: hold-last repeats its buttons and sticks, idle keeps only its pad type. 1, with a
// copy when out is given.
int sknt_ih_invent_hold_last(SkntInputHistory* h, int slot, uint32_t tick, SkntInputFrame* out);
int sknt_ih_invent_idle(SkntInputHistory* h, int slot, uint32_t tick, SkntInputFrame* out);
// The frame stored as received (predicted 0, present 1) and counted; 0 for a bad slot or a
// missing or absent frame.
int sknt_ih_promote(SkntInputHistory* h, int slot, const SkntInputFrame* frame);
// The contract rules' view of a frame; a null frame gives all zeros.
void sknt_ih_frame_to_contract(const SkntInputFrame* frame, SkntContractFrame* out);
