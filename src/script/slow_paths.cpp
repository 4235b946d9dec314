// Slow paths of the property, array, argument, closure and call instructions of both languages.
#include "script/slow_paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/indexed_elements.h"
#include "core/js_conversions.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/interpreter.h"
#include "script/script.h"
#include "script/script_vm_state.h"

namespace zt {
namespace {

// A real index truncated toward zero as unsigned: NaN and infinities give 0, negatives wrap past any length.
uint64_t RealIndex(double d) {
  if (std::isnan(d) || std::isinf(d)) return 0;
  const double t = std::trunc(d);
  if (t >= 0) return t < 18446744073709551616.0 ? static_cast<uint64_t>(t) : 0;
  return t > -9223372036854775808.0 ? static_cast<uint64_t>(static_cast<int64_t>(t)) : uint64_t{1} << 63;
}

int64_t CheckedIndex(ztval index, const QXIndexedAccessor* accessor = nullptr) {
  if (Is(index, ValueKind::Pointer)) RaiseError("illegal pointer use as array index");
  const int64_t i = ValueToInt64(index);
  if (i < 0 && (accessor == nullptr || !accessor->checks_own_index())) RaiseError("array index out of range");
  return i;
}

// The script language's reference and array errors are error objects, so that a catch reads their message.
[[noreturn]] void RaiseUndereferenceableArray() { RaiseTypeErrorObject("unable to dereference array"); }

bool PrototypeAccessorsCacheable(const ObjectMethodTable* methods) {
  if (methods == &OrdinaryObjectMethods) return true;
  const std::vector<const ObjectMethodTable*>& tables = GetScriptVMState().prototype_accessor_tables;
  return std::find(tables.begin(), tables.end(), methods) != tables.end();
}

// A native function of either language that binds no self: called with an object as this, its entry
// only makes it the current function around its routine.
bool IsPlainNativeHalf(const CScriptRef* half) {
  if (half->bound_self() != kUndefinedValue) return false;
  if (half->entry() == NativeFunctionTrampoline) return true;
  return half->entry() == InvokeFunctionObject && half->code_kind() == CodeKind::Native;
}

// The distance of the float a direct accessor's field names past the object's internal pointer, or -1.
int32_t FieldDistance(QXObjectBase* o, const float* (*field)(QXObjectBase* object)) {
  const ztval inner = o->internal_value();
  if (!Is(inner, ValueKind::Pointer) || GetValuePointer(inner) == nullptr) return -1;
  const float* address = field(o);
  if (address == nullptr) return -1;
  const ptrdiff_t distance = reinterpret_cast<const char*>(address) - static_cast<const char*>(GetValuePointer(inner));
  return distance >= 0 && distance <= INT32_MAX ? static_cast<int32_t>(distance) : -1;
}

// After a generic get or set that did not leave a data entry for this object: when the object's own
// keys (a tree shape) lack the name and its prototype holds it as an accessor with the needed half,
// the cache becomes an accessor entry.
void NotePrototypeAccessor(QXObjectBase* o, KeyId name, PropertyCache* cache, bool for_set) {
  if (o->shape() == cache->shape) return;
  PropertyShape* own = o->shape();
  QXObjectBase* holder = o->GetPrototype();
  if (holder == nullptr || !own->IsCacheable() || own->HasKey(name)) return;
  if (!PrototypeAccessorsCacheable(o->GetMethods())) return;
  const PropertyShape::Lookup found = holder->shape()->Find(name);
  if (!found.found()) return;
  const ztval word = holder->SlotValue(found.slot());
  QXAccessor* accessor = ValueAsAccessor(word);
  if (accessor == nullptr || (for_set ? accessor->setter() : accessor->getter()) == nullptr) return;
  cache->shape = nullptr;
  cache->slot = static_cast<uint32_t>(found.slot());
  cache->receiver_shape = own;
  cache->methods = o->GetMethods();
  cache->holder = holder;
  cache->accessor_word = word;
  cache->accessor = accessor;
  cache->direct_get = nullptr;
  cache->direct_set = nullptr;
  cache->direct_field = -1;
  CScriptRef* half = for_set ? accessor->setter() : accessor->getter();
  if (!IsPlainNativeHalf(half)) return;
  for (const DirectAccessor& direct : GetScriptVMState().direct_accessors) {
    if (for_set && direct.set && direct.setter == half->native_routine()) cache->direct_set = direct.set;
    if (!for_set && direct.get && direct.getter == half->native_routine()) {
      cache->direct_get = direct.get;
      cache->direct_field = direct.field ? FieldDistance(o, direct.field) : -1;
    }
  }
}

// One half of a cached accessor called with the object as this. A native half that binds no self is
// called as its entry would call it (the object as this, the half as the current function meanwhile)
// without looking the function up again; any other goes through the generic call.
ztval CallAccessorHalf(QXObjectBase* o, CScriptRef* half, int32_t argc, const ztval* argv) {
  if (!IsPlainNativeHalf(half)) return JS_CallObject(o, half, argc, argv);
  CheckNativeStack();
  struct RestoreFunction {
    VMCallContext& context;
    CScriptRef* saved;
    ~RestoreFunction() { context.current_function = saved; }
  } restore{GetVMCallContext(), GetVMCallContext().current_function};
  restore.context.current_function = half;
  return half->native_routine()(MakeObjectValue(o), MakeObjectValue(half), argc, argv);
}

// As CallAccessorGetter and CallAccessorSetter: a missing half reads undefined or ignores the write.
ztval CallCachedGetter(QXObjectBase* o, QXAccessor* accessor) {
  return accessor->getter() ? CallAccessorHalf(o, accessor->getter(), 0, nullptr) : kUndefinedValue;
}

void CallCachedSetter(QXObjectBase* o, ztval value, QXAccessor* accessor) {
  if (accessor->setter()) CallAccessorHalf(o, accessor->setter(), 1, &value);
}

ztval CachedGet(QXObjectBase* receiver, KeyId name, PropertyCache* cache) {
  PropertyLookupCache lookup{static_cast<int32_t>(cache->slot), cache->shape};
  const ztval v = receiver->Get(name, &lookup);
  cache->slot = static_cast<uint32_t>(lookup.slot);
  cache->shape = lookup.shape;
  return v;
}

void CachedSet(QXObjectBase* receiver, KeyId name, ztval value, PropertyCache* cache) {
  PropertyLookupCache lookup{static_cast<int32_t>(cache->slot), cache->shape};
  receiver->Set(name, value, &lookup);
  cache->slot = static_cast<uint32_t>(lookup.slot);
  cache->shape = lookup.shape;
}

// The name of an index key; indexes beyond the signed range keep their unsigned text.
KeyId IndexName(uint64_t index) {
  return index <= static_cast<uint64_t>(INT64_MAX) ? InternIndexName(static_cast<int64_t>(index))
                                                   : InternName(std::to_string(index));
}

// What an instruction does to the name a register's value came from, in the forward walk below.
enum class NameEffect { Keeps, Forgets, ForgetsAll };

NameEffect EffectOn(Op op) {
  switch (op) {
    case Op::PSET:
    case Op::PSET_A:
    case Op::SET_1_ARG:
    case Op::SET_2_ARGS:
    case Op::SET_3_ARGS:
    case Op::SET_N_ARGS:
    case Op::RET:
    case Op::RETV:
    case Op::THROW:
      return NameEffect::Keeps;
    case Op::B:
    case Op::BT:
    case Op::BF:
    case Op::BJ:
    case Op::TRY_ENTER:
    case Op::TRY_RESTORE:
    case Op::BREAKPOINT_START:
    case Op::BREAKPOINT_END:
      return NameEffect::ForgetsAll;
    default:
      return NameEffect::Forgets;  // writes its first register
  }
}

// The name of a register that has one (a local, or self, other and global).
const char* RegisterNameOf(const FunctionCode& code, uint8_t reg) {
  for (const RegisterName& local : code.register_names) {
    if (local.reg == reg) return GetNameText(local.name_id);
  }
  return nullptr;
}

// What a property read from the register `object` names: a global's, an instance variable's or another
// value's property.
ValueSource::Kind ReadKind(const FunctionCode& code, uint8_t object) {
  const char* owner = RegisterNameOf(code, object);
  if (owner == nullptr) return ValueSource::Kind::Property;
  const std::string_view name = owner;
  if (name == "global") return ValueSource::Kind::Global;
  if (name == "self") return ValueSource::Kind::Instance;
  return ValueSource::Kind::Property;
}

}  // namespace

ValueSource SourceOfRegister(const FunctionCode& code, uint32_t position, uint8_t reg) {
  if (const char* local = RegisterNameOf(code, reg)) return {ValueSource::Kind::Local, local};
  std::array<ValueSource, 256> sources{};
  for (uint32_t at = 0; at < position && at < code.code.size();) {
    const uint32_t w = code.code[at];
    const uint32_t length = InstructionLength(w);
    const uint8_t plain = PlainOpcode(OpOf(w));
    if (plain >= kOpcodeCount || at + length > code.code.size()) return {};
    const auto op = static_cast<Op>(plain);
    const uint8_t a = OperandA(w);
    if (op == Op::PGET || op == Op::PGET_A) {
      sources[a] = {ReadKind(code, OperandB(w)), GetNameText(static_cast<KeyId>(code.code[at + 1]))};
    } else if (op == Op::MOV) {
      sources[a] = sources[OperandB(w)];
    } else if (op == Op::LDC) {
      sources[a] = {};
      for (const GlobalLink& link : code.global_links) {
        if (link.constant_index == OperandW(w)) sources[a] = {ValueSource::Kind::Global, GetNameText(link.name_id)};
      }
    } else if (const NameEffect effect = EffectOn(op); effect == NameEffect::Forgets) {
      sources[a] = {};
    } else if (effect == NameEffect::ForgetsAll) {
      sources.fill({});
    }
    at += length;
  }
  return sources[reg];
}

namespace {

// The script language's TypeError for a property access on a word that designates no object, naming the
// property and, when the frame is at this access, where the word was read from.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseNoObjectToAccess(ztval object, KeyId name, bool writing) {
  std::string text;
  AppendDisplayText(text, object);
  std::string message = log::Format(kNoObjectToAccess, text);
  message += log::Format(writing ? " (writing '{}'" : " (reading '{}'", GetNameText(name));
  const Interpreter& in = GetInterpreter();
  if (in.GetFrameCount() > 0) {
    const CallFrame* frame = in.FrameAt(in.GetFrameCount() - 1);
    const FunctionCode& code = *frame->function;
    // The loop wrote its position back before the call; a displaced instruction runs from its breakpoint's
    // copy, whose position in the code is the breakpoint's.
    const uint32_t* at = frame->breakpoint_return ? frame->breakpoint_return : frame->pc;
    if (frame->pc != nullptr && frame->code_base != nullptr && at >= frame->code_base &&
        at < frame->code_base + code.code.size()) {
      const uint32_t w = *frame->pc;
      const auto op = static_cast<Op>(PlainOpcode(OpOf(w)));
      const bool named_access = op == Op::PGET || op == Op::PGET_A || op == Op::PSET || op == Op::PSET_A;
      if (named_access && frame->pc[1] == name && frame->registers[OperandB(w)] == object) {
        const ValueSource source =
            SourceOfRegister(code, static_cast<uint32_t>(at - frame->code_base), OperandB(w));
        switch (source.kind) {
          case ValueSource::Kind::Local: message += log::Format(" of the local '{}'", source.name); break;
          case ValueSource::Kind::Global: message += log::Format(" of the global '{}'", source.name); break;
          case ValueSource::Kind::Instance:
            message += log::Format(" of the instance variable '{}'", source.name);
            break;
          case ValueSource::Kind::Property: message += log::Format(" of the property '{}'", source.name); break;
          case ValueSource::Kind::Unknown: break;
        }
      }
    }
  }
  message += ')';
  RaiseTypeErrorObject(message);
}

}  // namespace

