// The instruction-log freeze and register watch commands: the dirty-code instruction log's
// freeze point (which the dispatcher counts), the call/return window the interpreter records,
// and the gate range, freeze target and snapshot, s3 watch and ra-load watch, which nothing
// else reads: their captured fields keep what these commands give them. Every reply ends
// with an empty line.
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/psx_fntrace.h"

namespace {

// The three captures (snap, s3 and ra) each have a valid flag. Setting up a watch clears just that
// flag and leaves the other captured fields as they were, so a pc or insn in a reply means nothing
// while its valid is 0.
struct InsnWatches {
    u32 gate_lo, gate_hi;
    u32 freeze_on_target;
    u32 snap_valid, snap_pc, snap_insn, snap_tcb, snap_gpr[32];
    u32 s3_lo, s3_hi, s3_excl, s3_valid, s3_pc, s3_insn, s3_old, s3_new, s3_tgt, s3_frame;
    u32 ra_watch, ra_valid, ra_pc, ra_insn, ra_before, ra_src, ra_gpr[32];
};
// Static storage starts at zero, so before the first command the gate and s3 windows are empty and
// no capture is marked valid.
InsnWatches s_w;

// Indexed by MIPS register number, so gpr[19] prints as s3 and gpr[31] as ra; the order must not
// change.
const char* const k_reg_names[32] = { "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4",
    "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra" };

// Starts with a comma and leaves the outer object open: the caller must have written a member
// already and must add the last brace itself. The text takes 587 bytes, well inside the 2048 both
// callers reserve.
void add_regs(DebugText& out, const u32* gpr)
{
    out.text(",\"regs\":{");
    for (int i = 0; i < 32; i++)
        out.add("%s\"%s\":\"0x%08X\"", i ? "," : "", k_reg_names[i], gpr[i]);
    out.text("}");
}

void handle_dirty_insn_gate(int id, const char* line)
{
    debug_hex_text(line, "lo", &s_w.gate_lo);
    debug_hex_text(line, "hi", &s_w.gate_hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gate_lo\":\"0x%08X\",\"gate_hi\":\"0x%08X\"}\n", id, s_w.gate_lo,
        s_w.gate_hi);
}

void handle_insn_freeze(int id, const char* line)
{
    u32 addr;
    // The mask drops the top three address bits, so the cached and uncached mirrors of one word
    // give the same freeze point: 0x80012340 and 0xA0012340 both become 0x00012340. Without addr
    // the former address stays, but the count below still restarts.
    if (debug_hex_text(line, "addr", &addr))
        g_insn_freeze_addr = addr & 0x1FFFFFFFu;
    // nth does not carry over between requests: leaving it out sets it back to 1. The count and
    // the frozen flag are cleared with it, so hits counted under an earlier setting do not count
    // towards the new one.
    g_insn_freeze_nth = u32(json_read_int(line, "nth", 1));
    g_insn_freeze_count = 0;
    g_insn_log_frozen = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u}\n", id, g_insn_freeze_addr,
        g_insn_freeze_nth);
}

void handle_insn_freeze_status(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u,\"count\":%u,\"frozen\":%d,"
                          "\"insn_log_seq\":%llu}\n",
        id, g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count, g_insn_log_frozen ? 1 : 0,
        (unsigned long long)g_dirty_ram_insn_log_seq);
}

void handle_insn_freeze_target(int id, const char* line)
{
    debug_hex_text(line, "target", &s_w.freeze_on_target);
    // This is the same flag insn_freeze clears, so setting a target also releases a log frozen at
    // an address. The address, nth and count of that freeze point stay untouched.
    g_insn_log_frozen = 0;
    s_w.snap_valid = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_on_target\":\"0x%08X\"}\n", id, s_w.freeze_on_target);
}

void handle_insn_freeze_snapshot(int id, const char*)
{
    DebugText out(2048);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"tcb\":\"0x%08X\",\"target\":\"0x%08X\"",
        id, s_w.snap_valid, s_w.snap_pc, s_w.snap_insn, s_w.snap_tcb, s_w.freeze_on_target);
    add_regs(out, s_w.snap_gpr);
    out.text("}\n");
    out.send();
}

void handle_s3_smear_watch(int id, const char* line)
{
    u32 lo;
    // lo is the key that arms: when it is present the whole window is replaced, and a missing hi
    // or excl becomes 0 rather than keeping its old value. So lo=0x80010000 alone gives hi=0, an
    // empty window, and the reply says armed false. Without lo the command only reports.
    if (debug_hex_text(line, "lo", &lo)) {
        s_w.s3_lo = lo;
        s_w.s3_hi = debug_hex_key(line, "hi", 0);
        s_w.s3_excl = debug_hex_key(line, "excl", 0);
        s_w.s3_valid = 0;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"excl\":\"0x%08X\","
                          "\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"s3_old\":\"0x%08X\",\"s3_new\":\"0x%08X\","
                          "\"call_target\":\"0x%08X\",\"frame\":%u}\n",
        id, s_w.s3_lo < s_w.s3_hi ? "true" : "false", s_w.s3_lo, s_w.s3_hi, s_w.s3_excl, s_w.s3_valid, s_w.s3_pc,
        s_w.s3_insn, s_w.s3_old, s_w.s3_new, s_w.s3_tgt, s_w.s3_frame);
}

void disarm_callret(void)
{
    // Equal bounds make the window empty. Resetting the sequence hides the old records from the
    // listing, although the ring itself is not wiped.
    g_callret_lo = g_callret_hi = 0;
    g_callret_seq = 0;
}

