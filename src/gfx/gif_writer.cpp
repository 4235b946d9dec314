// The GIF writer table: frames are read back from surfaces, reduced to 256 colours and kept until the GIF
// is saved, when giflib writes the whole file into the writer's byte buffer with its sequential encoder.
//
// Every frame carries the looping application extension, its graphics control block and its own colour
// table (the fixed palette again, or the quantiser's), so the file is the same whichever frame a reader
// starts from.
#include "gfx/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "core/core.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "gfx/gfx_world.h"
#include "gfx/neuquant.h"
#include "images/image_support.h"
#include "script/binding.h"

namespace zt {
namespace {

// A GIF colour table holds at most 256 entries. Both colour sources here fill exactly that many,
// so a palette index fits in one raster byte.
constexpr int32_t kColourCount = 256;
// A starting size and not a limit, since the buffer is created with the grow type.
constexpr int32_t kInitialBufferSize = 16384;
// Learning samples every 30th pixel.
constexpr int32_t kSampleFactor = 30;
// Sizes are 16-bit words in the file.
constexpr int32_t kMaxSide = 65535;

using Palette = std::array<GifColorType, kColourCount>;

// Red and green in eight levels, blue in four: index bits rrrgggbb.
constexpr GifColour FixedPaletteColour(int32_t index) {
  // Index 224 is binary 11100000, so r = 7, g = 0 and b = 0, which gives the colour (239, 15, 31).
  // Feeding a result back through GifFixedPaletteIndex returns the same index, because each
  // channel value lies inside the range its level stands for.
  const int32_t r = (index >> 5) & 7, g = (index >> 2) & 7, b = index & 3;
  // floor((level + 0.5) × 255 / 8) for red and green.
  return {static_cast<uint8_t>((2 * r + 1) * 255 / 16), static_cast<uint8_t>((2 * g + 1) * 255 / 16),
          static_cast<uint8_t>(64 * b + 31)};
}

constexpr Palette kFixedPalette = [] {
  Palette p{};
  for (int32_t i = 0; i < kColourCount; ++i) {
    const GifColour c = FixedPaletteColour(i);
    p[static_cast<size_t>(i)] = {c.red, c.green, c.blue};
  }
  return p;
}();

const Palette& FixedPalette() { return kFixedPalette; }

// Where giflib's output goes: appended to the writer's buffer, or dropped while a writer that is not being
// saved is released (closing writes the trailer byte).
struct GifOutput {
  BufferTableAccess* buffers;
  int32_t buffer_id;
  bool discard;
};

// giflib takes a return value other than count as a failed write, so the result is count or 0.
// While discarding, it reports success without touching the buffer, which may already have been
// deleted.
int WriteGifOutput(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* output = static_cast<GifOutput*>(gif->UserData);
  if (output->discard) return count;
  if (count < 0) return 0;
  return output->buffers->WriteBytes(output->buffer_id, bytes, static_cast<size_t>(count)) ? count : 0;
}

// giflib allocates colour maps itself, so they have to go back through GifFreeMapObject and not
// through delete.
struct MapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapFree>;

// The frame's pixels that the surface covers: frame (row i, column j) reads surface (j + x, i + y).
struct Coverage {
  int32_t first_row, end_row, first_column, end_column;
};

// Works in 64 bits so that negating the lowest 32-bit offset cannot overflow. For a frame 100
// wide, x = -20 and a surface 50 wide, the columns run from 20 up to but not including 70. With x
// = 60 the surface ends before the frame starts, and the range is the empty 0 to 0.
Coverage CoveredPart(int32_t width, int32_t height, int64_t x, int64_t y, int64_t surface_w, int64_t surface_h) {
  const auto clamp = [](int64_t v, int32_t limit) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit)); };
  Coverage c{clamp(-y, height), clamp(surface_h - y, height), clamp(-x, width), clamp(surface_w - x, width)};
  c.end_row = std::max(c.end_row, c.first_row);
  c.end_column = std::max(c.end_column, c.first_column);
  return c;
}

}  // namespace

GifColour GifFixedPaletteColour(int32_t index) { return FixedPaletteColour(index); }

// Keeps the top three bits of red and green and the top two of blue. (200, 100, 50) gives levels
// 6, 3 and 0, so 192 + 12 + 0 = 204. The result stays within 0 to 255 for any input.
int32_t GifFixedPaletteIndex(uint8_t red, uint8_t green, uint8_t blue) {
  return (red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6);
}

// ---- Writers

struct GifFrame {
  int32_t delay;
  Palette colours;
  std::unique_ptr<uint8_t[]> raster;  // width × height palette indices, top row first
};

