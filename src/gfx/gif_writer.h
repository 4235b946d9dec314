// Animated GIF recording: writers that take RGBA frames from surfaces, reduce them to 256 colours (a fixed
// palette or the NeuQuant quantiser) and write looping GIF89a files into byte buffers over giflib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// ---- What the writer reads through: the graphics device's surfaces and the buffer table

// Surfaces as the graphics device shows them to the GIF writer.
class SurfaceReadback {
 public:
  static constexpr int32_t kFormatRGBA8Unorm = 6;  // `surface_rgba8unorm`

  virtual ~SurfaceReadback() = default;
  virtual bool Exists(int32_t surface) const = 0;
  // The format code of the surface's colour texture.
  virtual int32_t TextureFormat(int32_t surface) const = 0;
  // "surface_rgba8unorm" for 6, "surface_unknown" for codes without a name.
  virtual std::string FormatName(int32_t format) const = 0;
  // -1 when the surface is absent.
  virtual int32_t Width(int32_t surface) const = 0;
  virtual int32_t Height(int32_t surface) const = 0;
  // Copies the region as 4 bytes a pixel (red, green, blue, alpha), rows top to bottom, once the GPU has
  // finished the work submitted so far; false when the copy cannot be made.
  virtual bool ReadPixels(int32_t surface, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                          int32_t height) = 0;
};

// Byte buffers of the buffer table, as far as the GIF writer uses them.
class BufferTableAccess {
 public:
  static constexpr int32_t kBufferGrow = 1;  // `buffer_grow`

  virtual ~BufferTableAccess() = default;
  // A new buffer's id, or -1.
  virtual int32_t Create(int32_t size, int32_t type, int32_t alignment) = 0;
  // Appends at the buffer's cursor, a grow buffer growing as needed; false when the id names no buffer.
  // Never raises: it runs under giflib's output callback.
  virtual bool WriteBytes(int32_t id, const uint8_t* bytes, size_t count) = 0;
  virtual bool Exists(int32_t id) const = 0;
  // Saves the buffer's used bytes to the file through the save-area sandbox.
  virtual void Save(int32_t id, std::string_view file_name) = 0;
  virtual void Delete(int32_t id) = 0;
};

// ---- The fixed palette: 8 red × 8 green × 4 blue levels

// Entry r·32 + g·4 + b; red and green levels 15, 47, …, 239, blue levels 31, 95, 159, 223.
struct GifColour {
  uint8_t red, green, blue;
};
GifColour GifFixedPaletteColour(int32_t index);
int32_t GifFixedPaletteIndex(uint8_t red, uint8_t green, uint8_t blue);

// ---- The writers

// Open writers by GIF id (the slot index); an id is reused once its GIF is saved. Writers still open when
// the table goes are released with their buffers, so the buffer table must outlive it.
class GifWriterTable {
 public:
  GifWriterTable(SurfaceReadback& surfaces, BufferTableAccess& buffers);
  ~GifWriterTable();
  GifWriterTable(const GifWriterTable&) = delete;
  GifWriterTable& operator=(const GifWriterTable&) = delete;

  // A new GIF of the size; the clear colour (red in bits 0-7, green 8-15, blue 16-23) picks the
  // background index from the fixed palette, 0 without one. The id, or -1.
  int32_t OpenGifWriter(int32_t width, int32_t height, std::optional<int32_t> clear_colour);
  // Appends the surface region from (x, y) as a frame shown for `delay` hundredths of a second;
  // `quantization` 0 uses the fixed palette, anything else (or none) quantises the frame into its own
  // colour table. 0 (also when the pixels cannot be read, adding nothing), or -1 for an unusable id or
  // surface, a surface not in `surface_rgba8unorm` (logged), or a GIF size no frame can have. A
  // quantised frame of fewer than 503 pixels raises "Gif too small".
  int32_t AddGifFrame(int32_t id, int32_t surface, int32_t delay, std::optional<int32_t> x,
                      std::optional<int32_t> y, std::optional<int32_t> quantization);
  // Finishes the file into its buffer and saves it to the file, deleting the buffer: 0, or -1 for an
  // unusable id or a file giflib could not finish. Raises "Illegal Buffer Index %d" when the buffer has
  // gone. Either way the id is free again.
  int32_t SaveGif(int32_t id, std::string_view file_name);
  // Finishes the file into its buffer and hands the buffer over: its id, or -1 (an unusable id, or a file
  // giflib could not finish, whose buffer is deleted).
  int32_t SaveGifToBuffer(int32_t id);

 private:
  struct Writer;
  Writer* Find(int32_t id) const;
  // Removes the writer from the table and writes its file; null for an unusable id.
  std::unique_ptr<Writer> Finish(int32_t id, bool* written);

  SurfaceReadback& surfaces_;
  BufferTableAccess& buffers_;
  std::vector<std::unique_ptr<Writer>> writers_;
};

// ---- The builtins' bodies, on the runtime's writer table

// The table exists from InitGifWriters to ShutdownGifWriters; the graphics device installs it with its
// read-back and the buffer table.
void InitGifWriters(SurfaceReadback& surfaces, BufferTableAccess& buffers);
void ShutdownGifWriters();

int32_t gif_open(int32_t width, int32_t height, std::optional<int32_t> clear_colour);
int32_t gif_add_surface(int32_t gifIdx, int32_t surface, int32_t delay_time, std::optional<int32_t> xoffset,
                        std::optional<int32_t> yoffset, std::optional<int32_t> quantization);
int32_t gif_save(int32_t gifIdx, std::string_view dst);
int32_t gif_save_buffer(int32_t gifIdx);

}  // namespace zt
