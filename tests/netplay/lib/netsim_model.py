#!/usr/bin/env python3
"""The link simulator's decisions, written from its definition: a xorshift32 generator
(shifts 13, 17, 5) stepped once for the loss decision (when the loss is above 0) and once for
the jitter draw (when the jitter is above 0), in that order, for every datagram offered.

    netsim_model.py SEED LATENCY JITTER LOSS COUNT

prints a JSON list with one entry per datagram: null when it is dropped, else its delay in ms.
A seed of 0 is the default seed."""
import json
import sys

MASK = 0xFFFFFFFF


def xorshift32(x):
    x ^= (x << 13) & MASK
    x ^= x >> 17
    x ^= (x << 5) & MASK
    return x & MASK


def main():
    seed, latency, jitter, loss, count = (int(a) for a in sys.argv[1:6])
    state = seed or 0x5EED1234
    out = []
    for _ in range(count):
        if loss > 0:
            state = xorshift32(state)
            if state % 100 < loss:
                out.append(None)
                continue
        delay = latency
        if jitter > 0:
            state = xorshift32(state)
            delay += state % (2 * jitter + 1) - jitter
        out.append(delay)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
