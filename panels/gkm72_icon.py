#!/usr/bin/env python3
"""Draws GKM72.ico: a gas meter's dial under the waves of a radio link, on a blue tile.

Plain Python (no imaging library): every pixel is the average of 4x4 samples of the shapes
below, and the icon holds 16, 32 and 48 pixel images as 32-bit bitmaps, which every ICO reader
understands. Run: python3 panels/gkm72_icon.py panels/GKM72.ico [preview.png]
"""
import math
import struct
import sys
import zlib

TILE_TOP = (36, 104, 160)
TILE_BOTTOM = (20, 66, 112)
DIAL = (250, 250, 246)
RIM = (16, 40, 70)
NEEDLE = (240, 130, 30)
WAVE = (255, 255, 255)


def inside_rounded_square(x, y, radius=0.2):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and 0 <= x <= 1 and 0 <= y <= 1


def near_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def colour_at(x, y):
    """Colour and coverage (RGB, alpha) of the point (x, y) of the unit square, y downwards."""
    if not inside_rounded_square(x, y):
        return None
    # The dial: a white disc with a dark rim, a needle to the upper right and its hub.
    dial_x, dial_y, dial_r = 0.40, 0.62, 0.28
    d = math.hypot(x - dial_x, y - dial_y)
    if d <= dial_r:
        if d >= dial_r - 0.05:
            return RIM
        if d <= 0.05:
            return RIM
        angle = math.radians(-40)
        tip_x = dial_x + 0.19 * math.cos(angle)
        tip_y = dial_y + 0.19 * math.sin(angle)
        if near_segment(x, y, dial_x, dial_y, tip_x, tip_y, 0.035):
            return NEEDLE
        # Three scale marks on the upper half.
        for mark in (-150, -90, -30):
            a = math.radians(mark)
            if near_segment(x, y, dial_x + 0.17 * math.cos(a), dial_y + 0.17 * math.sin(a),
                            dial_x + 0.21 * math.cos(a), dial_y + 0.21 * math.sin(a), 0.018):
                return RIM
        return DIAL
    # Radio waves above the dial, to the upper right: three arcs about one centre.
    wave_x, wave_y = 0.62, 0.40
    r = math.hypot(x - wave_x, y - wave_y)
    a = math.degrees(math.atan2(y - wave_y, x - wave_x))
    if -85 <= a <= -5:
        for radius in (0.16, 0.27, 0.38):
            if abs(r - radius) <= 0.035:
                return WAVE
    shade = y
    return tuple(round(t * (1 - shade) + b * shade) for t, b in zip(TILE_TOP, TILE_BOTTOM))


def render(size, samples=4):
    """Rows of (r, g, b, a) from the top."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += c[i]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(t / covered) for t in total) +
                           (round(255 * covered / samples ** 2),))
        rows.append(row)
    return rows


def bitmap_entry(rows):
    """The image as an ICO bitmap: header, BGRA rows from the bottom, an all-clear AND mask."""
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def write_ico(path, sizes=(16, 32, 48)):
    images = [(s, bitmap_entry(render(s))) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, data in images)
    with open(path, 'wb') as f:
        f.write(out)


def write_png(path, rows):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)
    size = len(rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    write_ico(sys.argv[1] if len(sys.argv) > 1 else 'GKM72.ico')
    if len(sys.argv) > 2:
        write_png(sys.argv[2], render(128))
