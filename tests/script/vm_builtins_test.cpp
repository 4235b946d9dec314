/*
 * Runs the VM's builtin functions and variables as a script reaches them, by name on the global
 * object, and checks results, thrown texts and changes to VM state. The fixture starts a VM before
 * each test and registers five builtin families on it, in that order, and shuts the VM down
 * afterwards. Arguments are built as raw values and passed through CallBuiltin; the outcome is
 * either a value to compare or a pending thrown value, which Thrown turns into text. Comparisons
 * include the kind of number, so a count expected as a real would not match if the test named an
 * int32.
 */
#include "script/vm_builtins.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

class VMBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    // The families are registered on the global object that InitScriptVM has just set up, so this
    // loop cannot move above it.
    for (const BuiltinFamily* family :
         {&kVMEnumFamily, &kVMVariablesFamily, &kVMFunctionsFamily, &kVMStaticsFamily, &kVMCollectorFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }
  void TearDown() override { ShutdownScriptVM(true); }

  // Get runs the getter when the name holds an accessor, so builtin variables such as score are
  // read here as a script would see them.
  ztval Global(const char* name) { return GetGlobalObject()->Get(InternName(name)); }
  ztval Call(const char* name, std::vector<ztval> args) { return testing::CallBuiltin(name, std::move(args)); }
  // The display text of what the call threw; empty when it threw nothing.
  std::string Thrown(const char* name, std::vector<ztval> args) {
    try {
      Call(name, std::move(args));
    } catch (const ZTScriptException&) {
      // The caught exception is not inspected: the thrown value lives in the VM's error state, and
      // its text is taken here before another throw can replace it.
      return GetErrorText(GetVMErrorState().pending_thrown_value);
    }
    return "";
  }
  // Members are set in the order given, and the new object is handed back as a raw pointer for the
  // caller to wrap with MakeObjectValue.
  QXObjectBase* Struct(std::vector<std::pair<const char*, ztval>> members) {
    QXObjectBase* s = NewPlainObject();
    for (const auto& [name, value] : members) s->Set(InternName(name), value);
    return s;
  }
  // Get also follows the prototype chain, so a member found this way need not be the object's own.
  // The value must be an object, as the pointer is not checked.
  ztval Member(ztval object, const char* name) { return ValueAsObject(object)->Get(InternName(name)); }
};

