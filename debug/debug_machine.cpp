// The machine-state and memory commands: the CPU registers, guest memory as bytes and words,
// one-byte guest stores, VRAM pixels (the active renderer's and the OpenGL surface's, and the
// surface against the CPU copy), and the end of the process on request.
//
// A memory request's range must lie whole inside one region of guest memory: RAM with its
// mirrors, the scratchpad, the BIOS ROM (reads only) or the used part of a mod arena. I/O
// registers are reached only when the request says "io":1, since a read there has the
// register's side effects (a FIFO pops, an interrupt is acknowledged).
#include <cstdlib>
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/diag/psx_crash_trace.h"
#include "host/host_shell.h"
#include "render/gl/gl_renderer.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/gpu/gpu.h"

namespace {

// These bases are physical addresses: range_ok takes the segment base off a request's address
// before comparing, so 0x9F800010 becomes 0x1F800010 and falls in the scratchpad. A new region
// must be given here without its segment bits.
constexpr u32 k_scratch_base = 0x1F800000u;
constexpr u32 k_io_base = 0x1F801000u, k_io_end = 0x1F803000u;
constexpr u32 k_bios_base = 0x1FC00000u;
constexpr u32 k_mod_base = 0x1F000000u;
constexpr u32 k_gpu_dma_base = 0x00800000u;
constexpr u32 k_kseg2 = 0xC0000000u;
const char k_outside[] = "address range outside guest memory";

// Half-open bounds let an arena with nothing in use have lo equal to hi, and then no non-empty
// range fits in it.
struct Region {
    u32 lo, hi; // physical, hi exclusive
    bool writable, io;
};

// Whether [addr, addr + len) may be read (or written): inside one region of one segment (a
// range running into the next segment leaves every region).
bool range_ok(u32 addr, u64 len, bool write, bool io)
{
    // An empty range is refused first, because the last byte worked out below would otherwise lie
    // before addr.
    if (len == 0)
        return false;
    // The sum is made in 64 bits so that a range at the top of the address space cannot wrap: addr
    // 0xFFFFFFFF with len 2 gives 0x100000000, which the next test refuses.
    const u64 last = u64(addr) + len - 1;
    if (last > 0xFFFFFFFFull)
        return false;
    if (addr >= k_kseg2) // the cache-control register and nothing else
        return io;
    // The three segments show the same physical memory. For 0x80010000 with len 16, seg is 1, lo
    // becomes 0x10000 and hi 0x10010, which lies in RAM.
    const u32 seg = addr < 0x80000000u ? 0 : addr < 0xA0000000u ? 1 : 2;
    const u32 seg_base = seg == 0 ? 0 : seg == 1 ? 0x80000000u : 0xA0000000u;
    const u64 lo = addr - seg_base, hi = last - seg_base + 1;
    // The table is built on each call because the ends of the two mod arenas follow the amount in
    // use at that moment.
    const Region regions[] = {
        { 0, PSX_RAM_MAX, true, false },
        { k_gpu_dma_base, k_gpu_dma_base + mod_gpu_dma_memory_used, true, false },
        { k_mod_base, k_mod_base + mod_memory_used, true, false },
        { k_scratch_base, k_scratch_base + PSX_SCRATCHPAD_SIZE, true, false },
        { k_io_base, k_io_end, true, true },
        { k_bios_base, k_bios_base + PSX_BIOS_SIZE, false, false },
    };
    // The region that holds the whole range decides the answer. Ranges are not joined across
    // neighbouring regions, so one that starts in one entry and ends in another is refused even if
    // both could be read.
    for (const Region& r : regions)
        if (lo >= r.lo && hi <= r.hi)
            return (!r.io || io) && (!write || r.writable);
    return false;
}

// A request without the key counts as 0, and values other than 1 also leave the I/O registers
// closed.
bool io_key(const char* line) { return json_read_int(line, "io", 0) == 1; }

void handle_ping(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,"
                          "\"dispatch_miss_unique\":%u,\"segment_miss_total\":%llu}",
        id, (unsigned long long)s_frame_count, (unsigned long long)crash_trace_unknown_seq_get(),
        debug_unknown_unique_count(), (unsigned long long)psx_segment_miss_total());
}

void handle_frame(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu}", id, (unsigned long long)s_frame_count);
}

// The reply joins two sources: the CPU state behind debug_cpu_ptr, which may be null, and the
// interrupt registers i_stat and i_mask, which are globals outside it.
void handle_get_registers(int id, const char*)
{
    const CPUState* cpu = debug_cpu_ptr;
    if (!cpu)
        return debug_send_error(id, "no cpu");
    DebugText t(4096);
    if (!t.ok())
        return debug_send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"gpr\":[", id, (unsigned long long)s_frame_count);
    for (int i = 0; i < 32; i++)
        t.add("%s\"0x%08X\"", i ? "," : "", cpu->gpr[i]);
    // Coprocessor 0 registers 12, 13 and 14 are the status, cause and exception PC registers of
    // the MIPS CPU.
    t.add("],\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"cop0_sr\":\"0x%08X\",\"cop0_cause\":\"0x%08X\","
          "\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pc\":\"0x%08X\"}",
        cpu->hi, cpu->lo, cpu->cop0[12], cpu->cop0[13], cpu->cop0[14], i_stat, i_mask, cpu->pc);
    t.send();
}

