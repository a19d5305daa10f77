// The frame history: one record of the machine at each of the last 36,000 frame boundaries
// (registers, interrupt and serial state, the display area, the pad word and four 128-byte
// windows of guest memory), the display ring of the last 64 pictures with a copy of the
// whole VRAM each, and the frame-fingerprint ring; the commands that read them back. The
// recorder and the commands run on the emulation thread; the freeze dump reads the history
// from whichever thread writes it, without allocating.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "host/diag/diag_fmt.h"
#include "host/diag/gpu_timeline.h"
#include "host/host_png.h"
#include "host/host_shell.h"
#include "render/gl/gl_renderer.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_pad.h"

namespace {

// Frame f lives in slot f % 36,000, so frame 36,005 replaces frame 5. The slot alone does not tell
// which frame it holds; held() compares the stored number.
constexpr u64 k_history = 36000;
constexpr u32 k_window_bytes = 128;
constexpr int k_windows = 4;
// Each slot takes 640 * 256 * 2 = 327,680 bytes of picture and 1,048,576 bytes of VRAM, so 64
// slots need 88,080,384 bytes. Raising the count costs about 1.3 MiB per slot.
constexpr u32 k_ring = 64;
// The largest picture a slot can hold. ring_capture cuts a larger one down to its upper left part.
constexpr u32 k_ring_w = 640, k_ring_h = 256;
constexpr size_t k_vram_words = 1024 * 512;
constexpr u32 k_fp_entries = k_debug_fingerprints;
constexpr int k_range_max = 200;
constexpr u64 k_fp_seed = 0x14650FB0739D0383ull;

// One slot of the history. fill_record clears it whole before writing, so a field it does not set
// reads as zero and nothing of the slot's former frame stays behind.
struct FrameRecord {
    u32 frame;
    s32 verify;
    s32 diff_count;
    u32 gpr[32];
    u32 hi, lo;
    u32 sr, cause, epc;
    u32 i_stat, i_mask;
    u16 disp_x, disp_y, disp_w, disp_h;
    u8 disp_off;
    u16 pad;
    u16 sio_stat, sio_ctrl;
    u32 dispatch_count;
    // The full 64-bit frame number. held() checks it together with the 32-bit one above, and the
    // replies give it out as total_dispatches.
    u64 frame_counter;
    u8 reserved[32];
    char last_func[32];
    // The window addresses are kept with the bytes, so moving a window later does not relabel what
    // older records captured.
    u32 snap_addr[k_windows];
    u8 snap_bytes[k_windows][k_window_bytes];
    u8 reserved_tail[128];
};

// Both pointers lead into the one block at s_disp_ring_px, so an entry owns no memory of its own.
// A valid entry may still have tickets open, and its words are complete only after ring_sync.
struct RingEntry {
    u32 frame;
    u16 width, height;
    u8 is24, valid;
    u16* pixels;
    u16* vram;
    u32 pixel_ticket, vram_ticket; // the renderer's deferred reads still to wait for (0: none)
};

using FpEntry = DebugFingerprint;

FrameRecord* s_frame_history;
// One past the newest frame number, not a count of filled slots: frames passed during a quiet
// stretch move it without writing a record.
u64 s_history_count;
// Address 0 stands for a window that is switched off, so guest address 0 itself cannot be watched.
u32 s_snapshot_addrs[k_windows];
s32 s_snapshot_active[k_windows];

RingEntry s_disp_ring[k_ring];
u8* s_disp_ring_px;
int s_disp_ring_enabled = -1; // -1 unread, then PSX_DISPLAY_RING's 0 or 1

FpEntry* s_fp_ring;
// The slot the next fingerprint goes to. The total beside it keeps counting when the head wraps.
u32 s_fp_head;
u64 s_fp_total;
// Must stay equal to the initial values of s_fp below, so that a reset and a fresh start give the
// same fingerprints for the same run.
const u64 k_fp_initial[9] = { k_fp_seed, k_fp_seed, 0, 0, k_fp_seed, 0, k_fp_seed, 0, 0 };
// The running fingerprints. The recorder copies them into the ring at each recorded boundary and
// does not restart them there.
u64 s_fp[9] = { k_fp_seed, k_fp_seed, 0, 0, k_fp_seed, 0, k_fp_seed, 0, 0 };

// With a count of 36,005 this gives 5, so frames 5 to 36,004 are in range. The comparison comes
// first because the unsigned subtraction would wrap below 36,000.
u64 oldest_held(void) { return s_history_count > k_history ? s_history_count - k_history : 0; }

// The record of frame f while the history still holds it, else null.
const FrameRecord* held(u64 f)
{
    if (!s_frame_history || f < oldest_held() || f >= s_history_count)
        return nullptr;
    // Being in range is not enough. Frames 4,000 and 40,000 share slot 4,000; if 40,000 was passed
    // without a record, the slot still carries 4,000 and the answer is null.
    const FrameRecord& r = s_frame_history[f % k_history];
    return r.frame == u32(f) && r.frame_counter == f ? &r : nullptr;
}

// A reply built whole, then sent as one piece.
struct Reply {
    std::string text;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // One call adds at most 511 characters and the rest is cut off, so long replies are built
        // from several calls.
        char piece[512];
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(piece, sizeof piece, format, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted, which can exceed the buffer, so the length is
        // capped at what was really written. A negative result, a formatting error, adds nothing.
        if (n > 0)
            text.append(piece, size_t(n) < sizeof piece ? size_t(n) : sizeof piece - 1);
    }
    void send(void) { debug_server_send_line(text.c_str()); }
};

// Reads hexadecimal with or without 0x and stops at the first character that is not a digit. Text
// with no digits gives 0, which set_snapshot takes as switching the window off.
u32 hex_arg(const char* text)
{
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    return u32(std::strtoul(text, nullptr, 16));
}

// The same widening of a 5-bit channel to 8 bits as the runner's pictures.
u8 widen5(u32 c) { return u8(c << 3 | c >> 2); }

// Allocates on the first capture that needs it and keeps the block from then on. A failed
// allocation leaves the pointer null, so the next captured frame tries again.
bool ring_alloc(void)
{
    if (s_disp_ring_px)
        return true;
    const size_t pixel_bytes = size_t(k_ring_w) * k_ring_h * 2, vram_bytes = k_vram_words * 2;
    s_disp_ring_px = static_cast<u8*>(std::calloc(k_ring, pixel_bytes + vram_bytes));
    if (!s_disp_ring_px)
        return false;
    for (u32 k = 0; k < k_ring; k++) {
        // Each stride holds the picture first and the VRAM copy right behind it. Both sizes are
        // even, which keeps the 16-bit pointers aligned.
        u8* base = s_disp_ring_px + size_t(k) * (pixel_bytes + vram_bytes);
        s_disp_ring[k].pixels = reinterpret_cast<u16*>(base);
        s_disp_ring[k].vram = reinterpret_cast<u16*>(base + pixel_bytes);
    }
    return true;
}

void ring_capture(u64 frame)
{
    // The switch is read once, on the first capture; later frames reuse the stored answer.
    if (s_disp_ring_enabled < 0)
        s_disp_ring_enabled = psx_switch_on("PSX_DISPLAY_RING");
    // ring_alloc stands last so that a disabled or frozen ring never allocates its large block.
    if (!s_disp_ring_enabled || debug_capture_frozen() || !ring_alloc())
        return;
    RingEntry& e = s_disp_ring[frame % k_ring];
    e.frame = u32(frame);
    // Cleared before the display is looked at. If the display is off, the slot then counts as
    // empty instead of offering an older picture under this frame's number.
    e.valid = 0;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (info.disabled || info.width < 1 || info.height < 1)
        return;
    gpu_timeline_note(8, 0, u32(info.vram_y) << 16 | u32(info.vram_x));
    e.width = u16(info.width < int(k_ring_w) ? info.width : k_ring_w);
    // A 480-line picture keeps only its first 256 lines.
    e.height = u16(info.height < int(k_ring_h) ? info.height : k_ring_h);
    e.is24 = info.depth24 ? 1 : 0;
    // The deferred read is tried only when the clamped area lies wholly in the 1024 by 512 VRAM.
    // An area at x 512 and 640 wide would end at 1152, so it takes the word by word path.
    const bool inside = info.vram_x >= 0 && info.vram_y >= 0 && info.vram_x + e.width <= 1024 &&
                        info.vram_y + e.height <= 512;
    // A ticket other than 0 means the renderer fills e.pixels later; 0 means no read is pending
    // and the words must be copied here.
    e.pixel_ticket = inside ? gl_renderer_fbo_peek_deferred(info.vram_x, info.vram_y, e.width, e.height, e.pixels) : 0;
    // Rows are packed by e.width, not by 640, and readers must index them the same way.
    if (!e.pixel_ticket)
        for (u32 y = 0; y < e.height; y++)
            for (u32 x = 0; x < e.width; x++)
                e.pixels[y * e.width + x] = gpu_vram_peek(u32(info.vram_x) + x, u32(info.vram_y) + y);
    // The VRAM copy is asked for separately, so one of the two reads can be deferred while the
    // other was copied at once.
    e.vram_ticket = gl_renderer_fbo_peek_deferred(0, 0, 1024, 512, e.vram);
    if (!e.vram_ticket)
        std::memcpy(e.vram, gpu_get_vram(), k_vram_words * 2);
    // Set even while tickets are open. That is why the readers call ring_sync before they look at
    // an entry.
    e.valid = 1;
}

// Waits for the renderer's pending reads of the ring, so what the commands read is whole.
void ring_sync(void)
{
    for (RingEntry& e : s_disp_ring) {
        if (e.pixel_ticket)
            gl_renderer_fbo_peek_wait(e.pixel_ticket);
        if (e.vram_ticket)
            gl_renderer_fbo_peek_wait(e.vram_ticket);
        // Clearing the tickets keeps a second sync from waiting for reads that are already
        // finished.
        e.pixel_ticket = e.vram_ticket = 0;
    }
}

// Call ring_sync first; this checks which frame the slot holds, not whether its words have
// arrived.
const RingEntry* ring_held(u64 f)
{
    if (!s_disp_ring_px)
        return nullptr;
    const RingEntry& e = s_disp_ring[f % k_ring];
    // Frames 6 and 70 share slot 6, so the stored number decides which of them can be read.
    return e.valid && e.frame == u32(f) ? &e : nullptr;
}

void fill_record(FrameRecord& r, u64 frame, const CPUState& cpu)
{
    std::memset(&r, 0, sizeof r);
    r.frame = u32(frame);
    // first_failure looks for 0, so -1 keeps a record without a verification result from being
    // reported as a failure.
    r.verify = -1;
    std::memcpy(r.gpr, cpu.gpr, sizeof r.gpr);
    r.hi = cpu.hi;
    r.lo = cpu.lo;
    // On the PlayStation's MIPS processor, coprocessor 0 registers 12, 13 and 14 are the status,
    // the cause and the exception return address.
    r.sr = cpu.cop0[12];
    r.cause = cpu.cop0[13];
    r.epc = cpu.cop0[14];
    r.i_stat = i_stat;
    r.i_mask = i_mask;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    r.disp_x = u16(info.vram_x);
    r.disp_y = u16(info.vram_y);
    r.disp_w = u16(info.width);
    r.disp_h = u16(info.height);
    r.disp_off = info.disabled ? 1 : 0;
    r.pad = sio_get_pad_buttons();
    r.sio_stat = sio_peek_stat();
    r.sio_ctrl = sio_peek_ctrl();
    r.frame_counter = frame;
    std::snprintf(r.last_func, sizeof r.last_func, "(no tracking)");
    // The address is stored in any case, the bytes only for an active window. The bytes are read
    // through the guest bus one at a time, at the moment the frame is recorded.
    for (int k = 0; k < k_windows; k++) {
        r.snap_addr[k] = s_snapshot_addrs[k];
        if (s_snapshot_active[k] && s_snapshot_addrs[k])
            for (u32 i = 0; i < k_window_bytes; i++)
                r.snap_bytes[k][i] = u8(psx_read_byte(s_snapshot_addrs[k] + i));
    }
}

// ---- commands ----

void handle_history(int id, const char*)
{
    // An empty history reports newest as 0, just as one holding only frame 0 does; count tells the
    // two apart.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%llu,\"oldest\":%llu,\"newest\":%llu}", id,
        (unsigned long long)s_history_count, (unsigned long long)oldest_held(),
        (unsigned long long)(s_history_count ? s_history_count - 1 : 0));
}

