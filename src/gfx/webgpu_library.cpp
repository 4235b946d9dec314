// Opening the WebGPU library and filling the entry-point table from it.
#include "gfx/webgpu_library.h"

#include <elf.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/library_loader.h"

namespace zt::wgpu {

// Turns a view into an owned string. The three cases are tested in this order because a null
// pointer must be ruled out before either constructor reads from it. The result is a copy, so it
// stays valid after the memory behind the view is gone.
std::string ToString(StringView view) {
  if (view.data == nullptr) return {};
  // The length kStrlen is a marker, not a count: it says the text ends at its first NUL, so the
  // constructor that looks for that NUL is used. Passing the marker on as a length would read far
  // past the text.
  if (view.length == kStrlen) return std::string(view.data);
  // An explicit length is taken as given, so the text needs no terminator and may hold NUL bytes.
  // A length of 0 gives an empty string.
  return std::string(view.data, view.length);
}

namespace {

// Finds the folder of the running executable by following the link the kernel keeps for this
// process. The result does not depend on the working directory or on how the program was called,
// so a library lying beside the program is found from anywhere. When the link cannot be read, the
// fallback "." means the working directory.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator and returns the number of bytes it stored, or -1 on failure.
  // That count is therefore the only record of where the text ends.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  // Built from the count, not from the bare array, since the bytes after the first n were never
  // set. The cast is sound because n is above 0 here.
  std::string text(path, static_cast<size_t>(n));
  const size_t slash = text.rfind('/');
  // Cuts the program's name and the slash before it: "/opt/game/bin/play" becomes "/opt/game/bin".
  // WebGpuLibraryPath joins the file name with its own separator, so none is kept here.
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

// The loader maps a library's segments straight from the file and faults on one cut short, so the file is
// checked first: an ELF object for this machine whose headers and loaded segments lie inside the file.
bool CheckLibraryFile(const std::string& path, std::string* reason) {
  // Opened at its end, so that the first position read from the stream is the file's size. Binary
  // mode keeps offsets equal to byte counts.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  // The reason is written through the pointer without a null test in every refusal below, so a
  // caller must pass a real string. It holds only the cause; Open adds the path in front of it.
  if (!file) {
    *reason = "no such file";
    return false;
  }
  const auto size = static_cast<uint64_t>(file.tellg());
  // Zeroed first, then filled by the read below. The seek that follows is needed because the
  // stream still stands at the end of the file.
  Elf64_Ehdr header{};
  file.seekg(0);
  // The tests run left to right and stop at the first that fails, so no header field is looked at
  // until the whole header has been read. The size of a program header entry is compared too,
  // because the loop below steps through that table by sizeof(Elf64_Phdr) and would read
  // misaligned entries if the file used another stride.
  if (size < sizeof(header) || !file.read(reinterpret_cast<char*>(&header), sizeof(header)) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_machine != EM_X86_64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
    *reason = "not a 64-bit library for this machine";
    return false;
  }
  // The offset just past the program header table. With the table at 64 and 9 entries of 56 bytes
  // it is 64 + 504 = 568, so the file must be at least 568 bytes long.
  const uint64_t headers_end = header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
  // The count is widened before the multiplication because both factors are 16-bit fields, which
  // would otherwise be multiplied as int, and 65535 * 65535 does not fit there. Linkers usually
  // put the section headers near the end of the file, so this one sum catches most files whose
  // tail is missing. A library without section headers has zeros here and passes.
  const uint64_t sections_end = header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize;
  // Both values are ends, one past the last byte, so a table that finishes exactly at the end of
  // the file is accepted.
  if (headers_end > size || sections_end > size) {
    *reason = "the file is cut short";
    return false;
  }
  // The tables fit, but a table can describe data that is not there, so each program header is now
  // read and the bytes it refers to are compared with the file's size.
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    // An absolute position worked out from the index, so each turn stands on its own and does not
    // rely on where the previous read stopped.
    file.seekg(static_cast<std::streamoff>(header.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr)));
    // Only PT_LOAD entries count, since those are the ones the loader maps. The size used is
    // p_filesz and not p_memsz: memory beyond the file part, such as zeroed data, has no bytes in
    // the file and would make a whole library look short. For example, a segment at 0x2000 with
    // 0x500 file bytes ends at 0x2500, so a file of 0x2400 bytes is refused.
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof(segment)) ||
        (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > size)) {
      *reason = "the file is cut short";
      return false;
    }
  }
  // The reason is left untouched on success, so it means something only after a false result.
  return true;
}

