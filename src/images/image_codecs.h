// Image payloads: kind detection, the decoders (raw RGBA, PNG, QOI, "qoz2", GIF, JPEG) and the PNG, QOI and
// "qoz2" writers. Payloads are outside input: every decoder checks sizes against the data and refuses images
// above 400,000,000 pixels; a bad payload is a reported failure, never a read outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "images/vexa_image.h"

namespace zt {

// Kind of a payload, from its first four bytes.
enum class ImageFileKind : int32_t { Unknown = 0, Raw = 1, PNG = 2, QOI = 3, GIF = 4, JPEG = 5 };

// Unknown for fewer than 4 bytes. QOI covers both "qoif" and "qoz2".
ImageFileKind DetectImageFormat(const uint8_t* data, size_t size);

// A new image, or null for an unknown kind or a payload that does not decode (logged at level 2, or written
// to *failure instead when failure is given).
std::shared_ptr<VexaImage> DecodeImage(const uint8_t* data, size_t size, std::string* failure = nullptr);

// Decodes on the job manager's worker, then calls callback(&image, user_data) there; the callback owns the
// image, which is null when the payload does not decode. The payload must stay alive until the callback
// ran. False (nothing queued) for a null callback, fewer than 4 bytes, no job manager, or a refused job.
using DecodeImageCallback = void (*)(std::shared_ptr<VexaImage>* image, void* user_data);
bool DecodeImageAsync(const uint8_t* data, size_t size, DecodeImageCallback callback, void* user_data,
                      int32_t job_group = -1);

// PNG. LoadPNGFromBuffer throws std::runtime_error "Failed to load PNG from buffer: <cause>" on any failure.
std::shared_ptr<VexaImage> LoadPNGFromBuffer(const uint8_t* data, size_t size);
// Never null: a file that cannot be read gives a blank 16 × 16 image (and log lines saying why).
std::shared_ptr<VexaImage> LoadPNGFileOrBlank(const std::string& path);
// (height, width) from the file's header; (16, 16) when it cannot be read.
std::pair<int32_t, int32_t> ReadPNGSize(const std::string& path);
// 8-bit RGBA, no interlace. Creates the parent directories. 0 on success, 1 on failure (logged).
int SavePNGFile(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height);
// The same file from rows asked for one at a time, top to bottom: row(user, y) returns row y's width × 4 bytes,
// valid until the next call. The image is never held whole. It must not throw.
using PngRowSource = const uint8_t* (*)(void* user, int32_t y);
int SavePNGFileRows(const std::string& path, int32_t width, int32_t height, PngRowSource row, void* user);

// QOI: the published Quite OK Image format. `channels` is 3 or 4 (0 on decode: the file's own).
struct QoiDescription {
  uint32_t width;
  uint32_t height;
  uint8_t channels;
  uint8_t colorspace;  // 0 sRGB with linear alpha, 1 all linear
};
// Pixels of description.channels bytes each; null for a bad description.
ByteBlock QoiEncode(const uint8_t* pixels, const QoiDescription& description, size_t* out_size);
// Pixels of `channels` bytes each; null for a bad header, short or damaged chunk stream, or missing end marker.
ByteBlock QoiDecode(const uint8_t* data, size_t size, QoiDescription* out_description, int channels);
// Bytes written, 0 on failure.
size_t QoiWriteFile(const std::string& path, const uint8_t* pixels, const QoiDescription& description);
// RGBA pixels, 4 channels, colour space 0; creates the parent directories. Bytes written, 0 on failure.
size_t SaveQOIFile(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height);

// "qoz2": a 12-byte header (magic, width and height low 16 bits, QOI size; little-endian) and the QOI payload
// as one bzip2 stream.
bool IsQoz2(const uint8_t* data, size_t size);
ByteBlock Qoz2Encode(const uint8_t* pixels, size_t* out_size, const QoiDescription& description);
// Null unless the header agrees with the QOI payload inside and the stream inflates to exactly its size.
ByteBlock Qoz2Decode(const uint8_t* data, size_t size, QoiDescription* out_description, int channels);
// RGBA pixels; creates the parent directories. True when the whole file was written.
bool SaveQOZ2File(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height);

// RGBA pixel blocks of out_width × out_height, or null when the payload does not decode.
ByteBlock DecodeJPEG(const uint8_t* data, size_t size, int32_t* out_width, int32_t* out_height);
// The first image placed on the logical screen; the rest of the screen stays transparent black.
ByteBlock DecodeGIF(const uint8_t* data, size_t size, int32_t* out_width, int32_t* out_height);

}  // namespace zt
