// The "EXTN" chunk: the archive's extension records, read into the extensions' list and written from
// script data.
//
// Payload: an offset table of extension records. Extension record (at X): name, version, className string
// references, F, F file offsets; the file records follow, each followed by its function records; the option
// list (O, O option offsets, then the option records) follows directly after the last file record read.
// File record: name, initFunction, finalFunction, kind, K, K function offsets. Function record: name,
// externalName, kind, returnType, A, then A int32 argument codes. Option record: name, value (base64),
// optionType. A zero offset skips its entry.
#pragma once

#include <cstdint>

#include "core/ztval.h"

namespace zt {

class WAD;
class WADFile;

// Appends the chunk's extensions to ExtensionList(). Every record must lie inside the chunk; a function
// keeps at most 16 argument codes (the rest are skipped with a warning).
bool ReadExtensionsChunk(WADFile& wad, int32_t payload);

// Writes the "EXTN" chunk from an array of {name, data} objects, data holding "version", "className",
// "files" and "options" as scripts describe them. Script errors: "expected object", "expected string",
// and the TypeError "type error" for a list that is not an array.
void WriteExtensionsChunk(WAD& writer, ztval extension_list);
// The same with the writer lent to scripts that the wad object's "Ref" points at ("wad_write_extensions -
// invalid wad object" else).
void WriteExtensionsToWAD(ztval wad, ztval extension_list);

}  // namespace zt
