// The part of the WebGPU C interface (and of the device library's native adapter listing) the renderer
// calls. The library is opened at run time (webgpu_library.cpp) and reached only through WebGpuApi, so a
// run without rendering never maps it. Layouts follow the library's C interface; every struct we pass
// or receive has its size checked here, and the records the library fills are given spare room after
// them (see Padded), so a library with a longer record cannot write past ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zt::wgpu {

using Bool = uint32_t;
using Flags = uint64_t;

// These structs are declared but get no definition here, so a handle can be passed and compared
// but not dereferenced or deleted. Separate names also make the compiler reject a Texture where a
// Buffer is expected, which plain void pointers would let through.
struct InstanceImpl;
struct AdapterImpl;
struct DeviceImpl;
struct QueueImpl;
struct SurfaceImpl;
struct TextureImpl;
struct TextureViewImpl;
struct BufferImpl;
struct CommandEncoderImpl;
struct CommandBufferImpl;
struct RenderPassEncoderImpl;
struct ShaderModuleImpl;
struct QuerySetImpl;
struct SamplerImpl;
struct BindGroupImpl;
struct BindGroupLayoutImpl;
struct PipelineLayoutImpl;
struct RenderPipelineImpl;
struct ComputePipelineImpl;
struct ComputePassEncoderImpl;
struct RenderBundleImpl;
struct RenderBundleEncoderImpl;
using Instance = InstanceImpl*;
using Adapter = AdapterImpl*;
using Device = DeviceImpl*;
using Queue = QueueImpl*;
using Surface = SurfaceImpl*;
using Texture = TextureImpl*;
using TextureView = TextureViewImpl*;
using Buffer = BufferImpl*;
using CommandEncoder = CommandEncoderImpl*;
using CommandBuffer = CommandBufferImpl*;
using RenderPassEncoder = RenderPassEncoderImpl*;
using ShaderModule = ShaderModuleImpl*;
using QuerySet = QuerySetImpl*;
using Sampler = SamplerImpl*;
using BindGroup = BindGroupImpl*;
using BindGroupLayout = BindGroupLayoutImpl*;
using PipelineLayout = PipelineLayoutImpl*;
using RenderPipeline = RenderPipelineImpl*;
using ComputePipeline = ComputePipelineImpl*;
using ComputePassEncoder = ComputePassEncoderImpl*;
using RenderBundle = RenderBundleImpl*;
using RenderBundleEncoder = RenderBundleEncoderImpl*;

// All ones means "not given" in 32-bit fields. Zero can't play that part because it is a real
// value for an index, a layer or a limit.
inline constexpr uint32_t kU32Undefined = 0xFFFFFFFFu;
inline constexpr uint64_t kU64Undefined = ~uint64_t{0};
// As a string length this tells the library to look for the terminating zero itself. Paired with a
// null pointer it means no string at all, which differs from a string of length 0.
inline constexpr size_t kStrlen = ~size_t{0};
// As the size of a mapped range it means everything from the given offset to the end of the
// buffer.
inline constexpr size_t kWholeMapSize = ~size_t{0};

// Values of the C interface's enumerations, under the names we use.
enum SType : uint32_t {
  // The tag tells the library which record follows a ChainedStruct header. A tag that doesn't
  // match its record makes the library read the bytes under the wrong layout, so the records below
  // set their own tag by default.
  kSTypeShaderSourceSPIRV = 1,
  kSTypeShaderSourceWGSL = 2,
  kSTypeSurfaceSourceXlibWindow = 6,
  kSTypeSurfaceSourceWaylandSurface = 7,
  // Tags from 0x00050000 upward belong to Dawn's own extensions, not to the common WebGPU header,
  // so another implementation need not know them.
  kSTypeDawnCacheDeviceDescriptor = 0x00050007,
  kSTypeDawnAdapterPropertiesPowerPreference = 0x00050008,
  kSTypeDawnTogglesDescriptor = 0x0005000A,
  kSTypeDawnShaderModuleSPIRVOptionsDescriptor = 0x0005000B,
};
// The mode decides where a callback may run: only inside InstanceWaitAny on its future, also
// inside InstanceProcessEvents, or at any moment the library chooses, possibly on another thread.
enum CallbackMode : uint32_t { kWaitAnyOnly = 1, kAllowProcessEvents = 2, kAllowSpontaneous = 3 };
// A feature works only if its number was in the device's requiredFeatures at creation; an adapter
// that has it is not enough.
enum FeatureName : uint32_t { kFeatureTimestampQuery = 3, kFeatureBGRA8UnormStorage = 12, kFeatureFloat32Filterable = 13 };
enum FeatureLevel : uint32_t { kFeatureLevelCore = 2 };
enum TextureFormat : uint32_t {
  kFormatUndefined = 0,
  kFormatR8Unorm = 0x01,
  kFormatR16Float = 0x07,
  kFormatRG8Unorm = 0x08,
  kFormatR32Float = 0x0C,
  kFormatRGBA8Unorm = 0x12,
  kFormatBGRA8Unorm = 0x17,
  kFormatRGBA16Float = 0x22,
  kFormatRGBA32Float = 0x23,
  kFormatDepth24Plus = 0x28,
  kFormatDepth24PlusStencil8 = 0x29,
};
// Fifo is the mode a surface has to offer; the others may be used only when the surface's
// capabilities list them.
enum PresentMode : uint32_t { kPresentFifo = 1, kPresentFifoRelaxed = 2, kPresentImmediate = 3, kPresentMailbox = 4 };
// kLoad keeps what the attachment held and kClear fills it with the clear value. The undefined
// value is for an aspect the attachment lacks, such as the stencil of a depth-only format.
enum LoadOp : uint32_t { kLoadUndefined = 0, kLoad = 1, kClear = 2 };
enum StoreOp : uint32_t { kStoreUndefined = 0, kStore = 1, kDiscard = 2 };
// Copying from a combined depth and stencil texture has to name a single aspect, which is why
// depth alone has a value here.
enum TextureAspect : uint32_t { kAspectUndefined = 0, kAspectAll = 1, kAspectDepthOnly = 3 };
enum TextureDimension : uint32_t { kDimension2D = 2 };
enum TextureViewDimension : uint32_t { kViewDimension2D = 2 };
// No error is 1, not 0, so a test for nonzero would take a scope that caught nothing for a
// failure. Compare with kErrorNone.
enum ErrorType : uint32_t { kErrorNone = 1, kErrorValidation = 2, kErrorOutOfMemory = 3, kErrorInternal = 4 };
// The numbering differs from ErrorType: validation is 1 as a filter but 2 as an error. Both reach
// the library as plain uint32_t, so the compiler won't notice one used for the other.
enum ErrorFilter : uint32_t { kErrorFilterValidation = 1, kErrorFilterOutOfMemory = 2, kErrorFilterInternal = 3 };
// Both outcomes are nonzero, so a returned status must be compared with kStatusSuccess and not
// used as a truth value.
enum Status : uint32_t { kStatusSuccess = 1, kStatusError = 2 };
// Only kMapSuccess leaves a range to read or write. kMapAborted arrives when the buffer is
// unmapped or destroyed while the map is still pending.
enum MapAsyncStatus : uint32_t { kMapSuccess = 1, kMapCallbackCancelled = 2, kMapError = 3, kMapAborted = 4 };
// A buffer that is pending or mapped can't be used by submitted commands, and a second map request
// on it fails.
enum BufferMapState : uint32_t { kMapStateUnmapped = 1, kMapStatePending = 2, kMapStateMapped = 3 };
inline constexpr uint32_t kIndexFormatUint16 = 1;
// Only the two success values come with a texture to draw into. Suboptimal can still be drawn and
// presented, while outdated calls for configuring the surface again.
enum SurfaceTextureStatus : uint32_t {
  kSurfaceSuccessOptimal = 1,
  kSurfaceSuccessSuboptimal = 2,
  kSurfaceTimeout = 3,
  kSurfaceOutdated = 4,
  kSurfaceLost = 5,
  kSurfaceError = 6,
};
enum WaitStatus : uint32_t { kWaitSuccess = 1, kWaitTimedOut = 2 };
enum CompilationMessageType : uint32_t { kMessageError = 1, kMessageWarning = 2, kMessageInfo = 3 };
enum CompilationInfoStatus : uint32_t { kCompilationInfoSuccess = 1 };

