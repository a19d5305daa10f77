// The graphics and video hardware's commands: GP0 command counts, the image upload and
// download histories, the shaded-quad capture, the MDEC decoder's state, the movie-skip
// settings and the GTE's registers. The GP0 command ring, the MDEC event log and the GTE's
// four rings are not kept: their commands read their keys and answer the empty result.
#include <cstdlib>
#include <memory>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "host/present/host_frontend.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_projection.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/ports/sio_pad.h"

namespace {

// Builds the list by asking for the count of each of the 256 possible opcode bytes. Opcodes with a
// count of zero are left out, so a reader must take a missing key as zero.
void handle_gpu_opcodes(int id, const char*)
{
    DebugText out(4096);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"opcodes\":{", id);
    // The comma depends on this flag and not on op, because the first opcode with a count can be
    // any of the 256.
    bool first = true;
    for (u32 op = 0; op < 256; op++)
        if (const u32 n = gpu_get_opcode_count(op)) {
            out.add("%s\"0x%02X\":%u", first ? "" : ",", op, n);
            first = false;
        }
    out.add("}}");
    out.send();
}

void handle_gpu_ring_stats(int id, const char*)
{
    // Both start at 0 so that the reply has defined numbers even if the span call writes nothing.
    u32 oldest = 0, newest = 0;
    gpu_gp0_ring_frame_span(&oldest, &newest);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"capacity\":%u,\"max_words\":%u,\"oldest_frame\":%u,"
                          "\"newest_frame\":%u}",
        id, gpu_gp0_ring_total(), gpu_gp0_ring_capacity(), gpu_gp0_ring_max_words(), oldest, newest);
}

void handle_gpu_frame_dump(int id, const char* line)
{
    // The default of -1 stands for an absent key, so a negative frame gets the same "missing
    // frame" error as no frame at all.
    const int frame = json_read_int(line, "frame", -1);
    if (frame < 0)
        return debug_send_error(id, "missing frame");
    const int count = debug_clamp(json_read_int(line, "count", 8192), 1, 65536);
    (void)count;
    const u32 records = gpu_gp0_ring_dump_frame(); // the ring keeps none
    // The u64 cast makes the multiplication 64-bit, so a large record count cannot wrap to a small
    // buffer. With 0 records the size is 256 bytes, enough for the fixed reply.
    DebugText out(u64(records) * 400 + 256);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"frame\":%d,\"count\":%u,\"max_words\":%u,\"entries\":[]}", id, frame, records,
        gpu_gp0_ring_max_words());
    out.send();
}

// Joins three lookups for the same index into one record per upload. The list may end before
// count, either because a lookup fails or because the text nears its size, so count tells what the
// history holds and not how many records follow.
void handle_a0_history(int id, const char*)
{
    DebugText out(65536);
    if (!out.ok())
        return debug_send_error(id, "OOM");
    const u32 count = gpu_get_a0_count();
    out.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"uploads\":[", id, count);
    // Stopping at 65036 keeps 500 of the 65536 bytes for the record in progress and the closing
    // brackets, so the reply still ends as valid JSON.
    for (u32 i = 0; i < count && out.len < 65036; i++) {
        u16 x, y, w, h;
        u32 w0, w1, words, func, sp, ra, s1, s2, a0, a1, frame, stack[10];
        // All three lookups must succeed before anything is written. A failure on any of them ends
        // the loop between records, so no half-filled record or uninitialised value reaches the
        // reply.
        if (!gpu_get_a0_history(i, &x, &y, &w, &h, &w0, &w1, &words)
            || !gpu_get_a0_extra(i, &func, &sp, &ra, &s1, stack) || !gpu_get_a0_src(i, &s2, &a0, &a1, &frame))
            break;
        // The index can decide the comma here because the loop breaks and does not skip: record 0
        // is the first one written whenever there is one.
        out.add("%s{\"i\":%u,\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"words\":%u,"
                "\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\","
                "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"frame\":%u,\"stk\":",
            i ? "," : "", i, x, y, w, h, w0, w1, words, func, sp, ra, s1, s2, a0, a1, frame);
        // This writes straight into the text's buffer and moves out.len forward through the
        // pointer, so the next add continues right behind the array. The 10 must match the size of
        // stack.
        append_word_array(out.data, out.size, &out.len, stack, 10);
        out.add("}");
    }
    out.add("]}");
    out.send();
}

