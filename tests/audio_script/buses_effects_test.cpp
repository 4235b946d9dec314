// Audio buses and effect structs through their builtins and property accessors, over the fake engine: the
// parameter tables' clamps, the output rate's bound on filter frequencies, the EQ's bands, placing structs
// in bus slots (one engine effect per slot, every change reaching all), and the accessors' errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "core/zt_instance.h"
#include "fake_qxal.h"
#include "script/binding.h"
#include "script/vm.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_script.h"
#include "audio_script/sound_world.h"
#include "support/builtin_calls.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing::Fake;

// The tests create buses and effect structs through the builtins, then read and write their
// properties by calling the accessors directly, as a script's property access would. Every struct
// has a script side, checked through Get and Slot, and an engine side, checked in the fake's buses
// and effects. The engine side exists only while a struct sits in a bus slot. The fixture starts
// the engine before each test and turns throwing on, so failures usually arrive as exceptions,
// whose text RaisedBy returns.
class BusesEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kAudioFamily);
    RegisterBuiltinFamily(kAudioStructFamily);
    testing::InstallFakeQxal();
    GetSoundWorld().state = kAudioNotInitialised;
    AudioInterface::Init();
    GetSoundWorld().throw_on_error = true;
    Fake().calls.clear();
  }
  void TearDown() override {
    // The buses go first, while the engine is still initialised and the fake table installed; the
    // script VM goes last because the structs live in it.
    AudioInterface::ReleaseAllBuses();
    AudioInterface::Shutdown();
    testing::UninstallFakeQxal();
    ShutdownScriptVM(true);
  }

  static ztval N(double v) { return MakeRealValue(v); }
  static QXObjectBase* MainBus() { return Object(Get(GetGlobalObject(), "audio_bus_main")); }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltin(name, std::move(args));
  }
  // The raised text: "Kind: message" for errors, the thrown text otherwise; "" when nothing was raised.
  template <class F>
  static std::string RaisedBy(F&& f) {
    try {
      f();
    } catch (const ZTScriptException&) {
      // The C++ exception only signals that something was raised; the thrown value itself waits in
      // the VM's error state.
      const ztval thrown = GetVMErrorState().pending_thrown_value;
      if (const QXException* e = ValueAsQXException(thrown)) {
        return std::string(ErrorKindName(e->kind())) + ": " + e->message()->text();
      }
      return GetThrownValueText();
    }
    return "";
  }
  static QXObjectBase* Object(ztval v) {
    QXObjectBase* object = ValueAsObject(v);
    EXPECT_NE(object, nullptr);
    return object;
  }
  // A new effect struct's script object.
  static QXObjectBase* Effect(int32_t type, QXObjectBase* params = nullptr) {
    // Leaving the parameter object out is not the same as passing an empty one, as the EQ test
    // shows, so the argument is added only when there is one.
    std::vector<ztval> args = {N(type)};
    if (params) args.push_back(MakeObjectValue(params));
    return Object(Call("audio_effect_create", args));
  }
  static QXObjectBase* Params(std::vector<std::pair<const char*, ztval>> values) {
    QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
    for (const auto& [key, value] : values) object->Set(InternName(key), value);
    return object;
  }
  // The accessor of a property, found along the prototype chain.
  static QXAccessor* AccessorOf(QXObjectBase* object, const char* key) {
    // Accessors may sit on a prototype rather than on the struct itself, so the walk goes up until
    // a value that is not an object ends the chain.
    for (QXObjectBase* o = object; o; o = ValueAsObject(JS_OrdinaryGetPrototypeOf(o))) {
      if (QXAccessor* accessor = ValueAsAccessor(o->GetOwnValue(InternName(key)))) return accessor;
    }
    ADD_FAILURE() << "no accessor " << key;
    return nullptr;
  }
  static QXIndexedAccessor* IndexedOf(QXObjectBase* object, const char* key) {
    for (QXObjectBase* o = object; o; o = ValueAsObject(JS_OrdinaryGetPrototypeOf(o))) {
      if (QXIndexedAccessor* a = ValueAsIndexedAccessor(o->GetOwnValue(InternName(key)))) return a;
    }
    ADD_FAILURE() << "no indexed accessor " << key;
    return nullptr;
  }
  static ztval Get(QXObjectBase* object, const char* key) {
    // The getter found on a prototype is run with the original object as its receiver, so it reads
    // that struct's own values.
    return JS_CallObject(object, AccessorOf(object, key)->getter(), 0, nullptr);
  }
  // The argument count is passed on as given, so an empty list reaches the setter as a call
  // without arguments.
  static void Set(QXObjectBase* object, const char* key, std::vector<ztval> args) {
    JS_CallObject(object, AccessorOf(object, key)->setter(), static_cast<int32_t>(args.size()), args.data());
  }
  static double Real(QXObjectBase* object, const char* key) { return ValueToReal(Get(object, key)); }
  static ztval Slot(QXObjectBase* bus, int32_t index) { return CallIndexedGetter(bus, index, IndexedOf(bus, "effects")); }
  static void Place(QXObjectBase* bus, int32_t index, ztval value) {
    CallIndexedSetter(bus, index, value, IndexedOf(bus, "effects"));
  }
  // The engine effects of the fake, by kind.
  static int32_t EngineEffects(int32_t kind) {
    int32_t n = 0;
    for (const auto& [id, effect] : Fake().effects) n += effect.kind == kind;
    return n;
  }
};

