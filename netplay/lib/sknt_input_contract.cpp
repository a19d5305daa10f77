// The input contract's rules (see sknt_input_contract.h). Every comparison is made on ints, so
// a magnitude of -128 is 128 and a negative threshold simply never holds back a test.
#include "netplay/lib/sknt_input_contract.h"

namespace {

// Default thresholds; a null parameter record reads these.
constexpr SkntContractParams k_defaults = {12, 14, 3, 12, 12, 8, 14, 4, 40, 56, 85};

// The named constants of the digital-to-centre cases of the significance rule.
constexpr int k_marker_cross_max = 14;  // the predicted frame's other axis at most this
constexpr int k_marker_settle_max = 25; // the actual frame's marker axis at most this
constexpr int k_marker_other_below = 15; // the actual frame's other axis below this
constexpr int k_centre_leave = 25;      // from inside the dead zone, beyond this always matters

// The fallback is a static constant, so the pointer stays valid and can be passed on to the other
// rules, which then keep it as it is.
const SkntContractParams* params_or_defaults(const SkntContractParams* p) { return p ? p : &k_defaults; }

int mag(int v) { return v < 0 ? -v : v; }
int sign(int v) { return (v > 0) - (v < 0); }
int bigger(int a, int b) { return a > b ? a : b; }
int larger_axis(const SkntContractFrame* f) { return bigger(mag(f->x), mag(f->y)); }
// The zone is a square with its border included: with dz 12, (12, -12) is inside and (13, 0) is
// not. At the default limits beyond_analog_min is the exact opposite.
bool inside(const SkntContractFrame* f, int dz) { return mag(f->x) <= dz && mag(f->y) <= dz; }
bool at_marker(int v, const SkntContractParams* p)
{
    return p->digital_marker != 0 && (v == p->digital_marker || v == -p->digital_marker);
}
bool either_at_marker(const SkntContractFrame* f, const SkntContractParams* p)
{
    return at_marker(f->x, p) || at_marker(f->y, p);
}
bool beyond_analog_min(const SkntContractFrame* f, const SkntContractParams* p)
{
    return mag(f->x) > p->analog_min || mag(f->y) > p->analog_min;
}
// Both readings at least the intent minimum, pointing opposite ways.
bool opposed(int a, int b, const SkntContractParams* p)
{
    // A centred axis has sign 0, so the product is 0 and it never opposes anything, even with an
    // intent minimum of 0.
    return mag(a) >= p->intent_min && mag(b) >= p->intent_min && sign(a) * sign(b) < 0;
}
// P outside the dead zone and A back inside it, or shrunk by more than the dead zone.
bool released(const SkntContractFrame* p, const SkntContractFrame* a, int dz)
{
    // Only magnitudes are compared, not directions. With dz 12 and P at (80, 0), A at (67, 0) is a
    // release because 79 < 80, while A at (68, 0) is not.
    return !inside(p, dz) && (inside(a, dz) || dz + larger_axis(a) < larger_axis(p));
}

} // namespace

void sknt_input_contract_params_init_defaults(SkntContractParams* params)
{
    if (params)
        *params = k_defaults;
}

int sknt_input_contract_stick_looks_analog(int8_t x, int8_t y, const SkntContractParams* params)
{
    const SkntContractParams* p = params_or_defaults(params);
    // One axis at the marker rules out the whole stick: with the defaults (60, 20) looks analog
    // and (60, 85) does not.
    return (mag(x) > p->analog_min || mag(y) > p->analog_min) && !at_marker(x, p) && !at_marker(y, p);
}

int sknt_input_contract_stick_same_analog_intent(int8_t px, int8_t py, int8_t ax, int8_t ay,
                                                 const SkntContractParams* params)
{
    const SkntContractParams* p = params_or_defaults(params);
    return sknt_input_contract_stick_looks_analog(px, py, p) && sknt_input_contract_stick_looks_analog(ax, ay, p)
        && !opposed(px, ax, p) && !opposed(py, ay, p);
}

int sknt_input_contract_stick_dash_gate_disagree_x(int8_t px, int8_t ax, const SkntContractParams* params)
{
    // A gate below 1 switches the test off. With 56, readings of 55 and 56 disagree although they
    // are one step apart, and so do 60 and -60.
    const SkntContractParams* p = params_or_defaults(params);
    if (p->dash_gate < 1)
        return 0;
    const bool p_below = mag(px) < p->dash_gate, a_below = mag(ax) < p->dash_gate;
    if (p_below != a_below)
        return 1;
    return !p_below && ax != 0 && sign(px) != sign(ax);
}

int sknt_input_contract_stick_replace_is_release(const SkntContractFrame* p, const SkntContractFrame* a,
                                                 int32_t dead_zone)
{
    return p && a && released(p, a, dead_zone);
}

