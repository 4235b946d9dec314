// The debug overlay on a VM without a renderer: value references and proxies, the registry of views,
// sections and gadgets, gadgets driven by mouse events on a headless Dear ImGui frame, copy and paste through
// an in-memory clipboard (its JSON read back by Python's json module), the pass and its menu settings, and
// callbacks that throw or delete their own view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "archive/texture_chunks.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "debugger/debug_world.h"
#include "debugger/debugger.h"
#include "debugger/overlay/gadgets.h"
#include "debugger/overlay/imgui_compat.h"
#include "debugger/overlay/input_glue.h"
#include "debugger/overlay/overlay.h"
#include "debugger/overlay/overlay_model.h"
#include "debugger/overlay/value_refs.h"
#include "input/input.h"
#include "script/overlay_settings.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "hooks/platform_events.h"
#include "sprites/sprites.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing::CallBuiltin;
using testing::ExpectThrow;

// A log sink that keeps messages in memory so tests can check what the overlay reported and at
// which level. OverlayTest adds one of these to the default logger and reads it through log_.
class LevelLines : public log::Sink {
 public:
  // The text is copied by its length into a string of its own, so a stored line doesn't depend on
  // the message's buffer after the call returns.
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  // Adds 1 for a line whose level equals the given one and which contains the text anywhere. A
  // line that holds the text twice still counts once, so the result is a number of messages, not
  // of matches.
  int Count(int32_t level, const std::string& text) const {
    int n = 0;
    for (const auto& [l, line] : lines) n += l == level && line.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::pair<int32_t, std::string>> lines;
};

// The clipboard of the tests.
std::string& ClipboardText() {
  // A function-local static, so the clipboard functions installed by ResetOverlay and the test
  // bodies share one string. ResetOverlay empties it, which keeps one test's copy out of the next
  // test's paste.
  static std::string text;
  return text;
}

// kill_view deletes the view in the global "view"; fail throws the string "boom".
constexpr const char* kCallbacks = R"(
.function kill_view ztl
.reg %self
.reg %other
.reg %global
.temp %v
.temp %r
.const #view name "view"
.const #delete link "dbg_view_delete"
.const #clicks name "clicks"
.const #one int32 1
.block
  pget %v, %global, #clicks
  ldc %r, #one
  add %v, %v, %r
  pset %v, %global, #clicks
  pget %v, %global, #view
  static_call %r, #delete, %self, %v
  retv

.function fail ztl
.reg %self
.reg %other
.reg %global
.temp %t
.const #boom string "boom"
.block
  ldc %t, #boom
  throw %t
)";

// Gives each test a fresh script VM with the overlay builtins and the two callbacks loaded, and an
// emptied overlay registry. The Dear ImGui context and the log sink are shared between tests, so
// SetUp resets the parts of them that tests depend on. Tests then either run whole overlay passes
// with Frame or draw a single gadget with DrawAlone.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second argument is the debug flag. It is false here, so these tests show that the
    // overlay works on a VM that has no debugger state.
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kDebugViewFamily);
    // The callbacks go the full way from text to module to module bytes to the loader. Once
    // loaded, tests find them as the globals "kill_view" and "fail". A failed assertion here makes
    // gtest skip the test body but still run TearDown.
    ZtirResult<ZtirModule> module = AssembleZtir(kCallbacks);
    ASSERT_TRUE(module.ok()) << module.error().Text();
    ASSERT_TRUE(LoadModuleBuffer(WriteZtirModule(module.value()), "callbacks"));
    // The initialiser runs once per process, so the logger gets one sink however many tests run.
    // The static pointer also owns the sink, which keeps the raw log_ valid in later tests. Lines
    // left by an earlier test are cleared separately just below.
    static const std::shared_ptr<LevelLines> sink = [] {
      auto made = std::make_shared<LevelLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    log_ = sink.get();
    log_->lines.clear();
    ResetOverlay();
    EnsureOverlayContext();
    // Nothing else supplies a frame time in these headless tests, and Dear ImGui asserts a
    // positive DeltaTime once frames are running. A constant 1/60 second also makes the frames
    // repeatable.
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    // The context outlives a test: no click may pair with an earlier one as a double click.
    ImGui::GetIO().MouseDoubleClickTime = 0.0f;
  }
  void TearDown() override {
    // The views go before the VM does, because their gadgets were built from script values that
    // belong to the running VM.
    ResetOverlay();
    ShutdownScriptVM(true);
  }

  // Returns the registry, the clipboard and the overlay settings to a starting state. It runs both
  // before and after a test, so a test that stops early at a failed ASSERT doesn't leak views or
  // settings into the next one.
  static void ResetOverlay() {
    OverlayRegistry& r = GetOverlayRegistry();
    r.script_views.clear();
    r.builtin_views.clear();
    // These three refer to views and sections that the two clears have just removed. Left set, the
    // next gadget builtin would look for its section through a stale pointer.
    r.current_view = nullptr;
    r.current_section = nullptr;
    r.default_view = nullptr;
    // A default-constructed state again, so placements drawn by one test don't shift the ones a
    // later test gets.
    r.placement_random = RandomState();
    r.glyph_requests.clear();
    // The three functions are, in order, whether there is text, reading it and replacing it. They
    // stand in for a system clipboard, which a headless run can't count on.
    r.clipboard = {[] { return !ClipboardText().empty(); }, [] { return ClipboardText(); },
                   [](const std::string& text) { ClipboardText() = text; }};
    ClipboardText().clear();
    GetDebugOverlaySettings() = DebugOverlaySettings{};
  }

  // Makes an object for a test to hang variables on. It is also stored in a global variable, since
  // a plain C++ pointer would not make it reachable from the VM while the test runs.
  static QXObjectBase* Struct() {
    QXObjectBase* o = NewPlainObject();
    // The counter is never reset, so names run on as keep0, keep1 and so on, and a second object
    // in the same test doesn't replace the first under its name.
    GetGlobalObject()->Set(InternName("keep" + std::to_string(kept_++)), MakeObjectValue(o));
    return o;
  }
  static ztval Str(const char* text) { return MakeStringValueFromCString(text); }
  // A reference to a whole variable: the empty optional means no array index. The target may be an
  // object value, an instance id as a number or another reference, and the tests use all three
  // forms.
  static ztval Ref(ztval target, const char* key) { return ref_create(target, Str(key), std::nullopt); }
  // Reads the variable straight from the object without going through the overlay's references, so
  // a check made with it is independent of the code under test.
  static ztval Get(QXObjectBase* o, const char* key) { return o->Get(InternName(key)); }

  // One overlay frame with the mouse at `mouse`, the left button as given.
  static void Frame(ImVec2 mouse = ImVec2(-1000, -1000), bool down = false) {
    // Input is written into ImGuiIO before NewFrame because NewFrame is where Dear ImGui samples
    // it. The default position of -1000, -1000 lies outside the 1280 by 720 display, so nothing is
    // hovered unless a test asks for it.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    SetOverlayDisplaySize(1280, 720);
    ImGui::NewFrame();
    // The pass has to run between NewFrame and Render, since it submits its windows there. Render
    // also ends the frame.
    RunOverlayPass();
    ImGui::Render();
  }

  // One frame drawing the gadget alone in a table row of a window of the test's, at the mouse as given;
  // the gadget's last item rectangle.
  static ImRect DrawAlone(DBGGadget& gadget, ImVec2 mouse = ImVec2(-1000, -1000), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    SetOverlayDisplaySize(1280, 720);
    ImGui::NewFrame();
    // Position and size are forced on each frame, so the coordinates measured in one frame still
    // hold when a later frame clicks on them.
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(600, 200), ImGuiCond_Always);
    ImGui::Begin("gadget test");
    // The gadget is drawn inside a two-column table row, starting in the first column. Drawn
    // without the table, its layout, and so the returned rectangle, could differ.
    ImGui::BeginTable("TwoColumnLayout", 2, ImGuiTableFlags_BordersInnerV);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    gadget.Draw();
    // Must be read directly after Draw. GetItemRectMin and GetItemRectMax describe the item
    // submitted last, and closing the table and the window would change which item that is.
    const ImRect rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::EndTable();
    ImGui::End();
    ImGui::Render();
    return rect;
  }
  // The gadget's rectangle once the table's columns have settled.
  static ImRect SettledRect(DBGGadget& gadget) {
    // The rectangles of the first three frames are thrown away and the fourth is returned. A
    // rectangle taken too early could send later clicks beside the gadget.
    for (int k = 0; k < 3; ++k) DrawAlone(gadget);
    return DrawAlone(gadget);
  }
  // A click: the button goes down at p in one frame and up in the next.
  static void ClickAlone(DBGGadget& gadget, ImVec2 p) {
    // Two frames are needed because Dear ImGui finds presses and releases by comparing the button
    // with the frame before. Buttons act on the release, while sliders already follow the mouse
    // during the press.
    DrawAlone(gadget, p, true);
    DrawAlone(gadget, p, false);
  }

  // Points at the shared sink and is set by SetUp, so it is usable in test bodies but still null
  // in a constructor.
  LevelLines* log_ = nullptr;
  static inline int kept_ = 0;
};

