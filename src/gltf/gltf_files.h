// Reading a glTF file and what it names: the file through the save area or the bundle, its buffers and
// images only from inside its own folder (also once links are followed), the GLB chunk table and the JSON's
// nesting checked before parsing, and images decoded by the runtime's codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tiny_gltf.h>

namespace zt {

class VexaImage;

// The file's bytes and the folder its relative URIs are read from; false (and `why`) when it cannot be
// read or is larger than the import limit.
bool ReadGltfSource(std::string_view path, std::vector<uint8_t>& bytes, std::string& folder, std::string& why);

// Whether a URI names a file inside the document's folder: not absolute, no ".." segment.
bool IsContainedUri(std::string_view uri);

// Checks the GLB header and chunk table against the bytes: version 2, a JSON chunk first, then a BIN chunk
// and chunks of any kind, each with its header inside the container's declared length, which lies inside
// the bytes. False with the reason; otherwise `json` is the JSON chunk's text.
bool CheckGlbChunks(const uint8_t* bytes, size_t size, std::string_view& json, std::string& why);

// Whether the JSON text nests arrays and objects at most `limit` deep (brackets inside strings do not
// count). False with the reason, which names the byte where the limit is passed.
bool CheckJsonNesting(std::string_view json, size_t limit, std::string& why);

// Per entry of the document's "cameras", whether its "perspective" object writes "aspectRatio" (which the
// parser reads as 0 when absent); empty when the text does not parse.
std::vector<bool> CamerasWritingAspectRatio(std::string_view json);

// What the loader's file and image callbacks need: the folder URIs resolve against and the model being
// filled (its buffers and bufferViews are read before its images).
struct GltfLoadContext {
  std::string folder;
  const tinygltf::Model* model = nullptr;
  // Each image the decoder made, by image index; the model's own image bytes stay empty, so that an image is
  // held once, in the block its texture takes over.
  std::vector<std::shared_ptr<VexaImage>> images;
};

// Installs the file callbacks (reads confined to the folder, writes refused) and the image decoder.
void InstallGltfCallbacks(tinygltf::TinyGLTF& loader, GltfLoadContext& context);

}  // namespace zt
