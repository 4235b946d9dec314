// The requests through DispatchRequest on a VM with a debugger state: replies checked byte by byte against
// the layouts worked out by hand, the wire values, breakpoints by address, a paused frame read with its
// caller, and payloads that would read past their end.
#include "debugger/debug_requests.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "net/net_test_support.h"
#include "script/debug_state.h"
#include "script/interpreter.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using net::testing::CapturedLog;

// inner (lines 11-12) reads and bumps the global counter into its local n; outer (line 21) calls it with
// the argument 5.
constexpr const char* kModule = R"(
.function inner ztl
.location "dbg.ztl" 10
.reg %self
.reg %other
.reg %global
.reg %n
.temp %one
.const #counter name "counter"
.const #k1 int32 1
.block @b
  .line 11
  pget %n, %global, #counter
  ldc %one, #k1
  add %n, %n, %one
  .line 12
  pset %n, %global, #counter
  ret %n

.function outer ztl
.location "dbg.ztl" 20
.reg %self
.reg %other
.reg %global
.reg %t
.const #inner link "inner"
.const #five int32 5
.block @b
  .line 21
  ldc %t, #five
  static_call %t, #inner, %self, %t
  ret %t
)";

// Little-endian words, to write payloads and expected replies.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& U16(uint16_t v) { return Put(v, 2); }
  Bytes& U32(uint32_t v) { return Put(v, 4); }
  Bytes& U64(uint64_t v) { return Put(v, 8); }
  Bytes& Text(std::string_view text) {  // a wire string
    // The length counts the closing NUL: "tail" is written as 5 and five bytes, and the empty text
    // as 1 and a zero byte.
    U32(static_cast<uint32_t>(text.size() + 1));
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    return *this;
  }
  Bytes& Put(uint64_t v, int n) {
    // Lowest byte first: Put(0x0102, 2) appends 02, then 01.
    for (int i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
};

// Reads a reply back.
struct Reply {
  // A reference, so the reply must outlive its reader; the tests keep it in a named variable.
  const std::vector<uint8_t>& data;
  size_t at = 8;
  uint64_t Get(int n) {
    EXPECT_LE(at + n, data.size());
    // EXPECT_LE only reports, so this return is what keeps the loop inside the buffer. The
    // position does not move on a short reply.
    if (at + n > data.size()) return 0;
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{data[at + i]} << (8 * i);
    at += n;
    return v;
  }
  uint32_t U32() { return static_cast<uint32_t>(Get(4)); }
  uint64_t U64() { return Get(8); }
  std::string Text() {
    const uint32_t n = U32();
    // A length of zero is bad because even the empty text counts its NUL; without this test n - 1
    // would wrap.
    if (n == 0 || at + n > data.size()) return "<bad>";
    std::string s(reinterpret_cast<const char*>(data.data() + at), n - 1);
    at += n;
    return s;
  }
  // A wire value as "kind:data", objects without their id.
  std::string Value() {
    const uint32_t kind = U32();
    switch (kind) {
      // These kinds carry 8 bytes, shown as a plain unsigned number; a real therefore appears as
      // its bit pattern, not its value.
      case 0: case 3: case 10: case 13: case 15: return std::to_string(kind) + ":" + std::to_string(U64());
      case 1: return "1:" + Text();
      // Ids are addresses that can differ from run to run, so they are read past and left out of
      // the text.
      case 2: U64(); return "2";
      case 6: U64(); return "6:" + std::to_string(U32());
      case 7: return "7:" + std::to_string(static_cast<int32_t>(U32()));
      // An undefined value (5) or null (12) is its kind word alone.
      default: return std::to_string(kind);
    }
  }
  // True only if the reply has no bytes beyond those the test read.
  bool done() const { return at == data.size(); }
};

class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, true, 1);
    ZtirResult<ZtirModule> module = AssembleZtir(kModule);
    ASSERT_TRUE(module.ok()) << module.error().Text();
    ASSERT_TRUE(LoadModuleBuffer(WriteZtirModule(module.value()), "dbg"));
    // inner reads this global through pget, so it has to be set before outer is called; from 0,
    // the first call returns 1.
    GetGlobalObject()->Set(InternName("counter"), MakeInt32Value(0));
    // dbg.ztl covers addresses 1000 to 1059 (lines 1 to 60); tail.ztl 2000 to 2009. An obj_a event of
    // type 20 lies outside the IDE's groups.
    DebugInfoResult read = ReadDebugInfo(std::string(ZT_QXDEBUG_FIXTURES) + "/requests.qxdebug");
    ASSERT_NE(read.info, nullptr) << read.error;
    info_ = std::move(read.info);
  }
  void TearDown() override {
    info_.reset();
    ShutdownScriptVM(true);
  }
  InterpreterDebugState& State() { return *GetInterpreter().debug_state; }

  // Dispatches one request; `replied` says whether it wrote a reply, which is returned header included.
  std::vector<uint8_t> Dispatch(uint32_t type, const Bytes& payload, bool* replied = nullptr) {
    // One buffer serves every request of a test, so each starts from an empty one; the returned
    // copy stays valid after the next Dispatch.
    reply_.clear();
    ReplyWriter writer(reply_);
    RequestReader reader(payload.data);
    RequestContext context{State(), *info_};
    const bool wrote = DispatchRequest(type, reader, writer, context);
    if (replied) *replied = wrote;
    // The return value must agree with the writer: a reply exists exactly when the cursor has
    // moved past the header.
    EXPECT_EQ(wrote, writer.cursor() > ReplyWriter::kHeaderSize);
    // Only the bytes up to the cursor are the reply, whatever the buffer's size.
    return std::vector<uint8_t>(reply_.begin(), reply_.begin() + writer.cursor());
  }
  // The expected reply: 8 header bytes (written by the link, zero here) and the words.
  static std::vector<uint8_t> Expected(const Bytes& words) {
    std::vector<uint8_t> out(8, 0);
    out.insert(out.end(), words.data.begin(), words.data.end());
    return out;
  }

  std::unique_ptr<DebugInfo> info_;
  std::vector<uint8_t> reply_;
};

