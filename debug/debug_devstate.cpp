// The read-only device state commands: the interrupt controller with the COP0 interrupt bits
// and the DMA interrupt registers, the VBlank pacing counters and video timing, the time to
// the next interrupt-raising event, the root counters, the serial port with its card
// protocol counters, and the two memory-card slots.
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "host/host_video_timing.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/ports/memcard.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_diag.h"
#include "runtime/ports/sio_pad.h"

namespace {

// Formats the current state of the interrupt, timing, serial and memory-card devices as JSON,
// reading globals and getters at the moment of the request. Most handlers answer in a single
// piece; the root counters and the card slots send an opening piece, one piece per channel or
// slot, and a closing one, so these must all be sent in order. Card texts pass through escape_path
// first so that they cannot break the reply.
void handle_irq_state(int id, const char*)
{
    // Register 12 of COP0 is the status register. Without a CPU pointer it reads 0, so the three
    // bits taken from it read 0 too.
    const u32 sr = debug_cpu_ptr ? debug_cpu_ptr->cop0[12] : 0;
    // The pending field is the raised interrupts that are also enabled: i_stat 0x05 with i_mask
    // 0x04 gives 0x04. IEc, IM2 and BEV are bits 0, 10 and 22 of the status register, so
    // 0x00400401 shows 1 for each.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pending\":\"0x%08X\","
                          "\"cop0_sr\":\"0x%08X\",\"IEc\":%u,\"IM2\":%u,\"BEV\":%u,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\"}",
        id, i_stat, i_mask, i_stat & i_mask, sr, sr & 1, (sr >> 10) & 1, (sr >> 22) & 1, dma_get_dpcr(), dma_get_dicr());
}

void handle_vblank_rate(int id, const char*)
{
    u64 delivered = 0;
    psx_irq_delivery_counts(nullptr, &delivered, nullptr);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cycle_paced_raise\":%llu,\"delivered\":%llu,\"pollhack_raise\":%llu,"
                          "\"doff_min\":%d,\"doff_max\":%d,\"doff_cnt\":%u,\"video_standard\":\"%s\","
                          "\"vblank_cycles\":%u,\"hblank_cycles\":%u,\"lines_per_frame\":%u,\"video_standard_changes\":%u}",
        id, (unsigned long long)g_vblank_raise_count, (unsigned long long)delivered,
        (unsigned long long)g_pollhack_vblank_count, g_doff_min_last, g_doff_max_last, u32(g_doff_cnt_last),
        psx_video_timing_is_pal() ? "PAL" : "NTSC", g_psx_vblank_cycles, g_psx_hblank_cycles, g_psx_lines_per_frame,
        u32(psx_video_timing_generation()));
}

void handle_cycles_to_next_event(int id, const char*)
{
    // Reported as the call gives it, not worked out here as the smallest of the four figures
    // below, each of which is asked for with the current mask.
    const u32 next = cycles_to_next_event();
    const u32 timers = timers_cycles_to_irq(i_mask);
    const u32 cd = cdrom_cycles_to_irq(i_mask);
    const u32 dma = dma_cycles_to_irq(i_mask);
    const u32 sio = sio_cycles_to_irq(i_mask);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"cycles_to_next_event\":%u,"
                          "\"timers\":%u,\"cdrom\":%u,\"dma\":%u,\"sio\":%u}",
        id, i_stat, i_mask, next, timers, cd, dma, sio);
}

void handle_timers_state(int id, const char*)
{
    u16 values[3], targets[3];
    u32 modes[3], lines[3], fracs[3];
    // One call fills all five arrays, which must hold an element for each of the three counters,
    // so the channels listed below come from a single reading.
    timers_get_snapshot(values, modes, targets, lines, fracs);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"timers\":[", id);
    // The mode is cut to its low 16 bits to match its four digits, so 0x00011234 shows as 0x1234.
    // The comma goes before every channel but the first.
    for (int i = 0; i < 3; i++)
        debug_server_send_fmt("%s{\"ch\":%d,\"counter\":%u,\"mode\":\"0x%04X\",\"target\":%u,\"irq_line\":%d,\"frac\":%u}",
            i ? "," : "", i, values[i], modes[i] & 0xFFFFu, targets[i], s32(lines[i]), fracs[i]);
    debug_server_send_line("]}");
}