// giflib holds a pointer to `output`, so a writer must stay at one address while its handle is
// open. The table moves the unique_ptr around and never the object.
struct GifWriterTable::Writer {
  GifOutput output;
  // Null until EGifOpen succeeds and again once WriteFile has closed the file. The destructor
  // relies on this to close a handle at most once.
  GifFileType* gif = nullptr;
  int32_t width;
  int32_t height;
  // An index into the fixed palette. It is the screen's background entry and also fills the
  // uncovered pixels of fixed-palette frames.
  int32_t background;
  std::vector<GifFrame> frames;

  // Reached with an open handle when the GIF was never saved or WriteFile stopped early. Output is
  // switched to discard first, because closing still makes giflib write.
  ~Writer() {
    if (!gif) return;
    output.discard = true;
    int error = 0;
    EGifCloseFile(gif, &error);
  }

  bool WriteFile();
};

// The screen with the fixed palette as its global table, then each frame: the loop extension, its
// graphics control block, its image descriptor with its own table and its rows. Closing writes the trailer
// and releases the giflib handle.
bool GifWriterTable::Writer::WriteFile() {
  const ColourMap global(GifMakeMapObject(kColourCount, FixedPalette().data()));
  if (!global || EGifPutScreenDesc(gif, width, height, 8, background, global.get()) == GIF_ERROR) return false;
  static constexpr GifByteType kLoopApplication[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block id 1, then a 16-bit repeat count, low byte first, where 0 means repeat without end.
  static constexpr GifByteType kLoopForever[3] = {1, 0, 0};
  for (const GifFrame& frame : frames) {
    // No colour is marked transparent, so frames are opaque and each covers the whole screen.
    const GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, frame.delay, NO_TRANSPARENT_COLOR};
    GifByteType control_bytes[4];
    EGifGCBToExtension(&control, control_bytes);
    const ColourMap local(GifMakeMapObject(kColourCount, frame.colours.data()));
    // The order is fixed by the format: a graphics control extension applies to the image that
    // follows it, so it comes right before the image descriptor. The && chain stops at the first
    // call that fails.
    const bool written = local && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
                         EGifPutExtensionBlock(gif, sizeof kLoopApplication, kLoopApplication) != GIF_ERROR &&
                         EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) != GIF_ERROR &&
                         EGifPutExtensionTrailer(gif) != GIF_ERROR &&
                         EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control_bytes, control_bytes) != GIF_ERROR &&
                         EGifPutImageDesc(gif, 0, 0, width, height, false, local.get()) != GIF_ERROR;
    if (!written) return false;
    for (int32_t row = 0; row < height; ++row) {
      if (EGifPutLine(gif, frame.raster.get() + static_cast<size_t>(row) * width, width) == GIF_ERROR) return false;
    }
  }
  int error = 0;
  // The handle is cleared before the call, so the destructor does not close it a second time even
  // when closing reports an error.
  const int closed = EGifCloseFile(std::exchange(gif, nullptr), &error);
  return closed != GIF_ERROR;
}

GifWriterTable::GifWriterTable(SurfaceReadback& surfaces, BufferTableAccess& buffers)
    : surfaces_(surfaces), buffers_(buffers) {}

// Each writer goes before its buffer. Buffers handed out by SaveGifToBuffer are not deleted here,
// because Finish has already taken their writers out of the table.
GifWriterTable::~GifWriterTable() {
  for (std::unique_ptr<Writer>& writer : writers_) {
    if (!writer) continue;
    const int32_t buffer = writer->output.buffer_id;
    writer.reset();
    buffers_.Delete(buffer);
  }
}

GifWriterTable::Writer* GifWriterTable::Find(int32_t id) const {
  if (id < 0 || static_cast<size_t>(id) >= writers_.size()) return nullptr;
  return writers_[static_cast<size_t>(id)].get();
}

