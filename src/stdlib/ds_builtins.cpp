// RegisterDSBuiltins, first part: the ZTDSType enum, ds_set_precision, ds_exists, and the stack, queue and
// priority-queue builtins. Each body calls one operation of its structure.
#include "script/binding.h"
#include "script/script.h"
#include "stdlib/ds_builtins.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

// ---- Types, precision, existence

enum ZTDSType : int32_t {
  // The numbers are written out because scripts pass them to ds_exists as plain integers. They
  // start at 1, so 0 names no type.
  ds_type_map = 1,
  ds_type_list = 2,
  ds_type_stack = 3,
  ds_type_queue = 4,
  ds_type_grid = 5,
  ds_type_priority = 6,
};

// The script-visible name of each type next to its number. A new type needs a row here as well as
// a case in ds_exists, since neither is derived from the other.
constexpr EnumMember kDSTypes[] = {
    {"ds_type_map", ds_type_map},     {"ds_type_list", ds_type_list}, {"ds_type_stack", ds_type_stack},
    {"ds_type_queue", ds_type_queue}, {"ds_type_grid", ds_type_grid}, {"ds_type_priority", ds_type_priority},
};

// Each type number is a global and a member of the enum object, which is reused when it exists.
void DefineDSTypes() { DefineEnumGroup({"ZTDSType", kDSTypes, true}); }

void ds_set_precision(double prec) { SetDSEpsilon(prec); }

// Finding the structure is not enough: a destroyed one can still be reached through its handle.
// The grid's Destroy, for one, empties the cells and sets a flag but does not free the object. A
// handle that finds nothing gives a null pointer and counts as not live.
template <class T>
bool Live(ztval value) {
  const T* ds = FindDS<T>(value);
  return ds && !ds->destroyed();
}

// The type number picks the class the handle is looked up as. A number outside 1 to 6, such as 0
// or 7, answers false instead of raising an error.
bool ds_exists(ztval value, int32_t type) {
  switch (type) {
    case ds_type_map: return Live<CDS_Map>(value);
    case ds_type_list: return Live<CDS_List>(value);
    case ds_type_stack: return Live<CDS_Stack>(value);
    case ds_type_queue: return Live<CDS_Queue>(value);
    case ds_type_grid: return Live<CDS_Grid>(value);
    case ds_type_priority: return Live<CDS_Priority>(value);
    default: return false;
  }
}

// ---- Stacks

ztval ds_stack_create() { return HandleOf(NewDSStack()); }

// The values go in one by one in argument order, so after a push of 1, 2, 3 the 3 was pushed last.
// With no values the stack is left as it is.
void ds_stack_push(CDS_Stack* stack, Rest values) {
  for (int32_t i = 0; i < values.count; ++i) stack->Push(values[i]);
}

ztval ds_stack_pop(CDS_Stack* stack) { return stack->Pop(); }
ztval ds_stack_top(CDS_Stack* stack) { return stack->Top(); }

// ---- Queues

ztval ds_queue_create() { return HandleOf(NewDSQueue()); }

// Argument order is queue order: enqueuing a and b in one call is the same as two calls, a first.
void ds_queue_enqueue(CDS_Queue* queue, Rest values) {
  for (int32_t i = 0; i < values.count; ++i) queue->Enqueue(values[i]);
}

ztval ds_queue_dequeue(CDS_Queue* queue) { return queue->Dequeue(); }
ztval ds_queue_head(CDS_Queue* queue) { return queue->Head(); }
ztval ds_queue_tail(CDS_Queue* queue) { return queue->Tail(); }

// ---- Priority queues

ztval ds_priority_create() { return HandleOf(NewDSPriority()); }
// Both the value and its priority are taken as ztval, so this body hands the priority over without
// turning it into a number.
void ds_priority_add(CDS_Priority* handle, ztval value, ztval priority) { handle->Add(value, priority); }
void ds_priority_change_priority(CDS_Priority* handle, ztval value, ztval priority) {
  handle->ChangePriority(value, priority);
}
ztval ds_priority_find_priority(CDS_Priority* handle, ztval value) { return handle->FindPriority(value); }
void ds_priority_delete_value(CDS_Priority* handle, ztval value) { handle->DeleteValue(value); }
// Unlike ds_priority_delete_value, which gives the script no result, the two deletions by rank
// return what the structure's operation returns.
ztval ds_priority_delete_min(CDS_Priority* handle) { return handle->DeleteMin(); }
ztval ds_priority_find_min(CDS_Priority* handle) { return handle->FindMin(); }
ztval ds_priority_delete_max(CDS_Priority* handle) { return handle->DeleteMax(); }
ztval ds_priority_find_max(CDS_Priority* handle) { return handle->FindMax(); }

