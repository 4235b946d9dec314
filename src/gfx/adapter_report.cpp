// The adapter report: fixed texts, one section after another, through the logger at level 1.
#include "gfx/adapter_report.h"

#include <fmt/format.h>

#include <new>

#include "core/log.h"

namespace zt {

namespace {

// Writes a readable description of graphics adapters to the default logger.
// PrintEveryAdapterReport builds a native instance, lists its adapters and hands them one at a
// time to PrintAdapterReport, which prints identity, features and limits in that order. The Format
// functions and WrapText only build strings, and the printing goes through this helper, which
// passes the text as an argument so that braces in a driver's text are not taken for placeholders.
// Data obtained from the API is released only after it has been printed.
void Print(std::string_view format, std::string_view text) {
  log::GetDefaultLogger()->Log(log::Level::Notice, format, text);
}

const char* AdapterTypeName(uint32_t type) {
  // Zero and numbers above 3 share the default name.
  switch (type) {
    case 1: return "discrete GPU";
    case 2: return "integrated GPU";
    case 3: return "CPU";
    default: return "unknown";
  }
}

const char* PowerName(uint32_t power) {
  switch (power) {
    // An unset preference is kept apart from a number this table does not know.
    case 0: return "<undefined>";
    case 1: return "low power";
    case 2: return "high performance";
    default: return "<unknown>";
  }
}

}  // namespace

const char* BackendTypeName(uint32_t backend) {
  // Indexed directly by the backend number, so the order of the names is fixed. Nine names cover 0
  // to 8, and 9 or more gives "unknown".
  static constexpr const char* kNames[] = {"Undefined", "Null",   "WebGPU", "D3D11",   "D3D12",
                                           "Metal",     "Vulkan", "OpenGL", "OpenGLES"};
  return backend < std::size(kNames) ? kNames[backend] : "unknown";
}

// Pads to four digits but does not cut: 0xAB becomes "0x00AB", while 0x12345 keeps its five
// digits.
std::string FormatHex4(uint32_t value) { return fmt::format("0x{:04X}", value); }

std::string FormatThousands(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  // The first group takes the one to three digits left over from full groups: 16384 has five
  // digits, so "16" comes first and ",384" follows. A count divisible by three starts with a full
  // group, which avoids a leading comma.
  const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) {
    out += ',';
    out.append(digits, i, 3);
  }
  return out;
}

// Breaks at the last space or newline before a line would pass 75 bytes, the indent not counted. A
// newline is only a possible place to break: one that is not used stays in the output, with no
// indent behind it.
std::string WrapText(std::string_view text, std::string_view indent) {
  constexpr size_t kWidth = 75;
  std::string out;
  size_t start = 0;
  size_t last_break = 0;
  bool have_break = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Recorded before the width test, so a space right after 75 full characters can itself be the
    // break.
    if (text[i] == ' ' || text[i] == '\n') {
      last_break = i;
      have_break = true;
    }
    if (i - start < kWidth) continue;
    out += indent;
    if (have_break) {
      out.append(text.substr(start, last_break - start));
      // The space or newline at the break is dropped, being replaced by the line end.
      start = last_break + 1;
    } else {
      // No break in the whole line: it is cut after 75 bytes, and the current character opens the
      // next line.
      out.append(text.substr(start, i - start));
      start = i;
    }
    out += '\n';
    have_break = false;
    last_break = start;
  }
  out += indent;
  // `start` equals the size when the text ended on the break just used, and then only the indent
  // is left. Empty text likewise returns the indent alone.
  if (start < text.size()) out.append(text.substr(start));
  return out;
}

// Builds an independent string, so the result stays usable after the info members are freed.
std::string FormatAdapterInfo(const wgpu::AdapterInfo& info) {
  std::string out;
  out += "VendorID: " + FormatHex4(info.vendorID) + "\n";
  out += "Vendor: " + wgpu::ToString(info.vendor) + "\n";
  out += "Architecture: " + wgpu::ToString(info.architecture) + "\n";
  out += "DeviceID: " + FormatHex4(info.deviceID) + "\n";
  out += "Name: " + wgpu::ToString(info.device) + "\n";
  out += "Driver description: " + wgpu::ToString(info.description) + "\n";
  out += std::string("Adapter Type: ") + AdapterTypeName(info.adapterType) + "\n";
  out += std::string("Backend Type: ") + BackendTypeName(info.backendType) + "\n";
  return out;
}

