// The GPU enumeration objects and the converters from enumeration names to the C interface's values.
#include "gpuapi/gpu_enums.h"

#include <cctype>
#include <span>
#include <string>
#include <string_view>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "gpuapi/gpu_descriptors.h"
#include "script/registry.h"

namespace zt {
namespace {

// A string member: its key and the WebGPU name it holds. In the tables the converters share, a name's C
// value is its position plus 1.
struct GpuStringMember {
  // Property name the script sees on the enumeration object.
  const char* key;
  // WebGPU spelling, used both as the property's value and as the text the converters match.
  const char* text;
};
// A numeric member. Most tables of this type hold single bits that scripts combine with OR, but
// the type itself does not demand that.
struct GpuFlagMember {
  const char* key;
  int32_t value;
};

// No converter in this file reads this list, so its order decides only the order in which the
// properties are defined. The same goes for the other lists that are named nowhere but in
// kGpuEnumerations.
constexpr GpuStringMember kPowerPreferenceMembers[] = {
    {"LowPower", "low-power"},
    {"HighPerformance", "high-performance"},
};
// The position rule does not hold here: the C value stands at the same index in kFeatureValues.
// Adding or moving a feature means changing both arrays alike.
constexpr GpuStringMember kFeatureNameMembers[] = {
    {"DepthClipControl", "depth-clip-control"},
    {"Depth32floatStencil8", "depth32float-stencil8"},
    {"TextureCompressionBc", "texture-compression-bc"},
    {"TextureCompressionEtc2", "texture-compression-etc2"},
    {"TextureCompressionAstc", "texture-compression-astc"},
    {"TimestampQuery", "timestamp-query"},
    {"IndirectFirstInstance", "indirect-first-instance"},
    {"ShaderF16", "shader-f16"},
    {"Rg11b10ufloatRenderable", "rg11b10ufloat-renderable"},
    {"Bgra8unormStorage", "bgra8unorm-storage"},
    {"Float32Filterable", "float32-filterable"},
};
constexpr GpuStringMember kBufferMapStateMembers[] = {
    {"Unmapped", "unmapped"},
    {"Pending", "pending"},
    {"Mapped", "mapped"},
};
// These are consecutive codes, not bits: 3 is VALIDATION_ERROR and not a mix of 1 and 2. They use
// the flag type only because their values are numbers.
constexpr GpuFlagMember kBufferMapAsyncStatusMembers[] = {
    {"SUCCESS", 1},
    {"INSTANCE_DROPPED", 2},
    {"VALIDATION_ERROR", 3},
    {"UNKNOWN", 4},
    {"DEVICE_LOST", 5},
    {"DESTROYED_BEFORE_CALLBACK", 6},
    {"UNMAPPED_BEFORE_CALLBACK", 7},
    {"MAPPING_ALREADY_PENDING", 8},
    {"OFFSET_OUT_OF_RANGE", 9},
    {"SIZE_OUT_OF_RANGE", 10},
};
// Each member is its own bit, so a buffer that is mapped for reading and copied into has usage 1 |
// 8 = 9.
constexpr GpuFlagMember kBufferUsageMembers[] = {
    {"MAP_READ", 1},
    {"MAP_WRITE", 2},
    {"COPY_SRC", 4},
    {"COPY_DST", 8},
    {"INDEX", 16},
    {"VERTEX", 32},
    {"UNIFORM", 64},
    {"STORAGE", 128},
    {"INDIRECT", 256},
    {"QUERY_RESOLVE", 512},
};
// TextureDimensionName reads this list backwards, from C value to name, so the order is fixed: 1
// is "1d", 2 is "2d", 3 is "3d". The keys begin with an underscore because a script identifier
// cannot begin with a digit.
constexpr GpuStringMember kTextureDimensionMembers[] = {
    {"_1D", "1d"},
    {"_2D", "2d"},
    {"_3D", "3d"},
};
// ParseTextureViewDimension turns positions into C values, so "cube" is 4 and "3d" is 6. In
// kTextureDimensionMembers "3d" is 3, so the two lists cannot stand in for each other.
constexpr GpuStringMember kTextureViewDimensionMembers[] = {
    {"_1D", "1d"},
    {"_2D", "2d"},
    {"_2DArray", "2d-array"},
    {"Cube", "cube"},
    {"CubeArray", "cube-array"},
    {"_3D", "3d"},
};
// Order matters to ParseTextureAspect: "all" is 1, "stencil-only" 2, "depth-only" 3.
constexpr GpuStringMember kTextureAspectMembers[] = {
    {"All", "all"},
    {"StencilOnly", "stencil-only"},
    {"DepthOnly", "depth-only"},
};
constexpr GpuStringMember kAddressModeMembers[] = {
    {"ClampToEdge", "clamp-to-edge"},
    {"Repeat", "repeat"},
    {"MirrorRepeat", "mirror-repeat"},
};
constexpr GpuStringMember kFilterModeMembers[] = {
    {"Nearest", "nearest"},
    {"Linear", "linear"},
};
constexpr GpuStringMember kMipmapFilterModeMembers[] = {
    {"Nearest", "nearest"},
    {"Linear", "linear"},
};
// Order matters to ParseCompareFunction, which yields 1 for "never" up to 8 for "always".
constexpr GpuStringMember kCompareFunctionMembers[] = {
    {"Never", "never"},
    {"Less", "less"},
    {"Equal", "equal"},
    {"LessEqual", "less-equal"},
    {"Greater", "greater"},
    {"NotEqual", "not-equal"},
    {"GreaterEqual", "greater-equal"},
    {"Always", "always"},
};
constexpr GpuStringMember kBufferBindingTypeMembers[] = {
    {"Uniform", "uniform"},
    {"Storage", "storage"},
    {"ReadOnlyStorage", "read-only-storage"},
};
constexpr GpuStringMember kSamplerBindingTypeMembers[] = {
    {"Filtering", "filtering"},
    {"NonFiltering", "non-filtering"},
    {"Comparison", "comparison"},
};
constexpr GpuStringMember kTextureSampleTypeMembers[] = {
    {"Float", "float"},
    {"UnfilterableFloat", "unfilterable-float"},
    {"Depth", "depth"},
    {"Sint", "sint"},
    {"Uint", "uint"},
};
constexpr GpuStringMember kStorageTextureAccessMembers[] = {
    {"WriteOnly", "write-only"},
};
constexpr GpuStringMember kCompilationMessageTypeMembers[] = {
    {"Error", "error"},
    {"Warning", "warning"},
    {"Info", "info"},
};
constexpr GpuStringMember kPipelineErrorReasonMembers[] = {
    {"Validation", "validation"},
    {"Internal", "internal"},
};
constexpr GpuStringMember kAutoLayoutModeMembers[] = {
    {"Auto", "auto"},
};
constexpr GpuStringMember kPrimitiveTopologyMembers[] = {
    {"PointList", "point-list"},
    {"LineList", "line-list"},
    {"LineStrip", "line-strip"},
    {"TriangleList", "triangle-list"},
    {"TriangleStrip", "triangle-strip"},
};
constexpr GpuStringMember kFrontFaceMembers[] = {
    {"Ccw", "ccw"},
    {"Cw", "cw"},
};
constexpr GpuStringMember kCullModeMembers[] = {
    {"None", "none"},
    {"Front", "front"},
    {"Back", "back"},
};
// Order matters twice: ParseBlendFactor counts positions, and the defaults in ReadBlendComponent
// are written as numbers that rely on "zero" being 1 and "one" being 2.
constexpr GpuStringMember kBlendFactorMembers[] = {
    {"Zero", "zero"},
    {"One", "one"},
    {"Src", "src"},
    {"OneMinusSrc", "one-minus-src"},
    {"SrcAlpha", "src-alpha"},
    {"OneMinusSrcAlpha", "one-minus-src-alpha"},
    {"Dst", "dst"},
    {"OneMinusDst", "one-minus-dst"},
    {"DstAlpha", "dst-alpha"},
    {"OneMinusDstAlpha", "one-minus-dst-alpha"},
    {"SrcAlphaSaturated", "src-alpha-saturated"},
    {"Constant", "constant"},
    {"OneMinusConstant", "one-minus-constant"},
};
// "add" has to stay first, since ReadBlendComponent uses 1 as the default operation.
constexpr GpuStringMember kBlendOperationMembers[] = {
    {"Add", "add"},
    {"Subtract", "subtract"},
    {"ReverseSubtract", "reverse-subtract"},
    {"Min", "min"},
    {"Max", "max"},
};
// Order matters to ParseStencilOperation: "keep" is 1 and "decrement-wrap" is 8.
constexpr GpuStringMember kStencilOperationMembers[] = {
    {"Keep", "keep"},
    {"Zero", "zero"},
    {"Replace", "replace"},
    {"Invert", "invert"},
    {"IncrementClamp", "increment-clamp"},
    {"DecrementClamp", "decrement-clamp"},
    {"IncrementWrap", "increment-wrap"},
    {"DecrementWrap", "decrement-wrap"},
};
constexpr GpuStringMember kIndexFormatMembers[] = {
    {"Uint16", "uint16"},
    {"Uint32", "uint32"},
};
constexpr GpuStringMember kVertexFormatMembers[] = {
    {"Uint8x2", "uint8x2"},
    {"Uint8x4", "uint8x4"},
    {"Sint8x2", "sint8x2"},
    {"Sint8x4", "sint8x4"},
    {"Unorm8x2", "unorm8x2"},
    {"Unorm8x4", "unorm8x4"},
    {"Snorm8x2", "snorm8x2"},
    {"Snorm8x4", "snorm8x4"},
    {"Uint16x2", "uint16x2"},
    {"Uint16x4", "uint16x4"},
    {"Sint16x2", "sint16x2"},
    {"Sint16x4", "sint16x4"},
    {"Unorm16x2", "unorm16x2"},
    {"Unorm16x4", "unorm16x4"},
    {"Snorm16x2", "snorm16x2"},
    {"Snorm16x4", "snorm16x4"},
    {"Float16x2", "float16x2"},
    {"Float16x4", "float16x4"},
    {"Float32", "float32"},
    {"Float32x2", "float32x2"},
    {"Float32x3", "float32x3"},
    {"Float32x4", "float32x4"},
    {"Uint32", "uint32"},
    {"Uint32x2", "uint32x2"},
    {"Uint32x3", "uint32x3"},
    {"Uint32x4", "uint32x4"},
    {"Sint32", "sint32"},
    {"Sint32x2", "sint32x2"},
    {"Sint32x3", "sint32x3"},
    {"Sint32x4", "sint32x4"},
};
constexpr GpuStringMember kVertexStepModeMembers[] = {
    {"Vertex", "vertex"},
    {"Instance", "instance"},
};
// The command encoder matches these words through its own kLoadOps table, so this list only feeds
// the script object. A new word would have to be added in both places; the same holds for the
// store operations.
constexpr GpuStringMember kLoadOpMembers[] = {
    {"Load", "load"},
    {"Clear", "clear"},
};
constexpr GpuStringMember kStoreOpMembers[] = {
    {"Store", "store"},
    {"Discard", "discard"},
};
constexpr GpuStringMember kQueryTypeMembers[] = {
    {"Occlusion", "occlusion"},
    {"Timestamp", "timestamp"},
};
constexpr GpuStringMember kCanvasAlphaModeMembers[] = {
    {"Opaque", "opaque"},
    {"Premultiplied", "premultiplied"},
};
constexpr GpuStringMember kDeviceLostReasonMembers[] = {
    {"Unknown", "unknown"},
    {"Destroyed", "destroyed"},
};
constexpr GpuStringMember kErrorFilterMembers[] = {
    {"Validation", "validation"},
    {"OutOfMemory", "out-of-memory"},
    {"Internal", "internal"},
};
constexpr GpuFlagMember kMapModeMembers[] = {
    {"READ", 1},
    {"WRITE", 2},
};
constexpr GpuFlagMember kTextureUsageMembers[] = {
    {"COPY_SRC", 1},
    {"COPY_DST", 2},
    {"TEXTURE_BINDING", 4},
    {"STORAGE_BINDING", 8},
    {"RENDER_ATTACHMENT", 16},
};
constexpr GpuFlagMember kShaderStageMembers[] = {
    {"VERTEX", 1},
    {"FRAGMENT", 2},
    {"COMPUTE", 4},
};
// ALL is the OR of the four channels, 1 | 2 | 4 | 8 = 15, and would have to grow with any new
// channel.
constexpr GpuFlagMember kColorWriteMembers[] = {
    {"RED", 1},
    {"GREEN", 2},
    {"BLUE", 4},
    {"ALPHA", 8},
    {"ALL", 15},
};

// The C values of the features, in the order of kFeatureNameMembers.
constexpr uint32_t kFeatureValues[] = {1, 2, 4, 6, 7, 3, 9, 10, 11, 12, 13};
// Guards the pairing by index, as FeatureName and FeatureValue use one index for both arrays. It
// catches a missing entry but not a swapped one.
static_assert(std::size(kFeatureValues) == std::size(kFeatureNameMembers));

// Texture format names by their C value; 0 is no format. "rgb10a2uint" (25) converts but has no member.
constexpr const char* kTextureFormatNames[] = {
    "undefined", "r8unorm", "r8snorm", "r8uint", "r8sint", "r16uint", "r16sint", "r16float", "rg8unorm", "rg8snorm",
    "rg8uint", "rg8sint", "r32float", "r32uint", "r32sint", "rg16uint", "rg16sint", "rg16float", "rgba8unorm",
    "rgba8unorm-srgb", "rgba8snorm", "rgba8uint", "rgba8sint", "bgra8unorm", "bgra8unorm-srgb", "rgb10a2uint",
    "rgb10a2unorm", "rg11b10ufloat", "rgb9e5ufloat", "rg32float", "rg32uint", "rg32sint", "rgba16uint",
    "rgba16sint", "rgba16float", "rgba32float", "rgba32uint", "rgba32sint", "stencil8", "depth16unorm",
    "depth24plus", "depth24plus-stencil8", "depth32float", "depth32float-stencil8", "bc1-rgba-unorm",
    "bc1-rgba-unorm-srgb", "bc2-rgba-unorm", "bc2-rgba-unorm-srgb", "bc3-rgba-unorm", "bc3-rgba-unorm-srgb",
    "bc4-r-unorm", "bc4-r-snorm", "bc5-rg-unorm", "bc5-rg-snorm", "bc6h-rgb-ufloat", "bc6h-rgb-float",
    "bc7-rgba-unorm", "bc7-rgba-unorm-srgb", "etc2-rgb8unorm", "etc2-rgb8unorm-srgb", "etc2-rgb8a1unorm",
    "etc2-rgb8a1unorm-srgb", "etc2-rgba8unorm", "etc2-rgba8unorm-srgb", "eac-r11unorm", "eac-r11snorm",
    "eac-rg11unorm", "eac-rg11snorm", "astc-4x4-unorm", "astc-4x4-unorm-srgb", "astc-5x4-unorm",
    "astc-5x4-unorm-srgb", "astc-5x5-unorm", "astc-5x5-unorm-srgb", "astc-6x5-unorm", "astc-6x5-unorm-srgb",
    "astc-6x6-unorm", "astc-6x6-unorm-srgb", "astc-8x5-unorm", "astc-8x5-unorm-srgb", "astc-8x6-unorm",
    "astc-8x6-unorm-srgb", "astc-8x8-unorm", "astc-8x8-unorm-srgb", "astc-10x5-unorm", "astc-10x5-unorm-srgb",
    "astc-10x6-unorm", "astc-10x6-unorm-srgb", "astc-10x8-unorm", "astc-10x8-unorm-srgb", "astc-10x10-unorm",
    "astc-10x10-unorm-srgb", "astc-12x10-unorm", "astc-12x10-unorm-srgb", "astc-12x12-unorm",
    "astc-12x12-unorm-srgb",
};
// The index is the C value, so a name dropped or added in the middle would shift every later
// format. The count catches such a slip unless another one makes up for it.
static_assert(std::size(kTextureFormatNames) == 96);
// The members of "GPUTextureFormat", by C value, in registration order.
constexpr uint8_t kTextureFormatMemberOrder[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28, 26, 27, 30, 31, 29,
    32, 33, 34, 36, 37, 35, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
    60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87,
    88, 89, 90, 91, 92, 93, 94, 95,
};
// 96 names less "undefined" (0) and "rgb10a2uint" (25). The order is not purely numeric: 13 and 14
// come before 12, and 28 before 26, so it cannot be replaced by a counting loop without changing
// the order of definition.
static_assert(std::size(kTextureFormatMemberOrder) == 94);

// One row describes one script object. A row draws its members from one source: strings, flags or
// the texture format table.
struct GpuEnumeration {
  const char* name;
  // Attributes of the global property that holds the object, applied only when the object is
  // created here.
  uint8_t binding_attributes;
  // Attributes given to each member. They are separate from the binding's, as the rows for
  // GPUMapMode and GPUTextureUsage show with 0 for one and 17 for the other.
  uint8_t member_attributes;
  std::span<const GpuStringMember> strings;
  std::span<const GpuFlagMember> flags;
  // Set for GPUTextureFormat alone, whose keys are computed from the format names instead of being
  // listed.
  bool texture_formats;
};
// DefineGpuEnumerations picks rows by their number counted from 1, so the position is part of the
// contract with its callers: GPUTextureFormat is row 9, and a row inserted above it would make it
// 10.
constexpr GpuEnumeration kGpuEnumerations[] = {
    {"GPUPowerPreference", 17, 17, kPowerPreferenceMembers, {}, false},
    {"GPUFeatureName", 17, 17, kFeatureNameMembers, {}, false},
    {"GPUBufferMapState", 17, 17, kBufferMapStateMembers, {}, false},
    {"GPUBufferMapAsyncStatus", 0, 0, {}, kBufferMapAsyncStatusMembers, false},
    {"GPUBufferUsage", 0, 0, {}, kBufferUsageMembers, false},
    {"GPUTextureDimension", 17, 17, kTextureDimensionMembers, {}, false},
    {"GPUTextureViewDimension", 17, 17, kTextureViewDimensionMembers, {}, false},
    {"GPUTextureAspect", 17, 17, kTextureAspectMembers, {}, false},
    {"GPUTextureFormat", 17, 17, {}, {}, true},
    {"GPUAddressMode", 17, 17, kAddressModeMembers, {}, false},
    {"GPUFilterMode", 17, 17, kFilterModeMembers, {}, false},
    {"GPUMipmapFilterMode", 17, 17, kMipmapFilterModeMembers, {}, false},
    {"GPUCompareFunction", 17, 17, kCompareFunctionMembers, {}, false},
    {"GPUBufferBindingType", 17, 17, kBufferBindingTypeMembers, {}, false},
    {"GPUSamplerBindingType", 17, 17, kSamplerBindingTypeMembers, {}, false},
    {"GPUTextureSampleType", 17, 17, kTextureSampleTypeMembers, {}, false},
    {"GPUStorageTextureAccess", 17, 17, kStorageTextureAccessMembers, {}, false},
    {"GPUCompilationMessageType", 17, 17, kCompilationMessageTypeMembers, {}, false},
    {"GPUPipelineErrorReason", 17, 17, kPipelineErrorReasonMembers, {}, false},
    {"GPUAutoLayoutMode", 17, 17, kAutoLayoutModeMembers, {}, false},
    {"GPUPrimitiveTopology", 17, 17, kPrimitiveTopologyMembers, {}, false},
    {"GPUFrontFace", 17, 17, kFrontFaceMembers, {}, false},
    {"GPUCullMode", 17, 17, kCullModeMembers, {}, false},
    {"GPUBlendFactor", 17, 17, kBlendFactorMembers, {}, false},
    {"GPUBlendOperation", 17, 17, kBlendOperationMembers, {}, false},
    {"GPUStencilOperation", 17, 17, kStencilOperationMembers, {}, false},
    {"GPUIndexFormat", 17, 17, kIndexFormatMembers, {}, false},
    {"GPUVertexFormat", 17, 17, kVertexFormatMembers, {}, false},
    {"GPUVertexStepMode", 17, 17, kVertexStepModeMembers, {}, false},
    {"GPULoadOp", 17, 17, kLoadOpMembers, {}, false},
    {"GPUStoreOp", 17, 17, kStoreOpMembers, {}, false},
    {"GPUQueryType", 17, 17, kQueryTypeMembers, {}, false},
    {"GPUCanvasAlphaMode", 17, 17, kCanvasAlphaModeMembers, {}, false},
    {"GPUDeviceLostReason", 17, 17, kDeviceLostReasonMembers, {}, false},
    {"GPUErrorFilter", 17, 17, kErrorFilterMembers, {}, false},
    {"GPUMapMode", 0, 17, {}, kMapModeMembers, false},
    {"GPUTextureUsage", 0, 17, {}, kTextureUsageMembers, false},
    {"GPUShaderStage", 0, 17, {}, kShaderStageMembers, false},
    {"GPUColorWrite", 0, 17, {}, kColorWriteMembers, false},
};
// Keeps the count that the header gives to callers in step with the table.
static_assert(std::size(kGpuEnumerations) == kGpuEnumerationCount);

// Looks for an object already stored under the name on the global object and makes one only if
// there is none, so defining a row again adds to the existing object instead of replacing it, and
// scripts holding that object keep seeing the same one.
QXObjectBase* GetOrCreateEnumeration(const GpuEnumeration& e) {
  if (QXObjectBase* existing = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(e.name)))) return existing;
  return DefinePrototypeObject(e.name, e.binding_attributes, "Object");
}

