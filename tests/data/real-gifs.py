#!/usr/bin/python3
"""Animated GIFs written by a real encoder (Pillow's own LZW writer), for the GIF readers' tests,
each beside Pillow's own reading of every frame as raw RGBA (width x height x 4 bytes, straight
alpha): an independent reading to compare with, pixel by pixel.

Every picture is many-coloured noise on the transparent index, so that the writer's LZW table
grows through every code size up to 12 bits and is cleared again many times in each image; the
frames differ in where the noise lies and in what becomes of them once shown (disposed to the
background, or kept under the next frame's transparent pixels), interlaced or not, with a global
or a local colour table each.

Run: /usr/bin/python3 -B real-gifs.py <folder>; writes <name>.gif, <name>.<frame>.rgba and
cases.json (name, file, width, height, frames) into the folder.
"""
import json
import os
import random
import sys

from PIL import Image, ImageSequence


def palette(rng):
    """256 colours, none alike: index 0 (the transparent one) is a plain grey."""
    colours = [(128, 128, 128)]
    while len(colours) < 256:
        c = (rng.randrange(256), rng.randrange(256), rng.randrange(256))
        if c not in colours:
            colours.append(c)
    return [v for c in colours for v in c]


def noise_frame(rng, size, inside, colours):
    """A P frame of `size`: random indexes 1..colours-1 where inside(x, y), else the transparent 0.
    Runs of one index here and there give the table long strings to learn as well."""
    w, h = size
    frame = Image.new('P', size, 0)
    px = frame.load()
    run, index = 0, 1
    for y in range(h):
        for x in range(w):
            if not inside(x, y):
                continue
            if run == 0:
                run = rng.choice([1, 1, 1, 1, 2, 3, 12, 40])
                index = rng.randrange(1, colours)
            px[x, y] = index
            run -= 1
    return frame


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def image_blocks(data):
    """The blocks after a one-image GIF's global colour table up to its trailer, the image given
    that table as a colour table of its own."""
    flags = data[10]
    table = data[13:13 + (3 << ((flags & 7) + 1))] if flags & 0x80 else b''
    blocks = bytearray(data[13 + len(table):-1])
    at = 0
    while blocks[at] == 0x21:  # extensions before the image
        at += 2
        while blocks[at]:
            at += blocks[at] + 1
        at += 1
    assert blocks[at] == 0x2c
    if table:
        blocks[at + 9] |= 0x80 | (flags & 7)
        blocks[at + 10:at + 10] = table
    return bytes(blocks)


def interlaced(path, frames):
    """Pillow interlaces one image alone: each frame is written as a GIF of its own, interlaced,
    and their images are put one after the other in one file."""
    parts = []
    for i, frame in enumerate(frames):
        one = path + f'.{i}'
        frame.save(one, 'GIF', interlace=True, transparency=0, disposal=2, duration=80, optimize=False)
        with open(one, 'rb') as f:
            parts.append(f.read())
        os.remove(one)
    first = parts[0]
    head = bytearray(first[:13])
    head[10] &= 0x7f  # no global colour table: every image carries its own
    with open(path, 'wb') as f:
        f.write(bytes(head) + b''.join(image_blocks(part) for part in parts) + b';')


def write(folder, name, frames, interlace=False, **options):
    path = os.path.join(folder, name + '.gif')
    if interlace:
        interlaced(path, frames)
    else:
        frames[0].save(path, save_all=True, append_images=frames[1:], loop=0, duration=80, optimize=False,
                       transparency=0, **options)
    read = Image.open(path)
    written = []
    for i, frame in enumerate(ImageSequence.Iterator(read)):
        rgba = frame.convert('RGBA')
        raw = os.path.join(folder, f'{name}.{i}.rgba')
        with open(raw, 'wb') as f:
            f.write(rgba.tobytes())
        written.append(os.path.basename(raw))
    return {'name': name, 'file': os.path.basename(path), 'width': read.size[0], 'height': read.size[1],
            'frames': written}


def main(folder):
    rng = random.Random(109)
    size = (160, 120)
    cases = []

    # A disc of noise crossing the screen, each frame disposed to the background; one palette.
    shared = palette(rng)
    frames = []
    for i in range(10):
        frame = noise_frame(rng, size, disc(30 + 10 * i, 40 + 4 * i, 28), 256)
        frame.putpalette(shared)
        frames.append(frame)
    cases.append(write(folder, 'disc-disposed', frames, disposal=2))

    # The same, interlaced, every frame with a colour table of its own.
    frames = []
    for i in range(8):
        frame = noise_frame(rng, size, disc(130 - 12 * i, 60, 34), 256)
        frame.putpalette(palette(rng))
        frames.append(frame)
    cases.append(write(folder, 'disc-interlaced-local', frames, interlace=True))

    # Bands of noise kept under the frames after them, whose holes show what was there before.
    frames = []
    for i in range(6):
        band = lambda x, y, i=i: (y // 6) % 8 == i or (x // 9) % 8 == i
        frame = noise_frame(rng, size, band, 256)
        frame.putpalette(shared)
        frames.append(frame)
    cases.append(write(folder, 'bands-kept', frames, disposal=1))

    # A few colours only (a table of 32).
    few = palette(rng)[:32 * 3]
    frames = []
    for i in range(6):
        frame = noise_frame(rng, (200, 150), disc(100, 75, 20 + 10 * i), 32)
        frame.putpalette(few)
        frames.append(frame)
    cases.append(write(folder, 'few-colours', frames, disposal=2))

    with open(os.path.join(folder, 'cases.json'), 'w') as f:
        json.dump(cases, f)


if __name__ == '__main__':
    main(sys.argv[1])
