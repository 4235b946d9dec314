// The one shape of every builtin. A builtin's body is a plain typed function; Bind<> generates its native
// entry from the body's signature (the arity check, a native-call frame that remembers which argument is
// being converted, one converter per parameter type, the boxing of the result) and gives the family's
// table its row:
//
//   double point_distance(double x1, double y1, double x2, double y2);
//   constexpr Builtin kMathBuiltins[] = { Bind<point_distance, "point_distance", "x1", "y1", "x2", "y2">(), ... };
//
// One name follows the builtin's for each declared argument (every parameter but This, Self and Rest), and
// "...name" may name the Rest words. A body that declares no argument, or takes every word unconverted,
// describes what the builtin takes in its names instead: "[x]" an argument callers may leave out,
// "...x" any number of further ones (a class's construct hook, say, or a variadic body). These names are
// what the reference of builtins lists; a row without them reports its arguments as unknown, and a class
// constructed with none says so with `.TakesNoArguments()`.
//
// Parameter types, in order:
//   first, optionally  This            the self word, unconverted (ECMAScript's this)
//                      Self            the calling instance, converted from the self word
//   declared arguments double, float, int32_t, uint32_t, int64_t, bool, QXString*, std::string_view,
//                      QXObjectBase* (instances and structs), CScriptRef* (a function, else the
//                      TypeError "expected function"), Colour (a colour word), SaturatedInt32 (a count:
//                      an int32 whose numbers past the range take its nearer end), QXArray* (an array,
//                      else the TypeError "type error"), ztval (any value, unconverted)
//                      std::optional<T>  may be left out: empty then; no arity error, not in "length"
//                                        (also empty for the words ArgTo<T>::LeftOut names, where declared)
//                      ArgOrUndefined    may be left out: undefined then; no arity error, counts in "length"
//                      a type whose ArgTo declares kOwnErrors: converted after the others, outside the
//                      native-call frame, so its failure is the converter's own error
//   last, optionally   Rest            the words past the declared arguments
// A body taking exactly (int32_t argc, const ztval* argv) receives every word unconverted.
//
// "length" is the count of declared arguments that are neither std::optional nor given up to the caller;
// `.WithLength(n)` sets another. A row goes on the global object unless `.On(holder)` names another
// object; `.WithAttributes`, `.WithKey` (a symbol key), `.WithFunctionName` (a "name" other than the key),
// `.Constructs` (a constructor with its construct hook and prototype) and `.ChecksItsOwnIndex` (an indexed
// accessor given negative indexes too) adjust it.
// BindAccessor<getter, setter, "name">() makes an accessor row (either may be nullptr: a row without a
// getter reads as undefined), BindIndexedAccessor an indexed one; a fourth argument, OwnNames<"value">,
// names both bindings after the variable itself in error texts instead of "GET_"/"SET_" and the value "v".
// BindConstant<maker, "name">() makes a data row: the maker's value is
// stored under the key with the row's attribute byte. These four templates are the only way to make a row.
//
// A family is one table of rows plus the routines that make its objects before the rows and finish it
// after them; RegisterBuiltinFamily (in script/registry.h) is the one walker, and the program's
// registration order is a list of families.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/conversions.h"
#include "core/forward.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

// ---- Rows and families