// The value of the exact name among `names` (position + 1), else Error `error`.
uint32_t ParseName(ztval value, std::span<const GpuStringMember> names, std::string_view error) {
  // The view borrows the converted string's characters; the loop only compares, so nothing
  // disturbs them before the match is decided.
  const std::string_view text = ValueToString(value)->view();
  for (size_t i = 0; i < names.size(); ++i) {
    // Adding 1 keeps 0 out of the results, so 0 stays free to mean that no value was given.
    if (text == names[i].text) return static_cast<uint32_t>(i + 1);
  }
  // Does not return, which is why no value follows it. The match is case-sensitive, so "Less" ends
  // here while "less" converts.
  RaiseError(error);
}

}  // namespace

// Builds the property name from a format name: the first letter and each letter after a hyphen
// become capitals, and the hyphens go. "rgba8unorm-srgb" gives "Rgba8unormSrgb" and
// "astc-10x5-unorm" gives "Astc10X5Unorm".
std::string TextureFormatKey(std::string_view name) {
  std::string key;
  // True at the start and after a hyphen. A digit also uses it up, as toupper leaves digits alone:
  // in "4x4" the 4 clears it, and the x is raised only by the digit rule below.
  bool piece_start = true;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '-') {
      piece_start = true;
      continue;
    }
    // Finds the x of a block size such as 10x5. Both neighbours must exist and be digits, so the
    // bounds are tested before name[i - 1] and name[i + 1] are read. The casts to unsigned char
    // are needed because isdigit is undefined for negative values.
    const bool between_digits = c == 'x' && i > 0 && i + 1 < name.size() &&
                                std::isdigit(static_cast<unsigned char>(name[i - 1])) &&
                                std::isdigit(static_cast<unsigned char>(name[i + 1]));
    key += piece_start || between_digits ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    piece_start = false;
  }
  return key;
}

