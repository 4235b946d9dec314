// The answers to the debugger's requests. Several are placeholders the IDE expects in a fixed shape; the
// rest read the debug information, drive the interpreter's debugger state or read the paused game.
#include "debugger/debug_requests.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/arrays.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "script/debug_state.h"
#include "script/registry.h"

namespace zt {

namespace {

// Answers one debugger request at a time: DispatchRequest picks the handler by type number, the
// handler reads its payload from the RequestReader and appends the answer to the ReplyWriter, and
// the result says whether a reply was written. A reply opens with the request's own position in
// this table, such as 11 for eGetUpdate, so table, enum and those literals must agree.
// BatchCommand runs several requests over the same reader and writer, which is why handlers also
// consume payload they have no use for. The RequestContext carries the debug information, the
// interpreter's debugger state and the batch flag between them.
constexpr std::array<std::string_view, kDebugRequestTypeCount> kRequestNames = {
    "eNone",          "ePing",          "eGetGameData",         "eStopTarget",     "eStartTarget",
    "eSingleStep",    "eSingleStepLine", "eGetInstanceData",    "eGetJSInstanceData", "eStartBreakpoint",
    "eGetWatches",    "eGetUpdate",     "eGetArrays",           "eGetStructures",  "eRestartTarget",
    "eGetSelectedInstance", "eGetBuffers", "ePokeStructure",    "eGetTextures",    "eBatchCommand",
    "eQuitDebugger",  "eGetQXDebug"};

constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// Takes the place of a script's 64-bit base address when the frame has no known script.
constexpr uint64_t kNoScript = 0xFFFFFFFFFFFFFFFFull;
// Bits of the flags word in an eGetUpdate request; 0x48 asks for both globals and call stack.
constexpr uint32_t kUpdateGlobals = 0x08;
constexpr uint32_t kUpdateCallStack = 0x40;
constexpr int32_t kEventTypeCount = 15;

void LogError(std::string_view text) { log::GetDefaultLogger()->Log(log::Level::Error, text); }

// A u32 or i32 count: negative counts (read as i32) are none.
uint32_t SignedCount(RequestReader& r) {
  const int32_t count = r.I32();
  return count > 0 ? static_cast<uint32_t>(count) : 0;
}

void SixZeros(ReplyWriter& w) {
  for (int i = 0; i < 6; ++i) w.U32(0);
}

// Echoes the token from the request and reports whether the game is paused; the remaining fields
// are fixed.
void Ping(RequestReader& r, ReplyWriter& w, RequestContext& c) {
  const uint32_t token = r.U32();
  w.U32(1);
  w.U32(c.state.paused() ? 1 : 0);
  w.U32(token);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U64(0);
  w.U16(0);
  w.WireString("");
  w.U32(0);
}

void GetGameData(ReplyWriter& w, const DebugInfo& info) {
  w.U32(2);
  w.U32(0x5665725F);  // "_reV"
  w.U32(19);
  w.U32(0);
  w.U32(0x434F4445);  // "EDOC"
  w.U32(static_cast<uint32_t>(info.scripts.size()));
  for (const auto& script : info.scripts) {
    w.U32(script->index);
    w.WireString(script->display_name);
  }
  w.U32(0x4F424A5F);  // "_JBO"
  w.U32(static_cast<uint32_t>(info.objects.size()));
  std::vector<const EventEntry*> group;
  for (size_t i = 0; i < info.objects.size(); ++i) {
    const ObjectInfo& object = info.objects[i];
    w.U32(static_cast<uint32_t>(i));
    for (const uint32_t v : {0u, kAllBits, kAllBits, 0u, kAllBits}) w.U32(v);
    w.WireString(object.name);
    // Events of types outside the IDE's fifteen groups are left out.
    for (int32_t type = 0; type < kEventTypeCount; ++type) {
      group.clear();
      for (const EventEntry& e : object.events) {
        if (e.type == type) group.push_back(&e);
      }
      // A stable sort keeps file order among equal subtypes: 2, 0, 2 becomes 0 followed by the two
      // 2s as they stood. The pointers stay valid because object.events is not changed here.
      std::stable_sort(group.begin(), group.end(),
                       [](const EventEntry* a, const EventEntry* b) { return a->subtype < b->subtype; });
      w.U32(static_cast<uint32_t>(group.size()));
      for (const EventEntry* e : group) {
        w.U32(static_cast<uint32_t>(e->subtype));
        w.U32(e->script_index);
        w.U64(e->script->base_address);
        w.WireString(e->script->display_name);
      }
    }
  }
  w.U32(0x53435254);  // "TRCS"
  w.U32(static_cast<uint32_t>(info.plain_scripts.size()));
  for (const auto& script : info.plain_scripts) {
    // This is the position in the full script list, not in the plain list, so it agrees with the
    // indices sent in the first section.
    w.U32(script->index);
    w.U64(script->base_address);
    w.U64(script->base_address);
    w.WireString(script->display_name);
  }
  for (const uint32_t v : {0x46554E43u, 0u, 0u, 0x43434F44u, 0u, 0x544D4C4Eu, 0u}) w.U32(v);  // "CNUF" "DOCC" "NLMT"
}

// Kinds 0, 1 and 2 step into, over and out; a larger number is ignored. No reply is written.
void SingleStepLine(RequestReader& r, RequestContext& c) {
  static constexpr StepKind kModes[] = {StepKind::Into, StepKind::Over, StepKind::Out};
  const uint32_t kind = r.U32();
  if (kind < 3) c.state.Step(kModes[kind]);
}

// Each requested id gets a fixed block of 84 words: the id, 1, 50, 79 zeros, 5 and 0. No instance
// is looked up.
void GetInstanceData(RequestReader& r, ReplyWriter& w) {
  const uint32_t count = r.U32();
  r.NeedItems(count, 4);
  w.U32(7);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    w.U32(r.U32());
    w.U32(1);
    w.U32(50);
    for (int k = 0; k < 79; ++k) w.U32(0);
    w.U32(5);
    w.U32(0);
  }
}

// Writes a count and then a name and value for each own property. With marked set, a word of all
// ones goes before each name, as the globals block has it; instance data leaves it out.
void WriteOwnProperties(ReplyWriter& w, InterpreterDebugState& state, QXObjectBase* object, bool marked) {
  // The keys are copied first: writing a value never changes the object, but the span would not survive
  // a shape change if it did.
  const std::span<const KeyId> shape_keys = object->GetShapeKeys();
  const std::vector<KeyId> keys(shape_keys.begin(), shape_keys.end());
  w.U32(static_cast<uint32_t>(keys.size()));
  for (const KeyId key : keys) {
    if (marked) w.U32(kAllBits);
    w.WireString(GetNameText(key));
    WriteWireValue(w, state, object->GetOwnValue(key));
  }
}

void GetJSInstanceData(RequestReader& r, ReplyWriter& w, RequestContext& c) {
  const uint32_t count = r.U32();
  r.NeedItems(count, 8);
  w.U32(8);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t id = r.U64();
    w.U64(id);
    // An unknown id still gets an entry, its id followed by 0, so the answers stay in step with
    // the count sent ahead.
    if (QXObjectBase* object = c.state.FindObject(id)) {
      w.U32(1);
      WriteOwnProperties(w, c.state, object, false);
    } else {
      w.U32(0);
      LogError("ZTRT debugger: Instance member request failed\n");
    }
  }
}

