// The boxes' tags and script objects, the casts' errors, the layout argument, and the completion bodies with
// the forwarders that bring WebGPU's answers to them through the completion queue.
#include "gpuapi/gpu_boxes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "gpuapi/gpuapi_world.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

// Links WebGPU handles and answers to script objects and functions. A record or holder travels as
// userdata2 through a CallbackInfo, its forwarder takes ownership and queues a completion body,
// and that body calls the script function with the global object as `this`. Type tags are
// requested in a fixed sequence, which must stay in step with GpuType.
void RegisterGpuTypeTags() {
  // The order of GpuType.
  AdapterBox::GetTypeTag();
  BindGroupBox::GetTypeTag();
  BindGroupLayoutBox::GetTypeTag();
  BufferBox::GetTypeTag();
  CommandBufferBox::GetTypeTag();
  CommandEncoderBox::GetTypeTag();
  ComputePassEncoderBox::GetTypeTag();
  ComputePipelineBox::GetTypeTag();
  DeviceBox::GetTypeTag();
  GPUExternalTexture::GetTypeTag();
  MappedRangeBox::GetTypeTag();
  PipelineLayoutBox::GetTypeTag();
  QuerySetBox::GetTypeTag();
  QueueBox::GetTypeTag();
  RenderBundleBox::GetTypeTag();
  RenderBundleEncoderBox::GetTypeTag();
  RenderPassEncoderBox::GetTypeTag();
  RenderPipelineBox::GetTypeTag();
  SamplerBox::GetTypeTag();
  ShaderModuleBox::GetTypeTag();
  TextureBox::GetTypeTag();
  TextureViewBox::GetTypeTag();
}

// The prototype table is indexed by the GpuType value. A type with no prototype registered still
// gets an object, a plain one.
QXObjectBase* NewGpuScriptObject(GpuType type) {
  QXObjectBase* prototype = GetGpuApiWorld().gpu_prototypes[static_cast<size_t>(type)];
  return prototype != nullptr ? NewObjectWithPrototype(prototype) : NewPlainObject();
}

void RaiseNotA(GpuType type) {
  RaiseScriptError(ErrorKind::TypeError, std::string("Not a ") + GpuTypeName(type) + "!");
}

// Accepts a pipeline layout object or the string "auto", which gives an empty argument. Another
// object raises the TypeError of RaiseNotA, while another string gets a message naming both
// choices.
PipelineLayoutArgument ReadPipelineLayoutArgument(ztval value) {
  if (QXObjectBase* object = ValueAsObject(value)) {
    PipelineLayoutBox* box = TaggedCast<PipelineLayoutBox>(object);
    if (box == nullptr) RaiseNotA(GpuType::PipelineLayout);
    // The returned argument carries a reference of its own, so the handle outlives a release by
    // the box. A box without a handle passes its null on.
    if (box->handle != nullptr) box->api()->PipelineLayoutAddRef(box->handle);
    return {box->handle, true};
  }
  if (Is(value, ValueKind::String)) {
    if (ValueToString(value)->view() == "auto") return {};
    RaiseErrorFormat("Expected string \"auto\" or a GPUPipelineLayout!");
  }
  // Reached by values that are neither object nor string, such as a number.
  RaiseNotA(GpuType::PipelineLayout);
}

// ---- Completion bodies

namespace {

void CallWithGlobalThis(QXObjectBase* function, std::vector<ztval> arguments) {
  JS_CallObject(GetGlobalObject(), function, static_cast<int32_t>(arguments.size()), arguments.data());
}

}  // namespace

// The root keeps the function alive while WebGPU holds nothing but a raw pointer to the holder.
// Hand each holder to one callback only: the forwarder takes ownership and frees it, so a second
// use would reach freed memory.
ScriptCallbackHolder* NewScriptCallbackHolder(QXObjectBase* function) {
  auto* holder = new ScriptCallbackHolder{function};
  AddGCRoot(function);
  return holder;
}

