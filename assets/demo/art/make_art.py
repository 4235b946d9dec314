#!/usr/bin/python3
"""Draws the demo's images with Pillow: run it from anywhere to rewrite the PNG files beside it.

Every image is drawn from shapes and fixed colours, so running it again gives the same pixels."""
from pathlib import Path

from PIL import Image, ImageDraw

HERE = Path(__file__).resolve().parent
TILE = 32


def new(w, h):
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))


def player():
    # A round explorer seen from above: body, head, eyes looking right, a satchel strap.
    im = new(TILE, TILE)
    d = ImageDraw.Draw(im)
    d.ellipse((5, 8, 26, 30), fill=(40, 90, 200, 255), outline=(20, 40, 110, 255))
    d.ellipse((9, 2, 23, 16), fill=(250, 210, 170, 255), outline=(120, 80, 50, 255))
    d.rectangle((17, 7, 19, 9), fill=(20, 20, 20, 255))
    d.rectangle((13, 7, 15, 9), fill=(20, 20, 20, 255))
    d.line((8, 14, 22, 27), fill=(140, 90, 40, 255), width=2)
    return im


def ball():
    im = new(16, 16)
    d = ImageDraw.Draw(im)
    d.ellipse((0, 0, 15, 15), fill=(240, 120, 30, 255), outline=(150, 60, 10, 255))
    d.ellipse((4, 3, 8, 7), fill=(255, 220, 150, 255))
    return im


def door():
    im = new(TILE, TILE)
    d = ImageDraw.Draw(im)
    d.rectangle((4, 6, 27, 31), fill=(120, 70, 30, 255), outline=(60, 30, 10, 255))
    d.pieslice((4, 0, 27, 14), 180, 360, fill=(120, 70, 30, 255), outline=(60, 30, 10, 255))
    d.line((16, 4, 16, 31), fill=(60, 30, 10, 255))
    d.ellipse((20, 17, 23, 20), fill=(250, 220, 60, 255))
    return im


def block():
    # The walls' collision shape: never drawn (the wall object is invisible), so one flat colour.
    return Image.new("RGBA", (TILE, TILE), (255, 0, 255, 255))


def floor():
    # The tiled background: grass in a soft two-tone check with a few blades.
    im = Image.new("RGBA", (TILE, TILE), (70, 140, 60, 255))
    d = ImageDraw.Draw(im)
    d.rectangle((0, 0, 15, 15), fill=(80, 150, 66, 255))
    d.rectangle((16, 16, 31, 31), fill=(80, 150, 66, 255))
    for x, y in ((5, 22), (24, 6), (12, 28), (27, 20)):
        d.line((x, y, x + 1, y - 3), fill=(50, 110, 45, 255))
    return im


def tiles():
    # Tile 0 stays empty (the background shows through); 1 stone wall, 2 flowers, 3 path.
    im = new(4 * TILE, TILE)
    d = ImageDraw.Draw(im)
    x = TILE
    d.rectangle((x, 0, x + 31, 31), fill=(110, 110, 120, 255))
    for row, y in enumerate(range(0, 32, 8)):
        d.line((x, y, x + 31, y), fill=(70, 70, 80, 255))
        for bx in range(0 if row % 2 == 0 else 8, 32, 16):
            d.line((x + bx, y, x + bx, y + 7), fill=(70, 70, 80, 255))
    x = 2 * TILE
    for cx, cy, colour in ((8, 9, (240, 80, 90)), (22, 14, (250, 230, 80)), (12, 24, (200, 120, 240))):
        d.ellipse((x + cx - 3, cy - 3, x + cx + 3, cy + 3), fill=colour + (255,))
        d.point((x + cx, cy), fill=(255, 255, 255, 255))
    x = 3 * TILE
    d.rectangle((x, 0, x + 31, 31), fill=(190, 165, 120, 255))
    for cx, cy in ((7, 6), (22, 9), (12, 20), (26, 25), (4, 27)):
        d.ellipse((x + cx - 3, cy - 2, x + cx + 3, cy + 2), fill=(160, 135, 95, 255))
    return im


def fallback():
    # Drawn in place of an image whose texture page has not loaded yet: a small grey check.
    im = Image.new("RGBA", (8, 8), (90, 90, 90, 255))
    d = ImageDraw.Draw(im)
    d.rectangle((0, 0, 3, 3), fill=(150, 150, 150, 255))
    d.rectangle((4, 4, 7, 7), fill=(150, 150, 150, 255))
    return im


def main():
    for name, image in (("spr_player", player()), ("spr_ball", ball()), ("spr_door", door()),
                        ("spr_block", block()), ("bg_floor", floor()), ("ts_world", tiles()),
                        ("fallback", fallback())):
        image.save(HERE / f"{name}.png", optimize=False)


if __name__ == "__main__":
    main()