// One row of the lookup table in Open: a symbol to find and the place its address goes. Keeping
// the rows as data lets a single loop do every lookup and report a missing symbol by name.
struct Entry {
  // Must be spelled exactly as the library exports it, since it is handed to the lookup as it
  // stands and repeated in the error message.
  const char* name;
  // Points at a function pointer field of an Api, seen as a void*. Storing through it relies on
  // function and data pointers having the same size and form, as they do on the platforms that
  // offer symbol lookup by name. The Api must stay in place while the row is in use.
  void** slot;
};

}  // namespace

// Chooses the one path that Open will try: the environment's choice first, then the program's
// folder, then the folder two levels up for programs kept under "tools". It does not promise that
// the file exists; Open's file check finds that out and reports it.
std::string WebGpuLibraryPath() {
  // A variable that is set but empty counts as unset. Any other value is used as written, with no
  // test and no fallback, so a wrong path gives an error naming that path and never quietly loads
  // another library. A relative value is taken from the working directory.
  if (const char* named = std::getenv("ZT_WEBGPU_LIBRARY"); named != nullptr && *named != '\0') return named;
  const std::filesystem::path folder = ProgramFolder();
  const std::filesystem::path beside = folder / kLibraryName;
  // Passing this picks the form of exists that does not throw. Its value is not read: if the file
  // cannot be examined, exists gives false and the search goes on as if the file were absent.
  std::error_code error;
  // It is the parent of the program's folder that must be called "tools", not the folder itself. A
  // program at /game/tools/viewer/viewer has the folder /game/tools/viewer, whose parent is
  // /game/tools, so the library is looked for in /game. A copy beside the program still wins,
  // because that is tested first.
  if (!std::filesystem::exists(beside, error) && folder.parent_path().filename() == "tools") {
    return (folder.parent_path().parent_path() / kLibraryName).string();
  }
  // Also reached when nothing lies beside the program and the "tools" rule does not apply. The
  // error then names the place where the library was expected.
  return beside.string();
}