// ---- References

TEST_F(OverlayTest, ReferencesReadAndWriteTheirVariable) {
  QXObjectBase* inst = Struct();
  // The sequence reads 7 through the reference, writes 9 through it and then reads the object
  // directly. This shows that the write landed in the variable and not in a copy held by the
  // reference.
  inst->Set(InternName("hp"), MakeInt32Value(7));
  const ztval hp = Ref(MakeObjectValue(inst), "hp");
  ASSERT_TRUE(ResolveValue(hp).has_value());
  EXPECT_EQ(*ResolveValue(hp), MakeInt32Value(7));
  WriteThroughValue(hp, MakeInt32Value(9));
  EXPECT_EQ(Get(inst, "hp"), MakeInt32Value(9));
  // A value that is no reference is itself, and writes to it are dropped.
  EXPECT_EQ(*ResolveValue(MakeInt32Value(3)), MakeInt32Value(3));
  WriteThroughValue(MakeInt32Value(3), MakeInt32Value(4));
}

// Covers how a reference is spelled for display. The same form turns up as a gadget's default
// label and as a key in the copied JSON, such as list.1, so a change to it would also change what
// a paste can match.
TEST_F(OverlayTest, ReferenceTexts) {
  QXObjectBase* inst = Struct();
  const ztval i = MakeObjectValue(inst);
  // This reference is used below as the key of another reference. Such a computed key is shown as
  // its own text in brackets, giving [mode].
  const ztval mode = Ref(MakeObjectValue(Struct()), "mode");
  const struct {
    ztval ref;
    // Expected spellings: a bare name, a name with its array index after a dot, an instance id
    // before the name, quotes around a name with a space, a bracketed computed key, and a plain
    // real shown by its value with two decimals.
    const char* text;
  } rows[] = {
      {Ref(i, "hp"), "hp"},
      {ref_create(i, Str("list"), 2), "list.2"},
      {Ref(MakeInt32Value(100012), "x"), "100012.x"},
      {Ref(i, "my var"), "\"my var\""},
      {ref_create(i, mode, std::nullopt), "[mode]"},
      {MakeRealValue(2.5), "2.50"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ReferenceText(row.ref), row.text);
  }
}

TEST_F(OverlayTest, ArrayElementsPastTheEndGrowTheArrayOnWrite) {
  QXObjectBase* inst = Struct();
  // Length 3 means valid indices 0 to 2, so index 5 below lies past the end. Reading it yields
  // nothing, while writing it extends the array.
  ZTLArray* list = NewZTLArray(3);
  inst->Set(InternName("list"), list->ToValue());
  const ztval fifth = ref_create(MakeObjectValue(inst), Str("list"), 5);
  EXPECT_FALSE(ResolveValue(fifth).has_value());
  WriteThroughValue(fifth, MakeInt32Value(8));
  // Writing index 5 makes the length 6. The slots skipped on the way are filled, and index 4 is
  // read below as 0. The ASSERT stops the test before GetElement could run past a shorter array.
  ASSERT_EQ(list->length(), 6u);
  EXPECT_EQ(list->GetElement(5), MakeInt32Value(8));
  EXPECT_EQ(RealOf(list->GetElement(4)), 0.0);
  // A paste cannot grow an array by more than 65,536 elements past its end.
  WriteThroughValue(ref_create(MakeObjectValue(inst), Str("list"), 6 + 65537), MakeInt32Value(1));
  EXPECT_EQ(list->length(), 6u);
  // The limit is on index minus length. Here 65,542 - 6 = 65,536 is accepted and the length
  // becomes 65,543. The write one index higher was dropped whole rather than shortened, which is
  // why the length was still 6.
  WriteThroughValue(ref_create(MakeObjectValue(inst), Str("list"), 6 + 65536), MakeInt32Value(1));
  EXPECT_EQ(list->length(), 6u + 65537);
}

TEST_F(OverlayTest, UnresolvableReferencesReadAsNothingWithoutAScriptError) {
  QXObjectBase* inst = Struct();
  // The container variable holds undefined.
  const ztval missing = ref_create(Ref(MakeObjectValue(inst), "absent"), Str("x"), std::nullopt);
  // TryResolveValue reports the undefined container as an empty result. The write that follows
  // must be dropped just as quietly, since an exception from either call would fail the test.
  EXPECT_FALSE(TryResolveValue(missing).has_value());
  WriteThroughValue(missing, MakeInt32Value(1));
  // An instance id that designates nothing (a dead instance).
  const ztval dead = Ref(MakeInt32Value(123456), "x");
  EXPECT_FALSE(TryResolveValue(dead).has_value());
  WriteThroughValue(dead, MakeInt32Value(1));
  // A proxy over such a reference passes the failure on as a false return, so a gadget whose
  // instance has died can see that there is no value to show.
  BoolProxy proxy(dead);
  bool value = true;
  EXPECT_FALSE(proxy.Read(value));
}

// ---- Proxies

