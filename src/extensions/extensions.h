// Extensions and native code: the extension records an archive carries, and the external functions
// scripts define over native libraries. The services stand in the public headers beside this one:
//
//   extension_records.h   extension records read from archives, their option values, the extension builtins
//   external_libraries.h  native libraries loaded at run time and the functions resolved in them
#pragma once

namespace zt {

struct BuiltinFamily;

// Makes the extensions' world in the installed runtime; the program makes the worlds in layer order.
void MakeExtensionsWorld();

// external_define, external_call and external_free.
extern const BuiltinFamily kExternalFamily;

}  // namespace zt
