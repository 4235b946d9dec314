// The data-structure builtins as scripts call them: the type constants, arity and argument errors by
// name, ds_exists over every type and kind of value, variadic adds, marks, arrays of keys and the log
// lines of out-of-range indexes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/accessors.h"
#include "core/script_object.h"
#include "ds_test_support.h"
#include "support/log_recorder.h"

namespace zt {
namespace ds_builtins_test {
namespace {

using ::testing::HasSubstr;
using testing::DSTest;
using testing::LogRecorder;
using testing::R;
using testing::S;
using testing::Show;

// Entries stand in the order of the type numbers 1 to 6, so a type's creator is at index type - 1.
// The grid's name only holds its place here, since a grid is created with a width and a height
// instead.
const char* const kCreates[] = {"ds_map_create",   "ds_list_create", "ds_stack_create",
                                "ds_queue_create", "ds_grid_create", "ds_priority_create"};

TEST_F(DSTest, TypeConstants) {
  const char* names[] = {"ds_type_map", "ds_type_list", "ds_type_stack", "ds_type_queue", "ds_type_grid", "ds_type_priority"};
  // Each constant is readable twice, as a global and as a property of this object. The null check
  // has to stop the test, because the loop dereferences the pointer.
  QXObjectBase* group = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("ZTDSType")));
  ASSERT_NE(group, nullptr);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ValueToReal(GetGlobalObject()->GetOwnValue(InternName(names[i]))), i + 1) << names[i];
    EXPECT_EQ(ValueToReal(group->GetOwnValue(InternName(names[i]))), i + 1) << names[i];
  }
}

// Row: the structure made by the type number, column: the type asked for.
TEST_F(DSTest, ExistsMatrix) {
  // Type 5, the grid, is the one creator called with arguments; the others go through the table,
  // so type 2 gives kCreates[1], the list.
  auto Create = [](int type) { return type == 5 ? Call("ds_grid_create", {R(2), R(2)}) : Call(kCreates[type - 1]); };
  for (int made = 1; made <= 6; ++made) {
    const ztval handle = Create(made);
    // Asking runs one past each end of the valid range, so the unknown types 0 and 7 must answer
    // false for every structure.
    for (int asked = 0; asked <= 7; ++asked) {
      EXPECT_EQ(Show(Call("ds_exists", {handle, R(asked)})), made == asked ? "true" : "false") << made << " " << asked;
    }
    const char* destroy[] = {"ds_map_destroy", "ds_list_destroy", "ds_stack_destroy",
                             "ds_queue_destroy", "ds_grid_destroy", "ds_priority_destroy"};
    // The value in handle outlives the structure, so this shows that ds_exists looks for a live
    // structure and does not just inspect the handle.
    Call(destroy[made - 1], {handle});
    EXPECT_EQ(Show(Call("ds_exists", {handle, R(made)})), "false") << made;
  }
  // Values that are not handles get a plain false for every type, not an argument error.
  for (ztval other : {R(0), S("x"), kUndefinedValue, NewZTLArray(0)->ToValue()}) {
    for (int asked = 1; asked <= 6; ++asked) EXPECT_EQ(Show(Call("ds_exists", {other, R(asked)})), "false");
  }
}

