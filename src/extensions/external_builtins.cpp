// external_define, external_call and external_free: the table of definitions of native functions, the
// argument rules and the calling shapes.
//
// A definition's handle is its position in the table. Slots emptied by external_free stay empty, so a
// handle never names another definition later.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "script/binding.h"
#include "script/registry.h"
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extensions.h"
#include "extensions/external_builtins.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

constexpr int32_t kRealType = 0;     // ty_real
constexpr int32_t kStringType = 1;   // ty_string
constexpr size_t kMaxArguments = 16;
constexpr size_t kMaxMixedArguments = 4;  // beyond this, every argument is a double

std::vector<std::unique_ptr<ExternalFunctionRecord>>& ExternalFunctionTable() {
  return GetShellWorld().external_functions;
}

// ---- Calling shapes
//
// One template makes every shape: the parameter count, a mask whose bit i says that parameter i is a text
// pointer (else a double), and the result type. Up to four parameters every mask has its shape (62 in
// all); from five to sixteen only mask 0.

union NativeArgument {
  double real;
  const char* text;
};
using ShapeCall = ztval (*)(void* entry, const NativeArgument* arguments);

template <bool Text>
using ParameterType = std::conditional_t<Text, const char*, double>;

template <class T>
T Take(const NativeArgument& argument) {
  if constexpr (std::is_same_v<T, double>) {
    return argument.real;
  } else {
    return argument.text;
  }
}

// The library keeps its text; a null pointer reads as the empty text.
inline ztval BoxResult(double value) { return MakeRealValue(value); }
inline ztval BoxResult(const char* text) { return MakeStringValue(QXString::FromCString(text)); }

template <class Result, size_t Count, unsigned Mask>
ztval CallShape(void* entry, const NativeArgument* arguments) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    using Function = Result (*)(ParameterType<((Mask >> I) & 1) != 0>...);
    return BoxResult(
        reinterpret_cast<Function>(entry)(Take<ParameterType<((Mask >> I) & 1) != 0>>(arguments[I])...));
  }(std::make_index_sequence<Count>{});
}

template <class Result, size_t Count>
constexpr std::array<ShapeCall, 1u << kMaxMixedArguments> MixedShapes() {
  std::array<ShapeCall, 1u << kMaxMixedArguments> shapes{};
  [&]<unsigned... M>(std::integer_sequence<unsigned, M...>) {
    ((shapes[M] = &CallShape<Result, Count, M>), ...);
  }(std::make_integer_sequence<unsigned, 1u << Count>{});
  return shapes;
}

template <class Result>
constexpr auto MixedShapeTable() {
  return [&]<size_t... C>(std::index_sequence<C...>) {
    return std::array<std::array<ShapeCall, 1u << kMaxMixedArguments>, kMaxMixedArguments + 1>{
        MixedShapes<Result, C>()...};
  }(std::make_index_sequence<kMaxMixedArguments + 1>{});
}

template <class Result>
constexpr auto RealShapeTable() {
  return [&]<size_t... C>(std::index_sequence<C...>) {
    return std::array<ShapeCall, kMaxArguments + 1>{&CallShape<Result, C, 0>...};
  }(std::make_index_sequence<kMaxArguments + 1>{});
}

// [text result][parameter count][mask], and [text result][parameter count] for all-double shapes. The types
// are spelt out: GCC places an array whose type is deduced in writable data.
constexpr std::array<decltype(MixedShapeTable<double>()), 2> kMixedShapes = {MixedShapeTable<double>(),
                                                                            MixedShapeTable<const char*>()};
constexpr std::array<decltype(RealShapeTable<double>()), 2> kRealShapes = {RealShapeTable<double>(),
                                                                          RealShapeTable<const char*>()};

ShapeCall FindShape(bool text_result, size_t count, unsigned mask) {
  if (count <= kMaxMixedArguments) return kMixedShapes[text_result][count][mask];
  return mask == 0 ? kRealShapes[text_result][count] : nullptr;
}

