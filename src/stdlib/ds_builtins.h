// What the data-structure builtin families share: the converters of structure handles (ds_arguments.h),
// the boxing of a new structure's handle and the shapes every structure family binds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/boxes.h"
#include "script/binding.h"
#include "stdlib/ds_arguments.h"
#include "stdlib/ds_structures.h"

namespace zt {

inline ztval HandleOf(CDS_Base* ds) { return MakeTaggedNativeValue(ds); }
inline QXString* TextOf(std::string&& text) { return QXString::FromStdString(std::move(text)); }

// ---- The shared shapes: destroy, clear, copy, size, empty, write, read

template <class T>
void DSDestroy(T* ds) {
  ds->Destroy();
}
template <class T>
void DSClear(T* ds) {
  ds->Clear();
}
template <class T>
void DSCopy(T* dest, T* src) {
  dest->Assign(src);
}
template <class T>
double DSSize(T* ds) {
  return ds->Size();
}
template <class T>
bool DSEmpty(T* ds) {
  return ds->Empty();
}
template <class T>
QXString* DSWrite(T* ds) {
  return TextOf(ds->WriteToString());
}
// The legacy flag is converted, so that a value that is no bool is refused, and has no effect.
template <class T>
void DSRead(T* ds, std::string_view str, std::optional<bool>) {
  ds->ReadFromString(str);
}

}  // namespace zt
