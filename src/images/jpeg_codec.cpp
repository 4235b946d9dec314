// JPEG decoding over libjpeg-turbo.
//
// libjpeg's own fatal-error path prints and exits the process. Here error_exit longjmps back to
// DecodeJpegInto instead, which keeps only trivially destructible locals and leaves releasing the decoder and
// the pixels to its caller. The memory source reports the end of the payload as a fatal error, so a truncated
// file is refused rather than padded with a made-up end marker; warnings of damaged scan data are fatal too.
#include <stdio.h>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdio>

#include "core/core.h"
#include "core/log.h"
#include "images/error_texts.h"
#include "images/image_codecs.h"
#include "images/image_support.h"

namespace zt {
namespace {

// Real files have a dozen scans at most; thousands of tiny progressive scans only make a decode crawl.
constexpr int kMaxScans = 1000;

struct JpegContext {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  uint8_t* pixels = nullptr;  // memory manager block of width × height × 4
  uint8_t* row = nullptr;     // scratch row for component counts that are not kept
};

JpegContext& ContextOf(j_common_ptr info) {
  return *reinterpret_cast<JpegContext*>(reinterpret_cast<char*>(info) - offsetof(JpegContext, info));
}

[[noreturn]] void OnJpegError(j_common_ptr info) {
  JpegContext& context = ContextOf(info);
  info->err->format_message(info, context.message);
  std::longjmp(context.jump, 1);
}

[[noreturn]] void Fail(JpegContext* context, const char* text) {
  std::snprintf(context->message, sizeof context->message, "%s", text);
  std::longjmp(context->jump, 1);
}

// Warnings that the entropy-coded data is damaged end the decode: libjpeg would go on and fill the rest of
// the image with grey, which turns a few damaged bytes into a full-size decode of made-up pixels. Other
// warnings (stray bytes before a marker, an unknown JFIF version) are logged and decoding goes on.
void OnJpegWarning(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      OnJpegError(info);
    default:
      break;
  }
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  log::GetDefaultLogger()->Log(log::Level::Verbose, "libjpeg warning: {}\n", text);
}

void OnScanProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) Fail(&ContextOf(info), "too many scans");
}

void SourceNoop(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr info) {
  ERREXIT(info, JERR_INPUT_EOF);
  return FALSE;
}

void SourceSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  if (static_cast<unsigned long>(count) > source->bytes_in_buffer) ERREXIT(info, JERR_INPUT_EOF);
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Decodes into context->pixels; false with the cause in context->message.
bool DecodeJpegInto(JpegContext* context, const uint8_t* data, size_t size) {
  j_decompress_ptr info = &context->info;
  info->err = jpeg_std_error(&context->error);
  context->error.error_exit = OnJpegError;
  context->error.emit_message = OnJpegWarning;
  if (setjmp(context->jump)) return false;
  jpeg_create_decompress(info);

  context->source.next_input_byte = data;
  context->source.bytes_in_buffer = size;
  context->source.init_source = SourceNoop;
  context->source.fill_input_buffer = SourceFill;
  context->source.skip_input_data = SourceSkip;
  context->source.resync_to_restart = jpeg_resync_to_restart;
  context->source.term_source = SourceNoop;
  info->src = &context->source;
  context->progress.progress_monitor = OnScanProgress;
  info->progress = &context->progress;

  while (jpeg_read_header(info, FALSE) == JPEG_HEADER_TABLES_ONLY) {
  }
  if (!image::SizeAllowed(info->image_width, info->image_height)) Fail(context, kImageTooLarge.data());
  // Huffman coding spends at least one bit on every 8 x 8 block of every component (its DC difference), so
  // a header that declares more blocks than the payload has bits cannot be a whole image. Refusing it here
  // keeps a few hundred bytes from costing a full-size coefficient buffer and decode.
  if (!info->arith_code) {
    uint64_t blocks = 0;
    for (int c = 0; c < info->num_components; ++c) {
      blocks += uint64_t{info->comp_info[c].width_in_blocks} * info->comp_info[c].height_in_blocks;
    }
    if (blocks > uint64_t{size} * 8) Fail(context, "image is larger than its data can hold");
  }

  // Grey, YCbCr and RGB come out as RGBA with alpha 255; four components (CMYK, YCCK) are kept as they are.
  // Any other count leaves the pixels zero.
  bool keep = true;
  switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      info->out_color_space = JCS_EXT_RGBA;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info->out_color_space = JCS_CMYK;
      break;
    default:
      keep = false;
      break;
  }
  jpeg_start_decompress(info);
  const size_t width = info->output_width, height = info->output_height;
  if (!image::SizeAllowed(width, height)) Fail(context, kImageTooLarge.data());
  if (keep && info->output_components != 4) Fail(context, "unexpected output component count");
  context->pixels = static_cast<uint8_t*>(MemoryManager::AllocArray(4, width, height, __FILE__, __LINE__, true));
  if (!keep) {
    context->row = static_cast<uint8_t*>(MemoryManager::AllocArray(
        width, static_cast<uint64_t>(info->output_components), 1, __FILE__, __LINE__, false));
  }
  while (info->output_scanline < height) {
    JSAMPROW row = keep ? context->pixels + info->output_scanline * width * 4 : context->row;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

ByteBlock DecodeJPEG(const uint8_t* data, size_t size, int32_t* out_width, int32_t* out_height) {
  if (!data || size == 0) return nullptr;
  JpegContext context;
  const bool ok = DecodeJpegInto(&context, data, size);
  jpeg_destroy_decompress(&context.info);
  MemoryManager::Free(context.row);
  ByteBlock pixels(context.pixels);
  if (!ok) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "libjpeg error: {}\n", context.message);
    return nullptr;
  }
  *out_width = static_cast<int32_t>(context.info.output_width);
  *out_height = static_cast<int32_t>(context.info.output_height);
  return pixels;
}

}  // namespace zt