namespace texture_usage {
// Texture and buffer usages share names but not bits: kCopySrc is 0x01 here and 0x04 for buffers,
// where 0x01 means kMapRead. Both are plain Flags, so taking one from the wrong namespace still
// compiles.
inline constexpr Flags kCopySrc = 0x01, kCopyDst = 0x02, kTextureBinding = 0x04, kStorageBinding = 0x08,
                       kRenderAttachment = 0x10;
}
namespace buffer_usage {
// WebGPU lets kMapRead be combined only with kCopyDst, and kMapWrite only with kCopySrc. GPU
// results are therefore copied into a separate buffer before they are mapped.
inline constexpr Flags kMapRead = 0x01, kMapWrite = 0x02, kCopySrc = 0x04, kCopyDst = 0x08;
inline constexpr Flags kIndex = 0x10, kVertex = 0x20, kUniform = 0x40, kStorage = 0x80, kIndirect = 0x100;
}
namespace map_mode {
inline constexpr Flags kRead = 0x01, kWrite = 0x02;
}

// The default, null with kStrlen, means "no value". Used as a shader's entryPoint it selects the
// module's only entry point for that stage, and used as a label it leaves the object unnamed.
struct StringView {
  const char* data = nullptr;
  size_t length = kStrlen;
};
static_assert(sizeof(StringView) == 16);
// The text of a view the library gave us (a null pointer is empty; kStrlen means zero-terminated).
std::string ToString(StringView view);

// Header of an extension record. It has to be the record's first member, because the library gets
// a pointer to the header and, once it knows sType, reads the whole record from that same address.
struct ChainedStruct {
  const ChainedStruct* next = nullptr;
  // This starts at 0, which is none of the tags above, so a header built by hand needs its tag set
  // before it is linked.
  SType sType{};
};
// An 8-byte pointer, a 4-byte tag and 4 bytes of padding, so an extension's own fields start at
// offset 16.
static_assert(sizeof(ChainedStruct) == 16);

// Names one asynchronous operation. It owns nothing and needs no release; it is copied into a
// FutureWaitInfo to wait for the operation.
struct Future {
  uint64_t id = 0;
};
static_assert(sizeof(Future) == 8);

using RequestAdapterCallback = void (*)(uint32_t status, Adapter adapter, StringView message, void* userdata1,
                                        void* userdata2);
using DeviceLostCallback = void (*)(const Device* device, uint32_t reason, StringView message, void* userdata1,
                                    void* userdata2);
using UncapturedErrorCallback = void (*)(const Device* device, uint32_t type, StringView message, void* userdata1,
                                         void* userdata2);
using BufferMapCallback = void (*)(uint32_t status, StringView message, void* userdata1, void* userdata2);
// Library versions differ on whether a message comes before the user data: callbacks of this kind read
// none of their arguments.
using QueueWorkDoneCallback = void (*)(uint32_t status, StringView message, void* userdata1, void* userdata2);
using PopErrorScopeCallback = void (*)(uint32_t status, uint32_t type, StringView message, void* userdata1,
                                       void* userdata2);
using LoadCacheDataFunction = size_t (*)(const void* key, size_t key_size, void* value, size_t value_size,
                                         void* userdata);
using StoreCacheDataFunction = void (*)(const void* key, size_t key_size, const void* value, size_t value_size,
                                        void* userdata);

// The layout is the same for each callback type, since only the type of one function pointer
// changes. The size check on a single instantiation below therefore covers the others too.
template <class Callback>
struct CallbackInfo {
  const ChainedStruct* nextInChain = nullptr;
  // With this default the callback may run inside an unrelated call or on another thread. A caller
  // that needs it at a known point sets a stricter mode.
  CallbackMode mode = kAllowSpontaneous;
  Callback callback = nullptr;
  // Both pointers come back to the callback untouched. What they point to must live until the
  // callback has run, which is the purpose of the heap reference made by CallbackReference.
  void* userdata1 = nullptr;
  void* userdata2 = nullptr;
};
// 8 for the chain, 4 for the mode plus 4 of padding, then three 8-byte pointers: 40.
static_assert(sizeof(CallbackInfo<BufferMapCallback>) == 40);

// There is no mode here because this callback belongs to no single future and can run many times
// during the device's life. Without the mode slot the record is 8 bytes shorter than CallbackInfo.
struct UncapturedErrorCallbackInfo {
  const ChainedStruct* nextInChain = nullptr;
  UncapturedErrorCallback callback = nullptr;
  void* userdata1 = nullptr;
  void* userdata2 = nullptr;
};
static_assert(sizeof(UncapturedErrorCallbackInfo) == 32);

// Linked in through the address of its chain member. Each count must match its array of
// zero-terminated names, since the library reads exactly that many pointers.
struct DawnTogglesDescriptor {
  ChainedStruct chain{nullptr, kSTypeDawnTogglesDescriptor};
  size_t enabledToggleCount = 0;
  const char* const* enabledToggles = nullptr;
  size_t disabledToggleCount = 0;
  const char* const* disabledToggles = nullptr;
};
static_assert(sizeof(DawnTogglesDescriptor) == 48);

// Without timedWaitAnyEnable, InstanceWaitAny can only poll: a timeout other than zero is refused.
struct InstanceCapabilities {
  const ChainedStruct* nextInChain = nullptr;
  Bool timedWaitAnyEnable = 0;
  size_t timedWaitAnyMaxCount = 0;
};
struct InstanceDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  InstanceCapabilities capabilities;
};
// The nested capabilities take 24 bytes (8, then 4 plus 4 of padding, then 8), which with the
// outer chain pointer makes 32.
static_assert(sizeof(InstanceDescriptor) == 32);

// Zero for the power preference and the backend leaves the choice to the library. A
// compatibleSurface limits the answer to adapters that can present to it, so the surface has to be
// created before the adapter is requested.
struct RequestAdapterOptions {
  const ChainedStruct* nextInChain = nullptr;
  FeatureLevel featureLevel = kFeatureLevelCore;
  uint32_t powerPreference = 0;
  Bool forceFallbackAdapter = 0;
  uint32_t backendType = 0;
  Surface compatibleSurface = nullptr;
};
static_assert(sizeof(RequestAdapterOptions) == 32);

