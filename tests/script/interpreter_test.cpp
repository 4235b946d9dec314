#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

#include "core/accessors.h"
#include "failing_allocations.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/bytecode.h"
#include "script/vm.h"
#include "script/slow_paths.h"
#include "script/operators.h"
#include "script/registry.h"
#include "script/script.h"

namespace zt {
namespace {

// Builds a FunctionCode word by word; labels are positions in words.
class Emitter {
 public:
  explicit Emitter(uint16_t registers) { fn_->register_count = registers; }
  uint16_t Const(ztval v) {
    fn_->constants.push_back(v);
    return static_cast<uint16_t>(fn_->constants.size() - 1);
  }
  uint16_t Here() const { return static_cast<uint16_t>(fn_->code.size()); }
  Emitter& Op3(Op op, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0) {
    fn_->code.push_back(MakeWord(op, a, b, c));
    return *this;
  }
  Emitter& OpW(Op op, uint8_t a, uint16_t w) {
    fn_->code.push_back(MakeWordW(op, a, w));
    return *this;
  }
  Emitter& Word(uint32_t w) {
    fn_->code.push_back(w);
    return *this;
  }
  // Patches the W operand of the instruction at `at`.
  void PatchW(uint16_t at, uint16_t target) {
    fn_->code[at] = (fn_->code[at] & 0xFFFF) | uint32_t{target} << 16;
  }
  FunctionCode* Finish(int32_t line = 1) {
    fn_->lines = {{0, line}, {static_cast<uint32_t>(fn_->code.size()), -1}};
    FunctionCode* done = fn_.get();
    finished_.push_back(std::move(fn_));
    fn_ = std::make_unique<FunctionCode>();
    return done;
  }
  FunctionCode* fn() { return fn_.get(); }

 private:
  std::unique_ptr<FunctionCode> fn_ = std::make_unique<FunctionCode>();
  static inline std::vector<std::unique_ptr<FunctionCode>> finished_;  // records outlive their functions
};

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    global_ = GetVMRealm().global_object;
  }
  void TearDown() override {
    EXPECT_EQ(GetInterpreter().GetFrameCount(), 0u);
    ShutdownScriptVM(true);
  }

  // A script-language function object over compiled code, rooted for the test.
  ztval Function(FunctionCode* code) {
    CScriptRef* f = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Compiled, code, InvokeFunctionObject);
    AddGCRoot(f);
    return MakeObjectValue(f);
  }
  ztval Run(FunctionCode* code, std::vector<ztval> args = {}) {
    return GetInterpreter().CallFunction(code, MakeObjectValue(global_), kUndefinedValue,
                                         static_cast<int32_t>(args.size()), args.data());
  }
  std::string ThrownMessage() {
    const ztval pending = GetVMErrorState().pending_thrown_value;
    if (QXException* e = ValueAsQXException(pending)) return e->message()->text();
    return "?";
  }

  QXObjectBase* global_ = nullptr;
};

TEST_F(InterpreterTest, Int32AndRealArithmeticFastPaths) {
  Emitter e(6);
  const uint16_t max = e.Const(MakeInt32Value(INT32_MAX));
  const uint16_t one = e.Const(MakeInt32Value(1));
  const uint16_t half = e.Const(MakeRealValue(0.5));
  e.OpW(Op::LDC, 3, max).OpW(Op::LDC, 4, one).Op3(Op::ADD, 3, 3, 4);  // wraps to INT32_MIN
  e.OpW(Op::LDC, 5, half).Op3(Op::MUL, 5, 5, 5).Op3(Op::SUB, 5, 5, 5);  // 0.25 - 0.25
  e.Op3(Op::MOV, 4, 3).Op3(Op::RET, 4);
  EXPECT_EQ(Run(e.Finish()), MakeInt32Value(INT32_MIN));
}

TEST_F(InterpreterTest, BranchesAndSwitchTable) {
  // r3 = selector argument; BJ over a table of three targets, each loading its own constant.
  Emitter e(5);
  const uint16_t k[3] = {e.Const(MakeInt32Value(100)), e.Const(MakeInt32Value(200)), e.Const(MakeInt32Value(300))};
  e.OpW(Op::ARGINIT, 3, 0);
  e.OpW(Op::BJ, 3, 3);  // table of 3 targets: two words
  const uint16_t table_at = e.Here();
  e.Word(0).Word(0);
  uint16_t targets[3];
  for (int i = 0; i < 3; ++i) {
    targets[i] = e.Here();
    e.OpW(Op::LDC, 4, k[i]).Op3(Op::RET, 4);
  }
  FunctionCode* fn = e.Finish();
  fn->code[table_at] = targets[0] | uint32_t{targets[1]} << 16;
  fn->code[table_at + 1] = targets[2];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Run(fn, {MakeInt32Value(i)}), MakeInt32Value(100 * (i + 1)));

  // B over a RET, BT/BF on MOVCC-visible flags set by TOCC.
  Emitter b(5);
  const uint16_t t = b.Const(MakeBoolValue(true));
  b.OpW(Op::LDC, 3, t).Op3(Op::TOCC, 3).OpW(Op::BF, 0, 4).Op3(Op::MOVCC, 4).Op3(Op::RET, 4);
  FunctionCode* fb = b.Finish();
  EXPECT_EQ(Run(fb), MakeBoolValue(true));
}

