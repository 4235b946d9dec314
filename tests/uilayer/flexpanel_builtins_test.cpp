// The flexpanel builtins as a script calls them: element structs read and written back, nodes linked,
// searched and deleted (UI layer roots guarded), descriptions and their structs, the style builtins' range
// checks, and layout results with measure functions and the rounding scale.
#include <cmath>
#include <string>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "ecmascript/ecmascript.h"
#include "stdlib/json.h"
#include "support/builtin_calls.h"
#include "support/text_pattern.h"
#include "uilayer/flex_panel.h"
#include "uilayer_test_support.h"

namespace zt {
namespace {

using testing::CallBuiltinOrFail;
using testing::ExpectThrow;
using testing::ThrownBy;
using testing_support::UILayerTest;

ztval N(double v) { return MakeRealValue(v); }
ztval I(int32_t v) { return MakeInt32Value(v); }
ztval S(const std::string& text) { return MakeStringValue(QXString::FromStdString(std::string(text))); }
// The argument list may be left out: Call("flexpanel_create_node") passes no argument at all, a
// separate case from passing one undefined, and both are tested below.
ztval Call(const char* name, std::vector<ztval> args = {}) { return CallBuiltinOrFail(name, std::move(args)); }

// The JSON text of a value, whole reals written without their ".0" as node writes them.
std::string Json(ztval v) {
  const std::string text = ValueToString(F_JsonStringify(nullptr, v, false, std::nullopt))->text();
  // The match needs a digit before ".0" and a comma or closing bracket after it, and "$1$2" puts
  // both back. So {"width":40.0} becomes {"width":40}, while 12.05 stays as it is and a bare
  // top-level 3.0 keeps its ending because nothing follows it.
  static const testing::TextPattern kWholeReal(R"((\d)\.0([,}\]]))");
  return kWholeReal.ReplaceAll(text, "$1$2");
}
// The object pointer is used unchecked, so the value must hold a real object, not the object word
// without one that flexpanel_node_get_data can return.
double Real(ztval object, const char* key) { return ValueToReal(ValueAsObject(object)->GetOwnValue(InternName(key))); }

// What the measure function saw and answers: a native function standing in for a script's.
struct MeasureProbe {
  // Counts up over a whole test and is not reset between layouts, so tests compare it with an
  // earlier reading.
  int calls = 0;
  float last_height = 0;
  // Parsed afresh on each call, so a test can change the answer between two layouts without
  // setting the measure function again.
  std::string answer_json = "{}";
  ztval delete_during = kUndefinedValue;  // a node the function tries to delete, if any
  // Stays empty both when no delete was tried and when the delete went through without an error;
  // only a refused delete fills it.
  std::optional<std::string> delete_error;
};
// ProbeMeasure is passed as a plain function pointer and cannot carry a fixture with it, so it
// finds its probe here. The pointer is not checked there: it is set from SetUp to TearDown, and
// the function must not run outside that span.
MeasureProbe* g_probe = nullptr;

ztval ProbeMeasure(ztval, ztval, int32_t argc, const ztval* argv) {
  ++g_probe->calls;
  g_probe->last_height = argc > 2 ? static_cast<float>(ValueToReal(argv[2])) : 0;
  if (!Is(g_probe->delete_during, ValueKind::Undefined)) {
    // The error is caught and kept as text here instead of passing up through the running layout,
    // so the layout can finish and the test can look at the message afterwards.
    g_probe->delete_error = ThrownBy("flexpanel_delete_node", {g_probe->delete_during});
  }
  return ParseJsonText(QXString::FromStdString(std::string(g_probe->answer_json)), JsonToValue, nullptr);
}

class FlexPanelTest : public UILayerTest {
 protected:
  void SetUp() override {
    UILayerTest::SetUp();
    RegisterBuiltinFamily(kFlexPanelFamily);
    g_probe = &probe_;
  }
  // The order matters: the free-standing trees are freed while the world and the VM still exist,
  // the probe pointer is cleared once no node is left to measure, and the base fixture is torn
  // down last.
  void TearDown() override {
    // The scale lives in the world's config, not in the fixture, so a test that sets it to 0 would
    // otherwise change the rounding in tests that run after it.
    YGConfigSetPointScaleFactor(GetUILayerWorld().config, 1.0f);
    // The script trees outside UI layers go with the VM that holds their data and measure functions.
    for (auto& context : GetUILayerWorld().nodes) {
      // Empty slots are passed over, and so is a node that still has a parent: only the top of a
      // tree is freed here, and its descendants go with it.
      if (context == nullptr || YGNodeGetOwner(context->node) != nullptr) continue;
      // Layer roots are left alone here, as the layer owns them and not the script.
      if (context->owner != nullptr && context->owner->is_layer_root()) continue;
      uilayer::FreeFlexNodeAndOwner(context.get(), true);
    }
    g_probe = nullptr;
    UILayerTest::TearDown();
  }
  static ztval Create(const std::string& json) { return Call("flexpanel_create_node", {S(json)}); }
  static std::string StructOf(ztval node) { return Json(Call("flexpanel_node_get_struct", {node})); }
  // Each call makes a new function object, but they all report to the same probe_.
  ztval Probe() { return MakeObjectValue(make_native_function(&ProbeMeasure, 4, "probe")); }