// The adapter limits, in the order the library lays them out.
struct Limits {
  const ChainedStruct* nextInChain = nullptr;
  // The record serves in both directions: the library fills it when asked for limits, and a device
  // request passes it as its demands. Left at all ones, a field demands nothing beyond the default
  // limit.
  uint32_t maxTextureDimension1D = kU32Undefined;
  uint32_t maxTextureDimension2D = kU32Undefined;
  uint32_t maxTextureDimension3D = kU32Undefined;
  uint32_t maxTextureArrayLayers = kU32Undefined;
  uint32_t maxBindGroups = kU32Undefined;
  uint32_t maxBindGroupsPlusVertexBuffers = kU32Undefined;
  uint32_t maxBindingsPerBindGroup = kU32Undefined;
  uint32_t maxDynamicUniformBuffersPerPipelineLayout = kU32Undefined;
  uint32_t maxDynamicStorageBuffersPerPipelineLayout = kU32Undefined;
  uint32_t maxSampledTexturesPerShaderStage = kU32Undefined;
  uint32_t maxSamplersPerShaderStage = kU32Undefined;
  uint32_t maxStorageBuffersPerShaderStage = kU32Undefined;
  uint32_t maxStorageTexturesPerShaderStage = kU32Undefined;
  uint32_t maxUniformBuffersPerShaderStage = kU32Undefined;
  // The chain pointer and fourteen 32-bit limits end at offset 64, so this 64-bit field needs no
  // padding. Inserting or moving a field above it would shift each limit that follows.
  uint64_t maxUniformBufferBindingSize = kU64Undefined;
  uint64_t maxStorageBufferBindingSize = kU64Undefined;
  // For the two alignments a smaller number is the stronger demand, unlike the maxima around them.
  // With an alignment of 256 a dynamic offset of 512 is accepted and 300 is not.
  uint32_t minUniformBufferOffsetAlignment = kU32Undefined;
  uint32_t minStorageBufferOffsetAlignment = kU32Undefined;
  uint32_t maxVertexBuffers = kU32Undefined;
  // The field before this ends at offset 92, so 4 bytes of padding bring this one to 96.
  uint64_t maxBufferSize = kU64Undefined;
  uint32_t maxVertexAttributes = kU32Undefined;
  uint32_t maxVertexBufferArrayStride = kU32Undefined;
  uint32_t maxInterStageShaderVariables = kU32Undefined;
  uint32_t maxColorAttachments = kU32Undefined;
  uint32_t maxColorAttachmentBytesPerSample = kU32Undefined;
  uint32_t maxComputeWorkgroupStorageSize = kU32Undefined;
  uint32_t maxComputeInvocationsPerWorkgroup = kU32Undefined;
  uint32_t maxComputeWorkgroupSizeX = kU32Undefined;
  uint32_t maxComputeWorkgroupSizeY = kU32Undefined;
  uint32_t maxComputeWorkgroupSizeZ = kU32Undefined;
  uint32_t maxComputeWorkgroupsPerDimension = kU32Undefined;
  uint32_t maxStorageBuffersInVertexStage = kU32Undefined;
  uint32_t maxStorageTexturesInVertexStage = kU32Undefined;
  uint32_t maxStorageBuffersInFragmentStage = kU32Undefined;
  uint32_t maxStorageTexturesInFragmentStage = kU32Undefined;
};
// The last field ends at 164 and the 8-byte alignment of the record rounds that up to 168. One
// more 32-bit limit would fit in the padding and leave the size unchanged, so this check alone
// would not reveal it.
static_assert(sizeof(Limits) == 168);

// The four strings belong to the library. Copy their text first, then hand the record to
// AdapterInfoFreeMembers, after which the views point at freed memory.
struct AdapterInfo {
  const ChainedStruct* nextInChain = nullptr;
  StringView vendor;
  StringView architecture;
  StringView device;
  StringView description;
  uint32_t backendType = 0;
  uint32_t adapterType = 0;
  uint32_t vendorID = 0;
  uint32_t deviceID = 0;
  uint32_t subgroupMinSize = 0;
  uint32_t subgroupMaxSize = 0;
};
static_assert(sizeof(AdapterInfo) == 96);

// An output record: it is linked into AdapterInfo's chain before AdapterGetInfo is called, and the
// library writes powerPreference into it.
struct DawnAdapterPropertiesPowerPreference {
  ChainedStruct chain{nullptr, kSTypeDawnAdapterPropertiesPowerPreference};
  uint32_t powerPreference = 0;
};
static_assert(sizeof(DawnAdapterPropertiesPowerPreference) == 24);

// The library allocates the array, so it goes back through SupportedFeaturesFreeMembers once the
// numbers have been read or copied.
struct SupportedFeatures {
  size_t featureCount = 0;
  const uint32_t* features = nullptr;
};

struct QueueDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
};
// Linked to a DeviceDescriptor, this lets the device keep compiled results in a store of ours. The
// load function is also called with a null value and size 0 to ask how large an entry is, and
// returns that size without copying.
struct DawnCacheDeviceDescriptor {
  ChainedStruct chain{nullptr, kSTypeDawnCacheDeviceDescriptor};
  StringView isolationKey{"", 0};
  LoadCacheDataFunction loadDataFunction = nullptr;
  StoreCacheDataFunction storeDataFunction = nullptr;
  // Handed to both functions on each call, so it must stay valid for as long as the device can
  // still load or store.
  void* functionUserdata = nullptr;
};
static_assert(sizeof(DawnCacheDeviceDescriptor) == 56);

// Features and limits are settled here for good: a device can't gain a feature later, and a null
// requiredLimits gives it the default limits, even on an adapter that could do more.
struct DeviceDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  size_t requiredFeatureCount = 0;
  const uint32_t* requiredFeatures = nullptr;
  const Limits* requiredLimits = nullptr;
  QueueDescriptor defaultQueue;
  CallbackInfo<DeviceLostCallback> deviceLostCallbackInfo;
  // The table below has no entry point for setting this callback later, so it must be supplied
  // when the device is created.
  UncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};
// 8 + 16 for the label + three 8-byte fields + 24 for the queue + 40 and 32 for the callbacks =
// 144.
static_assert(sizeof(DeviceDescriptor) == 144);

// The display connection and the window stay the caller's and must outlive the surface made from
// them.
struct SurfaceSourceXlibWindow {
  ChainedStruct chain{nullptr, kSTypeSurfaceSourceXlibWindow};
  void* display = nullptr;
  uint64_t window = 0;
};
static_assert(sizeof(SurfaceSourceXlibWindow) == 32);
struct SurfaceSourceWaylandSurface {
  ChainedStruct chain{nullptr, kSTypeSurfaceSourceWaylandSurface};
  void* display = nullptr;
  void* surface = nullptr;
};
static_assert(sizeof(SurfaceSourceWaylandSurface) == 32);
// It names no window itself. One of the two source records above has to hang from nextInChain, or
// there is nothing to create the surface on.
struct SurfaceDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
};
static_assert(sizeof(SurfaceDescriptor) == 24);

// The arrays are allocated by the library and returned through SurfaceCapabilitiesFreeMembers. The
// formats come in order of preference, so the first is the surface's preferred one.
struct SurfaceCapabilities {
  const ChainedStruct* nextInChain = nullptr;
  Flags usages = 0;
  size_t formatCount = 0;
  const uint32_t* formats = nullptr;
  size_t presentModeCount = 0;
  const uint32_t* presentModes = nullptr;
  size_t alphaModeCount = 0;
  const uint32_t* alphaModes = nullptr;
};
static_assert(sizeof(SurfaceCapabilities) == 64);

// Width and height start at 0, which is not a valid size, so they must be set. A change of window
// size needs a new configuration, because the surface does not resize its textures itself.
struct SurfaceConfiguration {
  const ChainedStruct* nextInChain = nullptr;
  Device device = nullptr;
  uint32_t format = kFormatUndefined;
  Flags usage = texture_usage::kRenderAttachment;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t viewFormatCount = 0;
  const uint32_t* viewFormats = nullptr;
  uint32_t alphaMode = 0;  // Auto
  uint32_t presentMode = kPresentFifo;
};
static_assert(sizeof(SurfaceConfiguration) == 64);

// Read status before texture. The texture comes with a reference that the caller gives back with
// TextureRelease.
struct SurfaceTexture {
  const ChainedStruct* nextInChain = nullptr;
  Texture texture = nullptr;
  uint32_t status = 0;
};
static_assert(sizeof(SurfaceTexture) == 24);

// Height and layers default to 1, so a row of texels needs only its width. A width left at 0 is
// not a valid texture size.
struct Extent3D {
  uint32_t width = 0;
  uint32_t height = 1;
  uint32_t depthOrArrayLayers = 1;
};
struct Origin3D {
  uint32_t x = 0, y = 0, z = 0;
};

struct TextureDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  Flags usage = 0;
  TextureDimension dimension = kDimension2D;
  Extent3D size;
  uint32_t format = kFormatUndefined;
  uint32_t mipLevelCount = 1;
  uint32_t sampleCount = 1;
  // Lists formats other than the texture's own that its views may use. A view in a format that is
  // neither the texture's nor in this list fails.
  size_t viewFormatCount = 0;
  const uint32_t* viewFormats = nullptr;
};
// The fields up to sampleCount end at offset 60; 4 bytes of padding align the count at 64, and the
// pointer ends the record at 80.
static_assert(sizeof(TextureDescriptor) == 80);