TEST_F(VMBuiltinsTest, DefinesEveryFunctionWithItsLength) {
  // The family's own functions in registration order with the length each reports; the rows between them
  // that the system builtins and the archive own are registered by their families.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"exception_unhandled_handler", 1}, {"debug_get_callstack", 0}, {"ztl_release_mode", 1}, {"method", 2},
      {"method_get_self", 1}, {"method_get_index", 1}, {"method_call", 1}, {"script_exists", 1},
      {"script_execute", 1}, {"script_execute_ext", 2}, {"script_get_name", 1}, {"game_end", 0},
      {"game_restart", 0}, {"debug_event", 1}, {"code_is_compiled", 0}, {"variable_clone", 1},
      {"variable_get_hash", 1}, {"variable_global_exists", 1}, {"variable_global_get", 1},
      {"variable_global_set", 2}, {"variable_instance_exists", 2}, {"variable_instance_get", 2},
      {"variable_instance_set", 3}, {"variable_instance_get_names", 1}, {"variable_instance_names_count", 1},
      {"variable_struct_exists", 2}, {"variable_struct_get", 2}, {"variable_struct_set", 3},
      {"variable_struct_get_names", 1}, {"variable_struct_names_count", 1}, {"variable_struct_remove", 2},
      {"struct_exists", 2}, {"struct_foreach", 2}, {"struct_get", 2}, {"struct_get_from_hash", 2},
      {"struct_get_names", 1}, {"struct_names_count", 1}, {"struct_remove", 2}, {"struct_set", 3},
      {"struct_set_from_hash", 3}, {"struct_exists_from_hash", 2}, {"struct_remove_from_hash", 2},
      {"show_debug_overlay", 1}, {"show_debug_log", 1}, {"static_get", 1}, {"static_set", 2},
      {"is_debug_overlay_open", 0}, {"gc_enable", 1}, {"gc_is_enabled", 0}, {"gc_collect", 0},
      {"gc_target_frame_time", 1}, {"gc_get_target_frame_time", 0}, {"gc_get_stats", 0}, {"zrc_file_sync", 1},
      {"zrc_input_playback", 1}, {"zrc_record_input_playback", 1}, {"zrc_save_input_playback", 1},
      {"zrc_start_movie_recording", 4}, {"zrc_stop_movie_recording", 1}, {"zrc_pause_movie_recording", 0},
      {"zrc_resume_movie_recording", 0}, {"wallpaper_set_config", 1}, {"wallpaper_set_subscriptions", 1},
  };
  std::vector<std::string> defined_order;
  for (const auto& [name, length] : expected) {
    SCOPED_TRACE(name);
    const ztval f = GetGlobalObject()->GetOwnValue(InternName(name));
    // An ASSERT, since the next line dereferences the value as an object; a missing name stops the
    // test here with the name shown by the trace.
    ASSERT_TRUE(IsCallableValue(f));
    EXPECT_EQ(ValueAsObject(f)->GetOwnValue(InternName("length")), MakeInt32Value(length));
    defined_order.push_back(name);
  }
  // Defined in the listed order: the global object's keys keep definition order.
  std::vector<std::string> keys;
  // The global object holds many other keys, so its key list is first reduced to the names in the
  // table. What is left must match the table's order exactly, which also catches a name listed
  // twice.
  std::set<std::string> wanted(defined_order.begin(), defined_order.end());
  for (KeyId key : GetGlobalObject()->GetShapeKeys()) {
    const std::string name = ValueAsString(GetNameStringValue(key))->text();
    if (wanted.count(name)) keys.push_back(name);
  }
  EXPECT_EQ(keys, defined_order);
}

TEST_F(VMBuiltinsTest, MethodsKeepTheirContextAndStaticsRoundTrip) {
  const ztval f = Global("gc_is_enabled");
  // The context is a plain real, not an object: method keeps whatever value it is given, and
  // method_get_self hands the same value back.
  const ztval context = MakeRealValue(5.5);
  const ztval m = Call("method", {context, f});
  EXPECT_EQ(Call("method_get_self", {m}), context);
  // Unwrapping a method gives a function with no bound self. It is not the function that was
  // passed in, so the two must not be compared by identity.
  const ztval plain = Call("method_get_index", {m});
  EXPECT_EQ(ValueAsFunction(plain)->bound_self(), kUndefinedValue);
  EXPECT_NE(plain, f);
  EXPECT_EQ(Call("script_exists", {m}), MakeBoolValue(true));
  // Only function values count as scripts here. Neither a number nor a string that spells the name
  // of a real function is looked up.
  for (ztval v : {MakeInt32Value(0), MakeStringValueFromCString("gc_is_enabled"), kUndefinedValue}) {
    EXPECT_EQ(Call("script_exists", {v}), MakeBoolValue(false));
  }
  EXPECT_EQ(ValueAsString(Call("script_get_name", {f}))->text(), "gc_is_enabled");

  const ztval s = MakeObjectValue(Struct({}));
  const ztval st = MakeObjectValue(Struct({{"shared", MakeInt32Value(1)}}));
  // After this call s reads members of st that it does not own: s was created empty, yet shared
  // comes back as 1.
  Call("static_set", {s, st});
  EXPECT_EQ(Call("static_get", {s}), st);
  EXPECT_EQ(Member(s, "shared"), MakeInt32Value(1));
  // A value that cannot carry statics gives undefined and does not throw.
  EXPECT_EQ(Call("static_get", {MakeInt32Value(5)}), kUndefinedValue);
}

TEST_F(VMBuiltinsTest, CallArgumentsMustBeAnArray) {
  // A plain object is refused even though it is an object. The message names both the argument and
  // the builtin, followed by the text of the underlying error.
  EXPECT_EQ(Thrown("script_execute_ext", {Global("gc_collect"), MakeObjectValue(Struct({}))}),
            "argument 'args' was invalid in call to 'script_execute_ext': TypeError: type error\n");
}