  // GoogleTest builds a new fixture for each test, so the count starts at 0 and the answer at "{}"
  // every time.
  MeasureProbe probe_;
};

// ---- Element structs

TEST_F(FlexPanelTest, ElementStructsReadTheirDefaultsAndWriteBackWhatTheyRead) {
  // Each element gives only a few keys, so the checks below see defaults for the rest. Some values
  // are of another type on purpose: the number 42 has to become the text "42", and the wrap mode 7
  // has to become true.
  const ztval node = Create(R"({"layerElements": [
      {"type": "Sprite", "spriteIndex": 3, "spriteScaleX": 2},
      {"type": "Instance"},
      {"type": "Text", "textFontIndex": 1, "textText": 42, "textWrapMode": 7, "flexAnchor": "BottomRight"},
      {"type": "Sequence", "sequenceIndex": 5, "sequenceHeadPosition": 2.5, "elementOrder": 30}]})");
  const uilayer::UILayerContainer* owner = uilayer::ResolveFlexNode(node)->owner;
  ASSERT_NE(owner, nullptr);
  // Stops the test here on a wrong count, since the lines below index the elements without a
  // check.
  ASSERT_EQ(owner->elements.size(), 4u);
  // A dynamic_cast to a reference throws when the type is wrong, so this line also checks that
  // "Sprite" made a sprite element. The same holds for the two casts further down.
  const auto& sprite = dynamic_cast<const uilayer::UILayerSpriteGraphic&>(*owner->elements[0]);
  EXPECT_EQ(sprite.resource_index, 3);
  EXPECT_EQ(sprite.node.xscale, 2);
  EXPECT_EQ(sprite.node.yscale, 1);
  // A sprite without a colour has every bit set, while an instance without one has 0.
  EXPECT_EQ(static_cast<uint32_t>(sprite.colour), 0xFFFFFFFFu);
  EXPECT_EQ(sprite.flex.anchor, 0);
  EXPECT_TRUE(sprite.flex.visible);
  EXPECT_EQ(sprite.room_element_id, -1);
  const auto& instance = dynamic_cast<const uilayer::UILayerInstance&>(*owner->elements[1]);
  EXPECT_EQ(instance.object_index, -1);
  EXPECT_EQ(instance.image_index, 1);
  EXPECT_EQ(instance.colour, 0);
  EXPECT_EQ(instance.pre_create_code, -1);
  const auto& text = dynamic_cast<const uilayer::UILayerTextItem&>(*owner->elements[2]);
  EXPECT_EQ(text.text, "42");
  EXPECT_TRUE(text.wrap_mode);
  // Anchors are stored as numbers and written as names: "TopLeft" is 0, the default checked above,
  // and "BottomRight" is 8.
  EXPECT_EQ(text.flex.anchor, 8);
  EXPECT_EQ(owner->elements[3]->creation_order, 30);

  // Read back, every element writes the same struct again.
  const std::string first = StructOf(node);
  // The second node is built from the first one's struct, not from the original text, because the
  // struct also spells out defaults the input left out, such as "flexAnchor":"TopLeft".
  const ztval again = Create(first);
  EXPECT_EQ(StructOf(again), first);
  EXPECT_NE(first.find(R"("type":"Sprite","flexVisible":true,"flexAnchor":"TopLeft")"), std::string::npos) << first;
}

