// The body of the test hosts for archive-writing build scripts: creates the archive writer, calls a ZTIR
// build function with the wad object (an object whose "Ref" points at the writer) and the remaining
// arguments as strings, with the given builtin families registered, then finishes the archive.
//
//   <host> MODULE.ztir FUNCTION OUT.wad [TEXT]...
//
// Exit status: 0 written, 1 the script threw (its message on standard error) or the archive could not be
// written, 2 bad arguments or a module that does not load.
#pragma once

#include <cstdio>
#include <initializer_list>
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

namespace zt::testing {

inline int RunBuildHost(int argc, char** argv, const char* name, std::initializer_list<const BuiltinFamily*> families) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s MODULE.ztir FUNCTION OUT.wad [TEXT]...\n", name);
    return 2;
  }
  RuntimeScope runtime;
  InitScriptVM(0, false, 1);
  // The archive's own component writers, which wad_write_options finds by their IDs.
  RegisterArchiveBuiltins();
  for (const BuiltinFamily* family : families) RegisterBuiltinFamily(*family);
  if (!LoadModuleFile(argv[1])) return 2;
  const ztval function = GetGlobalObject()->GetOwnValue(InternName(argv[2]));
  if (!IsCallableValue(function)) {
    std::fprintf(stderr, "no function %s\n", argv[2]);
    return 2;
  }

  WAD wad(argv[3], false);
  const WadWriterLoan loan(wad);
  QXObjectBase* wad_object = NewPlainObject();
  const ScopedValueRoot root(MakeObjectValue(wad_object));
  wad_object->DefineOwnValue(InternName("Ref"), MakeRawPointerValue(&wad), 0);
  std::vector<ztval> args = {MakeObjectValue(wad_object)};
  for (int i = 4; i < argc; ++i) args.push_back(MakeStringValueFromCString(argv[i]));
  try {
    JS_Call(MakeObjectValue(GetGlobalObject()), function, static_cast<int32_t>(args.size()), args.data());
  } catch (const ZTScriptException&) {
    std::fprintf(stderr, "%s\n", GetThrownValueText().c_str());
    return 1;
  }
  if (!wad.Finish()) {
    std::fprintf(stderr, "%s\n", wad.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace zt::testing
