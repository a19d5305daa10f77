// The CD-ROM drive's command set: each command's parameters, first response and effect,
// the second responses it schedules (cancelled by the next command) and their delivery,
// and the speed scaling of the drive's delays. Register writes and the device step call
// exec_command and process_pending (cdrom_regs.cpp).
#include <cstdlib>
#include <cstring>

#include "host/diag/event_ring.h"
#include "host/host_shell.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/spu/spu_cd_input.h"

namespace {

// Carries out one drive command up to its first response and, for the slower commands, leaves a
// second response for later. exec_command copies the parameter FIFO, points s_params and s_nparams
// at the copy and calls act, whose cases change g_cd and queue the response. Commands with a
// second part fill the single g_cd.pending slot through schedule, and process_pending empties it
// once the due cycle is reached and no interrupt is outstanding. Both entry points reset the
// response FIFO before answering and present the interrupt last. The stop and reset helpers at the
// end clear stream state and send no response themselves.
enum : u8 {
    CMD_GETSTAT = 0x01,
    CMD_SETLOC = 0x02,
    CMD_PLAY = 0x03,
    CMD_READN = 0x06,
    CMD_MOTORON = 0x07,
    CMD_STOP = 0x08,
    CMD_PAUSE = 0x09,
    CMD_INIT = 0x0A,
    CMD_MUTE = 0x0B,
    CMD_DEMUTE = 0x0C,
    CMD_SETFILTER = 0x0D,
    CMD_SETMODE = 0x0E,
    CMD_GETPARAM = 0x0F,
    CMD_GETLOCL = 0x10,
    CMD_GETLOCP = 0x11,
    CMD_GETTN = 0x13,
    CMD_GETTD = 0x14,
    CMD_SEEKL = 0x15,
    CMD_SEEKP = 0x16,
    CMD_TEST = 0x19,
    CMD_GETID = 0x1A,
    CMD_READS = 0x1B,
    CMD_READTOC = 0x1E,
};

// Points into an array on exec_command's stack, so it is valid during act and not in
// process_pending, which runs later. Entries from s_nparams on are uninitialised; a handler must
// check the count before it reads one.
const u8* s_params; // the command's parameters while it acts
int s_nparams;

void schedule(u8 cmd, u32 delay)
{
    g_cd.pending.cmd = cmd;
    g_cd.pending.active = 1;
    g_cd.pending.phase = 1;
    g_cd.pending.due = cd_now() + delay;
}

// extra_stat goes into the response byte but not into stat_reg, so the error does not stick to
// later status reads. With stat_reg 0x02 and extra_stat 0x05 the guest reads 0x07, and stat_reg
// stays 0x02.
void error(u8 extra_stat, int second, u8 second_byte)
{
    const u8 r[2] = {u8(g_cd.stat_reg | extra_stat), second_byte};
    cd_respond(r, second ? 2 : 1, CD_INT_ERROR);
}

void stop_all_audio_and_reads(void)
{
    cd_stop_read_stream();
    cd_stop_cdda();
    cd_reset_xa();
    spu_cd_audio_reset();
}

// A command or second response that leaves a masked interrupt notes it once more (the
// setting noted it already), so a trace shows where the guest's mask held a response back.
void trace_if_masked(void)
{
    if (g_cd.irq_flag && !(g_cd.irq_flag & g_cd.irq_enable & 7))
        trace_cdrom('f', 0, g_cd.irq_flag, 0);
}

s32 seek_fields_lba(void) { return cd_msf_lba(g_cd.seek_min, g_cd.seek_sec, g_cd.seek_sect); }

void cmd_setloc(void)
{
    if (s_nparams >= 3) {
        // Must be taken before the seek fields change. Until a sector has been read the old target
        // stands in for the head position, and reading it after the assignments would make the
        // distance zero.
        const s32 prev = g_cd.last_sector_lba >= 0 ? g_cd.last_sector_lba : seek_fields_lba();
        g_cd.seek_min = cd_unbcd(s_params[0]);
        g_cd.seek_sec = cd_unbcd(s_params[1]);
        g_cd.seek_sect = cd_unbcd(s_params[2]);
        g_cd.setloc_lba = seek_fields_lba();
        g_cd.setloc_pending = 1;
        // Picks the long or short base delay in cmd_seek. From sector 1000, a target of 1016
        // counts as near and 1017 as far.
        g_cd.setloc_seek_far = std::abs(g_cd.setloc_lba - prev) > 16;
        cd_warm_route_match(g_cd.setloc_lba);
    }
    cd_respond_stat(CD_INT_ACK);
}

void cmd_play(void)
{
    const IsoHandle h = g_cd.iso_handle;
    const int count = iso_cdda_track_count(h);
    int track = 0;
    s32 target;
    // A missing parameter or track 0 means playing from the Setloc target instead of from a
    // track's start.
    const bool from_param = s_nparams >= 1 && cd_unbcd(s_params[0]) != 0;
    if (from_param) {
        track = cd_unbcd(s_params[0]);
        target = s32(iso_cdda_track_start_lba(h, track));
    } else {
        target = g_cd.setloc_lba >= 0 ? g_cd.setloc_lba : seek_fields_lba();
        if (target < 0)
            target = 0;
        // Finds the last track whose pregap begins at or before the target, so a pregap counts as
        // part of the track it precedes. With pregaps at 0, 5000 and 9000, target 6000 gives track
        // 2. A target before the first pregap leaves track at 0, which the audio test below
        // rejects.
        if (count >= 1 && target >= s32(iso_cdda_track_pregap_lba(h, 1))) {
            track = 1;
            while (track + 1 <= count && target >= s32(iso_cdda_track_pregap_lba(h, track + 1)))
                track++;
        }
    }
    if (track >= 1 && track <= count && iso_cdda_track_is_audio(h, track)) {
        cd_stop_read_stream();
        spu_cd_audio_reset();
        g_cd.cdda_playing = 1;
        g_cd.cdda_track = track;
        g_cd.cdda_lba = target;
        g_cd.cdda_delay = s32(CD_PERIOD_SINGLE);
        g_cd.cdda_data_end_pending = 0;
    } else if (from_param) {
        // An explicit track that is out of range or holds data is refused. The same outcome from a
        // Setloc target is not an error: it starts no audio but is still acknowledged below.
        error(CD_STAT_ERROR, 1, 0x10);
        return;
    } else {
        cd_stop_read_stream();
        g_cd.cdda_data_end_pending = 0;
    }
    // 0x1D drops bits 0x02, 0x20, 0x40 and 0x80, then 0x82 puts the motor and play bits back, so
    // reading and seeking cannot show beside playing. 0x22 becomes 0x82.
    g_cd.stat_reg = u8((g_cd.stat_reg & 0x1D) | 0x82);
    cd_respond_stat(CD_INT_ACK);
}

void cmd_read(u8 cmd)
{
    // A read command during a running stream does not restart it unless a new Setloc points
    // somewhere other than the current read position. If the stream is already there, the Setloc
    // counts as used.
    if (!g_cd.reading || (g_cd.setloc_pending && cd_read_lba() != g_cd.setloc_lba))
        start_read_stream(cmd);
    else
        g_cd.setloc_pending = 0;
    cd_respond_stat(CD_INT_ACK);
}

// Derives the delay from the head position, so it must run before the stream is stopped:
// afterwards reading is 0 and the status bits may be gone. An idle drive takes a flat 5000 cycles.
u32 pause_delay(void)
{
    s32 p;
    if (g_cd.reading)
        p = cd_read_lba();
    else if (g_cd.stat_reg & (CD_STAT_READING | CD_STAT_PLAYING))
        p = g_cd.last_sector_lba;
    else
        return 5000;
    // The product is 64-bit because it passes 32 bits from about sector 100,831. Sector 4500 gives
    // 42596 + 1124584 = 1167180 cycles, doubled to 2334360 when the double-speed mode bit is
    // clear.
    u64 d = u64(p > 0 ? p : 0) * 42596 / 4500 + 1124584;
    if (!(g_cd.mode_reg & CD_MODE_DOUBLE))
        d *= 2;
    return d > 0x7FFFFFFFu ? 0x7FFFFFFFu : u32(d);
}

void cmd_getlocl(void)
{
    // Before any sector has been read there is no header to report, so the read position is used,
    // and a raw mode of 0 is reported as 2.
    s32 n = g_cd.last_sector_lba >= 0 ? g_cd.last_sector_lba : cd_read_lba();
    u8 m, s, f;
    cd_lba_msf(n, &m, &s, &f);
    const u8 r[8] = {cd_bcd(m), cd_bcd(s), cd_bcd(f), g_cd.last_sector_raw_mode ? g_cd.last_sector_raw_mode : u8(2),
                     g_cd.last_sector_xa_file, g_cd.last_sector_xa_channel, g_cd.last_sector_xa_submode,
                     g_cd.last_sector_xa_coding};
    cd_respond(r, 8, CD_INT_ACK);
}

void cmd_getlocp(void)
{
    s32 u, track, start;
    if (g_cd.cdda_playing) {
        u = g_cd.cdda_lba;
        track = g_cd.cdda_track;
        start = s32(iso_cdda_track_start_lba(g_cd.iso_handle, track));
    } else {
        u = cd_read_lba();
        track = 1;
        start = 0;
    }
    // In a track's pregap the position lies before its start; the relative time is then held at
    // zero instead of going negative.
    const s32 rel = u - start > 0 ? u - start : 0;
    u8 am, as, af;
    cd_lba_msf(u, &am, &as, &af);
    // The relative time is split by hand at 75 sectors a second and 4500 a minute: rel 5000 gives
    // 1 minute, 6 seconds, 50 frames.
    const u8 r[8] = {cd_bcd(u32(track)), 0x01, cd_bcd(u32(rel / 4500)), cd_bcd(u32(rel / 75 % 60)),
                     cd_bcd(u32(rel % 75)), cd_bcd(am), cd_bcd(as), cd_bcd(af)};
    cd_respond(r, 8, CD_INT_ACK);
}

void cmd_gettd(void)
{
    const u8 raw = s_nparams >= 1 ? s_params[0] : 0;
    const int track = cd_unbcd(raw);
    // Track 0, which a missing parameter also means, asks for the end of the disc. 0xAA is
    // compared as the raw byte because it is not valid BCD.
    const u32 lba = (track == 0 || raw == 0xAA) ? iso_cdda_sector_count(g_cd.iso_handle)
                                                : iso_cdda_track_start_lba(g_cd.iso_handle, track);
    u8 m, s, f;
    cd_lba_msf(s32(lba), &m, &s, &f);
    const u8 r[3] = {g_cd.stat_reg, cd_bcd(m), cd_bcd(s)};
    cd_respond(r, 3, CD_INT_ACK);
}

void cmd_seek(u8 cmd)
{
    stop_all_audio_and_reads();
    g_cd.read_min = g_cd.seek_min;
    g_cd.read_sec = g_cd.seek_sec;
    g_cd.read_sect = g_cd.seek_sect;
    g_cd.stat_reg = u8((g_cd.stat_reg & 0x3F) | CD_STAT_SEEKING);
    cd_respond_stat(CD_INT_ACK);
    // cd_scaled applies the speed setting: with a divisor of 2, a far seek takes 903168 cycles and
    // a near one 1024.
    const u32 d = cd_scaled(g_cd.setloc_seek_far ? 1806336 : 2048);
    cdrom_probe_note(CD_PROBE_SEEK, d);
    schedule(cmd, d);
}

void act(u8 cmd)
{
    const int disc = cd_has_disc_now();
    switch (cmd) {
    case CMD_GETSTAT: {
        g_cd.stat_reg |= disc ? CD_STAT_MOTOR : CD_STAT_SHELL_OPEN;
        cd_respond_stat(CD_INT_ACK);
        // The latch is dropped after the response is queued, so the first status read after the
        // lid closes can still report it open; the bit is cleared for the following one.
        if (!g_cd.lid.is_open && g_cd.lid.shell_latch) {
            g_cd.lid.shell_latch = 0;
            g_cd.stat_reg &= u8(~CD_STAT_SHELL_OPEN);
        }
        break;
    }
    case CMD_SETLOC:
        cmd_setloc();
        break;
    case CMD_PLAY:
        if (!disc)
            error(CD_STAT_ERROR, 0, 0);
        else
            cmd_play();
        break;
    case CMD_READN:
    case CMD_READS:
        if (!disc)
            error(CD_STAT_ERROR, 0, 0);
        else
            cmd_read(cmd);
        break;
    case CMD_MOTORON:
        if (g_cd.stat_reg & CD_STAT_MOTOR) {
            error(CD_STAT_ERROR, 1, 0x20);
        } else {
            cd_respond_stat(CD_INT_ACK);
            const u32 d = g_cd.xa_stream_active ? 30000 : cd_scaled(30000);
            cdrom_probe_note(CD_PROBE_MOTOR, d);
            schedule(cmd, d);
        }
        break;
    case CMD_STOP: {
        stop_all_audio_and_reads();
        // Clears the read, seek and play bits but keeps the motor bit, which process_pending drops
        // with the second response. A command issued in between cancels that, and the bit stays
        // set.
        g_cd.stat_reg &= 0x1F;
        cd_respond_stat(CD_INT_ACK);
        const u32 d = cd_scaled(30000);
        cdrom_probe_note(CD_PROBE_STOP, d);
        schedule(cmd, d);
        break;
    }
    case CMD_PAUSE: {
        // Measured first, because the calls below erase the position and status it depends on.
        const u32 d = pause_delay();
        cd_stop_read_stream();
        cd_stop_cdda();
        g_cd.stat_reg &= 0x7F;
        cd_reset_xa();
        spu_cd_audio_reset();
        g_cd.stat_reg &= 0x5F;
        cd_respond_stat(CD_INT_ACK);
        cdrom_probe_note(CD_PROBE_PAUSE, d);
        schedule(cmd, d);
        break;
    }
    case CMD_INIT:
        stop_all_audio_and_reads();
        g_cd.stat_reg = disc ? CD_STAT_MOTOR : CD_STAT_SHELL_OPEN;
        cd_respond_stat(CD_INT_ACK);
        schedule(cmd, 0x20000);
        break;
    case CMD_MUTE:
    case CMD_DEMUTE:
        g_cd.cd_muted = cmd == CMD_MUTE;
        cd_respond_stat(CD_INT_ACK);
        break;
    case CMD_SETFILTER:
        if (s_nparams >= 2) {
            g_cd.filter_file = s_params[0];
            g_cd.filter_channel = s_params[1];
            cd_reset_xa();
        }
        cd_respond_stat(CD_INT_ACK);
        break;
    case CMD_SETMODE:
        if (s_nparams >= 1) {
            g_cd.mode_reg = s_params[0];
            if (!(g_cd.mode_reg & CD_MODE_XA)) {
                cd_reset_xa();
                spu_cd_audio_reset();
            }
        }
        cd_respond_stat(CD_INT_ACK);
        break;
    case CMD_GETPARAM: {
        const u8 r[5] = {g_cd.stat_reg, g_cd.mode_reg, 0x00, g_cd.filter_file, g_cd.filter_channel};
        cd_respond(r, 5, CD_INT_ACK);
        break;
    }
    case CMD_GETLOCL:
        cmd_getlocl();
        break;
    case CMD_GETLOCP:
        cmd_getlocp();
        break;
    case CMD_GETTN: {
        const int n = g_cd.iso_handle ? iso_cdda_track_count(g_cd.iso_handle) : 1;
        const u8 r[3] = {g_cd.stat_reg, 0x01, cd_bcd(u32(n >= 1 ? n : 1))};
        cd_respond(r, 3, CD_INT_ACK);
        break;
    }
    case CMD_GETTD:
        if (!disc)
            error(CD_STAT_ERROR, 1, 0x80);
        else
            cmd_gettd();
        break;
    case CMD_SEEKL:
    case CMD_SEEKP:
        if (!disc)
            error(0x05, 0, 0);
        else
            cmd_seek(cmd);
        break;
    case CMD_TEST:
        if (s_nparams >= 1 && s_params[0] == 0x20) {
            const u8 r[4] = {0x94, 0x09, 0x19, 0xC0};
            cd_respond(r, 4, CD_INT_ACK);
        } else {
            cd_respond_stat(CD_INT_ACK);
        }
        break;
    case CMD_GETID:
        cd_respond_stat(CD_INT_ACK);
        // Whether a disc is present is decided when the second response is delivered, not here.
        schedule(cmd, 33868);
        break;
    case CMD_READTOC:
        cd_respond_stat(CD_INT_ACK);
        schedule(cmd, 30000000);
        break;
    default:
        error(CD_STAT_ERROR, 0, 0);
        break;
    }
}

} // namespace