TEST_F(RequestsTest, PingAndTheFixedUpdateWhileRunning) {
  EXPECT_FALSE(State().paused());
  EXPECT_EQ(Dispatch(1, Bytes().U32(0xA1B2C3D4)),
            Expected(Bytes().U32(1).U32(0).U32(0xA1B2C3D4).U32(0).U32(0).U32(0).U64(0).U16(0).Text("").U32(0)));
  // Flags 0, running: type, paused 0, no globals, six zeros, 0: 40 bytes of payload.
  const std::vector<uint8_t> update = Dispatch(11, Bytes().U32(0));
  EXPECT_EQ(update.size(), 8u + 40u);
  EXPECT_EQ(update, Expected(Bytes().U32(11).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0)));
  EXPECT_EQ(Dispatch(15, Bytes()), Expected(Bytes().U32(15).U32(50)));
  EXPECT_EQ(Dispatch(21, Bytes()), Expected(Bytes().U32(21).U32(0)));
  // Type 16 takes a count and pairs of words; the first of each pair comes back followed by all
  // ones.
  EXPECT_EQ(Dispatch(16, Bytes().U32(2).U32(7).U32(0).U32(9).U32(0)),
            Expected(Bytes().U32(16).U32(2).U32(7).U32(0xFFFFFFFF).U32(9).U32(0xFFFFFFFF)));
  EXPECT_EQ(Dispatch(13, Bytes().U32(1).U32(4).U32(5).U32(6)),
            Expected(Bytes().U32(13).U32(0).U32(4).U32(5).U32(6).U32(0xFFFFFFFF)));
  EXPECT_EQ(Dispatch(18, Bytes().U32(2).U64(1).U64(2)), Expected(Bytes().U32(18).U32(2).U32(0xFFFFFFFF).U32(0xFFFFFFFF)));
  // This text is framed unlike Bytes::Text: the length 1 leaves out the NUL that follows, so the
  // payload is written by hand.
  EXPECT_EQ(Dispatch(17, Bytes().U64(0).U64(0).U32(1).Put('a', 1).Put(0, 1)), Expected(Bytes().U32(17).U32(0)));
  const std::vector<uint8_t> instances = Dispatch(7, Bytes().U32(1).U32(100042));
  ASSERT_EQ(instances.size(), 8u + 8u + 84u * 4u);  // id, 1, 50, 79 zeros, 5, 0
  Reply r{instances};
  EXPECT_EQ(r.U32(), 7u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 100042u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 50u);
  // Watches: everything but the id is read and dropped.
  const Bytes watch = Bytes().U32(1).U32(77).U32(1).Put('w', 1).U32(0).U32(1).U32(0).U32(1).U64(3).U32(0).U32(0).U32(2).U32(1).U32(1);
  EXPECT_EQ(Dispatch(10, watch), Expected(Bytes().U32(10).U32(0).U32(77).U32(5)));
}