// Loads the library and fills the function table on the first call, then repeats that outcome on
// later ones. Two members hold the state: api_ is set after success and error_ after failure, and
// while both are empty no attempt has finished. The steps are ordered so that each relies on the
// one before: choose the path, check the file, load it, look up the symbols, publish the table.
bool WebGpuLibrary::Open(std::string* error) {
  // A repeated call after success costs nothing and leaves the caller's error string as it was.
  if (api_) return true;
  // A failure is final for this object: the stored text is handed out again and the file is not
  // looked at a second time, even if the library or the environment variable has changed since.
  if (!error_.empty()) {
    // The caller may pass null when only the yes or no matters. The text is kept in error_ either
    // way.
    if (error) *error = error_;
    return false;
  }
  // Worked out once, so the file that is checked, the file that is loaded and the file named in
  // the messages carry the same path.
  const std::string path = WebGpuLibraryPath();
  // Every refusal names the way to play without graphics.
  const auto fail = [&](const std::string& what) {
    // The added sentence also means error_ can never be empty after a refusal, and the test at the
    // top of Open depends on that to recognise an earlier failure.
    error_ = what + "\nRun the game with --norendering to play it without graphics.";
    if (error) *error = error_;
    // Returning false from here lets each refusal be a single return statement that records the
    // message and ends Open together.
    return false;
  };
  // This has to come before the load, as a damaged file could bring the process down inside the
  // loader, where no error could be returned. The reason lives only as long as this if statement,
  // which is enough to build the message.
  if (std::string reason; !CheckLibraryFile(path, &reason)) {
    return fail("Cannot open the graphics library " + path + ": " + reason);
  }
  platform::DynamicLibraryLoader loader;
  // Never closed: the library starts threads and keeps process-wide state that must outlive any runtime.
  void* handle = loader.Load(path);
  // A file that passed the check can still be refused here, for instance when another library it
  // depends on is not installed. The loader's own text is added because only it knows the cause.
  if (handle == nullptr) return fail("Cannot open the graphics library " + path + ": " + loader.errors().back());
  // The table is filled as a local value, with its pointers starting as null. If a lookup fails
  // halfway, this copy is dropped and api_ stays empty, so no caller gets a half-filled table.
  Api api{};
  // Every row is required. A new function needs both a field in Api and a row here, since a field
  // without a row stays null and nothing reports it. The casts hide the fields' types, so the
  // compiler cannot notice a name paired with the wrong field. The last rows use mangled C++
  // names, which encode namespaces and parameter types; a library in which those differ has no
  // such symbol and is refused.
  const Entry entries[] = {
      {"wgpuCreateInstance", reinterpret_cast<void**>(&api.CreateInstance)},
      {"wgpuInstanceRequestAdapter", reinterpret_cast<void**>(&api.InstanceRequestAdapter)},
      {"wgpuInstanceCreateSurface", reinterpret_cast<void**>(&api.InstanceCreateSurface)},
      {"wgpuInstanceProcessEvents", reinterpret_cast<void**>(&api.InstanceProcessEvents)},
      {"wgpuInstanceWaitAny", reinterpret_cast<void**>(&api.InstanceWaitAny)},
      {"wgpuInstanceRelease", reinterpret_cast<void**>(&api.InstanceRelease)},
      {"wgpuAdapterCreateDevice", reinterpret_cast<void**>(&api.AdapterCreateDevice)},
      {"wgpuAdapterHasFeature", reinterpret_cast<void**>(&api.AdapterHasFeature)},
      {"wgpuAdapterGetLimits", reinterpret_cast<void**>(&api.AdapterGetLimits)},
      {"wgpuDeviceGetLimits", reinterpret_cast<void**>(&api.DeviceGetLimits)},
      {"wgpuAdapterGetInfo", reinterpret_cast<void**>(&api.AdapterGetInfo)},
      {"wgpuAdapterGetFeatures", reinterpret_cast<void**>(&api.AdapterGetFeatures)},
      {"wgpuAdapterInfoFreeMembers", reinterpret_cast<void**>(&api.AdapterInfoFreeMembers)},
      {"wgpuSupportedFeaturesFreeMembers", reinterpret_cast<void**>(&api.SupportedFeaturesFreeMembers)},
      {"wgpuAdapterAddRef", reinterpret_cast<void**>(&api.AdapterAddRef)},
      {"wgpuAdapterRelease", reinterpret_cast<void**>(&api.AdapterRelease)},
      {"wgpuDeviceGetQueue", reinterpret_cast<void**>(&api.DeviceGetQueue)},
      {"wgpuDeviceCreateTexture", reinterpret_cast<void**>(&api.DeviceCreateTexture)},
      {"wgpuDeviceCreateBuffer", reinterpret_cast<void**>(&api.DeviceCreateBuffer)},
      {"wgpuDeviceCreateSampler", reinterpret_cast<void**>(&api.DeviceCreateSampler)},
      {"wgpuDeviceCreateCommandEncoder", reinterpret_cast<void**>(&api.DeviceCreateCommandEncoder)},
      {"wgpuDeviceCreateShaderModule", reinterpret_cast<void**>(&api.DeviceCreateShaderModule)},
      {"wgpuDevicePushErrorScope", reinterpret_cast<void**>(&api.DevicePushErrorScope)},
      {"wgpuDevicePopErrorScope", reinterpret_cast<void**>(&api.DevicePopErrorScope)},
      {"wgpuDeviceInjectError", reinterpret_cast<void**>(&api.DeviceInjectError)},
      {"wgpuDeviceTick", reinterpret_cast<void**>(&api.DeviceTick)},
      {"wgpuDeviceDestroy", reinterpret_cast<void**>(&api.DeviceDestroy)},
      {"wgpuDeviceAddRef", reinterpret_cast<void**>(&api.DeviceAddRef)},
      {"wgpuDeviceRelease", reinterpret_cast<void**>(&api.DeviceRelease)},
      {"wgpuQueueSubmit", reinterpret_cast<void**>(&api.QueueSubmit)},
      {"wgpuQueueOnSubmittedWorkDone", reinterpret_cast<void**>(&api.QueueOnSubmittedWorkDone)},
      {"wgpuQueueWriteBuffer", reinterpret_cast<void**>(&api.QueueWriteBuffer)},
      {"wgpuQueueWriteTexture", reinterpret_cast<void**>(&api.QueueWriteTexture)},
      {"wgpuQueueRelease", reinterpret_cast<void**>(&api.QueueRelease)},
      {"wgpuSurfaceGetCapabilities", reinterpret_cast<void**>(&api.SurfaceGetCapabilities)},
      {"wgpuSurfaceCapabilitiesFreeMembers", reinterpret_cast<void**>(&api.SurfaceCapabilitiesFreeMembers)},
      {"wgpuSurfaceConfigure", reinterpret_cast<void**>(&api.SurfaceConfigure)},
      {"wgpuSurfaceGetCurrentTexture", reinterpret_cast<void**>(&api.SurfaceGetCurrentTexture)},
      {"wgpuSurfacePresent", reinterpret_cast<void**>(&api.SurfacePresent)},
      {"wgpuSurfaceAddRef", reinterpret_cast<void**>(&api.SurfaceAddRef)},
      {"wgpuSurfaceRelease", reinterpret_cast<void**>(&api.SurfaceRelease)},
      {"wgpuTextureCreateView", reinterpret_cast<void**>(&api.TextureCreateView)},
      {"wgpuTextureDestroy", reinterpret_cast<void**>(&api.TextureDestroy)},
      {"wgpuTextureRelease", reinterpret_cast<void**>(&api.TextureRelease)},
      {"wgpuTextureViewAddRef", reinterpret_cast<void**>(&api.TextureViewAddRef)},
      {"wgpuTextureViewRelease", reinterpret_cast<void**>(&api.TextureViewRelease)},
      {"wgpuBufferMapAsync", reinterpret_cast<void**>(&api.BufferMapAsync)},
      {"wgpuBufferGetConstMappedRange", reinterpret_cast<void**>(&api.BufferGetConstMappedRange)},
      {"wgpuBufferGetMappedRange", reinterpret_cast<void**>(&api.BufferGetMappedRange)},
      {"wgpuBufferUnmap", reinterpret_cast<void**>(&api.BufferUnmap)},
      {"wgpuBufferGetSize", reinterpret_cast<void**>(&api.BufferGetSize)},
      {"wgpuBufferGetMapState", reinterpret_cast<void**>(&api.BufferGetMapState)},
      {"wgpuBufferAddRef", reinterpret_cast<void**>(&api.BufferAddRef)},
      {"wgpuBufferDestroy", reinterpret_cast<void**>(&api.BufferDestroy)},
      {"wgpuBufferRelease", reinterpret_cast<void**>(&api.BufferRelease)},
      {"wgpuCommandEncoderBeginRenderPass", reinterpret_cast<void**>(&api.CommandEncoderBeginRenderPass)},
      {"wgpuCommandEncoderCopyBufferToBuffer", reinterpret_cast<void**>(&api.CommandEncoderCopyBufferToBuffer)},
      {"wgpuCommandEncoderCopyTextureToBuffer", reinterpret_cast<void**>(&api.CommandEncoderCopyTextureToBuffer)},
      {"wgpuCommandEncoderCopyTextureToTexture",
       reinterpret_cast<void**>(&api.CommandEncoderCopyTextureToTexture)},
      {"wgpuCommandEncoderFinish", reinterpret_cast<void**>(&api.CommandEncoderFinish)},
      {"wgpuCommandEncoderRelease", reinterpret_cast<void**>(&api.CommandEncoderRelease)},
      {"wgpuCommandBufferRelease", reinterpret_cast<void**>(&api.CommandBufferRelease)},
      {"wgpuRenderPassEncoderSetViewport", reinterpret_cast<void**>(&api.RenderPassEncoderSetViewport)},
      {"wgpuRenderPassEncoderSetScissorRect", reinterpret_cast<void**>(&api.RenderPassEncoderSetScissorRect)},
      {"wgpuRenderPassEncoderSetVertexBuffer", reinterpret_cast<void**>(&api.RenderPassEncoderSetVertexBuffer)},
      {"wgpuRenderPassEncoderSetIndexBuffer", reinterpret_cast<void**>(&api.RenderPassEncoderSetIndexBuffer)},
      {"wgpuRenderPassEncoderDraw", reinterpret_cast<void**>(&api.RenderPassEncoderDraw)},
      {"wgpuRenderPassEncoderDrawIndexed", reinterpret_cast<void**>(&api.RenderPassEncoderDrawIndexed)},
      {"wgpuRenderPassEncoderEnd", reinterpret_cast<void**>(&api.RenderPassEncoderEnd)},
      {"wgpuRenderPassEncoderRelease", reinterpret_cast<void**>(&api.RenderPassEncoderRelease)},
      {"wgpuSamplerAddRef", reinterpret_cast<void**>(&api.SamplerAddRef)},
      {"wgpuSamplerRelease", reinterpret_cast<void**>(&api.SamplerRelease)},
      {"wgpuDeviceCreateBindGroupLayout", reinterpret_cast<void**>(&api.DeviceCreateBindGroupLayout)},
      {"wgpuDeviceCreateBindGroup", reinterpret_cast<void**>(&api.DeviceCreateBindGroup)},
      {"wgpuDeviceCreatePipelineLayout", reinterpret_cast<void**>(&api.DeviceCreatePipelineLayout)},
      {"wgpuDeviceCreateRenderPipeline", reinterpret_cast<void**>(&api.DeviceCreateRenderPipeline)},
      {"wgpuBindGroupAddRef", reinterpret_cast<void**>(&api.BindGroupAddRef)},
      {"wgpuBindGroupRelease", reinterpret_cast<void**>(&api.BindGroupRelease)},
      {"wgpuBindGroupLayoutRelease", reinterpret_cast<void**>(&api.BindGroupLayoutRelease)},
      {"wgpuPipelineLayoutRelease", reinterpret_cast<void**>(&api.PipelineLayoutRelease)},
      {"wgpuRenderPipelineAddRef", reinterpret_cast<void**>(&api.RenderPipelineAddRef)},
      {"wgpuRenderPipelineRelease", reinterpret_cast<void**>(&api.RenderPipelineRelease)},
      {"wgpuRenderPassEncoderSetPipeline", reinterpret_cast<void**>(&api.RenderPassEncoderSetPipeline)},
      {"wgpuRenderPassEncoderSetBindGroup", reinterpret_cast<void**>(&api.RenderPassEncoderSetBindGroup)},
      {"wgpuRenderPassEncoderSetStencilReference", reinterpret_cast<void**>(&api.RenderPassEncoderSetStencilReference)},
      {"wgpuDeviceCreateComputePipeline", reinterpret_cast<void**>(&api.DeviceCreateComputePipeline)},
      {"wgpuComputePipelineRelease", reinterpret_cast<void**>(&api.ComputePipelineRelease)},
      {"wgpuCommandEncoderBeginComputePass", reinterpret_cast<void**>(&api.CommandEncoderBeginComputePass)},
      {"wgpuComputePassEncoderSetPipeline", reinterpret_cast<void**>(&api.ComputePassEncoderSetPipeline)},
      {"wgpuComputePassEncoderSetBindGroup", reinterpret_cast<void**>(&api.ComputePassEncoderSetBindGroup)},
      {"wgpuComputePassEncoderDispatchWorkgroups", reinterpret_cast<void**>(&api.ComputePassEncoderDispatchWorkgroups)},
      {"wgpuComputePassEncoderDispatchWorkgroupsIndirect",
       reinterpret_cast<void**>(&api.ComputePassEncoderDispatchWorkgroupsIndirect)},
      {"wgpuComputePipelineGetBindGroupLayout", reinterpret_cast<void**>(&api.ComputePipelineGetBindGroupLayout)},
      {"wgpuComputePassEncoderEnd", reinterpret_cast<void**>(&api.ComputePassEncoderEnd)},
      {"wgpuComputePassEncoderRelease", reinterpret_cast<void**>(&api.ComputePassEncoderRelease)},
      {"wgpuCommandEncoderCopyBufferToTexture", reinterpret_cast<void**>(&api.CommandEncoderCopyBufferToTexture)},
      {"wgpuShaderModuleGetCompilationInfo", reinterpret_cast<void**>(&api.ShaderModuleGetCompilationInfo)},
      {"wgpuShaderModuleRelease", reinterpret_cast<void**>(&api.ShaderModuleRelease)},
      {"wgpuInstanceHasWGSLLanguageFeature", reinterpret_cast<void**>(&api.InstanceHasWGSLLanguageFeature)},
      {"wgpuDeviceGetFeatures", reinterpret_cast<void**>(&api.DeviceGetFeatures)},
      {"wgpuQueueAddRef", reinterpret_cast<void**>(&api.QueueAddRef)},
      {"wgpuTextureAddRef", reinterpret_cast<void**>(&api.TextureAddRef)},
      {"wgpuPipelineLayoutAddRef", reinterpret_cast<void**>(&api.PipelineLayoutAddRef)},
      {"wgpuTextureGetWidth", reinterpret_cast<void**>(&api.TextureGetWidth)},
      {"wgpuTextureGetHeight", reinterpret_cast<void**>(&api.TextureGetHeight)},
      {"wgpuTextureGetDepthOrArrayLayers", reinterpret_cast<void**>(&api.TextureGetDepthOrArrayLayers)},
      {"wgpuTextureGetMipLevelCount", reinterpret_cast<void**>(&api.TextureGetMipLevelCount)},
      {"wgpuTextureGetSampleCount", reinterpret_cast<void**>(&api.TextureGetSampleCount)},
      {"wgpuTextureGetDimension", reinterpret_cast<void**>(&api.TextureGetDimension)},
      {"wgpuTextureGetFormat", reinterpret_cast<void**>(&api.TextureGetFormat)},
      {"wgpuTextureGetUsage", reinterpret_cast<void**>(&api.TextureGetUsage)},
      {"wgpuQuerySetRelease", reinterpret_cast<void**>(&api.QuerySetRelease)},
      {"wgpuDeviceCreateQuerySet", reinterpret_cast<void**>(&api.DeviceCreateQuerySet)},
      {"wgpuQuerySetGetCount", reinterpret_cast<void**>(&api.QuerySetGetCount)},
      {"wgpuQuerySetGetType", reinterpret_cast<void**>(&api.QuerySetGetType)},
      {"wgpuQuerySetDestroy", reinterpret_cast<void**>(&api.QuerySetDestroy)},
      {"wgpuDeviceCreateRenderBundleEncoder", reinterpret_cast<void**>(&api.DeviceCreateRenderBundleEncoder)},
      {"wgpuBufferGetUsage", reinterpret_cast<void**>(&api.BufferGetUsage)},
      {"wgpuRenderBundleRelease", reinterpret_cast<void**>(&api.RenderBundleRelease)},
      {"wgpuRenderBundleEncoderRelease", reinterpret_cast<void**>(&api.RenderBundleEncoderRelease)},
      {"wgpuBufferSetLabel", reinterpret_cast<void**>(&api.BufferSetLabel)},
      {"wgpuTextureSetLabel", reinterpret_cast<void**>(&api.TextureSetLabel)},
      {"wgpuTextureViewSetLabel", reinterpret_cast<void**>(&api.TextureViewSetLabel)},
      {"wgpuSamplerSetLabel", reinterpret_cast<void**>(&api.SamplerSetLabel)},
      {"wgpuBindGroupLayoutSetLabel", reinterpret_cast<void**>(&api.BindGroupLayoutSetLabel)},
      {"wgpuBindGroupSetLabel", reinterpret_cast<void**>(&api.BindGroupSetLabel)},
      {"wgpuPipelineLayoutSetLabel", reinterpret_cast<void**>(&api.PipelineLayoutSetLabel)},
      {"wgpuShaderModuleSetLabel", reinterpret_cast<void**>(&api.ShaderModuleSetLabel)},
      {"wgpuQueueSetLabel", reinterpret_cast<void**>(&api.QueueSetLabel)},
      {"wgpuQuerySetSetLabel", reinterpret_cast<void**>(&api.QuerySetSetLabel)},
      {"wgpuCommandBufferSetLabel", reinterpret_cast<void**>(&api.CommandBufferSetLabel)},
      {"wgpuRenderPipelineSetLabel", reinterpret_cast<void**>(&api.RenderPipelineSetLabel)},
      {"wgpuRenderPipelineGetBindGroupLayout", reinterpret_cast<void**>(&api.RenderPipelineGetBindGroupLayout)},
      {"wgpuCommandEncoderClearBuffer", reinterpret_cast<void**>(&api.CommandEncoderClearBuffer)},
      {"wgpuCommandEncoderResolveQuerySet", reinterpret_cast<void**>(&api.CommandEncoderResolveQuerySet)},
      {"wgpuCommandEncoderInsertDebugMarker", reinterpret_cast<void**>(&api.CommandEncoderInsertDebugMarker)},
      {"wgpuCommandEncoderPushDebugGroup", reinterpret_cast<void**>(&api.CommandEncoderPushDebugGroup)},
      {"wgpuCommandEncoderPopDebugGroup", reinterpret_cast<void**>(&api.CommandEncoderPopDebugGroup)},
      {"wgpuRenderPassEncoderDrawIndirect", reinterpret_cast<void**>(&api.RenderPassEncoderDrawIndirect)},
      {"wgpuRenderPassEncoderDrawIndexedIndirect", reinterpret_cast<void**>(&api.RenderPassEncoderDrawIndexedIndirect)},
      {"wgpuRenderPassEncoderInsertDebugMarker", reinterpret_cast<void**>(&api.RenderPassEncoderInsertDebugMarker)},
      {"wgpuRenderPassEncoderPushDebugGroup", reinterpret_cast<void**>(&api.RenderPassEncoderPushDebugGroup)},
      {"wgpuRenderPassEncoderPopDebugGroup", reinterpret_cast<void**>(&api.RenderPassEncoderPopDebugGroup)},
      {"wgpuRenderPassEncoderSetBlendConstant", reinterpret_cast<void**>(&api.RenderPassEncoderSetBlendConstant)},
      {"wgpuRenderPassEncoderBeginOcclusionQuery", reinterpret_cast<void**>(&api.RenderPassEncoderBeginOcclusionQuery)},
      {"wgpuRenderPassEncoderEndOcclusionQuery", reinterpret_cast<void**>(&api.RenderPassEncoderEndOcclusionQuery)},
      {"wgpuRenderPassEncoderExecuteBundles", reinterpret_cast<void**>(&api.RenderPassEncoderExecuteBundles)},
      {"wgpuComputePassEncoderInsertDebugMarker", reinterpret_cast<void**>(&api.ComputePassEncoderInsertDebugMarker)},
      {"wgpuComputePassEncoderPushDebugGroup", reinterpret_cast<void**>(&api.ComputePassEncoderPushDebugGroup)},
      {"wgpuComputePassEncoderPopDebugGroup", reinterpret_cast<void**>(&api.ComputePassEncoderPopDebugGroup)},
      {"wgpuRenderBundleEncoderSetPipeline", reinterpret_cast<void**>(&api.RenderBundleEncoderSetPipeline)},
      {"wgpuRenderBundleEncoderSetBindGroup", reinterpret_cast<void**>(&api.RenderBundleEncoderSetBindGroup)},
      {"wgpuRenderBundleEncoderDraw", reinterpret_cast<void**>(&api.RenderBundleEncoderDraw)},
      {"wgpuRenderBundleEncoderDrawIndexed", reinterpret_cast<void**>(&api.RenderBundleEncoderDrawIndexed)},
      {"wgpuRenderBundleEncoderDrawIndirect", reinterpret_cast<void**>(&api.RenderBundleEncoderDrawIndirect)},
      {"wgpuRenderBundleEncoderDrawIndexedIndirect", reinterpret_cast<void**>(&api.RenderBundleEncoderDrawIndexedIndirect)},
      {"wgpuRenderBundleEncoderSetVertexBuffer", reinterpret_cast<void**>(&api.RenderBundleEncoderSetVertexBuffer)},
      {"wgpuRenderBundleEncoderSetIndexBuffer", reinterpret_cast<void**>(&api.RenderBundleEncoderSetIndexBuffer)},
      {"wgpuRenderBundleEncoderInsertDebugMarker", reinterpret_cast<void**>(&api.RenderBundleEncoderInsertDebugMarker)},
      {"wgpuRenderBundleEncoderPushDebugGroup", reinterpret_cast<void**>(&api.RenderBundleEncoderPushDebugGroup)},
      {"wgpuRenderBundleEncoderPopDebugGroup", reinterpret_cast<void**>(&api.RenderBundleEncoderPopDebugGroup)},
      {"wgpuRenderBundleEncoderFinish", reinterpret_cast<void**>(&api.RenderBundleEncoderFinish)},
      {"wgpuComputePipelineSetLabel", reinterpret_cast<void**>(&api.ComputePipelineSetLabel)},
      {"wgpuCommandEncoderSetLabel", reinterpret_cast<void**>(&api.CommandEncoderSetLabel)},
      {"wgpuRenderBundleSetLabel", reinterpret_cast<void**>(&api.RenderBundleSetLabel)},
      {"wgpuRenderBundleEncoderSetLabel", reinterpret_cast<void**>(&api.RenderBundleEncoderSetLabel)},
      {"wgpuRenderPassEncoderSetLabel", reinterpret_cast<void**>(&api.RenderPassEncoderSetLabel)},
      {"_ZN4dawn6native8InstanceC1EPK22WGPUInstanceDescriptor",
       reinterpret_cast<void**>(&api.NativeInstanceConstruct)},
      {"_ZN4dawn6native8InstanceD1Ev", reinterpret_cast<void**>(&api.NativeInstanceDestruct)},
      {"_ZNK4dawn6native8Instance17EnumerateAdaptersEPK25WGPURequestAdapterOptions",
       reinterpret_cast<void**>(&api.NativeEnumerateAdapters)},
      {"_ZNK4dawn6native7Adapter3GetEv", reinterpret_cast<void**>(&api.NativeAdapterGet)},
      {"_ZN4dawn6native7AdapterD1Ev", reinterpret_cast<void**>(&api.NativeAdapterDestruct)},
      {"_ZN4dawn6native14GetFeatureInfoEN4wgpu11FeatureNameE", reinterpret_cast<void**>(&api.NativeGetFeatureInfo)},
  };
  // Rows are resolved in table order and the loop ends at the first missing one, so the message
  // names one symbol even when the library lacks several.
  for (const Entry& entry : entries) {
    *entry.slot = loader.FindFunction(handle, entry.name);
    // Refusing here turns a mismatched library into a readable message at start, instead of a call
    // through a null pointer later on. The library itself stays loaded.
    if (*entry.slot == nullptr) return fail("The graphics library " + path + " lacks " + entry.name);
  }
  // Reached only when every row was found, so a non-null api_ means that each listed function can
  // be called. The copy must come after the loop, because the slots point into the local table and
  // not into this one.
  api_ = std::make_unique<Api>(api);
  return true;
}

}  // namespace zt::wgpu