// Zero for format, dimension or usage takes the value from the texture. An undefined count means
// whatever remains: baseMipLevel 2 on a texture with 5 levels covers 3 of them.
struct TextureViewDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  uint32_t format = kFormatUndefined;
  uint32_t dimension = 0;
  uint32_t baseMipLevel = 0;
  uint32_t mipLevelCount = kU32Undefined;
  uint32_t baseArrayLayer = 0;
  uint32_t arrayLayerCount = kU32Undefined;
  TextureAspect aspect = kAspectAll;
  Flags usage = 0;
};
static_assert(sizeof(TextureViewDescriptor) == 64);

// With mappedAtCreation the buffer starts out mapped, can be filled without waiting and has to be
// unmapped before use. Its size must then be a multiple of 4, so 10 bytes of data need 12.
struct BufferDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  Flags usage = 0;
  uint64_t size = 0;
  Bool mappedAtCreation = 0;
};
static_assert(sizeof(BufferDescriptor) == 48);

inline constexpr uint32_t kAddressClampToEdge = 1, kAddressRepeat = 2;
inline constexpr uint32_t kFilterNearest = 1, kFilterLinear = 2;  // also the mipmap filter's values

// A compare of 0 makes an ordinary sampler; any comparison function makes one that fits only
// comparison bindings. A maxAnisotropy above 1 requires the three filters to be linear.
struct SamplerDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  uint32_t addressModeU = kAddressClampToEdge;
  uint32_t addressModeV = kAddressClampToEdge;
  uint32_t addressModeW = kAddressClampToEdge;
  uint32_t magFilter = kFilterNearest;
  uint32_t minFilter = kFilterNearest;
  uint32_t mipmapFilter = kFilterNearest;
  float lodMinClamp = 0.0f;
  float lodMaxClamp = 32.0f;
  uint32_t compare = 0;
  uint16_t maxAnisotropy = 1;
};
static_assert(sizeof(SamplerDescriptor) == 64);

// This layout, a chain and a label, is shared by the two aliases below, so a field added here
// would change those records as well.
struct CommandEncoderDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
};
using CommandBufferDescriptor = CommandEncoderDescriptor;
using RenderBundleDescriptor = CommandEncoderDescriptor;

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};
struct RenderPassColorAttachment {
  const ChainedStruct* nextInChain = nullptr;
  TextureView view = nullptr;
  // It must stay undefined unless the view is of a 3D texture. Zero would name a real slice and
  // make a pass on a 2D view invalid.
  uint32_t depthSlice = kU32Undefined;
  TextureView resolveTarget = nullptr;
  // Both operations start undefined, which is not valid for an attachment in use, so each pass has
  // to choose whether to keep or clear and whether to store.
  LoadOp loadOp = kLoadUndefined;
  StoreOp storeOp = kStoreUndefined;
  Color clearValue;
};
static_assert(sizeof(RenderPassColorAttachment) == 72);

struct RenderPassDepthStencilAttachment {
  const ChainedStruct* nextInChain = nullptr;
  TextureView view = nullptr;
  LoadOp depthLoadOp = kLoadUndefined;
  StoreOp depthStoreOp = kStoreUndefined;
  // NaN marks the value as not given. A pass with depthLoadOp kClear must supply a number from 0
  // to 1 or it fails validation.
  float depthClearValue = __builtin_nanf("");
  Bool depthReadOnly = 0;
  // These two stay undefined for a format without stencil, such as kFormatDepth24Plus, and must be
  // set for kFormatDepth24PlusStencil8 unless its stencil is read-only.
  LoadOp stencilLoadOp = kLoadUndefined;
  StoreOp stencilStoreOp = kStoreUndefined;
  uint32_t stencilClearValue = 0;
  Bool stencilReadOnly = 0;
};
static_assert(sizeof(RenderPassDepthStencilAttachment) == 48);

struct RenderPassDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  size_t colorAttachmentCount = 0;
  const RenderPassColorAttachment* colorAttachments = nullptr;
  const RenderPassDepthStencilAttachment* depthStencilAttachment = nullptr;
  QuerySet occlusionQuerySet = nullptr;
  // Expects the address of a PassTimestampWrites, which is declared further down. The pointer is
  // untyped, so the compiler can't check what is passed.
  const void* timestampWrites = nullptr;
};
static_assert(sizeof(RenderPassDescriptor) == 64);

struct TexelCopyBufferLayout {
  uint64_t offset = 0;
  // Copies between buffers and textures need a multiple of 256 here: a row of 100 RGBA8 texels is
  // 400 bytes and takes 512. QueueWriteTexture has no such rule. Undefined is allowed only when
  // the copy is a single row.
  uint32_t bytesPerRow = kU32Undefined;
  uint32_t rowsPerImage = kU32Undefined;
};
struct TexelCopyBufferInfo {
  TexelCopyBufferLayout layout;
  Buffer buffer = nullptr;
};
static_assert(sizeof(TexelCopyBufferInfo) == 24);
struct TexelCopyTextureInfo {
  Texture texture = nullptr;
  uint32_t mipLevel = 0;
  Origin3D origin;
  TextureAspect aspect = kAspectAll;
};
// 8 + 4 + 12 + 4 gives 28, rounded up to 32 for the pointer's alignment.
static_assert(sizeof(TexelCopyTextureInfo) == 32);

struct QuerySetDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  uint32_t type = 0;  // 1 occlusion, 2 timestamp
  uint32_t count = 0;
};
static_assert(sizeof(QuerySetDescriptor) == 32);
// The colour formats, depth format and sample count must match the pass that later executes the
// bundle, or the pass refuses it.
struct RenderBundleEncoderDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  size_t colorFormatCount = 0;
  const uint32_t* colorFormats = nullptr;
  uint32_t depthStencilFormat = kFormatUndefined;
  uint32_t sampleCount = 1;
  Bool depthReadOnly = 0;
  Bool stencilReadOnly = 0;
};
static_assert(sizeof(RenderBundleEncoderDescriptor) == 56);

struct ShaderSourceWGSL {
  ChainedStruct chain{nullptr, kSTypeShaderSourceWGSL};
  StringView code;
};
static_assert(sizeof(ShaderSourceWGSL) == 32);
// The descriptor holds no code of its own. A ShaderSourceWGSL or ShaderSourceSPIRV is linked
// through nextInChain, and both must stay alive for the creation call.
struct ShaderModuleDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
};
// ---- Pipelines and bind groups

namespace shader_stage {
inline constexpr Flags kVertex = 0x1, kFragment = 0x2, kCompute = 0x4;
}
// In these binding types 0 means the binding is not of that kind and 1 stands for the default, so
// the named values start at 2. Zeroed members of a BindGroupLayoutEntry are therefore ignored.
enum BufferBindingType : uint32_t { kBufferBindingUniform = 2 };
enum SamplerBindingType : uint32_t { kSamplerFiltering = 2, kSamplerNonFiltering = 3 };
enum TextureSampleType : uint32_t { kSampleFloat = 2, kSampleUnfilterableFloat = 3, kSampleDepth = 4 };
enum StorageTextureAccess : uint32_t { kStorageWriteOnly = 2 };
enum CompareFunction : uint32_t { kCompareNever = 1, kCompareAlways = 8 };
enum StencilOperation : uint32_t {
  kStencilKeep = 1,
  kStencilZero = 2,
  kStencilReplace = 3,
  kStencilInvert = 4,
  kStencilIncrementClamp = 5,
  kStencilDecrementClamp = 6,
  kStencilIncrementWrap = 7,
  kStencilDecrementWrap = 8,
};
enum PrimitiveTopology : uint32_t {
  kTopologyPointList = 1,
  kTopologyLineList = 2,
  kTopologyLineStrip = 3,
  kTopologyTriangleList = 4,
  kTopologyTriangleStrip = 5,
};
enum FrontFace : uint32_t { kFrontFaceCCW = 1, kFrontFaceCW = 2 };
enum CullMode : uint32_t { kCullNone = 1, kCullFront = 2, kCullBack = 3 };
// Unorm8x4 reaches the shader as floats, each byte divided by 255, so 128 arrives as about 0.502.
// Uint8x4 arrives as whole numbers from 0 to 255 and needs an integer input in the shader.
enum VertexFormatCode : uint32_t {
  kVertexUint8x4 = 0x03,
  kVertexUnorm8x4 = 0x09,
  kVertexFloat32 = 0x1C,
  kVertexFloat32x2 = 0x1D,
  kVertexFloat32x3 = 0x1E,
  kVertexFloat32x4 = 0x1F,
};
// kStepVertex moves to the next record for each vertex, kStepInstance once per instance, which is
// how per-instance records in a second slot are read.
enum VertexStepMode : uint32_t { kStepVertex = 1, kStepInstance = 2 };
enum OptionalBool : uint32_t { kOptionalFalse = 0, kOptionalTrue = 1 };

