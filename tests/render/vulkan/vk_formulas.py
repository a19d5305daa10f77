"""A numpy model of the two colour formulas of the Vulkan renderer's VRAM copies.

    vk_formulas.py upload IN OUT        IN: u16 VRAM words; OUT: the u32 RGBA8 pixel of each
                                        (red in the low byte) as an upload lands it
    vk_formulas.py pack SCALE IN OUT    IN: the scaled image, 1024*SCALE x 512*SCALE u32
                                        RGBA8 pixels; OUT: the 1024 x 512 u16 words a pack
                                        of all of VRAM writes into the raw mirror

Upload: each 5-bit channel c becomes the byte c << 3, the alpha byte 255 for bit 15, else 0.
Pack: each native pixel takes the top-left pixel of its SCALE x SCALE block; each channel
byte b, as the unsigned normalised value b / 255, becomes (uint)(b / 255 * 255 + 0.5) >> 3
(single precision, as the shader computes), bit 15 is alpha / 255 >= 0.5.
"""
import sys

import numpy as np


def upload(words):
    w = words.astype(np.uint32)
    r = (w & 31) << 3
    g = ((w >> 5) & 31) << 3
    b = ((w >> 10) & 31) << 3
    a = np.where(w & 0x8000, 255, 0).astype(np.uint32)
    return r | g << 8 | b << 16 | a << 24


def pack(pixels, scale):
    img = pixels.reshape(512 * scale, 1024 * scale)[::scale, ::scale]
    ch = [((img >> s) & 255).astype(np.float32) / np.float32(255) for s in (0, 8, 16, 24)]
    five = [(c * np.float32(255) + np.float32(0.5)).astype(np.uint32) >> 3 for c in ch[:3]]
    mask = np.where(ch[3] >= np.float32(0.5), 0x8000, 0).astype(np.uint32)
    return (five[0] | five[1] << 5 | five[2] << 10 | mask).astype(np.uint16)


def main():
    if sys.argv[1] == "upload":
        words = np.fromfile(sys.argv[2], dtype="<u2")
        upload(words).astype("<u4").tofile(sys.argv[3])
    else:
        scale = int(sys.argv[2])
        pixels = np.fromfile(sys.argv[3], dtype="<u4")
        pack(pixels, scale).astype("<u2").tofile(sys.argv[4])


main()
