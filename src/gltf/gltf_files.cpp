// The loader's file and image callbacks, the source file's reading and the GLB chunk table check.
#include "gltf/gltf_files.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "core/log.h"
#include "files/files.h"
#include "gltf/gltf_importer.h"
#include "images/image_codecs.h"
#include "images/vexa_image.h"
#include "sandbox/filesystem.h"

namespace zt {
namespace {

constexpr uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;     // "JSON"
constexpr uint32_t kBinaryChunk = 0x004E4942;   // "BIN\0"

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Reads a whole file of at most the import limit; false with the reason otherwise.
bool ReadLimited(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > kMaxGltfBytes) {
    why = log::Format("{} is {} bytes, more than the {} an import reads", path, uint64_t(size), kMaxGltfBytes);
    return false;
  }
  int32_t read = 0;
  const platform::FileBlock block = LoadSave::ReadWholeFile(path, &read);
  if (!block || uint64_t(read) > kMaxGltfBytes) {
    why = log::Format("{} could not be read", path);
    return false;
  }
  bytes.assign(block.get(), block.get() + read);
  return true;
}

std::string Resolve(const GltfLoadContext& context, const std::string& uri) {
  return context.folder.empty() ? uri : context.folder + "/" + uri;
}

// The path with its links followed as far as it exists, or empty when that fails.
std::string RealPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::weakly_canonical(path.empty() ? "." : path, error);
  return error ? std::string() : real.string();
}

// Why the file a URI names may not be read: it lies outside the document's folder as written, or once the
// links on its way are followed (a link in the folder to a file elsewhere, or a linked subfolder). Null when
// it may be read.
const char* Refusal(const GltfLoadContext& context, const std::string& uri) {
  if (!IsContainedUri(uri)) return "lies outside the file's folder";
  const std::string real = RealPath(Resolve(context, uri));
  const std::string real_folder = RealPath(context.folder);
  if (real.empty() || real_folder.empty() || !platform::Filesystem::IsUnder(real, real_folder)) {
    return "leads outside the file's folder through a symbolic link";
  }
  return nullptr;
}

// A URI that may not be read "exists" so that the read refuses it, and says so, once.
bool FileExists(const std::string& uri, void* user) {
  const GltfLoadContext& context = *static_cast<GltfLoadContext*>(user);
  if (Refusal(context, uri) != nullptr) return true;
  std::error_code error;
  return std::filesystem::is_regular_file(Resolve(context, uri), error);
}

std::string ExpandFilePath(const std::string& path, void*) { return path; }

bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& uri, void* user) {
  const GltfLoadContext& context = *static_cast<GltfLoadContext*>(user);
  if (const char* refusal = Refusal(context, uri)) {
    log::GetDefaultLogger()->Log(log::Level::Error, "glTF resource {} {}\n", uri, refusal);
    if (err != nullptr) *err = "refused";
    return false;
  }
  std::string why;
  if (!ReadLimited(Resolve(context, uri), *out, why)) {
    if (err != nullptr) *err = why;
    return false;
  }
  return true;
}

bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err != nullptr) *err = "an import writes no files";
  return false;
}

// Decodes to RGBA8. An image from a bufferView must lie inside its buffer (else the load fails); one that
// does not decode stays empty with a warning, so its users fall back to their defaults.
bool LoadImage(tinygltf::Image* image, const int image_index, std::string* err, std::string* warn, int, int,
               const unsigned char* bytes, int size, void* user) {
  GltfLoadContext& context = *static_cast<GltfLoadContext*>(user);
  if (image->bufferView >= 0) {
    const tinygltf::Model& model = *context.model;
    const bool view_known = size_t(image->bufferView) < model.bufferViews.size();
    const tinygltf::BufferView* view = view_known ? &model.bufferViews[size_t(image->bufferView)] : nullptr;
    const bool buffer_known = view != nullptr && view->buffer >= 0 && size_t(view->buffer) < model.buffers.size();
    const uint64_t buffer_size = buffer_known ? model.buffers[size_t(view->buffer)].data.size() : 0;
    if (!buffer_known || view->byteOffset > buffer_size || view->byteLength > buffer_size - view->byteOffset) {
      if (err != nullptr) {
        *err += log::Format("Image {} bufferView {} lies outside its buffer\n", image_index, image->bufferView);
      }
      return false;
    }
  }
  std::string failure;
  const std::shared_ptr<VexaImage> decoded =
      size > 0 ? DecodeImage(bytes, size_t(size), &failure) : nullptr;
  if (!decoded) {
    if (failure.empty()) failure = "not an image the runtime decodes";
    if (warn != nullptr) *warn += log::Format("Image {} could not be decoded: {}\n", image_index, failure);
    return true;
  }
  image->width = decoded->width();
  image->height = decoded->height();
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  if (image_index >= 0) {
    if (context.images.size() <= size_t(image_index)) context.images.resize(size_t(image_index) + 1);
    context.images[size_t(image_index)] = decoded;
  }
  return true;
}