TEST_F(VMBuiltinsTest, StructMembersByNameAndByHash) {
  QXObjectBase* proto = Struct({{"inherited", MakeInt32Value(1)}});
  // The second key is the string "12", which the hash functions can also reach through the integer
  // 12, as the lookup below shows.
  QXObjectBase* s = Struct({{"x", MakeInt32Value(3)}, {"12", MakeInt32Value(4)}});
  s->SetPrototype(proto);
  const ztval sv = MakeObjectValue(s);
  const ztval x = MakeStringValueFromCString("x");
  // The struct form of the exists check counts inherited members: this name is present on the
  // prototype alone.
  EXPECT_EQ(Call("variable_struct_exists", {sv, MakeStringValueFromCString("inherited")}), MakeBoolValue(true));
  // A name string is accepted where a hash is expected and finds the same member as struct_get
  // does.
  EXPECT_EQ(Call("struct_get_from_hash", {sv, x}), Call("struct_get", {sv, x}));
  EXPECT_EQ(Call("struct_get_from_hash", {sv, MakeInt32Value(12)}), MakeInt32Value(4));
  // The hash stands for the name, not for one struct's slot: it reads x as 3, writes 9 to it, and
  // after the removal reports that nothing is there.
  const ztval hash = Call("variable_get_hash", {x});
  EXPECT_EQ(Call("struct_get_from_hash", {sv, hash}), MakeInt32Value(3));
  Call("struct_set_from_hash", {sv, hash, MakeInt32Value(9)});
  EXPECT_EQ(Member(sv, "x"), MakeInt32Value(9));
  // The count covers own members, x and 12; the inherited one is left out. It is returned as a
  // real.
  EXPECT_EQ(Call("variable_struct_names_count", {sv}), MakeRealValue(2));
  EXPECT_EQ(Call("struct_remove", {sv, x}), MakeBoolValue(true));
  EXPECT_EQ(Call("struct_exists_from_hash", {sv, hash}), MakeBoolValue(false));

  Call("variable_global_set", {x, MakeInt32Value(5)});
  EXPECT_EQ(Call("variable_global_exists", {x}), MakeBoolValue(true));
  EXPECT_EQ(Call("variable_global_get", {x}), MakeInt32Value(5));
  EXPECT_EQ(Call("variable_global_exists", {MakeStringValueFromCString("nope")}), MakeBoolValue(false));
}

TEST_F(VMBuiltinsTest, InstanceBuiltinsOnStructsAndTheirTwoTypeErrors) {
  const ztval name = MakeStringValueFromCString("v");
  // An undefined target is the case whose message names the type. A string or the number 100001
  // gets the short form without it.
  EXPECT_EQ(Thrown("variable_instance_get", {kUndefinedValue, name}),
            "Error: variable_instance_get - invalid argument type 'undefined'\n");
  EXPECT_EQ(Thrown("variable_instance_get", {MakeStringValueFromCString("s"), name}),
            "Error: variable_instance_get - invalid argument type\n");
  EXPECT_EQ(Thrown("variable_instance_set", {MakeInt32Value(100001), name, kUndefinedValue}),
            "Error: variable_instance_set - invalid argument type\n");
  // Without a game-object layer a struct goes through its internal methods, prototype included.
  QXObjectBase* s = Struct({{"own", MakeInt32Value(1)}});
  s->SetPrototype(Struct({{"v", MakeInt32Value(2)}}));
  const ztval sv = MakeObjectValue(s);
  // Existence and reading reach v on the prototype, giving 2, while the name count stays at 1
  // because it takes in just the own member.
  EXPECT_EQ(Call("variable_instance_exists", {sv, name}), MakeBoolValue(true));
  EXPECT_EQ(Call("variable_instance_get", {sv, name}), MakeInt32Value(2));
  EXPECT_EQ(Call("variable_instance_names_count", {sv}), MakeRealValue(1));
}