// With a divisor of 0 the requested delay is ignored and one frame's cycles are shared among
// instant_max_per_frame sectors, which must then be non-zero. Results under 500 are raised to 500:
// 2048 with a divisor of 8 is 256, so 500 is returned.
u32 cd_scaled(u32 d)
{
    const u32 v = g_cd.disc_speed_divisor ? d / u32(g_cd.disc_speed_divisor)
                                          : CD_FRAME_CYCLES / u32(g_cd.instant_max_per_frame);
    return v > 500 ? v : 500;
}

// Also discards a sector notice still waiting to be presented. Unlike cd_stop_cdda it leaves
// stat_reg alone, so callers clear the read bit themselves.
void cd_stop_read_stream(void)
{
    g_cd.reading = 0;
    g_cd.read_cmd = 0;
    g_cd.read_delay = 0;
    g_cd.timing_next_due = 0;
    g_cd.pending_dataready = 0;
    g_cd.pending_dataready_stat = 0;
    g_cd.pending_present_due = 0;
    g_cd.timing_pending_seq = CD_NO_SEQ;
}

void cd_stop_cdda(void)
{
    g_cd.cdda_playing = 0;
    g_cd.cdda_track = 0;
    g_cd.cdda_delay = 0;
    g_cd.cdda_data_end_pending = 0;
    g_cd.stat_reg &= 0x7F;
}

