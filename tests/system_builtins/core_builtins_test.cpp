// The core builtin family through the global object, as scripts call it, over a VM with the objects
// subsystem and a small room.
#include "system_builtins/core_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "objects/object_test_support.h"
#include "platform/dialogs.h"
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "system_builtins/dialog_builtins.h"
#include "stdlib/ds_structures.h"
#include "extensions/extension_records.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "system_builtins/os_builtins.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "system_builtins/system_builtins.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"
#include "support/log_recorder.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

// Calls builtins by name through the global object of a VM with four builtin families registered,
// and compares what they return, throw, log or change in the VM. Most tests walk a table of rows,
// and the static helpers build the arguments. The with-iterator stack and current_other are state
// that calls share, so TearDown clears them. The dialog backend and the sleep margin are not reset
// there: the tests that set them put them back themselves. The last test needs no VM and checks
// two plain parsing functions.
class CoreBuiltinsTest : public testing_support::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    for (const BuiltinFamily* family : {&kCoreFamily, &kWeakRefFamily, &kGameVariableFamily, &kGameClockFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }
  void TearDown() override {
    // Cleared before the base class ends the VM: the records and current_other can hold values
    // that belong to it.
    ClearWithIteratorStack();
    GetVMCallContext().current_other = kUndefinedValue;
    ObjectsTest::TearDown();
  }
  // The self is the global object unless the call needs another.
  static ztval Call(const char* name, std::vector<ztval> args = {}, ztval self = kUnsetValue) {
    // kUnsetValue stands for "no self given", which leaves undefined free to be passed as a real
    // self.
    return CallBuiltin(self == kUnsetValue ? MakeObjectValue(GetGlobalObject()) : self, name, std::move(args));
  }
  static ztval Str(const char* text) { return MakeStringValueFromCString(text); }
  static ztval Array(std::vector<ztval> values) {
    return MakeTaggedNativeValue(NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size())));
  }
  static ztval Global(const char* name) { return GetGlobalObject()->Get(InternName(name)); }
  static QXObjectBase* Struct() { return NewPlainObject(); }
  // Calls and expects a throw; answers the thrown text (an error's message, else the value's text).
  static std::string Throws(const char* name, std::vector<ztval> args) {
    return testing::ExpectThrow(name, std::move(args));
  }
};

TEST_F(CoreBuiltinsTest, ShowDebugMessageLogsTheFilledTemplateAtLevel4) {
  struct Row {
    std::vector<ztval> args;
    const char* line;
  };
  // Placeholders count from the argument after the template, so {1}{0} with a and b gives "ba",
  // and one number may be used twice. A number with no value, {2} when only one was given, stays
  // as written. Doubled braces shrink to single ones only when a value follows the template. A
  // real prints with two decimals, 2.5 as 2.50, and an int32 with none.
  const Row rows[] = {
      {{MakeRealValue(2.5)}, "4: 2.50\n"},
      {{MakeInt32Value(12)}, "4: 12\n"},
      {{Str("{1}{0}"), Str("a"), Str("b")}, "4: ba\n"},
      {{Str("{0} and {0}"), MakeInt32Value(3)}, "4: 3 and 3\n"},
      {{Str("{{0}} {{"), Str("x")}, "4: {0} {\n"},
      // Empty braces are not a placeholder in the runtime's template language: they stay as written.
      {{Str("{}{}"), Str("a"), Str("b")}, "4: {}{}\n"},
      // Without values the template is the text as it stands, braces and all.
      {{Str("{0} {{")}, "4: {0} {{\n"},
      {{Str("{2}"), Str("only")}, "4: {2}\n"},
      // An array prints its elements, as the format or as a value.
      {{Array({Str("x"), MakeInt32Value(4)})}, "4: [ \"x\",4 ]\n"},
      {{Str("a {0}"), Array({MakeRealValue(0.5)})}, "4: a [ 0.50 ]\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // A new recorder for each row, so the count of 1 below covers that row's call alone.
    testing::LogRecorder log;
    EXPECT_EQ(Call("show_debug_message", row.args), kUndefinedValue);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], row.line);
  }
}