ZTLArray* ValueAsZTLArray(ztval v) {
  if (TracedGCBase* native = ValueAsTaggedNative(v)) {
    return native->type_tag() == ZTLArray::GetTypeTag() ? static_cast<ZTLArray*>(native) : nullptr;
  }
  return TaggedCast<ZTLArray, NativeStep::ExactTag>(ValueAsObject(v));
}

ztval GetIndexedZTL(ztval owner, ztval container, ztval index) {
  ZTLArray* array = ValueAsZTLArray(container);
  if (array && IsNumberValue(index)) return array->GetElement(RealIndex(RealOf(index)));
  QXIndexedAccessor* accessor = array ? nullptr : ValueAsIndexedAccessor(container);
  const int64_t i = CheckedIndex(index, accessor);
  if (array) return array->GetElement(static_cast<uint64_t>(i));
  if (accessor) return CallIndexedGetter(ValueToInstanceObject(owner), i, accessor);
  RaiseUndereferenceableArray();
}

void SetIndexedZTL(ztval value, ztval owner, ztval container, ztval index) {
  ZTLArray* array = ValueAsZTLArray(container);
  if (array && IsNumberValue(index)) {
    array->SetElementGrow(RealIndex(RealOf(index)), value);
    return;
  }
  QXIndexedAccessor* accessor = array ? nullptr : ValueAsIndexedAccessor(container);
  const int64_t i = CheckedIndex(index, accessor);
  if (array) {
    array->SetElementGrow(static_cast<uint64_t>(i), value);
    return;
  }
  if (accessor) {
    CallIndexedSetter(ValueToInstanceObject(owner), i, value, accessor);
    return;
  }
  RaiseUndereferenceableArray();
}