int sknt_input_contract_correction_is_significant(const SkntContractFrame* pf, const SkntContractFrame* af, int flag,
                                                  const SkntContractParams* params)
{
    if (!pf || !af || pf->buttons != af->buttons)
        return 1;
    const SkntContractParams* p = params_or_defaults(params);
    const int d = flag ? p->loose_dead_zone : p->dead_zone;
    // These two cases must come before the distance tests. With the defaults, P (0, 85) and A (10,
    // 20) differ by 65 on y, which the jump limit would report as significant; here the pair is
    // absorbed.
    if (flag && p->digital_marker != 0) {
        if (at_marker(pf->y, p) && !at_marker(af->y, p) && mag(pf->x) <= k_marker_cross_max
            && mag(af->y) <= k_marker_settle_max && mag(af->x) < k_marker_other_below)
            return 0;
        if (at_marker(pf->x, p) && !at_marker(af->x, p) && mag(pf->y) <= k_marker_cross_max
            && mag(af->x) <= k_marker_settle_max && mag(af->y) < k_marker_other_below)
            return 0;
    }
    // From inside the zone only A's position counts, not the distance travelled: with d 12, P
    // (-12, 0) and A (12, 0) are 24 apart and still insignificant. The fixed limit decides only
    // when d is above 25.
    if (inside(pf, d))
        return mag(af->x) > d || mag(af->y) > d || mag(af->x) > k_centre_leave || mag(af->y) > k_centre_leave;
    // A change of side on x counts even when it is small: P (5, 60) and A (-5, 60) differ by 10,
    // within a d of 12, yet return 1. The y axis has no such test.
    if (mag(pf->x) > p->flip_min && mag(af->x) > p->flip_min && sign(pf->x) != sign(af->x))
        return 1;
    const int dx = mag(pf->x - af->x), dy = mag(pf->y - af->y);
    if (dx > p->jump_limit || dy > p->jump_limit)
        return 1;
    // A difference of exactly d is absorbed, so with d 12 a change of 12 passes and 13 does not. A
    // d of 0 makes every difference count.
    return d != 0 ? (dx > d || dy > d) : (dx != 0 || dy != 0);
}

int sknt_input_contract_classify_correction(const SkntContractFrame* pf, const SkntContractFrame* af,
                                            const SkntContractParams* params)
{
    if (!pf || !af || pf->buttons != af->buttons)
        return 0;
    const SkntContractParams* p = params_or_defaults(params);
    // Release is tested first and with the tighter dead zone. At the defaults P (13, 0) lies
    // between the two zones: A (0, 0) gives class 1, A (20, 0) gives class 2.
    if (released(pf, af, p->dead_zone))
        return 1;
    if (inside(pf, p->loose_dead_zone) && !inside(af, p->loose_dead_zone))
        return 2;
    if (!beyond_analog_min(pf, p) || !beyond_analog_min(af, p) || either_at_marker(pf, p) || either_at_marker(af, p)
        || opposed(pf->x, af->x, p) || opposed(pf->y, af->y, p))
        return 5;
    const int dx = mag(pf->x - af->x), dy = mag(pf->y - af->y);
    // Both axes must fit. From P (60, 10) the defaults give 3 for A (63, 8), 4 for A (64, 10) and
    // 5 for A (73, 10). A jitter limit of 0 turns class 3 off.
    if (p->jitter_limit != 0 && dx <= p->jitter_limit && dy <= p->jitter_limit)
        return 3;
    if (p->jitter_limit < p->drift_limit && dx <= p->drift_limit && dy <= p->drift_limit)
        return 4;
    return 5;
}

int sknt_input_contract_stick_replace_decide(const SkntContractFrame* pf, const SkntContractFrame* af, int flag,
                                             const SkntContractParams* params, const SkntStickPolicy* policy)
{
    if (!pf || !af)
        return 0;
    const SkntContractParams* p = params_or_defaults(params);
    const bool same_buttons = pf->buttons == af->buttons;
    // Identical input can still give 1, but only when P was predicted and hook1 answers true.
    if (pf->tick == af->tick && same_buttons && pf->x == af->x && pf->y == af->y)
        return policy && pf->predicted && policy->hook1 && policy->hook1(policy->user, af, flag, p) ? 1 : 2;
    // This answer comes before the release test, so hook2 can promote a release when the buttons
    // match.
    if (same_buttons && policy && policy->hook2 && policy->hook2(policy->user, af, flag, p))
        return 3;
    const int dz = p->dead_zone;
    if (!flag) {
        int hook_dz = dz;
        if (!inside(pf, dz)) {
            if (released(pf, af, dz))
                return 0;
            // P is outside the zone and not released here, so the hook gets a zone widened by A's
            // larger axis: dz 12 and A (45, 0) give 57.
            hook_dz = dz + larger_axis(af);
        }
        if (policy && policy->hook6 && policy->hook6(policy->user, af, hook_dz, p))
            return 8;
        // Flag 0 is passed on, so this path uses the normal dead zone and skips the marker cases.
        return sknt_input_contract_correction_is_significant(pf, af, 0, p) ? 0 : 9;
    }
    if (!same_buttons || released(pf, af, dz))
        return 0;
    // Past this point both sticks are analog, clear of the marker, not opposed and on the same
    // side of the dash gate, so only the size of the difference is left to judge.
    if (!beyond_analog_min(pf, p) || either_at_marker(pf, p) || either_at_marker(af, p) || !beyond_analog_min(af, p)
        || !sknt_input_contract_stick_same_analog_intent(pf->x, pf->y, af->x, af->y, p)
        || sknt_input_contract_stick_dash_gate_disagree_x(pf->x, af->x, p))
        return 0;
    const int dx = mag(af->x - pf->x), dy = mag(af->y - pf->y);
    // hook3 is asked before the veto, so hook4 cannot undo a 4; it can only block 5, 6 and 7.
    if (policy && policy->hook3 && policy->hook3(policy->user, dx, dy, p->jitter_limit, pf->predicted))
        return 4;
    if (policy && policy->hook4 && policy->hook4(policy->user, pf))
        return 0;
    // The plain limits promote only a P that was not predicted. A predicted one needs both axes
    // within the drift limit and a yes from hook5, so without a policy it ends at 0.
    if (!pf->predicted) {
        if (p->jitter_limit != 0 && dx <= p->jitter_limit && dy <= p->jitter_limit)
            return 5;
        if (p->jitter_limit < p->drift_limit && dx <= p->drift_limit && dy <= p->drift_limit)
            return 6;
    } else if (dx <= p->drift_limit && dy <= p->drift_limit && policy && policy->hook5 && policy->hook5(policy->user, pf)) {
        return 7;
    }
    return 0;
}
