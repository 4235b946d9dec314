// Compiled function objects and the script-language construct hook.
#include "script/function_objects.h"

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "script/error_texts.h"
#include "script/interpreter.h"

namespace zt {

namespace {

// Name string, "length" and "name" (0x72), as every compiled function has them.
void SetUpNameAndLength(CScriptRef* f, const char* name, const char* display_name, int32_t parameter_count) {
  // The internal name is the given one, while the "name" property prefers the display name: with
  // "f_1" and "f" the two differ.
  f->SetName(QXString::FromCString(name));
  f->DefineOwnValue(InternName("length"), MakeInt32Value(parameter_count), kAttrLengthOrName);
  f->DefineOwnValue(InternName("name"), MakeStringValueFromCString(display_name ? display_name : name),
                    kAttrLengthOrName);
}

// The generator and async prototypes exist only once their families have been registered.
QXObjectBase* RequireIntrinsic(QXObjectBase* object, const char* what) {
  if (!object) RaiseErrorFormat("%s not initialised before function setup", what);
  return object;
}

}  // namespace

void ThrowFunctionSetupError(uint32_t flags, bool is_ztl, bool is_js, bool is_arrow, bool is_async,
                             bool is_generator) {
  RaiseError(log::Format(kInvalidZtlFunctionFlags, flags, is_ztl, is_js, is_arrow, is_async, is_generator));
}

void ThrowJSFunctionSetupError(uint32_t flags, bool is_ztl, bool is_js) {
  RaiseError(log::Format("Invalid flags passed to JS function setup: {} (isZTL: {}, isJS: {})", flags, is_ztl, is_js));
}

CScriptRef* CreateFunctionObject(const char* name, const char* display_name, int32_t parameter_count,
                                 FunctionCode* code, uint32_t flags, int32_t module_tag) {
  // Tested first, so flags with both language bits (3) reach the script-language maker, which
  // refuses them because it counts the JavaScript bit as foreign.
  if (flags & kFunctionZTL) {
    return CreateZTLFunctionObject(name, display_name, parameter_count, code, flags, module_tag);
  }
  if (flags & kFunctionJS) {
    return CreateJSFunctionObject(name, display_name, parameter_count, code, flags, module_tag);
  }
  RaiseError(log::Format(kNoLanguageSet, flags));
}

CScriptRef* CreateZTLFunctionObject(const char* name, const char* display_name, int32_t parameter_count,
                                    FunctionCode* code, uint32_t flags, int32_t module_tag) {
  // Arrow, async and generator kinds are for JavaScript functions only; one of these bits raises
  // before an object is made.
  constexpr uint32_t kForeign = kFunctionJS | kFunctionArrow | kFunctionAsync;
  if (!(flags & kFunctionZTL) || (flags & kFunctionGenerator) || (flags & kForeign)) {
    ThrowFunctionSetupError(flags, flags & kFunctionZTL, flags & kFunctionJS, flags & kFunctionArrow,
                            flags & kFunctionAsync, flags & kFunctionGenerator);
  }
  CScriptRef* f = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Compiled, code, InvokeFunctionObject);
  f->set_flags(flags);
  // init_core_prototypes fills this realm slot, so it must have run before the first script
  // function is made.
  f->SetPrototype(GetVMRealm().ztl_function_prototype);
  f->set_module_tag(module_tag);
  SetUpNameAndLength(f, name, display_name, parameter_count);
  // ZTLNew refuses a function that has no construct hook, so this flag decides whether scripts can
  // construct with it.
  if (flags & kFunctionConstructor) f->set_construct_hook(native_construct);
  // Pointing at itself stands for a prototype that has not been replaced; native_construct checks
  // for this and takes the struct prototype instead.
  f->DefineOwnValue(InternName("prototype"), MakeObjectValue(f), kAttrMethod);
  f->DefineOwnValue(InternName("constructor"), MakeObjectValue(f), kAttrMethod);
  return f;
}