ztval GetArrayProperty(ztval object, KeyId name) {
  QXObjectBase* receiver = ValueToInstanceObject(object);
  const ztval v = receiver->Get(name);
  if (ValueAsZTLArray(v) || ValueAsIndexedAccessor(v)) return v;
  const ztval fresh = NewZTLArray(0)->ToValue();
  receiver->Set(name, fresh);
  return fresh;
}

ztval GetArrayElement(ztval owner, ztval container, ztval index) {
  const int64_t i = CheckedIndex(index, ValueAsZTLArray(container) ? nullptr : ValueAsIndexedAccessor(container));
  if (ZTLArray* array = ValueAsZTLArray(container)) {
    const ztval e = array->TryGetElement(static_cast<uint64_t>(i)).value_or(kUndefinedValue);
    if (ValueAsZTLArray(e)) return e;
    const ztval fresh = NewZTLArray(0)->ToValue();
    array->SetElementGrow(static_cast<uint64_t>(i), fresh);
    return fresh;
  }
  if (QXIndexedAccessor* accessor = ValueAsIndexedAccessor(container)) {
    QXObjectBase* self = ValueToInstanceObject(owner);
    const ztval e = CallIndexedGetter(self, i, accessor);
    if (ValueAsZTLArray(e)) return e;
    const ztval fresh = NewZTLArray(0)->ToValue();
    CallIndexedSetter(self, i, fresh, accessor);
    return fresh;
  }
  RaiseUndereferenceableArray();
}