struct BufferBindingLayout {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t type = 0;
  // When set, the offset is given with each SetBindGroup call instead of being fixed in the bind
  // group, so one group can serve many ranges of a buffer.
  Bool hasDynamicOffset = 0;
  uint64_t minBindingSize = 0;
};
static_assert(sizeof(BufferBindingLayout) == 24);
struct SamplerBindingLayout {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t type = 0;
};
static_assert(sizeof(SamplerBindingLayout) == 16);
struct TextureBindingLayout {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t sampleType = 0;
  uint32_t viewDimension = 0;
  Bool multisampled = 0;
};
static_assert(sizeof(TextureBindingLayout) == 24);
struct StorageTextureBindingLayout {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t access = 0;
  uint32_t format = 0;
  uint32_t viewDimension = 0;
};
static_assert(sizeof(StorageTextureBindingLayout) == 24);
// The library's entry carries a binding-array size after the visibility (0: not an array).
struct BindGroupLayoutEntry {
  // Exactly one of the four layouts at the end is filled in per entry; the other three keep their
  // zero type and count as unused.
  const ChainedStruct* nextInChain = nullptr;
  uint32_t binding = 0;
  Flags visibility = 0;
  // Must be kept even when arrays are not used: it places buffer at offset 32. Without it buffer
  // would fall at 24 and the library would read each binding layout 8 bytes off.
  uint32_t bindingArraySize = 0;
  BufferBindingLayout buffer;
  SamplerBindingLayout sampler;
  TextureBindingLayout texture;
  StorageTextureBindingLayout storageTexture;
};
static_assert(sizeof(BindGroupLayoutEntry) == 120);
struct BindGroupLayoutDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  size_t entryCount = 0;
  const BindGroupLayoutEntry* entries = nullptr;
};
static_assert(sizeof(BindGroupLayoutDescriptor) == 40);
struct BindGroupEntry {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t binding = 0;
  Buffer buffer = nullptr;
  uint64_t offset = 0;
  // The default binds from offset to the end of the buffer: offset 256 in a buffer of 1024 bytes
  // binds 768.
  uint64_t size = kU64Undefined;
  Sampler sampler = nullptr;
  TextureView textureView = nullptr;
};
static_assert(sizeof(BindGroupEntry) == 56);
struct BindGroupDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  BindGroupLayout layout = nullptr;
  size_t entryCount = 0;
  const BindGroupEntry* entries = nullptr;
};
static_assert(sizeof(BindGroupDescriptor) == 48);
struct PipelineLayoutDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  // A layout's position in the array is its group number in the shader, so changing the order
  // changes which group each one describes.
  size_t bindGroupLayoutCount = 0;
  const BindGroupLayout* bindGroupLayouts = nullptr;
  uint32_t immediateSize = 0;
};
static_assert(sizeof(PipelineLayoutDescriptor) == 48);

struct VertexAttribute {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t format = 0;
  uint64_t offset = 0;
  // This number ties the attribute to the shader input with the same location; the order of the
  // attributes in the array does not matter.
  uint32_t shaderLocation = 0;
};
static_assert(sizeof(VertexAttribute) == 32);
struct VertexBufferLayout {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t stepMode = 0;
  uint64_t arrayStride = 0;
  size_t attributeCount = 0;
  const VertexAttribute* attributes = nullptr;
};
static_assert(sizeof(VertexBufferLayout) == 40);
struct VertexState {
  const ChainedStruct* nextInChain = nullptr;
  ShaderModule module = nullptr;
  StringView entryPoint;
  size_t constantCount = 0;
  // Expects an array of ConstantEntry, declared further down, with constantCount entries. The
  // pointer is untyped, so a wrong array still compiles.
  const void* constants = nullptr;
  size_t bufferCount = 0;
  // A layout's position here is the slot that RenderPassEncoderSetVertexBuffer fills, so the two
  // must agree.
  const VertexBufferLayout* buffers = nullptr;
};
static_assert(sizeof(VertexState) == 64);
// Zeros stand for the defaults: triangle list, counter-clockwise front faces and no culling.
// stripIndexFormat matters only for strip topologies drawn with indices.
struct PrimitiveState {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t topology = 0;
  uint32_t stripIndexFormat = 0;
  uint32_t frontFace = 0;
  uint32_t cullMode = 0;
  Bool unclippedDepth = 0;
};
static_assert(sizeof(PrimitiveState) == 32);
// The defaults always pass and change nothing, which amounts to stencil being off. That is also
// what a depth format without stencil requires.
struct StencilFaceState {
  uint32_t compare = kCompareAlways;
  uint32_t failOp = kStencilKeep;
  uint32_t depthFailOp = kStencilKeep;
  uint32_t passOp = kStencilKeep;
};
struct DepthStencilState {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t format = 0;
  uint32_t depthWriteEnabled = kOptionalFalse;
  uint32_t depthCompare = kCompareAlways;
  StencilFaceState stencilFront;
  StencilFaceState stencilBack;
  uint32_t stencilReadMask = 0xFFFFFFFF;
  uint32_t stencilWriteMask = 0xFFFFFFFF;
  int32_t depthBias = 0;
  float depthBiasSlopeScale = 0.0f;
  float depthBiasClamp = 0.0f;
};
// 8 + three 4-byte fields + two 16-byte faces + five 4-byte fields = 72, with no padding.
static_assert(sizeof(DepthStencilState) == 72);
struct MultisampleState {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t count = 1;
  uint32_t mask = 0xFFFFFFFF;
  Bool alphaToCoverageEnabled = 0;
};
static_assert(sizeof(MultisampleState) == 24);
// Zeros stand for the defaults: add, source factor one, destination factor zero, so the new colour
// replaces the old.
struct BlendComponent {
  uint32_t operation = 0;
  uint32_t srcFactor = 0;
  uint32_t dstFactor = 0;
};
struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
};
static_assert(sizeof(BlendState) == 24);
struct ColorTargetState {
  const ChainedStruct* nextInChain = nullptr;
  uint32_t format = 0;
  // Null turns blending off and the shader's output overwrites the target. The BlendState must
  // live until the pipeline has been created.
  const BlendState* blend = nullptr;
  Flags writeMask = 0xF;
};
static_assert(sizeof(ColorTargetState) == 32);
struct FragmentState {
  const ChainedStruct* nextInChain = nullptr;
  ShaderModule module = nullptr;
  StringView entryPoint;
  size_t constantCount = 0;
  const void* constants = nullptr;
  size_t targetCount = 0;
  // Targets pair up by position with the pass's colour attachments, and each format must equal
  // that of the attached view.
  const ColorTargetState* targets = nullptr;
};
static_assert(sizeof(FragmentState) == 64);
struct RenderPipelineDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  // Null lets the library derive the layout from the shaders. Bind groups for such a pipeline must
  // use layouts obtained from the pipeline itself and won't fit another pipeline.
  PipelineLayout layout = nullptr;
  VertexState vertex;
  PrimitiveState primitive;
  const DepthStencilState* depthStencil = nullptr;
  MultisampleState multisample;
  const FragmentState* fragment = nullptr;
};
// 8 + 16 + 8, then 64 for the vertex state, 32 for the primitive state, 8, 24 for multisampling
// and 8 more: 168. A size change in a nested struct shows up here as well.
static_assert(sizeof(RenderPipelineDescriptor) == 168);