// An int32 beside a real compares inline in the script-language loop; the slow paths (which compare any
// pair) are the oracle, under the start-up epsilon and under others a script may set.
TEST_F(InterpreterTest, MixedIntegerAndRealComparisonsAgreeWithTheSlowPaths) {
  const Op ops[] = {Op::LT, Op::LE, Op::GT, Op::GE, Op::EQ, Op::NE};
  int (*const slow[])(ztval, ztval) = {DoLess, DoLessEqual, DoGreater, DoGreaterEqual, DoEqual, DoNotEqual};
  FunctionCode* code[6];
  for (int i = 0; i < 6; ++i) {
    Emitter e(6);
    e.OpW(Op::ARGINIT, 3, 0).OpW(Op::ARGINIT, 4, 1).Op3(ops[i], 3, 4).Op3(Op::MOVCC, 5).Op3(Op::RET, 5);
    code[i] = e.Finish();
  }
  const double reals[] = {1.0, 1.000001, 0.999999, 1.5, 0.5, 2.0, -1.0, -0.0, 1.00002, 3.0, std::nan("")};
  const int32_t ints[] = {1, 0, 2, -1, 3};
  for (const double epsilon : {0.00001, 0.75, 0.0, -1.0}) {
    SetRealEpsilon(epsilon);
    for (const double d : reals) {
      for (const int32_t n : ints) {
        for (const bool int_first : {true, false}) {
          const ztval a = int_first ? MakeInt32Value(n) : MakeRealValue(d);
          const ztval b = int_first ? MakeRealValue(d) : MakeInt32Value(n);
          for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "op " << i << " epsilon " << epsilon << " int " << n << " real " << d
                                            << (int_first ? " (int first)" : " (real first)"));
            EXPECT_EQ(Run(code[i], {a, b}), MakeBoolValue(slow[i](a, b) == 1));
          }
        }
      }
    }
  }
  SetRealEpsilon(0.00001);
}

// Accessor halves over the receiver's own "store" key, told apart by what the getters add.
ztval StoreGetter(ztval self, ztval, int32_t, const ztval*) {
  return MakeInt32Value(AsInt32(ValueAsObject(self)->GetOwnValue(InternName("store"))) + 1000);
}
ztval OtherStoreGetter(ztval self, ztval, int32_t, const ztval*) {
  return MakeInt32Value(AsInt32(ValueAsObject(self)->GetOwnValue(InternName("store"))) + 2000);
}
ztval StoreSetter(ztval self, ztval, int32_t argc, const ztval* argv) {
  ValueAsObject(self)->SetOwnValue(InternName("store"), argc > 0 ? argv[0] : kUndefinedValue);
  return kUndefinedValue;
}

class PrototypeAccessorTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    x_ = InternName("x");
    // get(o) = o.x; set(o, v) = o.x = v; each one property instruction with its own cache.
    Emitter g(5);
    g.OpW(Op::ARGINIT, 3, 0).Op3(Op::PGET, 4, 3).Word(x_).Word(0).Op3(Op::RET, 4);
    get_ = g.Finish();
    get_->property_caches.assign(1, PropertyCache{});
    Emitter s(5);
    s.OpW(Op::ARGINIT, 3, 0).OpW(Op::ARGINIT, 4, 1).Op3(Op::PSET, 4, 3).Word(x_).Word(0).Op3(Op::RETV);
    set_ = s.Finish();
    set_->property_caches.assign(1, PropertyCache{});
  }
  QXObjectBase* Prototype(NativeRoutine getter, NativeRoutine setter) {
    QXObjectBase* p = NewPlainObject();
    AddGCRoot(p);
    p->DefineOwnValue(x_, Accessor(getter, setter), 0x76);
    return p;
  }
  ztval Accessor(NativeRoutine getter, NativeRoutine setter) {
    CScriptRef* get = getter ? CreateNativeFunctionObject(getter, 0, false, "get") : nullptr;
    CScriptRef* set = setter ? CreateNativeFunctionObject(setter, 1, false, "set") : nullptr;
    return MakeTaggedNativeValue(new QXAccessor(get, set));
  }
  ztval Instance(QXObjectBase* prototype, int32_t store) {
    QXObjectBase* o = NewPlainObject();
    AddGCRoot(o);
    o->SetPrototype(prototype);
    o->SetOwnValue(InternName("store"), MakeInt32Value(store));
    return MakeObjectValue(o);
  }
  ztval Get(ztval o) { return Run(get_, {o}); }
  void Set(ztval o, ztval v) { Run(set_, {o, v}); }

  KeyId x_ = 0;
  FunctionCode* get_ = nullptr;
  FunctionCode* set_ = nullptr;
};

TEST_F(PrototypeAccessorTest, CachedAccessorsServeObjectsOfOneShapeAndPrototype) {
  QXObjectBase* p = Prototype(StoreGetter, StoreSetter);
  const ztval a = Instance(p, 1), b = Instance(p, 2);
  EXPECT_EQ(Get(a), MakeInt32Value(1001));
  EXPECT_NE(get_->property_caches[0].accessor, nullptr);  // the site now calls the getter through its cache
  EXPECT_EQ(Get(b), MakeInt32Value(1002));
  Set(a, MakeInt32Value(5));
  Set(b, MakeInt32Value(7));
  EXPECT_EQ(Get(a), MakeInt32Value(1005));
  EXPECT_EQ(Get(b), MakeInt32Value(1007));
  EXPECT_FALSE(ValueAsObject(a)->HasOwnKey(x_));  // the setter ran; nothing was stored on the object

  // Same own keys, another prototype: its own accessor.
  QXObjectBase* q = Prototype(OtherStoreGetter, StoreSetter);
  EXPECT_EQ(Get(Instance(q, 3)), MakeInt32Value(2003));
  EXPECT_EQ(Get(a), MakeInt32Value(1005));
  // An own x shadows the prototype's.
  const ztval own = Instance(p, 4);
  ValueAsObject(own)->SetOwnValue(x_, MakeInt32Value(-4));
  EXPECT_EQ(Get(own), MakeInt32Value(-4));
  EXPECT_EQ(Get(a), MakeInt32Value(1005));
}

