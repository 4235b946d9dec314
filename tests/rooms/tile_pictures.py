"""The tile pictures the room drawing tests share: tile 1 of their 16 x 16 tileset, the transforms a tile word's
mirror, flip and turn bits ask for, and the tileset sheet itself."""
import numpy as np

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def tile_one():
    """Tile 1: 16 x 16 in four 8 x 8 quadrants, red, green / blue, white."""
    t = np.zeros((16, 16, 3), np.uint8)
    t[:8, :8], t[:8, 8:], t[8:, :8], t[8:, 8:] = RED, GREEN, BLUE, WHITE
    return t


def transformed(tile, word):
    """The tile as a cell holding `word` shows it: mirrored (left-right), flipped (top-bottom), then turned."""
    if word & 0x10000000:
        tile = tile[:, ::-1]
    if word & 0x20000000:
        tile = tile[::-1, :]
    if word & 0x40000000:
        tile = np.rot90(tile, k=-1)  # a quarter turn clockwise
    return tile


def tile_sheet():
    """The tileset's RGBA sheet, 32 x 16: tile 0 (empty) then tile 1."""
    sheet = np.zeros((16, 32, 4), np.uint8)
    sheet[:, 16:, :3] = tile_one()
    sheet[:, 16:, 3] = 255
    return sheet
