// RegisterDSBuiltins, the list and map families: the list's indexes, marks and order, and the map's keys,
// nested lists and maps, iteration and arrays of keys or values.
#include <optional>

#include "core/arrays.h"
#include "core/log.h"
#include "script/binding.h"
#include "stdlib/ds_builtins.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

// ---- Lists

ztval ds_list_create() { return HandleOf(NewDSList()); }

void ds_list_add(CDS_List* list, Rest values) {
  for (int32_t i = 0; i < values.count; ++i) list->Add(values[i]);
}

void ds_list_insert(CDS_List* list, int32_t index, ztval value) { list->Insert(index, value); }
void ds_list_replace(CDS_List* list, int32_t index, ztval value) { list->Replace(index, value); }
void ds_list_delete(CDS_List* list, int32_t index) { list->Delete(index); }
double ds_list_find_index(CDS_List* list, ztval value) { return list->FindIndex(value); }
ztval ds_list_find_value(CDS_List* list, int32_t index) { return list->FindValue(index); }

template <DSMark Mark>
bool IsMarked(CDS_List* list, int32_t index) {
  const DSElement* e = list->ElementAt(index);
  return e && e->mark == Mark;
}

// The value is not looked at: what destroys nested structures skips a value of another type.
template <DSMark Mark>
ztval MarkAs(CDS_List* list, int32_t index) {
  DSElement* e = list->ElementAt(index);
  if (!e) return kUndefinedValue;
  e->mark = Mark;
  return e->value;
}

void ds_list_sort(CDS_List* list, bool ascending) { list->Sort(ascending); }
void ds_list_shuffle(CDS_List* list) { list->Shuffle(); }

void ds_list_set(CDS_List* list, int32_t index, ztval value) {
  if (index < 0) {
    log::GetDefaultLogger()->Log(log::Level::Info, "LIST index is negative ({})\n", index);
    return;
  }
  list->SetAt(index, value);
}

// ---- Maps

ztval ds_map_create(std::optional<int32_t> size) { return HandleOf(NewDSMapSized(size.value_or(0))); }
bool ds_map_add(CDS_Map* map, ztval key, ztval value) { return map->Add(key, value); }
void ds_map_set(CDS_Map* map, ztval key, ztval value) { map->Set(key, value); }
bool ds_map_add_list(CDS_Map* map, ztval key, CDS_List* val) { return map->Add(key, HandleOf(val), kDSMarkList); }
bool ds_map_add_map(CDS_Map* map, ztval key, CDS_Map* val) { return map->Add(key, HandleOf(val), kDSMarkMap); }
bool ds_map_replace(CDS_Map* map, ztval key, ztval value) { return map->Replace(key, value, kDSMarkPlain); }
bool ds_map_replace_list(CDS_Map* map, ztval key, CDS_List* val) {
  return map->Replace(key, HandleOf(val), kDSMarkList);
}
bool ds_map_replace_map(CDS_Map* map, ztval key, CDS_Map* val) { return map->Replace(key, HandleOf(val), kDSMarkMap); }
void ds_map_delete(CDS_Map* map, ztval key) { map->Delete(key); }
bool ds_map_exists(CDS_Map* map, ztval key) { return map->Exists(key); }

// Keys or values in iteration order, appended after the given array's elements.
template <bool Keys>
ztval ToArray(CDS_Map* map, std::optional<QXArray*> array) {
  QXArray* target = array ? *array : NewZTLArray(0);
  const uint64_t start = target->length();
  uint64_t n = 0;
  map->ForEach([&](const DSMapEntry& e) { target->SetElementGrow(start + n++, Keys ? e.key : e.value); });
  return target->ToValue();
}

ztval ds_map_find_value(CDS_Map* map, ztval key) {
  const DSMapEntry* e = map->Find(key);
  return e ? e->value : kUndefinedValue;
}

template <DSMark Mark>
bool IsMarkedKey(CDS_Map* map, ztval key) {
  const DSMapEntry* e = map->Find(key);
  return e && e->mark == Mark;
}

ztval KeyOf(const DSMapEntry* e) { return e ? e->key : kUndefinedValue; }
ztval ds_map_find_previous(CDS_Map* map, ztval key) { return KeyOf(map->FindPrevious(key)); }
ztval ds_map_find_next(CDS_Map* map, ztval key) { return KeyOf(map->FindNext(key)); }
ztval ds_map_find_first(CDS_Map* map) { return KeyOf(map->FindFirst()); }
ztval ds_map_find_last(CDS_Map* map) { return KeyOf(map->FindLast()); }