TEST_F(DSTest, ArgumentErrorsNameTheArgument) {
  const ztval list = Call("ds_list_create");
  const ztval map = Call("ds_map_create");
  const ztval stack = Call("ds_stack_create");
  struct Row {
    const char* builtin;
    std::vector<ztval> args;
    const char* text;
  };
  // The first row fails on the argument count, the rest on one bad argument. A live handle of the
  // wrong kind is refused like a plain number: a list passed as a stack, or a map passed as the
  // list to add.
  const Row rows[] = {
      {"ds_priority_add", {Call("ds_priority_create"), R(1)},
       "at least 3 arguments required in call to 'ds_priority_add', got 2"},
      {"ds_stack_size", {list}, "argument 'stack' was invalid in call to 'ds_stack_size': TypeError: type error"},
      {"ds_priority_size", {R(3)}, "argument 'handle' was invalid in call to 'ds_priority_size': TypeError: type error"},
      {"ds_map_add_list", {map, S("k"), map}, "argument 'val' was invalid in call to 'ds_map_add_list': TypeError: type error"},
      {"ds_map_keys_to_array", {map, kUndefinedValue},
       "argument 'array' was invalid in call to 'ds_map_keys_to_array': TypeError: type error"},
      {"ds_stack_read", {stack, S(""), NewZTLArray(0)->ToValue()}, "argument 'legacy' was invalid in call to 'ds_stack_read'"},
      {"ds_queue_copy", {Call("ds_queue_create"), stack}, "argument 'src' was invalid in call to 'ds_queue_copy': TypeError: type error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.builtin);
    const std::optional<std::string> thrown = Thrown(row.builtin, row.args);
    // Stops the test when nothing was thrown, since the next line dereferences the optional.
    ASSERT_TRUE(thrown);
    EXPECT_THAT(*thrown, HasSubstr(row.text));
  }
  // The counterpart of the 'legacy' row above: a boolean is accepted where an array was refused.
  // Surplus arguments, as in the next call, raise no error either.
  EXPECT_FALSE(Thrown("ds_stack_read", {stack, S(""), MakeBoolValue(true)}));
  EXPECT_FALSE(Thrown("ds_stack_create", {R(1), R(2)}));
}

// One list is carried through the whole second half, so the indexes used further down depend on
// every earlier add, set and insert.
TEST_F(DSTest, StacksQueuesAndLists) {
  const ztval stack = Call("ds_stack_create");
  Call("ds_stack_push", {stack, R(1), R(2), R(3)});
  // A push with no values is allowed and adds nothing: three pushed and one popped leaves 2.
  Call("ds_stack_push", {stack});
  EXPECT_EQ(Show(Call("ds_stack_pop", {stack})), "3");
  EXPECT_EQ(Show(Call("ds_stack_size", {stack})), "2");

  const ztval queue = Call("ds_queue_create");
  Call("ds_queue_enqueue", {queue, S("a"), S("b")});
  EXPECT_EQ(Show(Call("ds_queue_head", {queue})) + Show(Call("ds_queue_tail", {queue})), "\"a\"\"b\"");

  const ztval list = Call("ds_list_create");
  Call("ds_list_add", {list, R(1), R(2)});
  {
    // The recorder's scope covers just this call, and the comparison demands exactly one line. The
    // negative index is logged, not thrown, and the list keeps its values 1 and 2.
    LogRecorder log;
    Call("ds_list_set", {list, R(-1), R(9)});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"4: LIST index is negative (-1)\n"});
  }
  // Setting index 5 in a list of two grows it to six and fills 2 to 4 with 0. Inserting at 7 is
  // then past the end and is dropped, while 6 equals the size and appends.
  Call("ds_list_set", {list, R(5), S("v")});
  Call("ds_list_insert", {list, R(7), R(0)});
  Call("ds_list_insert", {list, R(6), S("end")});
  std::string items;
  for (int i = 0; i < 7; ++i) items += Show(Call("ds_list_find_value", {list, R(i)})) + " ";
  EXPECT_EQ(items, "1 2 0 0 0 \"v\" \"end\" ");
  EXPECT_EQ(Show(Call("ds_list_find_index", {list, S("nope")})), "-1");

  // Marks: a marked inner list goes with the outer list's clear; a replaced one does not.
  const ztval inner = Call("ds_list_create");
  const ztval kept = Call("ds_list_create");
  // The list holds seven values by now, so inner lands at index 7 and kept at 8.
  Call("ds_list_add", {list, inner, kept});
  EXPECT_EQ(Call("ds_list_mark_as_list", {list, R(7)}).bits, inner.bits);
  Call("ds_list_mark_as_list", {list, R(8)});
  Call("ds_list_replace", {list, R(8), R(0)});
  EXPECT_EQ(Show(Call("ds_list_is_list", {list, R(7)})) + Show(Call("ds_list_is_map", {list, R(7)})), "truefalse");
  Call("ds_list_clear", {list});
  EXPECT_EQ(Show(Call("ds_exists", {inner, R(2)})) + Show(Call("ds_exists", {kept, R(2)})), "falsetrue");
}

