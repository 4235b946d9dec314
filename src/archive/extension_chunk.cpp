// Reading and writing the "EXTN" chunk.
#include "archive/archive.h"
#include "archive/extension_chunk.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "extensions/extensions.h"

namespace zt {
namespace {

// Turns an EXTN chunk into entries of the global extension list and writes such a chunk from a
// script array. Records nest as extension, file and function, with options beside the files, and
// child records are reached through tables of offsets. The option list alone has no offset: the
// reader finds it where the last file record ended, so the writer must lay records out depth first
// with the options straight after the files. One reader serves a whole chunk, because its record
// budget covers all extensions together.
constexpr int64_t kExtensionHeaderSize = 16;  // name, version, className, F
constexpr int64_t kFileHeaderSize = 20;       // name, initFunction, finalFunction, kind, K
constexpr int64_t kFunctionHeaderSize = 20;   // name, externalName, kind, returnType, A
constexpr int64_t kOptionSize = 12;           // name, value, optionType
// No record is smaller than this, so a chunk whose records do not overlap holds at most size / 12 of them.
constexpr int64_t kSmallestRecord = 12;

// Decodes the nested records, each of which passes through Enter for its bounds and budget test.
// The position just behind a record travels up through the `end` pointers to ReadExtension, which
// needs it to find the options.
class ExtensionReader {
 public:
  explicit ExtensionReader(WADFile& wad) : wad_(wad), records_left_(wad.chunk().size / kSmallestRecord) {}

  CExtension ReadExtension(int64_t x) {
    CExtension extension;
    Enter(x, kExtensionHeaderSize, "extension record");
    extension.name = Text(x);
    extension.version = Text(x + 4);
    extension.class_name = Text(x + 8);
    const int32_t files = Count(x + 12, "extension record");
    // This is the place of the options if no file record is read; each ReadFile then moves it on.
    // With x = 100 and one file it starts at 120. If that file lies at 120 and has one function at
    // 144 with two argument types, the options begin at 144 + 20 + 8 = 172.
    int64_t position = x + kExtensionHeaderSize + 4 * int64_t{files};
    for (int32_t i = 0; i < files; ++i) {
      const int32_t file = wad_.ReadOffset(x + kExtensionHeaderSize + 4 * i);
      // An offset of 0 is skipped and leaves `position` alone. ReadFile overwrites it without
      // comparing, so the file read last decides, not the one lying highest.
      if (file != 0) extension.files.push_back(ReadFile(file, &position));
    }
    // The option list has no offset of its own: it follows the last file record read.
    const int32_t options = Count(position, "extension option list");
    for (int32_t i = 0; i < options; ++i) {
      const int32_t option = wad_.ReadOffset(position + 4 + 4 * i);
      if (option != 0) extension.options.push_back(ReadOption(option));
    }
    return extension;
  }

 private:
  // Sets `end` behind its own function table first, so a file without functions still yields a
  // valid end; each function read then moves it further.
  CExtensionFile ReadFile(int64_t y, int64_t* end) {
    CExtensionFile file;
    Enter(y, kFileHeaderSize, "extension file record");
    file.name = Text(y);
    file.init_function = Text(y + 4);
    file.final_function = Text(y + 8);
    file.kind = wad_.Read<int32_t>(y + 12);
    const int32_t functions = Count(y + 16, "extension file record");
    *end = y + kFileHeaderSize + 4 * int64_t{functions};
    for (int32_t i = 0; i < functions; ++i) {
      const int32_t function = wad_.ReadOffset(y + kFileHeaderSize + 4 * i);
      if (function != 0) file.functions.push_back(ReadFunction(function, end));
    }
    return file;
  }