// Defines the rows first to last, both inclusive and counted from 1, so (1, 3) covers
// GPUPowerPreference, GPUFeatureName and GPUBufferMapState. If last is below first, nothing
// happens. The caller must keep both within 1 and kGpuEnumerationCount, as the index is not
// checked.
void DefineGpuEnumerations(int first, int last) {
  for (int n = first; n <= last; ++n) {
    const GpuEnumeration& e = kGpuEnumerations[n - 1];
    QXObjectBase* object = GetOrCreateEnumeration(e);
    // Takes the key as a string because format keys are computed at run time, while listed keys
    // convert from their literals.
    const auto define = [&](const std::string& key, ztval value) {
      object->DefineOwnValue(InternName(key), value, e.member_attributes);
    };
    // A row without strings or without flags has an empty span, so both loops can run for every
    // row.
    for (const GpuStringMember& m : e.strings) define(m.key, MakeStringValueFromCString(m.text));
    for (const GpuFlagMember& m : e.flags) define(m.key, MakeInt32Value(m.value));
    if (e.texture_formats) {
      // Walks the order table and not the names themselves, which keeps the two formats without a
      // member off the object.
      for (const uint8_t value : kTextureFormatMemberOrder) {
        const char* text = kTextureFormatNames[value];
        define(TextureFormatKey(text), MakeStringValueFromCString(text));
      }
    }
  }
}