TEST_F(RequestsTest, BatchesReplyOnlyWhenASubCommandDoes) {
  CapturedLog log;
  // Stop, then an update: the update sees the game paused (with no live frame).
  const std::vector<uint8_t> batch = Dispatch(19, Bytes().U32(2).U32(3).U32(11).U32(0));
  // The stop took effect inside the batch, before the update ran, so sub-commands run in payload
  // order.
  EXPECT_TRUE(State().paused());
  // The reply counts the sub-commands that wrote something, not those sent: 1 of 2 here, as the
  // stop writes nothing. With no frame to describe, the address is all ones.
  EXPECT_EQ(batch, Expected(Bytes().U32(19).U32(1).U32(11).U32(1).U32(0).U64(0).U64(0xFFFFFFFFFFFFFFFFull)
                                .U32(0).Text("").U32(0).U32(0).U32(0).U32(0).U32(0).U32(0)
                                .U32(0).U32(0).U32(0).U32(0).Text("")));
  const std::vector<std::string> lines = log.Take();
  // Searched for rather than compared whole, since the batch logs other lines as well.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ZTRT debugger: invalid frame\n"), lines.end());
  // Only a start: the game resumes and nothing is sent; nor for an empty or negative count.
  bool replied = true;
  EXPECT_EQ(Dispatch(19, Bytes().U32(1).U32(4), &replied).size(), 8u);
  EXPECT_FALSE(replied);
  EXPECT_FALSE(State().paused());
  // The second count is -1 as a signed word. Neither throws, while a positive count beyond the
  // payload is refused as malformed in the last test.
  for (const uint32_t count : {0u, 0xFFFFFFFFu}) {
    Dispatch(19, Bytes().U32(count), &replied);
    EXPECT_FALSE(replied);
  }
}

TEST_F(RequestsTest, RequestsAreLoggedByNameAndUnknownTypesByNumber) {
  CapturedLog log;
  // Starts true, so the false checked below must come from Dispatch.
  bool replied = true;
  Dispatch(99, Bytes(), &replied);
  EXPECT_FALSE(replied);
  Dispatch(0, Bytes(), &replied);
  EXPECT_FALSE(replied);
  Dispatch(5, Bytes(), &replied);
  Dispatch(14, Bytes(), &replied);
  Dispatch(20, Bytes(), &replied);
  EXPECT_TRUE(State().stop_requested());
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "Received request: 99\n", "Received request: eNone\n", "Received request: eSingleStep\n",
                            "ZTRT debugger: command no longer supported 'eSingleStep'\n",
                            "Received request: eRestartTarget\n",
                            "ZTRT debugger: RestartTarget request not yet supported\n",
                            "Received request: eQuitDebugger\n", "ZTRT debugger: Quit instruction received\n"}));
}