void handle_get_frame(int id, const char* line)
{
    const int f = json_read_int(line, "frame", -1);
    if (f < 0)
        return debug_send_error(id, "missing frame");
    // Checked apart from held() so the caller can tell a frame outside the history from one in
    // range whose slot carries another frame.
    if (!s_frame_history || u64(f) < oldest_held() || u64(f) >= s_history_count)
        return debug_send_error(id, "frame not in buffer");
    const FrameRecord* r = held(u64(f));
    if (!r)
        return debug_send_error(id, "frame record mismatch");
    Reply out;
    out.add("{\"id\":%d,\"ok\":true,\"frame\":%u,\"verify_pass\":%d,\"diff_count\":%d,\"cop0_sr\":\"0x%08X\","
            "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",",
        id, r->frame, r->verify, r->diff_count, r->sr, r->cause, r->epc, r->i_stat, r->i_mask);
    out.add("\"display\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"disabled\":%u},\"pad_buttons\":\"0x%04X\","
            "\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,",
        r->disp_x, r->disp_y, r->disp_w, r->disp_h, r->disp_off, r->pad, r->sio_stat, r->sio_ctrl, r->dispatch_count,
        (unsigned long long)r->frame_counter);
    out.add("\"last_func\":\"%s\",\"gpr\":[", r->last_func);
    // The registers go in one by one, since 32 of them in a single call would run past the 511
    // characters a piece can hold.
    for (int i = 0; i < 32; i++)
        out.add("%s\"0x%08X\"", i ? "," : "", r->gpr[i]);
    out.add("]}");
    out.send();
}

