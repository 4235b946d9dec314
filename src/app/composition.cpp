// The program's composition: the subsystems it is made of and the order they register in.
#include "app/app.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_world.h"
#include "app/launch_options.h"
#include "app/program.h"
#include "core/core.h"
#include "core/runtime.h"
#include "audio_engine/audio_engine.h"
#include "archive/archive.h"
#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/ztval.h"
#include "debugger/debugger.h"
#include "draw/draw.h"
#include "ecmascript/ecmascript.h"
#include "files/files.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "http/http.h"
#include "gfx/gfx.h"
#include "gltf/gltf.h"
#include "gfx/surfaces.h"
#include "gfx/vertex_buffers.h"
#include "gpuapi/gpuapi.h"
#include "input/input.h"
#include "hooks/hooks.h"
#include "jobs/jobs.h"
#include "window/window.h"
#include "sandbox/sandbox.h"
#include "net/net.h"
#include "objects/tilemap_targets.h"
#include "objects/objects.h"
#include "layer_effects/layer_effects.h"
#include "particles/particles.h"
#include "physics/physics.h"
#include "rooms/rooms.h"
#include "scene3d/scene3d.h"
#include "sequences/sequences.h"
#include "sprites/sprites.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "extensions/extension_records.h"
#include "sandbox/file_sandbox.h"
#include "window/runtime_framework.h"
#include "system_builtins/system_builtins.h"
#include "timing/timing.h"
#include "extensions/extensions.h"
#include "timing/time_sources.h"
#include "window/window_queries.h"
#include "audio_script/audio_script.h"
#include "maths3d/maths3d.h"
#include "stdlib/json.h"
#include "stdlib/stdlib.h"
#include "uilayer/uilayer.h"
#include "video/video.h"