TEST_F(FlexPanelTest, ElementStructErrorsNameTheKeyAndLeaveNoNodes) {
  struct Case {
    const char* element;
    const char* message;
  } cases[] = {
      {R"({"type": "Sprite", "spriteIndex": 3, "foo": 1})", "Unknown property 'foo' in flexpanel element data"},
      {R"({"type": "Sprite"})", "Required key 'spriteIndex' missing in flexpanel struct"},
      {R"({"type": "Sprite", "spriteIndex": 0, "flexAnchor": "middlecentre"})",
       "Invalid enum constant 'middlecentre' in flexpanel struct"},
      {R"({"type": "Button"})", "Unknown layer element type 'Button' in flexpanel element data"},
      {R"({"textText": "x"})", "Required key 'type' missing in flexpanel struct"},
  };
  const size_t live = LiveFlexNodes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // The bad element sits in the second child, after an empty sibling, so nodes already exist
    // when the error comes. The unchanged live count then shows that the half-built tree was freed
    // as well.
    const std::string json = std::string(R"({"nodes": [{}, {"layerElements": [)") + c.element + "]}]}";
    EXPECT_EQ(ExpectThrow("flexpanel_create_node", {S(json)}), c.message);
    EXPECT_EQ(LiveFlexNodes(), live);
  }
  // An anchor no name stands for (the archive's value is not checked) is refused, not written.
  Fixture f = LoadFixture("two_panels");
  // A description cannot bring in such a number, as an unknown anchor name is refused on the way
  // in, so the test writes it straight into the loaded element.
  LoadRecord(f, 0)->layer->ChildPanels()[0]->elements[0]->flex.anchor = 12;
  EXPECT_EQ(ExpectThrow("flexpanel_node_get_struct", {Call("layer_get_flexpanel_node", {S("hud")})}),
            "Unrecognised constant value");
}

// ---- Nodes

TEST_F(FlexPanelTest, NodesLinkAndAreFoundByPositionAndName) {
  for (const ztval& empty : {Call("flexpanel_create_node"), Call("flexpanel_create_node", {kUndefinedValue})}) {
    EXPECT_EQ(ValueToString(Call("flexpanel_node_get_name", {empty}))->text(), "");
    EXPECT_TRUE(Is(Call("flexpanel_node_get_parent", {empty}), ValueKind::Undefined));
  }
  // The name "42" consists of digits so that the hash lookup further down can ask for it with the
  // number 42.
  const ztval root = Create(R"({"name": "root", "nodes": [{"name": "a"}, {"name": "42"}]})");
  const ztval extra = Create(R"({"name": "extra"})");
  Call("flexpanel_node_insert_child", {root, extra, I(2)});  // index = count appends
  EXPECT_EQ(Call("flexpanel_node_get_child", {root, I(2)}), extra);
  EXPECT_EQ(Call("flexpanel_node_get_parent", {extra}), root);
  // The search by name starts at the node it is given, so a node can find itself.
  EXPECT_EQ(Call("flexpanel_node_get_child", {root, S("root")}), root);
  EXPECT_EQ(Call("flexpanel_node_get_child_hash", {root, N(42)}),
            Call("flexpanel_node_get_child", {root, I(1)}));
  // With three children the valid positions are 0 to 2. A lookup outside them gives undefined,
  // unlike an insert, which throws.
  EXPECT_TRUE(Is(Call("flexpanel_node_get_child", {root, I(-1)}), ValueKind::Undefined));
  EXPECT_TRUE(Is(Call("flexpanel_node_get_child", {root, I(3)}), ValueKind::Undefined));

  const ztval loose = Call("flexpanel_create_node");
  EXPECT_EQ(ExpectThrow("flexpanel_node_insert_child", {root, loose, I(5)}),
            "cannot insert child at index 5, only 3 children in this node");
  // A child that has a parent is refused under any parent, the one that already holds it included;
  // it has to be removed first.
  for (const ztval& parent : {root, loose}) {
    EXPECT_EQ(ExpectThrow("flexpanel_node_insert_child", {parent, extra, I(0)}),
              "cannot insert child that is already added to another flexpanel node");
  }
  // A node under itself or under its own descendant would make the tree a cycle.
  EXPECT_EQ(ExpectThrow("flexpanel_node_insert_child", {extra, root, I(0)}),
            "cannot insert a flexpanel node into its own subtree");
  // The cycle check has to be reached here because neither loose nor root has a parent; otherwise
  // the error about an already added child would be expected.
  EXPECT_EQ(ExpectThrow("flexpanel_node_insert_child", {loose, loose, I(0)}),
            "cannot insert a flexpanel node into its own subtree");
  EXPECT_EQ(ExpectThrow("flexpanel_node_insert_child", {root, N(3), I(0)}), "invalid flexpanel child node");

  // Data: none is the object word without an object; a stored struct comes back, in the struct too.
  EXPECT_TRUE(Is(Call("flexpanel_node_get_data", {loose}), ValueKind::Object));
  EXPECT_EQ(ValueAsObject(Call("flexpanel_node_get_data", {loose})), nullptr);
  const ztval with_data = Create(R"({"data": {"hp": 3}})");
  EXPECT_EQ(Json(Call("flexpanel_node_get_data", {with_data})), R"({"hp":3})");
  EXPECT_EQ(StructOf(with_data), R"({"data":{"hp":3}})");
  // Setting data replaces the stored {"hp":3}. The new value is itself a node struct, which shows
  // that data is kept as an ordinary object and not read as a description.
  Call("flexpanel_node_set_data", {with_data, Call("flexpanel_node_get_struct", {root})});
  const ztval data = Call("flexpanel_node_get_data", {with_data});
  EXPECT_EQ(ValueToString(ValueAsObject(data)->GetOwnValue(InternName("name")))->text(), "root");
}