// start and end of a range request, or false with the failure sent.
bool range_args(int id, const char* line, int* start, int* end)
{
    *start = json_read_int(line, "start", -1);
    *end = json_read_int(line, "end", -1);
    if (*start < 0 || *end < 0) {
        debug_send_error(id, "missing start/end");
        return false;
    }
    // Both ends are included: 0 to 199 is 200 frames and passes, 0 to 200 is refused. An end
    // before the start also passes and gives an empty list.
    if (s64(*end) - *start >= k_range_max) {
        debug_send_error(id, "max 200 frames per request");
        return false;
    }
    return true;
}

void handle_frame_range(int id, const char* line)
{
    int start, end;
    if (!range_args(id, line, &start, &end))
        return;
    Reply out;
    out.add("{\"id\":%d,\"ok\":true,\"frames\":[", id);
    for (int f = start; f <= end; f++) {
        const char* sep = f != start ? "," : "";
        // A frame that is not held still gets an object, so the list has no gaps and the comma can
        // depend on f alone.
        if (const FrameRecord* r = held(u64(f)))
            out.add("%s{\"frame\":%d,\"verify\":%d,\"sr\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"pad\":\"0x%04X\"}", sep, f,
                r->verify, r->sr, r->i_stat, r->pad);
        else
            out.add("%s{\"frame\":%d,\"available\":false}", sep, f);
    }
    out.add("]}");
    out.send();
}