TEST_F(PrototypeAccessorTest, ChangesToThePrototypeLeaveTheCache) {
  QXObjectBase* p = Prototype(StoreGetter, StoreSetter);
  const ztval a = Instance(p, 1);
  EXPECT_EQ(Get(a), MakeInt32Value(1001));
  // Another accessor under the same key (same attribute byte, same slot).
  p->DefineOwnValue(x_, Accessor(OtherStoreGetter, StoreSetter), 0x76);
  EXPECT_EQ(Get(a), MakeInt32Value(2001));
  // A data property instead: read as data; a write then makes an own property of the object.
  p->DefineOwnValue(x_, MakeInt32Value(42), 0x77);
  EXPECT_EQ(Get(a), MakeInt32Value(42));
  Set(a, MakeInt32Value(9));
  EXPECT_EQ(ValueAsObject(a)->GetOwnValue(x_), MakeInt32Value(9));
  EXPECT_EQ(p->GetOwnValue(x_), MakeInt32Value(42));

  // A prototype past the tree shapes (a dictionary, changed in place) whose last key is the accessor:
  // removing it leaves the value in a slot past the count, which the cache must not read.
  QXObjectBase* d = NewPlainObject();
  AddGCRoot(d);
  for (int i = 0; i < 40; ++i) d->SetOwnValue(InternName("k" + std::to_string(i)), MakeInt32Value(i));
  ASSERT_FALSE(d->shape()->IsCacheable());
  d->DefineOwnValue(x_, Accessor(StoreGetter, StoreSetter), 0x76);
  const ztval b = Instance(d, 6);
  EXPECT_EQ(Get(b), MakeInt32Value(1006));
  EXPECT_EQ(Get(b), MakeInt32Value(1006));
  d->RemoveOwnKey(x_);
  EXPECT_EQ(Get(b), kUndefinedValue);
  // A setter-less accessor is not cached for writes: the ordinary [[Set]] makes an own property.
  QXObjectBase* r = Prototype(StoreGetter, nullptr);
  const ztval c = Instance(r, 2);
  Set(c, MakeInt32Value(11));
  EXPECT_EQ(ValueAsObject(c)->GetOwnValue(x_), MakeInt32Value(11));
  EXPECT_EQ(Get(c), MakeInt32Value(11));
}

// A built-in variable with direct forms: the bound halves keep "store" as it is (reading it + 1000), the
// direct forms answer store + 3000 and keep value + 1, so each read and write shows which ran. The direct
// forms refuse a negative store or value, which the bound halves then serve.
int32_t StoreOf(QXObjectBase* o) { return AsInt32(o->GetOwnValue(InternName("store"))); }
ztval BoundStoreGetter(ztval self, ztval, int32_t, const ztval*) {
  return MakeInt32Value(StoreOf(ValueAsObject(self)) + 1000);
}
ztval BoundStoreSetter(ztval self, ztval, int32_t argc, const ztval* argv) {
  ValueAsObject(self)->SetOwnValue(InternName("store"), argc > 0 ? argv[0] : kUndefinedValue);
  return kUndefinedValue;
}
ztval DirectStoreGet(QXObjectBase* o) {
  return StoreOf(o) < 0 ? kUnsetValue : MakeInt32Value(StoreOf(o) + 3000);
}
bool DirectStoreSet(QXObjectBase* o, ztval v) {
  if (!Is(v, ValueKind::Int32) || AsInt32(v) < 0) return false;
  o->SetOwnValue(InternName("store"), MakeInt32Value(AsInt32(v) + 1));
  return true;
}

TEST_F(PrototypeAccessorTest, DirectFormsServeCachedSitesAndLeaveTheRestToTheBoundHalves) {
  const DirectAccessor direct[] = {{BoundStoreGetter, BoundStoreSetter, DirectStoreGet, DirectStoreSet}};
  AllowDirectAccessors(direct);
  // Native halves of both languages (the script language's enter through the function-object call).
  auto script_halves = [] {
    return MakeTaggedNativeValue(new QXAccessor(make_native_function(BoundStoreGetter, 0, "get"),
                                                make_native_function(BoundStoreSetter, 1, "set")));
  };
  for (const bool script_language : {false, true}) {
    SCOPED_TRACE(script_language ? "script-language halves" : "JavaScript halves");
    get_->property_caches.assign(1, PropertyCache{});
    set_->property_caches.assign(1, PropertyCache{});
    QXObjectBase* p = Prototype(nullptr, nullptr);
    p->DefineOwnValue(x_, script_language ? script_halves() : Accessor(BoundStoreGetter, BoundStoreSetter), 0x76);
    const ztval a = Instance(p, 1), b = Instance(p, -5);
    EXPECT_EQ(Get(a), MakeInt32Value(1001));  // the generic lookup, which fills the cache
    EXPECT_EQ(Get(a), MakeInt32Value(3001));
    EXPECT_EQ(Get(b), MakeInt32Value(995));   // refused: the bound getter
    Set(a, MakeInt32Value(10));               // generic
    EXPECT_EQ(StoreOf(ValueAsObject(a)), 10);
    Set(a, MakeInt32Value(20));
    EXPECT_EQ(StoreOf(ValueAsObject(a)), 21);
    Set(a, MakeInt32Value(-3));               // refused: the bound setter
    EXPECT_EQ(StoreOf(ValueAsObject(a)), -3);
    EXPECT_FALSE(ValueAsObject(a)->HasOwnKey(x_));
    // Halves the list does not name: the cached site calls them.
    p->DefineOwnValue(x_, Accessor(OtherStoreGetter, StoreSetter), 0x76);
    EXPECT_EQ(Get(b), MakeInt32Value(1995));
    EXPECT_EQ(Get(b), MakeInt32Value(1995));
    Set(b, MakeInt32Value(4));
    Set(b, MakeInt32Value(6));
    EXPECT_EQ(StoreOf(ValueAsObject(b)), 6);
  }
}