// The steps share one map, and the array checks rely on "a" and "b" being its only keys at that
// point.
TEST_F(DSTest, MapsThroughTheirBuiltins) {
  const ztval map = Call("ds_map_create");
  EXPECT_EQ(Show(Call("ds_map_add", {map, S("a"), R(1)})), "true");
  EXPECT_EQ(Show(Call("ds_map_add", {map, S("a"), R(2)})), "false");
  // The result tells whether the key was already there, not whether the value was stored: this
  // call returns false yet adds "b", so the same call below returns true.
  EXPECT_EQ(Show(Call("ds_map_replace", {map, S("b"), R(3)})), "false");
  EXPECT_EQ(Show(Call("ds_map_replace", {map, S("b"), R(4)})), "true");
  EXPECT_EQ(Show(Call("ds_map_find_value", {map, S("zz")})), "undefined");

  // The array starts with 10, 11 and 12 so that appending can be told from overwriting: two keys
  // make the length 5, element 2 is still 12, and the same array comes back.
  ZTLArray* array = NewZTLArray(0);
  for (int i = 0; i < 3; ++i) array->SetElementGrow(static_cast<uint64_t>(i), R(10 + i));
  const ztval keys = Call("ds_map_keys_to_array", {map, array->ToValue()});
  EXPECT_EQ(ValueAsArray(keys), array);
  ASSERT_EQ(array->length(), 5u);
  EXPECT_EQ(Show(array->GetElement(2)) + Show(array->GetElement(3)) + Show(array->GetElement(4)), "12\"b\"\"a\"");
  // Without an array argument a new one is made, holding just the two values. They come in the
  // order of the keys above, so the first is the 4 of "b".
  QXArray* values = ValueAsArray(Call("ds_map_values_to_array", {map}));
  ASSERT_EQ(values->length(), 2u);
  EXPECT_EQ(Show(values->GetElement(0)), "4");

  // Nested maps and lists: set keeps the mark, copy drops it, delete destroys the owned structure.
  const ztval inner = Call("ds_list_create");
  Call("ds_map_add_list", {map, S("l"), inner});
  Call("ds_map_set", {map, S("l"), inner});
  EXPECT_EQ(Show(Call("ds_map_is_list", {map, S("l")})), "true");
  const ztval copy = Call("ds_map_create");
  Call("ds_map_copy", {copy, map});
  EXPECT_EQ(Show(Call("ds_map_is_list", {copy, S("l")})), "false");
  // The copy holds the same list handle without owning it, so destroying the copy must leave inner
  // alive for the original map.
  Call("ds_map_destroy", {copy});
  EXPECT_EQ(Show(Call("ds_exists", {inner, R(2)})), "true");
  Call("ds_map_delete", {map, S("l")});
  EXPECT_EQ(Show(Call("ds_exists", {inner, R(2)})), "false");

  // A handle wrapped in a script object works; the map stores the structure's own handle.
  QXObjectBase* wrapper = NewQXObjectBase(&OrdinaryObjectMethods);
  const ztval other = Call("ds_map_create");
  wrapper->SetInternalValue(other);
  EXPECT_EQ(Show(Call("ds_map_add_map", {map, S("m"), MakeObjectValue(wrapper)})), "true");
  // Comparing the bits shows that the entry is the handle of other and not the wrapper object
  // passed in.
  EXPECT_EQ(Call("ds_map_find_value", {map, S("m")}).bits, other.bits);
  EXPECT_EQ(Show(Call("ds_map_size", {MakeObjectValue(wrapper)})), "0");

  // The sign is dropped, so -0.5 sets an epsilon of 0.5.
  Call("ds_set_precision", {R(-0.5)});
  EXPECT_DOUBLE_EQ(GetDSEpsilon(), 0.5);
}

}  // namespace
}  // namespace ds_builtins_test
}  // namespace zt