void cd_reset_xa(void)
{
    // XA ADPCM predicts from the two previous samples, so history left from one stream would
    // distort the start of the next.
    g_cd.xa_hist_l[0] = g_cd.xa_hist_l[1] = 0;
    g_cd.xa_hist_r[0] = g_cd.xa_hist_r[1] = 0;
    g_cd.xa_stream_file = g_cd.xa_stream_channel = g_cd.xa_stream_coding = 255;
    g_cd.xa_stream_active = 0;
}

void exec_command(u8 cmd)
{
    trace_cdrom('C', 0, cmd, 0);
    event_ring_record_aux(9, 17, cmd);
    // Cancelled before act, which may fill the same slot for the new command.
    if (g_cd.pending.active) {
        g_cd.pending.active = 0;
        trace_cdrom('X', 0, g_cd.pending.cmd, 0);
    }
    u8 params[16];
    const int n = g_cd.param_count < 16 ? g_cd.param_count : 16;
    std::memcpy(params, g_cd.param_fifo, size_t(n));
    s_params = params;
    s_nparams = n;
    g_cd.response_read = g_cd.response_count = 0;
    act(cmd);
    g_cd.param_count = 0;
    trace_if_masked();
    present_cdrom_irq();
    // Recorded after act so that the entry includes the response. It uses the local copy because
    // param_count is already zero.
    record_command_history('C', cmd, params, n);
    cd_bisect_cmd_log("ISSUE", cmd, params, n);
}