// Works like the upload history but with one lookup for the record and a separate one for its
// frame. The count is the number of records that can be indexed; total is reported beside it as a
// figure of its own.
void handle_c0_history(int id, const char*)
{
    DebugText out(65536);
    if (!out.ok())
        return debug_send_error(id, "oom");
    const u32 count = gpu_get_c0_count();
    out.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"total\":%u,\"reads\":[", id, count, gpu_get_c0_total());
    // The limit leaves 300 bytes of the 65536 for the last record and the closing brackets.
    for (u32 i = 0; i < count && out.len < 65236; i++) {
        u16 x, y, w, h;
        u32 func, sp, s1, w0, w1, words;
        if (!gpu_get_c0_history(i, &x, &y, &w, &h, &func, &sp, &s1, &w0, &w1, &words))
            break;
        out.add("%s{\"i\":%u,\"frame\":%u,\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"func\":\"0x%08X\",\"sp\":\"0x%08X\","
                "\"s1\":\"0x%08X\",\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"reads\":%u}",
            i ? "," : "", i, gpu_get_c0_frame(i), x, y, w, h, func, sp, s1, w0, w1, words);
    }
    out.add("]}");
    out.send();
}

// Only arms the capture and acknowledges at once, without waiting for quads. The result is fetched
// with a later get_quads command.
void handle_capture_quads(int id, const char*)
{
    gpu_arm_shaded_quad_capture();
    send_ok(id);
}

void handle_get_quads(int id, const char*)
{
    // The capture hands out a pointer to its own records instead of filling a buffer here. It
    // starts as null and the loop tests it, so a count without records gives an empty list.
    const GpuShadedQuadRecord* q = nullptr;
    const u32 count = gpu_get_shaded_quad_capture(&q);
    DebugText out(8192);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"quads\":[", id, count);
    // Each quad is written as four x,y pairs in vertex order, then four colours. The colours are
    // masked to their low 24 bits so that %06X gives exactly six digits; 0x38FF8040, for example,
    // is printed as 0xFF8040.
    for (u32 i = 0; i < count && q && out.len < 7936; i++)
        out.add("%s{\"v\":[%d,%d,%d,%d,%d,%d,%d,%d],\"c\":[\"0x%06X\",\"0x%06X\",\"0x%06X\",\"0x%06X\"]}", i ? "," : "",
            q[i].x[0], q[i].y[0], q[i].x[1], q[i].y[1], q[i].x[2], q[i].y[2], q[i].x[3], q[i].y[3],
            q[i].colour[0] & 0xFFFFFFu, q[i].colour[1] & 0xFFFFFFu, q[i].colour[2] & 0xFFFFFFu,
            q[i].colour[3] & 0xFFFFFFu);
    out.add("]}");
    out.send();
}

void handle_mdec_state(int id, const char*)
{
    // Zeroed first, so a field that the state call does not set is reported as 0.
    MdecDebugState m {};
    mdec_debug_get_state(&m);
    // Several reply keys differ from the field names: expected_halfwords is param_expected,
    // input_count is param_received, input_full is busy_pad, decode_stop_reason is result_code and
    // dma_out_words is out_words_read. The arguments are matched to the keys by position alone, so
    // a new key needs its argument at the same place.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,"
        "\"output_size\":%u,\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,"
        "\"output_bit15\":%u,\"busy\":%u,\"input_full\":%u,\"enable_dma_in\":%u,\"enable_dma_out\":%u,"
        "\"last_status\":\"0x%08X\",\"decode_macroblocks\":%u,\"decode_blocks\":%u,"
        "\"decode_stop_reason\":%u,\"decode_input_pos\":%u,\"decode_input_end\":%u,"
        "\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,\"trace_total\":%llu}",
        id, m.command, m.param_expected, m.param_received, m.out_len, m.out_pos, m.depth, m.signed_out, m.bit15, m.busy,
        m.busy_pad, m.dma_in_enable, m.dma_out_enable, m.last_status, m.units_decoded, m.blocks_decoded, m.result_code,
        m.halfwords_consumed, m.halfwords_at_start, m.dma_in_words, m.out_words_read, m.out_underflows,
        (unsigned long long)mdec_debug_get_event_total());
}

