// The fx builtins over effect instances and their parameters, the layer fx builtins over the layer target
// room, and the effects rooms' layers get from their names.
#include "core/arrays.h"
#include "layer_effects/layer_effects_test_support.h"
#include "layer_effects/filter_host.h"
#include "script/vm.h"

namespace zt {
namespace {

using testing_support::EffectsTest;

class FxBuiltinsTest : public EffectsTest {
 protected:
  // A filter "fx_two" with the float parameters a (default 1) and b, and an instance of it.
  ztval TwoParameterEffect() {
    // Only a has a default. That lets the tests tell a parameter that starts with a value from one
    // that is declared but starts unset.
    AddFilter("fx_two", R"({"name": "a", "type": "float", "elements": 1, "default": 1},
                           {"name": "b", "type": "float", "elements": 1})");
    const ztval effect = Call("fx_create", {S("fx_two")});
    // The returned value is held only by C++ locals, so without this root a collection could free
    // the instance in the middle of a test.
    roots_.emplace_back(std::make_unique<ScopedValueRoot>(effect));
    return effect;
  }
  // Comparing the text form checks an array by its contents, where comparing values would compare
  // which array it is.
  static std::string Text(ztval v) { return ValueToString(v)->text(); }
  std::vector<std::unique_ptr<ScopedValueRoot>> roots_;
};

TEST_F(FxBuiltinsTest, AnUnknownNameMakesAFilterDefinitionButNoInstance) {
  // The definition is made from the name alone, as a filter whose shader is the name plus
  // "_shader". No such shader is added here, so the call answers -1 but the definition stays
  // registered.
  EXPECT_EQ(Call("fx_create", {S("fx_nothing")}), MakeInt32Value(-1));
  const CEffectDefZT* d = FindEffectDef("fx_nothing");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, kEffectKindFilter);
  EXPECT_EQ(d->shaderName, "fx_nothing_shader");
  EXPECT_EQ(Call("fx_create", {S("fx_nothing")}), MakeInt32Value(-1));
  // The same pointer shows that the second call found the first definition and did not add
  // another.
  EXPECT_EQ(FindEffectDef("fx_nothing"), d);
}

TEST_F(FxBuiltinsTest, AnInstanceStartsWithItsDefaultsAndNotSingleLayer) {
  const ztval effect = TwoParameterEffect();
  ASSERT_NE(EffectInstance::FromValue(effect), nullptr);
  EXPECT_EQ(Text(Call("fx_get_name", {effect})), "fx_two");
  EXPECT_EQ(Call("fx_get_parameter", {effect, S("a")}), MakeRealValue(1));
  // A declared parameter without a default reads as unset, not as 0 or null. Null is the answer
  // for a name that is not declared.
  EXPECT_EQ(Call("fx_get_parameter", {effect, S("b")}), kUnsetValue);
  EXPECT_EQ(Call("fx_get_single_layer", {effect}), MakeBoolValue(false));
  Call("fx_set_single_layer", {effect, MakeBoolValue(true)});
  EXPECT_EQ(Call("fx_get_single_layer", {effect}), MakeBoolValue(true));
  // The names come in the order of the definition.
  EXPECT_EQ(Text(Call("fx_get_parameter_names", {effect})), "[ \"a\",\"b\" ]");
}

TEST_F(FxBuiltinsTest, SetParameterStoresOneValueAsItIsAndNoneOrSeveralAsAnArray) {
  const ztval effect = TwoParameterEffect();
  const struct {
    // The count of values decides the form: none stores an empty array, one stores the value
    // itself, two or more store an array. A reader of the parameter therefore cannot expect an
    // array in every case.
    std::vector<ztval> values;
    const char* stored;
  } rows[] = {{{}, "[  ]"}, {{S("x")}, "x"}, {{MakeRealValue(2), MakeRealValue(3)}, "[ 2,3 ]"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    std::vector<ztval> args{effect, S("a")};
    args.insert(args.end(), row.values.begin(), row.values.end());
    Call("fx_set_parameter", args);
    EXPECT_EQ(Text(Call("fx_get_parameter", {effect, S("a")})), row.stored);
  }
  // A name the definition does not declare stores nothing, and reads back as null.
  Call("fx_set_parameter", {effect, S("zzz"), MakeRealValue(4)});
  // Reads the instance's script object directly, because the builtin's null would not show whether
  // a member had been stored.
  EXPECT_EQ(EffectInstance::FromValue(effect)->host()->GetOwnValue(InternName("zzz")), kUnsetValue);
  EXPECT_EQ(Call("fx_get_parameter", {effect, S("zzz")}), kNullValue);
}

TEST_F(FxBuiltinsTest, SetParametersStoresEveryDeclaredMemberAndUnsetForAMissingOne) {
  const ztval effect = TwoParameterEffect();
  QXObjectBase* values = NewPlainObject();
  const ScopedValueRoot keep(MakeObjectValue(values));
  // The struct leaves out a and adds a name the definition lacks, so one call covers the stored,
  // the missing and the ignored member.
  values->SetOwnValue(InternName("b"), MakeRealValue(7));
  values->SetOwnValue(InternName("other"), MakeRealValue(8));
  Call("fx_set_parameters", {effect, MakeObjectValue(values)});
  QXObjectBase* host = EffectInstance::FromValue(effect)->host();
  EXPECT_EQ(host->GetOwnValue(InternName("b")), MakeRealValue(7));
  // The call replaces the whole set and does not merge: a loses its default of 1 because the
  // struct has no a. To change one parameter and keep the others, fx_set_parameter is the call to
  // use.
  EXPECT_EQ(host->GetOwnValue(InternName("a")), kUnsetValue);
  EXPECT_EQ(host->GetOwnValue(InternName("other")), kUnsetValue);
  QXObjectBase* read = ValueAsObject(Call("fx_get_parameters", {effect}));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetOwnValue(InternName("b")), MakeRealValue(7));
}

TEST_F(FxBuiltinsTest, AnEffectWithoutParametersHasNoParameterStructAndNoNames) {
  AddFilter("fx_bare", "");
  const ztval effect = Call("fx_create", {S("fx_bare")});
  const ScopedValueRoot keep(effect);
  // With no parameters there is no struct to return, so callers get -1 and must check for it
  // before reading members. The list of names is still an array, just an empty one.
  EXPECT_EQ(Call("fx_get_parameters", {effect}), MakeInt32Value(-1));
  EXPECT_EQ(Text(Call("fx_get_parameter_names", {effect})), "[  ]");
}

TEST_F(FxBuiltinsTest, AValueThatIsNoEffectRaisesEachBuiltinsTypeError) {
  QXObjectBase* plain = NewPlainObject();
  const ScopedValueRoot keep(MakeObjectValue(plain));
  const ztval p = MakeObjectValue(plain);
  const struct {
    const char* builtin;
    std::vector<ztval> args;
    const char* message;
  } rows[] = {
      {"fx_get_name", {p}, "fx_get_name() - parameter should be an FX object"},
      {"fx_get_parameter", {p, S("a")}, "fx_get_parameter() - first parameter should be an FX object"},
      {"fx_get_parameters", {p}, "fx_get_parameters() - parameter should be an FX object"},
      {"fx_get_parameter_names", {p}, "fx_get_parameter_names() - parameter should be an FX object"},
      {"fx_get_single_layer", {p}, "fx_get_single_layer() - parameter should be an FX object"},
      {"fx_set_parameter", {p, S("a"), MakeRealValue(1)}, "fx_set_parameter() - first parameter should be an FX object"},
      {"fx_set_parameters", {p, p}, "fx_set_parameters() - first parameter should be an FX object"},
      {"fx_set_single_layer", {p, MakeBoolValue(true)}, "fx_set_single_layer() - first parameter should be an FX object"},
      {"layer_set_fx", {S("Back"), p}, "layer_set_fx() - second parameter should be an FX object"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.builtin);
    // A builtin that does not raise yields "(returned)", so the failure shows that no error came
    // and not just that the text differed.
    EXPECT_EQ(testing::ThrownBy(row.builtin, row.args).value_or("(returned)"), row.message);
    // rfind with position 0 matches only at the start, so this tests that the text begins with
    // "TypeError".
    EXPECT_EQ(testing::ThrownKindAndMessage().rfind("TypeError", 0), 0u) << testing::ThrownKindAndMessage();
  }
}

TEST_F(FxBuiltinsTest, LayerBuiltinsListSetAndClearTheEffectInTheTargetRoom) {
  const ztval effect = TwoParameterEffect();
  // The room must be entered first: the layer builtins and GetLayerTargetRoom then work on the
  // same room, and the list pointer below shows what each call did to it.
  EnterRoom(room_, false);
  CRoomZT* target = GetLayerTargetRoom();
  std::vector<int32_t>* list = RoomEffectLayerList(target);
  Call("layer_set_fx", {S("Back"), effect});
  Call("layer_set_fx", {S("back"), effect});  // names compare without case
  // The list gets one entry per layer_set_fx, so the same layer id can stand in it twice. Code
  // that walks it must cope with repeats.
  EXPECT_EQ(*list, (std::vector<int32_t>{5, 5}));
  EXPECT_EQ(Call("layer_get_fx", {S("Back")}), effect);
  Call("layer_clear_fx", {MakeInt32Value(5)});
  // Clearing takes out one entry and empties the slot. The 5 that stays refers to a layer without
  // an effect, so an id in the list does not prove that the slot holds one.
  EXPECT_EQ(*list, std::vector<int32_t>{5});
  EXPECT_EQ(Slot(target, 5)->effect, kUndefinedValue);
  EXPECT_EQ(Call("layer_get_fx", {S("Back")}), MakeInt32Value(-1));
  EXPECT_EQ(Call("layer_get_fx", {S("Front")}), MakeInt32Value(-1));
  // A layer that is not found counts as enabled, while an existing layer that was not enabled
  // answers false.
  EXPECT_EQ(Call("layer_fx_is_enabled", {S("no such layer")}), MakeBoolValue(true));
  EXPECT_EQ(Call("layer_fx_is_enabled", {S("Front")}), MakeBoolValue(false));
  Call("layer_set_fx", {S("no such layer"), effect});  // nothing
  EXPECT_EQ(*list, std::vector<int32_t>{5});
}

// A layer copied into another room with a live effect joins that room's effect layers, once per copy; one
// whose effect value is no effect instance does not.
TEST_F(FxBuiltinsTest, ACopiedLayerWithALiveEffectJoinsTheCopysEffectLayersOncePerCopy) {
  const ztval effect = TwoParameterEffect();
  CLayerImpl* live = Layer(room_, 4, 10);
  CLayerImpl* plain = Layer(room_, 7, 20);
  live->SetEffect(effect);
  plain->SetEffect(MakeRealValue(2));
  CRoomZT* copy = NewRoom();
  // The second pass copies onto a room that already lists layer 4, and the result must still be
  // {4} and not {4, 4}. Layer 7 holds the number 2, so it is left out both times.
  for (int i = 0; i < 2; ++i) CRoomZT::CopyFrom(copy, room_);
  EXPECT_EQ(*RoomEffectLayerList(copy), (std::vector<int32_t>{4}));
  // The copied slot holds the same value as the source, so both rooms' layers share one instance
  // and a parameter set through either shows in both.
  EXPECT_EQ(AsLayerImpl(CLayerManager::GetLayerFromID(copy, 4))->GetEffectSlot()->effect, effect);
}

// The host steps only when its layer's effect is enabled, from the effect step after layer_enable_fx.
TEST_F(FxBuiltinsTest, ARunTimeLayerStaysIdleUntilEnabledAndTheNextStep) {
  const ztval effect = TwoParameterEffect();
  EnterRoom(room_, false);
  CLayer* layer = CLayerManager::CreateRuntimeLayer(GetLayerTargetRoom(), 50);
  const ztval id = MakeInt32Value(layer->id);
  Call("layer_set_fx", {id, effect});
  // The host exists as soon as the instance does, before the layer has been stepped. The pointer
  // stays valid because the fixture roots the instance.
  const FilterHost* host = FilterHost::FromValue(EffectInstance::FromValue(effect)->host_value);
  ASSERT_NE(host, nullptr);
  const LayerEffectSlot* slot = AsLayerImpl(layer)->GetEffectSlot();
  RoomStepHook();
  EXPECT_EQ(slot->active, 0);
  // A startTime of -1 marks a host that has not had its first step, so it serves here as the sign
  // of whether the host ran.
  EXPECT_EQ(host->startTime, -1);  // not stepped
  Call("layer_enable_fx", {id, MakeBoolValue(true)});
  EXPECT_EQ(Call("layer_fx_is_enabled", {id}), MakeBoolValue(true));
  // Enabling sets only the enabled flag, which the builtin reports at once. The active flag is
  // brought up to date by the effect step, so the two can differ until the next hook.
  EXPECT_EQ(slot->active, 0);
  RoomStepHook();
  EXPECT_EQ(slot->active, 1);
  // The step that turns the slot active also steps the host; no further step is needed.
  EXPECT_NE(host->startTime, -1);
}

TEST_F(FxBuiltinsTest, ALayerNamedAfterAFilterGetsItsUnderscoreDefinitionWhenTheShaderExists) {
  CLayerManager::SetLayerName(Layer(room_, 20, 10), "filter_blur");
  CLayerManager::SetLayerName(Layer(room_, 21, 11), "filter_none");
  CLayerManager::SetLayerName(Layer(room_, 22, 12), "effect");
  // The layer name "filter_blur" leads to the definition "_filter_blur" and from there to the
  // shader "_filter_blur_shader". The shader has to be there before the effects are built, or the
  // layer gets no instance.
  AddShader("_filter_blur_shader");
  BuildAllLayerEffects();
  const EffectInstance* blur = EffectInstance::FromValue(Slot(room_, 20)->effect);
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->Definition()->name, "_filter_blur");
  EXPECT_EQ(Slot(room_, 21)->effect, kUndefinedValue);  // its shader does not exist
  EXPECT_EQ(Slot(room_, 22)->effect, kUndefinedValue);
  // The bare word "effect" has no underscore and suffix after it, so it is taken as an ordinary
  // layer name and not even a definition is made.
  EXPECT_EQ(FindEffectDef("_effect"), nullptr);
  EXPECT_EQ(*RoomEffectLayerList(room_), std::vector<int32_t>{20});
  ClearAllLayerEffects();
  EXPECT_EQ(Slot(room_, 20)->effect, kUndefinedValue);
  // Clearing has to empty both places that record an effect, the layer's slot and the room's list.
  EXPECT_TRUE(RoomEffectLayerList(room_)->empty());
}

}  // namespace
}  // namespace zt
