// FreeType's metrics and glyph bitmaps as the glyph cache and the packer's atlas both read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace zt {

// 26.6 fixed point rounded up to whole pixels.
inline int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// One white pixel's alpha from the bitmap at (column, row) by its pixel mode.
inline uint8_t BitmapAlpha(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t column) {
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      return (row[column >> 3] & (0x80 >> (column & 7))) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
      return row[column];
    case FT_PIXEL_MODE_GRAY2:
      return static_cast<uint8_t>(((row[column >> 2] >> (6 - 2 * (column & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
      return static_cast<uint8_t>(((row[column >> 1] >> (4 - 4 * (column & 1))) & 15) * 17);
    default:
      return 0;
  }
}

// The bitmap's row r from the top; a negative pitch stores the rows bottom-up.
inline const uint8_t* BitmapRow(const FT_Bitmap& bitmap, uint32_t r) {
  if (bitmap.pitch >= 0) return bitmap.buffer + size_t(r) * size_t(bitmap.pitch);
  return bitmap.buffer + size_t(bitmap.rows - 1 - r) * size_t(-bitmap.pitch);
}

}  // namespace zt