TEST_F(BusesEffectsTest, NewStructsTakeTheirTablesDefaultsAndClampWhatTheyAreGiven) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    int32_t type;
    const char* key;
    std::optional<double> given;  // none: no parameter object
    double read;
  };
  // Values outside a range land on its edge: a time of 10 becomes 5 and a resolution of 1 becomes
  // 2. An infinite mix becomes 1, an infinite ratio the largest finite double, and a NaN time
  // reads as 0.
  const Row rows[] = {
      {2, "gain", std::nullopt, 0.5},      {1, "time", 10, 5},
      {1, "time", nan, 0},                 {1, "mix", inf, 1},
      {0, "factor", 20.9, 20},             {6, "shape", 3.99, 3},
      {0, "resolution", 1, 2},             {7, "gain", 0, 0.000001},
      {11, "ratio", inf, std::numeric_limits<double>::max()},
      {4, "cutoff", std::nullopt, 500},    {4, "q", 0.5, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " of type " + std::to_string(row.type));
    QXObjectBase* effect = Effect(row.type, row.given ? Params({{row.key, N(*row.given)}}) : nullptr);
    EXPECT_EQ(Real(effect, row.key), row.read);
    EXPECT_EQ(ValueToInt32(Get(effect, "type")), row.type);
  }
  QXObjectBase* gain = Effect(2, Params({{"bypass", N(0.5)}}));
  EXPECT_FALSE(ValueToBool(Get(gain, "bypass"))) << "0.5 floors to 0";
  // The setter follows another rule than construction: 0.7 would floor to 0 as well, yet here it
  // counts as true.
  Set(gain, "bypass", {N(0.7)});
  EXPECT_TRUE(ValueToBool(Get(gain, "bypass")));

  // A value supplied by the parameter object's prototype counts.
  QXObjectBase* inherited = Params({});
  inherited->SetPrototype(Params({{"time", N(1.25)}}));
  EXPECT_EQ(Real(Effect(1, inherited), "time"), 1.25);

  // Types run from 0 to 11. A type just outside either end gives -1 and raises nothing, even with
  // throwing on.
  EXPECT_EQ(ValueToReal(Call("audio_effect_create", {N(12)})), -1);
  EXPECT_EQ(ValueToReal(Call("audio_effect_create", {N(-1)})), -1);
  EXPECT_EQ(RaisedBy([] { Call("audio_effect_create", {N(1), MakeObjectValue(Params({{"time", kUndefinedValue}}))}); })
                .empty(),
            false)
      << "a parameter that does not convert raises";
}