void handle_frame_timeseries(int id, const char* line)
{
    int start, end;
    if (!range_args(id, line, &start, &end))
        return;
    Reply out;
    out.add("{\"id\":%d,\"ok\":true,\"ts\":[", id);
    for (int f = start; f <= end; f++) {
        const char* sep = f != start ? "," : "";
        // A missing frame is written as null to keep positions fixed: element i belongs to frame
        // start + i.
        if (const FrameRecord* r = held(u64(f)))
            out.add("%s{\"f\":%d,\"v\":%d,\"sr\":\"0x%08X\",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\",\"pad\":\"0x%04X\","
                    "\"dc\":%u}",
                sep, f, r->verify, r->sr, r->i_stat, r->i_mask, r->pad, r->dispatch_count);
        else
            out.add("%snull", sep);
    }
    out.add("]}");
    out.send();
}

void handle_first_failure(int id, const char*)
{
    // Goes from the oldest frame forward and stops at the first verify of 0, stepping over frames
    // that are not held.
    for (u64 f = oldest_held(); f < s_history_count; f++)
        if (const FrameRecord* r = held(f))
            if (r->verify == 0)
                return (void)debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"diff_count\":%d}", id,
                    (unsigned long long)f, r->diff_count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}", id);
}

void handle_read_frame_ram(int id, const char* line)
{
    const int f = json_read_int(line, "frame", -1);
    if (f < 0)
        return debug_send_error(id, "missing frame");
    if (!s_frame_history)
        return debug_send_error(id, "ring buffer not allocated");
    char text[32];
    if (!json_get_str(line, "addr", text, sizeof text))
        return debug_send_error(id, "missing addr");
    const u32 addr = hex_arg(text);
    int len = json_read_int(line, "len", 1);
    // The length is forced into 1 to 128 rather than refused; the reply's len shows what was used.
    len = len < 1 ? 1 : len > int(k_window_bytes) ? int(k_window_bytes) : len;
    const FrameRecord* r = held(u64(f)); // a slot holding another frame is never read as this one
    if (!r)
        return debug_send_error(id, "frame not in buffer");
    for (int k = 0; k < k_windows; k++) {
        const u32 base = r->snap_addr[k];
        // The whole span must lie in one window. With base 0x80010000, 16 bytes at 0x80010070 end
        // exactly at the window's end and fit; 17 do not. The 64-bit sums keep an address near the
        // top from wrapping. Addresses are compared as given, so a mirror of the same memory does
        // not match.
        if (!base || addr < base || u64(addr) + u64(len) > u64(base) + k_window_bytes)
            continue;
        Reply out;
        out.add("{\"id\":%d,\"ok\":true,\"frame\":%d,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", id, f, addr, len);
        for (int i = 0; i < len; i++)
            out.add("%02x", r->snap_bytes[k][addr - base + u32(i)]);
        out.add("\"}");
        return out.send();
    }
    debug_send_error(id, "address not in any snapshot region for this frame");
}

