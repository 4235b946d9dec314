// Fuzzes the device's creation methods, the queue's writes and the mapped ranges with script values built from
// the input: objects with the descriptor keys, enumeration words, numbers at the edges (NaN, negatives, 2^62),
// arrays, the GPU types' objects and cycles, on the recording WebGPU table. Besides the sanitizers (the leak
// checker sees every scratch list): a call either returns or raises a script error.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target gpu_descriptor_fuzz
//   build-fuzz/tests/gpuapi/gpu_descriptor_fuzz -max_total_time=300
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/zt_instance.h"
#include "files/buffer.h"
#include "gfx/fake_webgpu.h"
#include "gfx/webgpu_access.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpuapi.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace {

// Builder::Object draws these for every object whatever the object stands for, so one descriptor
// can carry another's keys, and nested objects draw from the same list.
constexpr const char* kKeys[] = {
    "entries", "binding", "visibility", "buffer", "sampler", "texture", "storageTexture", "type", "hasDynamicOffset",
    "minBindingSize", "sampleType", "viewDimension", "multisampled", "access", "format", "label", "layout", "resource",
    "offset", "size", "bindGroupLayouts", "code", "usage", "mappedAtCreation", "mipLevelCount", "sampleCount",
    "dimension", "viewFormats", "addressModeU", "magFilter", "mipmapFilter", "lodMinClamp", "compare",
    "maxAnisotropy", "count", "colorFormats", "depthStencilFormat", "depthReadOnly", "width", "height",
    "depthOrArrayLayers", "origin", "mipLevel", "aspect", "x", "y", "bytesPerRow", "rowsPerImage"};
// Accepted words sit beside near misses: "2D" differs from "2d" only in case, and "", "x" and
// "undefined" test the refusal of unknown text.
constexpr const char* kWords[] = {
    "uniform", "storage", "read-only-storage", "filtering", "comparison", "float", "depth", "uint", "write-only",
    "read-write", "rgba8unorm", "bgra8unorm", "r32float", "2d", "3d", "cube", "1d", "2D", "clamp-to-edge",
    "repeat", "linear", "nearest", "never", "occlusion", "timestamp", "all", "depth-only", "undefined", "", "x"};
// 4294967296 is 2^32, one past the largest unsigned 32-bit value, 4611686018427387904 is 2^62, and
// 0.5 is no whole number. NaN is not listed here; Builder::Value makes it in a case of its own.
constexpr double kNumbers[] = {0, 1, 4, 16, 256, 65537, -1, -4, 4611686018427387904.0, -4611686018427387904.0,
                               4294967296.0, 1e300, 0.5};

// One process-wide session: the fake device, a VM with the GPU family, and a device over a table whose buffers
// are small and answer like WebGPU (no bytes for a range outside the buffer).
struct Session {
  // Members are destroyed in reverse order, so the fake goes last, after the table and the scope.
  // The destructor's body shuts the VM down before any of them goes.
  testing_gfx::FakeWebGpu fake;
  RuntimeScope scope;
  // Boxes are given the address of this table, so it has to stay in place for as long as a box can
  // still call through it.
  wgpu::Api api{};
  // The device and the queue come first and nothing is taken out, so the list is never empty and
  // the 0 to size - 1 picks are valid. It carries over from one input to the next.
  std::vector<ztval> handles;  // GPU objects values may name
  ztval device = kUndefinedValue, queue = kUndefinedValue, mapped = kUndefinedValue;