// Sets or clears breakpoints given by code address. An address outside all scripts is logged and
// the rest of the list is still handled.
void StartBreakpoint(RequestReader& r, RequestContext& c) {
  const uint32_t count = SignedCount(r);
  // The smallest item is 16 bytes: an address of 8, the enable word, and the length of an empty
  // text.
  r.NeedItems(count, 16);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t address = r.U64();
    const bool enable = r.U32() != 0;
    // The text is skipped before the lookup, so the next item is read from the right place whether
    // or not a script is found.
    r.Skip(r.U32());
    if (const ScriptInfo* script = c.info.FindByAddress(address)) {
      c.state.SetBreakpoint(script->script_name, static_cast<int32_t>(address - script->base_address + 1), enable);
    } else {
      log::GetDefaultLogger()->Log(log::Level::Error,
                                   "ZTRT debugger: Could not find script matching breakpoint address '{}'\n", address);
    }
  }
}

void SkipLengthText(RequestReader& r) { r.Skip(r.U32()); }

// Watches are not evaluated; each id is answered with the word 5. The nested groups still have to
// be walked to their end, because their sizes are known only from the counts inside them.
void GetWatches(RequestReader& r, ReplyWriter& w) {
  log::GetDefaultLogger()->Log(log::Level::Verbose,
                               "ZTRT debugger: GetWatches request not yet supported; returning dummy data\n");
  const uint32_t count = SignedCount(r);
  r.NeedItems(count, 28);  // the smallest watch: an id, two empty texts and four empty groups
  w.U32(10);
  w.U32(0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = r.U32();
    SkipLengthText(r);
    SkipLengthText(r);
    // The loop header reads the group count once, as k is initialised. Groups here hold a text and
    // m items of 8 bytes; those of the next loop hold items of 4.
    for (uint32_t k = r.U32(), g = 0; g < k; ++g) {
      SkipLengthText(r);
      const uint32_t m = r.U32();
      r.NeedItems(m, 8);
      // Widened before multiplying: in 32 bits, m = 0x20000000 times 8 would be 0 and nothing
      // would be skipped.
      r.Skip(uint64_t{m} * 8);
    }
    for (uint32_t k = r.U32(), g = 0; g < k; ++g) {
      SkipLengthText(r);
      const uint32_t m = r.U32();
      r.NeedItems(m, 4);
      r.Skip(uint64_t{m} * 4);
    }
    for (uint32_t k = r.U32(), g = 0; g < k; ++g) SkipLengthText(r);
    const uint32_t m = r.U32();
    r.NeedItems(m, 4);
    r.Skip(uint64_t{m} * 4);
    w.U32(id);
    w.U32(5);
  }
}

