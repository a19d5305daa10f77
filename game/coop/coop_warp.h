// The warp's start, the return of a seat whose anchor is lost, the safe landing search and
// the anchor taken from a ridden mech (coop_warp.cpp), shared with the departure step.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

// A pending warp becomes outgoing (phase 3), or waiting (phase 1) for a riding seat.
void velk_coop_warp_begin(CPUState* cpu);
// Returns the moved seat to the warp's origin when its anchor is gone.
void velk_coop_recover_warp_passenger(CPUState* cpu, int seat);
// 1 with the seat left on the first safe spot near its x; 0 with the seat as it was.
int velk_coop_safe_return_position(CPUState* cpu, int seat);
// 1 with the anchor (x, y, ground) of the seat's ridden mech.
int velk_coop_armor_return_anchor(int seat, int32_t* x, int32_t* y, uint32_t* ground);

// Seat s's state in the guest slot for the scope (the partner entered when it is not).
class VelkSeatContext {
public:
    explicit VelkSeatContext(int seat);
    ~VelkSeatContext();
    VelkSeatContext(const VelkSeatContext&) = delete;
    VelkSeatContext& operator=(const VelkSeatContext&) = delete;

private:
    bool entered_;
};

// A seat's player and vehicle bytes wherever they are (the record or its body copy).
uint32_t velk_seat_byte(int seat, uint32_t offset);
void velk_seat_set_byte(int seat, uint32_t offset, uint8_t value);
int32_t velk_seat_word(int seat, uint32_t offset);
uint32_t velk_seat_vehicle_byte(int seat, uint32_t offset);
void velk_seat_set_vehicle_byte(int seat, uint32_t offset, uint8_t value);