// A direct form whose getter answers a float of the receiver's native, with the float's field: the cached
// site reads the float in place; a receiver without a native takes the direct form, which refuses it, and
// then the bound getter.
struct FloatNative {
  int32_t pad = 0;
  float value = 0;
};
FloatNative* NativeOf(QXObjectBase* o) {
  const ztval inner = o->internal_value();
  return Is(inner, ValueKind::Pointer) ? static_cast<FloatNative*>(GetValuePointer(inner)) : nullptr;
}
ztval DirectFloatGet(QXObjectBase* o) {
  const FloatNative* native = NativeOf(o);
  return native != nullptr ? MakeRealValue(native->value) : kUnsetValue;
}
const float* FloatField(QXObjectBase* o) {
  const FloatNative* native = NativeOf(o);
  return native != nullptr ? &native->value : nullptr;
}

TEST_F(PrototypeAccessorTest, AFieldIsReadInPlaceAndAReceiverWithoutANativeTakesTheOtherForms) {
  const DirectAccessor direct[] = {{BoundStoreGetter, BoundStoreSetter, DirectFloatGet, nullptr, FloatField}};
  AllowDirectAccessors(direct);
  QXObjectBase* p = Prototype(BoundStoreGetter, BoundStoreSetter);
  FloatNative na{0, 2.5f}, nb{0, -7.25f};
  const ztval a = Instance(p, 1), b = Instance(p, 2), c = Instance(p, 3);
  ValueAsObject(a)->SetInternalValue(MakeRawPointerValue(&na));
  ValueAsObject(b)->SetInternalValue(MakeRawPointerValue(&nb));
  EXPECT_EQ(Get(a), MakeInt32Value(1001));  // the generic lookup, which fills the cache
  EXPECT_EQ(get_->property_caches[0].direct_field, static_cast<int32_t>(offsetof(FloatNative, value)));
  EXPECT_EQ(Get(a), MakeRealValue(2.5));
  EXPECT_EQ(Get(b), MakeRealValue(-7.25));
  na.value = 0.125f;
  EXPECT_EQ(Get(a), MakeRealValue(0.125));
  EXPECT_EQ(Get(c), MakeInt32Value(1003));
  ValueAsObject(b)->SetInternalValue(MakeRawPointerValue(nullptr));
  EXPECT_EQ(Get(b), MakeInt32Value(1002));
  EXPECT_EQ(Get(a), MakeRealValue(0.125));
}

// f(n) = n == 0 ? 0 : 1 + f(n - 1), through the global "f" with the fast call path.
FunctionCode* CountDown(Emitter& e, uint16_t f_const) {
  const uint16_t zero = e.Const(MakeInt32Value(0));
  const uint16_t one = e.Const(MakeInt32Value(1));
  e.OpW(Op::ARGINIT, 3, 0);               // 0: r3 = n
  e.OpW(Op::LDC, 4, zero);                // 1
  e.Op3(Op::TOCC, 3);                     // 2: n != 0
  const uint16_t bf = e.Here();
  e.OpW(Op::BF, 0, 0);                    // 3: to the base case
  e.OpW(Op::LDC, 5, one);                 // 4
  e.Op3(Op::SUB, 6, 3, 5);                // 5: r6 = n - 1
  e.Op3(Op::SET_1_ARG, 6);                // 6
  e.Op3(Op::STATIC_CALL, 7, 0);           // 7: r7 = f(n - 1)
  e.Word(f_const);                        // 8
  e.Op3(Op::ADD, 7, 7, 5);                // 9
  e.Op3(Op::RET, 7);                      // 10
  e.PatchW(bf, e.Here());
  e.Op3(Op::RET, 4);                      // 11
  return e.Finish();
}

TEST_F(InterpreterTest, DeepCallChainsCrossFrameBlocks) {
  Emitter e(8);
  const uint16_t f_const = e.Const(kUndefinedValue);
  FunctionCode* fn = CountDown(e, f_const);
  const ztval f = Function(fn);
  fn->constants[f_const] = f;
  EXPECT_EQ(Run(fn, {MakeInt32Value(300)}), MakeInt32Value(300));
  EXPECT_EQ(GetInterpreter().frame_block_count(), 3u);  // 301 frames: three blocks, kept after return
  EXPECT_EQ(Run(fn, {MakeInt32Value(129)}), MakeInt32Value(129));
  EXPECT_EQ(GetInterpreter().frame_block_count(), 3u);  // reused
}

TEST_F(InterpreterTest, LargeFramesTakeANewRegisterChunkAndGiveItBack) {
  // Callee with 5,000 registers: more than a chunk holds.
  Emitter big(5000);
  const uint16_t seven = big.Const(MakeInt32Value(7));
  big.OpW(Op::LDC, 3, seven).OpW(Op::MOV_TO_U16, 3, 4999).OpW(Op::MOV_FROM_U16, 4, 4999).Op3(Op::RET, 4);
  const ztval callee = Function(big.Finish());

  Emitter caller(5);
  const uint16_t c = caller.Const(callee);
  caller.Op3(Op::STATIC_CALL, 3, 0).Word(c).Op3(Op::RET, 3);
  EXPECT_EQ(Run(caller.Finish()), MakeInt32Value(7));
  const RegisterStack& stack = GetInterpreter().register_stack();
  EXPECT_TRUE(stack.retired.empty());
  EXPECT_EQ(stack.used, 0u);
  EXPECT_EQ(stack.capacity, RegisterStack::kChunkWords);
}