// A string literal usable as a template argument.
template <size_t N>
struct FixedString {
  char text[N];
  constexpr FixedString(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

// How an accessor's two bindings are named in error texts, and the name of the value its setter takes.
// Builtin variables use "GET_" and "SET_" followed by the variable's name, and "v".
struct PrefixedNames {
  static constexpr FixedString kGetter{"GET_"};
  static constexpr FixedString kSetter{"SET_"};
  static constexpr FixedString kValue{"v"};
};
// Both bindings take the variable's own name; the setter's value is named Value.
template <FixedString Value>
struct OwnNames {
  static constexpr FixedString kGetter{""};
  static constexpr FixedString kSetter{""};
  static constexpr FixedString kValue = Value;
};

// The object a row goes on, read when the row is registered.
using HolderRoutine = QXObjectBase* (*)();
using KeyRoutine = KeyId (*)();

enum class BuiltinKind : uint8_t { Function, Constructor, Accessor, IndexedAccessor, Constant };

// How a builtin takes one of its arguments: always given, or one a caller may leave out (std::optional,
// ArgOrUndefined, "[x]"), or the words past the others (Rest, "...x").
enum class ArgumentUse : uint8_t { Required, Optional, Rest };
struct BuiltinArgument {
  const char* name;  // null: a Rest parameter no name describes
  ArgumentUse use;
};

struct Builtin;
template <auto Body, FixedString Name, FixedString... ArgNames>
constexpr Builtin Bind();
template <auto Getter, auto Setter, FixedString Name, class Names>
constexpr Builtin BindAccessor();
template <auto Getter, auto Setter, FixedString Name, class Names>
constexpr Builtin BindIndexedAccessor();
template <auto Maker, FixedString Name>
constexpr Builtin BindConstant();

// A builtin as its family's table lists it. Only the three binding templates make rows, so every row's
// entry is a generated binding of a body the row names.
struct Builtin {
  const char* name;             // the key on its holder (unless `key` is set) and the function's "name"
  NativeRoutine entry;          // the call entry, an accessor's getter, or a constant's maker
  int32_t length;               // "length"; accessors: unused
  BuiltinKind kind = BuiltinKind::Function;
  NativeRoutine setter = nullptr;         // accessors
  ConstructRoutine construct = nullptr;   // constructors
  HolderRoutine prototype = nullptr;      // constructors: linked both ways with the constructor
  HolderRoutine holder = nullptr;         // null: the global object
  KeyRoutine key = nullptr;               // null: the interned name
  uint8_t attributes = 0;
  const char* function_name = nullptr;    // null: `name`
  bool checks_own_index = false;          // indexed accessors: QXIndexedAccessor::checks_own_index
  std::span<const BuiltinArgument> arguments = {};  // what callers pass, as the row's names describe it
  bool arguments_known = false;           // false: a row that takes words its names do not describe

 private:
  constexpr Builtin(const char* row_name, NativeRoutine row_entry, int32_t row_length, BuiltinKind row_kind)
      : name(row_name), entry(row_entry), length(row_length), kind(row_kind) {}
  template <auto Body, FixedString Name, FixedString... ArgNames>
  friend constexpr Builtin Bind();
  template <auto Getter, auto Setter, FixedString Name, class Names>
  friend constexpr Builtin BindAccessor();
  template <auto Getter, auto Setter, FixedString Name, class Names>
  friend constexpr Builtin BindIndexedAccessor();
  template <auto Maker, FixedString Name>
  friend constexpr Builtin BindConstant();

  // Defined before its callers: clang evaluates a constexpr table row before it sees later member bodies.
  template <class M, class V>
  constexpr Builtin With(M Builtin::*member, V value) const {
    Builtin b = *this;
    b.*member = value;
    return b;
  }

 public:
  constexpr const char* FunctionName() const { return function_name ? function_name : name; }
  constexpr Builtin On(HolderRoutine object) const { return With(&Builtin::holder, object); }
  constexpr Builtin WithAttributes(uint8_t bits) const { return With(&Builtin::attributes, bits); }
  constexpr Builtin WithLength(int32_t n) const { return With(&Builtin::length, n); }
  constexpr Builtin WithKey(KeyRoutine routine) const { return With(&Builtin::key, routine); }
  constexpr Builtin WithFunctionName(const char* text) const { return With(&Builtin::function_name, text); }
  // An indexed accessor whose bodies refuse the indexes they cannot take, negative ones included.
  constexpr Builtin ChecksItsOwnIndex() const { return With(&Builtin::checks_own_index, true); }
  // A class: a call body that takes nothing tells nothing of what the hook takes, so the row's names must.
  constexpr Builtin Constructs(ConstructRoutine hook, HolderRoutine prototype_object) const {
    Builtin b = With(&Builtin::construct, hook).With(&Builtin::prototype, prototype_object);
    b.kind = BuiltinKind::Constructor;
    b.arguments_known = arguments_known && !arguments.empty();
    return b;
  }
  // What another binding takes: a class whose construct hook runs that binding.
  constexpr Builtin WithArguments(std::span<const BuiltinArgument> list) const {
    return With(&Builtin::arguments, list).With(&Builtin::arguments_known, true);
  }
  // A row without names whose builtin takes no argument (a class constructed with none).
  constexpr Builtin TakesNoArguments() const { return With(&Builtin::arguments_known, true); }
};

// A family: the routine that makes its objects (prototypes, slots of the realm), its rows in order, and
// what must follow them (sealing a prototype, say).
struct BuiltinFamily {
  const char* name;
  FunctionLanguage language;  // the kind of native function object its rows make
  void (*set_up)();           // may be null
  std::span<const Builtin> builtins;
  void (*finish)() = nullptr;
};

// ---- The native-call frame

struct NativeCallFrame {
  ztval saved_other;
  int32_t saved_depth;
  bool saved_capture;
  const char* argument_name = "(argument name missing)";
};

void EnterNativeCall(NativeCallFrame& frame, bool capture);
void LeaveNativeCall(const NativeCallFrame& frame);
[[noreturn]] void RaiseArityError(const char* builtin, int32_t given, int32_t minimum);
// Throws the argument error as a string value: the inner text is the pending thrown value's.
[[noreturn]] void RaiseArgumentError(const char* builtin, const char* argument);

// ---- Parameter types that are not converted

// The self word as the caller gave it.
struct This {
  ztval value;
};

// The calling instance, converted from the self word.
struct Self {
  QXObjectBase* object;
};

// An argument that reads as undefined when the caller left it out.
struct ArgOrUndefined {
  ztval value;
  operator ztval() const { return value; }
};

// A colour argument: the word read by ValueToColour.
struct Colour {
  int32_t value;
};

// A count or a length: converted as int32_t, except that a number (or int64) beyond the int32 range takes
// the nearer end, so 2^62 counts as INT32_MAX where int32_t would keep its low 32 bits (0).
struct SaturatedInt32 {
  int32_t value;
};

// The words past the declared arguments.
struct Rest {
  int32_t count;
  const ztval* words;
  ztval operator[](int32_t i) const { return words[i]; }
};

// ---- Converters: exactly one per parameter type

template <class T>
struct ArgTo;
template <> struct ArgTo<double> { static double Convert(ztval v) { return ValueToReal(v); } };
template <> struct ArgTo<float> { static float Convert(ztval v) { return ValueToFloat(v); } };
template <> struct ArgTo<int32_t> { static int32_t Convert(ztval v) { return ValueToInt32(v); } };
template <> struct ArgTo<uint32_t> { static uint32_t Convert(ztval v) { return ValueToUint32(v); } };
template <> struct ArgTo<int64_t> { static int64_t Convert(ztval v) { return ValueToInt64(v); } };
template <> struct ArgTo<bool> { static bool Convert(ztval v) { return ValueToBool(v); } };
template <> struct ArgTo<QXString*> { static QXString* Convert(ztval v) { return ValueToString(v); } };
// The view lives as long as its string, which the collector cannot free while the builtin runs.
template <> struct ArgTo<std::string_view> { static std::string_view Convert(ztval v) { return ValueToString(v)->view(); } };
template <> struct ArgTo<QXObjectBase*> { static QXObjectBase* Convert(ztval v) { return ValueToInstanceObject(v); } };
// An array native or an object that stands for one, else the TypeError "type error".
template <> struct ArgTo<QXArray*> { static QXArray* Convert(ztval v); };
template <> struct ArgTo<CScriptRef*> { static CScriptRef* Convert(ztval v); };
template <> struct ArgTo<Colour> { static Colour Convert(ztval v); };
template <> struct ArgTo<SaturatedInt32> { static SaturatedInt32 Convert(ztval v); };
template <> struct ArgTo<ztval> { static ztval Convert(ztval v) { return v; } };

// ---- Result boxing

inline ztval Box(double v) { return MakeRealValue(v); }
inline ztval Box(float v) { return MakeRealValue(static_cast<double>(v)); }
inline ztval Box(int32_t v) { return MakeInt32Value(v); }
inline ztval Box(int64_t v) { return MakeInt64Value(v); }
inline ztval Box(bool v) { return MakeBoolValue(v); }
inline ztval Box(QXString* v) { return MakeStringValue(v); }
inline ztval Box(QXObjectBase* v) { return MakeObjectValue(v); }
inline ztval Box(ztval v) { return v; }

// ---- Bind

namespace binding_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};

template <class F>
struct Signature;
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Result = R;
  using Params = std::tuple<std::decay_t<P>...>;
};