TEST_F(RequestsTest, GameDataListsScriptsObjectsWithSortedEventsAndPlainScripts) {
  const std::vector<uint8_t> data = Dispatch(2, Bytes());
  Reply r{data};
  // The last word, 2, is the number of scripts; for each follow its index and display name.
  for (const uint32_t v : {2u, 0x5665725Fu, 19u, 0u, 0x434F4445u, 2u}) EXPECT_EQ(r.U32(), v);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.Text(), "ztl_obj_a_dbg");
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Text(), "tail");
  EXPECT_EQ(r.U32(), 0x4F424A5Fu);
  EXPECT_EQ(r.U32(), 1u);
  for (const uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu}) EXPECT_EQ(r.U32(), v);
  EXPECT_EQ(r.Text(), "obj_a");
  // Fifteen groups go out in order whether or not the object has events in them, an empty one as a
  // single zero. The object's event of type 20 has no group and is left out.
  for (int type = 0; type < 15; ++type) {
    SCOPED_TRACE(type);
    if (type != 3) {
      EXPECT_EQ(r.U32(), 0u);
      continue;
    }
    EXPECT_EQ(r.U32(), 2u);  // subtypes 4 and 1 in the file, sorted here
    for (const uint32_t subtype : {1u, 4u}) {
      EXPECT_EQ(r.U32(), subtype);
      EXPECT_EQ(r.U32(), 0u);
      EXPECT_EQ(r.U64(), 1000u);
      EXPECT_EQ(r.Text(), "ztl_obj_a_dbg");
    }
  }
  EXPECT_EQ(r.U32(), 0x53435254u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U64(), 2000u);
  EXPECT_EQ(r.U64(), 2000u);
  EXPECT_EQ(r.Text(), "tail");
  for (const uint32_t v : {0x46554E43u, 0u, 0u, 0x43434F44u, 0u, 0x544D4C4Eu, 0u}) EXPECT_EQ(r.U32(), v);
  // Catches extra words at the end, which the reads above would not notice.
  EXPECT_TRUE(r.done());
}

TEST_F(RequestsTest, BreakpointsResolveAddressesToScriptLines) {
  CapturedLog log;
  // 1010 is line 11 of dbg.ztl; 1000 line 1, where no code lies; 1060 is base + size, past the script.
  Dispatch(9, Bytes().U32(3).U64(1010).U32(1).U32(2).U16(0).U64(1000).U32(1).U32(0).U64(1060).U32(1).U32(0));
  // Of the three entries one takes. An entry is an address, a word that sets (1) or clears (0),
  // and a length of extra bytes to skip, 2 in the first entry, matched by its U16. A wrong length
  // would misread the next address.
  EXPECT_EQ(State().breakpoint_count(), 1u);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "Received request: eStartBreakpoint\n", "Trying to insert breakpoint in 'dbg.ztl' at line 11\n",
                            "Inserted breakpoint in 'dbg.ztl' at line 11\n",
                            "Trying to insert breakpoint in 'dbg.ztl' at line 1\n",
                            "Failed to insert breakpoint in 'dbg.ztl' at line 1\n",
                            "ZTRT debugger: Could not find script matching breakpoint address '1060'\n"}));
  Dispatch(9, Bytes().U32(1).U64(1010).U32(0).U32(0));
  EXPECT_EQ(State().breakpoint_count(), 0u);
}