TEST_F(OverlayTest, ProxiesConvertOnlyWhatTheirKindAccepts) {
  QXObjectBase* inst = Struct();
  const ztval i = MakeObjectValue(inst);
  // The string holds a digit on purpose. It would convert to a number if the proxy tried, so the
  // refusal below shows that the type decides and not the content. The real 2.0 is accepted, and
  // as a nonzero number it reads as true.
  inst->Set(InternName("s"), Str("1"));
  inst->Set(InternName("n"), MakeRealValue(2.0));
  bool b = false;
  EXPECT_FALSE(BoolProxy(Ref(i, "s")).Read(b)) << "strings are not numeric";
  EXPECT_TRUE(BoolProxy(Ref(i, "n")).Read(b));
  EXPECT_TRUE(b);

  // The whole text has to be a number: 0x10 is read as hexadecimal and stored as 16, while 12a is
  // refused although it starts with digits.
  const struct {
    const char* text;
    bool written;
    ztval stored;
  } int_rows[] = {{"0x10", true, MakeInt32Value(16)}, {"12", true, MakeInt32Value(12)}, {"12a", false, {}},
                  {"word", false, {}}};
  for (const auto& row : int_rows) {
    SCOPED_TRACE(row.text);
    // A known text is put back before each row, so a refused write can be told from one that
    // stored something: the variable must still say "before".
    inst->Set(InternName("t"), Str("before"));
    EXPECT_EQ(IntStringProxy(Ref(i, "t")).Write(row.text), row.written);
    if (row.written) {
      EXPECT_EQ(Get(inst, "t"), row.stored);
    } else {
      EXPECT_EQ(ValueAsString(Get(inst, "t"))->text(), "before");
    }
  }
  EXPECT_TRUE(DoubleStringProxy(Ref(i, "t")).Write("2.5"));
  EXPECT_EQ(RealOf(Get(inst, "t")), 2.5);
  EXPECT_FALSE(DoubleStringProxy(Ref(i, "t")).Write("2.5x"));

  FloatProxy(Ref(i, "f")).Write(0.1f);
  // 0.1f widened to double is not the double 0.1, so the expected value has to take the same float
  // step or the exact comparison would fail.
  EXPECT_EQ(RealOf(Get(inst, "f")), static_cast<double>(0.1f));
  // The top bit of this colour is set, so it doesn't fit a signed 32-bit integer as a positive
  // number. Reading it back checks that the sign is lost neither in storing nor in loading.
  ColourProxy(Ref(i, "c")).Write(0x80FF0010u);
  uint32_t c = 0;
  EXPECT_TRUE(ColourProxy(Ref(i, "c")).Read(c));
  EXPECT_EQ(c, 0x80FF0010u);
}

TEST_F(OverlayTest, NumericSpriteIdsAreNoticedAtEveryReadExceptNone) {
  // The sprite table outlives a VM, so it is emptied first. The four sprites appended next then
  // take indices 0 to 3, which makes 3 a valid id below.
  CSpriteZT::Table().DestroyAll();
  for (int k = 0; k < 4; ++k) CSpriteZT::Table().Append(std::make_unique<CSpriteZT>());
  QXObjectBase* inst = Struct();
  inst->Set(InternName("none"), MakeInt32Value(-1));
  inst->Set(InternName("three"), MakeRealValue(3.7));
  inst->Set(InternName("bad"), MakeInt32Value(-2));
  const char* notice = "using a numeric id as a resource ref will no longer be possible in future updates";
  // 99 is a value the proxy has no reason to produce, so finding -1 afterwards shows that Read
  // really wrote its result.
  int32_t s = 99;
  EXPECT_TRUE(SpriteAssetRefProxy(Ref(MakeObjectValue(inst), "none")).Read(s));
  EXPECT_EQ(s, -1);
  EXPECT_EQ(log_->Count(1, notice), 0);
  SpriteAssetRefProxy three(Ref(MakeObjectValue(inst), "three"));
  EXPECT_TRUE(three.Read(s));
  EXPECT_EQ(s, 3);
  EXPECT_TRUE(three.Read(s));
  // The real 3.7 is cut to sprite 3, and two reads give two notices: the message is repeated at
  // each read, not once per proxy. Reading -1, which means no sprite, added none before that.
  EXPECT_EQ(log_->Count(1, notice), 2);
  EXPECT_FALSE(SpriteAssetRefProxy(Ref(MakeObjectValue(inst), "bad")).Read(s));
  CSpriteZT::Table().DestroyAll();
}

// ---- Registry

TEST_F(OverlayTest, GadgetsFindOrMakeTheirSection) {
  OverlayRegistry& r = GetOverlayRegistry();
  QXObjectBase* inst = Struct();
  // Before any view: the invisible "Default" view and its "Default" section, without copy and paste.
  CallBuiltin("dbg_checkbox", {Ref(MakeObjectValue(inst), "a")});
  ASSERT_EQ(r.script_views.size(), 1u);
  EXPECT_EQ(r.script_views[0]->name, "Default");
  EXPECT_FALSE(r.script_views[0]->visible);
  EXPECT_EQ(r.script_views[0]->width, -1);
  ASSERT_EQ(r.script_views[0]->sections.size(), 1u);
  EXPECT_EQ(r.script_views[0]->sections[0]->name, "Default");
  EXPECT_EQ(r.script_views[0]->sections[0]->copy_action, nullptr);

  // After dbg_view: a fresh "Default" section of that view, without buttons.
  const ztval tuning = CallBuiltin("dbg_view", {Str("Tuning"), MakeBoolValue(true)});
  CallBuiltin("dbg_checkbox", {Ref(MakeObjectValue(inst), "b")});
  // HandleTarget turns the script handle into a pointer, and FindView returns a view only if the
  // registry still has it. A stale handle therefore gives null instead of a dangling view.
  DBGViewCustom* view = FindView(HandleTarget(tuning));
  ASSERT_NE(view, nullptr);
  // No position was passed, so x is still -1 at this point, while width and height already have
  // their defaults of 500 and 400.
  EXPECT_EQ(view->x, -1);
  EXPECT_EQ(view->width, 500);
  EXPECT_EQ(view->height, 400);
  ASSERT_EQ(view->sections.size(), 1u);
  EXPECT_EQ(view->sections[0]->name, "Default");
  EXPECT_EQ(view->sections[0]->paste_action, nullptr);
  // dbg_section carries copy and paste.
  const ztval named = CallBuiltin("dbg_section", {Str("Named")});
  EXPECT_NE(FindSection(HandleTarget(named))->copy_action, nullptr);

  // dbg_set_view on a view without sections: no current section; the next gadget makes one there.
  const ztval empty = CallBuiltin("dbg_view", {Str("Empty"), MakeBoolValue(true)});
  EXPECT_EQ(CallBuiltin("dbg_set_view", {tuning}), MakeBoolValue(true));
  // Returning to a view selects its last section. The Tuning view now has "Default" and "Named",
  // so further gadgets would go into "Named".
  EXPECT_EQ(r.current_section, view->sections.back().get());
  EXPECT_EQ(CallBuiltin("dbg_set_view", {empty}), MakeBoolValue(true));
  EXPECT_EQ(r.current_section, nullptr);
  CallBuiltin("dbg_checkbox", {Ref(MakeObjectValue(inst), "c")});
  EXPECT_EQ(FindView(HandleTarget(empty))->sections.size(), 1u);

  // Deleting the current view clears the current view and section.
  CallBuiltin("dbg_view_delete", {empty});
  EXPECT_EQ(r.current_view, nullptr);
  EXPECT_EQ(r.current_section, nullptr);
  EXPECT_EQ(CallBuiltin("dbg_view_exists", {empty}), MakeBoolValue(false));
  // Asking whether a deleted view exists is silent, but deleting it a second time logs one message
  // at level 2. Checking 0 and then 1 ties that message to the delete.
  EXPECT_EQ(log_->Count(2, "debug view does not exist"), 0);
  EXPECT_EQ(CallBuiltin("dbg_view_delete", {empty}), kUndefinedValue);
  EXPECT_EQ(log_->Count(2, "debug view does not exist"), 1);
  CallBuiltin("dbg_section_delete", {MakeInt32Value(5)});
  EXPECT_EQ(log_->Count(2, "debug section does not exist"), 1);
}