// Inverse of FeatureValue. The C values have gaps, for example at 5 and 8, so the value is
// searched for and not used as an index.
const char* FeatureName(uint32_t value) {
  for (size_t i = 0; i < std::size(kFeatureValues); ++i) {
    if (kFeatureValues[i] == value) return kFeatureNameMembers[i].text;
  }
  // Callers must expect null for a value that has no name here, such as 5.
  return nullptr;
}

// Unlike the Parse functions this raises no error: an unknown name gives 0, which no listed
// feature uses, and the caller decides what that means.
uint32_t FeatureValue(std::string_view name) {
  for (size_t i = 0; i < std::size(kFeatureValues); ++i) {
    if (name == kFeatureNameMembers[i].text) return kFeatureValues[i];
  }
  return 0;
}

// Value 0 gives the text "undefined"; 96 and above give null.
const char* TextureFormatName(uint32_t value) {
  return value < std::size(kTextureFormatNames) ? kTextureFormatNames[value] : nullptr;
}

const char* TextureDimensionName(uint32_t value) {
  // Handled apart because the list starts at value 1, and value - 1 would wrap around for 0.
  if (value == 0) return "undefined";
  // Value 3 reads index 2, "3d"; 4 and above give null.
  return value <= std::size(kTextureDimensionMembers) ? kTextureDimensionMembers[value - 1].text : nullptr;
}