TEST_F(CoreBuiltinsTest, ShowDebugMessageExtTakesTheArraysElements) {
  testing::LogRecorder log;
  // The array's elements take the place of separate arguments: {0} is x and {1} is 4, which gives
  // "4-x".
  Call("show_debug_message_ext", {Str("{1}-{0}"), Array({Str("x"), MakeInt32Value(4)})});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "4: 4-x\n");

  // A struct is refused like a number, a string or undefined. The message wraps the text of an
  // inner TypeError, whose line break is part of what is compared.
  for (const ztval not_array : {Str("x"), MakeInt32Value(1), MakeObjectValue(Struct()), kUndefinedValue}) {
    EXPECT_EQ(Throws("show_debug_message_ext", {Str("t"), not_array}),
              "argument 'args' was invalid in call to 'show_debug_message_ext': TypeError: type error\n");
  }
  EXPECT_EQ(Throws("show_debug_message", {}), "at least 1 argument required in call to 'show_debug_message', got 0");
}

TEST_F(CoreBuiltinsTest, ShowErrorThrowsItsTextAsDataCutAt1023Bytes) {
  // Longer than the 1023 bytes that are kept, so the second row shows the cut.
  const std::string long_text(2000, 'e');
  struct Row {
    std::string text;
    std::string expected;
  };
  // The percent sequences in the first row must come back untouched, which shows that the text is
  // not expanded as a printf format.
  const Row rows[] = {
      {"100% %s %d %n", "100% %s %d %n"},
      {long_text, long_text.substr(0, 1023)},
  };
  for (const Row& row : rows) {
    // The second argument changes nothing here: with either value the call throws the same error.
    for (const ztval fatal : {MakeBoolValue(true), MakeBoolValue(false)}) {
      try {
        Call("show_error", {Str(row.text.c_str()), fatal});
        // Reached only when the call returns; a throw leaves the try block before it.
        ADD_FAILURE() << "show_error returned";
      } catch (const ZTScriptException&) {
        // The exception object is read here instead of going through Throws(), which would answer
        // the message without the kind.
        QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind(), static_cast<int32_t>(ErrorKind::Error));
        EXPECT_EQ(e->message()->text(), row.expected);
      }
    }
  }
}

TEST_F(CoreBuiltinsTest, DialogsWithoutNativeDialogsAnswerCancelled) {
  EXPECT_EQ(Call("show_question", {Str("sure?")}), MakeBoolValue(false));
  // A cancelled input does not fall back to the offered default: the answer is 0 and not 5, and
  // below it is "" and not "p".
  EXPECT_EQ(Call("get_integer", {Str("n?"), Str("5")}), MakeRealValue(0));
  EXPECT_EQ(ValueAsString(Call("get_string", {Str("s?"), Str("p")}))->view(), "");
}

// A dialog backend that types a fixed text into every input and answers every question Yes.
class TypingDialogs final : public platform::DialogBackend {
 public:
  explicit TypingDialogs(std::string typed) : typed_(std::move(typed)) {}
  std::unique_ptr<platform::MessageDialog> CreateMessageDialog(std::string_view, std::string_view,
                                                               platform::DialogForm) override {
    return std::make_unique<Answered<platform::MessageDialog>>("");
  }
  std::unique_ptr<platform::QuestionDialog> CreateQuestionDialog(std::string_view, std::string_view,
                                                                 platform::DialogForm) override {
    return std::make_unique<Answered<platform::QuestionDialog>>("");
  }
  std::unique_ptr<platform::InputDialog> CreateInputDialog(std::string_view, std::string_view, std::string_view,
                                                           platform::DialogForm) override {
    return std::make_unique<Answered<platform::InputDialog>>(typed_);
  }
  std::unique_ptr<platform::LoginDialog> CreateLoginDialog(std::string_view, std::string_view) override {
    return std::make_unique<Answered<platform::LoginDialog>>("");
  }
  std::optional<std::string> RunFileDialog(const platform::FileDialogRequest&) override { return std::nullopt; }

 private:
  // One template serves the four dialog types: it derives from the type asked for, and Poll() and
  // the constructor both report the dialog as confirmed.
  template <class Base>
  class Answered final : public Base {
   public:
    explicit Answered(const std::string& typed) {
      // Only the input dialog takes the typed text. For the other types the branch is discarded at
      // compile time, so they need no text_ member.
      if constexpr (std::is_same_v<Base, platform::InputDialog>) this->text_ = typed;
      // Finished while it is being built, so a caller has its answer without waiting for a user.
      this->Finish(platform::kDialogConfirmed);
    }

