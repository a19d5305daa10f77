#!/usr/bin/env python3
"""Draws the launcher's stand-in pictures (the console's own art cannot be shipped) into
OUT/assets/img/ for each OUT given: box art, the pad pictures, the brand marks, the four verdict
badges and the memory card. The main pad picture is 24-bit with a magenta background, which the
pad art's top-left colour key removes; the others are loaded as they are, so their background is
transparent. Written by the build; a missing picture only leaves its
texture empty."""
import os
import sys

from PIL import Image, ImageDraw

KEY = (255, 0, 255)


def boxart():
    im = Image.new("RGB", (256, 256), (38, 44, 60))
    d = ImageDraw.Draw(im)
    d.rectangle((16, 16, 239, 239), outline=(200, 200, 210), width=4)
    d.text((64, 120), "corvane", fill=(230, 230, 240))
    return im


def pad(analog):
    im = Image.new("RGB", (320, 200), KEY)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle((20, 40, 300, 150), radius=40, fill=(170, 170, 178), outline=(60, 60, 66), width=3)
    d.rectangle((60, 80, 110, 95), fill=(60, 60, 66))  # the cross
    d.rectangle((78, 62, 93, 113), fill=(60, 60, 66))
    for i, (x, y) in enumerate(((240, 70), (265, 95), (240, 120), (215, 95))):
        d.ellipse((x - 10, y - 10, x + 10, y + 10), fill=((40, 160, 120), (200, 60, 70), (70, 110, 200), (200, 90, 170))[i])
    if analog:
        for x in (120, 200):
            d.ellipse((x - 18, 112, x + 18, 148), fill=(50, 50, 56))
    return im


def brand(text):
    im = Image.new("RGB", (128, 48), KEY)
    ImageDraw.Draw(im).text((8, 16), text, fill=(240, 240, 240))
    return im


def badge(colour):
    im = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    ImageDraw.Draw(im).ellipse((2, 2, 29, 29), fill=colour)
    return im


def memcard():
    im = Image.new("RGB", (48, 64), KEY)
    d = ImageDraw.Draw(im)
    d.rectangle((4, 4, 43, 59), fill=(90, 90, 96), outline=(30, 30, 34), width=2)
    d.rectangle((10, 44, 37, 54), fill=(200, 170, 60))
    return im


def clear(im):
    """The picture with its magenta background made transparent."""
    im = im.convert("RGBA")
    im.putdata([(0, 0, 0, 0) if p[:3] == KEY else p for p in im.getdata()])
    return im


PICTURES = {
    "boxart.tga": boxart,
    "pad.tga": lambda: pad(True),
    "pad_analog.tga": lambda: clear(pad(True)),
    "pad_digital.tga": lambda: clear(pad(False)),
    "brand_psx.tga": lambda: clear(brand("corvane")),
    "brand_mark.tga": lambda: clear(brand("corvane")),
    "verdict_ok.tga": lambda: badge((60, 180, 90, 255)),
    "verdict_warn.tga": lambda: badge((220, 170, 40, 255)),
    "verdict_bad.tga": lambda: badge((210, 60, 60, 255)),
    "verdict_none.tga": lambda: badge((130, 130, 140, 255)),
    "memcard.tga": lambda: clear(memcard()),
}


def main():
    for out in sys.argv[1:]:
        folder = os.path.join(out, "assets", "img")
        os.makedirs(folder, exist_ok=True)
        for name, draw in PICTURES.items():
            path = os.path.join(folder, name)
            draw().save(path + ".tmp", format="TGA", rle=False)
            os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