int32_t GifWriterTable::OpenGifWriter(int32_t width, int32_t height, std::optional<int32_t> clear_colour) {
  // The lowest free slot is reused. If there is none, the slot equals the table's size, and the
  // table grows only after everything below has succeeded, so a failed open leaves it unchanged.
  const auto empty = std::find(writers_.begin(), writers_.end(), nullptr);
  const size_t slot = static_cast<size_t>(empty - writers_.begin());

  const int32_t buffer = buffers_.Create(kInitialBufferSize, BufferTableAccess::kBufferGrow, 1);
  if (buffer < 0) return -1;
  auto writer = std::make_unique<Writer>();
  // Filled in before EGifOpen, which is given its address as the user data that WriteGifOutput
  // reads.
  writer->output = {&buffers_, buffer, false};
  int error = 0;
  writer->gif = EGifOpen(&writer->output, WriteGifOutput, &error);
  if (!writer->gif) {
    buffers_.Delete(buffer);
    return -1;
  }
  // Without extensions giflib would stamp a file with no frames "GIF87a".
  EGifSetGifVersion(writer->gif, true);
  writer->width = width;
  writer->height = height;
  writer->background = 0;
  if (clear_colour) {
    const uint32_t c = static_cast<uint32_t>(*clear_colour);
    // A clear colour of 255 is pure red, which gives 7 * 32 = 224.
    writer->background = GifFixedPaletteIndex(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }

  if (slot == writers_.size()) writers_.emplace_back();
  writers_[slot] = std::move(writer);
  return static_cast<int32_t>(slot);
}

int32_t GifWriterTable::AddGifFrame(int32_t id, int32_t surface, int32_t delay, std::optional<int32_t> x,
                                    std::optional<int32_t> y, std::optional<int32_t> quantization) {
  Writer* writer = Find(id);
  if (!writer || !surfaces_.Exists(surface)) return -1;
  const int32_t format = surfaces_.TextureFormat(surface);
  if (format != SurfaceReadback::kFormatRGBA8Unorm) {
    log::GetDefaultLogger()->Log(log::Level::Error, "gif_add_surface - can't add surface with format {}, must be {}\n",
                                 surfaces_.FormatName(format),
                                 surfaces_.FormatName(SurfaceReadback::kFormatRGBA8Unorm));
    return -1;
  }

  const int32_t width = writer->width, height = writer->height;
  // The size is tested when a frame is added and not when the GIF is opened, so a GIF of an
  // unusable size still gets an id but takes no frames.
  if (width > kMaxSide || height > kMaxSide || !image::SizeAllowed(std::max(width, 0), std::max(height, 0))) {
    return -1;
  }
  const size_t frame_pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  GifFrame frame{delay, FixedPalette(), std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[frame_pixels])};
  if (!frame.raster) return -1;
  // Only the fixed-palette path leaves this fill visible. The quantised path overwrites the whole
  // raster.
  std::memset(frame.raster.get(), writer->background, frame_pixels);

  const int32_t surface_w = surfaces_.Width(surface), surface_h = surfaces_.Height(surface);
  if (surface_w <= 0 || surface_h <= 0 || !image::SizeAllowed(surface_w, surface_h)) return 0;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size_t{4} * surface_w * surface_h]);
  if (!pixels || !surfaces_.ReadPixels(surface, pixels.get(), 0, 0, surface_w, surface_h)) return 0;

  const int32_t x0 = x.value_or(0), y0 = y.value_or(0);
  const Coverage covered = CoveredPart(width, height, x0, y0, surface_w, surface_h);
  // Call it for covered pixels only. There the sums lie inside the surface, even when the offsets
  // are negative.
  const auto source = [&](int32_t row, int32_t column) {
    return &pixels[(static_cast<size_t>(row + y0) * surface_w + static_cast<size_t>(column + x0)) * 4];
  };

  // An absent optional does not compare equal to 0, so leaving the argument out selects the
  // quantiser.
  if (quantization == 0) {
    for (int32_t i = covered.first_row; i < covered.end_row; ++i) {
      for (int32_t j = covered.first_column; j < covered.end_column; ++j) {
        const uint8_t* p = source(i, j);
        frame.raster[static_cast<size_t>(i) * width + j] = static_cast<uint8_t>(GifFixedPaletteIndex(p[0], p[1], p[2]));
      }
    }
  } else {
    // Uncovered pixels stay black.
    std::vector<uint8_t> rgba(frame_pixels * 4, 0);
    // With no covered columns the loop is skipped altogether, since first_column would then name
    // no column of the surface.
    const int32_t covered_columns = covered.end_column - covered.first_column;
    for (int32_t i = covered.first_row; covered_columns > 0 && i < covered.end_row; ++i) {
      const size_t row = static_cast<size_t>(i) * width;
      std::memcpy(&rgba[(row + covered.first_column) * 4], source(i, covered.first_column),
                  static_cast<size_t>(covered_columns) * 4);
    }
    auto network = std::make_unique<NeuQuantNetwork>(kSampleFactor);
    network->SetUp(rgba.data(), static_cast<int32_t>(frame_pixels));
    network->Learn();
    network->Quantise();
    for (int32_t k = 0; k < kColourCount; ++k) {
      const std::array<int32_t, 4>& c = network->ColourAt(k);
      frame.colours[k] = {static_cast<GifByteType>(c[2]), static_cast<GifByteType>(c[1]), static_cast<GifByteType>(c[0])};
    }
    for (size_t i = 0; i < frame_pixels; ++i) {
      const uint8_t* p = &rgba[i * 4];
      frame.raster[i] = static_cast<uint8_t>(network->Search(p[0], p[1], p[2]));
    }
  }
  // The frame joins the writer as the last step, so any earlier exit leaves the recorded frames as
  // they were.
  writer->frames.push_back(std::move(frame));
  return 0;
}