void process_pending(void)
{
    // The due cycle is the earliest moment, not a promise: while irq_flag is set the second
    // response stays pending, so it cannot overwrite one the guest has yet to acknowledge.
    if (!g_cd.pending.active || cd_now() < g_cd.pending.due || g_cd.irq_flag)
        return;
    g_cd.pending.active = 0;
    g_cd.pending.due = 0;
    g_cd.response_read = g_cd.response_count = 0;
    const u8 cmd = g_cd.pending.cmd;
    switch (cmd) {
    case CMD_MOTORON:
        g_cd.stat_reg |= CD_STAT_MOTOR;
        cd_respond_stat(CD_INT_COMPLETE);
        break;
    case CMD_STOP:
        g_cd.stat_reg &= 0x1D;
        cd_respond_stat(CD_INT_COMPLETE);
        break;
    case CMD_PAUSE:
        g_cd.stat_reg &= 0xDF;
        cd_respond_stat(CD_INT_COMPLETE);
        break;
    case CMD_INIT:
    case CMD_READTOC:
        cd_respond_stat(CD_INT_COMPLETE);
        break;
    case CMD_SEEKL:
    case CMD_SEEKP:
        // The read bit goes up though no stream runs, so a Pause that follows takes pause_delay's
        // position-based branch with the last sector read.
        g_cd.stat_reg = u8((g_cd.stat_reg & 0x9F) | CD_STAT_READING);
        g_cd.setloc_seek_far = 0;
        g_cd.setloc_pending = 0;
        cd_respond_stat(CD_INT_COMPLETE);
        break;
    case CMD_GETID:
        if (!cd_has_disc_now()) {
            error(0x08, 1, 0x80);
        } else {
            const u8 r[8] = {g_cd.stat_reg, 0x00, 0x20, 0x00, u8(g_cd.region[0]), u8(g_cd.region[1]),
                             u8(g_cd.region[2]), u8(g_cd.region[3])};
            cd_respond(r, 8, CD_INT_COMPLETE);
        }
        break;
    default:
        break;
    }
    trace_if_masked();
    present_cdrom_irq();
    cd_bisect_cmd_log("DONE", cmd, nullptr, 0);
}