// Takes effect with the next recorded frame. Records already made keep the address and bytes they
// were filled with.
void handle_set_snapshot(int id, const char* line)
{
    const int slot = json_read_int(line, "slot", -1);
    if (slot < 0 || slot >= k_windows)
        return debug_send_error(id, "invalid slot (0-3)");
    char text[32];
    if (!json_get_str(line, "addr", text, sizeof text))
        return debug_send_error(id, "missing addr");
    const u32 addr = hex_arg(text);
    s_snapshot_addrs[slot] = addr;
    s_snapshot_active[slot] = addr != 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
}

void handle_get_snapshots(int id, const char*)
{
    Reply out;
    out.add("{\"id\":%d,\"ok\":true,\"snapshots\":[", id);
    for (int k = 0; k < k_windows; k++)
        out.add("%s{\"slot\":%d,\"addr\":\"0x%08X\",\"active\":%d}", k ? "," : "", k, s_snapshot_addrs[k],
            s_snapshot_active[k] ? 1 : 0);
    out.add("]}");
    out.send();
}

// The frame and path of a display ring request and its entry, or null with the failure sent.
const RingEntry* ring_request(int id, const char* line, int* f, char* path, u32 path_size)
{
    *f = json_read_int(line, "frame", -1);
    // The comma expression sends the failure and then yields null, so a caller that gets null has
    // nothing more to send.
    if (*f < 0)
        return debug_send_error(id, "missing frame"), nullptr;
    if (!json_get_str(line, "path", path, path_size))
        return debug_send_error(id, "missing path"), nullptr;
    if (!s_disp_ring_px)
        return debug_send_error(id, "display ring not started"), nullptr;
    // Must come before the lookup's result is used, because a valid entry can still be waiting for
    // the renderer.
    ring_sync();
    const RingEntry* e = ring_held(u64(*f));
    if (!e)
        debug_send_error(id, "frame not in display ring");
    return e;
}

// Closes a request's file; one that was not written whole is removed.
bool finish_file(std::FILE* file, bool ok, const char* path)
{
    // The close is evaluated first so it happens even after a failed write. Buffered data may
    // reach the disk only now, so its result counts too.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        std::remove(path);
    return ok;
}

