// The one shape of every builtin binding. A builtin's body is a plain typed function; Bind<> generates
// its native entry from the body's signature: the arity check, a native-call frame that remembers which
// argument is being converted, one converter per parameter type (ArgTo<T>), and the boxing of the result.
//
//   double point_distance(double x1, double y1, double x2, double y2);
//   constexpr Builtin kMathBuiltins[] = { Bind<point_distance, "point_distance", "x1", "y1", "x2", "y2">(), ... };
//
// Parameter types: double, float, int32_t, uint32_t, int64_t, bool, QXString*, std::string_view,
// QXObjectBase* (instances and structs), ztval (unconverted). std::optional<T> marks an optional
// argument. A first parameter of type Self receives the calling instance. A body taking
// (int32_t argc, const ztval* argv) is variadic and receives the words unconverted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

// A builtin as its family's table lists it.
struct Builtin {
  const char* name;
  NativeRoutine entry;
  int32_t minimum_args;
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
template <> struct ArgTo<ztval> { static ztval Convert(ztval v) { return v; } };

// The calling instance, converted from the self word.
struct Self {
  QXObjectBase* object;
};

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

// A string literal usable as a template argument.
template <size_t N>
struct FixedString {
  char text[N];
  constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, text); }
};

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

// Converts parameter I (counting the script-visible arguments only) into its slot.
template <class T>
auto ConvertArg(int32_t argc, const ztval* argv, size_t index) {
  if constexpr (IsOptional<T>::value) {
    using Inner = typename IsOptional<T>::Inner;
    return static_cast<int32_t>(index) < argc ? T(ArgTo<Inner>::Convert(argv[index])) : T();
  } else {
    return ArgTo<T>::Convert(argv[index]);
  }
}

template <class Params>
constexpr bool TakesSelf() {
  if constexpr (std::tuple_size_v<Params> == 0) {
    return false;
  } else {
    return std::is_same_v<std::tuple_element_t<0, Params>, Self>;
  }
}
template <class Params>
constexpr bool kTakesSelf = TakesSelf<Params>();

template <class Params>
constexpr bool kVariadic = std::is_same_v<Params, std::tuple<int32_t, const ztval*>>;

}  // namespace binding_detail

template <auto Body, FixedString Name, FixedString... ArgNames>
struct Binding {
  using Sig = binding_detail::Signature<decltype(Body)>;
  using AllParams = typename Sig::Params;
  static constexpr bool kSelf = binding_detail::kTakesSelf<AllParams>;
  static constexpr bool kVariadic = binding_detail::kVariadic<AllParams>;
  static constexpr size_t kFirstArg = kSelf ? 1 : 0;
  static constexpr size_t kArgCount = std::tuple_size_v<AllParams> - kFirstArg;
  static constexpr const char* kArgNames[sizeof...(ArgNames) + 1] = {ArgNames.text..., nullptr};

  static_assert(kVariadic || sizeof...(ArgNames) == kArgCount, "one name per script-visible argument");

  static constexpr int32_t Minimum() {
    if constexpr (kVariadic) {
      return 0;
    } else {
      return []<size_t... I>(std::index_sequence<I...>) {
        return static_cast<int32_t>(
            (0 + ... + (binding_detail::IsOptional<std::tuple_element_t<kFirstArg + I, AllParams>>::value ? 0 : 1)));
      }(std::make_index_sequence<kArgCount>{});
    }
  }

  static ztval Entry(ztval self, ztval, int32_t argc, const ztval* argv) {
    if constexpr (kVariadic) {
      return Finish([&] { return Body(argc, argv); });
    } else {
      if (argc < Minimum()) RaiseArityError(Name.text, argc, Minimum());
      return Convert(self, argc, argv, std::make_index_sequence<kArgCount>{});
    }
  }

 private:
  template <class Call>
  static ztval Finish(Call&& call) {
    if constexpr (std::is_void_v<typename Sig::Result>) {
      call();
      return kUndefinedValue;
    } else {
      return Box(call());
    }
  }

  template <size_t... I>
  static ztval Convert(ztval self, [[maybe_unused]] int32_t argc, [[maybe_unused]] const ztval* argv,
                       std::index_sequence<I...>) {
    NativeCallFrame frame;
    EnterNativeCall(frame, false);
    // Each conversion first names its argument for the error text; the braced list converts left to right.
    using Args = std::tuple<std::tuple_element_t<kFirstArg + I, AllParams>...>;
    std::optional<Args> converted;
    Self self_object{nullptr};
    try {
      if constexpr (kSelf) {
        frame.argument_name = "self";
        self_object.object = ValueToInstanceObject(self);
      }
      converted.emplace(Args{ConvertOne<I>(frame, argc, argv)...});
    } catch (const ZTScriptException&) {
      LeaveNativeCall(frame);
      RaiseArgumentError(Name.text, frame.argument_name);
    }
    LeaveNativeCall(frame);
    return Finish([&] {
      if constexpr (kSelf) {
        return Body(self_object, std::get<I>(*converted)...);
      } else {
        return Body(std::get<I>(*converted)...);
      }
    });
  }

  template <size_t I>
  static auto ConvertOne(NativeCallFrame& frame, int32_t argc, const ztval* argv) {
    frame.argument_name = kArgNames[I];
    return binding_detail::ConvertArg<std::tuple_element_t<kFirstArg + I, AllParams>>(argc, argv, I);
  }
};

template <auto Body, FixedString Name, FixedString... ArgNames>
constexpr Builtin Bind() {
  using B = Binding<Body, Name, ArgNames...>;
  return Builtin{Name.text, &B::Entry, B::Minimum()};
}

}  // namespace zt
