/*
 * Fills a table of WebGPU entry points with lambdas that write lines of text, count handle
 * references and answer from values a test has set. The lambdas capture nothing, so they reach
 * their state through one global pointer, set when a fake is built and cleared when it is
 * destroyed. Creation calls mint a handle with one reference, and add-ref and release calls move
 * that count. Buffers keep real bytes, so writes, copies and mappings can be read back. Map
 * requests are answered at once or held until a poll, a wait on submitted work or the test itself
 * delivers them.
 */
#include "gfx/fake_webgpu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "gfx/render_device.h"

namespace zt::testing_gfx {

namespace {

// Null while no fake exists. The constructor takes this slot and the destructor clears it, so one
// fake must be gone before the next is built, and no table entry that uses F() may be called
// outside a fake's life.
FakeWebGpu* g_current = nullptr;

FakeWebGpu& F() { return *g_current; }

// The result is a plain number dressed as a pointer type. Nothing stands at that address, so a
// handle may be compared, printed or used as a map key but must not be dereferenced.
template <class T>
T Handle(const std::string& kind) {
  return reinterpret_cast<T>(F().NewHandle(kind));
}
uintptr_t Key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
void AddRef(const void* handle) {
  if (handle != nullptr) F().references[Key(handle)] += 1;
}
// The last release drops the handle's records (its kind and a buffer's bytes), so long runs stay flat; a
// release of a handle that holds no reference stays visible as a negative count.
void Release(const void* handle) {
  // A null handle is ignored here as in AddRef, so it never gets a count of its own.
  if (handle == nullptr) return;
  FakeWebGpu& fake = F();
  const uintptr_t key = Key(handle);
  auto it = fake.references.find(key);
  // With no entry the handle was either fully released or never counted. For example, a new handle
  // starts at 1, AddRef makes it 2, two releases bring it to 0 and erase it, and a third release
  // lands here and records -1. A fourth finds that entry and makes it -2, which is not 0, so the
  // entry stays.
  if (it == fake.references.end()) {
    fake.references[key] = -1;
    return;
  }
  if (--it->second != 0) return;
  fake.references.erase(it);
  fake.kinds.erase(key);
  fake.buffer_bytes.erase(key);
}
void Call(std::string line) { F().calls.push_back(std::move(line)); }

// Adapter handles are 0xA000 plus the position in `adapters`, so 0xA001 is the second one. The
// subtraction is unsigned: a null or lower handle wraps round to a huge index, fails the bound and
// gives null, with no separate test needed.
const CannedAdapter* Canned(wgpu::Adapter adapter) {
  const uintptr_t index = Key(adapter) - 0xA000;
  return index < F().adapters.size() ? &F().adapters[index] : nullptr;
}

// The view borrows the text, so the string must outlive whoever reads the view. That is why
// callers pass static strings or members of a canned adapter, not temporaries.
wgpu::StringView View(const std::string& text) { return {text.data(), text.size()}; }

// Feature 1 gives ordinary prose and any other number gives the long run, whose description has no
// space until just before its last word. These are texts for testing how a long description is
// broken into lines. All of it is static because the caller gets a bare pointer, and `description`
// is declared before the struct that takes its c_str().
const wgpu::NativeFeatureInfo* FeatureInfo(uint32_t feature) {
  static const std::string description =
      "Allows the depth clip control of primitive state to be set so that primitives are not clipped against "
      "the near and far planes of the view volume, which suits shadow maps and other cases alike today.";
  static const wgpu::NativeFeatureInfo kDepthClip{"depth-clip-control", description.c_str(),
                                                  "https://example.org/depth-clip-control", 0};
  static const wgpu::NativeFeatureInfo kLongRun{
      "long-run", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghij end",
      "https://example.org/long-run", 0};
  return feature == 1 ? &kDepthClip : &kLongRun;
}

}  // namespace

FakeWebGpu& CurrentFake() { return *g_current; }

// Indexing inserts, so asking for a handle without bytes, such as a destroyed buffer, gives a new
// empty vector instead of failing.
std::vector<uint8_t>& FakeWebGpu::Bytes(uintptr_t buffer) { return buffer_bytes[buffer]; }

uintptr_t FakeWebGpu::NewHandle(const std::string& kind) {
  // The counter is static, so it runs on from one fake to the next and a handle left over from an
  // earlier fake never equals a newer one. The first handle is 0x100010, far above the 0xA000
  // range where adapters are numbered.
  static uintptr_t next = 0x100000;
  next += 0x10;
  references[next] = 1;
  kinds[next] = kind;
  return next;
}

std::vector<std::string> FakeWebGpu::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    // rfind with position 0 can match only at the start of the line, so this is a starts-with
    // test. Prefixes also catch longer names: "Draw" matches "DrawIndexed 6 1 0 0 0" too, while
    // "Draw " with its space does not. An empty prefix returns the whole log.
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

std::vector<std::string> FakeWebGpu::Live(const std::string& kind) const {
  std::vector<std::string> out;
  for (const auto& [handle, count] : references) {
    auto k = kinds.find(handle);
    // Stray releases have negative counts and are left out, as are handles whose kind has been
    // dropped. A view held twice reads like "view 0x100020 x2".
    if (count > 0 && k != kinds.end() && k->second == kind) out.push_back(fmt::format("{} {:#x} x{}", kind, handle, count));
  }
  return out;
}

FakeWebGpu::~FakeWebGpu() { g_current = nullptr; }

void FakeWebGpu::DeliverHeldMaps() {
  // The list is emptied before the first callback runs. A callback may map another buffer, which
  // appends to `held_maps`; working on a swapped-out copy keeps this loop's iterators valid and
  // leaves the new request for a later delivery. Both lists are cleared together because they are
  // matched by index.
  std::vector<wgpu::CallbackInfo<wgpu::BufferMapCallback>> held;
  held.swap(held_maps);
  held_map_submissions.clear();
  // `map_status` is read on delivery, not when the map was asked for, so a test can still change
  // the outcome of requests already held.
  for (const auto& cb : held) cb.callback(map_status, wgpu::StringView{}, cb.userdata1, cb.userdata2);
}

void FakeWebGpu::DeliverMapsUpTo(uint64_t count) {
  std::vector<wgpu::CallbackInfo<wgpu::BufferMapCallback>> ready;
  // One pass splits the requests and closes the gaps in place, keeping the order of both groups.
  // With counts {1, 2, 3} and a limit of 2, the first two go to `ready`, the third moves to slot
  // 0, and both lists shrink to one. `kept` never passes `i`, so no unread entry is overwritten.
  size_t kept = 0;
  for (size_t i = 0; i < held_maps.size(); ++i) {
    if (held_map_submissions[i] <= count) {
      ready.push_back(held_maps[i]);
    } else {
      held_maps[kept] = held_maps[i];
      held_map_submissions[kept++] = held_map_submissions[i];
    }
  }
  held_maps.resize(kept);
  held_map_submissions.resize(kept);
  // Callbacks run only after both lists have been shrunk, so a request made from inside one is
  // appended to consistent lists and is not cut off by the resize.
  for (const auto& cb : ready) cb.callback(map_status, wgpu::StringView{}, cb.userdata1, cb.userdata2);
}

FakeWebGpu::FakeWebGpu() {
  // The entries read whichever fake is current, not the object whose table they were taken from,
  // so this must be set before any of them runs.
  g_current = this;
  wgpu::Api& a = api_;
  a.CreateInstance = [](const wgpu::InstanceDescriptor*) { return Handle<wgpu::Instance>("instance"); };
  a.InstanceRequestAdapter = [](wgpu::Instance, const wgpu::RequestAdapterOptions* options,
                                wgpu::CallbackInfo<wgpu::RequestAdapterCallback> callback) {
    Call(fmt::format("RequestAdapter backend={}", options->backendType));
    wgpu::Adapter found = nullptr;
    for (size_t i = 0; i < F().adapters.size(); ++i) {
      const uint32_t backend = F().adapters[i].backend;
      const bool works = std::find(F().working_backends.begin(), F().working_backends.end(), backend) !=
                         F().working_backends.end();
      // A request for backend 0 accepts any working backend, and the first match in listing order
      // wins. With adapters on backends {6, 5} and only 5 working, a request for 0 skips the first
      // and finds 0xA001, while a request for 6 finds nothing.
      if (works && (options->backendType == 0 || options->backendType == backend)) {
        found = reinterpret_cast<wgpu::Adapter>(0xA000 + i);
        break;
      }
    }
    static const std::string kNone = "no adapter on this back end";
    // The callback runs before this function returns, with status 1 and an adapter or status 3,
    // null and a message. The message is static, so the view of it stays valid after the call.
    callback.callback(found ? 1 : 3, found, found ? wgpu::StringView{} : View(kNone), callback.userdata1,
                      callback.userdata2);
    return wgpu::Future{};
  };
  a.InstanceCreateSurface = [](wgpu::Instance, const wgpu::SurfaceDescriptor* descriptor) {
    Call(fmt::format("CreateSurface stype={}", static_cast<uint32_t>(descriptor->nextInChain->sType)));
    return Handle<wgpu::Surface>("surface");
  };
  a.InstanceProcessEvents = [](wgpu::Instance) {
    if (F().answer_maps_on_poll) F().DeliverHeldMaps();
  };
  // A map's future (id 0) answers success, its callback telling the rest. A work-done answer of the slow queue
  // is given when waited for with a timeout: the queue then runs the work submitted up to it.
  a.InstanceWaitAny = [](wgpu::Instance, size_t count, wgpu::FutureWaitInfo* infos, uint64_t timeout) -> uint32_t {
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
      // Work-done ids start at 1, so the 0 of a map's future is never found here and counts as
      // answered.
      auto work = F().work_done.find(infos[i].future.id);
      if (work == F().work_done.end()) {
        any = true;
        continue;
      }
      // Only a wait with a timeout moves the slow queue on; a timeout of 0 merely looks. Suppose
      // answer 1 was asked for after one submission and answer 2 after three: waiting on answer 2
      // marks both done and delivers the maps requested after at most three submissions, while
      // later ones stay held.
      if (!work->second.done && timeout > 0) {
        Call("WaitForWork");
        const uint64_t ran = work->second.submissions;
        for (auto& [id, answer] : F().work_done) answer.done = answer.done || answer.submissions <= ran;
        // The answers are marked done before the map callbacks run. A callback may add a new
        // work-done answer, and `work` remains valid because inserting into a std::map does not
        // move its entries.
        F().DeliverMapsUpTo(ran);
      }
      infos[i].completed = work->second.done ? 1 : 0;
      any = any || work->second.done;
    }
    return any ? wgpu::kWaitSuccess : wgpu::kWaitTimedOut;
  };
  a.InstanceRelease = [](wgpu::Instance h) { Release(h); };
  a.AdapterCreateDevice = [](wgpu::Adapter, const wgpu::DeviceDescriptor* descriptor) {
    Call(fmt::format("CreateDevice features={} maxBufferSize={}", descriptor->requiredFeatureCount,
                     descriptor->requiredLimits ? descriptor->requiredLimits->maxBufferSize : 0));
    return Handle<wgpu::Device>("device");
  };
  a.AdapterHasFeature = [](wgpu::Adapter adapter, uint32_t feature) -> wgpu::Bool {
    const CannedAdapter* c = Canned(adapter);
    return c && std::find(c->features.begin(), c->features.end(), feature) != c->features.end();
  };
  a.AdapterGetLimits = [](wgpu::Adapter adapter, wgpu::Limits* limits) -> uint32_t {
    const CannedAdapter* c = Canned(adapter);
    // The limits are left untouched on failure, which a test can force for a listed adapter with
    // `limits_readable`.
    if (!c || !c->limits_readable) return 2;
    limits->maxTextureDimension2D = 8192;
    // This is 2 to the power 32, one more than 32 bits can hold, so a caller that narrowed it to
    // uint32_t would see 0.
    limits->maxBufferSize = 4294967296ull;
    return 1;
  };
  a.AdapterGetInfo = [](wgpu::Adapter adapter, wgpu::AdapterInfo* info) -> uint32_t {
    const CannedAdapter* c = Canned(adapter);
    if (!c) return 2;
    // Copying the canned info overwrites the whole struct, including the caller's chain pointer.
    // The pointer is saved first and put back afterwards, or the loop below would not reach the
    // caller's extension structs.
    const wgpu::ChainedStruct* chain = info->nextInChain;
    *info = c->info;
    info->nextInChain = chain;
    info->vendor = View(c->vendor);
    info->architecture = View(c->architecture);
    info->device = View(c->device);
    info->description = View(c->description);
    info->backendType = c->backend;
    // The caller may chain several extension structs. Only the power preference one is filled in,
    // wherever it stands in the chain; others keep their contents. The cast drops const because
    // the links are typed read-only though this one is there to receive an answer.
    for (auto* link = chain; link != nullptr; link = link->next) {
      if (link->sType == wgpu::kSTypeDawnAdapterPropertiesPowerPreference) {
        reinterpret_cast<wgpu::DawnAdapterPropertiesPowerPreference*>(const_cast<wgpu::ChainedStruct*>(link))
            ->powerPreference = c->power;
      }
    }
    return 1;
  };
  a.AdapterGetFeatures = [](wgpu::Adapter adapter, wgpu::SupportedFeatures* features) {
    const CannedAdapter* c = Canned(adapter);
    // The caller gets a pointer into the canned adapter's own vector, so there is nothing to free,
    // and the pointer holds until the test changes `adapters` or that feature list.
    features->featureCount = c ? c->features.size() : 0;
    features->features = c ? c->features.data() : nullptr;
  };
  a.AdapterInfoFreeMembers = [](wgpu::AdapterInfo) {};
  a.SupportedFeaturesFreeMembers = [](wgpu::SupportedFeatures) {};
  // Adapter handles are list positions and have no entry in `references`. Their add-refs and
  // releases are therefore only logged; passing them to Release() would leave a negative count.
  a.AdapterAddRef = [](wgpu::Adapter) { Call("AdapterAddRef"); };
  a.AdapterRelease = [](wgpu::Adapter) { Call("AdapterRelease"); };
  a.DeviceGetQueue = [](wgpu::Device) { return Handle<wgpu::Queue>("queue"); };
  a.DeviceCreateTexture = [](wgpu::Device, const wgpu::TextureDescriptor* d) {
    auto h = Handle<wgpu::Texture>("texture");
    // The mip count is printed only when it is not 1, so lines for plain textures end at the usage
    // flags.
    Call(fmt::format("CreateTexture {:#x} {}x{} format={} samples={} usage={:#x}{}", Key(h), d->size.width,
                     d->size.height, d->format, d->sampleCount, d->usage,
                     d->mipLevelCount != 1 ? fmt::format(" mips={}", d->mipLevelCount) : ""));
    return h;
  };
  a.DeviceCreateBuffer = [](wgpu::Device, const wgpu::BufferDescriptor* d) {
    auto h = Handle<wgpu::Buffer>("buffer");
    // New buffers are filled with 0x5A instead of zero, so bytes the renderer never wrote can be
    // told from zeros it did write.
    F().buffer_bytes[Key(h)].assign(static_cast<size_t>(d->size), 0x5A);
    Call(fmt::format("CreateBuffer {:#x} size={} usage={:#x}{}", Key(h), d->size, d->usage,
                     d->mappedAtCreation ? " mapped" : ""));
    return h;
  };
  a.DeviceCreateSampler = [](wgpu::Device, const wgpu::SamplerDescriptor* d) {
    auto h = Handle<wgpu::Sampler>("sampler");
    Call(fmt::format("CreateSampler {:#x} address={},{},{} filters={},{},{} lod={}..{} aniso={}", Key(h),
                     d->addressModeU, d->addressModeV, d->addressModeW, d->magFilter, d->minFilter, d->mipmapFilter,
                     d->lodMinClamp, d->lodMaxClamp, d->maxAnisotropy));
    return h;
  };
  a.DeviceCreateCommandEncoder = [](wgpu::Device, const wgpu::CommandEncoderDescriptor*) {
    return Handle<wgpu::CommandEncoder>("encoder");
  };
  a.DeviceCreateShaderModule = [](wgpu::Device, const wgpu::ShaderModuleDescriptor* d) {
    auto h = Handle<wgpu::ShaderModule>("shader");
    std::string source = "none";
    if (d != nullptr && d->nextInChain != nullptr) {
      const wgpu::ChainedStruct* chain = d->nextInChain;
      // Only the first link decides the source kind, and the SPIR-V options are seen only when
      // they come directly after it. A SPIR-V module of 120 words with the option on is logged as
      // "spirv words=120 options=1".
      if (chain->sType == wgpu::kSTypeShaderSourceWGSL) {
        source = "wgsl";
      } else if (chain->sType == wgpu::kSTypeShaderSourceSPIRV) {
        const auto* spirv = reinterpret_cast<const wgpu::ShaderSourceSPIRV*>(chain);
        source = fmt::format("spirv words={}", spirv->codeSize);
        if (chain->next != nullptr && chain->next->sType == wgpu::kSTypeDawnShaderModuleSPIRVOptionsDescriptor) {
          source += fmt::format(" options={}",
                                reinterpret_cast<const wgpu::DawnShaderModuleSPIRVOptionsDescriptor*>(chain->next)
                                    ->allowNonUniformDerivatives);
        }
      }
    }
    Call(fmt::format("CreateShaderModule {:#x} {} {}", Key(h), d ? wgpu::ToString(d->label) : "", source));
    return h;
  };
  a.DeviceCreateBindGroupLayout = [](wgpu::Device, const wgpu::BindGroupLayoutDescriptor* d) {
    auto h = Handle<wgpu::BindGroupLayout>("layout");
    std::string line = fmt::format("CreateBindGroupLayout {:#x}", Key(h));
    for (size_t i = 0; i < d->entryCount; ++i) {
      const wgpu::BindGroupLayoutEntry& e = d->entries[i];
      // A zero type means that kind of resource is not used by the entry, so normally one of the
      // three adds text. A uniform buffer at binding 0 with a minimum size of 64 reads "
      // 0:uniform64".
      if (e.sampler.type != 0) line += fmt::format(" {}:sampler{}", e.binding, e.sampler.type);
      if (e.texture.sampleType != 0) line += fmt::format(" {}:texture{}", e.binding, e.texture.sampleType);
      if (e.buffer.type != 0) line += fmt::format(" {}:uniform{}", e.binding, e.buffer.minBindingSize);
    }
    Call(line);
    return h;
  };
  a.DeviceCreateBindGroup = [](wgpu::Device, const wgpu::BindGroupDescriptor* d) {
    auto h = Handle<wgpu::BindGroup>("bindgroup");
    std::string line = fmt::format("CreateBindGroup {:#x} layout={:#x}", Key(h), Key(d->layout));
    for (size_t i = 0; i < d->entryCount; ++i) {
      const wgpu::BindGroupEntry& e = d->entries[i];
      if (e.sampler != nullptr) line += fmt::format(" {}:sampler={:#x}", e.binding, Key(e.sampler));
      if (e.textureView != nullptr) line += fmt::format(" {}:view={:#x}", e.binding, Key(e.textureView));
      if (e.buffer != nullptr) line += fmt::format(" {}:buffer={:#x},{}", e.binding, Key(e.buffer), e.size);
    }
    Call(line);
    return h;
  };
  a.DeviceCreatePipelineLayout = [](wgpu::Device, const wgpu::PipelineLayoutDescriptor*) {
    return Handle<wgpu::PipelineLayout>("pipelinelayout");
  };
  a.DeviceCreateRenderPipeline = [](wgpu::Device, const wgpu::RenderPipelineDescriptor* d) {
    auto h = Handle<wgpu::RenderPipeline>("pipeline");
    std::string line = fmt::format("CreateRenderPipeline {:#x} topology={} cull={} buffers={}", Key(h),
                                   d->primitive.topology, d->primitive.cullMode, d->vertex.bufferCount);
    for (size_t b = 0; b < d->vertex.bufferCount; ++b) {
      const wgpu::VertexBufferLayout& layout = d->vertex.buffers[b];
      // Attributes are written as location@offset:format. A 20 byte stride with location 1 at
      // offset 12 in format 29 gives " [stride=20 1@12:29]".
      line += fmt::format(" [stride={}", layout.arrayStride);
      for (size_t i = 0; i < layout.attributeCount; ++i) {
        line += fmt::format(" {}@{}:{}", layout.attributes[i].shaderLocation, layout.attributes[i].offset,
                            layout.attributes[i].format);
      }
      line += "]";
    }
    // A pipeline without a fragment stage, such as a depth-only one, has no targets to list and
    // ends its line with "fragment=0x0".
    for (size_t i = 0; d->fragment != nullptr && i < d->fragment->targetCount; ++i) {
      const wgpu::ColorTargetState& t = d->fragment->targets[i];
      line += fmt::format(" target={} mask={}", t.format, t.writeMask);
      // Blending is written as operation, source factor and destination factor, colour before the
      // slash and alpha after it. A target with no blend state gets no such part, so its absence
      // shows that blending is off.
      if (t.blend != nullptr) {
        line += fmt::format(" blend={},{},{}/{},{},{}", t.blend->color.operation, t.blend->color.srcFactor,
                            t.blend->color.dstFactor, t.blend->alpha.operation, t.blend->alpha.srcFactor,
                            t.blend->alpha.dstFactor);
      }
    }
    if (d->depthStencil != nullptr) {
      const wgpu::DepthStencilState& ds = *d->depthStencil;
      line += fmt::format(" depth={},{},{} stencil={},{},{},{}", ds.format, ds.depthWriteEnabled, ds.depthCompare,
                          ds.stencilFront.compare, ds.stencilFront.failOp, ds.stencilFront.depthFailOp,
                          ds.stencilFront.passOp);
    }
    line += fmt::format(" samples={} fragment={:#x}", d->multisample.count,
                        d->fragment != nullptr ? Key(d->fragment->module) : 0);
    Call(line);
    return h;
  };
  a.BindGroupAddRef = [](wgpu::BindGroup h) { AddRef(h); };
  a.BindGroupRelease = [](wgpu::BindGroup h) { Release(h); };
  a.BindGroupLayoutRelease = [](wgpu::BindGroupLayout h) { Release(h); };
  a.PipelineLayoutRelease = [](wgpu::PipelineLayout h) { Release(h); };
  a.RenderPipelineAddRef = [](wgpu::RenderPipeline h) { AddRef(h); };
  a.RenderPipelineRelease = [](wgpu::RenderPipeline h) { Release(h); };
  a.RenderPassEncoderSetPipeline = [](wgpu::RenderPassEncoder, wgpu::RenderPipeline h) {
    Call(fmt::format("SetPipeline {:#x}", Key(h)));
  };
  a.RenderPassEncoderSetBindGroup = [](wgpu::RenderPassEncoder, uint32_t index, wgpu::BindGroup h, size_t count,
                                       const uint32_t* offsets) {
    std::string line = fmt::format("SetBindGroup {} {:#x}", index, Key(h));
    // Dynamic offsets follow the handle in the order given, so a call with none ends at the
    // handle.
    for (size_t i = 0; i < count; ++i) line += fmt::format(" {}", offsets[i]);
    Call(line);
  };
  a.RenderPassEncoderSetStencilReference = [](wgpu::RenderPassEncoder, uint32_t reference) {
    Call(fmt::format("SetStencilReference {}", reference));
  };
  a.DeviceCreateComputePipeline = [](wgpu::Device, const wgpu::ComputePipelineDescriptor* d) {
    auto h = Handle<wgpu::ComputePipeline>("computepipeline");
    Call(fmt::format("CreateComputePipeline {:#x} {} {}", Key(h), wgpu::ToString(d->label),
                     wgpu::ToString(d->compute.entryPoint)));
    return h;
  };
  a.ComputePipelineRelease = [](wgpu::ComputePipeline h) { Release(h); };
  a.CommandEncoderBeginComputePass = [](wgpu::CommandEncoder, const wgpu::ComputePassDescriptor* d) {
    Call(fmt::format("BeginComputePass {}", d ? wgpu::ToString(d->label) : ""));
    return Handle<wgpu::ComputePassEncoder>("computepass");
  };
  a.ComputePassEncoderSetPipeline = [](wgpu::ComputePassEncoder, wgpu::ComputePipeline h) {
    Call(fmt::format("SetComputePipeline {:#x}", Key(h)));
  };
  a.ComputePassEncoderSetBindGroup = [](wgpu::ComputePassEncoder, uint32_t, wgpu::BindGroup h, size_t,
                                        const uint32_t*) { Call(fmt::format("SetComputeBindGroup {:#x}", Key(h))); };
  a.ComputePassEncoderDispatchWorkgroups = [](wgpu::ComputePassEncoder, uint32_t x, uint32_t y, uint32_t z) {
    Call(fmt::format("Dispatch {} {} {}", x, y, z));
  };
  a.ComputePassEncoderEnd = [](wgpu::ComputePassEncoder) { Call("EndComputePass"); };
  a.ComputePassEncoderRelease = [](wgpu::ComputePassEncoder h) { Release(h); };
  a.CommandEncoderCopyBufferToTexture = [](wgpu::CommandEncoder, const wgpu::TexelCopyBufferInfo* from,
                                           const wgpu::TexelCopyTextureInfo* to, const wgpu::Extent3D* size) {
    Call(fmt::format("CopyBufferToTexture {:#x} row={} -> {:#x} mip={} at={},{} {}x{}", Key(from->buffer),
                     from->layout.bytesPerRow, Key(to->texture), to->mipLevel, to->origin.x, to->origin.y, size->width,
                     size->height));
  };
  a.QueueWriteTexture = [](wgpu::Queue, const wgpu::TexelCopyTextureInfo* to, const void*, size_t size,
                           const wgpu::TexelCopyBufferLayout* layout, const wgpu::Extent3D* extent) {
    Call(fmt::format("WriteTexture {:#x} {} row={} mip={} at={},{} {}x{}", Key(to->texture), size, layout->bytesPerRow,
                     to->mipLevel, to->origin.x, to->origin.y, extent->width, extent->height));
  };
  a.DevicePushErrorScope = [](wgpu::Device, uint32_t) {};
  a.DeviceInjectError = [](wgpu::Device, uint32_t, wgpu::StringView) {};
  a.DevicePopErrorScope = [](wgpu::Device, wgpu::CallbackInfo<wgpu::PopErrorScopeCallback> info) {
    // The scope always reports no error, and does so before this returns. Pushing a scope and
    // injecting an error leave no trace, so an injected error does not come back here.
    if (info.callback != nullptr) info.callback(1, wgpu::kErrorNone, {}, info.userdata1, info.userdata2);
    return wgpu::Future{};
  };
  a.DeviceTick = [](wgpu::Device) {
    if (F().answer_maps_on_poll) F().DeliverHeldMaps();
  };
  a.DeviceDestroy = [](wgpu::Device) { Call("DeviceDestroy"); };
  a.DeviceAddRef = [](wgpu::Device h) { AddRef(h); };
  a.DeviceRelease = [](wgpu::Device h) { Release(h); };
  a.QueueSubmit = [](wgpu::Queue, size_t count, const wgpu::CommandBuffer* buffers) {
    for (size_t i = 0; i < count; ++i) {
      // A command buffer must still hold a reference when it is submitted. If it was released too
      // early an extra line is logged ahead of the "Submit" line, and the submission still counts.
      auto it = F().references.find(Key(buffers[i]));
      if (it == F().references.end() || it->second <= 0) Call("Submit of a released command buffer");
    }
    // This counter is the fake's clock: held maps and work-done answers store its value at the
    // time they are requested, and the slow queue compares those values to decide what has run.
    F().submissions += 1;
    Call(fmt::format("Submit {}", count));
  };
  a.QueueOnSubmittedWorkDone = [](wgpu::Queue, wgpu::CallbackInfo<wgpu::QueueWorkDoneCallback>) {
    // The new id is one above the highest in the ordered map, so ids run 1, 2, 3. The callback is
    // not called; the answer is found by its id in InstanceWaitAny. Unless the queue is slow, the
    // work counts as done from the start.
    const uint64_t id = F().work_done.empty() ? 1 : F().work_done.rbegin()->first + 1;
    F().work_done[id] = {F().submissions, !F().slow_queue};
    return wgpu::Future{id};
  };
  a.QueueWriteBuffer = [](wgpu::Queue, wgpu::Buffer h, uint64_t offset, const void* data, size_t size) {
    // The bytes change right away, without waiting for a submit, so a copy recorded after this
    // write sees them.
    std::vector<uint8_t>& bytes = F().buffer_bytes[Key(h)];
    std::memcpy(bytes.data() + offset, data, size);
    Call(fmt::format("WriteBuffer {:#x} {} {}", Key(h), offset, size));
  };
  a.QueueRelease = [](wgpu::Queue h) { Release(h); };
  a.SurfaceGetCapabilities = [](wgpu::Surface, wgpu::Adapter, wgpu::SurfaceCapabilities* caps) -> uint32_t {
    // The format and present mode pointers lead into the fake's own vectors, so freeing the
    // members does nothing, and they hold only while the test leaves those vectors alone.
    caps->usages = F().surface_usages;
    caps->formatCount = F().surface_formats.size();
    caps->formats = F().surface_formats.data();
    caps->presentModeCount = F().present_modes.size();
    caps->presentModes = F().present_modes.data();
    return 1;
  };
  a.SurfaceCapabilitiesFreeMembers = [](wgpu::SurfaceCapabilities) {};
  a.SurfaceConfigure = [](wgpu::Surface, const wgpu::SurfaceConfiguration* c) {
    Call(fmt::format("Configure {}x{} format={} present={} usage={:#x}", c->width, c->height, c->format,
                     c->presentMode, c->usage));
  };
  a.SurfaceGetCurrentTexture = [](wgpu::Surface, wgpu::SurfaceTexture* texture) {
    uint32_t status = 1;
    // Scripted statuses are used up from the front, one per acquisition, and once they run out
    // each acquisition answers 1. With {5, 2} the first gives no texture, the second gives one
    // with status 2, and the third gives one with status 1.
    if (!F().acquire_statuses.empty()) {
      status = F().acquire_statuses.front();
      F().acquire_statuses.erase(F().acquire_statuses.begin());
    }
    Call(fmt::format("Acquire status={}", status));
    texture->status = status;
    // The kind differs from that of created textures, so Live("texture") does not count acquired
    // ones. Each acquisition that succeeds mints a new handle with a reference for the caller to
    // release.
    texture->texture = status <= 2 ? Handle<wgpu::Texture>("surface texture") : nullptr;
  };
  a.SurfacePresent = [](wgpu::Surface) { Call("Present"); };
  a.SurfaceAddRef = [](wgpu::Surface h) { AddRef(h); };
  a.SurfaceRelease = [](wgpu::Surface h) { Release(h); };
  a.TextureCreateView = [](wgpu::Texture texture, const wgpu::TextureViewDescriptor*) {
    auto h = Handle<wgpu::TextureView>("view");
    F().kinds[Key(h)] = "view";
    F().calls.push_back(fmt::format("CreateView {:#x} of {:#x}", Key(h), Key(texture)));
    return h;
  };
  a.TextureDestroy = [](wgpu::Texture h) { Call(fmt::format("DestroyTexture {:#x}", Key(h))); };
  a.TextureRelease = [](wgpu::Texture h) { Release(h); };
  a.TextureViewAddRef = [](wgpu::TextureView h) { AddRef(h); };
  a.TextureViewRelease = [](wgpu::TextureView h) { Release(h); };
  a.BufferMapAsync = [](wgpu::Buffer h, wgpu::Flags mode, size_t, size_t,
                        wgpu::CallbackInfo<wgpu::BufferMapCallback> cb) {
    Call(fmt::format("MapAsync {:#x} mode={}", Key(h), mode));
    // The allowance lets the first requests through a hold: with `hold_maps` set and an allowance
    // of 2, two maps are answered at once and the third is held. It lifts only that hold, so if
    // maps also wait for a poll or the slow queue, the request is held even though it used up one
    // of the allowance.
    const bool answered_first = F().hold_maps && F().maps_answered_before_holding > 0;
    if (answered_first) --F().maps_answered_before_holding;
    if ((F().hold_maps && !answered_first) || F().answer_maps_on_poll || F().slow_queue) {
      // The two pushes belong together, since delivery pairs a callback with its submission count
      // by index.
      F().held_maps.push_back(cb);
      F().held_map_submissions.push_back(F().submissions);
      return wgpu::Future{};
    }
    // The callback runs inside the map call, so the caller must have its state ready before asking
    // for the map.
    cb.callback(F().map_status, wgpu::StringView{}, cb.userdata1, cb.userdata2);
    return wgpu::Future{};
  };
  a.BufferGetConstMappedRange = [](wgpu::Buffer h, size_t, size_t) -> const void* {
    return F().buffer_bytes[Key(h)].data();
  };
  // The pointer leads into the stored bytes, so what the renderer writes through it is seen by
  // later copies without any step at unmap. It stays good until the buffer is destroyed or its
  // last reference is released.
  a.BufferGetMappedRange = [](wgpu::Buffer h, size_t, size_t) -> void* { return F().buffer_bytes[Key(h)].data(); };
  a.BufferUnmap = [](wgpu::Buffer h) { Call(fmt::format("Unmap {:#x}", Key(h))); };
  a.BufferDestroy = [](wgpu::Buffer h) {
    F().buffer_bytes.erase(Key(h));
    Call(fmt::format("DestroyBuffer {:#x}", Key(h)));
  };
  a.BufferRelease = [](wgpu::Buffer h) { Release(h); };
  a.CommandEncoderBeginRenderPass = [](wgpu::CommandEncoder, const wgpu::RenderPassDescriptor* d) {
    std::string line = fmt::format("BeginRenderPass colours={}", d->colorAttachmentCount);
    for (size_t i = 0; i < d->colorAttachmentCount; ++i) {
      const wgpu::RenderPassColorAttachment& c = d->colorAttachments[i];
      // A cleared target reads like " [clear 0x100020 rgba=0.000,0.000,0.000,1.000]". The clear
      // colour is printed for loaded targets too, where it has no effect. Three decimals keep the
      // text the same despite small rounding differences.
      line += fmt::format(" [{} {:#x}{} rgba={:.3f},{:.3f},{:.3f},{:.3f}]", c.loadOp == wgpu::kClear ? "clear" : "load",
                          Key(c.view), c.resolveTarget ? " resolve" : "", c.clearValue.r, c.clearValue.g,
                          c.clearValue.b, c.clearValue.a);
    }
    if (d->depthStencilAttachment != nullptr) {
      line += fmt::format(" depth={}", d->depthStencilAttachment->depthLoadOp == wgpu::kClear ? "clear" : "load");
    }
    Call(line);
    return Handle<wgpu::RenderPassEncoder>("pass");
  };
  a.CommandEncoderCopyBufferToBuffer = [](wgpu::CommandEncoder, wgpu::Buffer from, uint64_t from_offset,
                                          wgpu::Buffer to, uint64_t to_offset, uint64_t size) {
    // The copy is done as it is recorded: the staging bytes are final by then.
    const std::vector<uint8_t>& source = F().buffer_bytes[Key(from)];
    // This lookup may insert an entry, yet `source` stays valid because a std::map does not move
    // its values. A buffer without bytes shows up as empty, so copying anything to or from it is
    // out of range.
    std::vector<uint8_t>& destination = F().buffer_bytes[Key(to)];
    // Both ends are checked before any byte moves. From a 16 byte source, 8 bytes at offset 8 end
    // exactly at 16 and are copied, while 12 bytes would end at 20 and log "Copy out of range"
    // instead. The copy's own line is logged either way.
    if (from_offset + size <= source.size() && to_offset + size <= destination.size()) {
      std::memcpy(destination.data() + to_offset, source.data() + from_offset, size);
    } else {
      Call("Copy out of range");
    }
    Call(fmt::format("CopyBufferToBuffer {:#x} {} -> {:#x} {} size={}", Key(from), from_offset, Key(to), to_offset,
                     size));
  };
  a.CommandEncoderCopyTextureToBuffer = [](wgpu::CommandEncoder, const wgpu::TexelCopyTextureInfo*,
                                           const wgpu::TexelCopyBufferInfo* to, const wgpu::Extent3D* size) {
    Call(fmt::format("CopyTextureToBuffer {}x{} row={}", size->width, size->height, to->layout.bytesPerRow));
  };
  a.CommandEncoderCopyTextureToTexture = [](wgpu::CommandEncoder, const wgpu::TexelCopyTextureInfo* from,
                                            const wgpu::TexelCopyTextureInfo* to, const wgpu::Extent3D* size) {
    Call(fmt::format("CopyTextureToTexture {:#x} -> {:#x} {}x{}", Key(from->texture), Key(to->texture), size->width,
                     size->height));
  };
  a.CommandEncoderFinish = [](wgpu::CommandEncoder, const wgpu::CommandBufferDescriptor*) {
    return Handle<wgpu::CommandBuffer>("commands");
  };
  a.CommandEncoderRelease = [](wgpu::CommandEncoder h) { Release(h); };
  a.CommandBufferRelease = [](wgpu::CommandBuffer h) { Release(h); };
  a.RenderPassEncoderSetViewport = [](wgpu::RenderPassEncoder, float x, float y, float w, float h, float, float) {
    Call(fmt::format("SetViewport {} {} {} {}", x, y, w, h));
  };
  a.RenderPassEncoderSetScissorRect = [](wgpu::RenderPassEncoder, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    Call(fmt::format("SetScissorRect {} {} {} {}", x, y, w, h));
  };
  a.RenderPassEncoderSetVertexBuffer = [](wgpu::RenderPassEncoder, uint32_t slot, wgpu::Buffer h, uint64_t offset,
                                          uint64_t size) {
    Call(fmt::format("SetVertexBuffer {} {:#x} {} {}", slot, Key(h), offset, size));
  };
  a.RenderPassEncoderSetIndexBuffer = [](wgpu::RenderPassEncoder, wgpu::Buffer h, uint32_t format, uint64_t offset,
                                         uint64_t size) {
    Call(fmt::format("SetIndexBuffer {:#x} format={} {} {}", Key(h), format, offset, size));
  };
  a.RenderPassEncoderDraw = [](wgpu::RenderPassEncoder, uint32_t vertices, uint32_t instances, uint32_t first,
                               uint32_t first_instance) {
    Call(fmt::format("Draw {} {} {} {}", vertices, instances, first, first_instance));
  };
  a.RenderPassEncoderDrawIndexed = [](wgpu::RenderPassEncoder, uint32_t indices, uint32_t instances, uint32_t first,
                                      int32_t base, uint32_t first_instance) {
    Call(fmt::format("DrawIndexed {} {} {} {} {}", indices, instances, first, base, first_instance));
  };
  a.RenderPassEncoderEnd = [](wgpu::RenderPassEncoder) { Call("EndPass"); };
  a.RenderPassEncoderRelease = [](wgpu::RenderPassEncoder h) { Release(h); };
  a.SamplerAddRef = [](wgpu::Sampler h) { AddRef(h); };
  a.SamplerRelease = [](wgpu::Sampler h) { Release(h); };
  // A compiler that accepts every module and answers at once, as an error scope with nothing in it does.
  a.ShaderModuleGetCompilationInfo = [](wgpu::ShaderModule, wgpu::CallbackInfo<wgpu::CompilationInfoCallback> info) {
    // This empty result lives on the stack, so the callback must read what it needs before it
    // returns.
    const wgpu::CompilationInfo none;
    if (info.callback != nullptr) info.callback(wgpu::kCompilationInfoSuccess, &none, info.userdata1, info.userdata2);
    return wgpu::Future{};
  };
  a.ShaderModuleRelease = [](wgpu::ShaderModule h) { Release(h); };
  // Script GPU access: references are counted; the texture answers fixed facts; labels are recorded.
  a.InstanceHasWGSLLanguageFeature = [](wgpu::Instance, uint32_t) -> wgpu::Bool { return 0; };
  a.DeviceGetFeatures = [](wgpu::Device, wgpu::SupportedFeatures* features) { *features = {}; };
  a.QueueAddRef = [](wgpu::Queue h) { AddRef(h); };
  a.TextureAddRef = [](wgpu::Texture h) { AddRef(h); };
  a.PipelineLayoutAddRef = [](wgpu::PipelineLayout h) { AddRef(h); };
  // The size and the facts below are the same for any texture handle, whatever it was created
  // with, so they cannot be used to check a creation call.
  a.TextureGetWidth = [](wgpu::Texture) -> uint32_t { return 64; };
  a.TextureGetHeight = [](wgpu::Texture) -> uint32_t { return 64; };
  a.TextureGetDepthOrArrayLayers = [](wgpu::Texture) -> uint32_t { return 1; };
  a.TextureGetMipLevelCount = [](wgpu::Texture) -> uint32_t { return 1; };
  a.TextureGetSampleCount = [](wgpu::Texture) -> uint32_t { return 1; };
  a.TextureGetDimension = [](wgpu::Texture) -> uint32_t { return 2; };
  a.TextureGetFormat = [](wgpu::Texture) -> uint32_t { return wgpu::kFormatRGBA8Unorm; };
  a.TextureGetUsage = [](wgpu::Texture) -> wgpu::Flags { return 0x17; };
  a.QuerySetRelease = [](wgpu::QuerySet h) { Release(h); };
  a.RenderBundleRelease = [](wgpu::RenderBundle h) { Release(h); };
  a.RenderBundleEncoderRelease = [](wgpu::RenderBundleEncoder h) { Release(h); };
  a.TextureSetLabel = [](wgpu::Texture h, wgpu::StringView label) {
    Call(fmt::format("SetLabel {:#x} {}", Key(h), wgpu::ToString(label)));
  };
  a.TextureViewSetLabel = [](wgpu::TextureView h, wgpu::StringView label) {
    Call(fmt::format("SetLabel {:#x} {}", Key(h), wgpu::ToString(label)));
  };
  a.QueueSetLabel = [](wgpu::Queue h, wgpu::StringView label) {
    Call(fmt::format("SetLabel {:#x} {}", Key(h), wgpu::ToString(label)));
  };
  a.ShaderModuleSetLabel = [](wgpu::ShaderModule h, wgpu::StringView label) {
    Call(fmt::format("SetLabel {:#x} {}", Key(h), wgpu::ToString(label)));
  };
  a.NativeInstanceConstruct = [](void*, const wgpu::InstanceDescriptor*) { Call("NativeInstance"); };
  a.NativeInstanceDestruct = [](void*) { Call("NativeInstanceGone"); };
  a.NativeEnumerateAdapters = [](void* result, const void*, const wgpu::RequestAdapterOptions*) {
    // `result` is treated as three pointers, begin, end and end of storage, which is how common
    // standard libraries lay out a std::vector. The storage comes from ::operator new so that a
    // vector using the standard allocator can free it. With two adapters the items are 0xA000 and
    // 0xA001, the same handles Canned() decodes; with none, the three pointers are equal and the
    // list is empty.
    auto** list = static_cast<void***>(result);
    const size_t n = F().adapters.size();
    auto** items = static_cast<void**>(::operator new(sizeof(void*) * std::max<size_t>(n, 1)));
    for (size_t i = 0; i < n; ++i) items[i] = reinterpret_cast<void*>(0xA000 + i);
    list[0] = items;
    list[1] = items + n;
    list[2] = items + n;
  };
  // An element of the listing is one pointer wide and holds the adapter handle itself, so reading
  // through `self` gives the handle. Nothing is owned by the element, which leaves its destructor
  // with nothing to do.
  a.NativeAdapterGet = [](const void* self) { return *static_cast<const wgpu::Adapter*>(self); };
  a.NativeAdapterDestruct = [](void*) {};
  a.NativeGetFeatureInfo = FeatureInfo;
}

void StartFakeHeadlessDevice(FakeWebGpu& fake, uint32_t adapter_type) {
  CannedAdapter adapter;
  adapter.backend = 6;
  adapter.info.adapterType = adapter_type;
  adapter.device = "llvmpipe";
  // Whatever adapters and backends the test had set are replaced here. Other canned answers, such
  // as `slow_queue` or `map_status`, are kept and can be set before the call.
  fake.adapters = {adapter};
  fake.working_backends = {6};
  // The table and the headless flag are put in place before the device is created, so that
  // creation already runs against the fake. `fake` must also be the current one, because its
  // entries work on the current fake. The backend asked for is the same 6 given to the adapter, or
  // the request would find none.
  GetRenderDevice().library.Replace(fake.api());
  GetRenderDevice().headless = true;
  CreateRenderDevice(6, 2);
  CreateRenderSurface(nullptr, {}, 64, 64, 64, 64);
}

}  // namespace zt::testing_gfx