TEST_F(VMBuiltinsTest, CloneCopiesToItsDepthSharesCopiesAndRebindsMethods) {
  QXObjectBase* inner = Struct({{"n", MakeInt32Value(1)}});
  QXObjectBase* other = Struct({});
  QXObjectBase* outer = Struct({{"inner", MakeObjectValue(inner)}});
  const ztval f = Global("gc_is_enabled");
  // One method is bound to the struct being cloned and one to an outsider, so the clone has to
  // treat them differently although both wrap the same function.
  outer->Set(InternName("own_method"), Call("method", {MakeObjectValue(outer), f}));
  outer->Set(InternName("other_method"), Call("method", {MakeObjectValue(other), f}));

  const ztval copy = Call("variable_clone", {MakeObjectValue(outer)});
  ASSERT_NE(ValueAsObject(copy), outer);
  EXPECT_NE(ValueAsObject(Member(copy, "inner")), inner);
  EXPECT_EQ(Member(Member(copy, "inner"), "n"), MakeInt32Value(1));
  // A method whose self was the original now points at the copy; leaving it alone would make the
  // copy's method act on the original. The method bound to other keeps its self.
  EXPECT_EQ(ValueAsFunction(Member(copy, "own_method"))->bound_self(), copy);
  EXPECT_EQ(ValueAsFunction(Member(copy, "other_method"))->bound_self(), MakeObjectValue(other));

  // A depth of 1 copies the outer struct and stops there, so inner is the same object in both.
  // Without the argument, inner was copied as well.
  const ztval shallow = Call("variable_clone", {MakeObjectValue(outer), MakeInt32Value(1)});
  EXPECT_NE(ValueAsObject(shallow), outer);
  EXPECT_EQ(ValueAsObject(Member(shallow, "inner")), inner);

  // The same struct appears twice. The clone makes one copy and uses it in both places, so the
  // elements equal each other but not the original.
  const ztval pair[2] = {MakeObjectValue(inner), MakeObjectValue(inner)};
  const ztval array_copy = Call("variable_clone", {NewZTLArrayFromValues(pair, 2)->ToValue()});
  QXArray* copied = ValueAsArray(array_copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetElement(0), copied->GetElement(1));
  EXPECT_NE(copied->GetElement(0), MakeObjectValue(inner));

  // Values with nothing inside to copy come back unchanged.
  for (ztval v : {MakeRealValue(2.5), MakeBoolValue(true), kUndefinedValue}) {
    EXPECT_EQ(Call("variable_clone", {v}), v);
  }
}

TEST_F(VMBuiltinsTest, CollectorStatisticsAndControls) {
  const ztval stats = Call("gc_get_stats", {});
  std::vector<std::string> names;
  // The names are collected in shape order, so this checks the order of the fields as well as
  // their presence.
  for (KeyId key : ValueAsObject(stats)->GetShapeKeys()) names.push_back(ValueAsString(GetNameStringValue(key))->text());
  EXPECT_EQ(names, (std::vector<std::string>{"objects_touched", "objects_collected", "traversal_time",
                                             "collection_time", "gc_frame", "generation_collected",
                                             "num_generations", "num_objects_in_generation"}));
  // No collection has been asked for in this fresh VM, so the counters are zero. The counts are
  // int32 and the times int64, and a value of the other kind would not compare equal.
  EXPECT_EQ(Member(stats, "objects_touched"), MakeInt32Value(0));
  EXPECT_EQ(Member(stats, "traversal_time"), MakeInt64Value(0));
  EXPECT_EQ(Member(stats, "num_generations"), MakeInt32Value(5));
  EXPECT_EQ(ValueAsArray(Member(stats, "num_objects_in_generation"))->length(), 5u);

  // A negative target is stored as 0; 250 is stored as given. The value is read back as an int64
  // although an int32 went in.
  Call("gc_target_frame_time", {MakeInt32Value(-5)});
  EXPECT_EQ(Call("gc_get_target_frame_time", {}), MakeInt64Value(0));
  Call("gc_target_frame_time", {MakeInt32Value(250)});
  EXPECT_EQ(Call("gc_get_target_frame_time", {}), MakeInt64Value(250));
  Call("gc_enable", {MakeBoolValue(false)});
  EXPECT_EQ(Call("gc_is_enabled", {}), MakeBoolValue(false));
}