// A tree nests at most kMaxFlexDepth levels: an insert is refused when the parent's depth and the child's own
// subtree together pass it, and leaves both trees as they were.
TEST_F(FlexPanelTest, InsertsKeepTreesWithinTheDepthLimit) {
  // Chains of n nodes: the root and its deepest node.
  const auto chain = [](int32_t n) {
    const ztval root = Call("flexpanel_create_node");
    ztval last = root;
    for (int32_t i = 1; i < n; ++i) {
      const ztval child = Call("flexpanel_create_node");
      Call("flexpanel_node_insert_child", {last, child, I(0)});
      last = child;
    }
    return std::pair{root, last};
  };
  const auto [top, bottom] = chain(600);  // its deepest node 599 levels down
  const auto [branch, leaf] = chain(500);  // 499 levels below its root
  // The depth adds up as 599 for the parent, 1 for the new link and 499 below the branch's root,
  // 1099 in all. Each tree alone is within the limit; only the sum passes it.
  EXPECT_EQ(ExpectThrow("flexpanel_node_insert_child", {bottom, branch, I(0)}),
            "cannot insert child: the flexpanel tree would nest 1099 levels below its root, more than 1000");
  EXPECT_TRUE(Is(Call("flexpanel_node_get_parent", {branch}), ValueKind::Undefined));
  EXPECT_EQ(Call("flexpanel_node_get_num_children", {bottom}), I(0));
  // 400 + 1 + 499 levels fit.
  ztval at = top;
  // Following the first child 400 times from the top ends at the node 400 levels down. It already
  // has the rest of the chain as child 0, so the branch goes in at index 1.
  for (int32_t i = 0; i < 400; ++i) at = Call("flexpanel_node_get_child", {at, I(0)});
  Call("flexpanel_node_insert_child", {at, branch, I(1)});
  EXPECT_EQ(Call("flexpanel_node_get_parent", {branch}), at);
  // The leaf now lies 900 levels down: a chain of 100 more below it is refused at its last insert only.
  ztval last = leaf;
  // The first round puts a node at level 901 and the last, with depth 999, puts one at level 1000,
  // which is still allowed. The insert after the loop would reach 1001.
  for (int32_t depth = 900; depth < 1000; ++depth) {
    const ztval child = Call("flexpanel_create_node");
    Call("flexpanel_node_insert_child", {last, child, I(0)});
    last = child;
  }
  EXPECT_EQ(ExpectThrow("flexpanel_node_insert_child", {last, Call("flexpanel_create_node"), I(0)}),
            "cannot insert child: the flexpanel tree would nest 1001 levels below its root, more than 1000");
}

