// A test host for sound-writing build scripts: creates the archive writer, calls a ZTIR build function with
// the wad object (an object whose "Ref" points at the writer) and the remaining arguments as strings, with
// the JSON builtins and the sound archive-writing builtins registered, then finishes the archive.
//
//   sound_build_host MODULE.ztir FUNCTION OUT.wad [TEXT]...
//
// Exit status: 0 written, 1 the script threw (its message on standard error) or the archive could not be
// written, 2 bad arguments or a module that does not load.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/wad_writer.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "sound/sound.h"
#include "stdlib/json.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sound_build_host MODULE.ztir FUNCTION OUT.wad [TEXT]...\n");
    return 2;
  }
  zt::RuntimeScope runtime;
  zt::InitScriptVM(0, false, 1);
  zt::RegisterBuiltinFamily(zt::kJSONFamily);
  zt::RegisterBuiltinFamily(zt::kWadWriteAudioFamily);
  if (!zt::LoadModuleFile(argv[1])) return 2;
  const zt::ztval function = zt::GetGlobalObject()->GetOwnValue(zt::InternName(argv[2]));
  if (!zt::IsCallableValue(function)) {
    std::fprintf(stderr, "no function %s\n", argv[2]);
    return 2;
  }

  zt::WAD wad(argv[3], false);
  const zt::WadWriterLoan loan(wad);
  zt::QXObjectBase* wad_object = zt::NewPlainObject();
  const zt::ScopedValueRoot root(zt::MakeObjectValue(wad_object));
  wad_object->DefineOwnValue(zt::InternName("Ref"), zt::MakeRawPointerValue(&wad), 0);
  std::vector<zt::ztval> args = {zt::MakeObjectValue(wad_object)};
  for (int i = 4; i < argc; ++i) args.push_back(zt::MakeStringValueFromCString(argv[i]));
  try {
    zt::JS_Call(zt::MakeObjectValue(zt::GetGlobalObject()), function, static_cast<int32_t>(args.size()), args.data());
  } catch (const zt::ZTScriptException&) {
    std::fprintf(stderr, "%s\n", zt::GetThrownValueText().c_str());
    return 1;
  }
  if (!wad.Finish()) {
    std::fprintf(stderr, "%s\n", wad.error().c_str());
    return 1;
  }
  return 0;
}