template <class T>
constexpr bool kIsReceiver = std::is_same_v<T, This> || std::is_same_v<T, Self>;
// Declared arguments counted by the arity check and by "length".
template <class T>
constexpr bool kRequired = !IsOptional<T>::value && !std::is_same_v<T, ArgOrUndefined>;
template <class T>
constexpr bool kInLength = !IsOptional<T>::value;
// Types whose converter keeps its own errors (`static constexpr bool kOwnErrors = true`): converted after
// the native-call frame closes, so a failure raises the converter's error, not the argument error.
template <class T>
constexpr bool kOwnErrors = requires { requires ArgTo<T>::kOwnErrors; };
// Types whose converter counts some given words as left out (`static bool LeftOut(ztval)`): an optional
// argument of such a type stays empty for them.
template <class T>
constexpr bool kLeftOutWords = requires(ztval v) { { ArgTo<T>::LeftOut(v) } -> std::same_as<bool>; };
// Parameters whose conversion can fail, and so need the native-call frame.
template <class T>
constexpr bool kConverts = !std::is_same_v<T, This> && !std::is_same_v<T, Rest> && !std::is_same_v<T, ztval> &&
                           !std::is_same_v<T, ArgOrUndefined> && !std::is_same_v<T, std::optional<ztval>> &&
                           !kOwnErrors<T>;