// Frame set-up clears registers in pairs and may clear spare words past the frame: every register of a new
// frame must still read undefined after an earlier frame left values in the same words, at the entry and
// under a caller of odd size, and frames that reach a chunk's end must stay inside it (the sanitizer build
// reports a write past the chunk).
TEST_F(InterpreterTest, NewFramesReadUndefinedInEveryRegister) {
  constexpr uint32_t kChunk = RegisterStack::kChunkWords, kSpare = RegisterStack::kSpareWords;
  const uint32_t counts[] = {4, 5, 6, 7, 8, 9, 10, 33, kChunk - kSpare - 1, kChunk - kSpare, kChunk - 1, kChunk,
                             kChunk + 1};
  for (const uint32_t n : counts) {
    for (const bool nested : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << " registers" << (nested ? ", under a caller of 5" : ""));
      // Writes 7 into its last two registers.
      Emitter dirty(static_cast<uint16_t>(n));
      dirty.OpW(Op::LDC, 3, dirty.Const(MakeInt32Value(7)));
      dirty.OpW(Op::MOV_TO_U16, 3, static_cast<uint16_t>(n - 1)).OpW(Op::MOV_TO_U16, 3, static_cast<uint16_t>(n - 2));
      dirty.Op3(Op::RET, 3);
      FunctionCode* const dirty_code = dirty.Finish();
      // Runs the code from the entry or through a call from a frame of 5 registers.
      auto run = [&](FunctionCode* code) {
        if (!nested) return Run(code);
        Emitter caller(5);
        caller.Op3(Op::STATIC_CALL, 3, 0).Word(caller.Const(Function(code))).Op3(Op::RET, 3);
        return Run(caller.Finish());
      };
      for (const uint32_t back : {1u, 2u}) {
        if (n - back < 3) continue;  // self, other and global
        // Answers register n - back.
        Emitter read(static_cast<uint16_t>(n));
        read.OpW(Op::MOV_FROM_U16, 3, static_cast<uint16_t>(n - back)).Op3(Op::RET, 3);
        FunctionCode* const read_code = read.Finish();
        EXPECT_EQ(run(dirty_code), MakeInt32Value(7));
        EXPECT_EQ(run(read_code), kUndefinedValue) << "register " << n - back;
      }
    }
  }
  const RegisterStack& stack = GetInterpreter().register_stack();
  EXPECT_TRUE(stack.retired.empty());
  EXPECT_EQ(stack.used, 0u);
}

// Returns argc * 1000 + the sum of its first `count` arguments (all int32).
FunctionCode* ArgSummer(Emitter& e, int count) {
  e.OpW(Op::LDC, 3, e.Const(MakeInt32Value(0)));
  for (uint16_t i = 0; i < count; ++i) e.OpW(Op::ARGINIT, 4, i).Op3(Op::ADD, 3, 3, 4);
  e.Op3(Op::ARGC, 5).OpW(Op::LDC, 6, e.Const(MakeInt32Value(1000)));
  for (int i = 0; i < count; ++i) e.Op3(Op::ADD, 3, 3, 6);  // + 1000 per argument: argc * 1000
  e.Op3(Op::RET, 3);
  return e.Finish();
}

TEST_F(InterpreterTest, StagedArgumentForms) {
  for (const int count : {0, 1, 2, 3, 4, 10, 11, 14}) {
    SCOPED_TRACE(count);
    Emitter s(8);
    const ztval summer = Function(ArgSummer(s, count));
    Emitter argc_reader(4);
    argc_reader.Op3(Op::ARGC, 3).Op3(Op::RET, 3);
    const ztval argc_of = Function(argc_reader.Finish());

    Emitter e(24);
    const uint16_t fc = e.Const(summer);
    const uint16_t ac = e.Const(argc_of);
    for (int i = 0; i < count; ++i) e.OpW(Op::LDC, static_cast<uint8_t>(3 + i), e.Const(MakeInt32Value(i + 1)));
    auto stage = [&] {
      switch (count) {
        case 0: break;
        case 1: e.Op3(Op::SET_1_ARG, 3); break;
        case 2: e.Op3(Op::SET_2_ARGS, 3, 4); break;
        case 3: e.Op3(Op::SET_3_ARGS, 3, 4, 5); break;
        default: {
          // n register bytes from byte 2 on, continuing in the following words.
          std::vector<uint8_t> bytes(4 * ((count + 5) / 4), 0);
          bytes[0] = static_cast<uint8_t>(Op::SET_N_ARGS);
          bytes[1] = static_cast<uint8_t>(count);
          for (int i = 0; i < count; ++i) bytes[2 + i] = static_cast<uint8_t>(3 + i);
          for (size_t w = 0; w < bytes.size(); w += 4) {
            e.Word(uint32_t{bytes[w]} | uint32_t{bytes[w + 1]} << 8 | uint32_t{bytes[w + 2]} << 16 |
                   uint32_t{bytes[w + 3]} << 24);
          }
        }
      }
    };
    stage();
    e.Op3(Op::STATIC_CALL, 20, 0).Word(fc);
    stage();
    e.Op3(Op::STATIC_CALL, 21, 0).Word(ac);
    // A smaller call from the same frame after an overflowing one still passes the right arguments.
    e.Op3(Op::SET_1_ARG, 20).Op3(Op::STATIC_CALL, 22, 0).Word(ac);
    e.Op3(Op::ADD, 20, 20, 21).Op3(Op::ADD, 20, 20, 21).Op3(Op::ADD, 20, 20, 22).Op3(Op::RET, 20);
    // summer + 2 * argc + 1
    EXPECT_EQ(Run(e.Finish()), MakeInt32Value(count * 1000 + count * (count + 1) / 2 + 2 * count + 1));
  }
}