TEST_F(OverlayTest, RandomPlacementStaysInsideTheWindow) {
  RandomState random;
  std::set<int32_t> seen;
  for (int k = 0; k < 500; ++k) {
    const int32_t x = RandomPlacement(random, 1280, 500);
    ASSERT_GE(x, 0);
    // The range excludes its upper end: 1280 - 500 = 780, so the offset runs from 0 to 779.
    ASSERT_LE(x, 779);
    seen.insert(x);
  }
  // Guards against a generator that stays inside the range by returning nearly the same number
  // each time.
  EXPECT_GT(seen.size(), 100u);
  const struct {
    int32_t window, size;
  } zero_rows[] = {{500, 500}, {400, 500}, {0, 0}, {-5, 0}};
  // With no free space the offset is 0. That covers a size equal to the window, a size larger than
  // it, and a window of zero or negative extent, where a random range would be empty or negative.
  for (const auto& row : zero_rows) EXPECT_EQ(RandomPlacement(random, row.window, row.size), 0);
}

// ---- Gadgets

TEST_F(OverlayTest, ArraysOfReferencesMakeOneGadgetEach) {
  QXObjectBase* inst = Struct();
  const ztval refs[] = {Ref(MakeObjectValue(inst), "x"), Ref(MakeObjectValue(inst), "y")};
  ZTLArray* array = NewZTLArrayFromValues(refs, 2);
  const ztval last = CallBuiltin("dbg_checkbox", {array->ToValue()});
  // No section was created by the test, so this returns the "Default" section that the checkbox
  // call made. The reference stays in use while more gadgets are added to it.
  DBGSection& section = SectionForNewGadget();
  ASSERT_EQ(section.gadgets.size(), 2u);
  EXPECT_EQ(static_cast<CheckboxGadget&>(*section.gadgets[0]).label, "x");
  EXPECT_EQ(static_cast<CheckboxGadget&>(*section.gadgets[1]).label, "y");
  // A call that makes several gadgets returns the handle of the last one. The first gadget can't
  // be reached through the returned value.
  EXPECT_EQ(HandleTarget(last), section.gadgets[1].get());
  EXPECT_EQ(CallBuiltin("dbg_control_exists", {last}), MakeBoolValue(true));
  // An empty array makes no gadget, and the returned handle has a null target, so the section
  // still holds two.
  const ztval none = CallBuiltin("dbg_checkbox", {NewZTLArray(0)->ToValue()});
  EXPECT_EQ(HandleTarget(none), nullptr);
  EXPECT_EQ(section.gadgets.size(), 2u);
  // A constant without a label gets its display text; a function none, so "...".
  CallBuiltin("dbg_watch", {MakeInt32Value(4)});
  EXPECT_EQ(static_cast<WatchGadget&>(*section.gadgets.back()).label, "4");
  CallBuiltin("dbg_text_input", {Ref(MakeObjectValue(inst), "x"), Str("L"), Str("double")});
  EXPECT_NE(dynamic_cast<IntStringProxy*>(static_cast<TextInputGadget&>(*section.gadgets.back()).proxy.get()),
            nullptr);
  // The second delete with the same handle returns false instead of failing, because the gadget is
  // no longer found among the live ones.
  EXPECT_EQ(CallBuiltin("dbg_control_delete", {last}), MakeBoolValue(true));
  EXPECT_EQ(CallBuiltin("dbg_control_delete", {last}), MakeBoolValue(false));
}

TEST_F(OverlayTest, SteppedSlidersWriteOnlyTheirPositions) {
  QXObjectBase* inst = Struct();
  inst->Set(InternName("v"), MakeRealValue(0.0));
  SliderGadget slider("v", Ref(MakeObjectValue(inst), "v"), 0.0f, 1.0f, 0.25f);
  const ImRect rect = SettledRect(slider);
  // Five positions have to be hit by separate clicks, so a collapsed or unsettled column should
  // fail here and not as a confusing set of values below.
  ASSERT_GT(rect.GetWidth(), 40);
  std::set<double> written;
  for (float f = 0.0f; f <= 1.0f; f += 0.02f) {
    // The sweep stays one pixel inside both edges. In a rectangle starting at 0 and 100 wide, f =
    // 0.5 gives 1 + 0.5 * 98 = 50. About fifty clicks cover the width, many more than there are
    // positions.
    ClickAlone(slider, ImVec2(rect.Min.x + 1 + f * (rect.GetWidth() - 2), rect.GetCenter().y));
    written.insert(RealOf(Get(inst, "v")));
  }
  // Range 0 to 1 with step 0.25 gives exactly these five values. A set comparison fails both on a
  // value between steps and on a step that no click could reach.
  EXPECT_EQ(written, (std::set<double>{0, 0.25, 0.5, 0.75, 1}));

  inst->Set(InternName("n"), MakeInt32Value(0));
  SliderIntGadget stepped("n", Ref(MakeObjectValue(inst), "n"), 0, 12, 5);
  const ImRect int_rect = SettledRect(stepped);
  std::set<int32_t> positions;
  for (float f = 0.0f; f <= 1.0f; f += 0.02f) {
    ClickAlone(stepped, ImVec2(int_rect.Min.x + 1 + f * (int_rect.GetWidth() - 2), int_rect.GetCenter().y));
    positions.insert(AsInt32(Get(inst, "n")));
  }
  // Steps count from the minimum, and the maximum is left out when it isn't on a step: 0, 5 and 10
  // fit, 15 would pass 12, and 12 itself can't be chosen.
  EXPECT_EQ(positions, (std::set<int32_t>{0, 5, 10}));
  // A step of 0 is replaced by 1 at construction, since no slider position could be computed from
  // a zero step.
  EXPECT_EQ(SliderIntGadget("n", kUndefinedValue, 0, 12, 0).step, 1);
}

TEST_F(OverlayTest, ConstantsShowButDropEdits) {
  CheckboxGadget box("c", MakeBoolValue(true));
  bool ticked = false;
  EXPECT_TRUE(box.proxy.Read(ticked));
  EXPECT_TRUE(ticked);
  const ImRect rect = SettledRect(box);
  ClickAlone(box, rect.GetCenter());
  // Cleared so that the next read has to set it again. Otherwise the true left from the first read
  // would hide a constant that the click had switched off.
  ticked = false;
  EXPECT_TRUE(box.proxy.Read(ticked));
  EXPECT_TRUE(ticked);
}