// Walks the JSON events keeping the path from the root: an object member "aspectRatio" three levels into
// an entry of the root's "cameras" ("cameras", i, "perspective") marks that entry.
class CameraAspectScan : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CameraAspectScan> {
 public:
  explicit CameraAspectScan(std::vector<bool>& written) : written_(written) {}

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    if (depth_ == 1) in_cameras_key_ = key == "cameras";
    if (depth_ == 3 && in_cameras_) in_perspective_key_ = key == "perspective";
    if (depth_ == 4 && in_perspective_ && key == "aspectRatio") written_.back() = true;
    return true;
  }
  bool StartObject() {
    if (depth_ == 2 && in_cameras_) written_.push_back(false);
    if (depth_ == 3 && in_cameras_) in_perspective_ = in_perspective_key_;
    ++depth_;
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return End(); }
  bool StartArray() {
    if (depth_ == 2 && in_cameras_) written_.push_back(false);
    if (depth_ == 1) in_cameras_ = in_cameras_key_;
    ++depth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) { return End(); }
  // Every other value: a camera entry that is no object still takes its place.
  bool Default() {
    if (depth_ == 2 && in_cameras_) written_.push_back(false);
    return true;
  }

 private:
  bool End() {
    --depth_;
    if (depth_ == 1) in_cameras_ = false;
    if (depth_ == 3) in_perspective_ = false;
    return true;
  }

  std::vector<bool>& written_;
  int depth_ = 0;
  bool in_cameras_key_ = false, in_cameras_ = false, in_perspective_key_ = false, in_perspective_ = false;
};

}  // namespace

std::vector<bool> CamerasWritingAspectRatio(std::string_view json) {
  std::vector<bool> written;
  CameraAspectScan scan(written);
  rapidjson::Reader reader;
  rapidjson::MemoryStream bytes(json.data(), json.size());
  if (reader.Parse<rapidjson::kParseNanAndInfFlag>(bytes, scan).IsError()) written.clear();
  return written;
}

bool IsContainedUri(std::string_view uri) {
  if (uri.empty() || uri.front() == '/' || uri.front() == '\\') return false;
  if (uri.size() >= 2 && uri[1] == ':') return false;  // a drive letter
  if (uri.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= uri.size()) {
    size_t end = uri.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = uri.size();
    if (uri.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool ReadGltfSource(std::string_view path, std::vector<uint8_t>& bytes, std::string& folder, std::string& why) {
  // The save area first, then the bundle. The save area is only looked in: a name it refuses (there is no
  // save area, or the name lies outside it) is no fault while the bundle has the file.
  const std::string saved = LoadSave::FindSavePath(path);
  const std::string bundled = LoadSave::MakeBundlePath(path);
  std::string resolved;
  if (!saved.empty() && IsReadableFile(saved)) {
    resolved = saved;
  } else if (!bundled.empty() && IsReadableFile(bundled)) {
    resolved = bundled;
  }
  if (resolved.empty()) {
    std::string looked;
    for (const std::string& place : {saved, bundled}) {
      if (!place.empty()) looked += (looked.empty() ? "" : " or ") + place;
    }
    why = looked.empty() ? log::Format("{} was not found: the name lies outside the save area and the bundle", path)
                         : log::Format("{} was not found at {}", path, looked);
    return false;
  }
  if (!ReadLimited(resolved, bytes, why)) return false;
  folder = std::filesystem::path(resolved).parent_path().string();
  return true;
}

bool CheckGlbChunks(const uint8_t* bytes, size_t size, std::string_view& json, std::string& why) {
  if (size < 20 || ReadU32(bytes) != kGlbMagic) {
    why = "GLB header is missing";
    return false;
  }
  if (const uint32_t version = ReadU32(bytes + 4); version != 2) {
    why = log::Format("GLB version {} is not 2, the only version read", version);
    return false;
  }
  const uint64_t length = ReadU32(bytes + 8);
  if (length > size) {
    why = log::Format("GLB length {} exceeds the file's {} bytes", length, size);
    return false;
  }
  uint64_t offset = 12;
  for (int chunk = 0; offset < length; ++chunk) {
    if (offset + 8 > length) {
      why = log::Format("GLB chunk {} header at offset {} runs past the length {}", chunk, offset, length);
      return false;
    }
    const uint64_t chunk_length = ReadU32(bytes + offset);
    const uint32_t type = ReadU32(bytes + offset + 4);
    // Chunks after the first two are of kinds the loader does not read; they need only lie inside.
    if (chunk < 2 && type != (chunk == 0 ? kJsonChunk : kBinaryChunk)) {
      why = log::Format("GLB chunk {} has type {}", chunk, type);
      return false;
    }
    if (offset + 8 + chunk_length > length) {
      why = log::Format("GLB chunk {} of {} bytes at offset {} runs past the length {}", chunk, chunk_length,
                        offset, length);
      return false;
    }
    if (chunk == 0) json = std::string_view(reinterpret_cast<const char*>(bytes + offset + 8), size_t(chunk_length));
    offset += 8 + chunk_length;
  }
  if (offset == 12) {
    why = "GLB has no JSON chunk";
    return false;
  }
  return true;
}

bool CheckJsonNesting(std::string_view json, size_t limit, std::string& why) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) {
        why = log::Format("the JSON nests arrays and objects deeper than {} levels (at byte {})", limit, i);
        return false;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

void InstallGltfCallbacks(tinygltf::TinyGLTF& loader, GltfLoadContext& context) {
  tinygltf::FsCallbacks callbacks{};
  callbacks.FileExists = FileExists;
  callbacks.ExpandFilePath = ExpandFilePath;
  callbacks.ReadWholeFile = ReadWholeFile;
  callbacks.WriteWholeFile = WriteWholeFile;
  callbacks.user_data = &context;
  loader.SetFsCallbacks(callbacks);
  loader.SetImageLoader(LoadImage, &context);
}

}  // namespace zt