constexpr Builtin kDSListBuiltins[] = {
    Bind<ds_list_create, "ds_list_create">(),
    Bind<DSDestroy<CDS_List>, "ds_list_destroy", "list">(),
    Bind<DSClear<CDS_List>, "ds_list_clear", "list">(),
    Bind<DSCopy<CDS_List>, "ds_list_copy", "dest", "src">(),
    Bind<DSSize<CDS_List>, "ds_list_size", "list">(),
    Bind<DSEmpty<CDS_List>, "ds_list_empty", "list">(),
    Bind<ds_list_add, "ds_list_add", "list", "...values">(),
    Bind<ds_list_insert, "ds_list_insert", "list", "index", "value">(),
    Bind<ds_list_replace, "ds_list_replace", "list", "index", "value">(),
    Bind<ds_list_delete, "ds_list_delete", "list", "index">(),
    Bind<ds_list_find_index, "ds_list_find_index", "list", "value">(),
    Bind<ds_list_find_value, "ds_list_find_value", "list", "index">(),
    Bind<IsMarked<kDSMarkMap>, "ds_list_is_map", "list", "index">(),
    Bind<IsMarked<kDSMarkList>, "ds_list_is_list", "list", "index">(),
    Bind<MarkAs<kDSMarkList>, "ds_list_mark_as_list", "list", "index">(),
    Bind<MarkAs<kDSMarkMap>, "ds_list_mark_as_map", "list", "index">(),
    Bind<ds_list_sort, "ds_list_sort", "list", "ascending">(),
    Bind<ds_list_shuffle, "ds_list_shuffle", "list">(),
    Bind<DSWrite<CDS_List>, "ds_list_write", "list">(),
    Bind<DSRead<CDS_List>, "ds_list_read", "list", "str", "legacy">(),
    Bind<ds_list_set, "ds_list_set", "list", "index", "value">(),
};
static_assert(std::size(kDSListBuiltins) == 21);

constexpr Builtin kDSMapBuiltins[] = {
    Bind<ds_map_create, "ds_map_create", "size">(),
    Bind<DSDestroy<CDS_Map>, "ds_map_destroy", "map">(),
    Bind<DSClear<CDS_Map>, "ds_map_clear", "map">(),
    Bind<DSCopy<CDS_Map>, "ds_map_copy", "dest", "src">(),
    Bind<DSSize<CDS_Map>, "ds_map_size", "map">(),
    Bind<DSEmpty<CDS_Map>, "ds_map_empty", "map">(),
    Bind<ds_map_add, "ds_map_add", "map", "key", "value">(),
    Bind<ds_map_set, "ds_map_set", "map", "key", "value">(),
    Bind<ds_map_add_list, "ds_map_add_list", "map", "key", "val">(),
    Bind<ds_map_add_map, "ds_map_add_map", "map", "key", "val">(),
    Bind<ds_map_replace, "ds_map_replace", "map", "key", "value">(),
    Bind<ds_map_replace_list, "ds_map_replace_list", "map", "key", "val">(),
    Bind<ds_map_replace_map, "ds_map_replace_map", "map", "key", "val">(),
    Bind<ds_map_delete, "ds_map_delete", "map", "key">(),
    Bind<ds_map_exists, "ds_map_exists", "map", "key">(),
    Bind<ToArray<true>, "ds_map_keys_to_array", "map", "array">(),
    Bind<ToArray<false>, "ds_map_values_to_array", "map", "array">(),
    Bind<ds_map_find_value, "ds_map_find_value", "map", "key">(),
    Bind<IsMarkedKey<kDSMarkMap>, "ds_map_is_map", "map", "key">(),
    Bind<IsMarkedKey<kDSMarkList>, "ds_map_is_list", "map", "key">(),
    Bind<ds_map_find_previous, "ds_map_find_previous", "map", "key">(),
    Bind<ds_map_find_next, "ds_map_find_next", "map", "key">(),
    Bind<ds_map_find_first, "ds_map_find_first", "map">(),
    Bind<ds_map_find_last, "ds_map_find_last", "map">(),
    Bind<DSWrite<CDS_Map>, "ds_map_write", "map">(),
    Bind<DSRead<CDS_Map>, "ds_map_read", "map", "str", "legacy">(),
};
static_assert(std::size(kDSMapBuiltins) == 26);

}  // namespace

extern const BuiltinFamily kDSListFamily = {"DataStructureLists", FunctionLanguage::Script, nullptr, kDSListBuiltins};
extern const BuiltinFamily kDSMapFamily = {"DataStructureMaps", FunctionLanguage::Script, nullptr, kDSMapBuiltins};

}  // namespace zt
