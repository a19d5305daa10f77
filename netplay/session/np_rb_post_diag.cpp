// The diagnosis written when the post-replay digests of an episode differ: the sealed inputs of
// every seat beside the input history's frames (so an input the two sides sealed differently
// shows), then the local and peer frame digests of the span and the first tick they part.
#include "netplay/session/np_rb_abort.h"

#include "netplay/lib/sknt_input_history.h"

#include <cstdio>
#include <string>

namespace {

// Prints two tables to stderr over one inclusive tick span, from the episode's load tick to its
// target. log_post_diverge_diag reads the span from g_rb, then log_seals shows what each seat's
// input was and log_digests shows where the results part. Each table copes on its own with missing
// data, so one can still appear when the other has nothing to show.
int diag_seats(void)
{
    // Two seats are assumed when no count is bound, and the result stays in 1..8: a count of 0
    // gives 1, and 12 gives 8.
    const int n = g_rb_bound && g_rb_bind.seat_count ? *g_rb_bind.seat_count : 2;
    return n < 1 ? 1 : n > 8 ? 8 : n;
}

// The format must take its values in the order unsigned, string, unsigned; trailing ones it does
// not name are ignored. One piece is cut at 47 characters.
void append(std::string& line, const char* fmt, unsigned a, const char* b = "", unsigned c = 0)
{
    char part[48];
    std::snprintf(part, sizeof part, fmt, a, b, c);
    line += part;
}

void log_seals(u32 load, u32 target)
{
    if (!sknt_rb_inputs_sealed(g_rb) || target < load) {
        std::fputs("corvane: rb POST-DIVERGE seals: (none — inputs not sealed or empty span)\n", stderr);
        return;
    }
    std::fputs("corvane: rb POST-DIVERGE seals (btn; P=predicted):\n", stderr);
    const SkntInputHistory* h = g_rb_bound ? g_rb_bind.input_history : nullptr;
    for (u32 t = load; t <= target; t++) {
        std::string line;
        append(line, "  t=%u", t);
        for (int seat = 0; seat < diag_seats(); seat++) {
            // Both frames start zeroed for each seat, so nothing carries over from the seat before
            // when a lookup finds no frame.
            SkntInputFrame s{}, hf{};
            const bool sealed = sknt_rb_get_sealed_frame(g_rb, u32(seat), t, &s);
            const bool hist = h && sknt_ih_get(h, seat, t, &hf);
            if (sealed) {
                // Formatted here because the seat and the buttons both come before the string, an
                // order append cannot take. Seat 1 with predicted buttons 0x0040 prints "
                // s1=0040P".
                char part[24];
                std::snprintf(part, sizeof part, " s%d=%04x%s", seat, unsigned(s.buttons), s.predicted ? "P" : "");
                line += part;
            } else {
                append(line, " s%u=----", unsigned(seat));
            }
            if (hist)
                append(line, "/h=%04x%s", unsigned(hf.buttons), hf.predicted ? "P" : "");
            else
                line += "/h=----";
            // The sticks are compared but not printed, so "!" can follow two equal button values.
            // A difference in the predicted flag alone does not raise it.
            if (sealed && hist &&
                (s.buttons != hf.buttons || s.lx != hf.lx || s.ly != hf.ly || s.rx != hf.rx || s.ry != hf.ry))
                line += "!";
        }
        line += '\n';
        std::fputs(line.c_str(), stderr);
    }
}

void log_digests(u32 load, u32 target)
{
    const SkntHashConfirm* hc = g_rb_bound ? g_rb_bind.hash_confirm : nullptr;
    if (!hc || target < load)
        return;
    std::fputs("corvane: rb POST-DIVERGE fc (local/peer core):\n", stderr);
    u32 nl = 0, np = 0, both = 0, ok = 0, first = 0, first_l = 0, first_p = 0;
    // A separate flag is needed because tick 0 and digest 0 are both possible values for the first
    // mismatch.
    bool found = false;
    for (u32 t = load; t <= target; t++) {
        u32 l = 0, p = 0;
        const bool hl = sknt_hc_local_digest(hc, t, &l), hp = sknt_hc_peer_digest(hc, t, &p);
        nl += hl;
        np += hp;
        const char* verdict = "";
        if (hl && hp) {
            both++;
            verdict = l == p ? " ok" : " MISMATCH";
            if (l == p)
                ok++;
            else if (!found) {
                found = true;
                first = t;
                first_l = l;
                first_p = p;
            }
        }
        // A "?" after a digest means none was found, and the zeros before it are filler.
        std::fprintf(stderr, "  t=%u L=%08x%s P=%08x%s%s\n", t, l, hl ? "" : "?", p, hp ? "" : "?", verdict);
    }
    // Both ends count, so load 100 with tip 110 gives a span of 11. Comparing it with "both" shows
    // how much of the span the verdict rests on.
    std::fprintf(stderr, "corvane: rb POST-DIVERGE fc coverage local=%u peer=%u both=%u ok=%u span=%u\n", nl, np, both,
                 ok, target - load + 1);
    // The order of the tests matters: a mismatch wins, then full agreement where digests overlap,
    // then peer digests without overlap, then none from the peer. For a first mismatch at 103 and
    // tip 110 the message says 7 ticks earlier.
    if (found)
        std::fprintf(stderr,
                     "corvane: rb POST-DIVERGE fc FIRST_MISMATCH t=%u local=%08x peer=%08x (POST tip=%u — fork was %u "
                     "ticks earlier)\n",
                     first, first_l, first_p, target, target - first);
    else if (both)
        std::fprintf(stderr,
                     "corvane: rb POST-DIVERGE fc FIRST_MISMATCH: none in ring (%u overlapping FC ok — tip cores "
                     "matched; wire dig_m is core-only)\n",
                     ok);
    else if (np)
        std::fputs("corvane: rb POST-DIVERGE fc FIRST_MISMATCH: none — no overlapping local+peer FC ticks in ring\n",
                   stderr);
    else
        std::fputs("corvane: rb POST-DIVERGE fc FIRST_MISMATCH: none — peer FC hole (0 peer digests in load..tip; "
                   "relay loss?)\n",
                   stderr);
}

} // namespace

void log_post_diverge_diag(const char* why)
{
    const u32 load = sknt_rb_get_load_tick(g_rb), target = sknt_rb_get_target_tick(g_rb);
    std::fprintf(stderr, "corvane: rb POST-DIVERGE diag epoch=%u load=%u tip=%u seal_base=%u span=%u sealed=%d why=%s\n",
                 sknt_rb_get_epoch_id(g_rb), load, target, sknt_rb_get_seal_base_tick(g_rb),
                 sknt_rb_get_seal_span(g_rb), sknt_rb_inputs_sealed(g_rb), why ? why : "?");
    log_seals(load, target);
    log_digests(load, target);
}
