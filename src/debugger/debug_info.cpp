// Reading the debug-information file. Every size, offset, count and index is checked against the bytes
// before it is followed, so a damaged file is refused as a whole instead of read outside its bounds.
#include "debugger/debug_info.h"

#include <cstring>
#include <utility>

#include "core/log.h"
#include "core/name_table.h"
#include "sandbox/filesystem.h"

namespace zt {

namespace {

// Turns the bytes of a debug-information file into linked script, object and event records, and
// answers lookups by code address and by interned name. ParseDebugInfo walks the tagged chunks
// through a FileView, whose reads throw Malformed when they would leave the buffer; the throw ends
// the parse and the half-filled DebugInfo is dropped. Scripts have to be read before objects,
// because an event is bound to its script by index and may rename it. Tags are packed low byte
// first, the order in which a little-endian machine loads the four bytes from the file.
constexpr uint32_t Tag(const char (&text)[5]) {
  return uint32_t{uint8_t(text[0])} | uint32_t{uint8_t(text[1])} << 8 | uint32_t{uint8_t(text[2])} << 16 |
         uint32_t{uint8_t(text[3])} << 24;
}

// Thrown inside the parser only; becomes the malformed-file text.
struct Malformed {};

// Borrows the bytes, which must outlive the view. Offsets are 64 bits wide so that sums of 32-bit
// fields from the file cannot wrap back into range.
class FileView {
 public:
  FileView(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  size_t size() const { return size_; }
  void Need(uint64_t offset, uint64_t length) const {
    // Compares against the remaining bytes instead of adding, so no sum can overflow: with a size
    // of 100, offset 96 and length 8 fail because 8 > 4.
    if (offset > size_ || length > size_ - offset) throw Malformed{};
  }
  uint32_t U32(uint64_t offset) const {
    Need(offset, 4);
    uint32_t v;
    // Copied because an offset from the file need not be aligned to 4.
    std::memcpy(&v, bytes_ + offset, 4);
    return v;
  }
  int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  // The NUL-terminated text at the offset; the NUL must lie inside the file.
  std::string Name(uint64_t offset) const {
    Need(offset, 1);
    const void* end = std::memchr(bytes_ + offset, 0, size_ - offset);
    if (!end) throw Malformed{};
    return std::string(reinterpret_cast<const char*>(bytes_ + offset), static_cast<const uint8_t*>(end) - (bytes_ + offset));
  }
  // A count of offsets followed by the offsets, inside [start, end): a count of 0 or less is none.
  uint32_t Count(uint64_t start, uint64_t end) const {
    // The subtraction is unsigned, so callers must pass start <= end.
    if (end - start < 4) throw Malformed{};
    const int32_t count = I32(start);
    if (count <= 0) return 0;
    // A 20-byte range holds at most (20 - 4) / 4 = 4 offsets. The bound also limits what callers
    // reserve for a damaged count.
    if (uint64_t(count) > (end - start - 4) / 4) throw Malformed{};
    return static_cast<uint32_t>(count);
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

void ReadScripts(const FileView& file, uint64_t start, uint64_t end, DebugInfo& info) {
  const uint32_t count = file.Count(start, end);
  info.scripts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The offset counts from the start of the file, not of the chunk, so a record may lie anywhere
    // in the file.
    const uint32_t record = file.U32(start + 4 + uint64_t{i} * 4);
    auto script = std::make_shared<ScriptInfo>();
    script->base_address = file.U32(record);
    script->size = file.U32(uint64_t{record} + 4);
    script->script_name = file.Name(file.U32(uint64_t{record} + 8));
    script->index = i;
    WindowsPathName split = SplitWindowsPath(script->script_name);
    script->display_name = std::move(split.stem);
    for (const char c : split.extension) {
      if (c != '.') script->extension += c;
    }
    info.scripts.push_back(std::move(script));
  }
}

void ReadObjects(const FileView& file, uint64_t start, uint64_t end, DebugInfo& info) {
  const uint32_t count = file.Count(start, end);
  info.objects.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t record = file.U32(start + 4 + uint64_t{i} * 4);
    ObjectInfo object;
    object.name = file.Name(file.U32(record));
    // Reading the name offset above has already proved that record + 4 is within the file, which
    // Count needs for its range.
    const uint32_t events = file.Count(record + 4, file.size());
    object.events.reserve(events);
    for (uint32_t e = 0; e < events; ++e) {
      const uint64_t event = file.U32(record + 8 + uint64_t{e} * 4);
      EventEntry entry{file.I32(event), file.I32(event + 4), file.U32(event + 8), nullptr};
      if (entry.script_index >= info.scripts.size()) throw Malformed{};
      entry.script = info.scripts[entry.script_index];
      ScriptInfo& script = *entry.script;
      // The first event that uses a script renames it and fixes its object: "Create.js" under
      // object "oDoor" becomes "js_oDoor_Create". The flag keeps later events from prefixing the
      // name again.
      if (!script.event_code) {
        script.display_name = log::Format("{}_{}_{}", script.extension, object.name, script.display_name);
        script.object_index = i;
        script.event_code = true;
      }
      object.events.push_back(std::move(entry));
    }
    info.objects.push_back(std::move(object));
  }
}

std::vector<std::string> ReadSourceNames(const FileView& file, uint64_t start, uint64_t end) {
  const uint32_t count = file.Count(start, end);
  std::vector<std::string> names;
  names.reserve(count);
  // Two steps of indirection: the list gives a record's offset, and the record begins with the
  // offset of the name.
  for (uint32_t i = 0; i < count; ++i) names.push_back(file.Name(file.U32(file.U32(start + 4 + uint64_t{i} * 4))));
  return names;
}

}  // namespace

const ScriptInfo* DebugInfo::FindByAddress(uint64_t address) const {
  for (const std::shared_ptr<ScriptInfo>& script : scripts) {
    // The end is exclusive: base 100 and size 10 cover 100 to 109, and a script of size 0 matches
    // no address.
    const uint32_t end = script->base_address + script->size;  // 32-bit sum, as the IDE computes it
    if (script->base_address <= address && address < end) return script.get();
  }
  return nullptr;
}

const ScriptInfo* DebugInfo::FindByName(uint32_t name_key) const {
  const std::shared_ptr<ScriptInfo>* found = names.Get(name_key);
  return found ? found->get() : nullptr;
}

// For "C:\dir\a.b.js:s" the file name is "a.b.js", the stem "a.b" and the extension ".js". The
// drive goes first, since in "C:a.js" the cut at ':' would otherwise leave "C".
WindowsPathName SplitWindowsPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  const size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  name = name.substr(0, name.find(':'));
  WindowsPathName out;
  out.file_name = std::string(name);
  const size_t dot = name.rfind('.');
  // A dot in first place starts a name, not an extension, so ".cfg" is all stem; ".." needs its
  // own test because its last dot is at position 1.
  const bool has_extension = name != ".." && name.size() > 1 && dot != std::string_view::npos && dot != 0;
  out.extension = has_extension ? std::string(name.substr(dot)) : std::string();
  out.stem = std::string(name.substr(0, name.size() - out.extension.size()));
  return out;
}

DebugInfoResult ParseDebugInfo(const uint8_t* bytes, size_t size, std::string_view path) {
  DebugInfoResult result;
  auto info = std::make_unique<DebugInfo>();
  try {
    const FileView file(bytes, size);
    file.Need(0, 8);
    bool have_scripts = false, have_objects = false, have_sources = false;
    std::vector<std::string> sources;
    // The first 8 bytes must exist but are not interpreted. Need keeps the chunk end within the
    // file, so the position cannot jump past size; a few stray bytes after the last chunk fail in
    // U32. Chunks with other tags are stepped over by their length.
    for (uint64_t at = 8; at != size;) {
      const uint32_t tag = file.U32(at);
      const uint32_t length = file.U32(at + 4);
      const uint64_t start = at + 8;
      file.Need(start, length);
      const uint64_t end = start + length;
      // A second chunk of a kind, or objects before scripts, has no meaning the reader could give it.
      if (tag == Tag("SCPX")) {
        if (have_scripts || have_objects) throw Malformed{};
        ReadScripts(file, start, end, *info);
        have_scripts = true;
      } else if (tag == Tag("OBJX")) {
        if (have_objects || !have_scripts) throw Malformed{};
        ReadObjects(file, start, end, *info);
        have_objects = true;
      } else if (tag == Tag("SCPT")) {
        if (have_sources) throw Malformed{};
        sources = ReadSourceNames(file, start, end);
        have_sources = true;
      }
      at = end;
    }
    // Done after the loop because the source chunk may come before the scripts. Names beyond the
    // last script are dropped.
    for (size_t i = 0; i < sources.size() && i < info->scripts.size(); ++i) info->scripts[i]->source_name = std::move(sources[i]);
    // The event_code flags are final once all chunks are read, so the plain list can be built
    // here.
    for (const std::shared_ptr<ScriptInfo>& script : info->scripts) {
      if (!script->event_code) info->plain_scripts.push_back(script);
      info->names.Insert(InternName(script->script_name), script);
    }
  } catch (const Malformed&) {
    result.error = log::Format("Malformed qxdebug file: '{}'", path);
    return result;
  }
  result.info = std::move(info);
  return result;
}

DebugInfoResult ReadDebugInfo(std::string_view path) {
  uint32_t size = 0;
  platform::FileBlock bytes = platform::Filesystem::Exists(path) ? platform::Filesystem::ReadFile(path, &size) : nullptr;
  if (!bytes) return {nullptr, log::Format("Couldn't open qxdebug file: '{}'", path)};
  return ParseDebugInfo(bytes.get(), size, path);
}

}  // namespace zt