  CExtensionFunction ReadFunction(int64_t z, int64_t* end) {
    CExtensionFunction function;
    Enter(z, kFunctionHeaderSize, "extension function record");
    function.name = Text(z);
    function.external_name = Text(z + 4);
    function.kind = wad_.Read<int32_t>(z + 8);
    function.return_type = wad_.Read<int32_t>(z + 12);
    const int32_t codes = Count(z + 16, "extension function record");
    // Surplus types are dropped from the result but still take up space in the chunk, so `end` is
    // computed from `codes`. With 20 types the record ends at z + 100; using the 16 kept would
    // give z + 84, and the option list would be looked for among the argument types.
    function.argument_count = std::min(codes, CExtensionFunction::kMaxArgumentTypes);
    if (codes > CExtensionFunction::kMaxArgumentTypes) {
      log::GetDefaultLogger()->Log(log::Level::Warning,
                                   "Warning: extension function {} has {} argument types; only the first 16 are "
                                   "kept\n",
                                   function.name, codes);
    }
    for (int32_t i = 0; i < function.argument_count; ++i) {
      function.argument_types[static_cast<size_t>(i)] = wad_.Read<int32_t>(z + kFunctionHeaderSize + 4 * i);
    }
    *end = z + kFunctionHeaderSize + 4 * int64_t{codes};
    return function;
  }

  CExtensionOption ReadOption(int64_t at) {
    CExtensionOption option;
    Enter(at, kOptionSize, "extension option record");
    option.name = Text(at);
    option.value = Text(at + 4);
    option.option_type = wad_.Read<int32_t>(at + 8);
    return option;
  }

  // A record of at least `size` bytes starts here. Records that point back at each other could otherwise
  // make a small chunk produce records without end.
  void Enter(int64_t at, int64_t size, const char* what) {
    // Bounds are tested first, then one record is taken from the budget. A chunk of 120 bytes
    // allows ten records, and the eleventh is refused.
    wad_.CheckInChunk(at, size, what);
    if (--records_left_ < 0) wad_.Refuse("more extension records than their chunk can hold", at);
  }
  // The int32 count at pos, followed by that many int32 entries inside the chunk.
  int32_t Count(int64_t pos, const char* what) {
    // The count itself must lie in the chunk before it is read, and the entries are tested before
    // a caller loops over them. The size is 64-bit: a count of 1073741824 needs 4294967296 bytes,
    // which would wrap to 0 in 32 bits.
    wad_.CheckInChunk(pos, 4, what);
    const int32_t count = wad_.Read<int32_t>(pos);
    if (count < 0) wad_.Check(WadError::NegativeCount, pos);
    wad_.CheckInChunk(pos + 4, 4 * int64_t{count}, what);
    return count;
  }
  // Copies the text, so the extension list owns its strings.
  std::string Text(int64_t pos) const { return std::string(wad_.ReadStringRef(pos).text); }

