// The input contract of the rollback side: pure rules over two frames of one slot and tick,
// P (predicted and played) and A (what really arrived), that say whether their difference is
// worth a rollback. Button changes always are; small left-stick differences (jitter, drift, a
// release, a digital stick an analog reading nearly matches) may be absorbed by promoting A
// into the input history without resimulating. The match layer and the episode object call
// them; nothing here allocates or keeps state.
//
// Words: |v| is a signed byte's magnitude (0..128); a stick lies inside a dead zone d when
// |x| <= d and |y| <= d; an axis is at the marker when it equals plus or minus a non-zero
// digital marker (a value only digital input produces). A null parameter record means the
// defaults; a null frame is a missing one (significant, class 0, decision 0).
#pragma once

#include <cstdint>

struct SkntContractFrame {
    uint32_t tick;
    uint16_t buttons; // active low
    int8_t x;         // left stick, signed offsets from the centre
    int8_t y;
    uint8_t predicted; // 0 or 1
};

struct SkntContractParams {
    int32_t dead_zone;       // 12
    int32_t loose_dead_zone; // 14, used when the caller's flag is set
    int32_t jitter_limit;    // 3
    int32_t drift_limit;     // 12
    int32_t analog_min;      // 12: an axis must exceed it for a stick to look analog
    int32_t intent_min;      // 8: both readings must reach it before opposite signs count
    int32_t reserved;        // 14, read by no rule
    int32_t flip_min;        // 4, the x-direction test
    int32_t jump_limit;      // 40: a change above it on an axis always matters
    int32_t dash_gate;       // 56, on x
    int8_t digital_marker;   // 85; 0 switches the marker tests off
};

// The optional policy of the stick-replace decision: a user pointer and six hooks, each
// optional, each answering 1 (true) or 0. The numbers are the decision's hook numbers.
struct SkntStickPolicy {
    void* user;
    int (*hook1)(void* user, const SkntContractFrame* actual, int flag, const SkntContractParams* params);
    int (*hook2)(void* user, const SkntContractFrame* actual, int flag, const SkntContractParams* params);
    int (*hook3)(void* user, int32_t dx, int32_t dy, int32_t jitter_limit, uint8_t predicted);
    int (*hook4)(void* user, const SkntContractFrame* predicted); // 1 vetoes a promote
    int (*hook5)(void* user, const SkntContractFrame* predicted); // the match's promote gate
    int (*hook6)(void* user, const SkntContractFrame* actual, int32_t dead_zone, const SkntContractParams* params);
};

void sknt_input_contract_params_init_defaults(SkntContractParams* params);
int sknt_input_contract_stick_looks_analog(int8_t x, int8_t y, const SkntContractParams* params);
int sknt_input_contract_stick_same_analog_intent(int8_t px, int8_t py, int8_t ax, int8_t ay,
                                                 const SkntContractParams* params);
int sknt_input_contract_stick_dash_gate_disagree_x(int8_t px, int8_t ax, const SkntContractParams* params);
int sknt_input_contract_stick_replace_is_release(const SkntContractFrame* p, const SkntContractFrame* a,
                                                 int32_t dead_zone);
int sknt_input_contract_correction_is_significant(const SkntContractFrame* p, const SkntContractFrame* a, int flag,
                                                  const SkntContractParams* params);
// 0 buttons, 1 release, 2 press, 3 jitter, 4 drift, 5 anything else.
int sknt_input_contract_classify_correction(const SkntContractFrame* p, const SkntContractFrame* a,
                                            const SkntContractParams* params);
// 0..9: 0 and 1 need a rollback; 2..9 let A be promoted without resimulating.
int sknt_input_contract_stick_replace_decide(const SkntContractFrame* p, const SkntContractFrame* a, int flag,
                                             const SkntContractParams* params, const SkntStickPolicy* policy);
