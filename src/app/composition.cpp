// The program's composition: the subsystems it is made of, the order they register in and the start-up,
// frame and shutdown steps they fill in.
#include "app/app.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_world.h"
#include "app/launch_options.h"
#include "app/program.h"
#include "core/core.h"
#include "core/runtime.h"
#include "audio/audio.h"
#include "archive/archive.h"
#include "archive/resource.h"
#include "archive/shader_resource.h"
#include "archive/wad_loader.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/type_tags.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "draw/texture_access.h"
#include "ecmascript/ecmascript.h"
#include "files/buffer.h"
#include "files/files.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "gfx/gfx.h"
#include "gfx/shader_program.h"
#include "gfx/surfaces.h"
#include "gfx/vertex_buffers.h"
#include "gfx/video.h"
#include "input/input.h"
#include "objects/collision_services.h"
#include "objects/instance.h"
#include "objects/objects.h"
#include "rooms/rooms.h"
#include "sequences/sequences.h"
#include "sprites/sprites.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "shell/extensions.h"
#include "shell/file_sandbox.h"
#include "shell/runtime_framework.h"
#include "shell/shell.h"
#include "shell/time_sources.h"
#include "shell/window_queries.h"
#include "sound/sound.h"
#include "stdlib/json.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

// A registration step that is not a table of builtins (enum groups, archive readers, hooks) is a family
// with a set-up and no rows, so that one walker runs every step.
constexpr BuiltinFamily Run(const char* name, void (*routine)()) {
  return BuiltinFamily{name, FunctionLanguage::Script, routine, {}};
}