TEST_F(FlexPanelTest, DeletingFreesOnceAndNeverALayerRoot) {
  const ztval root = Create(R"({"nodes": [{"nodes": [{}]}]})");
  const ztval child = Call("flexpanel_node_get_child", {root, I(0)});
  const size_t live = LiveFlexNodes();
  // Without the second argument only the node itself is freed: the count falls by one, and the
  // child lives on as the root of its own tree.
  Call("flexpanel_delete_node", {root});
  EXPECT_EQ(LiveFlexNodes(), live - 1);
  EXPECT_TRUE(Is(Call("flexpanel_node_get_parent", {child}), ValueKind::Undefined));
  EXPECT_EQ(ExpectThrow("flexpanel_delete_node", {root}), "Flexpanel node has already been deleted");
  EXPECT_EQ(ThrownBy("flexpanel_node_get_name", {root}).value_or(""), "invalid flexpanel node");
  // With true the whole subtree goes, here the child and the grandchild, so all three nodes of the
  // description are now freed.
  Call("flexpanel_delete_node", {child, MakeBoolValue(true)});
  EXPECT_EQ(LiveFlexNodes(), live - 3);

  Fixture f = LoadFixture("two_panels");
  LoadRecord(f, 0);
  const ztval hud = Call("layer_get_flexpanel_node", {S("hud")});
  ASSERT_FALSE(Is(hud, ValueKind::Undefined));
  // Layer names are matched with regard to case.
  EXPECT_TRUE(Is(Call("layer_get_flexpanel_node", {S("HUD")}), ValueKind::Undefined));
  const ztval holder = Call("flexpanel_create_node");
  const ztval top = Call("flexpanel_create_node");
  // Counted after holder and top exist, so the equal count below shows that moving the panel
  // neither made nor freed a node.
  const size_t before = LiveFlexNodes();
  EXPECT_EQ(ExpectThrow("flexpanel_delete_node", {hud}), "The root node of a UI layer cannot be deleted");
  EXPECT_EQ(ExpectThrow("flexpanel_delete_node", {hud, MakeBoolValue(true)}),
            "The root node of a UI layer cannot be deleted");
  EXPECT_EQ(ExpectThrow("flexpanel_node_insert_child", {holder, hud, I(0)}),
            "cannot insert the root node of a UI layer");
  // A panel taken out of the layer is the script's: it goes with a recursive delete of its new parent.
  const ztval panel = Call("flexpanel_node_get_child", {hud, I(0)});
  // The removal has to come first, since an insert refuses a child that still has a parent.
  Call("flexpanel_node_remove_child", {hud, panel});
  Call("flexpanel_node_insert_child", {top, panel, I(0)});
  EXPECT_EQ(LiveFlexNodes(), before);
  Call("flexpanel_delete_node", {top, MakeBoolValue(true)});  // the panel's subtree holds no root: it goes
  EXPECT_EQ(ThrownBy("flexpanel_node_get_name", {panel}).value_or(""), "invalid flexpanel node");
}

TEST_F(FlexPanelTest, InsertingUnderAMeasuredNodeRemovesItsMeasureFunction) {
  const ztval parent = Create(R"({"name": "box"})");
  Call("flexpanel_node_set_measure_function", {parent, Probe()});
  EXPECT_NE(ValueAsObject(Call("flexpanel_node_get_measure_function", {parent})), nullptr);
  // A Yoga node with a measure function cannot have children. The insert wins and the function is
  // dropped with one log line naming the node; the opposite order, setting a function on a node
  // with children, throws instead.
  Call("flexpanel_node_insert_child", {parent, Call("flexpanel_create_node"), I(0)});
  EXPECT_EQ(log_lines_->Count("flexpanel_node_insert_child :: removing measure function from node box\n"), 1);
  EXPECT_EQ(ValueAsObject(Call("flexpanel_node_get_measure_function", {parent})), nullptr);
  EXPECT_EQ(ExpectThrow("flexpanel_node_set_measure_function", {parent, Probe()}),
            "Unable to set measure function on flexpanel node");
}

// ---- Descriptions, structs and styles

