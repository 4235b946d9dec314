// Archives for tests, written by the runtime's own archive writer: resource chunks of records, raw chunks
// "RREF" chunks and chunks a caller writes, in the order they are added.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/wad_writer.h"

namespace zt::testing {

// A record: [name reference][ints...][offset of the blob, when there is one]. A blob is placed after the
// chunk's records, inside the chunk. An absent record is a 0 in the chunk's table.
struct TestRecord {
  std::optional<std::string> name;
  std::vector<int32_t> ints;
  std::optional<std::vector<uint8_t>> blob;
  bool absent = false;
};

class TestWad {
 public:
  TestWad& Records(std::string id, std::vector<TestRecord> records) {
    chunks_.push_back({std::move(id), std::move(records), {}});
    return *this;
  }
  TestWad& Raw(std::string id, std::vector<uint8_t> payload) {
    chunks_.push_back({std::move(id), {}, std::move(payload)});
    return *this;
  }
  // A chunk written by `write`, which begins the chunk itself.
  TestWad& Custom(std::function<void(WAD&)> write) {
    custom_.push_back({chunks_.size(), std::move(write)});
    chunks_.push_back({"", {}, {}});
    return *this;
  }
  // "RREF": each entry [name reference][uint16 0][int32 value].
  TestWad& References(std::vector<std::pair<std::string, int32_t>> names) {
    references_.push_back({chunks_.size(), std::move(names)});
    chunks_.push_back({"RREF", {}, {}});
    return *this;
  }

  bool Write(const std::string& path) const {
    WAD wad(path, false);
    for (size_t c = 0; c < chunks_.size(); ++c) {
      const Chunk& chunk = chunks_[c];
      if (chunk.id.empty()) {
        for (const auto& [at, write] : custom_) {
          if (at == c) write(wad);
        }
        continue;
      }
      wad.BeginChunk(chunk.id);
      if (chunk.id == "RREF") {
        WriteReferences(wad, c);
      } else if (!chunk.raw.empty()) {
        wad.WriteBytes(chunk.raw.data(), chunk.raw.size());
      } else {
        WriteRecords(wad, chunk.records);
      }
    }
    return wad.Finish();
  }

 private:
  struct Chunk {
    std::string id;
    std::vector<TestRecord> records;
    std::vector<uint8_t> raw;
  };

  static void WriteRecords(WAD& wad, const std::vector<TestRecord>& records) {
    const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
      const TestRecord& r = records[i];
      if (r.absent) continue;
      wad.FillOffsetSlot(slots[i]);
      wad.WriteStringRef(r.name);
      for (int32_t v : r.ints) wad.WriteInt32(v);
      if (r.blob) wad.WritePointerTo(&r);
    }
    for (const TestRecord& r : records) {
      if (!r.blob || r.absent) continue;
      wad.DefinePointerTarget(&r);
      wad.WriteBytes(r.blob->data(), r.blob->size());
    }
  }

  void WriteReferences(WAD& wad, size_t chunk) const {
    for (const auto& [at, names] : references_) {
      if (at != chunk) continue;
      const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(names.size()));
      for (size_t i = 0; i < names.size(); ++i) {
        wad.FillOffsetSlot(slots[i]);
        wad.WriteStringRef(names[i].first);
        wad.WriteInt16(0);
        wad.WriteInt32(names[i].second);
      }
    }
  }

  std::vector<Chunk> chunks_;
  std::vector<std::pair<size_t, std::function<void(WAD&)>>> custom_;
  std::vector<std::pair<size_t, std::vector<std::pair<std::string, int32_t>>>> references_;
};

// A SCPT code block: [int32 length][module].
inline std::vector<uint8_t> CodeBlock(const std::vector<uint8_t>& module) {
  std::vector<uint8_t> block(4 + module.size());
  const auto n = static_cast<uint32_t>(module.size());
  for (int i = 0; i < 4; ++i) block[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  std::copy(module.begin(), module.end(), block.begin() + 4);
  return block;
}

}  // namespace zt::testing