TEST_F(InterpreterTest, ThrowLandsOnTheCallersHandlerWithTheValue) {
  Emitter thrower(4);
  const uint16_t v = thrower.Const(MakeInt32Value(42));
  thrower.OpW(Op::LDC, 3, v).Op3(Op::THROW, 3);
  const ztval f = Function(thrower.Finish());

  Emitter e(6);
  const uint16_t fc = e.Const(f);
  e.OpW(Op::TRY_ENTER, 0, 0);                  // 0
  e.Op3(Op::STATIC_CALL, 4, 0).Word(fc);       // 1-2: throws inside the callee
  e.Op3(Op::RETV);                             // 3
  e.Op3(Op::RET, 5);                           // 4: handler
  FunctionCode* fn = e.Finish();
  fn->try_slot_count = 1;
  fn->try_ranges = {{0, 3, 4, 5}};
  EXPECT_EQ(Run(fn), MakeInt32Value(42));
  EXPECT_EQ(GetVMErrorState().native_call_depth, 1);  // TRY_ENTER raised it; no TRY_RESTORE ran
  GetVMErrorState().native_call_depth = 0;
}

CScriptRef* seen_function = nullptr;
ztval RecordCurrentFunction(ztval, ztval, int32_t, const ztval*) {
  seen_function = GetVMCallContext().current_function;
  return kUndefinedValue;
}

// After a callee throws and the caller's handler restores its region, natives see the caller again as
// the current function, not the callee that threw.
TEST_F(InterpreterTest, HandlerRestoresTheCurrentFunction) {
  Emitter thrower(4);
  thrower.OpW(Op::LDC, 3, thrower.Const(MakeInt32Value(1))).Op3(Op::THROW, 3);
  const ztval thrower_f = Function(thrower.Finish());
  // Its entry is the routine itself, so nothing replaces the current function on the way in.
  CScriptRef* recorder = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Native, nullptr, RecordCurrentFunction);
  AddGCRoot(recorder);

  Emitter e(5);
  const uint16_t tc = e.Const(thrower_f);
  const uint16_t rc = e.Const(MakeObjectValue(recorder));
  e.OpW(Op::TRY_ENTER, 0, 0);                 // 0
  e.Op3(Op::STATIC_CALL, 3, 0).Word(tc);      // 1-2
  e.Op3(Op::RETV);                            // 3
  e.OpW(Op::TRY_RESTORE, 0, 0);               // 4: handler
  e.Op3(Op::STATIC_CALL, 3, 0).Word(rc);      // 5-6
  e.Op3(Op::RETV);                            // 7
  FunctionCode* fn = e.Finish();
  fn->try_slot_count = 1;
  fn->try_ranges = {{0, 3, 4, kNoCatchRegister}};
  const ztval caller = Function(fn);
  JS_Call(MakeObjectValue(global_), caller, 0, nullptr);
  EXPECT_EQ(seen_function, ValueAsFunction(caller));
  RemoveGCRoot(recorder);
}

// A call whose bound self is no instance raises before the callee runs; its native caller sees the other
// word it had before the call, not the receiver standing in as the callee's other.
TEST_F(InterpreterTest, ABoundSelfThatIsNoInstanceRaisesAndLeavesTheOtherWord) {
  Emitter callee(4);
  callee.Op3(Op::RETV);
  const ztval bound_f = Function(callee.Finish());
  ValueAsFunction(bound_f)->SetBoundSelf(MakeInt32Value(123456));
  QXObjectBase* receiver = NewPlainObject();
  AddGCRoot(receiver);
  const ztval before = GetVMCallContext().current_other;
  ASSERT_NE(before, MakeObjectValue(receiver));
  EXPECT_THROW(InvokeFunctionObject(MakeObjectValue(receiver), bound_f, 0, nullptr), ZTScriptException);
  EXPECT_EQ(GetVMCallContext().current_other, before);
  RemoveGCRoot(receiver);
}

TEST_F(InterpreterTest, LanguageOnlyOpsRaiseCatchableErrors) {
  Emitter e(5);
  e.Op3(Op::IGETJ, 3, 3, 3);  // 0
  e.Op3(Op::RETV);            // 1
  e.Op3(Op::RET, 4);          // 2: handler gets an error object
  FunctionCode* fn = e.Finish();
  fn->try_ranges = {{0, 1, 2, 4}};
  const ztval caught = Run(fn);
  QXObjectBase* error = ValueAsObject(caught);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(ValueAsString(error->Get(InternName("message")))->text(), "Error: encountered 'IGETJ' op in ZTL.");

  Emitter u(3);
  u.Op3(Op::UNREACHABLE);
  EXPECT_THROW(Run(u.Finish()), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "Error: interpreter hit unreachable op!");
}

ztval NativeThrowsPlainException(ztval, ztval, int32_t, const ztval*) { throw std::runtime_error("native failure"); }

TEST_F(InterpreterTest, NativeExceptionPopsEveryFrameOfTheInvocation) {
  CScriptRef* native = CreateNativeFunctionObject(NativeThrowsPlainException, 0, false, "boom");
  AddGCRoot(native);
  Emitter inner(4);
  const uint16_t nc = inner.Const(MakeObjectValue(native));
  inner.Op3(Op::STATIC_CALL, 3, 0).Word(nc).Op3(Op::RETV);
  const ztval inner_f = Function(inner.Finish());
  Emitter outer(4);
  const uint16_t ic = outer.Const(inner_f);
  outer.Op3(Op::STATIC_CALL, 3, 0).Word(ic).Op3(Op::RETV);
  EXPECT_THROW(Run(outer.Finish()), std::runtime_error);
  EXPECT_EQ(GetInterpreter().GetFrameCount(), 0u);
  RemoveGCRoot(native);
}

TEST_F(InterpreterTest, UncaughtScriptExceptionRestoresTheFrameCount) {
  Emitter e(4);
  e.OpW(Op::LDC, 3, e.Const(MakeInt32Value(1))).Op3(Op::THROW, 3);
  EXPECT_THROW(Run(e.Finish()), ZTScriptException);
  EXPECT_EQ(GetVMErrorState().pending_thrown_value, MakeInt32Value(1));
}