   protected:
    int32_t Poll() override { return platform::kDialogConfirmed; }
  };
  std::string typed_;
};

TEST_F(CoreBuiltinsTest, GetIntegerReadsTheLongestNumberPrefix) {
  struct Row {
    const char* typed;
    double expected;
  };
  // Leading spaces are skipped and reading stops at the first character that cannot continue the
  // number: "  12abc" gives 12 and "-3e2x" gives -300. Despite the builtin's name the fraction
  // stays, so "2.5" gives 2.5. Text without a number gives 0, and so does 1e999, which is too
  // large for a double.
  const Row rows[] = {{"  12abc", 12}, {"abc", 0}, {"2.5", 2.5}, {"-3e2x", -300}, {"1e999", 0}, {"", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    SetDialogBackend(std::make_unique<TypingDialogs>(row.typed));
    EXPECT_EQ(Call("get_integer", {Str("n?"), Str("")}), MakeRealValue(row.expected));
  }
  // The backend of the last row is still in place and confirms the question.
  EXPECT_EQ(Call("show_question", {Str("sure?")}), MakeBoolValue(true));
  // The backend is not part of the fixture. Left in place, it would answer the dialogs of later
  // tests, among them the one that expects them to be cancelled.
  SetDialogBackend(nullptr);
}

TEST_F(CoreBuiltinsTest, WithIteratorVisitsTheInclusiveListBackwardsAndRestoresOther) {
  CObjectZT* parent = Object("obj_parent");
  // The 0 is the index of obj_parent, which makes this object its child.
  Object("obj_child", 0);
  ASSERT_FALSE(LinkObjectHierarchy().has_value());
  CInstance* a = room_.Create(GetObjectTable().Find(0));
  // b is made from the child object, yet it counts among the parent's three inclusive instances.
  CInstance* b = room_.Create(GetObjectTable().Find(1));
  CInstance* c = room_.Create(GetObjectTable().Find(0));
  ASSERT_EQ(parent->inclusive_instances().size(), 3u);
  // Newest first: c, b, a, the reverse of the order of creation.
  const ztval order[] = {MakeObjectValue(c->GetScriptObject()), MakeObjectValue(b->GetScriptObject()),
                         MakeObjectValue(a->GetScriptObject())};
  std::vector<ztval> expected;
  // Inserting at the front reverses the list. The visit is then checked twice: against the list
  // itself, and against the order of creation.
  for (CInstance* i : parent->inclusive_instances()) expected.insert(expected.begin(), MakeObjectValue(i->GetScriptObject()));

  const ztval outer_other = Str("outer other");
  // The self of the opening call becomes other while the block runs, so it is a struct that can be
  // told from outer_other.
  const ztval opener = MakeObjectValue(Struct());
  GetVMCallContext().current_other = outer_other;
  const ztval handle = MakeObjectValue(parent->GetScriptHandle());
  EXPECT_EQ(Call("@@ZTL_WithIterator@@", {handle}, opener), handle);
  EXPECT_EQ(GetVMCallContext().current_other, opener);
  std::vector<ztval> visited;
  // Undefined marks the end of the visit, so the loop needs no count.
  for (ztval v; (v = Call("@@ZTL_WithIteratorGetNext@@")) != kUndefinedValue;) visited.push_back(v);
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(visited, std::vector<ztval>(std::begin(order), std::end(order)));
  // Asking again after the end still answers undefined and leaves the record in place; only the
  // delete below removes it and restores other.
  EXPECT_EQ(Call("@@ZTL_WithIteratorGetNext@@"), kUndefinedValue);
  EXPECT_EQ(Call("@@ZTL_WithIteratorDelete@@"), kUndefinedValue);
  EXPECT_EQ(GetVMCallContext().current_other, outer_other);
  EXPECT_TRUE(WithIteratorStack().empty());
}

TEST_F(CoreBuiltinsTest, WithIteratorTargets) {
  const ztval opener = MakeObjectValue(Struct());
  const ztval other = Str("other");
  QXObjectBase* target = Struct();
  // A struct alone, other swapped; an empty list leaves other alone.
  GetVMCallContext().current_other = other;
  Call("@@ZTL_WithIterator@@", {MakeObjectValue(target)}, opener);
  EXPECT_EQ(GetVMCallContext().current_other, opener);
  Call("@@ZTL_WithIterator@@", {}, opener);  // undefined: nested and empty
  EXPECT_EQ(GetVMCallContext().current_other, opener);
  // Only the top record is read: the inner one is empty, so the answer is undefined although the
  // outer one still has target to give.
  EXPECT_EQ(Call("@@ZTL_WithIteratorGetNext@@"), kUndefinedValue);
  Call("@@ZTL_WithIteratorDelete@@");
  // With the inner record gone, the outer one goes on where it stood and gives its struct, which
  // had not been visited yet.
  EXPECT_EQ(Call("@@ZTL_WithIteratorGetNext@@"), MakeObjectValue(target));
  EXPECT_EQ(Call("@@ZTL_WithIteratorGetNext@@"), kUndefinedValue);
  Call("@@ZTL_WithIteratorDelete@@");
  EXPECT_EQ(GetVMCallContext().current_other, other);

  // A number that names nothing gives an empty list.
  Call("@@ZTL_WithIterator@@", {MakeRealValue(123456)}, opener);
  EXPECT_EQ(Call("@@ZTL_WithIteratorGetNext@@"), kUndefinedValue);
  Call("@@ZTL_WithIteratorDelete@@");

  // Null, a raw pointer and a string are refused with a throw, unlike undefined or an unknown
  // number, which open an empty visit.
  EXPECT_EQ(Throws("@@ZTL_WithIterator@@", {kNullValue}), "With iterator called on null reference");
  EXPECT_EQ(Throws("@@ZTL_WithIterator@@", {MakeRawPointerValue(nullptr)}), "With iterator called on pointer");
  EXPECT_EQ(Throws("@@ZTL_WithIterator@@", {Str("abc")}), "With iterator called on string");
  // The records opened above were all deleted, so an entry here would have to come from a refused
  // call.
  EXPECT_TRUE(WithIteratorStack().empty());
}

// A record holds what it will visit: a collection keeps the struct only the record refers to, and the end of
// the step drops a record left without its delete, after which the struct can go.
TEST_F(CoreBuiltinsTest, WithRecordsKeepTheirObjectsUntilDroppedAndAreBounded) {
  const ztval opener = MakeObjectValue(Struct());
  // Rooted because the opener is used again after both collections.
  const ScopedValueRoot keep_opener(opener);
  QXObjectBase* visited = Struct();
  const ztval weak = Call("weak_ref_create", {MakeObjectValue(visited)});
  // This root keeps the weak reference object, not the struct it refers to.
  const ScopedValueRoot keep_weak(weak);
  Call("@@ZTL_WithIterator@@", {MakeObjectValue(visited)}, opener);
  // From here on the test reaches the struct only through the record and the weak reference.
  visited = nullptr;
  GCHeap::current()->Collect(4, 1);
  EXPECT_EQ(Call("weak_ref_alive", {weak}), MakeBoolValue(true));
  QXObjectBase* next = ValueAsObject(Call("@@ZTL_WithIteratorGetNext@@"));
  ASSERT_NE(next, nullptr);
  // Writing a property shows that the struct handed out after the collection can still be used.
  next->Set(InternName("written"), MakeInt32Value(1));

  GetHookLists().step.Run();
  EXPECT_TRUE(WithIteratorStack().empty());
  EXPECT_EQ(Call("@@ZTL_WithIteratorGetNext@@"), kUndefinedValue);
  // The local next still points at the struct, but a plain C++ pointer does not keep an object
  // alive, which is why the values above sit in a ScopedValueRoot. It must not be used after this
  // line.
  GCHeap::current()->Collect(4, 2);
  EXPECT_EQ(Call("weak_ref_alive", {weak}), MakeBoolValue(false));

  // The stack is empty at this point, so the loop fills it exactly to the limit and the next call
  // is the first one refused.
  for (size_t i = 0; i < kMaxWithIteratorRecords; ++i) Call("@@ZTL_WithIterator@@", {}, opener);
  EXPECT_EQ(Throws("@@ZTL_WithIterator@@", {}), "Maximum call stack size exceeded");
  // The refused call added nothing. The records left here are cleared by TearDown.
  EXPECT_EQ(WithIteratorStack().size(), kMaxWithIteratorRecords);
}

TEST_F(CoreBuiltinsTest, WithIteratorOnAnEmptyStackAnswersUndefinedAndChangesNothing) {
  const ztval other = Str("other");
  GetVMCallContext().current_other = other;
  EXPECT_EQ(Call("@@ZTL_WithIteratorGetNext@@"), kUndefinedValue);
  EXPECT_EQ(Call("@@ZTL_WithIteratorDelete@@"), kUndefinedValue);
  EXPECT_EQ(GetVMCallContext().current_other, other);
}

TEST_F(CoreBuiltinsTest, InternalFunctions) {
  EXPECT_EQ(Call("@@ZTL_GetUserGlobal@@"), MakeObjectValue(GetGlobalVarsObject()));
  struct NullishRow {
    ztval v;
    bool nullish;
  };
  // Undefined, null and a null raw pointer are nullish. Zero, false and the empty string are not,
  // although they are falsy. The address of the fixture serves as some pointer that is not null.
  const NullishRow rows[] = {{kUndefinedValue, true}, {kNullValue, true}, {MakeRawPointerValue(nullptr), true},
                             {MakeInt32Value(0), false}, {MakeRealValue(0), false}, {MakeBoolValue(false), false},
                             {Str(""), false}, {MakeRawPointerValue(this), false}};
  for (const NullishRow& row : rows) EXPECT_EQ(Call("@@ZTL_IsNullish@@", {row.v}), MakeBoolValue(row.nullish));
  EXPECT_EQ(Call("@@ZTL_IsNullish@@"), MakeBoolValue(true));

  QXObjectBase* object = Struct();
  // The key is the text "5"; the lookup below passes the real 5, which has to become the same name
  // to find it.
  object->SetOwnValue(InternName("5"), MakeInt32Value(1));
  object->SetOwnValue(InternName("k"), MakeInt32Value(1));
  EXPECT_EQ(Call("@@ZTL_HasOwnProperty@@", {MakeObjectValue(object), Str("k")}), MakeBoolValue(true));
  EXPECT_EQ(Call("@@ZTL_HasOwnProperty@@", {MakeObjectValue(object), MakeRealValue(5)}), MakeBoolValue(true));
  // toString was never set on the object itself, so the answer is false whatever its prototype
  // offers.
  EXPECT_EQ(Call("@@ZTL_HasOwnProperty@@", {MakeObjectValue(object), Str("toString")}), MakeBoolValue(false));

  QXObjectBase* prototype = Struct();
  Call("@@ZTL_SetPrototypeOf@@", {MakeObjectValue(object), MakeObjectValue(prototype)});
  EXPECT_EQ(object->GetPrototype(), prototype);

  const ztval before = Str("before");
  GetVMCallContext().current_other = before;
  // The swap answers the value it replaced, so that the caller can put it back later.
  EXPECT_EQ(Call("@@ZTL_SimpleSwapOther@@", {MakeInt32Value(9)}), before);
  EXPECT_EQ(GetVMCallContext().current_other, MakeInt32Value(9));
}

TEST_F(CoreBuiltinsTest, WeakReferences) {
  QXObjectBase* target = Struct();
  const ztval ref = Call("weak_ref_create", {MakeObjectValue(target)});
  QXObjectBase* ref_object = ValueAsObject(ref);
  ASSERT_NE(ref_object, nullptr);
  EXPECT_EQ(ref_object->GetPrototype(), ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("[[ZTLWeakRef]]"))));
  EXPECT_EQ(ref_object->Get(InternName("ref")), MakeObjectValue(target));
  EXPECT_EQ(Call("weak_ref_alive", {ref}), MakeBoolValue(true));
  // A struct that is no weak reference gives undefined, not false, so a script can tell it from a
  // dead reference. A number that names nothing throws instead.
  EXPECT_EQ(Call("weak_ref_alive", {MakeObjectValue(Struct())}), kUndefinedValue);
  EXPECT_NE(Throws("weak_ref_alive", {MakeRealValue(987654)}).find("argument 'ref' was invalid"), std::string::npos);
  EXPECT_EQ(Throws("weak_ref_create", {kUndefinedValue}), "incorrect number of arguments to weak_ref_create");

  // The target's death clears the reference.
  target->Finalize();
  EXPECT_EQ(Call("weak_ref_alive", {ref}), MakeBoolValue(false));
  EXPECT_EQ(ref_object->Get(InternName("ref")), kUndefinedValue);
}