uint32_t ParseTextureViewDimension(ztval value) {
  return ParseName(value, kTextureViewDimensionMembers, "Invalid texture view dimension!");
}

// Returns the index in kTextureFormatNames, so "rgba8unorm" gives 18. The search is linear and
// exact, and an unknown name raises an error.
uint32_t ParseTextureFormat(ztval value) {
  const std::string_view text = ValueToString(value)->view();
  // Starts at 1 so that the text "undefined", which stands at index 0, is refused and not accepted
  // as a format.
  for (uint32_t i = 1; i < std::size(kTextureFormatNames); ++i) {
    if (text == kTextureFormatNames[i]) return i;
  }
  RaiseError("Invalid texture format!");
}

uint32_t ParseTextureAspect(ztval value) { return ParseName(value, kTextureAspectMembers, "Invalid texture aspect!"); }
// This and its siblings share one signature, uint32_t(ztval), so that the readers below can take
// them as function pointers.
uint32_t ParseCompareFunction(ztval value) {
  return ParseName(value, kCompareFunctionMembers, "Invalid compare function!");
}
uint32_t ParseStencilOperation(ztval value) {
  return ParseName(value, kStencilOperationMembers, "Invalid stencil operation!");
}
uint32_t ParseBlendFactor(ztval value) { return ParseName(value, kBlendFactorMembers, "Invalid blend factor!"); }
uint32_t ParseBlendOperation(ztval value) { return ParseName(value, kBlendOperationMembers, "Invalid blend operation!"); }