ztval RequireArrayValue(ztval v) { return ValueAsZTLArray(v) ? v : NewZTLArray(0)->ToValue(); }

namespace {

// What the named-property and argument slow paths do differently in each language: the object a word
// stands for, how an argument index converts, and the errors they raise.
template <FunctionLanguage L>
struct SlowPathRules;

template <>
struct SlowPathRules<FunctionLanguage::Script> {
  static QXObjectBase* Receiver(ztval v, KeyId name, bool writing) {
    if (Is(v, ValueKind::Object)) return ValueAsObject(v);
    if (QXObjectBase* object = FindInstanceObject(v)) return object;
    RaiseNoObjectToAccess(v, name, writing);
  }
  static int32_t ArgumentIndex(ztval v) { return ValueToInt32(v); }
  [[noreturn]] static void ReferenceError(const std::string& text) { RaiseReferenceErrorObject(text); }
  [[noreturn]] static void OutOfRange(const char* text) { RaiseError(text); }
};

template <>
struct SlowPathRules<FunctionLanguage::JavaScript> {
  static QXObjectBase* Receiver(ztval v, KeyId, bool) { return JS_ToObject(v); }
  static int32_t ArgumentIndex(ztval v) { return ToNumberAsInt(v); }
  [[noreturn]] static void ReferenceError(const std::string& text) { ThrowReferenceError(text); }
  [[noreturn]] static void OutOfRange(const char* text) { ThrowRangeError(text); }
};

// Whether a name can be an own key of some string's wrapper: "length" and the index keys (all digits).
bool MayBeStringOwnKey(KeyId name) {
  if (name == GetStandardNames().length) return true;
  const char* text = GetNameText(name);
  if (text == nullptr || *text == '\0') return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// Makes the instruction's string entry from a read that found `word` on String.prototype itself: a data
// property whose slot the entry can check. Own keys of a string ("length" aside) depend on its length, and
// properties found further up on objects the entry does not watch: neither is cached.
void NoteStringPrototypeData(QXObjectBase* prototype, KeyId name, ztval word, PropertyCache* cache) {
  if (MayBeStringOwnKey(name)) return;
  PropertyShape* shape = prototype->shape();
  const PropertyShape::Lookup found = shape->Find(name);
  if (!found.found() || prototype->SlotValue(found.slot()) != word) return;
  cache->string_entry = PropertyCache::StringEntry::kPrototypeData;
  cache->string_slot = static_cast<uint32_t>(found.slot());
  cache->string_holder_shape = shape;
  cache->string_removal_count = shape->removal_count();
  cache->string_holder = prototype;
  cache->string_word = word;
}

// A property of a string primitive as its wrapper object would give it, without making the wrapper: the
// wrapper's own "length" and index keys, else a data property found from String.prototype up. Unset when
// only a wrapper can answer: its internal slots, or an accessor, whose getter takes an object. With a cache,
// a read of "length" or of String.prototype's own data leaves the entry that answers the next one inline.
ztval GetStringPrimitiveProperty(QXString* s, KeyId name, PropertyCache* cache = nullptr) {
  const VMRealm& realm = GetVMRealm();
  if (!realm.string_own_value || !realm.string_prototype) return kUnsetValue;
  if (name == GetStandardNames().length) {
    if (cache) cache->string_entry = PropertyCache::StringEntry::kLength;
    if (s->IsPlainAscii()) return MakeInt32Value(static_cast<int32_t>(s->size()));
  }
  ztval own = kUnsetValue;
  if (!realm.string_own_value(s, name, &own)) return kUnsetValue;
  if (own != kUnsetValue) return own;
  PropertySlot found = JS_LookupProperty(realm.string_prototype, name);
  if (found.absent) return kUndefinedValue;
  if (!IsDataDescriptor(found)) return kUnsetValue;
  if (cache) NoteStringPrototypeData(realm.string_prototype, name, found.value, cache);
  return found.value;
}

// The accessor entry first: an object word whose prototype's accessor the cache holds calls it at once.
// The generic operations then run and may leave a data entry or, failing that, an accessor entry. An
// accessor found on the prototype also answers the Variable forms' HasProperty, so they raise nothing.
// A cached accessor's getter: its direct form when the entry has one and it takes this object.
[[gnu::always_inline]] inline ztval CachedGetterValue(QXObjectBase* o, QXAccessor* accessor, const PropertyCache* cache) {
  if (cache->direct_get) {
    const ztval v = cache->direct_get(o);
    if (v != kUnsetValue) [[likely]] return v;
  }
  return CallCachedGetter(o, accessor);
}

[[gnu::always_inline]] inline void CachedSetterStore(QXObjectBase* o, ztval value, QXAccessor* accessor,
                                                     const PropertyCache* cache) {
  if (cache->direct_set && cache->direct_set(o, value)) [[likely]] return;
  CallCachedSetter(o, value, accessor);
}

template <FunctionLanguage L>
ztval GetProperty(ztval object, KeyId name, PropertyCache* cache) {
  if (QXObjectBase* o = ValueAsObject(object)) {
    if (QXAccessor* accessor = CachedAccessor(o, cache)) return CachedGetterValue(o, accessor, cache);
  }
  if constexpr (L == FunctionLanguage::JavaScript) {
    if (QXString* s = ValueAsString(object)) {
      const ztval cached = CachedStringRead(object, cache);
      if (cached != kUnsetValue) return cached;
      const ztval v = GetStringPrimitiveProperty(s, name, cache);
      if (v != kUnsetValue) return v;
    }
  }
  QXObjectBase* receiver = SlowPathRules<L>::Receiver(object, name, false);
  const ztval v = CachedGet(receiver, name, cache);
  NotePrototypeAccessor(receiver, name, cache, false);
  return v;
}

template <FunctionLanguage L>
ztval GetVariable(ztval object, KeyId name, PropertyCache* cache) {
  if (QXObjectBase* o = ValueAsObject(object)) {
    if (QXAccessor* accessor = CachedAccessor(o, cache)) return CachedGetterValue(o, accessor, cache);
  }
  QXObjectBase* receiver = SlowPathRules<L>::Receiver(object, name, false);
  const ztval v = CachedGet(receiver, name, cache);
  if (v == kUndefinedValue && !receiver->HasProperty(name)) {
    SlowPathRules<L>::ReferenceError(log::Format("{} is not defined", GetNameText(name)));
  }
  NotePrototypeAccessor(receiver, name, cache, false);
  return v;
}

template <FunctionLanguage L>
void SetProperty(ztval value, ztval object, KeyId name, PropertyCache* cache) {
  if (QXObjectBase* o = ValueAsObject(object)) {
    if (QXAccessor* accessor = CachedAccessor(o, cache)) return CachedSetterStore(o, value, accessor, cache);
  }
  QXObjectBase* receiver = SlowPathRules<L>::Receiver(object, name, true);
  CachedSet(receiver, name, value, cache);
  NotePrototypeAccessor(receiver, name, cache, true);
}

template <FunctionLanguage L>
void SetVariable(ztval value, ztval object, KeyId name, PropertyCache* cache) {
  if (QXObjectBase* o = ValueAsObject(object)) {
    if (QXAccessor* accessor = CachedAccessor(o, cache)) return CachedSetterStore(o, value, accessor, cache);
  }
  QXObjectBase* receiver = SlowPathRules<L>::Receiver(object, name, true);
  if (!receiver->HasProperty(name)) {
    SlowPathRules<L>::ReferenceError(
        log::Format("can't access lexical declaration '{}' before initialization", GetNameText(name)));
  }
  CachedSet(receiver, name, value, cache);
  NotePrototypeAccessor(receiver, name, cache, true);
}

template <FunctionLanguage L>
ztval GetArgument(const ztval* args, int32_t count, ztval index) {
  const int32_t i = SlowPathRules<L>::ArgumentIndex(index);
  return i >= 0 && i < count ? args[i] : kUndefinedValue;
}

template <FunctionLanguage L>
void SetArgument(ztval* args, int32_t count, ztval index, ztval value) {
  const int32_t i = SlowPathRules<L>::ArgumentIndex(index);
  if (i < 0 || i >= count) SlowPathRules<L>::OutOfRange("can't assign to argument out of range");
  args[i] = value;
}

constexpr FunctionLanguage kZTL = FunctionLanguage::Script;
constexpr FunctionLanguage kJS = FunctionLanguage::JavaScript;

}  // namespace

void AllowPrototypeAccessorCache(const ObjectMethodTable* methods) {
  std::vector<const ObjectMethodTable*>& tables = GetScriptVMState().prototype_accessor_tables;
  if (std::find(tables.begin(), tables.end(), methods) == tables.end()) tables.push_back(methods);
}

void AllowDirectAccessors(std::span<const DirectAccessor> accessors) {
  std::vector<DirectAccessor>& list = GetScriptVMState().direct_accessors;
  list.insert(list.end(), accessors.begin(), accessors.end());
}

ztval GetPropertyZTL(ztval object, KeyId name, PropertyCache* cache) { return GetProperty<kZTL>(object, name, cache); }
ztval GetVariableZTL(ztval object, KeyId name, PropertyCache* cache) { return GetVariable<kZTL>(object, name, cache); }
void SetPropertyZTL(ztval value, ztval object, KeyId name, PropertyCache* cache) {
  SetProperty<kZTL>(value, object, name, cache);
}
void SetVariableZTL(ztval value, ztval object, KeyId name, PropertyCache* cache) {
  SetVariable<kZTL>(value, object, name, cache);
}
ztval GetPropertyJS(ztval object, KeyId name, PropertyCache* cache) { return GetProperty<kJS>(object, name, cache); }
ztval GetVariableJS(ztval object, KeyId name, PropertyCache* cache) { return GetVariable<kJS>(object, name, cache); }
void SetPropertyJS(ztval value, ztval object, KeyId name, PropertyCache* cache) {
  SetProperty<kJS>(value, object, name, cache);
}
void SetVariableJS(ztval value, ztval object, KeyId name, PropertyCache* cache) {
  SetVariable<kJS>(value, object, name, cache);
}

// The largest array index: 2^32 - 1 and above name ordinary properties of an array, not elements.
constexpr uint64_t kMaxJSArrayIndex = 4294967294u;

JSPropertyKey ToJSPropertyKey(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number: {
      const double d = RealOf(v);
      // Integral values from -0 up to the largest double below 2^64 are indexes.
      if (d >= 0 && d < 18446744073709551616.0 && std::trunc(d) == d) return {true, static_cast<uint64_t>(d), 0};
      return {false, 0, InternName(JS_ToString(v)->view())};
    }
    case ValueKind::String: {
      const char* text = ValueAsString(v) ? ValueAsString(v)->c_str() : "";
      if (const auto index = ParseArrayIndexName(text)) return {true, static_cast<uint64_t>(*index), 0};
      return {false, 0, InternName(text)};
    }
    case ValueKind::Object: return {false, 0, InternName(JS_ToString(v)->view())};
    case ValueKind::Int32:
    case ValueKind::Int64: {
      const int64_t i = Is(v, ValueKind::Int32) ? AsInt32(v) : DecodeInt64(v);
      if (i >= 0) return {true, static_cast<uint64_t>(i), 0};
      return {false, 0, InternIndexName(i)};
    }
    case ValueKind::Undefined: return {false, 0, InternName("undefined")};
    case ValueKind::Null: return {false, 0, InternName("null")};
    case ValueKind::Bool: return {false, 0, InternName(AsBool(v) ? "true" : "false")};
    case ValueKind::Symbol: return {false, 0, static_cast<KeyId>(GetSymbolId(v))};
    default: break;
  }
  ThrowRangeError("Invalid index value");
}

