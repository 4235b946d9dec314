// What the data-structure builtin families share: one converter per structure type, so that a handle
// argument is a typed parameter of the body, and the boxing of a new structure's handle.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/boxes.h"
#include "script/binding.h"
#include "stdlib/ds_structures.h"

namespace zt {

template <> struct ArgTo<CDS_Stack*> { static CDS_Stack* Convert(ztval v) { return ValueToDSStack(v); } };
template <> struct ArgTo<CDS_Queue*> { static CDS_Queue* Convert(ztval v) { return ValueToDSQueue(v); } };
template <> struct ArgTo<CDS_List*> { static CDS_List* Convert(ztval v) { return ValueToDSList(v); } };
template <> struct ArgTo<CDS_Map*> { static CDS_Map* Convert(ztval v) { return ValueToDSMap(v); } };
template <> struct ArgTo<CDS_Priority*> { static CDS_Priority* Convert(ztval v) { return ValueToDSPriority(v); } };
template <> struct ArgTo<CDS_Grid*> { static CDS_Grid* Convert(ztval v) { return ValueToDSGrid(v); } };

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