TEST_F(CoreBuiltinsTest, WeakRefAnyAlive) {
  QXObjectBase* dead_target = Struct();
  QXObjectBase* live_target = Struct();
  const ztval dead = Call("weak_ref_create", {MakeObjectValue(dead_target)});
  const ztval live = Call("weak_ref_create", {MakeObjectValue(live_target)});
  dead_target->Finalize();
  const ztval not_ref = MakeInt32Value(3);
  struct Row {
    std::vector<ztval> elements;
    std::vector<ztval> range;  // index and length when given
    ztval expected;
  };
  const ztval kTrue = MakeBoolValue(true);
  // A live reference counts only inside the range: from index 1 the second element is found, while
  // index 0 with length 1 sees only the dead one. An element that is no weak reference makes the
  // answer undefined even with a live one after it. A negative index does not count from the end:
  // five elements from -2 reach up to index 2, so a live reference at 3 is missed.
  const Row rows[] = {
      {{dead, live}, {}, kTrue},
      {{dead, dead}, {}, kUndefinedValue},  // never false
      {{not_ref, live}, {}, kUndefinedValue},
      {{dead, live}, {MakeRealValue(1)}, kTrue},
      {{dead, live}, {MakeRealValue(0), MakeRealValue(1)}, kUndefinedValue},
      // Index -2, length 5: elements 0 to 2.
      {{dead, dead, live, live}, {MakeRealValue(-2), MakeRealValue(5)}, kTrue},
      {{dead, dead, dead, live}, {MakeRealValue(-2), MakeRealValue(5)}, kUndefinedValue},
      {{dead, live}, {MakeRealValue(2)}, kUndefinedValue},
      {{}, {}, kUndefinedValue},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    std::vector<ztval> args = {Array(rows[i].elements)};
    // Rows without a range pass the array alone, so the builtin sees the arguments as absent and
    // not as undefined.
    args.insert(args.end(), rows[i].range.begin(), rows[i].range.end());
    EXPECT_EQ(Call("weak_ref_any_alive", args), rows[i].expected);
  }
  // A weak reference by itself is not accepted in place of an array.
  EXPECT_EQ(Throws("weak_ref_any_alive", {live}),
            "argument 'refArray' was invalid in call to 'weak_ref_any_alive': TypeError: type error\n");
}