TEST_F(OverlayTest, ColourEditsKeepAlpha) {
  QXObjectBase* inst = Struct();
  // From the high byte down, this holds alpha 0x80, blue 0x10, green 0x20 and red 0x30. The cast
  // stores the same bits as a negative 32-bit integer.
  inst->Set(InternName("c"), MakeInt32Value(static_cast<int32_t>(0x80102030u)));
  ColourGadget colour("c", Ref(MakeObjectValue(inst), "c"));
  const ImRect rect = SettledRect(colour);
  // Drags the red field to the right.
  const ImVec2 start(rect.Min.x + 6, rect.GetCenter().y);
  DrawAlone(colour, start, true);
  DrawAlone(colour, start, false);
  // Eleven frames with the button held move the mouse 80 pixels in steps of 8. The field changes
  // by mouse movement between frames, so a single jump would test less of the drag than this does.
  for (int k = 0; k <= 10; ++k) DrawAlone(colour, ImVec2(start.x + 8 * k, start.y), true);
  DrawAlone(colour, ImVec2(start.x + 80, start.y), false);
  const auto packed = static_cast<uint32_t>(AsInt32(Get(inst, "c")));
  EXPECT_NE(packed & 0xFF, 0x30u) << "the red component was edited";
  EXPECT_EQ(packed >> 24, 0x80u);
  // The mask covers green and blue together. With the alpha check above, it shows that editing red
  // leaves the other three components at their starting bytes.
  EXPECT_EQ(packed & 0xFFFF00, 0x102000u);
}

TEST_F(OverlayTest, DropDownSpecifiers) {
  const struct {
    const char* text;
    // An entry without a number takes the previous value plus one, so mid after low:10 is 11, and
    // c after b:-3 is -2. Empty entries are skipped without using up a number, spaces in names are
    // kept, and a number may have a leading space and trailing letters, as in x: 7zz giving 7.
    std::vector<std::pair<std::string, int32_t>> selections;
  } rows[] = {
      {"red,green,blue", {{"red", 0}, {"green", 1}, {"blue", 2}}},
      {"low:10,mid,high:50", {{"low", 10}, {"mid", 11}, {"high", 50}}},
      {",,a, b:-3,,c,", {{"a", 0}, {" b", -3}, {"c", -2}}},
      {"x: 7zz", {{"x", 7}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const DropDownGadget::Selections parsed = ParseDropDownSpecifier(Str(row.text));
    // Copied into plain pairs so that gtest can compare and print a whole row at once.
    std::vector<std::pair<std::string, int32_t>> got;
    for (const auto& s : *parsed) got.emplace_back(s.name, s.value);
    EXPECT_EQ(got, row.selections);
  }
  // The specifier's errors are script errors a script can catch.
  EXPECT_EQ(ExpectThrow("dbg_drop_down", {MakeInt32Value(0), Str("a:x")}), "invalid stoi argument");
  EXPECT_EQ(ExpectThrow("dbg_drop_down", {MakeInt32Value(0), Str("a:99999999999")}), "stoi argument out of range");
}

TEST_F(OverlayTest, SpriteFramesWrapAndNeedACropWidth) {
  CSpriteZT::Table().DestroyAll();
  auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Table().Append(std::make_unique<CSpriteZT>()));
  sprite->SetName("spr_gem");
  // Four 8 by 8 frames side by side at x = 0, 8, 16 and 24. The second sprite below has a single
  // frame with widths of 0, which makes it unreadable.
  for (int16_t k = 0; k < 4; ++k) sprite->frames.push_back(sprite->NewFrameEntry(k * 8, 0, 8, 8, 0, 0, 8, 8, 8, 8, 1));
  sprite->frameCount = 4;
  auto* flat = static_cast<CSpriteZT*>(CSpriteZT::Table().Append(std::make_unique<CSpriteZT>()));
  flat->frames.push_back(flat->NewFrameEntry(0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 1));
  flat->frameCount = 1;
  const struct {
    // Image numbers wrap into 0 to 3 in both directions: 7 becomes 3, -1 becomes 3 and -6 becomes
    // 2. The text shows the zero-based frame before the count, so the last frame of four reads
    // 3/4.
    int32_t sprite, image;
    const char* text;  // null: unreadable
  } rows[] = {{sprite->index(), 7, "spr_gem - frame 3/4"},
              {sprite->index(), -1, "spr_gem - frame 3/4"},
              {sprite->index(), -6, "spr_gem - frame 2/4"},
              {flat->index(), 0, nullptr},
              {-1, 0, nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.image);
    const std::optional<SpriteFrameView> view =
        ReadSpriteFrame(SpriteAssetRefProxy(SpriteIndexToRef(row.sprite)), IntProxy(MakeInt32Value(row.image)));
    ASSERT_EQ(view.has_value(), row.text != nullptr);
    if (view) {
      EXPECT_EQ(view->text, row.text);
    }
  }
  CSpriteZT::Table().DestroyAll();
}

// ---- Copy and paste

TEST_F(OverlayTest, CopyThenPasteRestoresEveryValue) {
  QXObjectBase* inst = Struct();
  inst->Set(InternName("hp"), MakeInt32Value(12));
  inst->Set(InternName("speed"), MakeRealValue(2.5));
  inst->Set(InternName("title"), Str("knight"));
  ZTLArray* list = NewZTLArray(3);
  inst->Set(InternName("list"), list->ToValue());
  list->SetElement(1, MakeInt32Value(4));
  const ztval i = MakeObjectValue(inst);
  CallBuiltin("dbg_view", {Str("V"), MakeBoolValue(true)});
  const ztval section = CallBuiltin("dbg_section", {Str("S")});
  // Different gadget kinds over an integer, a real, a string and an array element put several
  // value types into one copy.
  CallBuiltin("dbg_checkbox", {Ref(i, "hp")});
  CallBuiltin("dbg_slider", {Ref(i, "speed")});
  CallBuiltin("dbg_text_input", {Ref(i, "title")});
  CallBuiltin("dbg_slider_int", {ref_create(i, Str("list"), 1)});
  // This text is a constant without a variable behind it, so it must not appear in the JSON, and
  // paste has nothing to restore for it.
  CallBuiltin("dbg_text", {Str("constant")});
  DBGSection& s = *FindSection(HandleTarget(section));
  // The action is called directly, as a press of the section's copy button would, so the test
  // needs no mouse or frame.
  s.copy_action(s);

  // Python's json module reads the clipboard.
  const std::string path = ::testing::TempDir() + "overlay_clipboard.json";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(ClipboardText().c_str(), f);
  std::fclose(f);
  // An independent parser shows that the text is valid JSON and not just something the paste code
  // happens to accept. Sorting the items makes the printed line independent of the order in which
  // copy wrote the keys.
  const std::string command = "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                              "print(sorted(d.items()))\" " + path;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  pclose(p);
  EXPECT_EQ(std::string(line), "[('hp', 12), ('list.1', 4), ('speed', 2.5), ('title', 'knight')]\n");

  // The four variables are overwritten first, so the values found after the paste can only have
  // come from the clipboard.
  inst->Set(InternName("hp"), MakeInt32Value(0));
  inst->Set(InternName("speed"), MakeRealValue(0));
  inst->Set(InternName("title"), Str(""));
  list->SetElement(1, MakeInt32Value(0));
  s.paste_action(s);
  // Numbers are compared as reals, so the check holds whether the paste stored an integer or a
  // real.
  EXPECT_EQ(RealOf(Get(inst, "hp")), 12);
  EXPECT_EQ(RealOf(Get(inst, "speed")), 2.5);
  EXPECT_EQ(ValueAsString(Get(inst, "title"))->text(), "knight");
  EXPECT_EQ(RealOf(list->GetElement(1)), 4);

  // Text that is not a JSON object changes nothing.
  for (const char* text : {"[1, 2]", "{broken", "17"}) {
    ClipboardText() = text;
    s.paste_action(s);
    // hp is still 12 from the successful paste. The three texts are a JSON array, broken JSON and
    // a bare number, and none may throw or write.
    EXPECT_EQ(RealOf(Get(inst, "hp")), 12);
  }
}

// ---- The pass

TEST_F(OverlayTest, NothingIsShownBeforeAnyDebugCall) {
  EXPECT_FALSE(OverlayActive());
  EXPECT_EQ(CallBuiltin("is_mouse_over_debug_overlay"), MakeBoolValue(false));
  EXPECT_EQ(CallBuiltin("dbg_get_gamepad_input"), MakeInt32Value(-1));
  DebugOverlaySettings& settings = GetDebugOverlaySettings();
  // With automatic choice, -1 is the answer while gamepad input is enabled and -3 once it is
  // disabled. The next step sets device 2 and gets 2 although input is still disabled, so a chosen
  // device takes precedence.
  settings.gamepad_enable = 0;
  EXPECT_EQ(CallBuiltin("dbg_get_gamepad_input"), MakeInt32Value(-3));
  settings.gamepad_device = 2;
  EXPECT_EQ(CallBuiltin("dbg_get_gamepad_input"), MakeInt32Value(2));
}

TEST_F(OverlayTest, EveryBuilderOpensTheOverlayAndNothingElseDoes) {
  QXObjectBase* inst = Struct();
  const ztval r = Ref(MakeObjectValue(inst), "v");
  const ztval i = MakeInt32Value(0);
  const struct {
    const char* name;
    std::vector<ztval> args;
    // Whether the call is expected to make the overlay visible. Even dbg_view with its visible
    // argument false does so, because that argument concerns the view and not the overlay.
    bool opens;
  } rows[] = {
      {"dbg_view", {Str("V"), MakeBoolValue(false)}, true}, {"dbg_section", {Str("S")}, true},
      {"dbg_button", {Str("B"), i}, true},                  {"dbg_checkbox", {r}, true},
      {"dbg_same_line", {}, true},                          {"dbg_text_separator", {r}, true},
      {"dbg_colour", {r}, true},                            {"dbg_color", {r}, true},
      {"dbg_drop_down", {r, Str("a,b")}, true},             {"dbg_slider", {r}, true},
      {"dbg_slider_int", {r}, true},                        {"dbg_text", {r}, true},
      {"dbg_text_input", {r}, true},                        {"dbg_watch", {r}, true},
      {"dbg_sprite", {r, r}, true},                         {"dbg_sprite_button", {i, r, r}, true},
      {"ref_create", {MakeObjectValue(inst), Str("v")}, false}, {"dbg_view_exists", {i}, false},
      {"dbg_set_view", {i}, false},                          {"dbg_control_exists", {i}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Switched off before each call, since a builder from an earlier row would otherwise leave it
    // on and hide a call that fails to open it.
    GetDebugOverlaySettings().visible = 0;
    CallBuiltin(row.name, row.args);
    EXPECT_EQ(GetDebugOverlaySettings().visible != 0, row.opens);
    EXPECT_EQ(OverlayActive(), row.opens);
  }
}

TEST_F(OverlayTest, ScaleAndTheScriptViewsSwitch) {
  DebugOverlaySettings& settings = GetDebugOverlaySettings();
  settings.scale = 2.0f;
  SetOverlayDisplaySize(1280, 720);
  // Scale 2 halves the logical display, so 1280 by 720 becomes 640 by 360, and the framebuffer
  // scale of 2 makes up for it. A scale of 0 is treated as 1 below, which avoids a division by
  // zero.
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 640);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 360);
  EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 2);
  settings.scale = 0;
  SetOverlayDisplaySize(1280, 720);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 1280);

  const ztval v = CallBuiltin("dbg_view", {Str("V"), MakeBoolValue(true), MakeInt32Value(10), MakeInt32Value(20)});
  DBGViewCustom* view = FindView(HandleTarget(v));
  settings.show_script_views = false;
  Frame();
  EXPECT_TRUE(view->first_frame) << "not walked while DebugViews is off";
  EXPECT_TRUE(view->visible);
  // Looking the window up by name shows that it was never submitted. The view's own visible flag
  // stays true, so switching the setting back on brings the view back unchanged.
  EXPECT_EQ(ImGui::FindWindowByName("V"), nullptr);
  settings.show_script_views = true;
  Frame();
  EXPECT_FALSE(view->first_frame);
  ImGuiWindow* window = ImGui::FindWindowByName("V");
  ASSERT_NE(window, nullptr);
  // The position given to dbg_view is applied in the first pass that walks the view, which is this
  // one and not the skipped one before it.
  EXPECT_EQ(window->Pos.x, 10);
  EXPECT_EQ(window->Pos.y, 20);
  EXPECT_TRUE(view->was_visible);
}