// Scripts receive WebGPU's status number unchanged here, unlike buffer mapping, which translates
// it.
void OnQueueWorkDone(uint32_t status, ScriptCallbackHolder* holder) {
  if (holder == nullptr) return;
  CallWithGlobalThis(holder->function, {MakeInt32Value(static_cast<int32_t>(status))});
}

// Translates a map status into the number scripts see. A success or abort whose mapping ended
// while pending becomes 6 for a destroyed buffer and 7 otherwise, so even a successful answer can
// reach the script as a failure. An error stays 3 in either case.
int32_t MapStatusForScript(uint32_t status, bool ended_while_pending, bool destroyed) {
  if ((status == wgpu::kMapSuccess || status == wgpu::kMapAborted) && ended_while_pending) return destroyed ? 6 : 7;
  switch (status) {
    case wgpu::kMapSuccess: return 1;
    case wgpu::kMapCallbackCancelled: return 2;
    case wgpu::kMapError: return 3;
    default: return 4;
  }
}

// Must run once per record, because it removes the root that the pending map placed on the buffer
// object.
void OnBufferMapped(uint32_t status, PendingMapRecord* record) {
  if (record == nullptr) return;
  // The buffer's object stays rooted until the call is over, however it ends.
  struct Unroot {
    QXObjectBase* object;
    ~Unroot() { RemoveGCRoot(object); }
  } const unroot{record->buffer};
  BufferBox* box = TaggedCast<BufferBox>(record->buffer);
  if (box == nullptr) return;
  if (box->pending_maps > 0) --box->pending_maps;
  // Differing `ends` counts mean the mapping was ended after this request. With 2 in the record
  // and 3 in the box, a success on a live buffer gives 7.
  const int32_t script_status = MapStatusForScript(status, box->ends != record->ends, box->destroyed);
  // Set before the script is called, so the callback already sees the new state; any status but 1
  // leaves the buffer unmapped.
  box->mapMode = script_status == 1 ? record->mode : 0;
  // Without a function the bookkeeping above still happens.
  if (record->function != nullptr) {
    CallWithGlobalThis(record->function, {MakeInt32Value(script_status), MakeObjectValue(record->buffer)});
  }
}

// On success the function gets an object whose "messages" array may be empty; on any other status
// it gets undefined, so scripts can tell a failed query from a clean compilation.
void OnCompilationInfo(uint32_t status, const std::vector<CompilationMessageCopy>& messages,
                       ScriptCallbackHolder* holder) {
  if (holder == nullptr) return;
  ztval argument = kUndefinedValue;
  if (status == wgpu::kCompilationInfoSuccess) {
    QXObjectBase* result = NewPlainObject();
    argument = MakeObjectValue(result);
    // The objects built here are reachable only from local variables, and each later allocation
    // may start a collection. Result and list therefore stay rooted until the function has been
    // called.
    const ScopedValueRoot result_root(argument);
    ZTLArray* list = NewZTLArray(static_cast<int64_t>(messages.size()));
    const ztval list_value = list->ToValue();
    const ScopedValueRoot list_root(list_value);
    for (size_t i = 0; i < messages.size(); ++i) {
      const CompilationMessageCopy& m = messages[i];
      QXObjectBase* entry = NewPlainObject();
      const ztval entry_value = MakeObjectValue(entry);
      // Needed for one round only: once stored, the entry is held by the rooted list.
      const ScopedValueRoot entry_root(entry_value);
      entry->SetOwnValue(InternName("message"), MakeStringValue(QXString::FromStdString(std::string(m.message))));
      entry->SetOwnValue(InternName("type"), MakeInt32Value(static_cast<int32_t>(m.type)));
      entry->SetOwnValue(InternName("lineNum"), MakeInt64Value(static_cast<int64_t>(m.lineNum)));
      entry->SetOwnValue(InternName("linePos"), MakeInt64Value(static_cast<int64_t>(m.linePos)));
      entry->SetOwnValue(InternName("offset"), MakeInt64Value(static_cast<int64_t>(m.offset)));
      entry->SetOwnValue(InternName("length"), MakeInt64Value(static_cast<int64_t>(m.length)));
      list->SetElement(i, entry_value);
    }
    result->SetOwnValue(InternName("messages"), list_value);
    CallWithGlobalThis(holder->function, {argument});
    return;
  }
  CallWithGlobalThis(holder->function, {argument});
}