TEST_F(VMBuiltinsTest, GameValuesOverlayAndRetiredBuiltins) {
  // score is a builtin variable that keeps a whole number, so 12.7 reads back as the int32 12.
  // health is not converted and stays a real.
  GetGlobalObject()->Set(InternName("score"), MakeRealValue(12.7));
  GetGlobalObject()->Set(InternName("health"), MakeRealValue(12.7));
  EXPECT_EQ(Global("score"), MakeInt32Value(12));
  EXPECT_EQ(Global("health"), MakeRealValue(12.7));

  Call("show_debug_overlay", {MakeBoolValue(true), MakeBoolValue(true), MakeRealValue(2), MakeRealValue(0.5),
                              MakeBoolValue(false), MakeInt32Value(3)});
  // With the rest left out, minimised, scale and alpha keep the values of the call before. The
  // gamepad settings do not: enable goes from false back to 1 and the device from 3 to -1.
  Call("show_debug_overlay", {MakeBoolValue(true)});
  // A reference to the live settings, so the later checks see the effect of each further call
  // without fetching it again.
  const DebugOverlaySettings& overlay = GetDebugOverlaySettings();
  EXPECT_EQ(overlay.visible, 1);
  EXPECT_EQ(overlay.minimised, 1) << "kept when not given";
  EXPECT_EQ(overlay.scale, 2.0f);
  EXPECT_EQ(overlay.alpha, 0.5f);
  EXPECT_EQ(overlay.gamepad_enable, 1);
  EXPECT_EQ(overlay.gamepad_device, -1);
  Call("show_debug_overlay", {MakeBoolValue(false), MakeBoolValue(false)});
  EXPECT_EQ(overlay.minimised, 0);
  // A gamepad input naming a slot in use becomes the slot's device; a free slot or a negative value stays.
  SetGamepadSlotDeviceSource([](int32_t slot) { return slot == 2 ? 7 : -1; });
  for (const auto& [input, device] : {std::pair{2, 7}, {1, 1}, {-3, -3}}) {
    Call("show_debug_overlay", {MakeBoolValue(true), MakeBoolValue(false), MakeRealValue(1), MakeRealValue(1),
                                MakeBoolValue(true), MakeInt32Value(input)});
    EXPECT_EQ(overlay.gamepad_device, device) << input;
  }
  // Removes the lambda once the loop is done, so that nothing later resolves slots through it.
  SetGamepadSlotDeviceSource(nullptr);

  // The missing argument is reported before the builtin runs. With four arguments the same call
  // throws nothing, which the empty string shows.
  EXPECT_EQ(Thrown("zrc_start_movie_recording", {MakeInt32Value(1), MakeInt32Value(2), MakeInt32Value(3)}),
            "at least 4 arguments required in call to 'zrc_start_movie_recording', got 3");
  EXPECT_EQ(Thrown("zrc_start_movie_recording",
                   {MakeInt32Value(1), MakeInt32Value(2), MakeInt32Value(3), MakeBoolValue(true)}),
            "");
  EXPECT_EQ(Thrown("wallpaper_set_config", {MakeObjectValue(Struct({}))}),
            "argument 'config' was invalid in call to 'wallpaper_set_config': TypeError: type error\n");
  // Two reads in a row give different values: the getter makes a new one each time, so a script
  // that changes the result must keep its own reference.
  EXPECT_NE(Global("wallpaper_config"), Global("wallpaper_config"));

  // The constant is an int64 and is reachable both as a global and as a member of the global
  // effects object, with the same value.
  const ztval fired = MakeInt64Value(5);
  EXPECT_EQ(Global("ps5_gamepad_trigger_effect_state_weapon_fired"), fired);
  EXPECT_EQ(Member(Global("ZT_PS5_Gamepad_Trigger_Effects"), "ps5_gamepad_trigger_effect_state_weapon_fired"),
            fired);
}

}  // namespace
}  // namespace zt