TEST_F(BusesEffectsTest, FilterFrequenciesAreBoundByTheOutputRate) {
  Fake().output_rate = 44100;
  QXObjectBase* lpf = Effect(4);
  Set(lpf, "cutoff", {N(30000)});
  // The upper bound is 0.45 times the output rate: 44100 * 0.45 = 19845. The lower bound is a
  // fixed 10.
  EXPECT_EQ(Real(lpf, "cutoff"), 19845);
  Set(lpf, "cutoff", {N(5)});
  EXPECT_EQ(Real(lpf, "cutoff"), 10);
  EXPECT_EQ(Real(Effect(3, Params({{"cutoff", N(21600)}})), "cutoff"), 19845) << "at construction too";
  Set(lpf, "q", {MakeStringValueFromStdString("2.5")});
  EXPECT_EQ(Real(lpf, "q"), 2.5) << "a numeric string converts before the clamp";
  // The text has no kind in front, unlike the type error below, because what is thrown here is not
  // an error object.
  EXPECT_EQ(RaisedBy([&] { Set(lpf, "cutoff", {}); }), "at least 1 argument required in call to 'SET_cutoff', got 0");
  EXPECT_NE(RaisedBy([&] { Set(lpf, "cutoff", {MakeStringValueFromStdString("loud")}); }).find("SET_cutoff"),
            std::string::npos);
  QXObjectBase* gain = Effect(2);
  // The getter is taken from the filter and run on a Gain, so this tests the accessor's check of
  // its receiver, not a missing property.
  EXPECT_EQ(RaisedBy([&] { JS_CallObject(gain, AccessorOf(lpf, "cutoff")->getter(), 0, nullptr); }),
            "TypeError: type error")
      << "an LPF2 property read on a Gain";
}

TEST_F(BusesEffectsTest, AnEQWithoutParametersCurvesAndWithAnEmptyObjectIsFlat) {
  QXObjectBase* curved = Effect(10);
  // The expected gains are decibels turned into factors by 10^(dB / 20): 12 dB is about 3.98, -24
  // dB about 0.063 and 18 dB about 7.94.
  EXPECT_DOUBLE_EQ(Real(Object(Get(curved, "loshelf")), "gain"), std::pow(10.0, 12.0 / 20));
  EXPECT_DOUBLE_EQ(Real(Object(Get(curved, "eq1")), "gain"), std::pow(10.0, -24.0 / 20));
  EXPECT_DOUBLE_EQ(Real(Object(Get(curved, "hishelf")), "gain"), std::pow(10.0, 18.0 / 20));
  EXPECT_EQ(Real(Object(Get(curved, "eq2")), "gain"), 1.0);
  EXPECT_EQ(Real(Object(Get(curved, "hicut")), "cutoff"), 21600);
  EXPECT_EQ(Real(Object(Get(curved, "locut")), "cutoff"), 10);
  // Repeated reads give the same object, so a band kept in a variable goes on controlling this EQ.
  EXPECT_EQ(Get(curved, "eq1"), Get(curved, "eq1")) << "one band object";

  QXObjectBase* flat = Effect(10, Params({}));
  for (const char* band : {"loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf"}) {
    EXPECT_EQ(Real(Object(Get(flat, band)), "gain"), 1.0) << band;
  }
  // A band given its own object takes its kind's defaults for what that object lacks.
  QXObjectBase* own = Effect(10, Params({{"eq1", MakeObjectValue(Params({{"freq", N(800)}}))}, {"eq2", N(3)}}));
  EXPECT_EQ(Real(Object(Get(own, "eq1")), "freq"), 800);
  // Any object for a band switches it to its kind's defaults, so the gain is 0.01 here and not the
  // 1 of a flat band.
  EXPECT_EQ(Real(Object(Get(own, "eq1")), "gain"), 0.01);
  EXPECT_EQ(Real(Object(Get(own, "eq2")), "gain"), 1.0) << "a number is no band object";
}