// Reads a 64-bit number through its text, since json_read_int returns an int and could not carry a
// large sequence number. Base 0 accepts decimal and 0x forms, so "0x10" gives 16. Text that is no
// number gives 0 with present still true, which differs from an absent key.
u64 number_text(const char* line, const char* key, bool* present)
{
    // A 64-bit value needs at most 20 decimal digits or 18 characters in 0x form, so 32 bytes hold
    // either with the terminator.
    char text[32];
    *present = json_get_str(line, key, text, sizeof text) != nullptr;
    return *present ? std::strtoull(text, nullptr, 0) : 0;
}

// Picks a span of sequence numbers, fits it to what can still be held, and copies the events into
// a private array before formatting them. With total 10000 and no keys, the span is 9744 to 10000
// and oldest is 5904; a seq_lo of 100 would be raised to 5904.
void handle_mdec_trace(int id, const char* line)
{
    const u64 total = mdec_debug_get_event_total();
    bool has_lo, has_hi;
    u64 lo = number_text(line, "seq_lo", &has_lo), hi = number_text(line, "seq_hi", &has_hi);
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, 4096);
    // Without seq_lo the span starts 256 events before the end. The test against 256 keeps the
    // unsigned subtraction from wrapping when fewer events exist: a total of 100 gives 0.
    if (!has_lo)
        lo = total > 256 ? total - 256 : 0;
    hi = has_hi && hi < total ? hi : total;
    // Treats the last 4096 events as the ones still available. A lower start is moved up to this
    // point, and the reply gives both numbers so the caller can see that the start was moved.
    const u64 oldest = total > 4096 ? total - 4096 : 0;
    if (lo < oldest)
        lo = oldest;
    // The nothrow form returns null on failure, which is what the check below relies on; plain new
    // would throw instead.
    std::unique_ptr<MdecDebugEvent[]> events(new (std::nothrow) MdecDebugEvent[size_t(count)]);
    if (!events)
        return debug_send_error(id, "oom");
    // The array length is passed as the limit, so the copy has room for count events however wide
    // the span is. The reply is sized from the number returned, not from the number asked for.
    const u32 copied = mdec_debug_copy_events(lo, hi, events.get(), u32(count));
    DebugText out(u64(copied) * 384 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[", id,
        (unsigned long long)total, (unsigned long long)oldest, (unsigned long long)lo, (unsigned long long)hi);
    // Indexed by the event's kind, so the order of the names has to follow the kind values 0 to
    // 11. A further kind needs its name here and a higher bound in the test below; until then it
    // prints as "unknown".
    static const char* const kinds[] = { "unknown", "reset", "ctrl_write", "cmd_begin", "cmd_done", "decode_done",
        "dma_in_start", "dma_in_end", "dma_out_start", "dma_out_end", "output_drained", "read_underflow" };
    // The limit sits 384 bytes, one record's allowance, below the buffer's end. For a single event
    // it is only 256, which a reply head with long numbers could reach, so the first record is
    // exempt from the test.
    for (u32 i = 0; i < copied && (i == 0 || out.len < u64(copied) * 384 - 128); i++) {
        const MdecDebugEvent& e = events[i];
        out.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"value\":\"0x%08X\",\"command\":\"0x%08X\","
                "\"input_count\":%u,\"expected_halfwords\":%u,\"output_size\":%u,\"output_pos\":%u,"
                "\"macroblocks\":%u,\"blocks\":%u,\"stop_reason\":%u,\"underruns\":%u}",
            i ? "," : "", (unsigned long long)e.seq, e.frame, e.kind < 12 ? kinds[e.kind] : "unknown", e.value,
            e.command, e.input_count, e.expected_halfwords, e.output_size, e.output_pos, e.macroblocks, e.blocks,
            e.stop_reason, e.underruns);
    }
    out.add("],\"emitted\":%u}", copied);
    out.send();
}