ztval GetIndexedJS(ztval container, ztval key) {
  const JSPropertyKey k = ToJSPropertyKey(key);
  if (k.is_index && k.index <= kMaxJSArrayIndex) {
    if (QXArray* array = ValueAsArray(container)) return array->GetElement(k.index);
    if (IndexedElements* elements = IndexedElementsOf(container)) return elements->GetIndexed(k.index);
  }
  const KeyId name = k.is_index ? IndexName(k.index) : k.name;
  if (QXString* s = ValueAsString(container)) {
    const ztval v = GetStringPrimitiveProperty(s, name);
    if (v != kUnsetValue) return v;
  }
  return JS_ToObject(container)->Get(name);
}

void SetIndexedJS(ztval value, ztval container, ztval key) {
  const JSPropertyKey k = ToJSPropertyKey(key);
  if (k.is_index && k.index <= kMaxJSArrayIndex) {
    if (QXArray* array = ValueAsArray(container)) {
      array->SetElementGrow(k.index, value);
      return;
    }
    if (IndexedElements* elements = IndexedElementsOf(container)) {
      elements->SetIndexed(k.index, value);
      return;
    }
  }
  JS_ToObject(container)->Set(k.is_index ? IndexName(k.index) : k.name, value);
}

int DoInJS(ztval key, ztval object) {
  QXObjectBase* o = ValueAsObject(object);
  if (!Is(object, ValueKind::Object) || !o) ThrowTypeError("right-hand side of in operator must be an object");
  const KeyId name =
      Is(key, ValueKind::Symbol) ? static_cast<KeyId>(GetSymbolId(key)) : InternName(JS_ToString(key)->view());
  return o->HasProperty(name);
}

