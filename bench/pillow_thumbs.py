#!/usr/bin/python3
"""Pillow's strongest full-size path to a 240x160 fill-crop, for bench/build_batch:
every picture decoded whole (no JPEG draft scaling), shrunk by an integer
reduce, then a BOX resize to the fill size, a centre crop and a q85 save.

    pillow_thumbs.py OUTPUT_FOLDER PICTURE...
"""
import math
import os
import sys

from PIL import Image

W, H = 240, 160


def thumb(source, target):
    with Image.open(source) as picture:
        picture = picture.convert("RGB")
        w, h = picture.size
        scale = max(W / w, H / h)
        fill = (max(W, math.ceil(w * scale)), max(H, math.ceil(h * scale)))
        factor = max(1, min(w // fill[0], h // fill[1]))
        if factor > 1:
            picture = picture.reduce(factor)
        picture = picture.resize(fill, Image.BOX)
        left, top = (fill[0] - W) // 2, (fill[1] - H) // 2
        picture = picture.crop((left, top, left + W, top + H))
        picture.save(target, "JPEG", quality=85)


def main():
    folder = sys.argv[1]
    for i, source in enumerate(sys.argv[2:]):
        thumb(source, os.path.join(folder, "pil%d.jpg" % i))


if __name__ == "__main__":
    main()