TEST_F(CoreBuiltinsTest, RegistrationDefinesEnumsVariablesAndGlobals) {
  EXPECT_EQ(Global("time_source_state_paused"), MakeInt64Value(2));
  // The same constant is reached in two ways, as a global and as a member of its enum object, and
  // both give the same int64.
  EXPECT_EQ(ValueAsObject(Global("ZTTimeSourceState"))->Get(InternName("time_source_state_paused")), MakeInt64Value(2));
  EXPECT_EQ(ValueAsObject(Global("colspace"))->Get(InternName("room")), MakeInt64Value(0));
  EXPECT_FALSE(GetGlobalObject()->HasOwnKey(InternName("colspace_all")));
  // The length property of a registered function is the argument count it was declared with.
  EXPECT_EQ(ValueAsObject(Global("@@ZTL_IsNullish@@"))->Get(InternName("length")), MakeInt32Value(1));
  EXPECT_EQ(ValueAsObject(Global("scheduler_resolution_set"))->Get(InternName("length")), MakeInt32Value(1));
  EXPECT_EQ(ValueAsObject(Global("time_source_create"))->Get(InternName("length")), MakeInt32Value(4));
  EXPECT_EQ(ValueAsObject(Global("call_later"))->Get(InternName("length")), MakeInt32Value(3));
  // The name global gives the global object itself, while @@ZTL_GetUserGlobal@@ answers the object
  // that holds the global variables.
  EXPECT_EQ(Global("global"), MakeObjectValue(GetGlobalObject()));
  EXPECT_EQ(Global("infinity"), MakeRealValue(INFINITY));
  EXPECT_EQ(Global("os_type"), MakeInt32Value(6));
  EXPECT_EQ(Global("os_browser"), MakeInt32Value(-1));
  EXPECT_EQ(Global("os_device"), MakeInt32Value(-1));
  EXPECT_EQ(Global("webgl_enabled"), MakeBoolValue(true));
  EXPECT_EQ(Global("debug_mode"), MakeBoolValue(false));
}

