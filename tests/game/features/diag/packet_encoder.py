"""Our encoder of debug packets as pad-word streams, for the decoder's table. Prints JSON:
{case: {"words": [pad words...], "packets": [[kind, sel, arg_a, arg_b, arg_c, value_a, value_b]...]}}
with the packets a correct decoder delivers for the stream."""
import json


def fnv_check(words):
    h = 0x811C9DC5
    for w in words:
        for b in (w & 0xFF, w >> 8):
            h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return ((h >> 22) ^ (h >> 11) ^ h) & 0x7FF


def pad_word(index, data):
    """The active-low pad word of payload (index << 11 | data), bits 1 and 2 pressed (the mark)."""
    p = (index << 11) | data
    n = (p & 1) | 0b110 | ((p >> 1) << 3)
    return (~n) & 0xFFFF


def packet(kind, sel, arg_a, arg_b, arg_c, value_a, value_b, tag=45, check_delta=0):
    d = [0] * 6
    d[0] = kind | (tag << 5)
    d[1] = sel | (arg_a << 3)
    d[2] = arg_b | (arg_c << 8)
    d[3] = value_a & 0x7FF
    d[4] = (value_a >> 11) | ((value_b & 0x3F) << 5)
    d[5] = value_b >> 6
    check = fnv_check(d) ^ check_delta
    words = [pad_word(i, d[i]) for i in range(6)] + [pad_word(6, check)]
    return words, [kind, sel, arg_a, arg_b, arg_c, value_a, value_b]


UNMARKED = 0xFFFF
A = (3, 5, 200, 17, 6, 0xBEEF, 0x1234)
B = (9, 7, 255, 255, 7, 0xFFFF, 0xFFFF)


def case(parts):
    words, packets = [], []
    for w, p in parts:
        words += w
        packets += p
    return {"words": words, "packets": packets}


def main():
    a, pa = packet(*A)
    b, pb = packet(*B)
    bad, _ = packet(*A, check_delta=1)
    kind0, _ = packet(0, *A[1:])
    tag44, _ = packet(*A, tag=44)
    held = [w for w in a for _ in range(10)]
    cases = {
        "one": case([(a, [pa])]),
        "kind_0": case([(kind0, [])]),
        "tag_not_45": case([(tag44, [])]),
        "tag_then_valid": case([(tag44, []), (a, [pa])]),
        "wrong_check": case([(bad, []), ([UNMARKED], []), (a, [pa])]),
        "same_twice": case([(a, [pa]), ([UNMARKED], []), (a, [])]),
        "kind_again_after_other": case([(a, [pa]), (b, [pb]), (a, [pa])]),
        "unmarked_between_3_and_4": case([(a[:4] + [UNMARKED] + a[4:], [])]),
        "restart_after_gap": case([(a[:4] + [UNMARKED] + a[4:], []), (a, [pa])]),
        "held_ten_reads": case([(held, [pa])]),
        "index_7_aborts": case([(a[:3] + [pad_word(7, 0)] + a[3:], [])]),
        "out_of_order": case([(a[:2] + [a[3], a[2]] + a[4:], [])]),
        "header_again_after_unmarked": case([([a[0], UNMARKED] + a, [pa])]),
        "high_bits_ignored": case([([w | 0xABCD0000 for w in a], [pa])]),
    }
    print(json.dumps(cases))


main()