// A name text of a row: its marker ("[x]", "...x") read off, the name left without it.
template <FixedString Text>
struct ArgumentText {
  static constexpr size_t kSize = sizeof(Text.text);
  static constexpr ArgumentUse kUse = Text.text[0] == '[' ? ArgumentUse::Optional
                                      : kSize > 4 && Text.text[0] == '.' && Text.text[1] == '.' && Text.text[2] == '.'
                                          ? ArgumentUse::Rest
                                          : ArgumentUse::Required;
  static constexpr size_t kSkip = kUse == ArgumentUse::Optional ? 1 : kUse == ArgumentUse::Rest ? 3 : 0;
  static constexpr size_t kLength = kSize - 1 - kSkip - (kUse == ArgumentUse::Optional ? 1 : 0);
  static constexpr bool Valid() {
    if (kLength == 0 || (kUse == ArgumentUse::Optional && Text.text[kSize - 2] != ']')) return false;
    for (size_t i = 0; i < kLength; ++i) {
      if (Text.text[kSkip + i] == ',') return false;
    }
    return true;
  }
  static_assert(Valid(), "an argument name is not empty and has no comma; \"[name]\" and \"...name\" mark it");
  static constexpr FixedString<kSize> kName = [] {
    FixedString<kSize> name = Text;
    for (size_t i = 0; i < kSize; ++i) name.text[i] = i < kLength ? Text.text[kSkip + i] : '\0';
    return name;
  }();
};

// "GET_" or "SET_" followed by the variable's name.
template <FixedString Prefix, FixedString Name>
struct Joined {
  static constexpr auto Make() {
    char text[sizeof(Prefix.text) + sizeof(Name.text) - 1] = {};
    for (size_t i = 0; i + 1 < sizeof(Prefix.text); ++i) text[i] = Prefix.text[i];
    for (size_t i = 0; i < sizeof(Name.text); ++i) text[sizeof(Prefix.text) - 1 + i] = Name.text[i];
    return FixedString<sizeof(text)>(text);
  }
  static constexpr auto kValue = Make();
};

}  // namespace binding_detail