TEST_F(FlexPanelTest, DescriptionValuesReachYogaAsTheStructShowsThem) {
  struct Case {
    const char* description;
    // The struct is compared as text, so key order counts, and it is the writer's order, not the
    // input's: flexWrap comes out ahead of gapRow though it was given last. A style still at its
    // default is left out, which is why "width": "auto" gives {}. When two keys name the same
    // style the later one wins, as with gapRow 3 and rowGap 4.
    const char* expected_struct;
  } cases[] = {
      {R"({})", R"({})"},
      {R"({"width": "50%"})", R"({"width":"50%"})"},
      {R"({"width": "auto"})", R"({})"},
      {R"({"width": "40", "height": 40})", R"({"width":40,"height":40})"},
      {R"({"width": "abc"})", R"({"width":0})"},
      {R"({"minWidth": "auto"})", R"({"minWidth":0})"},
      {R"({"width": "12.5%"})", R"({"width":"12.5%"})"},
      {R"({"paddingLeft": "10%", "width": 100})", R"({"paddingLeft":"10%","width":100})"},
      {R"({"position": "absolute"})", R"({"positionType":"absolute"})"},
      {R"({"position": 10})", R"({})"},
      {R"({"alignItems": "baseline"})", R"({})"},
      {R"({"alignItems": "initial", "alignSelf": "center"})", R"({"alignSelf":"center"})"},
      {R"({"gapRow": 3, "rowGap": 4, "flexWrap": "wrap-reverse"})", R"({"flexWrap":"wrap-reverse","gapRow":4})"},
      {R"({"marginInline": 5, "border": 2, "display": "none"})",
       R"({"display":"none","marginLeft":5,"marginRight":5,"border":2})"},
      {R"({"flexDirection": "row", "justifyContent": "space-evenly", "direction": "rtl", "flexBasis": "auto"})",
       R"({"flexDirection":"row","justifyContent":"space-evenly","direction":"rtl"})"},
      {R"({"nodes": [5]})", R"({"nodes":[{}]})"},
      {R"({"name": 7, "clipContent": true})", R"({"name":"7","layerElements":[],"clipContent":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(StructOf(Create(c.description)), c.expected_struct);
  }
  // A value no table names shows as "".
  const ztval node = Call("flexpanel_create_node");
  // The setter checks only the number range, and 5 is inside it, so the value is stored although
  // the struct has no name to write for it.
  Call("flexpanel_node_style_set_align_items", {node, I(5)});
  EXPECT_EQ(StructOf(node), R"({"alignItems":""})");
}

TEST_F(FlexPanelTest, DescriptionErrorsFreeEveryNodeTheyMade) {
  struct Case {
    // Held as a script value and not as text, so that the table can also pass a plain number. That
    // gives another message than the text "3", which parses as JSON but is no object.
    ztval description;
    const char* message;
  } cases[] = {
      {S(R"({"foo": 1, "nodes": [{}]})"), "unknown flexpanel style key foo"},
      {S(R"({"nodes": [{"bar": 1}, {}]})"), "unknown flexpanel style key bar"},
      {S(R"({"hadOverflow": true})"), "unknown flexpanel style key hadOverflow"},
      {S("[1, 2"), "Not a valid JSON object"},
      {S("3"), "Not a valid JSON object"},
      {N(3), "Invalid flexpanel node data"},
  };
  const size_t live = LiveFlexNodes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ExpectThrow("flexpanel_create_node", {c.description}), c.message);
    EXPECT_EQ(LiveFlexNodes(), live);
  }
  // A struct nested past the value-nesting bound (deeper than JSON text may be) ends with the RangeError.
  std::vector<std::unique_ptr<ScopedValueRoot>> roots;
  ztval deep = MakeObjectValue(NewPlainObject());
  // The loop runs kMaxValueNesting + 2 times, and each round adds an object and an array around
  // the last, so the result is well past the bound.
  for (size_t i = 0; i <= kMaxValueNesting + 1; ++i) {
    roots.push_back(std::make_unique<ScopedValueRoot>(deep));
    ZTLArray* nodes = NewZTLArray(0);
    nodes->SetElementGrow(0, deep);
    roots.push_back(std::make_unique<ScopedValueRoot>(nodes->ToValue()));
    QXObjectBase* parent = NewPlainObject();
    parent->SetOwnValue(InternName("nodes"), nodes->ToValue());
    deep = MakeObjectValue(parent);
  }
  roots.push_back(std::make_unique<ScopedValueRoot>(deep));
  EXPECT_EQ(ExpectThrow("flexpanel_create_node", {deep}), "Maximum call stack size exceeded");
  EXPECT_EQ(LiveFlexNodes(), live);
}