void handle_sio_state(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"sio_rx\":\"0x%02X\","
                          "\"pad_buttons\":\"0x%04X\",\"mc_probes\":%d,\"mc_acks\":%d,\"mc_cmds\":%d,\"mc_reads\":%d,"
                          "\"mc_read_done\":%d,\"mc_last_caller\":\"0x%08X\",\"mc_aborts\":%d,\"mc_abort_state\":%d,"
                          "\"mc_abort_ctrl\":\"0x%04X\",\"mc_max_state\":%d,\"tx_writes\":%d,\"tx_gated\":%d,"
                          "\"last_ctrl_on_tx\":\"0x%04X\"}",
        id, sio_peek_stat(), sio_peek_ctrl(), sio_peek_rx_data() & 0xFFu, sio_get_pad_buttons(),
        int(sio_get_mc_probe_count()), int(sio_get_mc_ack_count()), int(sio_get_mc_cmd_count()),
        int(sio_get_mc_read_count()), int(sio_get_mc_read_done()), sio_get_mc_last_caller(),
        int(sio_get_mc_abort_count()), sio_get_mc_abort_state(), sio_get_mc_abort_ctrl(), sio_get_mc_max_state(),
        sio_get_tx_writes(), int(sio_get_tx_gated()), sio_get_last_ctrl_on_tx());
}

// A card path as a JSON text: control characters as \u00XX, quote and backslash escaped,
// cut at a whole character so that it fits size bytes with its end.
void escape_path(const char* path, char* out, size_t size)
{
    size_t n = 0;
    for (const char* p = path; *p; p++) {
        // The unsigned copy matters where char is signed: a byte from 128 up would otherwise be
        // negative and be taken for a control character.
        const u8 c = u8(*p);
        char piece[8];
        size_t k;
        if (c < 32)
            k = size_t(std::snprintf(piece, sizeof piece, "\\u00%02X", c));
        else if (c == '"' || c == '\\') {
            piece[0] = '\\';
            piece[1] = char(c);
            k = 2;
        } else {
            piece[0] = char(c);
            k = 1;
        }
        if (n + k > size - 1)
            break;
        std::memcpy(out + n, piece, k);
        n += k;
    }
    out[n] = '\0';
}

void handle_mc_status(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true", id);
    for (u32 slot = 0; slot < 2; slot++) {
        char path[1024] = "", escaped[1024];
        u8 head[2] = {};
        s32 present = 0, dirty = 0;
        memcard_debug_info(slot, path, sizeof path, head, &present, &dirty);
        escape_path(path, escaped, sizeof escaped);
        auto shown = [](u8 c) { return c >= 32 && c <= 126 ? char(c) : '?'; };
        char magic[3] = { shown(head[0]), shown(head[1]), '\0' };
        // Each of the two characters grows to two at most when escaped, so 4 and the end mark
        // always fit.
        char magic_text[8];
        escape_path(magic, magic_text, sizeof magic_text); // a quote or backslash byte stays valid JSON
        debug_server_send_fmt(",\"slot%u\":{\"present\":%s,\"dirty\":%s,\"path\":\"%s\",\"magic\":\"%s\","
                              "\"magic_hex\":\"%02X%02X\"}",
            slot, present ? "true" : "false", dirty ? "true" : "false", escaped, magic_text, head[0], head[1]);
    }
    debug_server_send_line("}");
}

} // namespace

const DebugCommand k_debug_devstate_commands[] = {
    { "irq_state", handle_irq_state },
    { "vblank_rate", handle_vblank_rate },
    { "cycles_to_next_event", handle_cycles_to_next_event },
    { "timers_state", handle_timers_state },
    { "sio_state", handle_sio_state },
    { "mc_status", handle_mc_status },
    { nullptr, nullptr },
};