constexpr BuiltinFamily kConstants = Run("register_builtin_constants", register_builtin_constants);
constexpr BuiltinFamily kObjectSystem = Run("InitObjectSystem", InitObjectSystem);
constexpr BuiltinFamily kTextureChunks = Run("RegisterTextureChunks", RegisterTextureChunks);
constexpr BuiltinFamily kCoreEnumGroups = Run("RegisterCoreEnumGroups", RegisterCoreEnumGroups);
constexpr BuiltinFamily kPathEnumGroup = Run("RegisterPathEnumGroup", RegisterPathEnumGroup);
constexpr BuiltinFamily kParticleEnumGroups = Run("RegisterParticleEnumGroups", RegisterParticleEnumGroups);
constexpr BuiltinFamily kSequenceEnumGroups = Run("RegisterSequenceEnumGroups", RegisterSequenceEnumGroups);
constexpr BuiltinFamily kSpriteSpeedEnumGroup = Run("RegisterSpriteSpeedEnumGroup", RegisterSpriteSpeedEnumGroup);
constexpr BuiltinFamily kDebuggerLink = Run("AttachDebuggerLink", AttachDebuggerLink);
// The camera manager's view observer and room drawing; the tileset asset type and the fallback texture are
// not built yet.
constexpr BuiltinFamily kCameraModule = Run("InitCameraModule", SetUpCameraModule);
// game_end and game_restart are applied by a frame loop when the launch flags run one.
constexpr BuiltinFamily kFrameLoopFlag = Run("SetFrameLoopActive", [] { SetFrameLoopActive(IsGameLoopActive()); });
constexpr BuiltinFamily kCollisionModule = Run("InitCollisionModule", SetUpCollisionModule);
constexpr BuiltinFamily kObjectReaders = Run("RegisterObjectArchiveReaders", RegisterObjectArchiveReaders);
// With the standard library's test for run-time instances (instanceof).
constexpr BuiltinFamily kObjectHostHooks = Run("InstallObjectHostHooks", [] {
  InstallObjectHostHooks();
  SetInstanceTest([](QXObjectBase* object) { return ValueAsCInstance(MakeObjectValue(object)) != nullptr; });
  // sprite_get_uvs with a negative frame reads the calling instance's image_index.
  GetSpriteInstanceHooks().image_index = [](QXObjectBase* object) -> std::optional<float> {
    CInstance* instance = ValueAsCInstance(MakeObjectValue(object));
    if (instance == nullptr) return std::nullopt;
    return instance->GetSpriteComponent()->PeekImageIndex();
  };
  // The skeleton builtins reach the calling instance's skeleton instance and image_index.
  SkeletonHooks& skeletons = GetSkeletonHooks();
  skeletons.skeleton_of = [](QXObjectBase* object, bool* is_instance) -> CSkeletonInstance* {
    CInstance* instance = ValueAsCInstance(MakeObjectValue(object));
    *is_instance = instance != nullptr;
    return instance ? instance->GetSpriteComponent()->GetSkeleton() : nullptr;
  };
  skeletons.set_image_index = [](QXObjectBase* object, float value) {
    if (CInstance* instance = ValueAsCInstance(MakeObjectValue(object))) instance->GetSpriteComponent()->SetImageIndex(value);
  };
  skeletons.pose_of = [](QXObjectBase* object, SkeletonOwnerPose* out) {
    CInstance* instance = object ? ValueAsCInstance(MakeObjectValue(object)) : nullptr;
    if (instance == nullptr) return false;
    InstanceSpriteState* sprite = instance->GetSpriteComponent();
    *out = {sprite->GetSprite(), sprite->GetSkeleton(), sprite->PeekImageIndex(), instance->x(), instance->y(),
            instance->image_xscale(), instance->image_yscale(), instance->image_angle()};
    return true;
  };
  // Animation-update (other 58) and animation-event (other 59) handlers of the skeleton's owner.
  skeletons.animation_update = [](ZTInstance* owner) { static_cast<CInstance*>(owner)->PerformEvent(7, 58, nullptr); };
  skeletons.animation_event = [](ZTInstance* owner) { static_cast<CInstance*>(owner)->PerformEvent(7, 59, nullptr); };
  skeletons.image_speed = [](ZTInstance* owner) -> double {
    // Skeleton instances are only ever owned by run-time instances.
    return owner ? static_cast<CInstance*>(owner)->GetSpriteComponent()->GetImageSpeed() : 0.0;
  };
});
// What sprite fonts read of sprites: the sprite table answers; drawing frames waits for sprite drawing.
constexpr BuiltinFamily kSpriteFontHooks = Run("InstallSpriteFontHooks", [] {
  SpriteFontHooks hooks;
  hooks.describe = [](int32_t index) -> std::optional<SpriteFontSource> {
    const CSpriteZT* sprite = FindSprite(index);
    if (sprite == nullptr) return std::nullopt;
    SpriteFontSource source;
    source.name = sprite->name();
    source.index = index;
    source.type = sprite->spriteType;
    source.width = sprite->width;
    source.height = sprite->height;
    source.frame_count = sprite->frameCount;
    source.x_origin = sprite->xOrig;
    source.y_origin = sprite->yOrig;
    source.has_page_frames = sprite->frameCount > 0 && !sprite->frames.empty();
    for (const uint8_t* entry : sprite->frames) {
      SpriteFontFrame frame;
      if (entry != nullptr) {
        const DrawPageEntry page = ReadDrawPageEntry(entry);
        frame.x_offset = page.x_offset;
        frame.crop_width = page.crop_width;
      }
      frame.bounds_right = static_cast<float>(sprite->width);
      source.frames.push_back(frame);
    }
    return source;
  };
  hooks.to_ref = SpriteIndexToRef;
  hooks.draw_ext = [](int32_t index, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                      uint32_t colour, float alpha) {
    if (CSpriteZT* sprite = FindSprite(index)) {
      sprite->DrawExt(static_cast<float>(frame), x, y, xscale, yscale, angle, colour, alpha);
    }
  };
  // The text code gives corners clockwise; the sprite takes the bottom row left to right.
  hooks.draw_general = [](int32_t index, int32_t frame, float left, float top, float width, float height, float x,
                          float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha) {
    if (CSpriteZT* sprite = FindSprite(index)) {
      sprite->DrawGeneral(static_cast<float>(frame), left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c4,
                          c3, alpha);
    }
  };
  SetSpriteFontHooks(hooks);
});
// How JSON names resources, and where secured maps are saved (the buffer table answers later).
constexpr BuiltinFamily kJSONHostHooks = Run("InstallJSONHostHooks", [] {
  JsonResourceHooks resources;
  resources.reference_text = [](ztval value) -> std::optional<std::string> {
    const ZTResource* resource = ValueToResource(value);
    if (!resource) return std::nullopt;
    return std::string("@ref ") + GetTypeTagRecord(resource->type_tag()).name + "(" + resource->name() + ")";
  };
  resources.resolve_reference = [](std::string_view tag, std::string_view global) {
    ZTResource* resource = LookupResourceGlobal(global);
    if (!resource || tag != GetTypeTagRecord(resource->type_tag()).name) return MakeInt32Value(-1);
    return MakeObjectValue(resource->GetScriptWrapper());
  };
  SetJsonResourceHooks(resources);
  SecureMapHooks secure;
  secure.save_path = [](std::string_view name) { return LoadSave::MakeSavePath(name); };
  secure.buffer_size = [](int32_t id) -> int64_t {
    const IBuffer* buffer = GetBuffer(id);
    return buffer != nullptr ? int64_t{buffer->size} : -1;
  };
  secure.buffer_read = [](int32_t id, void* out, int64_t count) -> int64_t {
    IBuffer* buffer = GetBuffer(id);
    if (buffer == nullptr || count <= 0) return 0;
    return buffer->ReadBlock(out, 1, static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
  };
  secure.buffer_write_text = [](int32_t id, std::string_view text) -> int32_t {
    IBuffer* buffer = GetBuffer(id);
    if (buffer == nullptr) RaiseErrorFormat("Illegal Buffer Index %d", id);
    BufferValue value;
    value.type = kBufferText;
    value.length = static_cast<int32_t>(text.size());
    value.text = text.data();
    return buffer->Write(value);
  };
  SetSecureMapHooks(secure);
  InstallVertexBufferLookups();
});

// Surfaces draw through the 2D emitters and push targets through the camera manager.
constexpr BuiltinFamily kSurfaceHooks = Run("InstallSurfaceHooks", [] {
  InstallSurfaceCameraHooks();
  SurfaceEmitters& emitters = GetSurfaceEmitters();
  emitters.draw_texture_ext = [](int32_t texture, float xorig, float yorig, float x, float y, float xscale,
                                 float yscale, float angle, uint32_t colour, float alpha) {
    const std::optional<DrawTexture> slot = AcquireDrawTexture(texture);
    return slot.has_value() && DrawTextureExt(&*slot, xorig, yorig, x, y, xscale, yscale, angle, colour, alpha);
  };
  emitters.draw_texture_general = [](int32_t texture, float left, float top, float width, float height, float x,
                                     float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                     uint32_t c3, uint32_t c4, float alpha) {
    return DrawTextureGeneral(texture, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
  };
  emitters.draw_texture_tiled = DrawTextureTiled;
});

// Set up before the registration steps: the framework's start hooks, the room side of the pointer
// services, the input state's handlers and services, and the archive's own readers.
constexpr RegistrationStep kModuleSetUp[] = {
    RegisterRuntimeFramework,
    InstallRoomPointerServices,
    StartInput,
    RegisterArchiveBuiltins,
};

// The families of each step, in order; a step whose subsystem is not built yet has none.
using Families = std::span<const BuiltinFamily* const>;
constexpr const BuiltinFamily* kWadWriteAudioStep[] = {&kWadWriteAudioFamily};
constexpr const BuiltinFamily* kAudioStep[] = {&kAudioFamily, &kAudioStructFamily};
constexpr const BuiltinFamily* kBackgroundResourceStep[] = {&kBackgroundResourceFamily, &kBackgroundWriterFamily};
constexpr const BuiltinFamily* kWadWriteExtensionStep[] = {&kWadWriteExtensionFamily};
constexpr const BuiltinFamily* kFontResourceStep[] = {&kFontResourceFamily};
constexpr const BuiltinFamily* kFontModuleStep[] = {&kFontModuleFamily};
constexpr const BuiltinFamily* kFontBuiltinsStep[] = {&kSpriteFontHooks, &kFontBuiltinsFamily};
constexpr const BuiltinFamily* kTextBuiltinsStep[] = {&kTextBuiltinsFamily, &kLayerTextFamily};
constexpr const BuiltinFamily* kBenchmarkSuiteStep[] = {&kBenchmarkSuiteFamily, &kBenchmarkStateFamily};
constexpr const BuiltinFamily* kConstantsStep[] = {&kConstants};
constexpr const BuiltinFamily* kParticleSystemResourceStep[] = {&kParticleSystemResourceFamily};
constexpr const BuiltinFamily* kPathResourceStep[] = {&kPathResourceFamily, &kPathWriterFamily};
constexpr const BuiltinFamily* kPathStep[] = {&kPathFamily};
// With the room module's readers and hooks.
constexpr const BuiltinFamily* kRoomResourceStep[] = {&kRoomResourceFamily};
constexpr const BuiltinFamily* kShaderResourceStep[] = {&kShaderResourceFamily, &kShaderWriterFamily};
constexpr const BuiltinFamily* kSpriteResourceStep[] = {&kSpriteResourceFamily, &kSpriteWriterFamily};
constexpr const BuiltinFamily* kSpriteQueryStep[] = {&kSpriteQueryFamily, &kInstanceSpriteFamily};
constexpr const BuiltinFamily* kSkeletonStep[] = {&kSkeletonFamily};
constexpr const BuiltinFamily* kWadWriteTagStep[] = {&kWadWriteTagFamily};
constexpr const BuiltinFamily* kWadTextureStep[] = {&kWadTextureFamily, &kTextureChunks};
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
// The shader table as the shader builtins see it: the archive's shader resources and the programs the
// graphics world keeps for them by index.
CShaderZT* ShaderAt(int32_t index) {
  return index < 0 ? nullptr : static_cast<CShaderZT*>(CShaderZT::Table().Get(static_cast<uint32_t>(index)));
}

void InstallShaderTable() {
  ShaderTableHooks& shaders = GetDrawServices().shaders;
  shaders.exists = [](int32_t index) { return ShaderAt(index) != nullptr; };
  shaders.program = [](int32_t index) { return ShaderAt(index) != nullptr ? ShaderProgramFromIndex(index) : nullptr; };
  shaders.name = [](int32_t index) {
    const CShaderZT* shader = ShaderAt(index);
    return shader != nullptr ? shader->name() : std::string();
  };
  shaders.index_of_object = [](ztval object) {
    const CShaderZT* shader = ValueToResourceOf<CShaderZT>(object);
    return shader != nullptr ? shader->index() : -1;
  };
  shaders.asset_value = [](int32_t index) {
    const CShaderZT* shader = ShaderAt(index);
    return shader != nullptr ? shader->reference() : MakeInt32Value(-1);
  };
}

// What drawing asks of sprites, rooms and shaders: sprite values, the current view's mapping, the displayed
// part of the window and the shader table.
constexpr BuiltinFamily kDrawServices = Run("InstallDrawServices", [] {
  InstallSpriteDrawServices();
  InstallRoomDrawServices();
  InstallShaderTable();
});
// The drawing rows in their order; the texture-group rows are not built yet.
constexpr const BuiltinFamily* kDisplayStep[] = {
    &kDrawServices,      &kDrawFamily,        &kSpriteDrawFamily, &kDrawShapesFamily,     &kVertexFormatFamily,
    &kVertexBufferFamily, &kDisplayFamily,    &kWindowFamily,     &kCameraFamily,         &kDrawCaptureFamily,
    &kShaderFamily,      &kTextureFamily,     &kTextureGroupTexturesFamily, &kTextureLoadingFamily, &kTextureGroupFamily,
    &kTextureDebugFamily};
constexpr const BuiltinFamily* kDebuggerLinkStep[] = {&kDebuggerLink};
constexpr const BuiltinFamily* kExtensionStep[] = {&kExtensionFamily};
constexpr const BuiltinFamily* kBufferStep[] = {&kBufferFamily};
constexpr const BuiltinFamily* kHashStep[] = {&kHashFamily};
// The dialog backend's hooks, then the file-system family (the url_open and HTTP request rows are not built
// yet).
constexpr const BuiltinFamily* kFileStep[] = {&kDialogFamily, &kFileSystemFamily};
// The clock and event variables, the calling instance's motion and distance rows, the clock functions,
// then the shape and visibility tests.
constexpr const BuiltinFamily* kGameStep[] = {&kShellVariableFamily, &kGameInstanceFamily, &kShellClockFamily,
                                              &kShapeTestFamily};
constexpr const BuiltinFamily* kInstanceStep[] = {&kInstanceFamily};
// The keyboard and mouse variables and builtins; the gamepad, device, gesture and recording rows are not
// built yet.
constexpr const BuiltinFamily* kInputStep[] = {&kInputFamily};
constexpr const BuiltinFamily* kMathStep[] = {&kMathFamily};
constexpr const BuiltinFamily* kMatrixStep[] = {&kMatrixFamily};
constexpr const BuiltinFamily* kArrayStep[] = {&kArrayFamily};
constexpr const BuiltinFamily* kStringStep[] = {&kStringFamily};
constexpr const BuiltinFamily* kTypeStep[] = {&kTypeFamily};
constexpr const BuiltinFamily* kJSONStep[] = {&kJSONHostHooks, &kJSONFamily};
constexpr const BuiltinFamily* kDSStep[] = {&kDSFamily, &kDSListFamily, &kDSMapFamily, &kDSPriorityFamily,
                                            &kDSGridFamily};
// The VM-facing family with the rows the shell and the archive own in their listed places.
constexpr const BuiltinFamily* kVMStep[] = {
    &kVMEnumFamily,       &kRuntimeVariablesFamily, &kVMVariablesFamily, &kVMFunctionsFamily,
    &kAssetFamily,        &kVMStaticsFamily,        &kExternalFamily,    &kGifFamily,
    &kBrowserInputFamily, &kAssetTagFamily,         &kVMCollectorFamily, &kFrameLoopFlag,
};
// Objects and instances: their state, prototypes, builtins, OBJT records and the VM host hooks.
constexpr const BuiltinFamily* kObjectStep[] = {
    &kObjectSystem,            &kObjectResourceFamily, &kEventFamily,     &kInstancePrototypeFamily,
    &kInstanceVariablesFamily, &kObjectReaders,        &kObjectHostHooks,
};
constexpr const BuiltinFamily* kCollisionStep[] = {&kCollisionModule};
constexpr const BuiltinFamily* kMotionStep[] = {&kMotionFamily};
// The room module's script surface, in its fixed order: the room family (enum objects, room variables, room
// builtins), then the layer, layer background, tilemap with tileset and tile, and layer sprite families, and
// last texturegroup_get_tilesets. A family joins at its place once built.
constexpr const BuiltinFamily* kRoomStep[] = {&kRoomFamily, &kLayerFamily, &kTilemapFamily, &kLayerSpriteFamily};
// The sequence builtins, then the sequence and curve prototypes with their members.
constexpr const BuiltinFamily* kSequenceStep[] = {&kSequenceBuiltinsFamily, &kSequencePrototypesFamily};
constexpr const BuiltinFamily* kCameraModuleStep[] = {&kCameraModule};
constexpr const BuiltinFamily* kViewStep[] = {&kViewFamily};
constexpr const BuiltinFamily* kSurfaceStep[] = {&kSurfaceHooks, &kSurfaceFamily};
constexpr const BuiltinFamily* kGPUStateStep[] = {&kGPUStateFamily};
// Video playback feeds its decoded sound to a play queue of the audio interface (no queue events); without
// audio every call answers its default and videos play silently.
constexpr BuiltinFamily kVideoAudioServices = Run("InstallVideoAudioServices", [] {
  VideoAudioServices& audio = GetVideoAudioServices();
  audio.create_play_queue = [](int32_t format, int32_t rate, int32_t channels) {
    return AudioInterface::CreatePlayQueue(format, rate, channels, 0);
  };
  audio.queue_sound = AudioInterface::QueueSound;
  audio.queued_buffer_count = AudioInterface::GetQueueLength;
  audio.play_queue = [](int32_t queue, double priority, double gain) {
    QXALPlayRequest request;
    request.sound = queue;
    request.priority = priority;
    request.gain = gain;
    return AudioInterface::PlaySound(request);
  };
  audio.is_playing = AudioInterface::IsPlaying;
  audio.stop_sound = AudioInterface::StopSound;
  audio.pause_sound = AudioInterface::PauseSound;
  audio.resume_sound = AudioInterface::ResumeSound;
  // Called only while the instance plays, so the engine is running.
  audio.set_gain = [](int32_t instance, double gain, int32_t milliseconds) {
    QXAL_AudioSetGain(instance, std::isnan(gain) ? 0.0f : static_cast<float>(gain), milliseconds);
  };
  audio.free_play_queue = AudioInterface::FreePlayQueue;
});
constexpr const BuiltinFamily* kVideoStep[] = {&kVideoAudioServices, &kVideoFamily};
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
void ConnectAlertToMessageBox() { SetAlertMessageBox(&ShowMessageBox); }
constexpr BuiltinFamily kAlertMessageBox = Run("ConnectAlertToMessageBox", ConnectAlertToMessageBox);
constexpr const BuiltinFamily* kWebAPIObjectsStep[] = {&kWebAPIFamily, &kAlertMessageBox};

// The registration order, one step per family group, each family owned by its subsystem.
struct RegistrationRow {
  const char* name;
  Families families;
};
constexpr Families kNotBuiltYet = {};
constexpr RegistrationRow kRegistrationOrder[] = {
    {"RegisterWadWriteAudioBuiltins", kWadWriteAudioStep},
    {"RegisterBackgroundResourceClass", kBackgroundResourceStep},
    {"RegisterWadWriteExtensionBuiltins", kWadWriteExtensionStep},
    {"RegisterWadWriteEffectBuiltins", kNotBuiltYet},
    {"RegisterFontResourceClass", kFontResourceStep},
    {"RegisterBenchmarkSuiteClass", kBenchmarkSuiteStep},
    {"register_builtin_constants", kConstantsStep},
    {"RegisterZT3DClasses", kNotBuiltYet},
    {"RegisterParticleSystemResourceClass", kParticleSystemResourceStep},
    {"RegisterPathResourceClass", kPathResourceStep},
    {"RegisterRoomResourceClass", kRoomResourceStep},
    {"RegisterWadWriteSequenceBuiltins", kNotBuiltYet},
    {"RegisterShaderResourceClass", kShaderResourceStep},
    {"RegisterSpriteResourceClass", kSpriteResourceStep},
    {"RegisterWadWriteTagBuiltins", kWadWriteTagStep},
    {"RegisterWadTextureBuiltins", kWadTextureStep},
    {"RegisterWadWriteUILayerBuiltins", kNotBuiltYet},
    {"InitCollisionModule", kCollisionStep},
    {"InitEffectsModule", kNotBuiltYet},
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
    {"RegisterPhysicsBuiltins", kNotBuiltYet},
    {"InitCameraModule", kCameraModuleStep},
    {"RegisterSequenceEnumGroups", kSequenceEnumGroupsStep},
    {"RegisterSpriteSpeedEnumGroup", kSpriteSpeedEnumGroupStep},
    {"InitTextResourceModule", kNotBuiltYet},
    {"RegisterAlarmBuiltins", kAlarmStep},
    {"RegisterArrayBuiltins", kArrayStep},
    {"RegisterAudioBuiltins", kAudioStep},
    {"RegisterBufferBuiltins", kBufferStep},
    {"RegisterMotionBuiltins", kMotionStep},
    {"RegisterComputeClasses", kNotBuiltYet},
    {"RegisterOSBuiltins", kOSStep},
    {"RegisterTypeBuiltins", kTypeStep},
    {"RegisterDateBuiltins", kDateStep},
    {"InitIDEDebuggerLink", kDebuggerLinkStep},
    {"RegisterDisplayBuiltins", kDisplayStep},
    {"RegisterDSBuiltins", kDSStep},
    {"RegisterFxBuiltins", kNotBuiltYet},
    {"RegisterHashBuiltins", kHashStep},
    {"RegisterExtensionBuiltins", kExtensionStep},
    {"RegisterFileBuiltins", kFileStep},
    {"RegisterFlexPanelBuiltins", kNotBuiltYet},
    {"RegisterFontBuiltins", kFontBuiltinsStep},
    {"RegisterGameBuiltins", kGameStep},
    {"RegisterGPUStateBuiltins", kGPUStateStep},
    {"RegisterDebugViewBuiltins", kNotBuiltYet},
    {"RegisterInstanceBuiltins", kInstanceStep},
    {"RegisterInputBuiltins", kInputStep},
    {"RegisterJSONBuiltins", kJSONStep},
    {"RegisterMathBuiltins", kMathStep},
    {"RegisterMatrixBuiltins", kMatrixStep},
    {"RegisterVMBuiltins", kVMStep},
    {"RegisterNetworkBuiltins", kNotBuiltYet},
    {"RegisterObjectBuiltins", kObjectStep},
    {"RegisterParticleBuiltins", kNotBuiltYet},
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
    {"RegisterGPUClasses", kNotBuiltYet},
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

void MakeWorlds() {
  for (const WorldMaker make : kWorldMakers) make();
  const Runtime& runtime = GetRuntime();
  for (size_t i = 1; i < runtime.world_count(); ++i) ZT_ASSERT(runtime.made_world(i - 1) < runtime.made_world(i));
}

void InstallProgramSteps() {
  ProgramSteps& steps = GetProgramSteps();
  GetFileHooks().command_line = GetCommandLineArguments;
  steps.init_script_vm = [](bool nogen, bool debugger) {
    InitScriptVM(nogen ? 1 : 0, debugger, 1, ECMAScriptFamilies());
  };
  steps.shutdown_script_vm = [](int32_t flag) { ShutdownScriptVM(flag != 0); };
  steps.process_deferred_instance_deletes = ProcessDeferredInstanceDeletes;
  steps.run_frame_gc = RunFrameGC;
  steps.run_cleanup_callbacks = RunCleanupCallbacks;
  steps.service_debugger = [] { ServiceDebugger(); };
  steps.report_unhandled_script_exception = [](const ZTScriptException&) { ReportUnhandledException(); };
  // The game size from the project record; a size of 0, or no record, means 640 x 480.
  steps.initial_game_size = [](int32_t* width, int32_t* height) {
    const ProjectInfo& project = GetProjectInfo();
    const bool sized = project.game_width > 0 && project.game_height > 0;
    *width = sized ? project.game_width : 640;
    *height = sized ? project.game_height : 480;
  };
  // The save area's folder is named after the project.
  steps.project_name = [] { return GetProjectInfo().name; };
  steps.load_all_wads = [](std::span<const std::string> paths) {
    std::vector<SkippedWad> skipped;
    WADLoader::LoadAll(paths, GetBundleFolder(), &skipped);
    std::vector<std::string> lines;
    for (const SkippedWad& wad : skipped) lines.push_back("'" + wad.path + "': " + wad.reason);
    return lines;
  };
  steps.load_ir_file = [](const std::string& path) { return LoadModuleFile(path); };
  steps.release_ir_module_loader = [] { RunModuleStartupFunctions(); };
  steps.advance_time_sources = AdvanceTimeSourceRoots;
  steps.time_source_step = TimeSourceStep;
}

}  // namespace

int RunTessalune(int argc, char** argv, std::span<const RegistrationStep> extra_steps) {
  RuntimeScope runtime;
  MakeWorlds();
  InstallProgramSteps();
  GetProgramSteps().register_all_builtins = [extra_steps] {
    for (const RegistrationStep registration : kModuleSetUp) registration();
    for (const RegistrationRow& row : kRegistrationOrder) {
      if (row.families.empty()) continue;
      GetAppWorld().steps_run.push_back(row.name);
      for (const BuiltinFamily* family : row.families) RegisterBuiltinFamily(*family);
    }
    for (const RegistrationStep registration : extra_steps) registration();
  };
  return ProgramMain(argc, argv);
}

std::vector<RegistrationStepInfo> RegistrationOrder() {
  std::vector<RegistrationStepInfo> order;
  for (const RegistrationRow& row : kRegistrationOrder) order.push_back({row.name, !row.families.empty(), row.families});
  return order;
}

std::span<const char* const> RegistrationStepsRun() { return GetAppWorld().steps_run; }

}  // namespace zt