void handle_mdec_trace_clear(int id, const char*)
{
    mdec_debug_clear();
    send_ok(id);
}

// Gathers the movie-skip settings and the live counters of the decoder, disc and pad in one reply,
// so that one request shows both what is configured and whether a movie is running.
void handle_fmv_state(int id, const char*)
{
    int auto_skip = 0, total_table = 0, movie_id = 0, no_xa_hold = 0;
    const char* path = nullptr;
    debug_get_fmv_config(&auto_skip, &total_table, &movie_id, &no_xa_hold, &path);
    // Filled only when there is a path; the reply tests path again and prints "(null)" otherwise,
    // so the uninitialised buffer is not read. Escaping is needed because a quote or backslash in
    // a path would break the JSON string.
    char escaped[1024];
    if (path)
        debug_json_escape(escaped, sizeof escaped, path);
    MdecDebugState m {};
    mdec_debug_get_state(&m);
    // The table and movie id arrive as int and are printed as unsigned hexadecimal, so -1 shows as
    // 0xFFFFFFFF. The pad word is cut to 16 bits to fit its four digits.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"config_path\":\"%s\",\"auto_skip_fmv\":%d,"
                          "\"fmv_skip_no_xa_hold\":%d,\"fmv_skip_total_table\":\"0x%08X\","
                          "\"fmv_skip_movie_id\":\"0x%08X\",\"mdec_decode_count\":%d,\"mdec_decode_macroblocks\":%u,"
                          "\"mdec_dma_out_words\":%u,\"xa_stream_active\":%d,\"cd_dataready_fires\":%llu,"
                          "\"cd_irq_delivered\":%llu,\"pad1\":\"0x%04X\"}",
        id, path ? escaped : "(null)", auto_skip, no_xa_hold, u32(total_table), u32(movie_id), mdec_get_decode_count(),
        m.units_decoded, m.out_words_read, cdrom_xa_stream_active(), (unsigned long long)cdrom_get_dataready_fires(),
        (unsigned long long)psx_irq_cdrom_deliveries(), sio_get_pad_buttons() & 0xFFFFu);
}

// Reads the registers straight from the CPU state, so it needs debug_cpu_ptr to be set and answers
// an error before that.
void handle_gte_state(int id, const char*)
{
    if (!debug_cpu_ptr)
        return debug_send_error(id, "no cpu");
    DebugText out(4096);
    if (!out.ok())
        return debug_send_error(id, "oom");
    // The count is narrowed to 32 bits before it is widened for the format, so the reported number
    // starts again from 0 after 4294967295.
    out.add(
        "{\"id\":%d,\"ok\":true,\"gte_exec\":%llu,\"gte_ctrl\":", id, (unsigned long long)u32(gte_get_exec_count()));
    // The 32 control registers come first, then the 32 data registers, each as a plain array in
    // register order.
    append_word_array(out.data, out.size, &out.len, debug_cpu_ptr->gte_ctrl, 32);
    out.add(",\"gte_data\":");
    append_word_array(out.data, out.size, &out.len, debug_cpu_ptr->gte_data, 32);
    out.add("}");
    out.send();
}

// The GTE ring dumps: the ring service writes its members into a text placed between the
// brackets of the reply's list.
void gte_ring(int id, const char* head, u64 per_record, u64 reply_extra, int count, u64 total, u32 (*dump)(char*, u32),
    const char* list)
{
    // Holds the list's inside. For 64 records of 720 bytes it is 46336 bytes; the reply below gets
    // the same amount plus reply_extra, since it has to contain this whole text and its own head.
    DebugText members(per_record * u64(count) + 256);
    DebugText out(per_record * u64(count) + 256 + reply_extra);
    if (!members.ok() || !out.ok())
        return debug_send_error(id, "oom");
    // Has to run before the reply is formatted: it fills members and returns the number that goes
    // into "emitted".
    const u32 n = dump(members.data, u32(members.size));
    // head is a complete key with its quotes and colon, such as "total":, which lets a caller
    // rename the total. list is a bare name and gets its quotes here. members.data is inserted
    // with %s and must therefore be a terminated string.
    out.add("{\"id\":%d,\"ok\":true,%s%llu,\"emitted\":%u,\"%s\":[%s]}", id, head, (unsigned long long)total, n, list,
        members.data);
    out.send();
}