  Session() {
    testing_gfx::StartFakeHeadlessDevice(fake);
    InitScriptVM(0, false, 1);
    MakeGpuApiWorld();
    RegisterBuiltinFamily(kGPUFamily);
    // This is a copy, so the entries replaced below change only what this session's boxes call,
    // not the fake's own table.
    api = fake.api();
    api.DeviceCreateBuffer = [](wgpu::Device, const wgpu::BufferDescriptor* d) {
      const uintptr_t h = testing_gfx::CurrentFake().NewHandle("buffer");
      // The store is capped at 256 bytes, so a descriptor asking for 2^62 costs no more memory
      // than one asking for 256. BufferGetSize then answers the capped size, not the requested
      // one.
      testing_gfx::CurrentFake().buffer_bytes[h].assign(static_cast<size_t>(std::min<uint64_t>(d->size, 256)), 0);
      return reinterpret_cast<wgpu::Buffer>(h);
    };
    api.BufferGetSize = [](wgpu::Buffer h) -> uint64_t {
      return testing_gfx::CurrentFake().Bytes(reinterpret_cast<uintptr_t>(h)).size();
    };
    api.BufferGetMappedRange = [](wgpu::Buffer h, size_t offset, size_t size) -> void* {
      std::vector<uint8_t>& bytes = testing_gfx::CurrentFake().Bytes(reinterpret_cast<uintptr_t>(h));
      // The all-ones size means the rest of the buffer: with 256 bytes and offset 16 it becomes
      // 240. An offset past the end gives 0 here and is turned into null by the next line.
      if (size == ~size_t{0}) size = offset <= bytes.size() ? bytes.size() - offset : 0;
      // The offset is tested first, so the subtraction cannot wrap, and offset + size, which could
      // overflow, is never formed. With 256 bytes, offset 200 and size 100, 100 > 56 answers null.
      if (offset > bytes.size() || size > bytes.size() - offset) return nullptr;
      return bytes.data() + offset;
    };
    api.BufferGetConstMappedRange = [](wgpu::Buffer h, size_t offset, size_t size) -> const void* {
      std::vector<uint8_t>& bytes = testing_gfx::CurrentFake().Bytes(reinterpret_cast<uintptr_t>(h));
      if (size == ~size_t{0}) size = offset <= bytes.size() ? bytes.size() - offset : 0;
      if (offset > bytes.size() || size > bytes.size() - offset) return nullptr;
      return bytes.data() + offset;
    };
    api.QueueWriteBuffer = [](wgpu::Queue, wgpu::Buffer, uint64_t, const void* data, size_t size) {
      // Reading every byte lets the address sanitizer catch a size that runs past the caller's
      // data. The volatile sum keeps the compiler from dropping the loop.
      volatile uint8_t sum = 0;
      for (size_t i = 0; i < size; ++i) sum = sum + static_cast<const uint8_t*>(data)[i];
    };
    api.QueueWriteTexture = [](wgpu::Queue, const wgpu::TexelCopyTextureInfo*, const void* data, size_t size,
                               const wgpu::TexelCopyBufferLayout*, const wgpu::Extent3D*) {
      // Only data and size are looked at; the layout and the extent are ignored, so what is tested
      // is the byte range the caller worked out from them.
      volatile uint8_t sum = 0;
      for (size_t i = 0; i < size; ++i) sum = sum + static_cast<const uint8_t*>(data)[i];
    };
    // WebGPU takes a null sampler descriptor; the recording table's sampler line needs one.
    api.DeviceCreateSampler = [](wgpu::Device, const wgpu::SamplerDescriptor*) {
      return reinterpret_cast<wgpu::Sampler>(testing_gfx::CurrentFake().NewHandle("sampler"));
    };
    // The map state and usage are the same for every buffer, whatever its descriptor asked for.
    api.BufferGetMapState = [](wgpu::Buffer) -> uint32_t { return 1; };
    api.BufferGetUsage = [](wgpu::Buffer) -> wgpu::Flags { return 0; };
    api.DeviceCreateQuerySet = [](wgpu::Device, const wgpu::QuerySetDescriptor*) {
      return reinterpret_cast<wgpu::QuerySet>(testing_gfx::CurrentFake().NewHandle("queryset"));
    };
    api.QuerySetRelease = [](wgpu::QuerySet) {};
    api.DeviceCreateRenderBundleEncoder = [](wgpu::Device, const wgpu::RenderBundleEncoderDescriptor*) {
      return reinterpret_cast<wgpu::RenderBundleEncoder>(testing_gfx::CurrentFake().NewHandle("bundle"));
    };
    api.RenderBundleEncoderRelease = [](wgpu::RenderBundleEncoder) {};
    // The callback is not kept or called, so a work-done request gets no answer from this table.
    api.QueueOnSubmittedWorkDone = [](wgpu::Queue, wgpu::CallbackInfo<wgpu::QueueWorkDoneCallback>) {
      return wgpu::Future{};
    };
    // The device and queue are read from the running fake device, so it must have been started
    // before this point.
    const RenderPassInfo gpu = GetCurrentRenderPassInfo();
    device = Keep(WrapBorrowedHandle<DeviceBox>(&api, &wgpu::Api::DeviceAddRef, gpu.device));
    queue = Keep(WrapBorrowedHandle<QueueBox>(&api, &wgpu::Api::QueueAddRef, gpu.queue));
    handles.push_back(device);
    handles.push_back(queue);
  }
  ~Session() { ShutdownScriptVM(true); }
  // Roots a value for the rest of the session. There is no matching removal, so use it only for
  // values that should outlive the input that made them.
  static ztval Keep(ztval v) {
    AddValueRoot(v);
    return v;
  }
};

// The first input builds the session and later inputs reuse it, so the VM, the heap and the kept
// handles carry over between inputs.
Session& GetSession() {
  static Session session;
  return session;
}

// Turns input bytes into script values. Strings, objects and arrays made here stay rooted until
// the builder is destroyed, since a half-built argument may be held by nothing but C++ locals. The
// provider must outlive the builder.
class Builder {
 public:
  explicit Builder(FuzzedDataProvider& p) : p_(p) {}

  ztval Value(int depth) {
    // Beyond depth 3 only the first four cases, which hold no other values, can be drawn, so
    // nesting ends: an object at depth 3 gets plain members at depth 4. Once the input is used up
    // the provider returns each range's minimum, so this picks case 0 and gives -2.
    switch (p_.ConsumeIntegralInRange(0, depth > 3 ? 3 : 8)) {
      case 0: return MakeInt32Value(p_.ConsumeIntegralInRange<int32_t>(-2, 300));
      case 1: return MakeRealValue(p_.PickValueInArray(kNumbers));
      case 2: return p_.ConsumeBool() ? MakeRealValue(std::nan("")) : kUndefinedValue;
      case 3: return Root(MakeStringValueFromCString(p_.PickValueInArray(kWords)));
      case 4: case 5: return Object(depth);
      case 6: return Array(depth);
      case 7: {
        std::vector<ztval>& h = GetSession().handles;
        return h[p_.ConsumeIntegralInRange<size_t>(0, h.size() - 1)];
      }
      // Names an object still being filled, which is how cycles arise: while A's member B is
      // built, B may take A as a member. Arrays are not in parents_, so a cycle always passes
      // through an object.
      default: return parents_.empty() ? kNullValue : parents_[p_.ConsumeIntegralInRange<size_t>(0, parents_.size() - 1)];
    }
  }