TEST_F(RequestsTest, WireValuesTakeTheirKindsAndObjectsAreReadByTheirIds) {
  QXObjectBase* plain = NewPlainObject();
  ZTLArray* array = NewZTLArray(2);
  array->SetElement(0, MakeRealValue(0.5));
  array->SetElement(1, MakeInt32Value(9));
  QXObjectBase* array_object = NewPlainObject();
  // An object whose internal value is an array goes out as an object with sub-kind 5, not as kind
  // 2.
  array_object->SetInternalValue(array->ToValue());
  const ztval function = GetGlobalObject()->Get(InternName("outer"));
  int marker = 0;
  const ztval big = MakeInt64Value(int64_t{1} << 50);
  struct Case {
    const char* name;
    ztval value;
    Bytes expected;
  };
  // An object's wire id is its address, which the expected words rely on.
  const uint64_t plain_id = reinterpret_cast<uintptr_t>(plain);
  const uint64_t array_id = reinterpret_cast<uintptr_t>(array);
  const Case cases[] = {
      {"real", MakeRealValue(2.5), Bytes().U32(0).U64(0x4004000000000000ull)},
      {"string", MakeStringValueFromCString("h\xC3\xA9"), Bytes().U32(1).Text("h\xC3\xA9")},
      {"script array", array->ToValue(), Bytes().U32(2).U64(array_id)},
      {"raw pointer", MakeRawPointerValue(&marker), Bytes().U32(3).U64(reinterpret_cast<uintptr_t>(&marker))},
      {"undefined", kUndefinedValue, Bytes().U32(5)},
      {"unset", kUnsetValue, Bytes().U32(5)},
      {"plain object", MakeObjectValue(plain), Bytes().U32(6).U64(plain_id).U32(0)},
      {"array object", MakeObjectValue(array_object), Bytes().U32(6).U64(reinterpret_cast<uintptr_t>(array_object)).U32(5)},
      {"function", function, Bytes().U32(6).U64(reinterpret_cast<uintptr_t>(ValueAsObject(function))).U32(3)},
      {"int32", MakeInt32Value(-5), Bytes().U32(7).U32(0xFFFFFFFB)},
      {"int64", big, Bytes().U32(10).U64(uint64_t{1} << 50)},
      {"null", kNullValue, Bytes().U32(12)},
      {"true", MakeBoolValue(true), Bytes().U32(13).U64(0x3FF0000000000000ull)},
      {"false", MakeBoolValue(false), Bytes().U32(13).U64(0)},
      {"resource", MakeResourceRefValue(3, 7), Bytes().U32(15).U64(0x300000007ull)},
  };
  // This loop also sets up the requests after it: writing a value registers its object with the
  // debugger state, so the id lookups below would fail if it ran later.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    ReplyWriter writer(out);
    WriteWireValue(writer, State(), c.value);
    EXPECT_EQ(out, Expected(c.expected));
  }
  // Written objects are registered: an object without properties answers 1 then 0; an id never written
  // is not found. The array answers its elements.
  CapturedLog log;
  // An unknown id still gets its entry, the id and one zero, so the reply keeps the order of the
  // request.
  EXPECT_EQ(Dispatch(8, Bytes().U32(2).U64(plain_id).U64(12345)),
            Expected(Bytes().U32(8).U32(2).U64(plain_id).U32(1).U32(0).U64(12345).U32(0)));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Received request: eGetJSInstanceData\n",
                                                   "ZTRT debugger: Instance member request failed\n"}));
  // The object is already registered; a new property needs no second registration, as the request
  // reads the live object.
  plain->Set(InternName("hp"), MakeInt32Value(3));
  EXPECT_EQ(Dispatch(8, Bytes().U32(1).U64(plain_id)),
            Expected(Bytes().U32(8).U32(1).U64(plain_id).U32(1).U32(1).Text("hp").U32(7).U32(3)));
  // plain_id is registered but holds no array, and so gets zeros instead of elements.
  EXPECT_EQ(Dispatch(12, Bytes().U32(2).U64(array_id).U32(0).U64(plain_id).U32(0)),
            Expected(Bytes().U32(12).U32(2).U64(array_id).U32(2).U32(0).U32(2).U32(0).U64(0x3FE0000000000000ull).U32(7).U32(9)
                         .U64(plain_id).U32(0).U32(0).U32(0)));
}

// A link that answers the first pause with the given requests, then resumes.
class RequestingLink : public DebuggerInterface {
 public:
  explicit RequestingLink(std::function<void()> on_pause) : on_pause_(std::move(on_pause)) {}
  void Poll(InterpreterDebugState& state) override {
    if (!state.paused()) return;
    // The callback is moved out before it is called, so it runs on the first pause only and its
    // captured locals are not touched after that.
    if (on_pause_) std::exchange(on_pause_, nullptr)();
    // Nothing else in the test resumes; without this the paused script would not continue.
    state.Resume();
  }

 private:
  std::function<void()> on_pause_;
};