template <auto Body, FixedString Name, FixedString... ArgNames>
struct Binding {
  using Sig = binding_detail::Signature<decltype(Body)>;
  using Params = typename Sig::Params;
  static constexpr size_t kParamCount = std::tuple_size_v<Params>;
  template <size_t I>
  using Param = std::tuple_element_t<I, Params>;

  static constexpr bool kVariadic = std::is_same_v<Params, std::tuple<int32_t, const ztval*>>;
  static constexpr size_t kFirst = [] {
    if constexpr (kParamCount > 0) return binding_detail::kIsReceiver<Param<0>> ? size_t{1} : size_t{0};
    return size_t{0};
  }();
  static constexpr bool kRest = [] {
    if constexpr (kParamCount > kFirst) return std::is_same_v<Param<kParamCount - 1>, Rest>;
    return false;
  }();
  static constexpr size_t kDeclared = kParamCount - kFirst - (kRest ? 1 : 0);
  static constexpr const char* kArgNames[sizeof...(ArgNames) + 1] = {ArgNames.text..., nullptr};
  static constexpr size_t kNamed = sizeof...(ArgNames);

  // The names describe the builtin's arguments when the body declares none of its own.
  static constexpr bool kDescribed = kVariadic || (kDeclared == 0 && kNamed > 0);
  template <size_t I>
  static constexpr ArgumentUse kUseOf = [] {
    constexpr ArgumentUse kUses[] = {binding_detail::ArgumentText<ArgNames>::kUse..., ArgumentUse::Required};
    return kUses[I];
  }();
  static_assert(kDescribed || kNamed == kDeclared || (kRest && kNamed == kDeclared + 1),
                "one name per declared argument, and one more at most for the Rest words");
  static_assert(kDescribed || []<size_t... I>(std::index_sequence<I...>) {
    return ((kUseOf<I> == (I < kDeclared ? ArgumentUse::Required : ArgumentUse::Rest)) && ...);
  }(std::make_index_sequence<kNamed>{}), "a declared argument's name is plain (its type says whether it is "
                                         "optional), the Rest words' is \"...name\"");

  template <size_t I>
  static constexpr BuiltinArgument ArgumentAt() {
    constexpr const char* kNames[] = {binding_detail::ArgumentText<ArgNames>::kName.text..., nullptr};
    if constexpr (kDescribed) {
      return {kNames[I], kUseOf<I>};
    } else if constexpr (I < kDeclared) {
      return {kNames[I], binding_detail::kRequired<Param<kFirst + I>> ? ArgumentUse::Required
                                                                       : ArgumentUse::Optional};
    } else {
      return {kNames[kDeclared], ArgumentUse::Rest};
    }
  }
  static constexpr size_t kListed = kDescribed ? kNamed : kDeclared + (kRest ? 1 : 0);
  static constexpr std::array<BuiltinArgument, kListed> kArguments = []<size_t... I>(std::index_sequence<I...>) {
    return std::array<BuiltinArgument, kListed>{ArgumentAt<I>()...};
  }(std::make_index_sequence<kListed>{});
  // A variadic body's words are unknown until its names describe them.
  static constexpr bool kArgumentsKnown = !kVariadic || kNamed > 0;

  template <template <class> class Pred>
  static constexpr int32_t CountDeclared() {
    if constexpr (kVariadic) {
      return 0;
    } else {
      return []<size_t... I>(std::index_sequence<I...>) {
        return static_cast<int32_t>((0 + ... + (Pred<Param<kFirst + I>>::value ? 1 : 0)));
      }(std::make_index_sequence<kDeclared>{});
    }
  }
  template <class T> struct RequiredP : std::bool_constant<binding_detail::kRequired<T>> {};
  template <class T> struct InLengthP : std::bool_constant<binding_detail::kInLength<T>> {};
  template <class T> struct ConvertsP : std::bool_constant<binding_detail::kConverts<T>> {};
  template <class T> struct OwnErrorsP : std::bool_constant<binding_detail::kOwnErrors<T>> {};