// Serves both read_ram and dump_ram. The string lookup of addr just proves that the key is there;
// its value is then parsed by debug_hex_key, whose default of 0 would otherwise pass for a real
// address.
void handle_read_ram(int id, const char* line)
{
    char text[32];
    if (!json_get_str(line, "addr", text, sizeof text))
        return debug_send_error(id, "missing addr");
    const u32 addr = debug_hex_key(line, "addr", 0);
    const int want = json_read_int(line, "len", 1);
    // Testing for less than 1 first makes the cast to u32 sound: a len of -5 becomes 1 instead of
    // a huge number. The upper limit is the RAM size, which also bounds the reply's allocation.
    const u32 len = want < 1 ? 1 : u32(want) > g_psx_ram_size ? g_psx_ram_size : u32(want);
    if (!range_ok(addr, len, false, io_key(line)))
        return debug_send_error(id, k_outside);
    // Each byte takes two hex digits; the other 256 bytes hold the JSON around them.
    DebugText t(u64(len) * 2 + 256);
    if (!t.ok())
        return debug_send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"len\":%u,\"hex\":\"", id, addr, len);
    static const char digits[] = "0123456789abcdef";
    // The digits go straight into the buffer without a formatted call per byte. This bypasses the
    // bookkeeping of add, so the loop relies on the size reserved above, and len has to be set
    // again afterwards.
    char* out = t.data + t.len;
    for (u32 i = 0; i < len; i++) {
        // Reading goes through the bus function instead of the RAM array, since the range may lie
        // in the scratchpad, the BIOS, an arena or the I/O registers. A byte 0xA7 is written as
        // "a7".
        const u32 b = psx_read_byte(addr + i) & 0xFF;
        *out++ = digits[b >> 4];
        *out++ = digits[b & 15];
    }
    // The length and the terminator must be put right before text appends the closing quote and
    // brace, or these would land at the old end, over the digits.
    t.len = u64(out - t.data);
    t.data[t.len] = '\0';
    t.text("\"}");
    t.send();
}

// Both keys must be present before anything is stored. The shared text buffer serves for that test
// alone, so the second lookup may overwrite the first.
void handle_write_ram(int id, const char* line)
{
    char text[32];
    if (!json_get_str(line, "addr", text, sizeof text))
        return debug_send_error(id, "missing addr");
    if (!json_get_str(line, "val", text, sizeof text))
        return debug_send_error(id, "missing val");
    const u32 addr = debug_hex_key(line, "addr", 0);
    if (!range_ok(addr, 1, true, io_key(line)))
        return debug_send_error(id, k_outside);
    // Just the low eight bits are stored: a parsed value of 0x1FF writes 0xFF.
    psx_host_write_byte(addr, debug_hex_key(line, "val", 0) & 0xFF);
    send_ok(id);
}

void handle_mem_words(int id, const char* line)
{
    char text[32];
    if (!json_get_str(line, "addr", text, sizeof text))
        return debug_send_error(id, "missing addr");
    const u32 addr = debug_hex_key(line, "addr", 0);
    // The clamp keeps the range at 1024 bytes or less, and count times 4 is what range_ok checks,
    // so the last word must lie inside the region as a whole.
    const u32 count = u32(debug_clamp(json_read_int(line, "count", 16), 1, 256));
    if (!range_ok(addr, u64(count) * 4, false, io_key(line)))
        return debug_send_error(id, k_outside);
    // A word takes at most 13 characters with its quotes and comma, so 32 bytes for each leaves
    // room to spare.
    DebugText t(u64(count) * 32 + 256);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"words\":[", id, addr);
    for (u32 i = 0; i < count && t.len < t.size - 32; i++)
        t.add("%s\"0x%08X\"", i ? "," : "", psx_read_word(addr + i * 4));
    t.text("]}");
    t.send();
}

// x, y, w and h of a pixel request (w and h clamped to 1..128).
struct PixelRect {
    int x, y, w, h;
};

// Only the size is clamped. The corner is passed on as given, negative values included, and each
// caller deals with it: handle_vram_peek fills with zeros, handle_gl_fbo_peek refuses the
// rectangle.
PixelRect pixel_rect(const char* line)
{
    return { json_read_int(line, "x", 0), json_read_int(line, "y", 0),
        debug_clamp(json_read_int(line, "w", 8), 1, 128), debug_clamp(json_read_int(line, "h", 1), 1, 128) };
}

// Writes four hex digits per pixel, highest first and without separators, so 0x7C1F becomes "7c1f"
// and a reader can split the text by position.
void pixel_text(DebugText& t, const u16* px, u32 n)
{
    static const char digits[] = "0123456789abcdef";
    for (u32 i = 0; i < n; i++)
        t.add("%c%c%c%c", digits[px[i] >> 12], digits[(px[i] >> 8) & 15], digits[(px[i] >> 4) & 15], digits[px[i] & 15]);
}