void GlobalsBlock(ReplyWriter& w, InterpreterDebugState& state, uint32_t flags) {
  if (!(flags & kUpdateGlobals)) {
    // Stands where WriteOwnProperties puts its count, so globals that were not asked for look like
    // an empty list.
    w.U32(0);
    return;
  }
  WriteOwnProperties(w, state, GetGlobalObject(), true);
}

void Locals(ReplyWriter& w, InterpreterDebugState& state, const FrameVariables& frame) {
  w.U32(static_cast<uint32_t>(frame.registers.size()));
  for (const FrameVariables::Named& local : frame.registers) {
    w.U32(kAllBits);
    w.WireString(GetNameText(static_cast<KeyId>(local.name_id)));
    WriteWireValue(w, state, local.value);
  }
}

void Arguments(ReplyWriter& w, InterpreterDebugState& state, const FrameVariables& frame) {
  w.U32(static_cast<uint32_t>(frame.argument_count));
  for (int32_t i = 0; i < frame.argument_count; ++i) WriteWireValue(w, state, frame.arguments[i]);
}

void FramePlace(ReplyWriter& w, InterpreterDebugState& state, const ScriptInfo& script, const FrameVariables& frame) {
  w.U64(script.base_address);
  w.U32(static_cast<uint32_t>(frame.line - 1));
  w.U32(kAllBits);
  WriteWireValue(w, state, frame.self);
  w.U32(kAllBits);
  WriteWireValue(w, state, frame.other);
}

// A frame without a function has no script. The file_id is looked up as an interned script name,
// the key ParseDebugInfo files records under.
const ScriptInfo* ScriptOf(const DebugInfo& info, const FrameVariables& frame) {
  return frame.function ? info.FindByName(frame.function->file_id) : nullptr;
}