  static constexpr int32_t kMinimum = CountDeclared<RequiredP>();
  static constexpr int32_t kLength = CountDeclared<InLengthP>();
  static constexpr bool kSelf = [] {
    if constexpr (kFirst == 1) return std::is_same_v<Param<0>, Self>;
    return false;
  }();
  static constexpr bool kNeedsFrame = !kVariadic && (CountDeclared<ConvertsP>() > 0 || kSelf);
  static constexpr bool kConvertsAfterFrame = CountDeclared<OwnErrorsP>() > 0;

  static ztval Entry(ztval self, ztval, int32_t argc, const ztval* argv) {
    if constexpr (kVariadic) {
      return Finish([&] { return Body(argc, argv); });
    } else {
      if constexpr (kMinimum > 0) {
        if (argc < kMinimum) RaiseArityError(Name.text, argc, kMinimum);
      }
      return Call(self, argc, argv, std::make_index_sequence<kParamCount>{});
    }
  }

 private:
  template <class Run>
  static ztval Finish(Run&& run) {
    if constexpr (std::is_void_v<typename Sig::Result>) {
      run();
      return kUndefinedValue;
    } else {
      return Box(run());
    }
  }

  template <size_t... I>
  static ztval Call(ztval self, [[maybe_unused]] int32_t argc, [[maybe_unused]] const ztval* argv,
                    std::index_sequence<I...>) {
    if constexpr (!kNeedsFrame && !kConvertsAfterFrame) {
      return Finish([&] { return Body(ConvertOne<I>(nullptr, self, argc, argv)...); });
    } else {
      // The braced lists convert left to right.
      std::optional<Params> converted;
      if constexpr (kNeedsFrame) {
        // Each conversion first names its argument for the error text.
        NativeCallFrame frame;
        EnterNativeCall(frame, false);
        try {
          converted.emplace(Params{ConvertOne<I>(&frame, self, argc, argv)...});
        } catch (const ZTScriptException&) {
          LeaveNativeCall(frame);
          RaiseArgumentError(Name.text, frame.argument_name);
        }
        LeaveNativeCall(frame);
      } else {
        converted.emplace(Params{ConvertOne<I>(nullptr, self, argc, argv)...});
      }
      (ConvertAfterFrame<I>(*converted, argv), ...);
      return Finish([&] { return Body(std::get<I>(*converted)...); });
    }
  }

  template <size_t I>
  static void ConvertAfterFrame([[maybe_unused]] Params& converted, [[maybe_unused]] const ztval* argv) {
    if constexpr (I >= kFirst && I - kFirst < kDeclared) {
      using T = Param<I>;
      if constexpr (binding_detail::kOwnErrors<T>) std::get<I>(converted) = ArgTo<T>::Convert(argv[I - kFirst]);
    }
  }

  template <size_t I>
  static Param<I> ConvertOne([[maybe_unused]] NativeCallFrame* frame, [[maybe_unused]] ztval self,
                             [[maybe_unused]] int32_t argc, [[maybe_unused]] const ztval* argv) {
    using T = Param<I>;
    if constexpr (I < kFirst) {
      if constexpr (std::is_same_v<T, This>) {
        return This{self};
      } else {
        frame->argument_name = "self";
        return Self{ValueToInstanceObject(self)};
      }
    } else if constexpr (I - kFirst == kDeclared) {
      constexpr int32_t n = static_cast<int32_t>(kDeclared);
      return argc > n ? Rest{argc - n, argv + n} : Rest{0, argv};
    } else {
      constexpr size_t index = I - kFirst;
      const bool present = static_cast<int32_t>(index) < argc;
      if constexpr (std::is_same_v<T, ArgOrUndefined>) {
        return ArgOrUndefined{present ? argv[index] : kUndefinedValue};
      } else if constexpr (binding_detail::IsOptional<T>::value) {
        if (!present) return T();
        if constexpr (binding_detail::kLeftOutWords<typename binding_detail::IsOptional<T>::Inner>) {
          if (ArgTo<typename binding_detail::IsOptional<T>::Inner>::LeftOut(argv[index])) return T();
        }
        if constexpr (binding_detail::kConverts<T>) frame->argument_name = kArgNames[index];
        return T(ArgTo<typename binding_detail::IsOptional<T>::Inner>::Convert(argv[index]));
      } else if constexpr (binding_detail::kOwnErrors<T>) {
        return T{};  // converted after the frame
      } else {
        if constexpr (binding_detail::kConverts<T>) frame->argument_name = kArgNames[index];
        return ArgTo<T>::Convert(argv[index]);
      }
    }
  }
};

