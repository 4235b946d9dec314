// Fuzzes the flexpanel builtins as scripts call them: a node description (JSON text) builds a tree, then a
// run of calls links, styles, lays out, reads back and deletes nodes, with edges, gutters, enumerations,
// units and reals of any value and handles that may be stale or forged. Every refusal must be a script
// error: no sanitizer report, no Yoga assertion (which throws std::logic_error out of the fuzzer), no leak.
//
//   build/fuzz/tests/uilayer/flexpanel_fuzz -max_total_time=300 /tmp/flexpanel_corpus tests/uilayer/data/flexpanel_corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "script/vm.h"
#include "uilayer/flex_panel.h"
#include "uilayer/uilayer.h"
#include "uilayer/uilayer_world.h"

namespace {

zt::RuntimeScope* runtime = nullptr;

// How a call's arguments are drawn: n a node, s a description (JSON text), i a small integer around the
// enumerations' ranges, f any real, b a bool.
struct Op {
  const char* name;
  const char* shape;
};
constexpr Op kOps[] = {
    {"flexpanel_create_node", "s"}, {"flexpanel_delete_node", "nb"}, {"flexpanel_node_insert_child", "nni"},
    {"flexpanel_node_remove_child", "nn"}, {"flexpanel_node_remove_all_children", "n"},
    {"flexpanel_node_get_child", "ni"}, {"flexpanel_node_get_child_hash", "ni"}, {"flexpanel_node_get_parent", "n"},
    {"flexpanel_node_get_struct", "n"}, {"flexpanel_calculate_layout", "nffib"},
    {"flexpanel_node_layout_get_position", "nb"}, {"flexpanel_set_rounding_scale", "f"},
    {"flexpanel_node_style_set_align_content", "ni"}, {"flexpanel_node_style_set_align_items", "ni"},
    {"flexpanel_node_style_set_align_self", "ni"}, {"flexpanel_node_style_set_aspect_ratio", "nf"},
    {"flexpanel_node_style_set_display", "ni"}, {"flexpanel_node_style_set_flex", "nf"},
    {"flexpanel_node_style_set_flex_grow", "nf"}, {"flexpanel_node_style_set_flex_shrink", "nf"},
    {"flexpanel_node_style_set_flex_basis", "nfi"}, {"flexpanel_node_style_set_flex_direction", "ni"},
    {"flexpanel_node_style_set_flex_wrap", "ni"}, {"flexpanel_node_style_set_gap", "nif"},
    {"flexpanel_node_style_set_position", "nifi"}, {"flexpanel_node_style_set_justify_content", "ni"},
    {"flexpanel_node_style_set_direction", "ni"}, {"flexpanel_node_style_set_margin", "nif"},
    {"flexpanel_node_style_set_padding", "nif"}, {"flexpanel_node_style_set_border", "nif"},
    {"flexpanel_node_style_set_position_type", "ni"}, {"flexpanel_node_style_set_min_width", "nfi"},
    {"flexpanel_node_style_set_max_height", "nfi"}, {"flexpanel_node_style_set_width", "nfi"},
    {"flexpanel_node_style_set_height", "nfi"}, {"flexpanel_node_style_get_gap", "ni"},
    {"flexpanel_node_style_get_margin", "ni"}, {"flexpanel_node_style_get_border", "ni"},
    {"flexpanel_node_style_get_width", "n"},
};

zt::ztval Call(const char* name, std::vector<zt::ztval>& args) {
  const zt::ztval function = zt::GetGlobalObject()->Get(zt::InternName(name));
  try {
    return zt::JS_Call(zt::MakeObjectValue(zt::GetGlobalObject()), function, static_cast<int32_t>(args.size()),
                       args.data());
  } catch (const zt::ZTScriptException&) {
    return zt::kUndefinedValue;  // a refusal
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  zt::InitScriptVM(1, false, 1);  // no collector thread: nothing to wait for between inputs
  zt::MakeUILayerWorld();
  zt::RegisterBuiltinFamily(zt::kFlexPanelFamily);
  zt::log::GetDefaultLogger()->set_threshold(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<zt::ztval> nodes;
  auto node = [&]() -> zt::ztval {
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (pick >= 250) {  // a forged handle, a number, or a handle past the table
      return pick == 250 ? zt::MakeRealValue(pick)
                         : zt::MakeResourceRefValue(zt::uilayer::GetFlexPanelNodeTag(), in.ConsumeIntegral<uint32_t>());
    }
    return nodes.empty() ? zt::kUndefinedValue : nodes[pick % nodes.size()];
  };
  auto keep = [&](zt::ztval v) {
    if (zt::uilayer::ResolveFlexNode(v) != nullptr) nodes.push_back(v);
  };
  std::vector<zt::ztval> args;
  args.push_back(zt::MakeStringValue(zt::QXString::FromStdString(in.ConsumeRandomLengthString(1024))));
  keep(Call("flexpanel_create_node", args));
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    const Op& op = kOps[in.ConsumeIntegralInRange<size_t>(0, std::size(kOps) - 1)];
    args.clear();
    for (const char* c = op.shape; *c != 0; ++c) {
      switch (*c) {
        case 'n': args.push_back(node()); break;
        case 's':
          args.push_back(zt::MakeStringValue(zt::QXString::FromStdString(in.ConsumeRandomLengthString(256))));
          break;
        case 'i': args.push_back(zt::MakeInt32Value(in.ConsumeIntegralInRange<int32_t>(-2, 12))); break;
        case 'f': args.push_back(zt::MakeRealValue(in.ConsumeFloatingPoint<double>())); break;
        default: args.push_back(zt::MakeBoolValue(in.ConsumeBool())); break;
      }
    }
    const zt::ztval result = Call(op.name, args);
    keep(result);
    // A struct read back is a description too.
    if (zt::ValueAsObject(result) != nullptr && std::string_view(op.name) == "flexpanel_node_get_struct") {
      zt::ScopedValueRoot root(result);
      std::vector<zt::ztval> again{result};
      keep(Call("flexpanel_create_node", again));
    }
  }
  // Every tree goes, whatever shape the calls left it in.
  for (auto& context : zt::GetUILayerWorld().nodes) {
    if (context != nullptr && YGNodeGetOwner(context->node) == nullptr) {
      zt::uilayer::FreeFlexNodeAndOwner(context.get(), true);
    }
  }
  YGConfigSetPointScaleFactor(zt::GetUILayerWorld().config, 1.0f);
  static uint32_t runs = 0;
  if (++runs % 256 == 0) zt::GCHeap::current()->CollectFull();
  return 0;
}