// The glyphs of the menu bar as its draw list holds them, in drawing order, each with its left and right
// edge: a quad whose corners carry a glyph's atlas coordinates is that glyph.
struct DrawnGlyph {
  char c;
  float x0, x1;
};
// Recovers the menu bar's text and its horizontal extent from the vertices, so a test can check
// what was drawn without a renderer. Returns an empty list when no menu bar window exists, which
// fails the caller's check of the menu names.
std::vector<DrawnGlyph> MenuBarGlyphs() {
  std::vector<DrawnGlyph> out;
  ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
  if (bar == nullptr) return out;
  const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  const ImVector<ImDrawVert>& v = bar->DrawList->VtxBuffer;
  // A glyph's quad has its top left corner at vertex i and its bottom right at i + 2. The scan
  // moves one vertex at a time because other shapes in the list needn't have four vertices, so a
  // quad can start at any index.
  for (int i = 0; i + 2 < v.Size; ++i) {
    for (const ImFontGlyph& g : font->Glyphs) {
      // Keeps the visible ASCII characters. Spaces are left out, which is why the expected strings
      // in the test below are written without them.
      if (g.Codepoint < 0x21 || g.Codepoint > 0x7E) continue;
      if (v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 && v[i + 2].uv.y == g.V1) {
        out.push_back({static_cast<char>(g.Codepoint), v[i].pos.x, v[i + 2].pos.x});
        break;
      }
    }
  }
  return out;
}

