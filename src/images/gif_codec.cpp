// GIF decoding over giflib: the first image on its logical screen.
//
// The file is walked record by record rather than slurped, so nothing is allocated for a frame before its
// size has been checked. Every frame is still decoded (into one scratch row), so a file that is damaged or
// cut short anywhere before its trailer is refused.
#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "images/image_codecs.h"
#include "images/image_support.h"

namespace zt {
namespace {

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

// Delivers exactly the requested count, or nothing when fewer bytes remain.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (count < 0 || static_cast<size_t>(count) > source->size - source->position) return 0;
  std::memcpy(out, source->data + source->position, static_cast<size_t>(count));
  source->position += static_cast<size_t>(count);
  return count;
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Rows of an interlaced image arrive in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1.
int InterlacedRow(int line, int height) {
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (line < rows) return kStart[pass] + line * kStep[pass];
    line -= rows;
  }
  return -1;
}

// Colours come from the image's own table, else the global one. An index past the table's end is opaque
// black; the transparent index has alpha 0 wherever it points.
void ConvertRow(const GifPixelType* line, int count, const ColorMapObject* map, int transparent, uint8_t* out) {
  for (int x = 0; x < count; ++x, out += 4) {
    const int index = line[x];
    if (index < map->ColorCount) {
      const GifColorType& colour = map->Colors[index];
      out[0] = colour.Red, out[1] = colour.Green, out[2] = colour.Blue;
    } else {
      out[0] = out[1] = out[2] = 0;
    }
    out[3] = index == transparent ? 0 : 255;
  }
}

ByteBlock FailGif() {
  log::GetDefaultLogger()->Log(log::Level::Verbose, "ReadGIF :: a GIF error occured\n");
  return nullptr;
}

}  // namespace

ByteBlock DecodeGIF(const uint8_t* data, size_t size, int32_t* out_width, int32_t* out_height) {
  if (!data) return nullptr;
  GifSource source{data, size, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&source, ReadGifBytes, &error));
  if (!gif) return nullptr;
  const int screen_w = gif->SWidth, screen_h = gif->SHeight;
  if (screen_w <= 0 || screen_h <= 0 || !image::SizeAllowed(screen_w, screen_h)) return FailGif();

  ByteBlock pixels;
  int transparent = -1;
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return FailGif();
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return FailGif();
      // Graphics control blocks before the first image set its transparent index; the last one wins.
      // block[0] is the sub-block length, then the flags, delay (2 bytes) and the index.
      if (!pixels && code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1)) {
        transparent = block[4];
      }
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return FailGif();
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return FailGif();
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || !image::SizeAllowed(frame.Width, frame.Height)) return FailGif();
    line.resize(static_cast<size_t>(frame.Width));
    if (pixels) {
      // A later frame: decoded only to check the file.
      for (int y = 0; y < frame.Height; ++y) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return FailGif();
      }
      continue;
    }
    // The first image must lie on the screen; it is placed at its offset there.
    if (frame.Left < 0 || frame.Top < 0 || int64_t{frame.Left} + frame.Width > screen_w ||
        int64_t{frame.Top} + frame.Height > screen_h) {
      return FailGif();
    }
    pixels = AllocByteBlock(size_t{4} * static_cast<size_t>(screen_w) * static_cast<size_t>(screen_h));
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    for (int i = 0; i < frame.Height; ++i) {
      if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return FailGif();
      if (!map) continue;  // no colour table: the image stays transparent black
      const int y = frame.Interlace ? InterlacedRow(i, frame.Height) : i;
      uint8_t* out = pixels.get() + (static_cast<size_t>(frame.Top + y) * screen_w + frame.Left) * 4;
      ConvertRow(line.data(), frame.Width, map, transparent, out);
    }
  }
  if (!pixels) return FailGif();
  *out_width = screen_w;
  *out_height = screen_h;
  return pixels;
}

}  // namespace zt
