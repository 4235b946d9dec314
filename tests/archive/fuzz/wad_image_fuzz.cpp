// Fuzzes the chunk walk and the offset-table, string and string-table readers over arbitrary archive
// images, then the whole loader over the same image. Each input is read as it is and again with its length
// field made to match, so the walk gets past the header check. Besides the sanitizers, every value a
// reader accepts is checked to lie inside the image. The loader runs with the script records ("SCPT"), a
// resource type whose records name a resource of their own type by per-archive index ("FUZR"), a chunk
// handler that reads a table of strings ("FUZH") and the shader records ("SHDR") with their reflections; a
// damaged image must end in a failed load, never a crash.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target archive_fuzz
//   mkdir -p /tmp/wad_corpus && build-fuzz/tests/archive/archive_fuzz -max_total_time=60 -detect_leaks=0
//         /tmp/wad_corpus tests/archive/data/fuzz_corpus
//
// The loader keeps every archive image for the whole run, so memory grows with the number of inputs and the
// per-input leak check would only find the kept images: it is switched off.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/fuzz_support.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/shader_resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/log.h"
#include "core/runtime.h"
#include "script/vm.h"

namespace {

class FuzzResource : public zt::ZTResourceImpl<FuzzResource> {
 public:
  static constexpr const char* kTypeName = "ZTFuzzResource";
};

bool LoadFuzzRecord(zt::WADFile& wad, int32_t offset, zt::ZTResource* resource) {
  wad.RegisterResource(wad.ReadStringRef(offset).text, resource);
  wad.GetResource(FuzzResource::GetTypeTag(), wad.Read<int32_t>(int64_t{offset} + 4));
  return wad.Read<int32_t>(int64_t{offset} + 8) == 0;
}

bool ReadFuzzStrings(zt::WADFile& wad, int32_t payload) {
  const zt::WadOffsetTable table = wad.ReadOffsetTable(payload);
  for (int32_t i = 0; i < table.count(); ++i) wad.ReadStringRef(table[i]);
  return true;
}

constexpr zt::ArchiveRegistration kFuzzReaders[] = {
    zt::ResourceChunk<FuzzResource>("FUZR", LoadFuzzRecord),
    zt::ChunkReader("FUZH", ReadFuzzStrings),
    zt::ResourceChunk<zt::CShaderZT>("SHDR", zt::CShaderZT::LoadFromWAD),
};

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckString(const zt::WadString& s, size_t image_size) {
  if (!s.present()) return Check(s.text.empty());
  Check(s.offset >= 8 && static_cast<size_t>(s.offset) + 5 + s.text.size() <= image_size);
  Check(s.text.data()[s.text.size()] == '\0');
}

void ReadImage(const uint8_t* data, size_t size) {
  const zt::WadImage image({data, size});
  zt::WadChunkWalker walker(image);
  zt::WadChunk chunk;
  size_t chunks = 0;
  while (walker.Next(&chunk)) {
    Check(++chunks <= size / 8);  // every chunk takes at least 9 bytes: the walk always advances
    Check(chunk.start >= 8 && chunk.payload == chunk.start + 8 && chunk.size > 0 &&
          static_cast<size_t>(chunk.payload) + static_cast<size_t>(chunk.size) <= size);

    zt::WadString s;
    if (chunk.id == zt::WadChunkId("STRG")) {
      std::vector<zt::WadString> strings;
      if (image.ReadStringTable(chunk, &strings) == zt::WadError::None) {
        for (const zt::WadString& str : strings) {
          CheckString(str, size);
          Check(str.offset + 5 + str.text.size() <= static_cast<size_t>(chunk.payload) + chunk.size);
        }
      }
    }
    zt::WadOffsetTable table;
    if (image.ReadOffsetTable(chunk.payload, &table) == zt::WadError::None) {
      Check(static_cast<size_t>(chunk.payload) + 4 + 4 * static_cast<size_t>(table.count()) <= size);
      for (int32_t i = 0; i < table.count(); ++i) {
        const int32_t entry = table[i];
        Check(entry == 0 || (entry >= 8 && static_cast<size_t>(entry) < size));
        if (image.ReadString(entry, &s) == zt::WadError::None) CheckString(s, size);
        if (image.ReadStringRef(entry, &s) == zt::WadError::None) CheckString(s, size);
      }
    }
    // Every payload word as a string reference and as an offset.
    const int64_t end = int64_t{chunk.payload} + chunk.size;
    for (int64_t pos = chunk.payload; pos < end && pos < chunk.payload + 256; pos += 4) {
      if (image.ReadStringRef(pos, &s) == zt::WadError::None) CheckString(s, size);
      int32_t offset = -1;
      if (image.ReadOffset(pos, &offset) == zt::WadError::None) {
        Check(offset == 0 || (offset >= 8 && static_cast<size_t>(offset) < size));
      }
    }
  }
}

}  // namespace

// Installed for the fuzzer's life, as the program's runtime is for its run.
zt::RuntimeScope* runtime = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(1, false, 1);  // no collector thread: nothing to wait for between inputs
  zt::RegisterArchiveBuiltins();
  zt::RegisterArchiveReaders(kFuzzReaders);
  zt::log::GetDefaultLogger()->set_threshold(1);  // the loader's lines would drown the fuzzer's own
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadImage(data, size);
  if (const auto fixed = zt::testing::WithMatchingLength(data, size)) {
    ReadImage(fixed->data(), fixed->size());
    zt::testing::LoadArchiveImage("archive_fuzz", fixed->data(), fixed->size(), [] {});
  }
  return 0;
}