// r3 counts 1..m; the loop's branch goes back m - 1 times, so the run takes m steps with its entry.
FunctionCode* CountTo(Emitter& e, int32_t m) {
  e.OpW(Op::LDC, 3, e.Const(MakeInt32Value(0)));
  e.OpW(Op::LDC, 4, e.Const(MakeInt32Value(1)));
  e.OpW(Op::LDC, 5, e.Const(MakeInt32Value(m)));
  const uint16_t loop = e.Here();
  e.Op3(Op::ADD, 3, 3, 4).Op3(Op::LT, 3, 5).OpW(Op::BT, 0, loop).Op3(Op::RET, 3);
  return e.Finish();
}

TEST_F(InterpreterTest, StepBudgetCountsBackwardJumpsAndEntries) {
  Emitter e(6);
  FunctionCode* count_to_50 = CountTo(e, 50);
  SetExecutionStepBudget(50);
  EXPECT_EQ(Run(count_to_50), MakeInt32Value(50));
  SetExecutionStepBudget(49);
  EXPECT_THROW(Run(count_to_50), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "Execution step budget exceeded");
  // Spent stays spent: even the entry of the next run raises.
  EXPECT_THROW(Run(count_to_50), ZTScriptException);
  SetExecutionStepBudget(0);
  EXPECT_EQ(Run(count_to_50), MakeInt32Value(50));
}

TEST_F(InterpreterTest, StepBudgetEndsEndlessScripts) {
  // A jump to itself, a recursion without a loop, and a handler that leads back into its own region.
  Emitter spin(3);
  spin.OpW(Op::B, 0, 0);
  FunctionCode* spin_fn = spin.Finish();

  Emitter recurse(4);
  const uint16_t self_const = recurse.Const(kUndefinedValue);
  recurse.Op3(Op::STATIC_CALL, 3, 0).Word(self_const).Op3(Op::RET, 3);
  FunctionCode* recurse_fn = recurse.Finish();
  recurse_fn->constants[self_const] = Function(recurse_fn);

  Emitter rethrow(4);
  rethrow.Op3(Op::THROW, 3).Op3(Op::RETV);
  FunctionCode* rethrow_fn = rethrow.Finish();
  rethrow_fn->try_ranges = {{0, 1, 0, kNoCatchRegister}};

  for (FunctionCode* fn : {spin_fn, recurse_fn, rethrow_fn}) {
    SetExecutionStepBudget(10000);
    EXPECT_THROW(Run(fn), ZTScriptException);
    EXPECT_EQ(ThrownMessage(), "Execution step budget exceeded");
    EXPECT_EQ(GetInterpreter().GetFrameCount(), 0u);
  }
  SetExecutionStepBudget(0);
}

// Calls countdown(n) inside a protected region; the handler answers what it caught.
FunctionCode* CatchingCaller(Emitter& e, ztval countdown, int32_t n) {
  const uint16_t fc = e.Const(countdown);
  e.OpW(Op::LDC, 3, e.Const(MakeInt32Value(n)));  // 0
  e.Op3(Op::SET_1_ARG, 3);                        // 1
  e.Op3(Op::STATIC_CALL, 4, 0).Word(fc);          // 2-3
  e.Op3(Op::RET, 4);                              // 4
  e.Op3(Op::RET, 5);                              // 5: handler
  FunctionCode* fn = e.Finish();
  fn->try_ranges = {{2, 4, 5, 5}};
  return fn;
}

TEST_F(InterpreterTest, RecursionPastTheDepthLimitIsACatchableRangeError) {
  Emitter e(8);
  const uint16_t f_const = e.Const(kUndefinedValue);
  FunctionCode* countdown = CountDown(e, f_const);
  const ztval f = Function(countdown);
  countdown->constants[f_const] = f;

  Emitter c(6);
  FunctionCode* too_deep = CatchingCaller(c, f, static_cast<int32_t>(Interpreter::kMaxCallDepth));
  const ztval caught = Run(too_deep);
  QXObjectBase* error = ValueAsObject(caught);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(ValueAsString(error->Get(InternName("message")))->text(), "Maximum call stack size exceeded");
  EXPECT_EQ(ValueAsObject(error->GetPrototypeOf()), GetVMRealm().error_prototypes[2]);  // RangeError
  EXPECT_EQ(GetInterpreter().GetFrameCount(), 0u);
  EXPECT_EQ(GetInterpreter().register_stack().used, 0u);
  // The deepest chain that fits: the caller's frame and kMaxCallDepth - 1 countdown frames.
  Emitter d(6);
  const int32_t fits = static_cast<int32_t>(Interpreter::kMaxCallDepth) - 2;
  EXPECT_EQ(Run(CatchingCaller(d, f, fits)), MakeInt32Value(fits));
}

// A call whose register chunk cannot be had raises "Out of memory" at the call, in the caller: the handler
// search starts there, not in a callee frame half set up, and the stack keeps the caller's registers, which
// a later call must not overwrite. The function with a try slot runs once first, so that the frame block and
// its try slots exist and the first allocation of the measured run is the one the register chunk needs.
TEST_F(InterpreterTest, ARegisterChunkThatCannotBeHadRaisesAtTheCall) {
  Emitter big(5000);  // more registers than a chunk holds
  big.Op3(Op::RETV);
  const ztval big_f = Function(big.Finish());
  Emitter small(12);  // fills its registers with 777
  const uint16_t many = small.Const(MakeInt32Value(777));
  for (uint8_t r = 3; r < 12; ++r) small.OpW(Op::LDC, r, many);
  small.Op3(Op::RETV);
  const ztval small_f = Function(small.Finish());

  Emitter e(8);
  const uint16_t kept = e.Const(MakeInt32Value(12345));
  const uint16_t big_c = e.Const(big_f), small_c = e.Const(small_f);
  e.OpW(Op::LDC, 6, kept);                    // 0
  e.OpW(Op::TRY_ENTER, 0, 0);                 // 1
  e.Op3(Op::STATIC_CALL, 4, 0).Word(big_c);   // 2-3: its registers cannot be had
  e.Op3(Op::RET, 4);                          // 4
  e.OpW(Op::TRY_RESTORE, 0, 0);               // 5: handler, the error in register 5
  e.Op3(Op::STATIC_CALL, 4, 0).Word(small_c); // 6-7
  e.Op3(Op::RET, 6);                          // 8
  FunctionCode* fn = e.Finish();
  fn->try_slot_count = 1;
  fn->try_ranges = {{1, 4, 5, 5}};

  Emitter warm(4);
  warm.Op3(Op::RETV);
  FunctionCode* warm_code = warm.Finish();
  warm_code->try_slot_count = 1;
  Run(warm_code);

  testing_support::FailNextAllocation();
  EXPECT_EQ(Run(fn), MakeInt32Value(12345));
  EXPECT_TRUE(testing_support::AllocationFailed());
  EXPECT_EQ(ThrownMessage(), "Out of memory");
  const RegisterStack& stack = GetInterpreter().register_stack();
  EXPECT_TRUE(stack.retired.empty());
  EXPECT_EQ(stack.used, 0u);
  GetVMErrorState().native_call_depth = 0;  // TRY_ENTER raised it; no TRY_RESTORE of the region ran
}

