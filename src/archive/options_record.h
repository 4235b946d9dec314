// The options record of the "OPTN" chunk and the options components the core reads: "ZT.Framework" (window,
// frame pacing, display name), "ZT.Core" (the configuration name) and "ZT.Resources.embeddedImages"
// (accepted; its data belongs to the texture chunks).
//
// Options record (at r): int32 version, which must be 2 | r + 4 flag byte: bits 0-4 the five option
// switches, bit 5 lifts the file sandbox, bits 6-7 not read | r + 5 19 bytes not read | r + 24 the
// component list. Every record of the chunk overwrites what the one before it set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zt {

class QXArray;
class QXObjectBase;
class WAD;
class WADFile;

class COptionsZT {
 public:
  static constexpr int kSwitchCount = 5;

  virtual ~COptionsZT() = default;

  // The runtime's options.
  static COptionsZT& Get();

  // Reads one options record. A version other than 2 raises the script error "any WAD version other than
  // V2 not supported" and changes nothing. Returns true.
  static bool Read(COptionsZT& options, WADFile& wad, int32_t record);

  // Switch i (0-4); nothing in the runtime reads them yet.
  bool option_switch(int i) const { return switches_[static_cast<size_t>(i)] != 0; }

 private:
  std::array<uint8_t, kSwitchCount> switches_ = {0, 1, 0, 0, 0};
};

// The "OPTN" chunk handler: an offset table of options records, each read into COptionsZT::Get().
bool ReadOptionsChunk(WADFile& wad, int32_t payload);

// Readers of the options components (at the position after the component's ID).
bool ReadFrameworkComponent(WADFile& wad, int32_t position, COptionsZT* options);
bool ReadCoreComponent(WADFile& wad, int32_t position, COptionsZT* options);
// Writes the description's "config" string.
bool WriteCoreComponent(QXObjectBase* description, WAD& writer);
// The "ZT.Framework" payload from the description's properties, in the layout the reader reads.
bool WriteFrameworkComponent(QXObjectBase* description, WAD& writer);
bool ReadEmbeddedImagesComponent(WADFile& wad, int32_t position, COptionsZT* options);

// The "OPTN" chunk from a list of options descriptions, one record each: "flags" (the flag byte, converted to
// int32) and "components", an array of component descriptions, each written by the writer registered for its
// "id" from the description's own properties. The body of wad_write_options. Errors: a description that is
// no object "expected object", "components" no array the TypeError "type error", an "id" that is no string
// "expected string", one without a writer "wad_write_options - no writer for the options component '<id>'".
void WriteOptionsChunk(WAD& writer, QXArray* options_list);

}  // namespace zt