TEST_F(FlexPanelTest, StyleBuiltinsSetAndGetAndRefuseOutOfRangeValues) {
  const ztval node = Call("flexpanel_create_node");
  // Unit 2 is Yoga's percent and unit 1 its point, so this 50 shows in the struct as "50%" and the
  // position below as a plain 7.
  Call("flexpanel_node_style_set_width", {node, N(50), I(2)});
  EXPECT_EQ(Json(Call("flexpanel_node_style_get_width", {node})), R"({"value":50,"unit":2})");
  // Edge 8 stands for all sides, so the struct writes the key "position" and names no side.
  Call("flexpanel_node_style_set_position", {node, I(8), N(7), I(1)});
  EXPECT_EQ(Json(Call("flexpanel_node_style_get_position", {node, I(8)})), R"({"value":7,"unit":1})");
  EXPECT_EQ(StructOf(node), R"({"position":7,"width":"50%"})");
  // Unit 0 is Yoga's undefined: the 1 given with it is dropped, and the basis reads back as unit
  // 3, auto, whose value is NaN.
  Call("flexpanel_node_style_set_flex_basis", {node, N(1), I(0)});
  const ztval basis = Call("flexpanel_node_style_get_flex_basis", {node});
  EXPECT_TRUE(std::isnan(Real(basis, "value")));
  EXPECT_EQ(Real(basis, "unit"), 3);
  Call("flexpanel_node_style_set_gap", {node, I(2), N(6)});
  EXPECT_EQ(ValueToReal(Call("flexpanel_node_style_get_gap", {node, I(2)})), 6);
  Call("flexpanel_node_style_set_justify_content", {node, I(5)});
  EXPECT_EQ(ValueToReal(Call("flexpanel_node_style_get_justify_content", {node})), 5);

  struct Case {
    const char* builtin;
    // Several of these values lie just past one accepted above: edge 8 works and 9 is refused,
    // gutter 2 and 3 likewise, justify 5 and 6 likewise. They pin the exact upper ends of the
    // ranges.
    std::vector<ztval> args;
    const char* message;
  } cases[] = {
      {"flexpanel_node_style_set_margin", {node, I(9), N(1)}, "edge 9 is out of range"},
      {"flexpanel_node_style_get_padding", {node, I(-1)}, "edge -1 is out of range"},
      {"flexpanel_node_style_set_gap", {node, I(3), N(1)}, "gutter 3 is out of range"},
      {"flexpanel_node_style_set_align_self", {node, I(9)}, "align 9 is out of range"},
      {"flexpanel_node_style_set_justify_content", {node, I(6)}, "justify 6 is out of range"},
      {"flexpanel_node_style_set_position_type", {node, I(3)}, "type 3 is out of range"},
      {"flexpanel_node_style_set_display", {node, I(2)}, "display 2 is out of range"},
      {"flexpanel_calculate_layout", {node, N(1), N(1), I(3)}, "direction 3 is out of range"},
      {"flexpanel_node_style_set_width", {N(1), N(1), I(1)}, "invalid flexpanel node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builtin);
    EXPECT_EQ(ExpectThrow(c.builtin, c.args), c.message);
  }
  // The refused justify value 6 must leave the earlier 5 in place, so the range check has to come
  // before the store.
  EXPECT_EQ(ValueToReal(Call("flexpanel_node_style_get_justify_content", {node})), 5);
}

// ---- Layout

TEST_F(FlexPanelTest, PositionsAreRelativeToTheParentOrSummedUpTheTree) {
  // Worked by hand: the root sits at its margins; the child at its own margins inside the root.
  const ztval root = Create(R"({"marginLeft": 100, "marginTop": 50, "width": 300, "height": 200,
                               "nodes": [{"marginLeft": 10, "marginTop": 20, "width": 40, "height": 30}]})");
  const ztval child = Call("flexpanel_node_get_child", {root, I(0)});
  // A node that has not been laid out has a NaN width, not 0, and NaN equals nothing, so isnan is
  // needed.
  EXPECT_TRUE(std::isnan(Real(Call("flexpanel_node_layout_get_position", {child}), "width")));
  Call("flexpanel_calculate_layout", {root, N(800), N(600)});
  const ztval relative = Call("flexpanel_node_layout_get_position", {child});
  EXPECT_EQ(Real(relative, "left"), 10);
  EXPECT_EQ(Real(relative, "top"), 20);
  EXPECT_EQ(Real(relative, "width"), 40);
  EXPECT_EQ(Real(relative, "marginTop"), 20);
  const ztval absolute = Call("flexpanel_node_layout_get_position", {child, MakeBoolValue(false)});
  // The root's margins are added to the child's own position: 100 + 10 = 110 from the left and 50
  // + 20 = 70 from the top.
  EXPECT_EQ(Real(absolute, "left"), 110);
  EXPECT_EQ(Real(absolute, "top"), 70);
  // "right" and "bottom" stay Yoga's own in both modes.
  EXPECT_EQ(Real(absolute, "right"), Real(relative, "right"));
  EXPECT_EQ(Real(absolute, "bottom"), Real(relative, "bottom"));
  const std::string text = Json(relative);
  // An rfind that may only start at 0 tests for a prefix, so this fixes the first keys of the
  // result and their order.
  EXPECT_EQ(text.rfind(R"({"left":10,"top":20,"width":40,"height":30,"bottom":)", 0), 0u) << text;
  EXPECT_NE(text.find(R"("hadOverflow":false,"direction":1,"paddingLeft":0,)"), std::string::npos) << text;
}

