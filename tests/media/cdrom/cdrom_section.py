#!/usr/bin/env python3
"""An independent reader of the CD-ROM drive's snapshot section, from its offset table.
    cdrom_section.py FILE   prints the fields as JSON (byte runs as lists), with "size"
The 4,944-byte layout appends the XA volumes and the unconsumed Setloc to the 4,935 one."""
import json
import struct
import sys

# (offset, struct format, field)
TABLE = [
    (0, "B", "index_reg"), (1, "B", "stat_reg"), (2, "B", "request_reg"), (3, "B", "irq_enable"),
    (4, "B", "irq_flag"), (5, "I", "intc_request_latched"), (9, "I", "irq_generation"),
    (13, "I", "intc_latched_generation"), (17, "I", "present_left"), (21, "16B", "param_fifo"),
    (37, "i", "param_count"), (41, "16B", "response_fifo"), (57, "i", "response_read"), (61, "i", "response_count"),
    (65, "2340s", "slot_data"), (2405, "i", "slot_pos"), (2409, "I", "slot_unread"), (2413, "i", "slot_size"),
    (2417, "2340s", "last_sector_buffer"), (4757, "i", "last_sector_lba"), (4761, "i", "last_sector_size"),
    (4765, "16s", "reserved"), (4781, "I", "last_sector_frame"), (4785, "B", "last_sector_mode"),
    (4786, "B", "last_sector_have_raw"), (4787, "B", "last_sector_raw_mode"), (4788, "B", "last_sector_xa_file"),
    (4789, "B", "last_sector_xa_channel"), (4790, "B", "last_sector_xa_submode"),
    (4791, "B", "last_sector_xa_coding"), (4792, "B", "seek_min"), (4793, "B", "seek_sec"), (4794, "B", "seek_sect"),
    (4795, "i", "setloc_lba"), (4799, "i", "setloc_seek_far"), (4803, "i", "reading"), (4807, "i", "read_min"),
    (4811, "i", "read_sec"), (4815, "i", "read_sect"), (4819, "B", "mode_reg"), (4820, "B", "read_cmd"),
    (4821, "i", "read_delay"), (4825, "B", "filter_file"), (4826, "B", "filter_channel"), (4827, "B", "cd_muted"),
    (4828, "i", "cdda_playing"), (4832, "i", "cdda_track"), (4836, "i", "cdda_lba"), (4840, "i", "cdda_delay"),
    (4844, "i", "cdda_data_end_pending"), (4848, "i", "xa_data_end_pending"), (4852, "Q", "cdda_sectors_played"),
    (4860, "i", "xa_hist_l0"), (4864, "i", "xa_hist_l1"), (4868, "i", "xa_hist_r0"), (4872, "i", "xa_hist_r1"),
    (4876, "B", "xa_stream_file"), (4877, "B", "xa_stream_channel"), (4878, "B", "xa_stream_coding"),
    (4879, "i", "xa_stream_active"), (4883, "i", "disc_speed_divisor"), (4887, "i", "game_divisor"),
    (4891, "i", "instant_max_per_frame"), (4895, "B", "pending_cmd"), (4896, "I", "pending_active"),
    (4900, "I", "pending_left"), (4904, "I", "pending_phase"), (4908, "B", "queued_cmd"),
    (4909, "16B", "queued_params"), (4925, "i", "queued_len"), (4929, "I", "queued"),
    (4933, "B", "pending_dataready"), (4934, "B", "pending_dataready_stat"),
    (4935, "4B", "cd_pending_vol"), (4939, "4B", "cd_decode_vol"), (4943, "B", "setloc_pending"),
]
SIZE = 4944


def main():
    at = 0
    for off, f, name in TABLE:
        assert off == at, f"{name} at {off}, expected {at}"
        at += struct.calcsize("<" + f)
    assert at == SIZE
    data = open(sys.argv[1], "rb").read()
    out = {"size": len(data)}
    for off, f, name in TABLE:
        if off + struct.calcsize("<" + f) > len(data):
            continue
        v = struct.unpack_from("<" + f, data, off)
        if f.endswith("s"):
            out[name] = list(v[0])
        else:
            out[name] = list(v) if len(v) > 1 else v[0]
    print(json.dumps(out))


if __name__ == "__main__":
    main()