TEST_F(InterpreterTest, FramesOfManyRegistersStopAtTheRegisterBound) {
  // Endless recursion through frames of 5,000 registers: the register stack's bound comes first.
  Emitter e(5000);
  const uint16_t self_const = e.Const(kUndefinedValue);
  e.Op3(Op::STATIC_CALL, 3, 0).Word(self_const).Op3(Op::RET, 3);
  FunctionCode* recurse = e.Finish();
  const ztval f = Function(recurse);
  recurse->constants[self_const] = f;

  Emitter c(6);
  const ztval caught = Run(CatchingCaller(c, f, 0));
  QXObjectBase* error = ValueAsObject(caught);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(ValueAsString(error->Get(InternName("message")))->text(), "Maximum call stack size exceeded");
  EXPECT_EQ(ValueAsObject(error->GetPrototypeOf()), GetVMRealm().error_prototypes[2]);  // RangeError
  EXPECT_EQ(GetInterpreter().register_stack().WordsInUse(), 0u);
  // The gate opens again: a deep chain of small frames still runs.
  Emitter d(8);
  const uint16_t f_const = d.Const(kUndefinedValue);
  FunctionCode* countdown = CountDown(d, f_const);
  countdown->constants[f_const] = Function(countdown);
  EXPECT_EQ(Run(countdown, {MakeInt32Value(5000)}), MakeInt32Value(5000));
}

TEST(FunctionCodeRecord, FindLineBisects) {
  FunctionCode fn;
  fn.code.assign(20, MakeWord(Op::RETV));
  fn.lines = {{0, 10}, {3, 11}, {7, 15}, {12, 20}, {20, -1}};
  const struct {
    uint32_t position;
    int32_t line;
  } cases[] = {{0, 10}, {2, 10}, {3, 11}, {6, 11}, {7, 15}, {11, 15}, {12, 20}, {19, 20}, {20, -1}, {500, -1}};
  for (const auto& c : cases) EXPECT_EQ(fn.FindLine(c.position), c.line) << c.position;
  FunctionCode empty;
  empty.lines = {{0, 5}, {0, -1}};
  EXPECT_EQ(empty.FindLine(0), -1);
}

TEST(FunctionCodeRecord, BreakpointInsertAndRestoreAreBitIdentical) {
  FunctionCode fn;
  fn.file_id = 77;
  fn.code = {MakeWordW(Op::BJ, 3, 2), 0x00050004, 0x00000006,             // BJ with register 3: a branch
             MakeWord(Op::PGET, 1, 2), 1234, 0,                           // three-word PGET
             MakeWord(Op::RETV)};
  fn.lines = {{0, 8}, {3, 8}, {6, 9}, {7, -1}};
  const std::vector<uint32_t> before = fn.code;
  EXPECT_FALSE(fn.InsertBreakpoint(1, 78, 8).inserted);  // another file
  const BreakpointPatch patch = fn.InsertBreakpoint(1, 77, 8);
  ASSERT_TRUE(patch.inserted);
  EXPECT_EQ(patch.position, 3u);  // the BJ entry was skipped although its register byte is not zero
  EXPECT_EQ(patch.saved.size(), 4u);
  EXPECT_EQ(patch.saved[3], static_cast<uint32_t>(Op::BREAKPOINT_END) | 3u << 16);
  EXPECT_EQ(fn.code[3], static_cast<uint32_t>(Op::BREAKPOINT_START) | 1u << 16);
  EXPECT_EQ(fn.code[4], static_cast<uint32_t>(Op::UNREACHABLE));
  EXPECT_FALSE(fn.InsertBreakpoint(2, 77, 8).inserted);  // only the patched entry and a branch remain
  fn.RestoreBreakpoint(patch);
  EXPECT_EQ(fn.code, before);
}

TEST(Bytecode, InstructionLengths) {
  const struct {
    uint32_t word;
    uint32_t length;
  } cases[] = {{MakeWord(Op::SET_N_ARGS, 4), 2},  {MakeWord(Op::SET_N_ARGS, 6), 2}, {MakeWord(Op::SET_N_ARGS, 7), 3},
               {MakeWordW(Op::BJ, 0, 3), 3},        {MakeWordW(Op::BJ, 0, 4), 3},     {MakeWord(Op::MAPPED_ARGS, 0, 0, 3), 3},
               {MakeWord(Op::STATIC_CALL), 2},      {MakeWord(Op::PSET_A), 3},       {MakeWord(Op::ADD), 1}};
  for (const auto& c : cases) EXPECT_EQ(InstructionLength(c.word), c.length) << OpName(OpOf(c.word));
}

}  // namespace
}  // namespace zt