// ---- Forwarders. WebGPU answers inside one of its calls (the frame's event processing); the answer is
// copied and the body runs later from the completion queue, outside any WebGPU call. During teardown (no
// heap, no world) the records are freed without touching roots that no longer exist.

namespace {

// Takes ownership of the record first, so the early return frees it too. The queued lambda shares
// that ownership and keeps the record until the body has run.
void ForwardMap(uint32_t status, wgpu::StringView, void*, void* userdata2) {
  std::shared_ptr<PendingMapRecord> record(static_cast<PendingMapRecord*>(userdata2));
  if (FindLiveGpuApiWorld() == nullptr) return;
  QueueScriptCompletionCall(record->function, [status, record](QXObjectBase*) { OnBufferMapped(status, record.get()); });
}

void ForwardWorkDone(uint32_t status, wgpu::StringView, void*, void* userdata2) {
  // Adopted before the world is looked up, so a holder arriving during teardown is freed without
  // calling the script.
  std::shared_ptr<ScriptCallbackHolder> holder(static_cast<ScriptCallbackHolder*>(userdata2));
  if (FindLiveGpuApiWorld() == nullptr) return;
  QueueScriptCompletionCall(holder->function, [status, holder](QXObjectBase*) { OnQueueWorkDone(status, holder.get()); });
}

void ForwardCompilationInfo(uint32_t status, const wgpu::CompilationInfo* info, void*, void* userdata2) {
  std::shared_ptr<ScriptCallbackHolder> holder(static_cast<ScriptCallbackHolder*>(userdata2));
  if (FindLiveGpuApiWorld() == nullptr) return;
  std::vector<CompilationMessageCopy> messages;
  // A failed status leaves the list empty, yet the body is still queued, so the script always
  // hears back while the world lives.
  if (status == wgpu::kCompilationInfoSuccess && info != nullptr) {
    for (size_t i = 0; i < info->messageCount; ++i) {
      const wgpu::CompilationMessage& m = info->messages[i];
      // The text up to its first NUL, as scripts read it.
      messages.push_back({std::string(wgpu::ToString(m.message).c_str()), m.type, m.lineNum, m.linePos, m.offset,
                          m.length});
    }
  }
  // The copied messages move into the lambda, since `info` is no longer valid when the queue runs
  // it.
  QueueScriptCompletionCall(holder->function, [status, messages = std::move(messages), holder](QXObjectBase*) {
    OnCompilationInfo(status, messages, holder.get());
  });
}

}  // namespace

// Answers arrive while events are processed, not through a blocking wait. The pointer must come
// from `new` and belongs to the forwarder once the call is made.
wgpu::CallbackInfo<wgpu::BufferMapCallback> BufferMapCallbackInfo(PendingMapRecord* record) {
  return {nullptr, wgpu::kAllowProcessEvents, ForwardMap, nullptr, record};
}

wgpu::CallbackInfo<wgpu::QueueWorkDoneCallback> QueueWorkDoneCallbackInfo(ScriptCallbackHolder* holder) {
  return {nullptr, wgpu::kAllowProcessEvents, ForwardWorkDone, nullptr, holder};
}

// The forwarder reads the holder from the second userdata slot; the first stays null.
wgpu::CallbackInfo<wgpu::CompilationInfoCallback> CompilationInfoCallbackInfo(ScriptCallbackHolder* holder) {
  return {nullptr, wgpu::kAllowProcessEvents, ForwardCompilationInfo, nullptr, holder};
}

}  // namespace zt