// A pipeline-overridable constant: an override's name (or @id number) and its value.
struct ConstantEntry {
  const ChainedStruct* nextInChain = nullptr;
  StringView key;
  // A double whatever the constant's type in the shader; the library converts it and fails the
  // pipeline when the value does not fit that type.
  double value = 0.0;
};
static_assert(sizeof(ConstantEntry) == 32);
struct ComputeState {
  const ChainedStruct* nextInChain = nullptr;
  ShaderModule module = nullptr;
  StringView entryPoint;
  size_t constantCount = 0;
  const void* constants = nullptr;
};
static_assert(sizeof(ComputeState) == 48);
struct ComputePipelineDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  PipelineLayout layout = nullptr;
  ComputeState compute;
};
static_assert(sizeof(ComputePipelineDescriptor) == 80);
// Where a pass writes its timestamps (all ones: not written).
struct PassTimestampWrites {
  // The indices can't default to 0 because that is a real slot in the query set. The set must be
  // of the timestamp type, which needs kFeatureTimestampQuery on the device.
  const ChainedStruct* nextInChain = nullptr;
  QuerySet querySet = nullptr;
  uint32_t beginningOfPassWriteIndex = kU32Undefined;
  uint32_t endOfPassWriteIndex = kU32Undefined;
};
static_assert(sizeof(PassTimestampWrites) == 24);
struct ComputePassDescriptor {
  const ChainedStruct* nextInChain = nullptr;
  StringView label;
  const void* timestampWrites = nullptr;
};
static_assert(sizeof(ComputePassDescriptor) == 32);

struct ShaderSourceSPIRV {
  ChainedStruct chain{nullptr, kSTypeShaderSourceSPIRV};
  // A module of 400 bytes has a codeSize of 100. Passing the byte count would make the library
  // read four times too far.
  uint32_t codeSize = 0;  // in 32-bit words
  const uint32_t* code = nullptr;
};
static_assert(sizeof(ShaderSourceSPIRV) == 32);
// Goes in the same chain as the SPIR-V source record, not in place of it.
struct DawnShaderModuleSPIRVOptionsDescriptor {
  ChainedStruct chain{nullptr, kSTypeDawnShaderModuleSPIRVOptionsDescriptor};
  Bool allowNonUniformDerivatives = 0;
};
static_assert(sizeof(DawnShaderModuleSPIRVOptionsDescriptor) == 24);

struct CompilationMessage {
  const ChainedStruct* nextInChain = nullptr;
  StringView message;
  uint32_t type = 0;
  // Lines and positions count from 1, and 0 means the message points to no place in the source.
  uint64_t lineNum = 0, linePos = 0, offset = 0, length = 0;
};
static_assert(sizeof(CompilationMessage) == 64);
// The record and its messages are valid only while the callback runs, so text needed later has to
// be copied there.
struct CompilationInfo {
  const ChainedStruct* nextInChain = nullptr;
  size_t messageCount = 0;
  const CompilationMessage* messages = nullptr;
};
static_assert(sizeof(CompilationInfo) == 24);
using CompilationInfoCallback = void (*)(uint32_t status, const CompilationInfo* info, void* userdata1,
                                         void* userdata2);

// One element of the array given to InstanceWaitAny. The library sets completed on the ones that
// are done, which tells the caller which of several futures ended the wait.
struct FutureWaitInfo {
  Future future;
  Bool completed = 0;
};
static_assert(sizeof(FutureWaitInfo) == 16);

// A feature's description record of the native listing.
struct NativeFeatureInfo {
  const char* name;
  const char* description;
  const char* url;
  uint32_t state;
};

// A record the library fills, with spare room behind it in case the library's record is longer.
template <class T>
struct Padded {
  // This must stay the first member: the library gets its address and a longer record runs on into
  // spare. For AdapterInfo that is 96 + 256 = 352 bytes, so up to 256 extra bytes land in memory
  // of ours.
  T value;
  unsigned char spare[256] = {};
};

// Every entry point we call, filled from the opened library.
struct Api {
  // The members have no initial values, so the table must be zeroed or completely filled before a
  // pointer is tested or called. The symbols are found by name at run time, so the compiler can't
  // tell whether a signature here matches the library's.
  Instance (*CreateInstance)(const InstanceDescriptor*);
  Future (*InstanceRequestAdapter)(Instance, const RequestAdapterOptions*, CallbackInfo<RequestAdapterCallback>);
  Surface (*InstanceCreateSurface)(Instance, const SurfaceDescriptor*);
  // Runs callbacks that are ready and whose mode allows it; those set to kWaitAnyOnly are left for
  // InstanceWaitAny.
  void (*InstanceProcessEvents)(Instance);
  // Takes the number of futures, their array and a timeout in nanoseconds, and returns a
  // WaitStatus. A timeout of 0 only polls; 5 ms is 5000000.
  uint32_t (*InstanceWaitAny)(Instance, size_t, FutureWaitInfo*, uint64_t);
  // Release drops one reference and AddRef adds one. A Create call returns an object with one
  // reference for the caller, so each needs its matching Release.
  void (*InstanceRelease)(Instance);

  // Returns the device directly, unlike the adapter request above, which answers through a
  // callback and a future.
  Device (*AdapterCreateDevice)(Adapter, const DeviceDescriptor*);
  Bool (*AdapterHasFeature)(Adapter, uint32_t);
  uint32_t (*AdapterGetLimits)(Adapter, Limits*);
  uint32_t (*DeviceGetLimits)(Device, Limits*);
  uint32_t (*AdapterGetInfo)(Adapter, AdapterInfo*);
  void (*AdapterGetFeatures)(Adapter, SupportedFeatures*);
  void (*AdapterInfoFreeMembers)(AdapterInfo);
  void (*SupportedFeaturesFreeMembers)(SupportedFeatures);
  void (*AdapterAddRef)(Adapter);
  void (*AdapterRelease)(Adapter);

  Queue (*DeviceGetQueue)(Device);
  Texture (*DeviceCreateTexture)(Device, const TextureDescriptor*);
  Buffer (*DeviceCreateBuffer)(Device, const BufferDescriptor*);
  Sampler (*DeviceCreateSampler)(Device, const SamplerDescriptor*);
  CommandEncoder (*DeviceCreateCommandEncoder)(Device, const CommandEncoderDescriptor*);
  ShaderModule (*DeviceCreateShaderModule)(Device, const ShaderModuleDescriptor*);
  // Takes an ErrorFilter value. Scopes nest like a stack, so each push needs one pop, and an error
  // goes to the innermost scope whose filter matches.
  void (*DevicePushErrorScope)(Device, uint32_t);
  Future (*DevicePopErrorScope)(Device, CallbackInfo<PopErrorScopeCallback>);
  // Takes an ErrorType, not a filter, and raises the error as if the device had found it, so it
  // reaches an open scope or the uncaptured error callback.
  void (*DeviceInjectError)(Device, uint32_t, StringView);
  void (*DeviceTick)(Device);
  // Ends the device at once, whoever still holds references. The handle itself stays valid until
  // its last release.
  void (*DeviceDestroy)(Device);
  void (*DeviceAddRef)(Device);
  void (*DeviceRelease)(Device);
  // A command buffer can be submitted only once. Submitting does not take the caller's reference,
  // so CommandBufferRelease is still due.
  void (*QueueSubmit)(Queue, size_t, const CommandBuffer*);
  Future (*QueueOnSubmittedWorkDone)(Queue, CallbackInfo<QueueWorkDoneCallback>);
  // The data is copied during the call, so the memory can be reused right after it. Offset and
  // size must be multiples of 4. The write takes effect before later submits, not between commands
  // already recorded in one.
  void (*QueueWriteBuffer)(Queue, Buffer, uint64_t, const void*, size_t);
  void (*QueueWriteTexture)(Queue, const TexelCopyTextureInfo*, const void*, size_t, const TexelCopyBufferLayout*,
                            const Extent3D*);
  void (*QueueRelease)(Queue);