// "disarm" as true or a number other than 0.
bool disarm_key(const char* line)
{
    char text[16];
    if (!json_get_str(line, "disarm", text, sizeof text))
        return false;
    if (std::strcmp(text, "true") == 0)
        return true;
    return json_read_int(line, "disarm", 0) != 0;
}

void list_callret(int id)
{
    const u64 total = g_callret_seq;
    // The sequence counts records ever written, so it can pass the ring size; only the last
    // CALLRET_RING of them still exist. With a ring of 4 and a total of 6, s runs from 2 to 5 and
    // reads slots 2, 3, 0, 1, oldest first.
    const u64 n = total < CALLRET_RING ? total : CALLRET_RING;
    DebugText out(n * 512 + 512);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"total\":%llu,\"entries\":[", id,
        callret_armed() ? "true" : "false", g_callret_lo, g_callret_hi, (unsigned long long)total);
    // A record is started only while at least 600 bytes of the buffer remain for it and the
    // closing text. The test also keeps the unsigned subtraction from wrapping when n is 0. If the
    // bound ends the loop early, the newest records are the ones left out, while total still
    // counts them.
    const u64 bound = n * 512 > 88 ? n * 512 - 88 : 0;
    for (u64 s = total - n; s < total && out.len < bound; s++) {
        const CallretRecord& r = g_callret_ring[s % CALLRET_RING];
        out.add("%s{\"cyc\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"tgt\":\"0x%08X\",\"path\":%d,\"sp_b\":\"0x%08X\","
                "\"ra_b\":\"0x%08X\",\"s0_b\":\"0x%08X\",\"s3_b\":\"0x%08X\",\"pc_a\":\"0x%08X\",\"ra_a\":\"0x%08X\","
                "\"sp_a\":\"0x%08X\",\"s0_a\":\"0x%08X\",\"s3_a\":\"0x%08X\",\"v0_a\":\"0x%08X\",\"bail\":%u,\"rfe\":%u,"
                "\"esc\":%u,\"in_exc\":%u,\"dstatic\":%u,\"dblocks\":%u,\"dexc\":%u,\"last_func\":\"0x%08X\"}",
            s == total - n ? "" : ",", (unsigned long long)r.cycle, r.frame, r.pc, r.target, r.code, r.sp, r.ra, r.s0,
            r.s3, r.end_pc, r.end_ra, r.end_sp, r.end_s0, r.end_s3, r.end_v0, r.bail, r.rfe_pending, r.escape,
            r.in_exception, u32(r.static_hits), u32(r.dirty_blocks), u32(r.exception_entries), r.func);
    }
    out.text("]}\n");
    out.send();
}

void handle_callret_watch(int id, const char* line)
{
    // Tested first, so disarm wins over any lo and hi in the same request.
    if (disarm_key(line)) {
        disarm_callret();
        return void(debug_server_send_fmt(
            "{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"}\n", id));
    }
    u32 lo = 0, hi = 0;
    const bool has_lo = debug_hex_text(line, "lo", &lo), has_hi = debug_hex_text(line, "hi", &hi);
    // A full pair is stored even when it is empty, and it always restarts the log. With lo and hi
    // both 0x1000 the reply is still ok, but armed is false and the note says why.
    if (has_lo && has_hi) {
        g_callret_lo = lo;
        g_callret_hi = hi;
        g_callret_seq = 0;
        const bool armed = hi > lo;
        return void(debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"armed\":%s%s}\n",
            id, lo, hi, armed ? "true" : "false", armed ? "" : ",\"note\":\"empty window (hi <= lo) - NOT recording\""));
    }
    // A lone nonzero lo is refused before anything is written, so a recording in progress keeps
    // its window and its records.
    if (has_lo && lo != 0)
        return void(debug_server_send_fmt(
            "{\"id\":%d,\"ok\":false,\"error\":\"lo without hi\",\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\","
            "\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged\"}\n",
            id, callret_armed() ? "true" : "false", g_callret_lo, g_callret_hi));
    if (has_lo) {
        disarm_callret();
        return void(debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\","
                                          "\"note\":\"disarmed (legacy lo=0 spelling; prefer disarm=true)\"}\n",
            id));
    }
    // Reached without lo, even if hi was given; nothing is changed and the records are listed.
    list_callret(id);
}

void handle_ra_load_watch(int id, const char* line)
{
    u32 value;
    // A new value is stored before the reply buffer is requested, so an oom error does not mean
    // that the watch was left as it was.
    if (debug_hex_text(line, "value", &value)) {
        s_w.ra_watch = value;
        s_w.ra_valid = 0;
    }
    DebugText out(2048);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"watch\":\"0x%08X\",\"valid\":%u,\"load_pc\":\"0x%08X\",\"insn\":\"0x%08X\","
            "\"before_ra\":\"0x%08X\",\"src_addr\":\"0x%08X\"",
        id, s_w.ra_watch, s_w.ra_valid, s_w.ra_pc, s_w.ra_insn, s_w.ra_before, s_w.ra_src);
    add_regs(out, s_w.ra_gpr);
    out.text("}\n");
    out.send();
}

} // namespace

// The null name ends the table, so new commands go above that row.
extern const DebugCommand k_debug_insn_watch_commands[] = {
    { "dirty_insn_gate", handle_dirty_insn_gate },
    { "insn_freeze", handle_insn_freeze },
    { "insn_freeze_status", handle_insn_freeze_status },
    { "insn_freeze_target", handle_insn_freeze_target },
    { "insn_freeze_snapshot", handle_insn_freeze_snapshot },
    { "s3_smear_watch", handle_s3_smear_watch },
    { "callret_watch", handle_callret_watch },
    { "ra_load_watch", handle_ra_load_watch },
    { nullptr, nullptr },
};