TEST_F(CoreBuiltinsTest, SchedulerResolutionSetThenZeroRestoresTheMargin) {
  TimerResolutionStart();
  EXPECT_EQ(Call("scheduler_resolution_get"), MakeInt32Value(1));
  SetSleepMargin(10);
  // A request of 5 lowers the margin from 10 to 5 and remembers the 10, which the request of 0
  // below puts back. The resolution then reads -1, for no request.
  Call("scheduler_resolution_set", {MakeInt32Value(5)});
  EXPECT_EQ(Call("scheduler_resolution_get"), MakeInt32Value(5));
  EXPECT_EQ(GetSleepMargin(), 5);
  Call("scheduler_resolution_set", {MakeInt32Value(0)});
  EXPECT_EQ(GetSleepMargin(), 10);
  EXPECT_EQ(Call("scheduler_resolution_get"), MakeInt32Value(-1));
  // A margin already below the period stays.
  SetSleepMargin(2);
  Call("scheduler_resolution_set", {MakeInt32Value(5)});
  EXPECT_EQ(GetSleepMargin(), 2);
  // -1 ends the request as 0 does, so the 0 that follows finds nothing remembered.
  Call("scheduler_resolution_set", {MakeInt32Value(-1)});
  // A second reset follows no request: the margin becomes -1.
  Call("scheduler_resolution_set", {MakeInt32Value(0)});
  EXPECT_EQ(GetSleepMargin(), -1);
  // The margin outlives the fixture, so the -1 must not be left to later tests.
  SetSleepMargin(0);
}