  uint32_t (*SurfaceGetCapabilities)(Surface, Adapter, SurfaceCapabilities*);
  void (*SurfaceCapabilitiesFreeMembers)(SurfaceCapabilities);
  void (*SurfaceConfigure)(Surface, const SurfaceConfiguration*);
  // Returns nothing itself; the outcome is in the record's status field.
  void (*SurfaceGetCurrentTexture)(Surface, SurfaceTexture*);
  void (*SurfacePresent)(Surface);
  void (*SurfaceAddRef)(Surface);
  void (*SurfaceRelease)(Surface);

  TextureView (*TextureCreateView)(Texture, const TextureViewDescriptor*);
  // Frees the texture's memory without waiting for the last reference, whereas TextureRelease only
  // gives up the caller's share.
  void (*TextureDestroy)(Texture);
  void (*TextureRelease)(Texture);
  void (*TextureViewAddRef)(TextureView);
  void (*TextureViewRelease)(TextureView);

  // Takes map_mode bits, an offset that is a multiple of 8 and a size that is a multiple of 4. The
  // range can be read only after the callback reports kMapSuccess.
  Future (*BufferMapAsync)(Buffer, Flags, size_t, size_t, CallbackInfo<BufferMapCallback>);
  // The one to use after mapping for reading; the non-const version below gives null for a buffer
  // mapped that way.
  const void* (*BufferGetConstMappedRange)(Buffer, size_t, size_t);
  void* (*BufferGetMappedRange)(Buffer, size_t, size_t);
  // Pointers obtained from the mapped range are dead after this, and it must come before commands
  // using the buffer are submitted.
  void (*BufferUnmap)(Buffer);
  uint64_t (*BufferGetSize)(Buffer);
  uint32_t (*BufferGetMapState)(Buffer);
  void (*BufferAddRef)(Buffer);
  void (*BufferDestroy)(Buffer);
  void (*BufferRelease)(Buffer);

  // While the pass is open its command encoder takes no other commands, so copies have to wait
  // until RenderPassEncoderEnd.
  RenderPassEncoder (*CommandEncoderBeginRenderPass)(CommandEncoder, const RenderPassDescriptor*);
  // The order is source, source offset, destination, destination offset, size. Offsets and size
  // must be multiples of 4.
  void (*CommandEncoderCopyBufferToBuffer)(CommandEncoder, Buffer, uint64_t, Buffer, uint64_t, uint64_t);
  void (*CommandEncoderCopyTextureToBuffer)(CommandEncoder, const TexelCopyTextureInfo*, const TexelCopyBufferInfo*,
                                            const Extent3D*);
  void (*CommandEncoderCopyTextureToTexture)(CommandEncoder, const TexelCopyTextureInfo*,
                                             const TexelCopyTextureInfo*, const Extent3D*);
  // The encoder can record nothing more after this but still holds a reference to release.
  CommandBuffer (*CommandEncoderFinish)(CommandEncoder, const CommandBufferDescriptor*);
  void (*CommandEncoderRelease)(CommandEncoder);
  void (*CommandBufferRelease)(CommandBuffer);

  void (*RenderPassEncoderSetViewport)(RenderPassEncoder, float, float, float, float, float, float);
  // The rectangle must lie inside the attachments; one that reaches past the edge is an error and
  // is not clipped.
  void (*RenderPassEncoderSetScissorRect)(RenderPassEncoder, uint32_t, uint32_t, uint32_t, uint32_t);
  void (*RenderPassEncoderSetVertexBuffer)(RenderPassEncoder, uint32_t, Buffer, uint64_t, uint64_t);
  void (*RenderPassEncoderSetIndexBuffer)(RenderPassEncoder, Buffer, uint32_t, uint64_t, uint64_t);
  // Vertex count, instance count, first vertex, first instance. An instance count of 0 draws
  // nothing.
  void (*RenderPassEncoderDraw)(RenderPassEncoder, uint32_t, uint32_t, uint32_t, uint32_t);
  // Index count, instance count, first index, base vertex, first instance. The base vertex is
  // signed and added to each index: index 5 with base -2 reads vertex 3.
  void (*RenderPassEncoderDrawIndexed)(RenderPassEncoder, uint32_t, uint32_t, uint32_t, int32_t, uint32_t);
  // Ending the pass and releasing its encoder are separate steps; a pass that is released but not
  // ended leaves the command encoder unable to finish.
  void (*RenderPassEncoderEnd)(RenderPassEncoder);
  void (*RenderPassEncoderRelease)(RenderPassEncoder);

  void (*SamplerAddRef)(Sampler);
  void (*SamplerRelease)(Sampler);

  BindGroupLayout (*DeviceCreateBindGroupLayout)(Device, const BindGroupLayoutDescriptor*);
  BindGroup (*DeviceCreateBindGroup)(Device, const BindGroupDescriptor*);
  PipelineLayout (*DeviceCreatePipelineLayout)(Device, const PipelineLayoutDescriptor*);
  RenderPipeline (*DeviceCreateRenderPipeline)(Device, const RenderPipelineDescriptor*);
  void (*BindGroupAddRef)(BindGroup);
  void (*BindGroupRelease)(BindGroup);
  void (*BindGroupLayoutRelease)(BindGroupLayout);
  void (*PipelineLayoutRelease)(PipelineLayout);
  void (*RenderPipelineAddRef)(RenderPipeline);
  void (*RenderPipelineRelease)(RenderPipeline);
  void (*RenderPassEncoderSetPipeline)(RenderPassEncoder, RenderPipeline);
  // The last two arguments are the dynamic offsets, one for each binding with hasDynamicOffset, in
  // order of binding number.
  void (*RenderPassEncoderSetBindGroup)(RenderPassEncoder, uint32_t, BindGroup, size_t, const uint32_t*);
  void (*RenderPassEncoderSetStencilReference)(RenderPassEncoder, uint32_t);
  ComputePipeline (*DeviceCreateComputePipeline)(Device, const ComputePipelineDescriptor*);
  void (*ComputePipelineRelease)(ComputePipeline);
  ComputePassEncoder (*CommandEncoderBeginComputePass)(CommandEncoder, const ComputePassDescriptor*);
  void (*ComputePassEncoderSetPipeline)(ComputePassEncoder, ComputePipeline);
  void (*ComputePassEncoderSetBindGroup)(ComputePassEncoder, uint32_t, BindGroup, size_t, const uint32_t*);
  // Counts workgroups, not invocations. With a workgroup size of 8 by 8, an area of 100 by 60
  // needs 13 by 8 groups, both rounded up.
  void (*ComputePassEncoderDispatchWorkgroups)(ComputePassEncoder, uint32_t, uint32_t, uint32_t);
  // Reads three 32-bit counts, 12 bytes, at the offset, which must be a multiple of 4. The buffer
  // needs the kIndirect usage.
  void (*ComputePassEncoderDispatchWorkgroupsIndirect)(ComputePassEncoder, Buffer, uint64_t);
  // Returns a reference of its own, to be given back with BindGroupLayoutRelease.
  BindGroupLayout (*ComputePipelineGetBindGroupLayout)(ComputePipeline, uint32_t);
  void (*ComputePassEncoderEnd)(ComputePassEncoder);
  void (*ComputePassEncoderRelease)(ComputePassEncoder);
  void (*CommandEncoderCopyBufferToTexture)(CommandEncoder, const TexelCopyBufferInfo*, const TexelCopyTextureInfo*,
                                            const Extent3D*);

  Future (*ShaderModuleGetCompilationInfo)(ShaderModule, CallbackInfo<CompilationInfoCallback>);
  void (*ShaderModuleRelease)(ShaderModule);