// newest: true by default; a number makes it true unless it is 0.
void gte_filters(const char* line)
{
    (void)json_read_int(line, "newest", 1);
    (void)json_read_int(line, "frame", -1);
    (void)json_read_int(line, "offset", 0);
}

// Asks gte_ring for a reply whose buffers fit count records of 720 bytes. The count is clamped to
// 1..4096 first, which also bounds the memory: at most 2949376 bytes for the members.
void handle_gte_ring_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 64), 1, 4096);
    gte_filters(line);
    (void)json_read_int(line, "render", -1);
    gte_ring(id, "\"total\":", 720, 512, count, gte_rtp_ring_total(), gte_rtp_ring_dump_json, "entries");
}

// Builds its reply without gte_ring, because that one has no place for the offset key this reply
// carries.
void handle_gte_intpl_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 64), 1, 512);
    gte_filters(line);
    // A negative offset becomes 0, and the reply echoes the adjusted value, not the one received.
    int offset = json_read_int(line, "offset", 0);
    if (offset < 0)
        offset = 0;
    // At the default of 64 records this is 27136 bytes; the reply adds 512 for its head and
    // brackets.
    DebugText members(420 * u64(count) + 256);
    DebugText out(420 * u64(count) + 256 + 512);
    if (!members.ok() || !out.ok())
        return debug_send_error(id, "oom");
    const u32 n = gte_intpl_ring_dump_json(members.data, u32(members.size));
    out.add("{\"id\":%d,\"ok\":true,\"total\":%u,\"emitted\":%u,\"offset\":%d,\"entries\":[%s]}", id,
        gte_intpl_ring_total(), n, offset, members.data);
    out.send();
}

// Here "frames" is both the request's number of frames and the name of the reply's list. There is
// no total in this reply, only the number emitted.
void handle_gte_frame_stats(int id, const char* line)
{
    const int frames = debug_clamp(json_read_int(line, "frames", 120), 1, 512);
    // 96 bytes are allowed per frame, so the default of 120 frames gives 11776 bytes.
    DebugText members(96 * u64(frames) + 256);
    DebugText out(96 * u64(frames) + 256 + 384);
    if (!members.ok() || !out.ok())
        return debug_send_error(id, "oom");
    const u32 n = gte_fstat_dump_json(members.data, u32(members.size));
    out.add("{\"id\":%d,\"ok\":true,\"emitted\":%u,\"frames\":[%s]}", id, n, members.data);
    out.send();
}

// Shares gte_ring but names its total "latch_total", and allows at most 256 records against 4096
// for the ring dump.
void handle_gte_latch_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 64), 1, 256);
    gte_ring(id, "\"latch_total\":", 720, 384, count, gte_latch_total(), gte_latch_dump_json, "entries");
}

} // namespace

// The pair of null pointers marks the end, so a reader needs no length, and new commands go above
// it. The extern matters: a const array at namespace scope is otherwise private to its source
// file.
extern const DebugCommand k_debug_gpu_commands[] = {
    { "gpu_opcodes", handle_gpu_opcodes },
    { "gpu_ring_stats", handle_gpu_ring_stats },
    { "gpu_frame_dump", handle_gpu_frame_dump },
    { "a0_history", handle_a0_history },
    { "c0_history", handle_c0_history },
    { "capture_quads", handle_capture_quads },
    { "get_quads", handle_get_quads },
    { "mdec_state", handle_mdec_state },
    { "mdec_trace", handle_mdec_trace },
    { "mdec_trace_clear", handle_mdec_trace_clear },
    { "fmv_state", handle_fmv_state },
    { "gte_state", handle_gte_state },
    { "gte_ring_dump", handle_gte_ring_dump },
    { "gte_intpl_dump", handle_gte_intpl_dump },
    { "gte_frame_stats", handle_gte_frame_stats },
    { "gte_latch_dump", handle_gte_latch_dump },
    { nullptr, nullptr },
};