// The path a library is looked for at first: the short name inside the bundle folder. The name is joined as
// text, so a name that looks absolute stays inside the folder, and it holds no "..", having ended at its
// first "."; the patterns are then tried in the same folder. A path with a folder in it keeps the dynamic
// linker from searching the system's folders.
std::string BundlePathFor(std::string_view short_name) {
  const FileSource* bundle = GetFileSource(kBundleSource);
  std::string path = bundle == nullptr || bundle->root().empty() ? std::string(".") : bundle->root().string();
  path += '/';
  path += short_name;
  return path;
}

const ExternalFunctionRecord* FindRecord(int32_t handle) {
  const auto& table = ExternalFunctionTable();
  if (handle < 0 || static_cast<size_t>(handle) >= table.size()) return nullptr;
  return table[static_cast<size_t>(handle)].get();
}

}  // namespace

int32_t external_define(std::string_view dllName, std::string_view funcName, int32_t callType, int32_t resultType,
                        int32_t, Rest types) {
  if (static_cast<size_t>(types.count) > kMaxArguments) RaiseError("DLL functions can have at most 16 arguments");
  std::vector<int32_t> argument_types;
  for (int32_t i = 0; i < types.count; ++i) argument_types.push_back(ValueToInt32(types[i]));
  if (argument_types.size() > kMaxMixedArguments) {
    for (const int32_t type : argument_types) {
      if (type != kRealType) RaiseError("DLL functions with more than 4 arguments cannot have string arguments");
    }
  }

  // A NUL would cut the name where the loader reads it: such a name names no library or function.
  if (dllName.find('\0') != std::string_view::npos || funcName.find('\0') != std::string_view::npos) return -1;
  const std::string_view short_name = dllName.substr(0, dllName.find('.'));
  ExternalLibraryTables& tables = GetExternalLibraryTables();
  if (tables.LoadExternalLibrary(short_name, BundlePathFor(short_name)) == nullptr) return -1;
  if (tables.FindExternalFunction(short_name, funcName) == nullptr) return -1;

  auto& table = ExternalFunctionTable();
  table.push_back(std::make_unique<ExternalFunctionRecord>(ExternalFunctionRecord{
      std::string(dllName), std::string(funcName), tables.GetExternalFunctionIndex(short_name, funcName), callType,
      resultType, std::move(argument_types)}));
  return static_cast<int32_t>(table.size() - 1);
}

// The definition's argument count is checked before anything is converted, and every argument is converted
// to its declared type before the call: a conversion error leaves the function uncalled.
ztval external_call(int32_t handleDef, Rest args) {
  const ExternalFunctionRecord* record = FindRecord(handleDef);
  if (record == nullptr) return MakeInt32Value(-1);
  void* entry = GetExternalLibraryTables().GetExternalFunctionPointer(record->function_index);
  const size_t count = record->argument_types.size();
  if (entry == nullptr || static_cast<size_t>(args.count) != count) return MakeInt32Value(-1);

  std::array<NativeArgument, kMaxArguments> arguments{};
  std::vector<std::string> texts;  // alive until the call returns
  texts.reserve(count);
  unsigned mask = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t type = record->argument_types[i];
    if (type != kRealType) mask |= 1u << i;
    if (type == kRealType) {
      arguments[i].real = ValueToReal(args[static_cast<int32_t>(i)]);
    } else if (type == kStringType) {
      texts.emplace_back(ValueToString(args[static_cast<int32_t>(i)])->view());
      arguments[i].text = texts.back().c_str();
    } else {
      arguments[i].text = "";  // a position of an unknown type is text by its shape, passed empty
    }
  }
  const ShapeCall shape = FindShape(record->result_type != kRealType, count, mask);
  if (shape == nullptr) return MakeRealValue(-1);
  return shape(entry, arguments.data());
}

void external_free(std::string_view dllName) {
  for (std::unique_ptr<ExternalFunctionRecord>& record : ExternalFunctionTable()) {
    if (record != nullptr && record->library_name == dllName) record.reset();
  }
}

namespace {

constexpr Builtin kExternalBuiltins[] = {
    Bind<external_define, "external_define", "dllName", "funcName", "callType", "resultType", "numArgs", "...argTypes">(),
    Bind<external_call, "external_call", "handleDef", "...args">(),
    Bind<external_free, "external_free", "dllName">(),
};

}  // namespace

extern const BuiltinFamily kExternalFamily = {"External functions", FunctionLanguage::Script, nullptr,
                                              kExternalBuiltins};

}  // namespace zt
