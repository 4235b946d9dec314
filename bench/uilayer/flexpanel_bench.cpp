// 10,001 script flex nodes (a wrapping row of 100 columns of 99 sized leaves, each with a margin and a
// percent padding) built from one JSON description, laid out and read back, every node's box through
// flexpanel_node_layout_get_position after a walk with flexpanel_node_get_child, then deleted: each step a
// builtin call as a script makes it. The peer is node/flexpanel.mjs doing the same with yoga-layout@3.2.1
// (compare_flexpanel.sh runs both).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "script/vm.h"
#include "uilayer/uilayer.h"

namespace zt {
namespace {

constexpr int kColumns = 100;
constexpr int kLeaves = 99;

// The description both sides build; node/flexpanel.mjs writes the same text.
std::string Description() {
  std::string leaf = R"({"width": 12, "height": 8, "marginLeft": 1, "paddingTop": "10%"})";
  std::string column = R"({"flexDirection": "column", "alignItems": "flex-start", "padding": 2, "nodes": [)";
  for (int i = 0; i < kLeaves; ++i) column += (i ? ", " : "") + leaf;
  column += "]}";
  std::string root = R"({"name": "root", "flexDirection": "row", "flexWrap": "wrap", "gap": 3, "nodes": [)";
  for (int i = 0; i < kColumns; ++i) root += (i ? ", " : "") + column;
  return root + "]}";
}

ztval Call(const char* name, std::vector<ztval> args) {
  const ztval function = GetGlobalObject()->Get(InternName(name));
  return JS_Call(MakeObjectValue(GetGlobalObject()), function, static_cast<int32_t>(args.size()), args.data());
}

// Reads every node's box; answers the sum of their tops (both sides print it).
double ReadBoxes(ztval node, KeyId top) {
  double sum = ValueToReal(ValueAsObject(Call("flexpanel_node_layout_get_position", {node}))->GetOwnValue(top));
  const int32_t count = ValueToInt32(Call("flexpanel_node_get_num_children", {node}));
  for (int32_t i = 0; i < count; ++i) sum += ReadBoxes(Call("flexpanel_node_get_child", {node, MakeInt32Value(i)}), top);
  return sum;
}

void BM_FlexpanelTenThousandNodes(benchmark::State& state) {
  RuntimeScope scope;
  InitScriptVM(1, false, 1);
  MakeUILayerWorld();
  RegisterBuiltinFamily(kFlexPanelFamily);
  const std::string text = Description();
  const KeyId top = InternName("top");
  double tops = 0;
  for (auto _ : state) {
    const ztval description = MakeStringValue(QXString::FromStdString(std::string(text)));
    const ztval root = Call("flexpanel_create_node", {description});
    Call("flexpanel_calculate_layout", {root, MakeRealValue(1000)});
    tops = ReadBoxes(root, top);
    Call("flexpanel_delete_node", {root, MakeBoolValue(true)});
  }
  state.counters["nodes"] = 1 + kColumns * (1 + kLeaves);
  state.counters["sum_of_tops"] = tops;
  ShutdownScriptVM(true);
}
BENCHMARK(BM_FlexpanelTenThousandNodes)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace zt