// The title beside the menus stands 400 pixels from the right edge, or after the last menu when the
// window is too narrow for that; it never covers a menu's name.
TEST_F(OverlayTest, TheMenuBarTitleNeverCoversTheMenus) {
  GetDebugOverlaySettings().visible = 1;
  for (const int32_t width : {1280, 640, 480, 400, 320, 200}) {
    SCOPED_TRACE(width);
    ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
    // Frame always uses 1280 by 720, so this test runs the same steps itself with its own widths.
    SetOverlayDisplaySize(width, 720);
    ImGui::NewFrame();
    RunOverlayPass();
    ImGui::Render();
    const std::vector<DrawnGlyph> glyphs = MenuBarGlyphs();
    std::string text;
    for (const DrawnGlyph& g : glyphs) text += g.c;
    // The menus' names come first; every glyph after them is the title's, cut at the edge where it must be.
    const std::string menus = "DebugViewsSystem";
    ASSERT_TRUE(text.starts_with(menus)) << text;
    EXPECT_TRUE(std::string("TessaluneZTRT0.20.0-v0.0.0.0<gamename>").starts_with(text.substr(menus.size())))
        << text;
    float menus_end = 0;
    // The right edge of the rightmost menu glyph. The title has to start beyond it, even at 200
    // pixels, where little or nothing of the title may be left.
    for (size_t k = 0; k < menus.size(); ++k) menus_end = std::max(menus_end, glyphs[k].x1);
    for (size_t k = menus.size(); k < glyphs.size(); ++k) {
      EXPECT_GT(glyphs[k].x0, menus_end) << text;
      EXPECT_LT(glyphs[k].x0, static_cast<float>(width)) << text;
    }
    if (width >= 640) {
      ASSERT_GT(glyphs.size(), menus.size()) << text;
      // At width 640 the title should start near 640 - 400 = 240. Narrower windows have no fixed
      // place to check, since the title moves to wherever the menus end.
      EXPECT_NEAR(glyphs[menus.size()].x0, static_cast<float>(width - 400), 8.0f);
    }
  }
}

TEST_F(OverlayTest, GlyphRequestsMergeIntoTheAtlas) {
  CallBuiltin("dbg_add_font_glyphs", {Str("no such font.ttf")});
  // A font file that can't be found queues nothing, so the later processing never meets a request
  // without data.
  EXPECT_TRUE(GetOverlayRegistry().glyph_requests.empty());
  FILE* f = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb");
  ASSERT_NE(f, nullptr) << "fonts-dejavu-core";
  FontGlyphRequest request;
  // The byte is held in an int, so a 0xFF in the font differs from EOF and doesn't end the read
  // early.
  for (int c; (c = std::fgetc(f)) != EOF;) request.bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  request.size = 13;
  request.range = 5;  // Cyrillic
  GetOverlayRegistry().glyph_requests.push_back(std::move(request));
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  // Taken before processing, because a merge changes the atlas and the new glyphs can only be
  // drawn after the texture has been uploaded again.
  const int32_t before = GetDebugWorld().overlay_context.font_texture;
  EXPECT_EQ(ProcessFontGlyphRequests(), 1);
  // The lookup without fallback returns null for a missing glyph. The ordinary lookup would give
  // the replacement glyph, and the check would pass without a merge.
  EXPECT_NE(font->FindGlyphNoFallback(0x0416), nullptr) << "ZHE merged into the overlay's font";
  EXPECT_TRUE(GetOverlayRegistry().glyph_requests.empty());
  EXPECT_NE(GetDebugWorld().overlay_context.font_texture, before) << "the atlas went up again";
  // The first call emptied the queue, so a second one reports 0 requests. The frame after it shows
  // that the rebuilt atlas can be drawn with.
  EXPECT_EQ(ProcessFontGlyphRequests(), 0);
  Frame();
}

// ---- Input

TEST_F(OverlayTest, PlatformEventsReachDearImGui) {
  // Called twice on purpose. The wheel check at the end of the test would read 2 instead of 1 if
  // the second call added the handlers again.
  RegisterImGUIEventHandlers();
  RegisterImGUIEventHandlers();
  PlatformEventSignals& s = GetPlatformEvents();
  ImGuiIO& io = ImGui::GetIO();
  // Overlay key values start at kFirstOverlayKey, while KeysDown is indexed from 0. A key of 0
  // would give a negative index, so the loop skips those rows before using it.
  const auto key_slot = [](int32_t key) { return key - kFirstOverlayKey; };

  const struct {
    int32_t code;
    // The zero rows include negative and very large codes, so they also check that the mapping
    // doesn't index outside its table.
    int32_t key;  // 0: none
  } keys[] = {{20, 0}, {65, 546}, {8, 523}, {48, 536}, {105, 621}, {123, 583}, {222, 596}, {7, 0}, {223, 0},
              {-1, 0}, {1 << 30, 0}};
  for (const auto& row : keys) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(static_cast<int32_t>(KeyMap(row.code)), row.key);
    if (row.key == 0) continue;
    KeyboardEvent e;
    e.key = row.code;
    s.key_down.Run(e);
    EXPECT_TRUE(io.KeysDown[key_slot(row.key)]);
    // Stands for a frame that has seen the press. Without it, the release below would be held back
    // for one frame and the key would still read as down.
    ApplyOverlayInput();
    s.key_up.Run(e);
    EXPECT_FALSE(io.KeysDown[key_slot(row.key)]);
  }
  KeyboardEvent ctrl;
  ctrl.key = 163;
  s.key_down.Run(ctrl);
  EXPECT_TRUE(io.KeyCtrl);
  ApplyOverlayInput();
  s.key_up.Run(ctrl);
  EXPECT_FALSE(io.KeyCtrl);

  MouseButtonEvent button;
  // None of these buttons may set a slot. Platform buttons count from 1 and Dear ImGui's from 0,
  // so button 2 below lands in MouseDown[1], and a careless subtraction would turn 0 or -3 into a
  // negative index.
  for (int32_t b : {4, 5, 0, -3}) {
    button.button = b;
    s.mouse_button_down.Run(button);
    for (bool down : io.MouseDown) EXPECT_FALSE(down) << "button " << b;
  }
  button.button = 2;
  s.mouse_button_down.Run(button);
  EXPECT_TRUE(io.MouseDown[1]);
  ApplyOverlayInput();
  s.mouse_button_up.Run(button);
  EXPECT_FALSE(io.MouseDown[1]);
  // A press and its release before any frame saw it: the press lasts one frame.
  s.mouse_button_down.Run(button);
  s.mouse_button_up.Run(button);
  EXPECT_TRUE(io.MouseDown[1]);
  ApplyOverlayInput();
  EXPECT_TRUE(io.MouseDown[1]) << "the first frame sees the press";
  ApplyOverlayInput();
  EXPECT_FALSE(io.MouseDown[1]) << "the next the release";

  // Reads the overlay's own record of a gamepad key, both its pressed flag and its analogue value,
  // before ApplyOverlayInput hands it on to Dear ImGui.
  const auto pad_state = [](OverlayKey key) {
    const OverlayInput& input = GetDebugWorld().overlay_input;
    const size_t slot = static_cast<size_t>(static_cast<int32_t>(key) - kFirstOverlayKey);
    return std::make_pair(input.down[slot], input.value[slot]);
  };
  GamepadAxisMotionEvent axis;
  axis.axis = 32785;
  const struct {
    // One axis drives two opposite keys: negative values press left and positive ones right. -0.05
    // falls in the dead zone, NaN presses neither key, and -1e300 is limited to 1.
    double v;
    bool left_down;
    float left;
    bool right_down;
    float right;
  } sticks[] = {{-0.05, false, 0, false, 0}, {-0.5, true, 0.5f, false, 0}, {0.75, false, 0, true, 0.75f},
                {std::nan(""), false, 0, false, 0}, {-1e300, true, 1.0f, false, 0}};
  // The rows run in sequence on one axis, so 0.75 after -0.5 also checks that the left key is
  // released when the stick crosses over.
  for (const auto& row : sticks) {
    SCOPED_TRACE(row.v);
    axis.value = row.v;
    s.gamepad_axis_motion.Run(axis);
    EXPECT_EQ(pad_state(OverlayKey::GamepadLStickLeft), std::make_pair(row.left_down, row.left));
    EXPECT_EQ(pad_state(OverlayKey::GamepadLStickRight), std::make_pair(row.right_down, row.right));
  }
  axis.axis = 40000;
  axis.value = 1;
  // An unknown axis number must simply be ignored. There is no value to check, only that the call
  // returns.
  s.gamepad_axis_motion.Run(axis);

  // Listening to device 1: device 0's buttons and axes are not the overlay's; connecting still is.
  GetDebugOverlaySettings().gamepad_device = 1;
  GamepadButtonEvent face;
  face.pad = 0;
  face.button = 32769;
  s.gamepad_button_down.Run(face);
  EXPECT_FALSE(pad_state(OverlayKey::GamepadFaceDown).first);
  axis.pad = 0;
  axis.axis = 32775;
  axis.value = 0.9;
  s.gamepad_axis_motion.Run(axis);
  EXPECT_FALSE(pad_state(OverlayKey::GamepadL2).first);
  // Cleared by hand so that the flag can only come back through the connect event.
  io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
  GamepadConnectEvent connect;
  s.gamepad_connect.Run(connect);
  EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_HasGamepad);
  face.pad = 1;
  s.gamepad_button_down.Run(face);
  EXPECT_TRUE(pad_state(OverlayKey::GamepadFaceDown).first);
  ApplyOverlayInput();
  EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], 1.0f);
  s.gamepad_button_up.Run(face);
  face.button = 32775;  // a trigger is the axis rule's
  s.gamepad_button_down.Run(face);
  EXPECT_FALSE(pad_state(OverlayKey::GamepadL2).first);
  GamepadDisconnectEvent disconnect;
  s.gamepad_disconnect.Run(disconnect);
  EXPECT_FALSE(io.BackendFlags & ImGuiBackendFlags_HasGamepad);

  // The step's instance mouse events wait while the shown overlay wants the mouse.
  const ztval view = CallBuiltin("dbg_view", {Str("M"), MakeBoolValue(true), MakeInt32Value(0), MakeInt32Value(0),
                                              MakeInt32Value(300), MakeInt32Value(200)});
  ASSERT_NE(FindView(HandleTarget(view)), nullptr);
  Frame(ImVec2(100, 100));
  // Dear ImGui decides which window is under the mouse from the windows of the previous frame, so
  // the new view has to be drawn once before the second frame can report the capture.
  Frame(ImVec2(100, 100));
  EXPECT_TRUE(io.WantCaptureMouse);
  EXPECT_TRUE(AnyInputCaptured(InputCapture::InstanceMouseEvents));
  // Hiding the overlay ends the capture at once, without another frame, although Dear ImGui's own
  // flag still holds the last frame's answer.
  GetDebugOverlaySettings().visible = 0;
  EXPECT_FALSE(AnyInputCaptured(InputCapture::InstanceMouseEvents));
  GetDebugOverlaySettings().visible = 1;
  Frame(ImVec2(900, 600));
  Frame(ImVec2(900, 600));
  EXPECT_FALSE(AnyInputCaptured(InputCapture::InstanceMouseEvents));

  // Registered once: one key event moves the overlay's view of the wheel once.
  MouseWheelEvent wheel;
  wheel.y = 1;
  io.MouseWheel = 0;
  s.mouse_wheel.Run(wheel);
  EXPECT_EQ(io.MouseWheel, 1.0f);
}