void handle_vram_peek(int id, const char* line)
{
    const PixelRect r = pixel_rect(line);
    DebugText t(u64(r.w) * r.h * 4 + 128);
    if (!t.ok())
        return debug_send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"hex\":\"", id, r.x, r.y, r.w, r.h);
    for (int j = 0; j < r.h; j++)
        for (int i = 0; i < r.w; i++) {
            // Outside VRAM (negative, or past 1024 x 512) reads as 0.
            const s64 px = s64(r.x) + i, py = s64(r.y) + j;
            // The test uses 64-bit sums, so an x near the largest int cannot overflow into a valid
            // column. The casts to u32 are reached only after it has passed.
            const u16 v = px >= 0 && px < 1024 && py >= 0 && py < 512 ? gpu_vram_peek(u32(px), u32(py)) : 0;
            pixel_text(t, &v, 1);
        }
    t.text("\"}");
    t.send();
}

void handle_gl_fbo_peek(int id, const char* line)
{
    const PixelRect r = pixel_rect(line);
    // This handler owns the pixel buffer, so each return below the allocation check has to free it
    // first.
    u16* px = static_cast<u16*>(std::malloc(size_t(r.w) * r.h * sizeof(u16)));
    if (!px)
        return debug_send_error(id, "alloc failed");
    // The order of the tests matters: the renderer is asked to fill the buffer only once the
    // rectangle is known to lie inside 1024 x 512. Both causes give the same error text.
    if (r.x < 0 || r.y < 0 || s64(r.x) + r.w > 1024 || s64(r.y) + r.h > 512 || !gl_renderer_fbo_peek(r.x, r.y, r.w, r.h, px)) {
        std::free(px);
        return debug_send_error(id, "GL pipeline inactive or rect out of range");
    }
    int dirty = 0;
    s32 up[5] = {}, pack[5] = {};
    gl_renderer_diag(&dirty, up, pack);
    DebugText t(u64(r.w) * r.h * 4 + 512);
    if (!t.ok()) {
        std::free(px);
        return debug_send_error(id, "alloc failed");
    }
    t.add("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"gpu_dirty\":%d,\"pending\":[%d,%d,%d,%d,%d],"
          "\"pack\":[%d,%d,%d,%d,%d],\"hex\":\"",
        id, r.x, r.y, r.w, r.h, dirty, up[0], up[1], up[2], up[3], up[4], pack[0], pack[1], pack[2], pack[3], pack[4]);
    pixel_text(t, px, u32(r.w * r.h));
    std::free(px);
    t.text("\"}");
    t.send();
}

void handle_gl_vram_diff(int id, const char*)
{
    u32 count = 0;
    s32 box[4] = {}, pos[16] = {};
    u16 val[16] = {};
    // The result is one more than the number of samples: 1 means that the comparison ran and left
    // none, while 0 or less is answered as an inactive pipeline.
    const int got = gl_renderer_vram_diff(&count, box, pos, val);
    if (got <= 0)
        return debug_send_error(id, "GL pipeline inactive");
    int dirty = 0;
    gl_renderer_diag(&dirty, nullptr, nullptr);
    char samples[512];
    size_t n = 0;
    samples[0] = '\0';
    // The loop stops at eight because pos and val hold eight pairs. A sample takes at most 44
    // characters, 352 for all, so n stays below 512 and the remaining size cannot wrap.
    for (int i = 0; i < got - 1 && i < 8; i++)
        n += size_t(std::snprintf(samples + n, sizeof samples - n, "%s[%d,%d,\"0x%04X\",\"0x%04X\"]", i ? "," : "",
            pos[i * 2], pos[i * 2 + 1], val[i * 2], val[i * 2 + 1]));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mismatches\":%u,\"bbox\":[%d,%d,%d,%d],\"gpu_dirty\":%d,"
                          "\"samples_xy_fbo_cpu\":[%s]}",
        id, count, box[0], box[1], box[2], box[3], dirty, samples);
}

// The reply reaches the client before the server stops and the process ends; the run
// report names the debug server as the exit's cause.
void handle_quit(int id, const char*)
{
    send_ok(id);
    // The origin has to be recorded before std::exit, which runs the exit handlers and static
    // destructors and does not return.
    psx_crash_trace_set_exit_origin("tcp_quit");
    debug_server_reply_now();
    debug_server_shutdown();
    std::exit(0);
}

} // namespace

// Maps the command names to the handlers above, which have internal linkage and are reached
// through this table. The null pair marks its end, so new commands go before it.
const DebugCommand k_debug_machine_commands[] = {
    { "ping", handle_ping },
    { "frame", handle_frame },
    { "get_registers", handle_get_registers },
    { "read_ram", handle_read_ram },
    { "dump_ram", handle_read_ram },
    { "write_ram", handle_write_ram },
    { "mem_words", handle_mem_words },
    { "vram_peek", handle_vram_peek },
    { "gl_fbo_peek", handle_gl_fbo_peek },
    { "gl_vram_diff", handle_gl_vram_diff },
    { "quit", handle_quit },
    { nullptr, nullptr },
};