namespace zt {
namespace {

// A registration step that is not a table of builtins (enum groups, archive readers, hooks) is a family
// with a set-up and no rows, so that one walker runs every step.
constexpr BuiltinFamily Run(const char* name, void (*routine)()) {
  return BuiltinFamily{name, FunctionLanguage::Script, routine, {}};
}

constexpr BuiltinFamily kConstants = Run("register_builtin_constants", register_builtin_constants);
constexpr BuiltinFamily kObjectSystem = Run("InitObjectSystem", InitObjectSystem);
// Each subsystem above rooms hangs what it needs on the room and the frame at one set-up of its own.
constexpr BuiltinFamily kSequencesSetUp = Run("SetUpSequences", SetUpSequences);
constexpr BuiltinFamily kParticlesSetUp = Run("SetUpParticles", SetUpParticles);
constexpr BuiltinFamily kUILayersSetUp = Run("SetUpUILayers", SetUpUILayers);
constexpr BuiltinFamily kEffectsSetUp = Run("SetUpEffects", SetUpEffects);
constexpr BuiltinFamily kPhysicsSetUp = Run("SetUpPhysics", SetUpPhysics);
constexpr BuiltinFamily kTextureChunks = Run("RegisterTextureChunks", RegisterTextureChunks);
constexpr BuiltinFamily kCoreEnumGroups = Run("RegisterCoreEnumGroups", RegisterCoreEnumGroups);
constexpr BuiltinFamily kPathEnumGroup = Run("RegisterPathEnumGroup", RegisterPathEnumGroup);
constexpr BuiltinFamily kParticleEnumGroups = Run("RegisterParticleEnumGroups", RegisterParticleEnumGroups);
constexpr BuiltinFamily kSequenceEnumGroups = Run("RegisterSequenceEnumGroups", RegisterSequenceEnumGroups);
constexpr BuiltinFamily kSpriteSpeedEnumGroup = Run("RegisterSpriteSpeedEnumGroup", RegisterSpriteSpeedEnumGroup);
constexpr BuiltinFamily kDebuggerLink = Run("AttachDebuggerLink", AttachDebuggerLink);
// The camera manager's view observer, room drawing and the texture-group map of tilesets (the fallback
// texture's hook is the texture chunks' own).
constexpr BuiltinFamily kCameraModule = Run("InitCameraModule", SetUpCameraModule);
constexpr BuiltinFamily kTextModule = Run("InitTextResourceModule", InitTextResourceModule);
constexpr BuiltinFamily kFrameLoopFlag = Run("SetFrameLoopActive", SetFrameLoopActiveFromLaunchFlags);
constexpr BuiltinFamily kCollisionModule = Run("InitCollisionModule", SetUpCollisionModule);
constexpr BuiltinFamily kObjectReaders = Run("RegisterObjectArchiveReaders", RegisterObjectArchiveReaders);
constexpr BuiltinFamily kObjectHostHooks = Run("InstallObjectHostHooks", InstallObjectHostHooks);
constexpr BuiltinFamily kInstanceCalls = Run("InstallInstanceCalls", InstallInstanceCalls);
constexpr BuiltinFamily kFontGroupAssets = Run("InstallFontGroupAssets", InstallFontGroupAssets);

// Surfaces push targets through the camera manager and draw through the 2D emitters.
constexpr BuiltinFamily kSurfaceCameraHooks = Run("InstallSurfaceCameraHooks", InstallSurfaceCameraHooks);
constexpr BuiltinFamily kSurfaceEmitters = Run("InstallSurfaceEmitters", InstallSurfaceEmitters);

// Set up before the registration steps: the framework's start hooks, the input state's handlers and
// services, and the archive's own readers.
constexpr RegistrationStep kModuleSetUp[] = {
    RegisterRuntimeFramework,
    StartInput,
    RegisterArchiveBuiltins,
};

// The families of each step, in order.
using Families = std::span<const BuiltinFamily* const>;
constexpr const BuiltinFamily* kWadWriteAudioStep[] = {&kWadWriteAudioFamily};
constexpr const BuiltinFamily* kAudioStep[] = {&kAudioFamily, &kAudioStructFamily};
constexpr const BuiltinFamily* kBackgroundResourceStep[] = {&kBackgroundResourceFamily, &kBackgroundWriterFamily};
constexpr const BuiltinFamily* kWadWriteExtensionStep[] = {&kWadWriteExtensionFamily};
constexpr const BuiltinFamily* kFlexPanelStep[] = {&kFlexPanelFamily};
constexpr const BuiltinFamily* kFontResourceStep[] = {&kFontResourceFamily};
constexpr const BuiltinFamily* kFontModuleStep[] = {&kFontModuleFamily};
constexpr const BuiltinFamily* kFontBuiltinsStep[] = {&kFontGroupAssets, &kFontBuiltinsFamily};
constexpr const BuiltinFamily* kTextBuiltinsStep[] = {&kTextBuiltinsFamily, &kLayerTextFamily};
constexpr const BuiltinFamily* kBenchmarkSuiteStep[] = {&kBenchmarkSuiteFamily, &kBenchmarkStateFamily};
constexpr const BuiltinFamily* kConstantsStep[] = {&kConstants};
// The 3D scene layer's four enums come first; then the nine maths classes in their fixed order; then the
// material class, the mesh class, the scene node class, the six component classes, the scene class (its
// accessors, the glTF importer's loadGltf, its methods) and the animation class.
constexpr const BuiltinFamily* kZT3DStep[] = {
    &kScene3DEnumsFamily,
    &kZT3DVec2Family,           &kZT3DVec3Family,    &kZT3DEulerFamily,   &kZT3DVec4Family,   &kZT3DQuaternionFamily,
    &kZT3DDualQuaternionFamily, &kZT3DMatrix2Family, &kZT3DMatrix3Family, &kZT3DMatrix4Family,
    &kMaterialClassFamily,      &kMeshClassFamily,   &kSceneNodeClassFamily,
    &kAnimationComponentFamily, &kMeshComponentFamily, &kSkinnedMeshComponentFamily,
    &kLightComponentFamily,     &kEnvironmentVolumeComponentFamily, &kCameraComponentFamily,
    &kSceneClassFamily,         &kSceneLoadGltfFamily, &kSceneClassMethodsFamily, &kRendererClassFamily,
    &kAnimationClassFamily,     &kShaderObjectFamily,
    &kTextureObjectFamily};
constexpr const BuiltinFamily* kParticleSystemResourceStep[] = {&kParticleSystemResourceFamily,
                                                                &kParticleSystemWriterFamily};
constexpr const BuiltinFamily* kPathResourceStep[] = {&kPathResourceFamily, &kPathWriterFamily};
constexpr const BuiltinFamily* kPathStep[] = {&kPathFamily};
// With the room module's readers and hooks, and the writer of the options chunk it reads.
constexpr const BuiltinFamily* kRoomResourceStep[] = {&kRoomResourceFamily, &kWadWriteOptionsFamily};
constexpr const BuiltinFamily* kShaderResourceStep[] = {&kShaderResourceFamily, &kShaderWriterFamily};
constexpr const BuiltinFamily* kSpriteResourceStep[] = {&kSpriteResourceFamily, &kSpriteWriterFamily};
// The sprite builtins with sprite_get_uvs and sprite_replace, which reach instances, at their places.
constexpr const BuiltinFamily* kSpriteQueryStep[] = {&kSpriteQueryFamily,          &kSpriteUVsFamily,
                                                     &kSpriteQueryAfterUVsFamily,  &kSpriteReplaceFamily,
                                                     &kSpriteQueryAfterReplaceFamily, &kInstanceSpriteFamily};
constexpr const BuiltinFamily* kSkeletonStep[] = {&kSkeletonFamily};
constexpr const BuiltinFamily* kWadWriteTagStep[] = {&kWadWriteTagFamily};
constexpr const BuiltinFamily* kWadTextureStep[] = {&kWadTextureFamily, &kTextureChunks};
// wad_write_uilayers, then the UI layers' set-up.
constexpr const BuiltinFamily* kWadWriteUILayerStep[] = {&kWadWriteUILayerFamily, &kUILayersSetUp};
constexpr const BuiltinFamily* kCoreEnumGroupsStep[] = {&kCoreEnumGroups};
constexpr const BuiltinFamily* kPathEnumGroupStep[] = {&kPathEnumGroup};
constexpr const BuiltinFamily* kParticleEnumGroupsStep[] = {&kParticleEnumGroups};
constexpr const BuiltinFamily* kSequenceEnumGroupsStep[] = {&kSequenceEnumGroups};
constexpr const BuiltinFamily* kSpriteSpeedEnumGroupStep[] = {&kSpriteSpeedEnumGroup};
constexpr const BuiltinFamily* kAlarmStep[] = {&kAlarmFamily};
constexpr const BuiltinFamily* kOSStep[] = {&kCoreFamily, &kWeakRefFamily};
constexpr const BuiltinFamily* kDateStep[] = {&kDateFamily};
constexpr const BuiltinFamily* kJSDateStep[] = {&kJSDateFamily};
constexpr const BuiltinFamily* kJSMathStep[] = {&kJSMathFamily};
// What drawing asks of sprites, rooms and shaders: sprite values, the current view's mapping, the displayed
// part of the window and the shader table.
constexpr BuiltinFamily kSpriteDrawServices = Run("InstallSpriteDrawServices", InstallSpriteDrawServices);
constexpr BuiltinFamily kRoomDrawServices = Run("InstallRoomDrawServices", InstallRoomDrawServices);
constexpr BuiltinFamily kShaderTable = Run("InstallShaderTable", InstallShaderTable);
// The drawing rows in their order, the texture and texture-group rows among them, and input's pointer rows
// among the window rows.
constexpr const BuiltinFamily* kDisplayStep[] = {
    &kSpriteDrawServices, &kRoomDrawServices,    &kShaderTable,      &kDrawFamily,
    &kSpriteDrawFamily,   &kDrawShapesFamily,    &kVertexFormatFamily, &kVertexBufferFamily,
    &kDisplayFamily,      &kWindowFamily,        &kWindowPointerFamily, &kWindowTailFamily,
    &kCameraFamily,       &kDrawCaptureFamily,   &kShaderFamily,     &kTextureFamily,
    &kTextureGroupTexturesFamily, &kTextureLoadingFamily, &kTextureGroupFamily, &kTextureDebugFamily};
constexpr const BuiltinFamily* kDebuggerLinkStep[] = {&kDebuggerLink};
constexpr const BuiltinFamily* kDebugViewStep[] = {&kDebugViewFamily};
constexpr const BuiltinFamily* kExtensionStep[] = {&kExtensionFamily};
// The byte buffers with the graphics layer's vertex-buffer copies at their place.
constexpr const BuiltinFamily* kBufferStep[] = {&kBufferFamily, &kBufferVertexCopyFamily, &kBufferTailFamily};
constexpr const BuiltinFamily* kHashStep[] = {&kHashFamily};
// The dialog backend's hooks, then the file-system family with the HTTP layer's four request rows at their place.
constexpr const BuiltinFamily* kFileStep[] = {&kDialogFamily, &kFileSystemFamily, &kHttpRequestFamily,
                                              &kFileSystemTailFamily};
// The clock and event variables, the calling instance's motion and distance rows, the clock functions,
// then the visibility and shape tests.
constexpr const BuiltinFamily* kGameStep[] = {&kGameVariableFamily, &kGameInstanceFamily, &kGameClockFamily,
                                              &kViewFrustumFamily, &kShapeTestFamily};
constexpr const BuiltinFamily* kInstanceStep[] = {&kInstanceFamily};
constexpr const BuiltinFamily* kNetworkStep[] = {&kNetworkFamily};
// The keyboard, mouse, gamepad, device, gesture and input-recording variables and builtins.
constexpr const BuiltinFamily* kInputStep[] = {&kInputFamily};
constexpr const BuiltinFamily* kMathStep[] = {&kMathFamily};
constexpr const BuiltinFamily* kMatrixStep[] = {&kRenderMatrixFamily, &kMatrixFamily};
constexpr const BuiltinFamily* kArrayStep[] = {&kArrayFamily};
constexpr const BuiltinFamily* kStringStep[] = {&kStringFamily};
constexpr const BuiltinFamily* kTypeStep[] = {&kTypeFamily};
constexpr const BuiltinFamily* kJSONStep[] = {&kJSONFamily};
// The secured map rows follow the map family's.
constexpr const BuiltinFamily* kDSStep[] = {&kDSFamily,         &kDSListFamily, &kDSMapFamily, &kSecureMapFamily,
                                            &kDSPriorityFamily, &kDSGridFamily};
// The VM-facing family with the rows the system builtins and the archive own in their listed places.
constexpr const BuiltinFamily* kVMStep[] = {
    &kVMEnumFamily,       &kRuntimeVariablesFamily, &kVMVariablesFamily, &kVMFunctionsFamily,
    &kAssetFamily,        &kVMStaticsFamily,        &kExternalFamily,    &kGifFamily,
    &kBrowserInputFamily, &kAssetTagFamily,         &kVMCollectorFamily, &kFrameLoopFlag,
};
// Objects and instances: their state, prototypes, builtins, OBJT records and the VM host hooks.
constexpr const BuiltinFamily* kObjectStep[] = {
    &kObjectSystem,            &kObjectResourceFamily, &kEventFamily,     &kInstancePrototypeFamily,
    &kInstanceVariablesFamily, &kObjectReaders,        &kObjectHostHooks, &kInstanceCalls,
};
constexpr const BuiltinFamily* kCollisionStep[] = {&kCollisionModule};
constexpr const BuiltinFamily* kMotionStep[] = {&kMotionFamily};
// The room module's script surface, in its fixed order: the room family (enum objects, room variables, room
// builtins), then the layer, layer background, tilemap with tileset and tile, and layer sprite families, and
// last texturegroup_get_tilesets. A family joins at its place once built.
constexpr const BuiltinFamily* kRoomStep[] = {&kRoomFamily, &kLayerFamily, &kTilemapFamily, &kLayerSpriteFamily};
// The sequence writers' step: the writer builtins, then the sequences' set-up (the sequence and curve chunks
// among what it hangs on the room and the frame).
constexpr const BuiltinFamily* kWadWriteSequenceStep[] = {&kWadWriteSequenceFamily, &kSequencesSetUp};
// The sequence builtins with the layer sequence builtins at their place among them, then the sequence and
// curve prototypes with their members.
constexpr const BuiltinFamily* kSequenceStep[] = {&kSequenceBuiltinsFamily, &kLayerSequenceFamily,
                                                  &kSequenceLateBuiltinsFamily, &kSequencePrototypesFamily};
constexpr const BuiltinFamily* kParticleStep[] = {
    &kLegacyEffectBuiltinsFamily,    &kParticlesSetUp,
    &kParticleSystemBuiltinsFamily,  &kParticleTypeBuiltinsFamily,
    &kParticleEmitterBuiltinsFamily, &kParticleAssetBuiltinsFamily,
    &kLayerParticleBuiltinsFamily};
// Filter and layer effects: the archive writer with the definition chunk, the set-up (the rooms' layer-effect
// slot, the layer component, the build after loading), and the fx builtins.
constexpr const BuiltinFamily* kWadWriteEffectStep[] = {&kWadWriteEffectFamily};
constexpr const BuiltinFamily* kEffectsModuleStep[] = {&kEffectsSetUp};
constexpr const BuiltinFamily* kFxStep[] = {&kFxBuiltinsFamily};
// The five physics enums, the set-up, then the physics builtins in their fixed order, then the phy_ variables.
constexpr const BuiltinFamily* kPhysicsStep[] = {
    &kPhysicsEnumGroupsFamily,    &kPhysicsSetUp,               &kPhysicsFixtureBuiltinsFamily,
    &kPhysicsWorldBuiltinsFamily, &kPhysicsDebugDrawRowsFamily, &kPhysicsBodyBuiltinsFamily,
    &kPhysicsFixtureDeleteFamily, &kPhysicsJointRowsFamily,     &kPhysicsParticleRowsFamily,
    &kPhysicsQueryBuiltinsFamily, &kPhysicsVariablesFamily};
constexpr const BuiltinFamily* kCameraModuleStep[] = {&kCameraModule};
constexpr const BuiltinFamily* kTextModuleStep[] = {&kTextModule};
constexpr const BuiltinFamily* kViewStep[] = {&kViewFamily};
constexpr const BuiltinFamily* kSurfaceStep[] = {&kSurfaceCameraHooks, &kSurfaceEmitters, &kSurfaceFamily};
constexpr const BuiltinFamily* kGPUStateStep[] = {&kGPUStateFamily};
constexpr const BuiltinFamily* kComputeStep[] = {&kComputeFamily};
constexpr const BuiltinFamily* kGPUClassesStep[] = {&kGPUFamily};
constexpr const BuiltinFamily* kVideoStep[] = {&kVideoFamily};
constexpr const BuiltinFamily* kJSMapStep[] = {&kJSMapFamily};
constexpr const BuiltinFamily* kJSArrayBufferStep[] = {&kJSArrayBufferFamily};
constexpr const BuiltinFamily* kJSAtomicsStep[] = {&kJSAtomicsFamily};
constexpr const BuiltinFamily* kJSDataViewStep[] = {&kJSDataViewFamily};
constexpr const BuiltinFamily* kJSSharedArrayBufferStep[] = {&kJSSharedArrayBufferFamily};
constexpr const BuiltinFamily* kJSTypedArrayStep[] = {&kJSTypedArrayPrototypeFamily, &kJSTypedArrayFamily};
constexpr const BuiltinFamily* kJSPromiseStep[] = {&kJSPromiseFamily};
constexpr const BuiltinFamily* kJSSetStep[] = {&kJSSetFamily};
constexpr const BuiltinFamily* kJSWeakMapStep[] = {&kJSWeakMapFamily};
constexpr const BuiltinFamily* kJSWeakRefStep[] = {&kJSWeakRefFamily};
constexpr const BuiltinFamily* kJSWeakSetStep[] = {&kJSWeakSetFamily};
constexpr const BuiltinFamily* kJSJSONStep[] = {&kJSJSONFamily};
constexpr const BuiltinFamily* kJSProxyStep[] = {&kJSProxyFamily};
constexpr const BuiltinFamily* kJSReflectStep[] = {&kJSReflectFamily};
constexpr BuiltinFamily kAlertMessageBox = Run("ConnectAlertToMessageBox", ConnectAlertToMessageBox);
constexpr const BuiltinFamily* kWebAPIObjectsStep[] = {&kWebAPIFamily, &kAlertMessageBox};

// The registration order, one step per family group, each family owned by its subsystem.
struct RegistrationRow {
  const char* name;
  Families families;
};
constexpr RegistrationRow kRegistrationOrder[] = {
    {"RegisterWadWriteAudioBuiltins", kWadWriteAudioStep},
    {"RegisterBackgroundResourceClass", kBackgroundResourceStep},
    {"RegisterWadWriteExtensionBuiltins", kWadWriteExtensionStep},
    {"RegisterWadWriteEffectBuiltins", kWadWriteEffectStep},
    {"RegisterFontResourceClass", kFontResourceStep},
    {"RegisterBenchmarkSuiteClass", kBenchmarkSuiteStep},
    {"register_builtin_constants", kConstantsStep},
    {"RegisterZT3DClasses", kZT3DStep},
    {"RegisterParticleSystemResourceClass", kParticleSystemResourceStep},
    {"RegisterPathResourceClass", kPathResourceStep},
    {"RegisterRoomResourceClass", kRoomResourceStep},
    {"RegisterWadWriteSequenceBuiltins", kWadWriteSequenceStep},
    {"RegisterShaderResourceClass", kShaderResourceStep},
    {"RegisterSpriteResourceClass", kSpriteResourceStep},
    {"RegisterWadWriteTagBuiltins", kWadWriteTagStep},
    {"RegisterWadTextureBuiltins", kWadTextureStep},
    {"RegisterWadWriteUILayerBuiltins", kWadWriteUILayerStep},
    {"InitCollisionModule", kCollisionStep},
    {"InitEffectsModule", kEffectsModuleStep},
    {"InitJSArrayBuffer", kJSArrayBufferStep},
    {"InitJSAtomics", kJSAtomicsStep},
    {"InitJSDataView", kJSDataViewStep},
    {"InitJSDate", kJSDateStep},
    {"InitJSJSON", kJSJSONStep},
    {"InitJSMap", kJSMapStep},
    {"InitJSMath", kJSMathStep},
    {"InitJSPromise", kJSPromiseStep},
    {"InitJSProxy", kJSProxyStep},
    {"InitJSReflect", kJSReflectStep},
    {"InitJSSet", kJSSetStep},
    {"InitJSSharedArrayBuffer", kJSSharedArrayBufferStep},
    {"InitJSTypedArray", kJSTypedArrayStep},
    {"InitJSWeakMap", kJSWeakMapStep},
    {"InitJSWeakRef", kJSWeakRefStep},
    {"InitJSWeakSet", kJSWeakSetStep},
    {"InitFontModule", kFontModuleStep},
    {"RegisterCoreEnumGroups", kCoreEnumGroupsStep},
    {"InitWebAPIObjects", kWebAPIObjectsStep},
    {"RegisterPathEnumGroup", kPathEnumGroupStep},
    {"RegisterParticleEnumGroups", kParticleEnumGroupsStep},
    {"RegisterPhysicsBuiltins", kPhysicsStep},
    {"InitCameraModule", kCameraModuleStep},
    {"RegisterSequenceEnumGroups", kSequenceEnumGroupsStep},
    {"RegisterSpriteSpeedEnumGroup", kSpriteSpeedEnumGroupStep},
    {"InitTextResourceModule", kTextModuleStep},
    {"RegisterAlarmBuiltins", kAlarmStep},
    {"RegisterArrayBuiltins", kArrayStep},
    {"RegisterAudioBuiltins", kAudioStep},
    {"RegisterBufferBuiltins", kBufferStep},
    {"RegisterMotionBuiltins", kMotionStep},
    {"RegisterComputeClasses", kComputeStep},
    {"RegisterOSBuiltins", kOSStep},
    {"RegisterTypeBuiltins", kTypeStep},
    {"RegisterDateBuiltins", kDateStep},
    {"InitIDEDebuggerLink", kDebuggerLinkStep},
    {"RegisterDisplayBuiltins", kDisplayStep},
    {"RegisterDSBuiltins", kDSStep},
    {"RegisterFxBuiltins", kFxStep},
    {"RegisterHashBuiltins", kHashStep},
    {"RegisterExtensionBuiltins", kExtensionStep},
    {"RegisterFileBuiltins", kFileStep},
    {"RegisterFlexPanelBuiltins", kFlexPanelStep},
    {"RegisterFontBuiltins", kFontBuiltinsStep},
    {"RegisterGameBuiltins", kGameStep},
    {"RegisterGPUStateBuiltins", kGPUStateStep},
    {"RegisterDebugViewBuiltins", kDebugViewStep},
    {"RegisterInstanceBuiltins", kInstanceStep},
    {"RegisterInputBuiltins", kInputStep},
    {"RegisterJSONBuiltins", kJSONStep},
    {"RegisterMathBuiltins", kMathStep},
    {"RegisterMatrixBuiltins", kMatrixStep},
    {"RegisterVMBuiltins", kVMStep},
    {"RegisterNetworkBuiltins", kNetworkStep},
    {"RegisterObjectBuiltins", kObjectStep},
    {"RegisterParticleBuiltins", kParticleStep},
    {"RegisterPathBuiltins", kPathStep},
    {"RegisterRoomBuiltins", kRoomStep},
    {"RegisterSequenceBuiltins", kSequenceStep},
    {"RegisterSkeletonBuiltins", kSkeletonStep},
    {"RegisterSpriteBuiltins", kSpriteQueryStep},
    {"RegisterStringBuiltins", kStringStep},
    {"RegisterSurfaceBuiltins", kSurfaceStep},
    {"RegisterTextBuiltins", kTextBuiltinsStep},
    {"RegisterVideoBuiltins", kVideoStep},
    {"RegisterViewBuiltins", kViewStep},
    {"RegisterGPUClasses", kGPUClassesStep},
};
static_assert(std::size(kRegistrationOrder) == 86);

// Each subsystem's world, made in layer order (the order of WorldSlot) when the runtime starts, so that
// they are destroyed in the reverse order when it ends. The list is generated from the subsystems' WORLD.
using WorldMaker = void (*)();
constexpr WorldMaker kWorldMakers[] = {
#define ZT_WORLD_MAKER(slot, maker) maker,
    ZT_WORLDS(ZT_WORLD_MAKER)
#undef ZT_WORLD_MAKER
};

}  // namespace

void MakeWorlds() {
  for (const WorldMaker make : kWorldMakers) make();
  const Runtime& runtime = GetRuntime();
  for (size_t i = 1; i < runtime.world_count(); ++i) ZT_ASSERT(runtime.made_world(i - 1) < runtime.made_world(i));
}

void RegisterAllBuiltins(std::span<const RegistrationStep> extra_steps) {
  for (const RegistrationStep registration : kModuleSetUp) registration();
  for (const RegistrationRow& row : kRegistrationOrder) {
    if (row.families.empty()) continue;
    GetAppWorld().steps_run.push_back(row.name);
    for (const BuiltinFamily* family : row.families) RegisterBuiltinFamily(*family);
  }
  for (const RegistrationStep registration : extra_steps) registration();
}

int RunTessalune(int argc, char** argv, std::span<const RegistrationStep> extra_steps) {
  RuntimeScope runtime;
  MakeWorlds();
  GetAppWorld().extra_steps = extra_steps;
  return ProgramMain(argc, argv);
}

std::vector<RegistrationStepInfo> RegistrationOrder() {
  std::vector<RegistrationStepInfo> order;
  for (const RegistrationRow& row : kRegistrationOrder) order.push_back({row.name, !row.families.empty(), row.families});
  return order;
}

std::span<const char* const> RegistrationStepsRun() { return GetAppWorld().steps_run; }

}  // namespace zt