// Writes the innermost frame and, if asked, its callers. When the frame is not live or its script
// is not listed, kNoScript is the whole of this part and GetUpdate carries on with the globals.
void CurrentFrame(ReplyWriter& w, RequestContext& c, uint32_t flags) {
  const auto [frame, live] = c.state.GetCurrentFrameVariables();
  if (!live) {
    LogError("ZTRT debugger: invalid frame\n");
    w.U64(kNoScript);
    return;
  }
  const ScriptInfo* script = ScriptOf(c.info, frame);
  if (!script) {
    w.U64(kNoScript);
    log::GetDefaultLogger()->Log(log::Level::Error, "ZTRT debugger: couldn't find script: '{}'\n",
                                 frame.function ? GetNameText(frame.function->file_id) : "");
    return;
  }
  FramePlace(w, c.state, *script, frame);
  Locals(w, c.state, frame);
  w.U32(0);
  if (!(flags & kUpdateCallStack)) {
    // All ones take the place of the argument count and end the frame part when the call stack was
    // not requested.
    w.U32(kAllBits);
    return;
  }
  Arguments(w, c.state, frame);
  // How many callers will be written is not known until unlisted scripts are passed over, so the
  // count is reserved here and patched after the loop.
  const size_t count_at = w.ReserveU32();
  uint32_t written = 0;
  const std::vector<FrameVariables> frames = c.state.GetAllFrameVariables();
  // Callers from the nearest outwards; frames of scripts the file does not list are skipped.
  for (size_t i = frames.size() - 1; i-- > 0;) {
    const FrameVariables& older = frames[i];
    const ScriptInfo* older_script = ScriptOf(c.info, older);
    if (!older_script) continue;
    FramePlace(w, c.state, *older_script, older);
    Arguments(w, c.state, older);
    Locals(w, c.state, older);
    ++written;
  }
  w.PatchU32(count_at, written);
}

// The reply has two shapes, told apart by its second word: 0 while running, 1 when paused. Both
// carry the globals block, but frame data goes out only when paused.
void GetUpdate(RequestReader& r, ReplyWriter& w, RequestContext& c) {
  const uint32_t flags = r.U32();
  w.U32(11);
  if (!c.state.paused()) {
    w.U32(0);
    GlobalsBlock(w, c.state, flags);
    SixZeros(w);
    w.U32(0);
    return;
  }
  w.U32(1);
  w.U32(0);
  w.U64(0);
  CurrentFrame(w, c, flags);
  GlobalsBlock(w, c.state, flags);
  w.WireString("");
  SixZeros(w);
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.WireString("");
}

void GetArrays(RequestReader& r, ReplyWriter& w, RequestContext& c) {
  const uint32_t count = r.U32();
  r.NeedItems(count, 12);
  w.U32(12);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t id = r.U64();
    // The second field of an item is read to reach the next one; its value is not used.
    r.U32();
    QXArray* array = static_cast<QXArray*>(c.state.FindArray(id));
    // Lengths beyond 32 bits are cut to what the count field holds.
    const uint32_t n = array ? static_cast<uint32_t>(std::min<uint64_t>(array->length(), kAllBits)) : 0;
    w.U64(id);
    w.U32(n);
    w.U32(0);
    w.U32(n);
    for (uint32_t e = 0; e < n; ++e) {
      const std::optional<ztval> element = array->TryGetElement(e);
      // A missing element is sent as unset, so later elements keep their positions.
      WriteWireValue(w, c.state, element ? *element : kUnsetValue);
    }
  }
}

// Returns the three words of each item unchanged, followed by all ones in place of data.
void GetStructures(RequestReader& r, ReplyWriter& w) {
  LogError("ZTRT debugger: GetStructures request not yet supported; returning dummy data\n");
  const uint32_t count = SignedCount(r);
  r.NeedItems(count, 12);
  w.U32(13);
  w.U32(0);
  for (uint32_t i = 0; i < count; ++i) {
    w.U32(r.U32());
    w.U32(r.U32());
    w.U32(r.U32());
    w.U32(kAllBits);
  }
}

void GetBuffers(RequestReader& r, ReplyWriter& w) {
  const uint32_t count = SignedCount(r);
  r.NeedItems(count, 8);
  w.U32(16);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    w.U32(r.U32());
    r.U32();
    w.U32(kAllBits);
  }
}

// Nothing is written to the game. The payload is 16 bytes, a kind word, and then a text for kind 1
// or 8 bytes for other kinds; it is consumed so that a following batch entry is read correctly.
void PokeStructure(RequestReader& r, ReplyWriter& w) {
  LogError("ZTRT debugger: PokeStructure request not yet supported; returning dummy data\n");
  r.Skip(16);
  if (r.U32() == 1) {
    r.SkipText();
  } else {
    r.Skip(8);
  }
  w.U32(17);
  w.U32(0);
}