  // Script GPU access: the device's features, WGSL language features, the texture's facts, the references
  // scripts' wrappers take and give back, and the labels scripts set.
  Bool (*InstanceHasWGSLLanguageFeature)(Instance, uint32_t);
  // The array is allocated as in AdapterGetFeatures and goes back the same way, through
  // SupportedFeaturesFreeMembers.
  void (*DeviceGetFeatures)(Device, SupportedFeatures*);
  void (*QueueAddRef)(Queue);
  void (*TextureAddRef)(Texture);
  void (*PipelineLayoutAddRef)(PipelineLayout);
  uint32_t (*TextureGetWidth)(Texture);
  uint32_t (*TextureGetHeight)(Texture);
  uint32_t (*TextureGetDepthOrArrayLayers)(Texture);
  uint32_t (*TextureGetMipLevelCount)(Texture);
  uint32_t (*TextureGetSampleCount)(Texture);
  uint32_t (*TextureGetDimension)(Texture);
  uint32_t (*TextureGetFormat)(Texture);
  Flags (*TextureGetUsage)(Texture);
  void (*QuerySetRelease)(QuerySet);
  QuerySet (*DeviceCreateQuerySet)(Device, const QuerySetDescriptor*);
  uint32_t (*QuerySetGetCount)(QuerySet);
  uint32_t (*QuerySetGetType)(QuerySet);
  void (*QuerySetDestroy)(QuerySet);
  RenderBundleEncoder (*DeviceCreateRenderBundleEncoder)(Device, const RenderBundleEncoderDescriptor*);
  Flags (*BufferGetUsage)(Buffer);
  void (*RenderBundleRelease)(RenderBundle);
  void (*RenderBundleEncoderRelease)(RenderBundleEncoder);
  void (*BufferSetLabel)(Buffer, StringView);
  void (*TextureSetLabel)(Texture, StringView);
  void (*TextureViewSetLabel)(TextureView, StringView);
  void (*SamplerSetLabel)(Sampler, StringView);
  void (*BindGroupLayoutSetLabel)(BindGroupLayout, StringView);
  void (*BindGroupSetLabel)(BindGroup, StringView);
  void (*PipelineLayoutSetLabel)(PipelineLayout, StringView);
  void (*ShaderModuleSetLabel)(ShaderModule, StringView);
  void (*QueueSetLabel)(Queue, StringView);
  void (*QuerySetSetLabel)(QuerySet, StringView);
  void (*CommandBufferSetLabel)(CommandBuffer, StringView);
  void (*RenderPipelineSetLabel)(RenderPipeline, StringView);
  void (*ComputePipelineSetLabel)(ComputePipeline, StringView);
  void (*CommandEncoderSetLabel)(CommandEncoder, StringView);
  void (*RenderBundleSetLabel)(RenderBundle, StringView);
  void (*RenderBundleEncoderSetLabel)(RenderBundleEncoder, StringView);
  void (*RenderPassEncoderSetLabel)(RenderPassEncoder, StringView);
  BindGroupLayout (*RenderPipelineGetBindGroupLayout)(RenderPipeline, uint32_t);
  // Fills the range with zeros. Offset and size must be multiples of 4, and the buffer needs the
  // kCopyDst usage.
  void (*CommandEncoderClearBuffer)(CommandEncoder, Buffer, uint64_t, uint64_t);
  // Query set, first query, query count, destination, offset. Each result takes 8 bytes, so 3
  // queries write 24, and the offset must be a multiple of 256.
  void (*CommandEncoderResolveQuerySet)(CommandEncoder, QuerySet, uint32_t, uint32_t, Buffer, uint64_t);
  void (*CommandEncoderInsertDebugMarker)(CommandEncoder, StringView);
  // Pushes and pops must balance before the encoder finishes, or finishing fails.
  void (*CommandEncoderPushDebugGroup)(CommandEncoder, StringView);
  void (*CommandEncoderPopDebugGroup)(CommandEncoder);
  // Reads four 32-bit values, 16 bytes, in the order of RenderPassEncoderDraw's arguments. The
  // indexed form below reads five, 20 bytes.
  void (*RenderPassEncoderDrawIndirect)(RenderPassEncoder, Buffer, uint64_t);
  void (*RenderPassEncoderDrawIndexedIndirect)(RenderPassEncoder, Buffer, uint64_t);
  void (*RenderPassEncoderInsertDebugMarker)(RenderPassEncoder, StringView);
  void (*RenderPassEncoderPushDebugGroup)(RenderPassEncoder, StringView);
  void (*RenderPassEncoderPopDebugGroup)(RenderPassEncoder);
  void (*RenderPassEncoderSetBlendConstant)(RenderPassEncoder, const Color*);
  // Valid only in a pass begun with an occlusionQuerySet. Queries can't nest, and each index may
  // be used once per pass.
  void (*RenderPassEncoderBeginOcclusionQuery)(RenderPassEncoder, uint32_t);
  void (*RenderPassEncoderEndOcclusionQuery)(RenderPassEncoder);
  // Afterwards the pass has no pipeline, bind groups or vertex and index buffers set, so drawing
  // that follows must set them again.
  void (*RenderPassEncoderExecuteBundles)(RenderPassEncoder, size_t, const RenderBundle*);
  void (*ComputePassEncoderInsertDebugMarker)(ComputePassEncoder, StringView);
  void (*ComputePassEncoderPushDebugGroup)(ComputePassEncoder, StringView);
  void (*ComputePassEncoderPopDebugGroup)(ComputePassEncoder);
  // Bundles record no viewport, scissor, blend constant or stencil reference, so there are no
  // entries for those here; the executing pass supplies them.
  void (*RenderBundleEncoderSetPipeline)(RenderBundleEncoder, RenderPipeline);
  void (*RenderBundleEncoderSetBindGroup)(RenderBundleEncoder, uint32_t, BindGroup, size_t, const uint32_t*);
  void (*RenderBundleEncoderDraw)(RenderBundleEncoder, uint32_t, uint32_t, uint32_t, uint32_t);
  void (*RenderBundleEncoderDrawIndexed)(RenderBundleEncoder, uint32_t, uint32_t, uint32_t, int32_t, uint32_t);
  void (*RenderBundleEncoderDrawIndirect)(RenderBundleEncoder, Buffer, uint64_t);
  void (*RenderBundleEncoderDrawIndexedIndirect)(RenderBundleEncoder, Buffer, uint64_t);
  void (*RenderBundleEncoderSetVertexBuffer)(RenderBundleEncoder, uint32_t, Buffer, uint64_t, uint64_t);
  void (*RenderBundleEncoderSetIndexBuffer)(RenderBundleEncoder, Buffer, uint32_t, uint64_t, uint64_t);
  void (*RenderBundleEncoderInsertDebugMarker)(RenderBundleEncoder, StringView);
  void (*RenderBundleEncoderPushDebugGroup)(RenderBundleEncoder, StringView);
  void (*RenderBundleEncoderPopDebugGroup)(RenderBundleEncoder);
  RenderBundle (*RenderBundleEncoderFinish)(RenderBundleEncoder, const RenderBundleDescriptor*);

  // The native adapter listing of the report (C++ entry points, reached by their linker names).
  void (*NativeInstanceConstruct)(void* self, const InstanceDescriptor*);
  void (*NativeInstanceDestruct)(void* self);
  // The result goes into a C++ vector behind an untyped pointer, so its layout must be the one the
  // library was built with.
  void (*NativeEnumerateAdapters)(void* result_vector, const void* self, const RequestAdapterOptions*);
  Adapter (*NativeAdapterGet)(const void* self);
  void (*NativeAdapterDestruct)(void* self);
  const NativeFeatureInfo* (*NativeGetFeatureInfo)(uint32_t feature);
};

// The library's file name; it is looked for beside the running program unless ZT_WEBGPU_LIBRARY names it.
inline constexpr const char* kLibraryName = "libwebgpu_wrapper.so";

}  // namespace zt::wgpu
