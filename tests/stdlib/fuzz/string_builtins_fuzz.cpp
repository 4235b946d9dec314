// Calls the string family's builtins, as scripts call them, with fuzzed arguments: texts of raw bytes (bad
// UTF-8, sequences cut short, inner zero bytes), integers and edge reals, arrays of texts and a callable.
// The first byte picks the builtin, the second the argument count (up to two more than the longest row, so
// arity errors and ignored extras are reached too). A script error is an expected end; a sanitizer report,
// another exception or a result that is not the kind the builtin returns is a crash.
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build/fuzz --target string_builtins_fuzz
//   mkdir -p /tmp/string_corpus && build/fuzz/tests/stdlib/string_builtins_fuzz -max_total_time=600
//         -print_final_stats=1 /tmp/string_corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/ztval.h"
#include "script/registry.h"
#include "script/vm.h"
#include "stdlib/stdlib.h"

namespace {

using zt::ztval;

// Registration order; each entry's result kind: 'n' number, 's' string, 'b' bool, 'a' array, 'u' undefined.
constexpr struct {
  const char* name;
  char result;
} kBuiltins[] = {
    {"string_length", 'n'},        {"string_pos", 'n'},           {"string_pos_ext", 'n'},
    {"string_last_pos", 'n'},      {"string_last_pos_ext", 'n'},  {"string_copy", 's'},
    {"string_char_at", 's'},       {"string_ord_at", 'n'},        {"string_byte_length", 'n'},
    {"string_byte_at", 'n'},       {"string_set_byte_at", 's'},   {"string_delete", 's'},
    {"string_insert", 's'},        {"string_lower", 's'},         {"string_upper", 's'},
    {"string_repeat", 's'},        {"string_letters", 's'},       {"string_digits", 's'},
    {"string_lettersdigits", 's'}, {"string_replace", 's'},       {"string_replace_all", 's'},
    {"string_count", 'n'},         {"string_hash_to_newline", 's'}, {"ord", 'n'},
    {"chr", 's'},                  {"string_format", 's'},        {"ansi_char", 's'},
    {"string_trim_start", 's'},    {"string_trim_end", 's'},      {"string_trim", 's'},
    {"string_starts_with", 'b'},   {"string_ends_with", 'b'},     {"string_split", 'a'},
    {"string_split_ext", 'a'},     {"string_join", 's'},          {"string_join_ext", 's'},
    {"string_concat", 's'},        {"string_concat_ext", 's'},    {"string_foreach", 'u'},
};
constexpr size_t kBuiltinCount = sizeof(kBuiltins) / sizeof(kBuiltins[0]);
static_assert(kBuiltinCount == 39);

zt::RuntimeScope* runtime = nullptr;

void Check(bool condition) {
  if (!condition) std::abort();
}

ztval GlobalFunction(const char* name) { return zt::GetGlobalObject()->GetOwnValue(zt::InternName(name)); }

ztval Text(FuzzedDataProvider& in) { return zt::MakeStringValueFromStdString(in.ConsumeRandomLengthString(64)); }

ztval Argument(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
    case 1: return Text(in);
    case 2: return zt::MakeRealValue(in.ConsumeIntegralInRange<int32_t>(-8, 300));
    case 3: return zt::MakeRealValue(in.ConsumeIntegral<int32_t>());
    case 4: return zt::MakeRealValue(in.ConsumeFloatingPoint<double>());
    case 5: {
      std::vector<ztval> texts(in.ConsumeIntegralInRange<size_t>(0, 4));
      for (ztval& t : texts) t = Text(in);
      return zt::NewZTLArrayFromVector(texts)->ToValue();
    }
    case 6: return GlobalFunction("string_length");
    default: {
      static constexpr ztval kOthers[] = {zt::kUndefinedValue, zt::kNullValue, zt::kUnsetValue};
      return kOthers[in.ConsumeIntegralInRange<size_t>(0, 2)];
    }
  }
}

bool ResultHasKind(ztval v, char kind) {
  switch (kind) {
    case 'n': return zt::IsNumberValue(v);
    case 's': return zt::Kind(v) == zt::ValueKind::String;
    case 'b': return zt::Kind(v) == zt::ValueKind::Bool;
    case 'a': return zt::ValueAsArray(v) != nullptr;
    default: return zt::Kind(v) == zt::ValueKind::Undefined;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(0, false, 1);
  zt::RegisterBuiltinFamily(zt::kArrayFamily);
  zt::RegisterBuiltinFamily(zt::kStringFamily);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto& builtin = kBuiltins[in.ConsumeIntegral<uint8_t>() % kBuiltinCount];
  std::vector<ztval> args(in.ConsumeIntegralInRange<size_t>(0, 6));
  for (ztval& arg : args) arg = Argument(in);
  try {
    const ztval result = zt::JS_Call(zt::MakeObjectValue(zt::GetGlobalObject()), GlobalFunction(builtin.name),
                                     static_cast<int32_t>(args.size()), args.data());
    Check(ResultHasKind(result, builtin.result));
  } catch (const zt::ZTScriptException&) {
    // Arity, argument and range errors, and the set-byte index error.
  }
  static int runs = 0;
  if (++runs % 256 == 0) zt::GCHeap::current()->CollectFull();
  return 0;
}