void GetTextures(RequestReader& r, ReplyWriter& w) {
  LogError("ZTRT debugger: GetTextures request not yet supported; returning dummy data\n");
  const uint32_t count = SignedCount(r);
  r.NeedItems(count, 8);
  r.Skip(uint64_t{count} * 8);
  w.U32(18);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) w.U32(kAllBits);
}

bool BatchCommand(RequestReader& r, ReplyWriter& w, RequestContext& c) {
  // A batch inside a batch is refused. The exception passes through the outer call's handler, so
  // the whole outer batch fails too, though requests it has already run keep their effect.
  if (c.in_batch) throw MalformedPayload();
  // Remembered before anything is written, so that a batch without replies can be taken back
  // completely.
  const size_t start = w.cursor();
  const uint32_t count = SignedCount(r);
  r.NeedItems(count, 4);
  w.U32(19);
  const size_t replies_at = w.ReserveU32();
  uint32_t replies = 0;
  c.in_batch = true;
  try {
    for (uint32_t i = 0; i < count; ++i) {
      // Counts replies, not requests: a batch of eStopTarget and ePing reports 1.
      if (DispatchRequest(r.U32(), r, w, c)) ++replies;
    }
  } catch (...) {
    // The context outlives the exception; a flag left set would make the next batch look nested.
    c.in_batch = false;
    throw;
  }
  c.in_batch = false;
  if (replies == 0) {
    // Removes the opening word and the reserved count, so that returning false really means
    // nothing was written.
    w.Rewind(start);
    return false;
  }
  w.PatchU32(replies_at, replies);
  return true;
}

}  // namespace

std::string_view DebugRequestName(uint32_t type) { return type < kDebugRequestTypeCount ? kRequestNames[type] : ""; }

// Returns true when a reply was written, which BatchCommand relies on for its count. These first
// three types are answered before the logging below, so they leave no "Received request" line;
// requests inside a batch come through here again and are logged one by one.
bool DispatchRequest(uint32_t type, RequestReader& r, ReplyWriter& w, RequestContext& c) {
  using T = DebugRequestType;
  switch (static_cast<T>(type)) {
    case T::ePing: Ping(r, w, c); return true;
    case T::eGetSelectedInstance:
      w.U32(15);
      w.U32(50);
      return true;
    case T::eBatchCommand: return BatchCommand(r, w, c);
    default: break;
  }
  // The table may be indexed only below its size; other types are logged by number.
  if (type < kDebugRequestTypeCount) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Received request: {}\n", kRequestNames[type]);
  } else {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Received request: {}\n", type);
  }
  switch (static_cast<T>(type)) {
    case T::eGetGameData: GetGameData(w, c.info); return true;
    case T::eStopTarget: c.state.Pause(); return false;
    case T::eStartTarget: c.state.Resume(); return false;
    case T::eSingleStep:
      log::GetDefaultLogger()->Log(log::Level::Error, "ZTRT debugger: command no longer supported '{}'\n",
                                   "eSingleStep");
      return false;
    case T::eSingleStepLine: SingleStepLine(r, c); return false;
    case T::eGetInstanceData: GetInstanceData(r, w); return true;
    case T::eGetJSInstanceData: GetJSInstanceData(r, w, c); return true;
    case T::eStartBreakpoint: StartBreakpoint(r, c); return false;
    case T::eGetWatches: GetWatches(r, w); return true;
    case T::eGetUpdate: GetUpdate(r, w, c); return true;
    case T::eGetArrays: GetArrays(r, w, c); return true;
    case T::eGetStructures: GetStructures(r, w); return true;
    case T::eRestartTarget: LogError("ZTRT debugger: RestartTarget request not yet supported\n"); return false;
    case T::eGetBuffers: GetBuffers(r, w); return true;
    case T::ePokeStructure: PokeStructure(r, w); return true;
    case T::eGetTextures: GetTextures(r, w); return true;
    case T::eQuitDebugger:
      c.state.RequestStop();
      log::GetDefaultLogger()->Log(log::Level::Info, "ZTRT debugger: Quit instruction received\n");
      return false;
    case T::eGetQXDebug:
      LogError("ZTRT debugger: GetQXDebug request not yet supported; returning dummy data\n");
      w.U32(21);
      w.U32(0);
      return true;
    default: return false;  // eNone and types outside the table
  }
}

}  // namespace zt