void handle_display_ring_get(int id, const char* line)
{
    int f;
    char path[512];
    const RingEntry* e = ring_request(id, line, &f, path, sizeof path);
    if (!e)
        return;
    // The conversion below takes each stored word as three 5-bit channels, which does not hold for
    // a 24-bit picture.
    if (e->is24)
        return debug_send_error(id, "frame is 24bpp scanout (unsupported)");
    const size_t n = size_t(e->width) * e->height;
    u8* rgb = static_cast<u8*>(std::malloc(n ? n * 3 : 1));
    if (!rgb)
        return debug_send_error(id, "alloc failed");
    // The lowest five bits become the first byte, red. A channel of 16 widens to 128 | 4 = 132 and
    // one of 31 to 255, so full brightness stays full.
    for (size_t k = 0; k < n; k++)
        for (int ch = 0; ch < 3; ch++)
            rgb[3 * k + ch] = widen5(e->pixels[k] >> (5 * ch) & 31);
    // Opened only after the buffer exists, so running out of memory leaves no empty file. From
    // here on each way out frees the buffer.
    std::FILE* file = debug_open_request_file(path);
    if (!file) {
        std::free(rgb);
        return debug_send_error(id, debug_request_file_failure("cannot open file"));
    }
    const bool ok = finish_file(file, png_write_rgb(file, rgb, e->width, e->height) == 1, path);
    std::free(rgb);
    if (!ok)
        return debug_send_error(id, "png encode failed");
    char escaped[1100];
    debug_json_escape(escaped, sizeof escaped, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"width\":%u,\"height\":%u}", id, f,
        escaped, e->width, e->height);
}

void handle_display_ring_aux(int id, const char* line)
{
    int f;
    char path[512];
    const RingEntry* e = ring_request(id, line, &f, path, sizeof path);
    if (!e)
        return;
    std::FILE* file = debug_open_request_file(path);
    if (!file)
        return debug_send_error(id, debug_request_file_failure("cannot open file"));
    u8 bytes[2048];
    size_t words = 0;
    // Writes one VRAM row of 1024 words per pass, 512 passes in all.
    for (size_t k = 0; k < k_vram_words; k += 1024) {
        for (size_t i = 0; i < 1024; i++) { // little-endian words on any host
            bytes[2 * i] = u8(e->vram[k + i]);
            bytes[2 * i + 1] = u8(e->vram[k + i] >> 8);
        }
        // With an element size of 2, fwrite counts whole words, so a complete dump adds up to
        // 524,288.
        words += std::fwrite(bytes, 2, 1024, file);
    }
    finish_file(file, words == k_vram_words, path);
    char escaped[1100];
    debug_json_escape(escaped, sizeof escaped, path);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"vram_words\":%zu}", id, f, escaped, words);
}

void handle_display_ring_stats(int id, const char*)
{
    u32 oldest = 0, newest = 0;
    const u32 valid = debug_frames_display_span(&oldest, &newest);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capacity\":%u,\"valid\":%u,\"oldest_frame\":%u,\"newest_frame\":%u}",
        id, k_ring, valid, oldest, newest);
}

} // namespace

u32 debug_frames_display_span(u32* oldest, u32* newest)
{
    // Waits for pending reads too, so a call can block on the renderer.
    ring_sync();
    u32 valid = 0;
    *oldest = *newest = 0;
    // Slots are not in frame order once the ring has wrapped, so the smallest and largest numbers
    // are searched for. With no valid entry the count and both numbers are 0.
    for (const RingEntry& e : s_disp_ring) {
        if (!s_disp_ring_px || !e.valid)
            continue;
        *oldest = valid == 0 || e.frame < *oldest ? e.frame : *oldest;
        *newest = valid == 0 || e.frame > *newest ? e.frame : *newest;
        valid++;
    }
    return valid;
}

// The null pair ends the table, so a new command goes above it.
const DebugCommand k_debug_frame_commands[] = {
    { "history", handle_history },
    { "get_frame", handle_get_frame },
    { "frame_range", handle_frame_range },
    { "frame_timeseries", handle_frame_timeseries },
    { "first_failure", handle_first_failure },
    { "read_frame_ram", handle_read_frame_ram },
    { "set_snapshot", handle_set_snapshot },
    { "get_snapshots", handle_get_snapshots },
    { "display_ring_get", handle_display_ring_get },
    { "display_ring_aux", handle_display_ring_aux },
    { "display_ring_stats", handle_display_ring_stats },
    { nullptr, nullptr },
};

// Empties the history and switches all windows off, but leaves the display ring and the
// fingerprints as they are. Only the history decides the result: without a fingerprint ring the
// recorder skips that step.
int debug_frames_alloc(void)
{
    if (!s_frame_history)
        s_frame_history = static_cast<FrameRecord*>(std::calloc(k_history, sizeof(FrameRecord)));
    else
        std::memset(s_frame_history, 0, k_history * sizeof(FrameRecord)); // a new start shows no old frame
    s_history_count = 0;
    std::memset(s_snapshot_addrs, 0, sizeof s_snapshot_addrs);
    std::memset(s_snapshot_active, 0, sizeof s_snapshot_active);
    if (!s_fp_ring)
        s_fp_ring = static_cast<FpEntry*>(std::calloc(k_fp_entries, sizeof(FpEntry)));
    return s_frame_history != nullptr;
}

