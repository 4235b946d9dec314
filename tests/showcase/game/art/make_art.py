#!/usr/bin/python3
"""Draws the showcase's images with Pillow: run it from anywhere to rewrite the PNG files beside it.

Every image is drawn from shapes and fixed colours, so running it again gives the same pixels."""
import math
from pathlib import Path

from PIL import Image, ImageDraw

HERE = Path(__file__).resolve().parent
TILE = 16


CLEAR = (0, 0, 0, 0)


def tiles():
    # Tile 0 stays empty; 1 grass, 2 stone path, 3 water, 4 flowers on grass.
    im = Image.new("RGBA", (5 * TILE, TILE), CLEAR)
    d = ImageDraw.Draw(im)
    grass, dark = (64, 128, 58, 255), (54, 112, 50, 255)
    for x in (TILE, 4 * TILE):
        d.rectangle((x, 0, x + 15, 15), fill=grass)
        d.line((x + 3, 12, x + 4, 9), fill=dark)
        d.line((x + 11, 6, x + 12, 3), fill=dark)
    x = 2 * TILE
    d.rectangle((x, 0, x + 15, 15), fill=(168, 150, 118, 255))
    d.rectangle((x, 0, x + 7, 7), fill=(150, 134, 104, 255))
    d.rectangle((x + 8, 8, x + 15, 15), fill=(150, 134, 104, 255))
    x = 3 * TILE
    d.rectangle((x, 0, x + 15, 15), fill=(46, 92, 170, 255))
    d.line((x + 2, 5, x + 7, 5), fill=(110, 160, 230, 255))
    d.line((x + 8, 11, x + 13, 11), fill=(110, 160, 230, 255))
    x = 4 * TILE
    for cx, cy, colour in ((4, 4, (240, 80, 90)), (11, 10, (250, 230, 80))):
        d.ellipse((x + cx - 2, cy - 2, x + cx + 2, cy + 2), fill=colour + (255,))
    return im


def player():
    # A round explorer seen from above, looking right.
    im = Image.new("RGBA", (TILE, TILE), CLEAR)
    d = ImageDraw.Draw(im)
    d.ellipse((1, 2, 14, 15), fill=(40, 90, 200, 255), outline=(20, 40, 110, 255))
    d.ellipse((4, 0, 11, 7), fill=(250, 210, 170, 255), outline=(120, 80, 50, 255))
    d.point((9, 3), fill=(20, 20, 20, 255))
    d.point((7, 3), fill=(20, 20, 20, 255))
    return im


def glider():
    # Moved by the animation curve: an orange diamond.
    im = Image.new("RGBA", (12, 12), CLEAR)
    ImageDraw.Draw(im).polygon(((6, 0), (11, 6), (6, 11), (0, 6)), fill=(250, 140, 30, 255),
                               outline=(140, 60, 10, 255))
    return im


def comet():
    # Flown by the sequence: a white head with a cyan tail to its left.
    im = Image.new("RGBA", (24, 12), CLEAR)
    d = ImageDraw.Draw(im)
    d.polygon(((0, 6), (16, 2), (16, 10)), fill=(90, 220, 240, 255))
    d.ellipse((12, 1, 22, 11), fill=(255, 255, 255, 255), outline=(90, 220, 240, 255))
    return im


def crate():
    im = Image.new("RGBA", (TILE, TILE), (150, 96, 44, 255))
    d = ImageDraw.Draw(im)
    d.rectangle((0, 0, 15, 15), outline=(90, 54, 20, 255))
    d.line((0, 0, 15, 15), fill=(90, 54, 20, 255))
    d.line((15, 0, 0, 15), fill=(90, 54, 20, 255))
    return im


def floor():
    # The physics room's ground: a long slab of grey stone.
    im = Image.new("RGBA", (200, 8), (120, 120, 130, 255))
    d = ImageDraw.Draw(im)
    d.rectangle((0, 0, 199, 7), outline=(70, 70, 80, 255))
    for x in range(20, 200, 20):
        d.line((x, 0, x, 7), fill=(70, 70, 80, 255))
    return im


def pivot():
    im = Image.new("RGBA", (8, 8), (60, 60, 60, 255))
    ImageDraw.Draw(im).rectangle((2, 2, 5, 5), fill=(200, 200, 200, 255))
    return im


def bob():
    im = Image.new("RGBA", (16, 16), CLEAR)
    ImageDraw.Draw(im).ellipse((0, 0, 15, 15), fill=(200, 40, 160, 255), outline=(110, 20, 90, 255))
    return im


def gem():
    # The UI panel's sprite.
    im = Image.new("RGBA", (TILE, TILE), CLEAR)
    ImageDraw.Draw(im).polygon(((8, 0), (15, 6), (8, 15), (0, 6)), fill=(80, 230, 140, 255),
                               outline=(20, 120, 60, 255))
    return im


def panel():
    # The UI panel's backing, drawn stretched behind its sprite and text.
    return Image.new("RGBA", (4, 4), (24, 28, 48, 220))


def shape_disk():
    # Particle shapes are white 64 x 64 images centred at (32, 32); the particle's colour tints them.
    im = Image.new("RGBA", (64, 64), CLEAR)
    ImageDraw.Draw(im).ellipse((8, 8, 55, 55), fill=(255, 255, 255, 255))
    return im


def shape_star():
    im = Image.new("RGBA", (64, 64), CLEAR)
    points = []

    for k in range(10):
        r = 30 if k % 2 == 0 else 12
        a = math.pi / 2 + k * math.pi / 5
        points.append((32 + r * math.cos(a), 32 - r * math.sin(a)))
    ImageDraw.Draw(im).polygon(points, fill=(255, 255, 255, 255))
    return im


def fallback():
    # Drawn in place of an image whose texture page has not loaded yet: magenta and black squares.
    im = Image.new("RGBA", (8, 8), (255, 0, 255, 255))
    d = ImageDraw.Draw(im)
    for x, y in ((0, 0), (4, 4)):
        d.rectangle((x, y, x + 3, y + 3), fill=(0, 0, 0, 255))
    return im


def main():
    for name, image in (("ts_ground", tiles()), ("spr_player", player()), ("spr_glider", glider()),
                        ("spr_comet", comet()), ("spr_crate", crate()), ("spr_floor", floor()),
                        ("spr_pivot", pivot()), ("spr_bob", bob()), ("spr_gem", gem()), ("spr_panel", panel()),
                        ("pt_shape_disk", shape_disk()), ("pt_shape_star", shape_star()),
                        ("fallback", fallback())):
        image.save(HERE / f"{name}.png", optimize=False)


if __name__ == "__main__":
    main()