// Converts a script array element by element; one bad name raises an error for the whole list. The
// result is a bare pointer and count into the array that ReadArray returned, so it must be used
// while the caller's scratch is alive.
TextureFormatList ReadTextureFormatList(ztval value, DescriptorScratch& scratch) {
  const std::span<uint32_t> formats =
      ReadArray<uint32_t>(value, scratch, [](ztval element, uint32_t& format) { format = ParseTextureFormat(element); });
  return {formats.data(), formats.size()};
}

// Overwrites the whole record with defaults and then replaces the fields the object has, so
// nothing from an earlier use of the record remains. An error part way leaves the fields read so
// far in place, and the caller should not use the record then.
void ReadStencilFaceState(ztval value, wgpu::StencilFaceState* state) {
  // Comes before the reset, so a value that is not an object raises its error with the record
  // unchanged.
  QXObjectBase* object = RequireObject(value);
  *state = wgpu::StencilFaceState{};
  // Presence of the key decides, not its value. The key is interned once and used for both the
  // test and the read.
  const auto read = [&](const char* key, uint32_t* field, uint32_t (*parse)(ztval)) {
    const KeyId id = InternName(key);
    if (object->HasProperty(id)) *field = parse(object->Get(id));
  };
  read("compare", &state->compare, ParseCompareFunction);
  read("failOp", &state->failOp, ParseStencilOperation);
  read("depthFailOp", &state->depthFailOp, ParseStencilOperation);
  read("passOp", &state->passOp, ParseStencilOperation);
}

// Works like ReadStencilFaceState but with defaults that make blending pass the source through
// unchanged: source times one plus destination times zero. For {srcFactor: "src-alpha"} the result
// is operation 1, srcFactor 5, dstFactor 1.
void ReadBlendComponent(ztval value, wgpu::BlendComponent* component) {
  QXObjectBase* object = RequireObject(value);
  *component = {1, 2, 1};  // add, one, zero
  const auto read = [&](const char* key, uint32_t* field, uint32_t (*parse)(ztval)) {
    const KeyId id = InternName(key);
    // An absent key leaves the default set above, which is why the defaults have to be written
    // before the first read.
    if (object->HasProperty(id)) *field = parse(object->Get(id));
  };
  read("operation", &component->operation, ParseBlendOperation);
  read("srcFactor", &component->srcFactor, ParseBlendFactor);
  read("dstFactor", &component->dstFactor, ParseBlendFactor);
}

}  // namespace zt
