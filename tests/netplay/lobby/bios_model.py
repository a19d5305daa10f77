#!/usr/bin/env python3
"""An independent model of the session BIOS settlement, checked against the C rule's answers.

Each line of the input file is "OFFERS RESULT": OFFERS a comma-separated list of offer codes
(present, can_openbios, can_scph1001, prefer_openbios, crc, is_host as digits, the CRC an
index into CRCS), RESULT "kind,crc,first,mismatch" in hexadecimal for the CRC. Prints the
number of lines checked; exits 1 on the first disagreement.

    bios_model.py FILE"""
import sys

CRCS = [0, 0x37157331, 0x8D8CB7E4]


def settle(offers):
    """The rule, in its own words: everyone must boot the same image."""
    if not offers:
        return (0, 0, -1, -1)
    present = [o for o in offers if o["present"]]
    retail = [i for i, o in enumerate(offers) if o["present"] and o["scph"] and o["crc"]]
    # Agreement breaks at the first offer without a usable retail dump, or at the first retail
    # offer whose CRC differs from the first retail offer's, whichever comes first.
    broken_at, first, mismatch = None, -1, -1
    for i, o in enumerate(offers):
        usable = o["present"] and o["scph"] and o["crc"]
        if not usable:
            broken_at, first = i, i
            break
        if o["crc"] != offers[retail[0]]["crc"]:
            broken_at, first, mismatch = i, retail[0], i
            break
    everyone_openbios = all(o["openbios"] for o in present)
    if broken_at is None:
        host_wants_retail = any(o["host"] and o["scph"] and not o["prefer"] for o in present)
        someone_prefers = any(o["prefer"] for o in present)
        if host_wants_retail or not someone_prefers or not everyone_openbios:
            return (1, offers[retail[0]]["crc"], -1, -1)
        return (0, 0, -1, -1)
    if everyone_openbios:
        return (0, 0, -1, -1)
    return (2, 0, first, mismatch)


def main():
    n = 0
    for line in open(sys.argv[1]):
        codes, result = line.split()
        offers = []
        for c in codes.split(",") if codes != "-" else []:
            offers.append(dict(present=c[0] == "1", openbios=c[1] == "1", scph=c[2] == "1", prefer=c[3] == "1",
                               crc=CRCS[int(c[4])], host=c[5] == "1"))
        k, crc, first, mismatch = result.split(",")
        got = (int(k), int(crc, 16), int(first), int(mismatch))
        want = settle(offers)
        if got != want:
            print("disagree on", codes, "C", got, "model", want)
            sys.exit(1)
        n += 1
    print(n)


main()