TEST_F(BusesEffectsTest, AStructInTwoSlotsHasTwoEngineEffectsThatFollowEveryChange) {
  QXObjectBase* main = MainBus();
  QXObjectBase* bus = Object(Call("audio_bus_create"));
  QXObjectBase* delay = Effect(1);
  Place(main, 0, MakeObjectValue(delay));
  Place(bus, 3, MakeObjectValue(delay));
  ASSERT_EQ(EngineEffects(1), 2);
  // Slots hold engine handles. Bus 0 is the main bus and bus 1 the one created here, and each
  // placement got an effect of its own, 1 and then 2.
  EXPECT_EQ(Fake().buses[0].slots[0], 1);
  EXPECT_EQ(Fake().buses[1].slots[3], 2);
  Set(delay, "mix", {N(0.9)});
  // Parameter 3 of the delay is its mix; one write on the struct must show in both engine effects.
  for (const auto& [id, effect] : Fake().effects) EXPECT_EQ(effect.params[3], 0.9) << "engine effect " << id;
  EXPECT_EQ(Slot(bus, 3), MakeObjectValue(delay));
  EXPECT_TRUE(Is(Slot(bus, 2), ValueKind::Undefined));

  // Only the effect made for this slot may go; the main bus still uses the other one.
  Place(bus, 3, kUndefinedValue);
  EXPECT_EQ(EngineEffects(1), 1) << "emptying a slot releases the engine effect made for it";
  EXPECT_EQ(Fake().buses[0].slots[0], 1);
  Place(bus, 3, kUndefinedValue);  // an empty slot stays empty, silently

  // There are eight slots, 0 to 7, so 8 is the first index refused, for reading and for writing
  // alike.
  EXPECT_EQ(RaisedBy([&] { Slot(bus, 8); }), "Error: Invalid index 8 for array of size 8.");
  EXPECT_EQ(RaisedBy([&] { Place(bus, 8, kUndefinedValue); }), "Error: Invalid index 8 for array of size 8.");
  EXPECT_EQ(RaisedBy([&] { Place(bus, 1, N(5)); }),
            "Error: Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
  // The lowest int32 stands for an access to the property without an index. Writing that way is
  // refused, while reading it yields the array below.
  EXPECT_EQ(RaisedBy([&] { Place(bus, std::numeric_limits<int32_t>::min(), kUndefinedValue); }),
            "Error: Cannot overwrite Struct.AudioBus.effects - access elements by index.");

  // The whole property is a snapshot of the eight slots.
  QXArray* snapshot = ValueAsArray(Slot(main, std::numeric_limits<int32_t>::min()));
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->length(), 8u);
  EXPECT_EQ(snapshot->GetElement(0), MakeObjectValue(delay));
  // Every read builds a new array, so changing a snapshot cannot alter the slots.
  EXPECT_NE(snapshot, ValueAsArray(Slot(main, std::numeric_limits<int32_t>::min())));
}

TEST_F(BusesEffectsTest, AFailedPlacementLeavesBothSlotsEmptyAndAnEQTakesItsBandsAlong) {
  QXObjectBase* bus = Object(Call("audio_bus_create"));
  // The engine now refuses to create effects. The placement must then leave no struct in the
  // script's slot and -1 in the engine's.
  Fake().codes["EffectCreate"] = 2;
  GetSoundWorld().throw_on_error = false;
  Place(bus, 0, MakeObjectValue(Effect(2)));
  EXPECT_TRUE(Is(Slot(bus, 0), ValueKind::Undefined));
  EXPECT_EQ(Fake().buses[1].slots[0], -1);
  // The refusal is lifted, as the EQ below needs its engine effects created.
  Fake().codes.erase("EffectCreate");

  QXObjectBase* eq = Effect(10);
  Place(bus, 0, MakeObjectValue(eq));
  EXPECT_EQ(Fake().effects.size(), 9u) << "the EQ and its eight bands";
  const int32_t eq_handle = Fake().buses[1].slots[0];
  EXPECT_EQ(Fake().effects[eq_handle].sub_effects.size(), 8u);
  // A band's change reaches the engine band at once.
  Set(Object(Get(eq, "eq1")), "gain", {N(2)});
  // Band eq1 is the third sub-effect, index 2, and its gain is parameter 3.
  const int32_t band = Fake().effects[eq_handle].sub_effects[2];
  EXPECT_EQ(Fake().effects[band].params[3], 2);
  Place(bus, 0, kUndefinedValue);
  EXPECT_TRUE(Fake().effects.empty()) << "removing the EQ released its bands' effects too";
}