TEST_F(CoreBuiltinsTest, OsQuestions) {
  auto* info = static_cast<CDS_Map*>(ValueAsTaggedNative(Call("os_get_info")));
  ASSERT_NE(info, nullptr);
  // Compared as an optional, so a missing key fails the check just as a wrong value does.
  EXPECT_EQ(info->FindValue("is64bit"), std::optional<ztval>(MakeBoolValue(true)));
  EXPECT_EQ(ValueAsString(Call("os_get_config"))->view(), "");
  EXPECT_EQ(Call("os_check_permission", {Str("camera")}), MakeInt32Value(0));
  EXPECT_EQ(Call("os_is_network_connected"), MakeBoolValue(false));
  EXPECT_EQ(Call("os_is_paused"), MakeBoolValue(false));
  EXPECT_EQ(Call("os_request_permission", {Str("a"), MakeInt32Value(1)}), kUndefinedValue);

  // LC_ALL comes before LC_MESSAGES when it is set; an empty value counts as not set, which lets
  // the next line decide the language.
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "fr_CA.UTF-8", 1);
  EXPECT_EQ(ValueAsString(Call("os_get_language"))->view(), "fr");
  EXPECT_EQ(ValueAsString(Call("os_get_region"))->view(), "CA");
  unsetenv("LC_MESSAGES");
}

TEST(OsAnswers, KernelReleaseAndLocaleNames) {
  struct Release {
    const char* text;
    double version;
  };
  // The version is major * 65536 + minor: 6.1 gives 393217 and 10.0 gives 655360, and whatever
  // follows the minor number is ignored. A missing minor number, a part that is no number or a
  // major of 99999 gives -1.
  const Release releases[] = {{"6.1.0-13-amd64", 6 * 65536 + 1}, {"10.0", 655360}, {"5.15.90.1-microsoft", 5 * 65536 + 15},
                              {"6", -1}, {"", -1}, {"x.1", -1}, {"99999.1", -1}};
  for (const Release& r : releases) EXPECT_EQ(KernelVersionFromRelease(r.text), r.version) << r.text;
  struct Locale {
    const char* name;
    const char* language;
    const char* region;
  };
  // The encoding after the dot and the modifier after the @ are dropped. C and POSIX name no
  // language, so both parts stay empty, with or without an encoding.
  const Locale locales[] = {{"en_US.UTF-8", "en", "US"}, {"de_DE@euro", "de", "DE"}, {"pt", "pt", ""},
                            {"C", "", ""}, {"POSIX", "", ""}, {"C.UTF-8", "", ""}, {"", "", ""}};
  for (const Locale& l : locales) {
    const LocaleParts parts = SplitLocaleName(l.name);
    EXPECT_EQ(parts.language, l.language) << l.name;
    EXPECT_EQ(parts.region, l.region) << l.name;
  }
}

}  // namespace
}  // namespace zt