ztval CallValue(ztval self, ztval callee, int32_t argc, const ztval* argv) {
  CScriptRef* f = ValueAsFunction(callee);
  if (!f || !f->entry()) RaiseScriptError(ErrorKind::TypeError, kInvalidCallTarget);
  return f->entry()(self, callee, argc, argv);
}

ztval GetArgumentZTL(const ztval* args, int32_t count, ztval index) { return GetArgument<kZTL>(args, count, index); }
void SetArgumentZTL(ztval* args, int32_t count, ztval index, ztval value) {
  SetArgument<kZTL>(args, count, index, value);
}
ztval GetArgumentJS(const ztval* args, int32_t count, ztval index) { return GetArgument<kJS>(args, count, index); }
void SetArgumentJS(ztval* args, int32_t count, ztval index, ztval value) { SetArgument<kJS>(args, count, index, value); }

ztval NewClosure(ztval function, ztval environment) {
  CScriptRef* clone = RequireFunction(function)->Clone();
  clone->DefineOwnValue(GetStandardNames().closure, environment, 0);
  return MakeObjectValue(clone);
}

ztval GetClosureEnvironment(ztval callee) { return GetClosureEnvironment(callee, nullptr); }

ztval GetClosureEnvironment(ztval callee, PropertyCache* cache) {
  QXObjectBase* object = ValueAsObject(callee);
  if (!object) RaiseError(kExpectedObject);
  PropertyShape* shape = object->shape();
  const PropertyShape::Lookup found = shape->Find(GetStandardNames().closure);
  if (!found.found()) return kUnsetValue;
  if (cache && shape->IsCacheable()) {
    cache->shape = shape;
    cache->slot = static_cast<uint32_t>(found.slot());
  }
  return object->SlotValue(found.slot());
}

ztval MakeMappedArguments(ztval callee, ztval environment, int32_t name_count, const ztval* names, int32_t argc,
                          const ztval* argv) {
  return CreateMappedArgumentsObject(callee, environment, name_count, names, argc, argv);
}

ztval MakeUnmappedArguments(int32_t argc, const ztval* argv) { return CreateUnmappedArgumentsObject(argc, argv); }

void TryEnterSave(TrySlot& slot) {
  slot.saved_other = GetVMCallContext().current_other;
  slot.saved_function = GetVMCallContext().current_function;
  // A script may enter a try slot again and again without restoring it: the depth saturates rather
  // than overflow (only whether it is above zero matters).
  int32_t& depth = GetVMErrorState().native_call_depth;
  slot.saved_native_depth = depth;
  if (depth < std::numeric_limits<int32_t>::max()) ++depth;
}

void TryRestore(const TrySlot& slot) {
  GetVMCallContext().current_other = slot.saved_other;
  GetVMCallContext().current_function = slot.saved_function;
  GetVMErrorState().native_call_depth = slot.saved_native_depth;
}

}  // namespace zt