TEST_F(RequestsTest, APausedUpdateReadsTheFrameItsCallerAndTheGlobals) {
  std::vector<uint8_t> update;
  std::vector<uint8_t> bare;
  // The lambda runs inside CallBuiltin below, while inner and outer are live, and reads the same
  // paused frame twice, with flags 0x48 and with none.
  State().SetInterface(std::make_unique<RequestingLink>([&] {
    update = Dispatch(11, Bytes().U32(0x48));
    bare = Dispatch(11, Bytes().U32(0));
  }));
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 12));
  // inner computes 0 + 1 and returns it; the 5 passed in is not used in the sum.
  EXPECT_EQ(AsInt32(testing::CallBuiltin("outer")), 1);
  ASSERT_FALSE(update.empty());

  Reply r{update};
  for (const uint32_t v : {11u, 1u, 0u}) EXPECT_EQ(r.U32(), v);
  EXPECT_EQ(r.U64(), 0u);
  EXPECT_EQ(r.U64(), 1000u);  // dbg.ztl's base
  EXPECT_EQ(r.U32(), 11u);    // line 12, less one
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.Value().substr(0, 1), "6");  // self: an object
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  r.Value();  // other, whatever it is
  bool found_n = false;
  // The count is read once, in the loop's initialiser. Locals are matched by name, as their order
  // and number are not part of the test.
  for (uint32_t locals = r.U32(), i = 0; i < locals; ++i) {
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    const std::string name = r.Text();
    const std::string value = r.Value();
    if (name == "n") {
      found_n = true;
      EXPECT_EQ(value, "7:1");  // the counter, bumped on line 11
    }
  }
  EXPECT_TRUE(found_n);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 1u);  // inner's one argument
  EXPECT_EQ(r.U32(), 7u);
  EXPECT_EQ(r.U32(), 5u);
  EXPECT_EQ(r.U32(), 1u);     // one older frame: outer
  EXPECT_EQ(r.U64(), 1000u);
  EXPECT_EQ(r.U32(), 20u);  // line 21, less one
  // Without flags the call stack is one all-ones word, then no globals, the empty text, ten zeros and the
  // empty text end the reply.
  const Bytes tail = Bytes().U32(0).U32(0xFFFFFFFF).U32(0).Text("").U64(0).U64(0).U64(0).U64(0).U64(0).Text("");
  // The tail is compared from the end, since the frame's values come first; a reply shorter than
  // the tail would put that start before the buffer.
  ASSERT_GT(bare.size(), tail.data.size());
  EXPECT_EQ(std::vector<uint8_t>(bare.end() - tail.data.size(), bare.end()), tail.data);
}

TEST_F(RequestsTest, PayloadsThatWouldReadPastTheirEndAreRefused) {
  struct Case {
    const char* name;
    uint32_t type;
    Bytes payload;
  };
  // Each payload breaks off or claims more than it holds, save the batch inside a batch, whose
  // bytes are complete and which is refused for the nesting.
  const Case cases[] = {
      {"ping without its token", 1, Bytes().U16(1)},
      {"huge js instance count", 8, Bytes().U32(0x10000000).U64(1)},
      {"huge instance count", 7, Bytes().U32(0xFFFFFFFF)},
      {"array entry cut short", 12, Bytes().U32(1).U64(1)},
      {"breakpoint extra past the end", 9, Bytes().U32(1).U64(1000).U32(1).U32(100)},
      {"watch group count past the end", 10, Bytes().U32(1).U32(1).U32(0).U32(0).U32(0x7FFFFFFF).U32(0).U32(0).U32(0)},
      {"poke text without its NUL", 17, Bytes().U64(0).U64(0).U32(1).Put('a', 1)},
      {"batch inside a batch", 19, Bytes().U32(1).U32(19).U32(1).U32(3)},
      {"batch count past the end", 19, Bytes().U32(1000)},
      {"update without flags", 11, Bytes()},
      {"step without its kind", 6, Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set up by hand instead of through Dispatch, so that the buffer and the context can be looked
    // at after the throw.
    std::vector<uint8_t> out;
    ReplyWriter writer(out);
    RequestReader reader(c.payload.data);
    RequestContext context{State(), *info_};
    EXPECT_THROW(DispatchRequest(c.type, reader, writer, context), MalformedPayload);
    // For scale, 0x10000000 ids of 8 bytes would be 2 GiB.
    EXPECT_LT(out.size(), 4096u);  // nothing sized by the bad count
    // The flag has to be down again even when a sub-command throws out of its batch.
    EXPECT_FALSE(context.in_batch);
  }
}

}  // namespace
}  // namespace zt
