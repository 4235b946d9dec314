// PNG reading and writing over libpng.
//
// libpng reports errors by calling our handler, which must not return. The handler copies the message into
// the call's context and longjmps back to the setjmp in the reading or writing routine. Those routines keep
// only trivially destructible locals, hold every resource in the context, and leave cleanup and the C++
// exception to their caller, so no destructor is ever skipped and no exception crosses libpng's C frames.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/core.h"
#include "core/log.h"
#include "images/error_texts.h"
#include "images/image_codecs.h"
#include "images/image_support.h"
#include "platform/os_files.h"

namespace zt {
namespace {

struct PngContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {};
  // Memory source: data[position .. size).
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  // File source or destination.
  std::FILE* file = nullptr;
  // Reading results.
  uint8_t* pixels = nullptr;  // memory manager block of width × height × 4
  png_bytep* rows = nullptr;  // memory manager block of row pointers into pixels
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

PngContext& ContextOf(png_structp png) { return *static_cast<PngContext*>(png_get_error_ptr(png)); }

// The failure text every libpng failure leaves in the context, the library's own and those of our calls.
void SetFailure(PngContext& context, const char* cause) {
  std::snprintf(context.message, sizeof context.message, "libpng error: %s", cause);
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  SetFailure(ContextOf(png), message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp message) {
  log::GetDefaultLogger()->Log(log::Level::Warning, "libpng warning: {}\n", message);
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  PngContext& context = ContextOf(png);
  if (length > context.size - context.position) png_error(png, "attempt to read beyond end of data buffer");
  std::memcpy(out, context.data + context.position, length);
  context.position += length;
}

void ReadFromFile(png_structp png, png_bytep out, png_size_t length) {
  if (std::fread(out, 1, length, ContextOf(png).file) != length) png_error(png, "Failed to read requested data");
}

void WriteToFile(png_structp png, png_bytep bytes, png_size_t length) {
  if (std::fwrite(bytes, 1, length, ContextOf(png).file) != length) png_error(png, kWriteError.data());
}

void FlushFile(png_structp png) {
  if (std::fflush(ContextOf(png).file) != 0) png_error(png, "Flush error");
}

// Reads the header, and the pixels unless `header_only`, as 8-bit RGBA: 16-bit samples keep their high byte,
// palette, low-bit grey and tRNS expand, grey becomes RGB, and a missing alpha is 255.
bool ReadPng(PngContext* context, bool header_only) {
  context->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, context, OnPngError, OnPngWarning);
  if (!context->png) {
    SetFailure(*context, kOutOfMemory.data());
    return false;
  }
  if (setjmp(png_jmpbuf(context->png))) return false;
  context->info = png_create_info_struct(context->png);
  if (!context->info) png_error(context->png, kOutOfMemory.data());
  png_set_read_fn(context->png, context, context->file ? ReadFromFile : ReadFromMemory);
  png_read_info(context->png, context->info);
  context->width = png_get_image_width(context->png, context->info);
  context->height = png_get_image_height(context->png, context->info);
  if (header_only) return true;
  if (!image::SizeAllowed(context->width, context->height)) png_error(context->png, kImageTooLarge.data());

  png_set_strip_16(context->png);
  png_set_expand(context->png);
  png_set_gray_to_rgb(context->png);
  png_set_add_alpha(context->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(context->png);
  png_read_update_info(context->png, context->info);
  const int colour_type = png_get_color_type(context->png, context->info);
  if (colour_type != PNG_COLOR_TYPE_RGB_ALPHA || png_get_bit_depth(context->png, context->info) != 8 ||
      png_get_rowbytes(context->png, context->info) != size_t{context->width} * 4) {
    std::snprintf(context->message, sizeof context->message, "unsupported colour_type %d", colour_type);
    return false;
  }
  context->pixels = static_cast<uint8_t*>(
      MemoryManager::AllocArray(4, context->width, context->height, __FILE__, __LINE__, true));
  context->rows = static_cast<png_bytep*>(
      MemoryManager::AllocArray(sizeof(png_bytep), context->height, 1, __FILE__, __LINE__, false));
  for (png_uint_32 y = 0; y < context->height; ++y) context->rows[y] = context->pixels + size_t{y} * context->width * 4;
  png_read_image(context->png, context->rows);
  png_read_end(context->png, nullptr);
  return true;
}

// Runs ReadPng and releases everything but the pixels; throws the cause on failure.
std::shared_ptr<VexaImage> ReadPngImage(PngContext& context) {
  const bool ok = ReadPng(&context, false);
  png_destroy_read_struct(&context.png, context.info ? &context.info : nullptr, nullptr);
  MemoryManager::Free(context.rows);
  ByteBlock pixels(context.pixels);
  if (!ok) throw std::runtime_error(context.message);
  return std::make_shared<VexaImage>(std::move(pixels), static_cast<int32_t>(context.width),
                                     static_cast<int32_t>(context.height));
}

// Writes the image row by row, each row asked of `row` in order; false with the cause in context->message on
// failure.
bool WritePng(PngContext* context, PngRowSource row, void* user) {
  context->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, OnPngError, OnPngWarning);
  if (!context->png) {
    SetFailure(*context, kOutOfMemory.data());
    return false;
  }
  if (setjmp(png_jmpbuf(context->png))) return false;
  context->info = png_create_info_struct(context->png);
  if (!context->info) png_error(context->png, kOutOfMemory.data());
  png_set_write_fn(context->png, context, WriteToFile, FlushFile);
  png_set_IHDR(context->png, context->info, context->width, context->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(context->png, context->info);
  for (png_uint_32 y = 0; y < context->height; ++y) {
    png_write_row(context->png, row(user, static_cast<int32_t>(y)));
  }
  png_write_end(context->png, nullptr);
  return true;
}

}  // namespace

std::shared_ptr<VexaImage> LoadPNGFromBuffer(const uint8_t* data, size_t size) {
  PngContext context;
  context.data = data;
  context.size = size;
  try {
    return ReadPngImage(context);
  } catch (const std::exception& e) {
    throw std::runtime_error(log::Format("Failed to load PNG from buffer: {0}", e.what()));
  }
}

namespace {

std::shared_ptr<VexaImage> BlankImage() {
  log::GetDefaultLogger()->Log(log::Level::Info, "Using blank 16x16 image as fallback\n");
  return std::make_shared<VexaImage>(16, 16);
}

}  // namespace

std::shared_ptr<VexaImage> LoadPNGFileOrBlank(const std::string& path) {
  PngContext context;
  context.file = platform::OpenRegularFileStream(path);
  if (!context.file) {
    log::GetDefaultLogger()->Log(log::Level::Error, kFailedToOpen, path);
    return BlankImage();
  }
  std::shared_ptr<VexaImage> image;
  try {
    image = ReadPngImage(context);
  } catch (const std::exception& e) {
    log::GetDefaultLogger()->Log(log::Level::Error, kErrorLoadingPng, path, e.what());
  }
  std::fclose(context.file);
  return image ? image : BlankImage();
}

std::pair<int32_t, int32_t> ReadPNGSize(const std::string& path) {
  PngContext context;
  context.file = platform::OpenRegularFileStream(path);
  if (!context.file) {
    log::GetDefaultLogger()->Log(log::Level::Error, kFailedToOpen, path);
    return {16, 16};
  }
  const bool ok = ReadPng(&context, true);
  png_destroy_read_struct(&context.png, context.info ? &context.info : nullptr, nullptr);
  std::fclose(context.file);
  if (!ok) {
    log::GetDefaultLogger()->Log(log::Level::Error, kErrorLoadingPng, path, context.message);
    return {16, 16};
  }
  return {static_cast<int32_t>(context.height), static_cast<int32_t>(context.width)};
}

int SavePNGFile(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height) {
  struct Whole {
    const uint8_t* pixels;
    size_t stride;
  } whole{pixels, static_cast<size_t>(width) * 4};
  return SavePNGFileRows(
      path, width, height,
      [](void* user, int32_t y) -> const uint8_t* {
        const Whole& w = *static_cast<const Whole*>(user);
        return w.pixels + static_cast<size_t>(y) * w.stride;
      },
      &whole);
}

int SavePNGFileRows(const std::string& path, int32_t width, int32_t height, PngRowSource row, void* user) {
  // Checked before the file is made, so a refused image leaves nothing behind. The byte size must fit an int32.
  int32_t pixel_count = 0;
  if (__builtin_mul_overflow(width, height, &pixel_count) || pixel_count > 0x1FFFFFFF) {
    log::GetDefaultLogger()->Log(log::Level::Error, kErrorSavingPng, path, kImageTooLarge);
    return 1;
  }
  // The image goes to a temporary beside the path and replaces the old file only once it is whole.
  platform::FileReplacement replacement(path);
  PngContext context;
  context.file = replacement.stream();
  if (!context.file) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Could not open file {} for writing\n", path);
    return 1;
  }
  context.width = static_cast<png_uint_32>(width);
  context.height = static_cast<png_uint_32>(height);
  bool ok = WritePng(&context, row, user);
  png_destroy_write_struct(&context.png, context.info ? &context.info : nullptr);
  if (ok) {
    if (const std::error_code error = replacement.Commit()) {
      ok = false;
      std::snprintf(context.message, sizeof context.message, "%s", error.message().c_str());
    }
  }
  if (!ok) {
    log::GetDefaultLogger()->Log(log::Level::Error, kErrorSavingPng, path, context.message);
    return 1;
  }
  return 0;
}

}  // namespace zt