  ztval Object(int depth) {
    QXObjectBase* o = NewPlainObject();
    // Rooted before the members are made, because each Value call below may allocate while only
    // this local refers to the object.
    const ztval v = Root(MakeObjectValue(o));
    parents_.push_back(v);
    for (int n = p_.ConsumeIntegralInRange(0, 5); n > 0; --n) {
      o->SetOwnValue(InternName(p_.PickValueInArray(kKeys)), Value(depth + 1));
    }
    // Only the ancestors of the value being built stay in parents_; a finished sibling cannot be
    // picked again.
    parents_.pop_back();
    return v;
  }

  ztval Array(int depth) {
    ZTLArray* a = NewZTLArray(0);
    const ztval v = Root(a->ToValue());
    for (int n = p_.ConsumeIntegralInRange(0, 4); n > 0; --n) a->Push(Value(depth + 1));
    return v;
  }

  // Lets go of each root once, so arguments that no call held on to can be collected at the end of
  // the input.
  ~Builder() {
    for (ztval v : rooted_) RemoveValueRoot(v);
  }

 private:
  ztval Root(ztval v) {
    AddValueRoot(v);
    rooted_.push_back(v);
    return v;
  }
  FuzzedDataProvider& p_;
  std::vector<ztval> parents_, rooted_;
};

constexpr const char* kDeviceMethods[] = {
    "createBindGroupLayout", "createPipelineLayout", "createBindGroup", "createShaderModule", "createBuffer",
    "createTexture", "createSampler", "createQuerySet", "createCommandEncoder", "createRenderBundleEncoder"};
// These are tried on any kept handle, so many picks name a method the receiver lacks; the caller
// skips those.
constexpr const char* kOtherMethods[] = {"writeBuffer", "writeTexture", "submit", "getMappedRange", "mapAsync",
                                         "unmap", "destroy", "at", "set", "fromBuffer", "toBuffer"};

}  // namespace
}  // namespace zt

// Each input makes up to six calls on the shared session, then drops its values and collects, so
// its releases happen before the next input starts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zt;
  Session& session = GetSession();
  FuzzedDataProvider provider(data, size);
  // Scripts name this buffer by a plain integer id, so the calls below pass it as an int32 value.
  const int32_t bytes_id = BufferTable::Create(32, kBufferFixed, 1);
  {
    // The block ends the builder's life, and with it the roots, before the collection below.
    Builder build(provider);
    for (int call = provider.ConsumeIntegralInRange(1, 6); call > 0 && provider.remaining_bytes() > 0; --call) {
      const bool create = provider.ConsumeBool();
      const char* method = create ? provider.PickValueInArray(kDeviceMethods) : provider.PickValueInArray(kOtherMethods);
      ztval receiver = session.device;
      if (!create) receiver = session.handles[provider.ConsumeIntegralInRange<size_t>(0, session.handles.size() - 1)];
      std::vector<ztval> args;
      for (int n = provider.ConsumeIntegralInRange(0, 5); n > 0; --n) {
        // About one argument in five is the id of the real buffer, so writes get past the source
        // lookup more often than random integers would allow.
        args.push_back(provider.ConsumeIntegralInRange(0, 4) == 0 ? MakeInt32Value(bytes_id) : build.Value(0));
      }
      // Kept handles are objects: the device, the queue, and results that passed the object check
      // below.
      QXObjectBase* self = ValueAsObject(receiver);
      const ztval function = self->Get(InternName(method));
      if (!IsCallableValue(function)) continue;
      // Only script errors are caught. Any other exception leaves the function and ends the run as
      // a failure.
      try {
        const ztval result = JS_Call(receiver, function, static_cast<int32_t>(args.size()), args.data());
        // Made objects join the pool the next values draw from, a few at a time.
        if (ValueAsObject(result) != nullptr && session.handles.size() < 24) session.handles.push_back(Session::Keep(result));
      } catch (const ZTScriptException&) {
        // A script error is an answer.
      }
    }
  }
  BufferTable::Delete(bytes_id);
  // Map answers the fake held and the queue's completions run; whatever nothing holds is collected.
  session.fake.DeliverHeldMaps();
  RunGpuCompletions();
  static int32_t step = 1 << 20;
  // The step is static and rises by one with each input, so no two collections are given the same
  // one.
  GCHeap::current()->Collect(4, ++step);
  // Runs after the collection, so instances whose deletion it put off are gone before the next
  // input.
  ProcessDeferredInstanceDeletes();
  return 0;
}