  WADFile& wad_;
  int64_t records_left_;
};

// ---- Writing

ztval Field(QXObjectBase* object, const char* name) { return object->GetOwnValue(InternName(name)); }

// A null result is raised as an error here, so the writers below can use the object without
// testing it.
QXObjectBase* ObjectField(ztval v) {
  QXObjectBase* object = RequireObject(v);
  if (object == nullptr) RaiseError(kExpectedObject);
  return object;
}

void WriteText(WAD& writer, QXObjectBase* object, const char* name) {
  writer.WriteStringRef(RequireString(Field(object, name))->view());
}

void WriteInt(WAD& writer, QXObjectBase* object, const char* name) {
  writer.WriteInt32(ValueToInt32(Field(object, name)));
}

QXArray* ArrayField(QXObjectBase* object, const char* name) {
  QXArray* array = ValueAsArray(Field(object, name));
  if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return array;
}

// An offset table for the array, then each element's record with its slot patched to it.
template <class WriteElement>
void WriteRecordList(WAD& writer, QXArray* array, WriteElement write_element) {
  // The table is written first with open slots, as the records' positions are not known until
  // those before them are written, nested records included.
  const uint64_t count = array->length();
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(count));
  if (slots.size() != count) return;  // the writer has stopped
  for (uint64_t i = 0; i < count; ++i) {
    // The slot must be filled before its element is written, while the write position is still the
    // start of that record.
    writer.FillOffsetSlot(slots[i]);
    write_element(ObjectField(array->GetElement(i)));
  }
}

// Writes every argument type, even beyond the number ReadFunction keeps.
void WriteFunction(WAD& writer, QXObjectBase* function) {
  WriteText(writer, function, "name");
  WriteText(writer, function, "externalName");
  WriteInt(writer, function, "kind");
  WriteInt(writer, function, "returnType");
  QXArray* args = ArrayField(function, "args");
  writer.WriteInt32(static_cast<int32_t>(args->length()));
  for (uint64_t i = 0; i < args->length(); ++i) writer.WriteInt32(ValueToInt32(args->GetElement(i)));
}

void WriteFile(WAD& writer, QXObjectBase* file) {
  WriteText(writer, file, "name");
  WriteText(writer, file, "initFunction");
  WriteText(writer, file, "finalFunction");
  WriteInt(writer, file, "kind");
  // The functions follow their file at once, ahead of the next file, so the last file's end is
  // also the end of all files.
  WriteRecordList(writer, ArrayField(file, "functions"), [&](QXObjectBase* f) { WriteFunction(writer, f); });
}

void WriteOption(WAD& writer, QXObjectBase* option) {
  WriteText(writer, option, "name");
  WriteText(writer, option, "value");  // already base64
  WriteInt(writer, option, "optionType");
}

// The name is taken from the element itself, the rest from its "data" object.
void WriteExtension(WAD& writer, QXObjectBase* element) {
  WriteText(writer, element, "name");
  QXObjectBase* data = ObjectField(Field(element, "data"));
  WriteText(writer, data, "version");
  WriteText(writer, data, "className");
  WriteRecordList(writer, ArrayField(data, "files"), [&](QXObjectBase* file) { WriteFile(writer, file); });
  // Must come directly after the files: no offset is stored, and anything written in between would
  // be read as the option count.
  WriteRecordList(writer, ArrayField(data, "options"), [&](QXObjectBase* option) { WriteOption(writer, option); });
}

}  // namespace

// A payload of 0 stands for no data and succeeds without touching the list.
bool ReadExtensionsChunk(WADFile& wad, int32_t payload) {
  if (payload == 0) return true;
  ExtensionReader reader(wad);
  wad.CheckInChunk(payload, 4, "extension table");
  const int32_t count = wad.Read<int32_t>(payload);
  if (count < 0) wad.Check(WadError::NegativeCount, payload);
  wad.CheckInChunk(payload + 4, 4 * int64_t{count}, "extension table");
  // The chunk's extensions join the list together, once all of them have been read.
  std::vector<CExtension> extensions;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t record = wad.ReadOffset(payload + 4 + 4 * int64_t{i});
    if (record != 0) extensions.push_back(reader.ReadExtension(record));
  }
  std::vector<CExtension>& list = ExtensionList();
  // Appending keeps the extensions of chunks read earlier, with the new ones behind them.
  list.insert(list.end(), std::make_move_iterator(extensions.begin()), std::make_move_iterator(extensions.end()));
  return true;
}

// The argument is tested before the chunk is begun, so a value that is not an array leaves no
// empty chunk behind.
void WriteExtensionsChunk(WAD& writer, ztval extension_list) {
  QXArray* list = ValueAsArray(extension_list);
  if (list == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  writer.BeginChunk("EXTN");
  WriteRecordList(writer, list, [&](QXObjectBase* element) { WriteExtension(writer, element); });
}

// The writer is obtained before the list is looked at, so with two bad arguments it is the wad
// that is reported.
void WriteExtensionsToWAD(ztval wad, ztval extension_list) {
  WriteExtensionsChunk(RequireLentWadWriter(ObjectField(wad), "wad_write_extensions"), extension_list);
}

}  // namespace zt