// Each row ties a C++ function to its script name and argument names, in parameter order. The
// handle converters turn the first argument into a typed pointer, so one shared template serves
// several rows. The order matters for copies: ds_stack_copy(a, b) ends in a->Assign(b), which
// overwrites a. The "...values" name goes with a Rest parameter.
constexpr Builtin kDSBuiltins[] = {
    Bind<ds_set_precision, "ds_set_precision", "prec">(),
    Bind<ds_exists, "ds_exists", "value", "type">(),
    Bind<ds_stack_create, "ds_stack_create">(),
    Bind<DSDestroy<CDS_Stack>, "ds_stack_destroy", "stack">(),
    Bind<DSClear<CDS_Stack>, "ds_stack_clear", "stack">(),
    Bind<DSCopy<CDS_Stack>, "ds_stack_copy", "dest", "src">(),
    Bind<DSSize<CDS_Stack>, "ds_stack_size", "stack">(),
    Bind<DSEmpty<CDS_Stack>, "ds_stack_empty", "stack">(),
    Bind<ds_stack_push, "ds_stack_push", "stack", "...values">(),
    Bind<ds_stack_pop, "ds_stack_pop", "stack">(),
    Bind<ds_stack_top, "ds_stack_top", "stack">(),
    Bind<DSWrite<CDS_Stack>, "ds_stack_write", "stack">(),
    Bind<DSRead<CDS_Stack>, "ds_stack_read", "stack", "str", "legacy">(),
    Bind<ds_queue_create, "ds_queue_create">(),
    Bind<DSDestroy<CDS_Queue>, "ds_queue_destroy", "queue">(),
    Bind<DSClear<CDS_Queue>, "ds_queue_clear", "queue">(),
    Bind<DSCopy<CDS_Queue>, "ds_queue_copy", "dest", "src">(),
    Bind<DSSize<CDS_Queue>, "ds_queue_size", "queue">(),
    Bind<DSEmpty<CDS_Queue>, "ds_queue_empty", "queue">(),
    Bind<ds_queue_enqueue, "ds_queue_enqueue", "queue", "...values">(),
    Bind<ds_queue_dequeue, "ds_queue_dequeue", "queue">(),
    Bind<ds_queue_head, "ds_queue_head", "queue">(),
    Bind<ds_queue_tail, "ds_queue_tail", "queue">(),
    Bind<DSWrite<CDS_Queue>, "ds_queue_write", "queue">(),
    Bind<DSRead<CDS_Queue>, "ds_queue_read", "queue", "str", "legacy">(),
};
// Adding or dropping a row without changing this number stops the build: 2 general rows, 11 for
// stacks and 12 for queues make 25.
static_assert(std::size(kDSBuiltins) == 25);

constexpr Builtin kDSPriorityBuiltins[] = {
    Bind<ds_priority_create, "ds_priority_create">(),
    Bind<DSDestroy<CDS_Priority>, "ds_priority_destroy", "handle">(),
    Bind<DSClear<CDS_Priority>, "ds_priority_clear", "handle">(),
    Bind<DSCopy<CDS_Priority>, "ds_priority_copy", "dest", "src">(),
    Bind<DSSize<CDS_Priority>, "ds_priority_size", "handle">(),
    Bind<DSEmpty<CDS_Priority>, "ds_priority_empty", "handle">(),
    Bind<ds_priority_add, "ds_priority_add", "handle", "value", "priority">(),
    Bind<ds_priority_change_priority, "ds_priority_change_priority", "handle", "value", "priority">(),
    Bind<ds_priority_find_priority, "ds_priority_find_priority", "handle", "value">(),
    Bind<ds_priority_delete_value, "ds_priority_delete_value", "handle", "value">(),
    Bind<ds_priority_delete_min, "ds_priority_delete_min", "handle">(),
    Bind<ds_priority_find_min, "ds_priority_find_min", "handle">(),
    Bind<ds_priority_delete_max, "ds_priority_delete_max", "handle">(),
    Bind<ds_priority_find_max, "ds_priority_find_max", "handle">(),
    Bind<DSWrite<CDS_Priority>, "ds_priority_write", "handle">(),
    Bind<DSRead<CDS_Priority>, "ds_priority_read", "handle", "str", "legacy">(),
};
// Eight rows of shared shapes and creation, and eight of the priority queue's own operations.
static_assert(std::size(kDSPriorityBuiltins) == 16);

}  // namespace

// DefineDSTypes travels with this family, so the type numbers are defined through it. The extern
// is spelled out because a const at namespace scope otherwise has internal linkage.
extern const BuiltinFamily kDSFamily = {"DataStructures", FunctionLanguage::Script, DefineDSTypes, kDSBuiltins};
// No set-up function is needed here: ds_type_priority is defined with the other type numbers
// through kDSFamily.
extern const BuiltinFamily kDSPriorityFamily = {"DataStructurePriorities", FunctionLanguage::Script, nullptr,
                                                kDSPriorityBuiltins};

}  // namespace zt
