#!/usr/bin/env python3
"""An independent reader and writer of SIO0's snapshot section, from its offset table.
    sio_section.py parse FILE         prints the fields as JSON, with "ends" (the part ends)
    sio_section.py build LENGTH JSON OUT   from the fields in the JSON file (as parse prints
                                           them), the first LENGTH bytes of the layout
Slot records are objects of their own fields; arrays are lists."""
import json
import struct
import sys

SLOT = [("state", "i"), ("cmd", "B"), ("sector", "H"), ("sector_msb", "B"), ("sector_lsb", "B"),
        ("data", "128B"), ("data_idx", "i"), ("checksum", "B"), ("flag", "B")]

# (offset, struct format, field); a format naming SLOT is one 143-byte slot record.
TABLE = [
    (0, "B", "sio_tx_data"), (1, "B", "sio_rx_data"), (2, "H", "sio_stat"), (4, "H", "sio_mode"),
    (6, "H", "sio_ctrl"), (8, "H", "sio_baud"),
    (10, "2B", "pad_analog"), (12, "B", "pad_connected"), (13, "i", "pad_state"), (17, "i", "selected_slot"),
    (21, "8B", "pad_response"), (29, "B", "pad_response_len"), (30, "B", "pad_response_idx"),
    (31, "B", "pad_current_cmd"), (32, "2B", "pad_in_config"), (34, "h", "pad_type_req0"),
    (36, "h", "pad_type_req1"),
    (38, "i", "mc_state"), (42, "i", "mc_slot"), (46, "B", "mc_cmd"), (47, "H", "mc_sector"),
    (49, "B", "mc_sector_msb"), (50, "B", "mc_sector_lsb"), (51, "128B", "mc_data"), (179, "i", "mc_data_idx"),
    (183, "B", "mc_checksum"), (184, "B", "mc_flag"), (185, "SLOT", "mc_slot0"), (328, "SLOT", "mc_slot1"),
    (471, "i", "active_device"),
    (475, "i", "g_sio_timing_active"), (479, "i", "sio_shift_active"), (483, "B", "sio_shift_byte"),
    (484, "i", "sio_shift_remaining"), (488, "i", "sio_tx_buffered"), (492, "B", "sio_tx_buffer"),
    (493, "i", "sio_shift_ack_irq_en"), (497, "i", "sio_tx_buffer_ack_irq_en"), (501, "i", "sio_pending_ack"),
    (505, "i", "sio_ack_remaining"), (509, "i", "sio_pending_ack_irq_en"), (513, "i", "sio_bus_owner"),
    (517, "i", "sio_bus_byte_index"), (521, "i", "sio_irq_pending"), (525, "i", "sio_irq_countdown"),
    (529, "i", "sio_ack_visible_reads"),
    (533, "B", "sio_irq_pending_source"), (534, "B", "sio_irq_pending_slot"), (535, "B", "sio_irq_pending_delay"),
    (536, "B", "sio_irq_pending_mc_state"), (537, "I", "sio_irq_pending_byte_seq"),
    (541, "12B", "pad_rumble_map"), (553, "2B", "pad_rumble_small"), (555, "2B", "pad_rumble_large"),
    (557, "2b", "pad_jogcon_last_steering"), (559, "2B", "pad_jogcon_motor_command"),
    (561, "2B", "analog_mode_locked"), (563, "2B", "pad_analog_device"),
]
PART_STARTS = ["pad_analog", "mc_state", "g_sio_timing_active", "sio_irq_pending_source"]
SIZE = 565


def fmt_size(f):
    return 143 if f == "SLOT" else struct.calcsize("<" + f)


def check_table():
    at = 0
    for off, f, name in TABLE:
        assert off == at, f"{name} at {off}, expected {at}"
        at += fmt_size(f)
    assert at == SIZE
    assert struct.calcsize("<" + "".join(f for _, f in SLOT)) == 143


def unpack(f, data, off):
    if f == "SLOT":
        rec, at = {}, off
        for name, sf in SLOT:
            v = struct.unpack_from("<" + sf, data, at)
            rec[name] = list(v) if len(v) > 1 else v[0]
            at += struct.calcsize("<" + sf)
        return rec
    v = struct.unpack_from("<" + f, data, off)
    return list(v) if len(v) > 1 else v[0]


def pack(f, value):
    if f == "SLOT":
        return b"".join(pack(sf, value[name]) for name, sf in SLOT)
    vals = value if isinstance(value, list) else [value]
    return struct.pack("<" + f, *vals)


def main():
    check_table()
    if sys.argv[1] == "parse":
        data = open(sys.argv[2], "rb").read()
        out = {name: unpack(f, data, off) for off, f, name in TABLE if off + fmt_size(f) <= len(data)}
        out["ends"] = [off for off, _, name in TABLE if name in PART_STARTS] + [SIZE]
        out["size"] = len(data)
        print(json.dumps(out))
    elif sys.argv[1] == "build":
        length = int(sys.argv[2])
        fields = json.load(open(sys.argv[3]))
        data = b"".join(pack(f, fields[name]) for off, f, name in TABLE if off < length)
        assert len(data) == length, len(data)
        open(sys.argv[4], "wb").write(data)


if __name__ == "__main__":
    main()