int debug_frames_allocated(void) { return s_frame_history != nullptr; }

// Hands out the live ring, not a copy, or null if it was not allocated. Once the total has passed
// the ring's size, head is also the oldest entry.
const DebugFingerprint* debug_frames_fingerprints(u32* head, u64* total)
{
    *head = s_fp_head;
    *total = s_fp_total;
    return s_fp_ring;
}

// The old entries stay in the ring. A reader must go by the total, which is 0 again, and not by
// what the slots contain.
void debug_frames_reset_fingerprints(void)
{
    std::memcpy(s_fp, k_fp_initial, sizeof s_fp);
    s_fp_head = 0;
    s_fp_total = 0;
}

u32 debug_server_record_frame(void)
{
    const u64 frame = s_frame_count;
    if (debug_server_fmv_quiet()) {
        // The count still moves so it keeps matching the frame number. Slots passed over here keep
        // their older records, which held() refuses by their number.
        s_history_count = frame + 1;
        return s_fp_head;
    }
    if (!s_frame_history || !debug_cpu_ptr)
        return s_fp_head;
    fill_record(s_frame_history[frame % k_history], frame, *debug_cpu_ptr);
    ring_capture(frame);
    // Moved after the record is filled: until then held() refuses this frame.
    s_history_count = frame + 1;
    if (s_fp_ring) {
        FpEntry& e = s_fp_ring[s_fp_head];
        // Stamped one higher than the history record of the same boundary: history frame 99 goes
        // with fingerprint 100.
        e.frame = u32(frame + 1);
        std::memcpy(e.fp, s_fp, sizeof e.fp);
        e.cycle = psx_get_cycle_count();
        s_fp_head = (s_fp_head + 1) % k_fp_entries;
        s_fp_total++;
    }
    return s_fp_head;
}

void debug_server_freeze_dump_frame_history_json(DebugDumpSink sink, void* ctx, u32 count)
{
    // Taken once, so the range stays fixed even if the recorder moves on during the dump.
    const u64 n = s_history_count;
    if (!s_frame_history || !count || !n) {
        sink(ctx, "[]", 2);
        return;
    }
    u64 first = n > count ? n - count : 0;
    // With 40,000 frames counted and 50,000 asked for, first starts at 0 and is raised to 4,000.
    // The test on n keeps the subtraction from wrapping.
    if (n > k_history && first < n - k_history)
        first = n - k_history;
    sink(ctx, "[", 1);
    bool any = false;
    for (u64 f = first; f < n; f++) {
        // Checks against the current count, so a frame that has left the history since the dump
        // began is left out.
        const FrameRecord* r = held(f);
        if (!r)
            continue;
        // A stack buffer per record, passed on at once, keeps the dump free of allocation.
        char text[768];
        const int len = diag_format(text, sizeof text,
            "%s{\"frame\":%llu,\"verify\":%d,\"sr\":\"0x%08X\",\"cause\":\"0x%08X\",\"epc\":\"0x%08X\",\"i_stat\":"
            "\"0x%08X\",\"i_mask\":\"0x%08X\",\"pad\":\"0x%04X\",\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\","
            "\"dispatch_count\":%u,\"total_dispatches\":%llu,\"disp\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"off\":%u},"
            "\"last_func\":\"%s\"}",
            any ? "," : "", (unsigned long long)f, r->verify, r->sr, r->cause, r->epc, r->i_stat, r->i_mask, r->pad,
            r->sio_stat, r->sio_ctrl, r->dispatch_count, (unsigned long long)r->frame_counter, r->disp_x, r->disp_y,
            r->disp_w, r->disp_h, r->disp_off, r->last_func);
        // The length is capped at 767, so the sink never gets more than the buffer holds.
        sink(ctx, text, unsigned(len < int(sizeof text) ? len : int(sizeof text) - 1));
        // Commas follow what was written, not the frame number, because the first frames of the
        // range may be skipped.
        any = true;
    }
    sink(ctx, "]", 1);
}