std::string FormatAdapterLimits(const wgpu::Limits& l, std::string_view indent) {
  // Values are widened to 64 bits so that limits of both sizes fit one table. Rows print in this
  // order, and another limit needs just one more row.
  const std::pair<const char*, uint64_t> rows[] = {
      {"maxTextureDimension1D: ", l.maxTextureDimension1D},
      {"maxTextureDimension2D: ", l.maxTextureDimension2D},
      {"maxTextureDimension3D: ", l.maxTextureDimension3D},
      {"maxTextureArrayLayers: ", l.maxTextureArrayLayers},
      {"maxBindGroups: ", l.maxBindGroups},
      {"maxBindGroupsPlusVertexBuffers: ", l.maxBindGroupsPlusVertexBuffers},
      {"maxBindingsPerBindGroup: ", l.maxBindingsPerBindGroup},
      {"maxDynamicUniformBuffersPerPipelineLayout: ", l.maxDynamicUniformBuffersPerPipelineLayout},
      {"maxDynamicStorageBuffersPerPipelineLayout: ", l.maxDynamicStorageBuffersPerPipelineLayout},
      {"maxSampledTexturesPerShaderStage: ", l.maxSampledTexturesPerShaderStage},
      {"maxSamplersPerShaderStage: ", l.maxSamplersPerShaderStage},
      {"maxStorageBuffersPerShaderStage: ", l.maxStorageBuffersPerShaderStage},
      {"maxStorageTexturesPerShaderStage: ", l.maxStorageTexturesPerShaderStage},
      {"maxUniformBuffersPerShaderStage: ", l.maxUniformBuffersPerShaderStage},
      {"maxUniformBufferBindingSize: ", l.maxUniformBufferBindingSize},
      {"maxStorageBufferBindingSize: ", l.maxStorageBufferBindingSize},
      {"minUniformBufferOffsetAlignment: ", l.minUniformBufferOffsetAlignment},
      {"minStorageBufferOffsetAlignment: ", l.minStorageBufferOffsetAlignment},
      {"maxVertexBuffers: ", l.maxVertexBuffers},
      {"maxBufferSize: ", l.maxBufferSize},
      {"maxVertexAttributes: ", l.maxVertexAttributes},
      {"maxVertexBufferArrayStride: ", l.maxVertexBufferArrayStride},
      {"maxInterStageShaderVariables: ", l.maxInterStageShaderVariables},
      {"maxColorAttachments: ", l.maxColorAttachments},
      {"maxColorAttachmentBytesPerSample: ", l.maxColorAttachmentBytesPerSample},
      {"maxComputeWorkgroupStorageSize: ", l.maxComputeWorkgroupStorageSize},
      {"maxComputeInvocationsPerWorkgroup: ", l.maxComputeInvocationsPerWorkgroup},
      {"maxComputeWorkgroupSizeX: ", l.maxComputeWorkgroupSizeX},
      {"maxComputeWorkgroupSizeY: ", l.maxComputeWorkgroupSizeY},
      {"maxComputeWorkgroupSizeZ: ", l.maxComputeWorkgroupSizeZ},
      {"maxComputeWorkgroupsPerDimension: ", l.maxComputeWorkgroupsPerDimension},
  };
  std::string out;
  for (const auto& [label, value] : rows) {
    out += indent;
    out += label;
    out += FormatThousands(value);
    out += '\n';
  }
  return out;
}

void PrintAdapterReport(const wgpu::Api& api, wgpu::Adapter adapter) {
  wgpu::DawnAdapterPropertiesPowerPreference power;
  wgpu::Padded<wgpu::AdapterInfo> info;
  // Chaining the power struct lets the single AdapterGetInfo call fill both. If that call fails,
  // this section is skipped and the features and limits are still printed.
  info.value.nextInChain = &power.chain;
  if (api.AdapterGetInfo(adapter, &info.value) == wgpu::kStatusSuccess) {
    Print("{}\n", FormatAdapterInfo(info.value));
    Print("Subgroup min size: {}\n", std::to_string(info.value.subgroupMinSize));
    Print("Subgroup max size: {}\n", std::to_string(info.value.subgroupMaxSize));
    Print("Power: {}\n", PowerName(power.powerPreference));
    Print("{}", "\n");
    // Unhooks the local power struct first, so the free call sees only the info itself.
    info.value.nextInChain = nullptr;
    api.AdapterInfoFreeMembers(info.value);
  }

  wgpu::Padded<wgpu::SupportedFeatures> features;
  api.AdapterGetFeatures(adapter, &features.value);
  Print("{}", "  Features\n");
  Print("{}", "  ========\n");
  for (size_t i = 0; i < features.value.featureCount; ++i) {
    const wgpu::NativeFeatureInfo* feature = api.NativeGetFeatureInfo(features.value.features[i]);
    // A feature without a description record is left out of the list instead of ending it.
    if (feature == nullptr) continue;
    // Null strings are replaced because building a string_view from a null pointer is undefined.
    Print("   * {}\n", feature->name ? feature->name : "");
    Print("{}\n", WrapText(feature->description ? feature->description : "", "      "));
    Print("      {}\n", feature->url ? feature->url : "");
  }
  // Has to follow the loop, which reads the feature array being freed here.
  api.SupportedFeaturesFreeMembers(features.value);

  wgpu::Padded<wgpu::Limits> limits;
  // The heading is inside the test, so a failed query prints nothing for this section.
  if (api.AdapterGetLimits(adapter, &limits.value) == wgpu::kStatusSuccess) {
    Print("{}", "\n");
    Print("{}", "  Adapter Limits\n");
    Print("{}", "  ==============\n");
    Print("{}\n", FormatAdapterLimits(limits.value, "    "));
  }
}

void PrintEveryAdapterReport(const wgpu::Api& api) {
  // The native instance and the adapter list it returns (a vector of one-pointer adapter objects).
  alignas(16) unsigned char instance[64] = {};
  // The native call writes its vector through this struct's address, so the three pointers must
  // keep their number and order; `capacity` is never read but reserves the third slot.
  struct AdapterList {
    void** begin = nullptr;
    void** end = nullptr;
    void** capacity = nullptr;
  } list;
  // Constructs the instance inside the local byte array, so it needs an explicit destruct call but
  // no delete.
  api.NativeInstanceConstruct(instance, nullptr);
  api.NativeEnumerateAdapters(&list, instance, nullptr);
  for (void** adapter = list.begin; adapter != list.end; ++adapter) {
    PrintAdapterReport(api, api.NativeAdapterGet(adapter));
  }
  // Does by hand what the vector's destructor would: destroy the elements, then free their
  // storage. The instance goes last, after the adapters that came from it.
  for (void** adapter = list.begin; adapter != list.end; ++adapter) api.NativeAdapterDestruct(adapter);
  ::operator delete(list.begin);
  api.NativeInstanceDestruct(instance);
}

}  // namespace zt
