// Laying out a packed project's debug-information file, the way the runtime's reader walks it.
#include "ztpack/debug_info_file.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/os_files.h"

namespace zt {

namespace {

// Turns the project's function sources and object events into script and object records, then lays
// those out as little-endian bytes and replaces the file on disk with them.
// DescribeDebugInformation builds the records, FormatDebugInformation serialises them, and
// WriteDebugInformationFile stores the result. The stored offsets count from the start of the
// file, so each payload builder is told where its payload will begin and works out positions
// before the bytes they point at are appended. The size arithmetic and the order of the appends
// must therefore change together.
class Bytes {
 public:
  size_t size() const { return bytes_.size(); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // The closing zero is why name offsets advance by size + 1; Raw adds none, which suits the
  // four-letter tags.
  void Text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
  }
  void Raw(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void Append(const Bytes& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

uint32_t At(size_t offset) { return static_cast<uint32_t>(offset); }

// SCPX payload starting at file offset `start`: the count, the record offsets, the records {base, size, name
// offset}, then the names.
Bytes ScriptChunk(size_t start, const std::vector<DebugScript>& scripts) {
  Bytes out;
  // With start 16 and two scripts, the records begin at 16 + 4 + 8 = 28 and the names at 28 + 24 =
  // 52.
  const size_t records_at = start + 4 + 4 * scripts.size();
  size_t name_at = records_at + 12 * scripts.size();
  out.I32(static_cast<int32_t>(scripts.size()));
  for (size_t i = 0; i < scripts.size(); ++i) out.U32(At(records_at + 12 * i));
  for (const DebugScript& script : scripts) {
    out.U32(script.base_address);
    out.U32(script.size);
    out.U32(At(name_at));
    name_at += script.file.size() + 1;
  }
  for (const DebugScript& script : scripts) out.Text(script.file);
  return out;
}

// OBJX payload starting at `start`: the count, the object record offsets, each object record {name offset,
// event count, event record offsets} followed by its event records {type, subtype, script}, then the names.
Bytes ObjectChunk(size_t start, const std::vector<DebugObject>& objects) {
  Bytes out;
  std::vector<size_t> record_at;
  size_t at = start + 4 + 4 * objects.size();
  for (const DebugObject& object : objects) {
    record_at.push_back(at);
    // 8 bytes for the name offset and event count, then per event a 4-byte offset and a 12-byte
    // record.
    at += 8 + 16 * object.events.size();
  }
  size_t name_at = at;
  out.I32(static_cast<int32_t>(objects.size()));
  for (size_t offset : record_at) out.U32(At(offset));
  for (size_t i = 0; i < objects.size(); ++i) {
    const DebugObject& object = objects[i];
    out.U32(At(name_at));
    name_at += object.name.size() + 1;
    out.I32(static_cast<int32_t>(object.events.size()));
    // The event records follow the object's own offset list. An object record at 100 with two
    // events has them at 116 and 128, and the next object starts at 140.
    const size_t events_at = record_at[i] + 8 + 4 * object.events.size();
    for (size_t e = 0; e < object.events.size(); ++e) out.U32(At(events_at + 12 * e));
    for (const DebugEvent& event : object.events) {
      out.I32(event.type);
      out.I32(event.subtype);
      out.U32(event.script);
    }
  }
  for (const DebugObject& object : objects) out.Text(object.name);
  return out;
}

void Chunk(Bytes& file, std::string_view tag, const Bytes& payload) {
  file.Raw(tag);
  file.U32(At(payload.size()));
  file.Append(payload);
}

}  // namespace

DebugInformation DescribeDebugInformation(std::span<const FunctionSource> sources,
                                          std::span<const ObjectRecord> objects) {
  DebugInformation info;
  std::map<std::string, size_t> record_of_file;
  // -1 marks a function that names no source file; its events are dropped below.
  std::vector<int64_t> record_of_function(sources.size(), -1);
  for (size_t f = 0; f < sources.size(); ++f) {
    const FunctionSource& source = sources[f];
    if (source.file.empty()) continue;
    auto [it, added] = record_of_file.emplace(source.file, info.scripts.size());
    if (added) info.scripts.push_back({source.file, 0, 0});
    DebugScript& script = info.scripts[it->second];
    // The largest last line among the file's functions wins, and the minimum of 1 keeps two
    // records from sharing a base address.
    script.size = std::max({script.size, source.last_line, uint32_t{1}});
    record_of_function[f] = static_cast<int64_t>(it->second);
  }
  uint32_t next = 0;
  for (DebugScript& script : info.scripts) {
    script.base_address = next;
    next += script.size;
  }
  for (const ObjectRecord& object : objects) {
    DebugObject& out = info.objects.emplace_back();
    out.name = object.name;
    for (const ObjectEvent& event : object.events) {
      // The range test must come before the lookup. A skipped event leaves its object in the list,
      // even with no events left.
      if (event.script < 0 || static_cast<size_t>(event.script) >= sources.size()) continue;
      const int64_t record = record_of_function[static_cast<size_t>(event.script)];
      if (record >= 0) out.events.push_back({event.type, event.subtype, static_cast<uint32_t>(record)});
    }
  }
  return info;
}

std::vector<uint8_t> FormatDebugInformation(const DebugInformation& info) {
  Bytes file;
  file.Raw("QXDB");  // the reader does not interpret the header
  file.U32(1);
  // A chunk's payload starts 8 bytes after its tag.
  Chunk(file, "SCPX", ScriptChunk(file.size() + 8, info.scripts));
  // By now file.size() includes the whole SCPX chunk, so the object offsets depend on this order
  // of the two calls.
  Chunk(file, "OBJX", ObjectChunk(file.size() + 8, info.objects));
  return file.Take();
}

std::string WriteDebugInformationFile(const DebugInformation& info, const std::string& path) {
  const std::vector<uint8_t> bytes = FormatDebugInformation(info);
  const std::error_code error = platform::ReplaceWholeFile(path, bytes.data(), bytes.size());
  return error ? error.message() : std::string();
}

}  // namespace zt
