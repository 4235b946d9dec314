// The converters of data-structure handles, so that a builtin of any family takes a structure as a typed
// parameter.
#pragma once

#include "script/binding.h"
#include "stdlib/ds_structures.h"

namespace zt {

template <> struct ArgTo<CDS_Stack*> { static CDS_Stack* Convert(ztval v) { return ValueToDSStack(v); } };
template <> struct ArgTo<CDS_Queue*> { static CDS_Queue* Convert(ztval v) { return ValueToDSQueue(v); } };
template <> struct ArgTo<CDS_List*> { static CDS_List* Convert(ztval v) { return ValueToDSList(v); } };
template <> struct ArgTo<CDS_Map*> { static CDS_Map* Convert(ztval v) { return ValueToDSMap(v); } };
template <> struct ArgTo<CDS_Priority*> { static CDS_Priority* Convert(ztval v) { return ValueToDSPriority(v); } };
template <> struct ArgTo<CDS_Grid*> { static CDS_Grid* Convert(ztval v) { return ValueToDSGrid(v); } };

}  // namespace zt