// ---- Hostile callbacks and handles

TEST_F(OverlayTest, CallbacksThatThrowOrDeleteTheirViewLeaveThePassWhole) {
  // kill_view adds 1 to this variable, so it needs a number to start from. The total shows at the
  // end how often the callback ran.
  GetGlobalObject()->Set(InternName("clicks"), MakeInt32Value(0));
  const ztval view = CallBuiltin("dbg_view", {Str("Own"), MakeBoolValue(true), MakeInt32Value(0), MakeInt32Value(0),
                                              MakeInt32Value(300), MakeInt32Value(200)});
  // kill_view reads this global to learn which view to delete, which here is the view that holds
  // its own button.
  GetGlobalObject()->Set(InternName("view"), view);
  CallBuiltin("dbg_button", {Str("fail"), GetGlobalObject()->Get(InternName("fail"))});
  CallBuiltin("dbg_button", {Str("kill"), GetGlobalObject()->Get(InternName("kill_view"))});
  ImGuiContext& g = *ImGui::GetCurrentContext();
  Frame();
  // The first button shares the line of the "Default" section's header (its buttons' places are kept), right
  // of the header's label; the second sits below.
  for (float x = 200; x < 296 && log_->Count(2, "boom") == 0; x += 4) {
    // The exact place of the button depends on the font and layout, so the test clicks along the
    // header line in steps of 4 pixels and stops once the error has been logged.
    Frame(ImVec2(x, 37), true);
    Frame(ImVec2(x, 37), false);
    // An empty window stack after the frame means that each Begin met its End although the
    // callback threw in the middle of drawing the window.
    EXPECT_EQ(g.CurrentWindowStack.Size, 0);
  }
  EXPECT_EQ(log_->Count(2, "boom"), 1);
  bool killed = false;
  for (float y = 48; y < 120 && !killed; y += 3) {
    Frame(ImVec2(30, y), true);
    Frame(ImVec2(30, y), false);
    EXPECT_EQ(g.CurrentWindowStack.Size, 0);
    // The two counters agree only when the frame was properly ended, so the deletion didn't
    // abandon the pass halfway.
    EXPECT_EQ(g.FrameCountEnded, g.FrameCount);
    // The view is looked up in the registry and not touched through its old pointer, which may no
    // longer be valid at this point.
    killed = FindView(HandleTarget(view)) == nullptr;
  }
  EXPECT_TRUE(killed);
  // One press gives one call. The pass that follows must also run cleanly without the view it drew
  // before.
  EXPECT_EQ(AsInt32(GetGlobalObject()->Get(InternName("clicks"))), 1);
  Frame();

  // Handles that are no live overlay objects.
  const ztval odd[] = {view, MakeInt32Value(7), kUndefinedValue, MakeRawPointerValue(&killed), Str("x")};
  for (const ztval h : odd) {
    // Each handle must be refused with false and without a throw: a deleted view, a number,
    // undefined, a pointer to something that isn't an overlay object, and a string.
    EXPECT_EQ(CallBuiltin("dbg_set_view", {h}), MakeBoolValue(false));
    EXPECT_EQ(CallBuiltin("dbg_set_section", {h}), MakeBoolValue(false));
    EXPECT_EQ(CallBuiltin("dbg_control_delete", {h}), MakeBoolValue(false));
    EXPECT_EQ(CallBuiltin("dbg_section_exists", {h}), MakeBoolValue(false));
    CallBuiltin("dbg_view_delete", {h});
  }
}

}  // namespace
}  // namespace zt