std::unique_ptr<GifWriterTable::Writer> GifWriterTable::Finish(int32_t id, bool* written) {
  if (!Find(id)) return nullptr;
  // Moving the writer out empties the slot before the file is written, so the id is free whether
  // or not writing succeeds.
  std::unique_ptr<Writer> writer = std::move(writers_[static_cast<size_t>(id)]);
  *written = writer->WriteFile();
  return writer;
}

int32_t GifWriterTable::SaveGif(int32_t id, std::string_view file_name) {
  bool written = false;
  const std::unique_ptr<Writer> writer = Finish(id, &written);
  if (!writer) return -1;
  const int32_t buffer = writer->output.buffer_id;
  // Tested before `written`, because writing into a deleted buffer fails too and would otherwise
  // come back as a plain -1.
  if (!buffers_.Exists(buffer)) RaiseErrorFormat("Illegal Buffer Index %d", buffer);
  if (written) buffers_.Save(buffer, file_name);
  buffers_.Delete(buffer);
  return written ? 0 : -1;
}

int32_t GifWriterTable::SaveGifToBuffer(int32_t id) {
  bool written = false;
  const std::unique_ptr<Writer> writer = Finish(id, &written);
  if (!writer) return -1;
  const int32_t buffer = writer->output.buffer_id;
  // The buffer now belongs to the caller. Destroying the writer does not delete it.
  if (written) return buffer;
  // A file cut short is no file: the buffer goes with it.
  buffers_.Delete(buffer);
  return -1;
}

// ---- The runtime's table and the builtins' bodies

namespace {

GifWriterTable& GifWriters() {
  GifWriterTable* table = GetGfxWorld().gif_writers.get();
  ZT_ASSERT(table);
  return *table;
}

}  // namespace

void InitGifWriters(SurfaceReadback& surfaces, BufferTableAccess& buffers) {
  std::unique_ptr<GifWriterTable>& table = GetGfxWorld().gif_writers;
  // The old table is destroyed first, so its open writers and their buffers are released before
  // the new table exists. Its buffer table must still be alive at this point.
  table.reset();
  table = std::make_unique<GifWriterTable>(surfaces, buffers);
}

void ShutdownGifWriters() { GetGfxWorld().gif_writers.reset(); }

int32_t gif_open(int32_t width, int32_t height, std::optional<int32_t> clear_colour) {
  return GifWriters().OpenGifWriter(width, height, clear_colour);
}

int32_t gif_add_surface(int32_t gifIdx, int32_t surface, int32_t delay_time, std::optional<int32_t> xoffset,
                        std::optional<int32_t> yoffset, std::optional<int32_t> quantization) {
  return GifWriters().AddGifFrame(gifIdx, surface, delay_time, xoffset, yoffset, quantization);
}

int32_t gif_save(int32_t gifIdx, std::string_view dst) { return GifWriters().SaveGif(gifIdx, dst); }

int32_t gif_save_buffer(int32_t gifIdx) { return GifWriters().SaveGifToBuffer(gifIdx); }

namespace {

// Unwraps the script colour type, so that gif_open itself can take a plain integer.
int32_t GifOpen(int32_t width, int32_t height, std::optional<Colour> clear_colour) {
  return gif_open(width, height, clear_colour ? std::optional<int32_t>(clear_colour->value) : std::nullopt);
}

constexpr Builtin kGifBuiltins[] = {
    Bind<GifOpen, "gif_open", "width", "height", "clear_colour">(),
    Bind<gif_add_surface, "gif_add_surface", "gifIdx", "surface", "delay_time", "xoffset", "yoffset",
         "quantization">(),
    Bind<gif_save, "gif_save", "gifIdx", "dst">(),
    Bind<gif_save_buffer, "gif_save_buffer", "gifIdx">(),
};

}  // namespace

// A const at namespace scope is private to its source file by default; extern makes it visible to
// others.
extern const BuiltinFamily kGifFamily = {"GIF writer", FunctionLanguage::Script, nullptr, kGifBuiltins};

}  // namespace zt