template <auto Body, FixedString Name, FixedString... ArgNames>
constexpr Builtin Bind() {
  using B = Binding<Body, Name, ArgNames...>;
  Builtin b(Name.text, &B::Entry, B::kLength, BuiltinKind::Function);
  b.arguments = B::kArguments;
  b.arguments_known = B::kArgumentsKnown;
  return b;
}

// A builtin variable: the getter takes the receiver only; the setter takes it and the value. Names says
// how the two bindings are named in error texts (PrefixedNames unless the family keeps its own).
template <auto Getter, auto Setter, FixedString Name, class Names = PrefixedNames>
constexpr Builtin BindAccessor() {
  NativeRoutine getter = nullptr;  // a setter-only row: reads give undefined
  if constexpr (!std::is_same_v<decltype(Getter), std::nullptr_t>) {
    getter = &Binding<Getter, binding_detail::Joined<Names::kGetter, Name>::kValue>::Entry;
  }
  Builtin b(Name.text, getter, 0, BuiltinKind::Accessor);
  if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
    b.setter = &Binding<Setter, binding_detail::Joined<Names::kSetter, Name>::kValue, Names::kValue>::Entry;
  }
  return b;
}

// An indexed builtin variable. The getter takes the receiver and the element index, argument 0 read with
// ValueToInt32 outside any native-call frame, so that its errors (an index out of range) pass through
// unchanged; the setter takes the receiver, the index ("index") and the value (named as Names says).
template <auto Getter, FixedString Name>
struct IndexedGetterBinding {
  using Params = typename binding_detail::Signature<decltype(Getter)>::Params;
  static_assert(std::tuple_size_v<Params> == 2 && std::is_same_v<std::tuple_element_t<1, Params>, int32_t>,
                "an indexed getter takes the receiver and the index");
  using Receiver = std::tuple_element_t<0, Params>;

  static ztval Entry(ztval self, ztval, int32_t argc, const ztval* argv) {
    const int32_t index = ValueToInt32(argc > 0 ? argv[0] : kUndefinedValue);
    if constexpr (std::is_same_v<Receiver, Self>) {
      return Box(Getter(Self{ValueToInstanceObject(self)}, index));
    } else {
      return Box(Getter(This{self}, index));
    }
  }
};

template <auto Getter, auto Setter, FixedString Name, class Names = PrefixedNames>
constexpr Builtin BindIndexedAccessor() {
  Builtin b(Name.text, &IndexedGetterBinding<Getter, binding_detail::Joined<Names::kGetter, Name>::kValue>::Entry,
            0, BuiltinKind::IndexedAccessor);
  if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
    b.setter =
        &Binding<Setter, binding_detail::Joined<Names::kSetter, Name>::kValue, "index", Names::kValue>::Entry;
  }
  return b;
}

// A data property: the maker (no arguments) gives the value when the row is registered.
template <auto Maker>
struct ConstantBinding {
  static_assert(std::is_same_v<decltype(Maker()), ztval>, "a constant's maker answers a value word");
  static ztval Entry(ztval, ztval, int32_t, const ztval*) { return Maker(); }
};

template <auto Maker, FixedString Name>
constexpr Builtin BindConstant() {
  return Builtin(Name.text, &ConstantBinding<Maker>::Entry, 0, BuiltinKind::Constant);
}

// ---- Holders for rows (`.On(...)`): an object of the realm record, or the object a global property holds.
QXObjectBase* RealmMember(QXObjectBase* VMRealm::*member);
QXObjectBase* GlobalObjectNamed(const char* name);
template <QXObjectBase* VMRealm::*Member>
QXObjectBase* RealmObject() {
  return RealmMember(Member);
}
template <FixedString Name>
QXObjectBase* GlobalNamed() {
  return GlobalObjectNamed(Name.text);
}

}  // namespace zt