TEST_F(FlexPanelTest, MeasureFunctionsSizeLeavesAndRunAgainOnlyWhenForced) {
  const ztval root = Create(R"({"width": 200, "height": 100, "flexDirection": "row", "nodes": [{}]})");
  const ztval leaf = Call("flexpanel_node_get_child", {root, I(0)});
  // The answer gives a width and no height, so the leaf's height has to come from the layout.
  probe_.answer_json = R"({"width": 50.5})";
  Call("flexpanel_node_set_measure_function", {leaf, Probe()});
  Call("flexpanel_calculate_layout", {root});
  // Yoga may measure a leaf more than once in a layout, so the test does not fix a number and only
  // compares counts before and after.
  const int calls = probe_.calls;
  EXPECT_GT(calls, 0);
  const ztval box = Call("flexpanel_node_layout_get_position", {leaf});
  EXPECT_EQ(Real(box, "width"), 51);  // rounded to the pixel grid at scale 1
  EXPECT_EQ(Real(box, "height"), 100);  // the offered height: stretched across the row
  // The last argument turns the forced recalculation off. Nothing changed since the last layout,
  // so the cached result serves and the function is not called; leaving the argument out, as in
  // the next call, forces it again.
  Call("flexpanel_calculate_layout", {root, N(200), N(100), I(0), MakeBoolValue(false)});
  EXPECT_EQ(probe_.calls, calls);
  Call("flexpanel_calculate_layout", {root});
  EXPECT_GT(probe_.calls, calls);

  // A function may not take the tree apart under the layout.
  probe_.delete_during = leaf;
  Call("flexpanel_calculate_layout", {root});
  // Had the delete gone through, the optional would be empty and the failure would read
  // "(returned)".
  EXPECT_EQ(probe_.delete_error.value_or("(returned)"), "flexpanel nodes cannot be changed while a layout is calculated");
  probe_.delete_during = kUndefinedValue;

  // A measured width must be a number, and the error from reading the answer has to come out of
  // the layout call that asked for it.
  probe_.answer_json = R"({"width": "wide"})";
  EXPECT_EQ(ExpectThrow("flexpanel_calculate_layout", {root}), "expected double");
  // Undefined takes the function off again, while any other value that is no function, such as the
  // number below, is refused.
  Call("flexpanel_node_set_measure_function", {leaf, kUndefinedValue});
  EXPECT_EQ(ValueAsObject(Call("flexpanel_node_get_measure_function", {leaf})), nullptr);
  EXPECT_EQ(ExpectThrow("flexpanel_node_set_measure_function", {leaf, N(1)}),
            "Unable to set measure function on flexpanel node");
}

TEST_F(FlexPanelTest, TheRoundingScaleIsFiniteAndNotNegative) {
  // 1e300 is finite as a double but too large for the float that Yoga keeps the scale in, where it
  // would become infinity.
  for (double bad : {-1.0, double{INFINITY}, double{NAN}, 1e300}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ExpectThrow("flexpanel_set_rounding_scale", {N(bad)}),
              "rounding scale factor must be a finite non-negative number");
  }
  // Zero is allowed and turns rounding off. At scale 1 the same 50.5 came out as 51 in the test
  // above.
  Call("flexpanel_set_rounding_scale", {N(0)});
  EXPECT_EQ(ValueToReal(Call("flexpanel_get_rounding_scale")), 0);
  // Without rounding a measured 50.5 stays 50.5.
  const ztval leaf = Create(R"({})");
  probe_.answer_json = R"({"width": 50.5, "height": 3.25})";
  Call("flexpanel_node_set_measure_function", {leaf, Probe()});
  Call("flexpanel_calculate_layout", {leaf});
  EXPECT_EQ(Real(Call("flexpanel_node_layout_get_position", {leaf}), "width"), 50.5);
}

TEST_F(FlexPanelTest, APanelInsertedIntoAUILayerGetsContainersAndIsLaidOutThere) {
  Fixture f = LoadFixture("two_panels");
  LoadRecord(f, 0);
  Object("o_ui");  // the instance element of "hud" names object 0
  EnterRoom(NewRoom(), false);
  const ztval first = Call("flexpanel_node_get_child", {Call("layer_get_flexpanel_node", {S("hud")}), I(0)});
  const ztval panel = Create(R"({"width": 30, "height": 10, "nodes": [{"width": 5, "height": 5}],
                                "layerElements": [{"type": "Sprite", "spriteIndex": 0}]})");
  const ztval inner = Call("flexpanel_node_get_child", {panel, I(0)});
  // The inner node has no layer elements, so outside a layer it has no container. The insert below
  // has to make one for it too, not only for the panel that is inserted.
  EXPECT_EQ(uilayer::ResolveFlexNode(inner)->owner, nullptr);
  Call("flexpanel_node_insert_child", {first, panel, I(0)});
  EXPECT_NE(uilayer::ResolveFlexNode(inner)->owner, nullptr);
  // Laid out with the layer: the panel has its box without a script layout call.
  EXPECT_EQ(Real(Call("flexpanel_node_layout_get_position", {panel}), "width"), 30);
  const auto& sprite = *uilayer::ResolveFlexNode(panel)->owner->elements[0];
  // An element outside a room has the id -1, so any other value shows that the insert gave it one.
  EXPECT_NE(sprite.room_element_id, -1);
  // Its element numbers follow the panel's own (10 and 20): the subtree's highest, 0, becomes 20 - 1.
  EXPECT_EQ(sprite.creation_order, 19);
}

}  // namespace
}  // namespace zt