CScriptRef* CreateJSFunctionObject(const char* name, const char* display_name, int32_t parameter_count,
                                   FunctionCode* code, uint32_t flags, int32_t module_tag) {
  if (!(flags & kFunctionJS) || (flags & kFunctionZTL)) {
    ThrowJSFunctionSetupError(flags, flags & kFunctionZTL, flags & kFunctionJS);
  }
  const JSFunctionKindIntrinsics& kinds = GetJSFunctionKindIntrinsics();
  CScriptRef* f = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Compiled, code, InvokeJSFunctionObject);
  // A default: the generator and async branches below replace it.
  f->SetPrototype(GetVMRealm().function_prototype);
  f->set_flags(flags);
  f->set_module_tag(module_tag);
  SetUpNameAndLength(f, name, display_name, parameter_count);
  const KeyId prototype_key = InternName("prototype");
  // Tested before the async flag alone, since an async generator carries both flags and would
  // otherwise be made as a plain async function without its start entry.
  if (flags & kFunctionGenerator) {
    QXObjectBase* p = JS_NewObject();
    p->SetOwnValue(InternName("%func%"), MakeObjectValue(f));
    f->DefineOwnValue(prototype_key, MakeObjectValue(p), kAttrMethod);
    if (flags & kFunctionAsync) {
      f->SetPrototype(RequireIntrinsic(kinds.async_generator_function_prototype, "AsyncGeneratorFunction.prototype"));
      f->set_entry(kinds.async_generator_start);
    } else {
      f->SetPrototype(RequireIntrinsic(kinds.generator_function_prototype, "GeneratorFunction.prototype"));
      f->set_entry(kinds.generator_start);
    }
    return f;
  }
  if (flags & kFunctionAsync) {
    f->SetPrototype(RequireIntrinsic(kinds.async_function_prototype, "AsyncFunction.prototype"));
    return f;
  }
  if (flags & kFunctionArrow) return f;
  QXObjectBase* p = JS_NewObject();
  f->DefineOwnValue(prototype_key, MakeObjectValue(p), kAttrMethod);
  f->set_construct_hook(JS_FunctionConstruct);
  // Lets an instance reach its constructor through the prototype; the two objects now refer to
  // each other.
  p->DefineOwnValue(InternName("constructor"), MakeObjectValue(f), kAttrMethod);
  return f;
}

ztval native_construct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  // Read at each construction, so a "prototype" assigned later applies to the objects made after
  // it. new_target has no part in the choice.
  QXObjectBase* prototype = ValueAsObject(constructor->Get(InternName("prototype")));
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(prototype && prototype != constructor ? prototype : GetVMRealm().struct_prototype);
  const ztval object_value = MakeObjectValue(object);
  // While the constructor runs, this frame may be the only holder of the new object, so it stays
  // rooted until the return.
  ScopedValueRoot keep(object_value);
  CScriptRef* f = TaggedCast<CScriptRef>(constructor);
  // A constructor that is not a CScriptRef has no body to run here; the bare object is the result.
  if (!f) return object_value;
  // Another hook has the whole construction to itself: its result is returned and the object built
  // above is dropped. The test against native_construct keeps this function from calling itself
  // without end.
  if (f->construct_hook() && f->construct_hook() != native_construct) {
    VMCallContext& context = GetVMCallContext();
    struct Restore {
      VMCallContext& context;
      CScriptRef* saved;
      ~Restore() { context.current_function = saved; }
    } restore{context, context.current_function};
    // Put back by the destructor of restore, so also when the hook throws.
    context.current_function = f;
    return UnsetToUndefined(f->construct_hook()(constructor, new_target ? new_target : constructor, argc, argv));
  }
  const ztval result = InvokeFunctionObject(object_value, MakeObjectValue(constructor), argc, argv);
  // A constructor that returns 5 or nothing yields the new object.
  return Is(result, ValueKind::Object) ? result : object_value;
}

}  // namespace zt