TEST_F(BusesEffectsTest, BusPropertiesReadTheEngineAndEmittersRouteThroughBuses) {
  QXObjectBase* bus = Object(Call("audio_bus_create"));
  Set(bus, "gain", {N(0.1)});
  // The gain passes through a 32-bit float, so 0.1 reads back as the nearest float widened to a
  // double.
  EXPECT_EQ(Real(bus, "gain"), 0.10000000149011612);
  Set(bus, "bypass", {MakeBoolValue(true)});
  EXPECT_TRUE(ValueToBool(Get(bus, "bypass")));
  EXPECT_EQ(RaisedBy([&] { Set(bus, "gain", {}); }), "at least 1 argument required in call to 'SET_gain', got 0");

  const ztval e0 = Call("audio_emitter_create");
  const ztval e1 = Call("audio_emitter_create");
  // This third emitter is never routed to the bus, so the list of two below also shows that others
  // stay out.
  Call("audio_emitter_create");
  // Emitter 1 is attached before emitter 0, yet the list below comes in ascending order of id, not
  // in order of attachment.
  Call("audio_emitter_bus", {e1, MakeObjectValue(bus)});
  Call("audio_emitter_bus", {e0, MakeObjectValue(bus)});
  EXPECT_EQ(Call("audio_emitter_get_bus", {e1}), MakeObjectValue(bus)) << "the very struct";
  const ztval listed = Call("audio_bus_get_emitters", {MakeObjectValue(bus)});
  QXArray* array = ValueAsArray(listed);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->length(), 2u);
  EXPECT_EQ(ValueToInt32(array->GetElement(0)), 0);
  EXPECT_EQ(ValueToInt32(array->GetElement(1)), 1);
  EXPECT_EQ(RaisedBy([] { Call("audio_bus_clear_emitters", {MakeObjectValue(MainBus())}); }),
            "Error: Cannot clear emitters on the main audio bus\n");
  Call("audio_bus_clear_emitters", {MakeObjectValue(bus)});
  EXPECT_EQ(ValueAsArray(Call("audio_bus_get_emitters", {MakeObjectValue(bus)}))->length(), 0u);
  // An ordinary object is not accepted as a bus, even though it is a struct.
  EXPECT_EQ(RaisedBy([] { Call("audio_emitter_bus", {N(0), MakeObjectValue(Params({}))}); }), "TypeError: type error");
}

// A full collection and the frame's deletion pass: what nothing holds goes.
void CollectEverything() {
  // Two rounds are run because the deletions of the first can let go of further objects, which
  // only another collection finds.
  GCHeap::current()->CollectFull();
  ProcessDeferredInstanceDeletes();
  GCHeap::current()->CollectFull();
  ProcessDeferredInstanceDeletes();
}

TEST_F(BusesEffectsTest, EffectStructsNothingHoldsAreFreedWithTheirEngineEffects) {
  QXObjectBase* bus = Object(Call("audio_bus_create"));
  // This struct has been in a slot and out again, so the test also covers one that once had an
  // engine effect.
  Place(bus, 0, MakeObjectValue(Effect(4)));
  Place(bus, 0, kUndefinedValue);
  QXObjectBase* kept = Effect(10);
  const ScopedValueRoot root(MakeObjectValue(kept));  // held by the test as a script variable would
  // The remainder runs through all twelve types, including type 10, whose structs bring eight band
  // structs each.
  for (int i = 0; i < 100000; ++i) Call("audio_effect_create", {N(i % 12)});
  CollectEverything();
  // The nine are the kept EQ and its eight bands; the root holds only the EQ, which in turn keeps
  // its bands alive.
  EXPECT_EQ(GetSoundWorld().effect_structs, 9) << "every struct nothing holds went; the kept EQ and its bands stay";
  EXPECT_EQ(Real(kept, "bypass"), 0);
  EXPECT_EQ(PendingInstanceDeleteCount(), 0u);
  EXPECT_TRUE(Fake().effects.empty());
}

}  // namespace
}  // namespace zt
