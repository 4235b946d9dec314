// The filter host's methods, its drawing through the filter's shader, and the temporary surface pool.
#include "layer_effects/filter_host.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "archive/resource.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "layer_effects/layer_effect_defs.h"
#include "layer_effects/layer_effect_instance.h"
#include "layer_effects/layer_effects_world.h"
#include "gfx/gfx.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/surfaces.h"
#include "gfx/texture_table.h"
#include "objects/events.h"
#include "rooms/rooms.h"
#include "script/registry.h"
#include "timing/game_timer.h"
#include "sprites/sprites.h"

namespace zt {

// The index of a name here is the index of its handle in uniforms, which LayerEnd addresses by the
// kUniform constants, so the order must match theirs.
const char* const kFilterUniformNames[kFilterUniformCount] = {
    "zt_vTime", "zt_pTime", "zt_pSurfaceDimensions", "zt_pSurfaceTexelSize", "zt_pCamOffset", "zt_pPreMultiplyAlpha"};

namespace {

// The normal Draw pass: the only one filters act in.
constexpr int32_t kDrawEventType = 8;
constexpr int32_t kDrawEventNumber = 0;
constexpr int32_t kSurfaceRGBA8 = 6;
// Blend factors.
constexpr int32_t kBlendOne = 1;
constexpr int32_t kBlendSrcAlpha = 4;
constexpr int32_t kBlendInvSrcAlpha = 5;
constexpr int32_t kBlendInvDestAlpha = 9;

// Raises a TypeError when self is not a filter host, so the methods below use the result without a
// null check.
FilterHost* RequireHost(ztval self) {
  FilterHost* host = FilterHost::FromValue(self);
  if (host == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return host;
}

ztval Cleanup(ztval self, ztval, int32_t, const ztval*) {
  // Only the id is forgotten; the surface stays with its record in the pool.
  RequireHost(self)->tempSurface = -1;
  return kUndefinedValue;
}

ztval Step(ztval self, ztval, int32_t, const ztval*) {
  FilterHost* host = RequireHost(self);
  const int64_t now = GetTimerMicroseconds();
  // A negative startTime means the clock has not started. The first step only records the start,
  // and later ones measure from it: started at 5000000 and stepped at 7500000, elapsed is 2500000
  // microseconds, which LayerEnd sends as 2.5 seconds.
  if (host->startTime < 0) {
    host->startTime = now;
  } else {
    host->elapsed = now - host->startTime;
  }
  return kUndefinedValue;
}

int32_t LayerIdArgument(int32_t argc, const ztval* argv) { return argc > 0 ? ValueToInt32(argv[0]) : -1; }

ztval LayerBeginMethod(ztval self, ztval, int32_t argc, const ztval* argv) {
  FilterHost* host = RequireHost(self);
  const int32_t layer = LayerIdArgument(argc, argv);
  // The pass comes from the event being run, not from the script's arguments; LayerBegin turns
  // away everything but the normal Draw.
  const EventGlobals& event = GetEventGlobals();
  host->LayerBegin(layer, event.type, event.number);
  return kUndefinedValue;
}

ztval LayerEndMethod(ztval self, ztval, int32_t argc, const ztval* argv) {
  FilterHost* host = RequireHost(self);
  const int32_t layer = LayerIdArgument(argc, argv);
  const EventGlobals& event = GetEventGlobals();
  host->LayerEnd(layer, event.type, event.number);
  return kUndefinedValue;
}

ztval RoomStart(ztval self, ztval, int32_t, const ztval*) {
  FilterHost* host = RequireHost(self);
  const ztval single = host->script_object()->GetOwnValue(InternName(kSingleLayerKey));
  // A filter that is not limited to its layer reads the current surface target, and LayerEnd gives
  // up without one, so the application surface is switched on. A single-layer filter brings its
  // own temporary surface and leaves the setting alone.
  if (single != MakeBoolValue(true)) {
    ApplicationSurface_Enable(true);
    ApplicationSurface_DrawEnable(true);
  }
  return kUndefinedValue;
}

ztval RoomEnd(ztval self, ztval, int32_t, const ztval*) {
  FilterHost* host = RequireHost(self);
  if (host->tempSurface != -1) {
    // Freed outright instead of released: the pool record then names a surface that no longer
    // exists, so AcquireTempSurface passes it over and the next sweep drops it.
    Surface_Free(host->tempSurface, false);
    host->tempSurface = -1;
  }
  return kUndefinedValue;
}

struct HostMethod {
  const char* name;
  int32_t count;
  NativeRoutine entry;
};
constexpr HostMethod kHostMethods[] = {
    {"cleanup", 0, Cleanup},          {"step", 1, Step},        {"layer_begin", 1, LayerBeginMethod},
    {"layer_end", 1, LayerEndMethod}, {"room_start", 0, RoomStart}, {"room_end", 0, RoomEnd},
};

Matrix44 Matrix(int32_t which) {
  Matrix44 m;
  GetMatrix(which, &m);
  return m;
}

// With all three matrices at identity, positions from -1 to 1 span the whole target, which is what
// the quad in LayerEnd is laid out for.
void SetIdentityMatrices() {
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
}

// What LayerEnd pushed and changed, put back when it leaves early by an exception from a parameter.
class LayerEndUnwind {
 public:
  // Copies the current matrices, so it has to be built after LayerEnd put the layer's matrices
  // back and before it sets identity ones. Both state pushes must come before it too, because the
  // destructor pops them.
  LayerEndUnwind(FilterHost& host, bool single_layer, int32_t dest, ShaderProgram* user_shader, float depth)
      : host_(host), single_layer_(single_layer), dest_(dest), user_shader_(user_shader), depth_(depth),
        world_(Matrix(kMatrixWorld)), view_(Matrix(kMatrixView)), projection_(Matrix(kMatrixProjection)) {}
  LayerEndUnwind(const LayerEndUnwind&) = delete;
  LayerEndUnwind& operator=(const LayerEndUnwind&) = delete;
  ~LayerEndUnwind() {
    if (done_) return;
    // Only the whole-target path has pushed a target by this point; for a single layer, LayerEnd
    // already popped the one from LayerBegin.
    if (!single_layer_) Surface_PopTarget();
    PopSamplerStates();
    PopGPUState();
    SetShader(user_shader_);
    SetDrawDepth(depth_);
    SetMatrices(&world_, &view_, &projection_);
    if (dest_ != -1) ReleaseTempSurface(dest_);
    // Resetting the id as well keeps the next LayerEnd from taking this pass for an open one and
    // popping states nobody pushed.
    if (single_layer_ && host_.tempSurface != -1) {
      ReleaseTempSurface(host_.tempSurface);
      host_.tempSurface = -1;
    }
  }
  // To be called before LayerEnd undoes its own pushes, or the destructor would pop everything a
  // second time.
  void Done() { done_ = true; }
  const Matrix44& world() const { return world_; }
  const Matrix44& view() const { return view_; }
  const Matrix44& projection() const { return projection_; }

 private:
  FilterHost& host_;
  bool single_layer_;
  int32_t dest_;
  ShaderProgram* user_shader_;
  float depth_;
  Matrix44 world_, view_, projection_;
  bool done_ = false;
};

// Sends the size of one texel in texture coordinates: 320 by 200 gives 0.003125 and 0.005. An
// empty side sends 0 instead of dividing by zero.
void SetTexelSize(int32_t handle, double width, double height) {
  SetShaderUniformF(handle, 2, width > 0 ? static_cast<float>(1.0 / width) : 0.0f,
                    height > 0 ? static_cast<float>(1.0 / height) : 0.0f, 0, 0);
}

}  // namespace

// Turns a speed x into a sawtooth over time that repeats every c / |x| seconds and carries the
// sign of x. With x = 2 and c = 10 the period is 5, so t = 12 leaves 2 and answers 0.4; x = -2
// answers -0.4. A c that is not positive, NaN included, switches the modulation off, and x = 0 is
// returned before it could divide.
float TimeModulated(float x, float c, double t) {
  if (!(c > 0) || x == 0) return x;
  const double period = static_cast<double>(c) / std::fabs(static_cast<double>(x));
  const double phase = std::fmod(t, period) / period;
  return static_cast<float>(x < 0 ? -phase : phase);
}

FilterHost::FilterHost(ShaderProgram* program, const CEffectDefZT* def) : shader(program) {
  set_class_name("[[ZTFilterHost]]");
  // The index is kept rather than the pointer; SendParameters looks the definition up again on
  // each draw.
  defIndex = def != nullptr ? def->index() : -1;
  for (int32_t i = 0; i < kFilterUniformCount; ++i) {
    uniforms[i] = program != nullptr ? Shader_GetUniform(*program, kFilterUniformNames[i]) : -1;
  }
  // Without a program the handle lists stay empty, and SendParameters, which compares their length
  // with the parameter count, then sends nothing for a definition that has parameters.
  if (program == nullptr || def == nullptr) return;
  for (const CEffectDefZT::Parameter& p : def->parameters) {
    // The three lists get one entry per parameter, so that one index serves them all; the -1
    // entries below hold the places of parameters without a texture. A sampler named noise also
    // looks up noiseDimensions and noiseTexelSize.
    if (p.type == kParamSampler) {
      parameterHandles.push_back(Shader_GetSamplerIndex(*program, p.name));
      dimensionsHandles.push_back(Shader_GetUniform(*program, p.name + "Dimensions"));
      texelSizeHandles.push_back(Shader_GetUniform(*program, p.name + "TexelSize"));
    } else {
      parameterHandles.push_back(Shader_GetUniform(*program, p.name));
      dimensionsHandles.push_back(-1);
      texelSizeHandles.push_back(-1);
    }
  }
}

FilterHost::~FilterHost() { tempSurface = -1; }

FilterHost* FilterHost::FromValue(ztval v) { return TaggedCast<FilterHost>(ValueAsObject(v)); }

QXObjectBase* FilterHost::CreateScriptObject() {
  QXObjectBase* object = ZTInstance::CreateScriptObject();
  // Creating the functions below allocates on the collected heap, so the new object is rooted
  // until they are attached.
  const ScopedValueRoot keep(MakeObjectValue(object));
  for (const HostMethod& method : kHostMethods) {
    CScriptRef* function = make_native_function(method.entry, method.count, method.name);
    object->SetOwnValue(InternName(method.name), MakeObjectValue(function));
  }
  return object;
}

// Read from the script object at each call, so a script may change the answer between LayerBegin
// and LayerEnd. LayerEnd therefore goes by tempSurface instead of asking again.
bool FilterHost::AffectsSingleLayerOnly() {
  const ztval single = script_object() != nullptr ? script_object()->GetOwnValue(InternName(kSingleLayerKey))
                                                  : kUndefinedValue;
  return single == MakeBoolValue(true);
}

// Redirects the drawing of a single layer into a temporary surface that LayerEnd later draws back
// through the shader. Other filters need nothing here, since LayerEnd works on what the target
// already holds.
void FilterHost::LayerBegin(int32_t, int32_t event_type, int32_t event_number) {
  if (event_type != kDrawEventType || event_number != kDrawEventNumber) return;
  if (!AffectsSingleLayerOnly()) return;
  int32_t width = 0, height = 0;
  GetBackBufferSize(&width, &height);
  // The temporary surface takes the size of the current target, and that of the back buffer only
  // when no surface is set.
  if (const int32_t target = Surface_GetTarget(); target != -1) {
    width = Surface_GetWidth(target);
    height = Surface_GetHeight(target);
  }
  const int32_t surface = AcquireTempSurface(width, height);
  // Saved before the target changes and applied again after it, so the layer is drawn with the
  // same view; LayerEnd applies them once more for the outer target.
  savedWorld = Matrix(kMatrixWorld);
  savedView = Matrix(kMatrixView);
  savedProjection = Matrix(kMatrixProjection);
  if (GetProjectionFlip() != -1) {
    Matrix44 flip;
    // An identity matrix with its y scale negated mirrors the projection vertically. The mirrored
    // matrix is the one LayerEnd gets as well.
    flip.m[5] = -1;
    savedProjection.Multiply(flip);
  }
  // A surface that cannot become the target leaves the layer drawn as it is; LayerEnd then has nothing of
  // this pass to pop.
  if (!Surface_SetTargetExt(0, surface, -1)) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Filter could not draw into temp surface {}\n", surface);
    ReleaseTempSurface(surface);
    return;
  }
  // Set only once the target is in place: a value other than -1 tells LayerEnd that a target and
  // both states are there to pop.
  tempSurface = surface;
  // A pooled surface still holds what its last user drew, so it is cleared before the layer goes
  // in.
  RequestClear(0, 1.0f, 0, 7);
  SetMatrix(kMatrixWorld, &savedWorld);
  ApplyCameraMatrices(false, savedView, savedProjection);
  PushSamplerStates();
  PushGPUState();
  GPUState& state = GetGPUState();
  // Under plain alpha blending the alpha factors are replaced so that coverage adds up on the
  // empty surface. Two layers of alpha 0.5 then give 0.5 * (1 - 0.5) + 0.5 = 0.75, where the usual
  // factors would give 0.5. Blending a script chose differently is left alone.
  if (state.blend_src == kBlendSrcAlpha && state.blend_dest == kBlendInvSrcAlpha &&
      state.alpha_blend_src == state.blend_src && state.alpha_blend_dest == state.blend_dest &&
      state.alpha_blend_equation == state.blend_equation) {
    SetBlendSrcAlpha(kBlendInvDestAlpha);
    SetBlendDestAlpha(kBlendOne);
  }
}

// A single layer is drawn from its temporary surface through the shader onto the outer target.
// Otherwise the target itself is filtered into a second surface and copied back without the
// shader, because a surface cannot be sampled while it is being drawn to.
void FilterHost::LayerEnd(int32_t, int32_t event_type, int32_t event_number) {
  if (event_type != kDrawEventType || event_number != kDrawEventNumber) return;
  // Read before the target is popped below: for a single layer this is the temporary surface,
  // otherwise the surface to filter.
  const int32_t cur = Surface_GetTarget();
  if (cur == -1) return;
  const int32_t w = Surface_GetWidth(cur);
  const int32_t h = Surface_GetHeight(cur);
  const bool single_layer = tempSurface != -1;
  int32_t dest = -1;
  if (single_layer) {
    // Takes back what LayerBegin pushed. This must come before the pushes further down, or the
    // pops would remove the wrong entries.
    PopSamplerStates();
    PopGPUState();
    Surface_PopTarget();
    SetMatrix(kMatrixWorld, &savedWorld);
    ApplyCameraMatrices(true, savedView, savedProjection);
  } else {
    dest = AcquireTempSurface(w, h);
  }
  ShaderProgram* user_shader = GetUserShader();
  PushSamplerStates();
  PushGPUState();
  const float depth = GetDrawDepth();
  // From here on an exception, such as one from SendParameters, puts the states, shader, depth and
  // matrices back.
  LayerEndUnwind unwind(*this, single_layer, dest, user_shader, depth);
  float cam_x = 0, cam_y = 0;
  ActiveCameraViewPosition(&cam_x, &cam_y);
  if (!single_layer && !Surface_SetTargetExt(0, dest, -1)) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Filter could not draw into temp surface {}\n", dest);
    // The target was never pushed, so the destructor's pop would take someone else's. Nothing but
    // the two pushes and the acquired surface has to be undone at this point.
    unwind.Done();
    ReleaseTempSurface(dest);
    PopSamplerStates();
    PopGPUState();
    return;
  }
  SetShader(shader);
  SetZWriteEnable(false);
  SetColourWriteEnable(15);
  SetIdentityMatrices();

  const double t = static_cast<double>(elapsed) / 1000000.0;
  SetShaderUniformF(uniforms[kUniformVTime], 1, static_cast<float>(t), 0, 0, 0);
  SetShaderUniformF(uniforms[kUniformPTime], 1, static_cast<float>(t), 0, 0, 0);
  SetShaderUniformF(uniforms[kUniformSurfaceDimensions], 2, static_cast<float>(w), static_cast<float>(h), 0, 0);
  SetTexelSize(uniforms[kUniformSurfaceTexelSize], w, h);
  SetShaderUniformF(uniforms[kUniformCamOffset], 2, cam_x, cam_y, 0, 0);
  SetShaderUniformF(uniforms[kUniformPreMultiplyAlpha], 1, single_layer ? 1.0f : 0.0f, 0, 0, 0);
  SendParameters(t);

  if (single_layer) {
    // The layer's colours were multiplied by alpha when they were blended onto the cleared
    // surface, so the source counts in full here; multiplying again would darken translucent
    // edges.
    SetBlendSrcSepAlpha(kBlendOne, kBlendOne);
    SetBlendDestSepAlpha(kBlendInvSrcAlpha, kBlendInvSrcAlpha);
  }
  const float f = static_cast<float>(GetProjectionFlip());
  SetDrawDepth(0);
  // Scales the surface to the full range of 2. With w = 640 each pixel is 0.003125 wide and the
  // quad runs from -1 to 1; vertically it starts at f and runs to -f, so the flip decides which
  // way up it is drawn.
  const float xscale = w > 0 ? 2.0f / static_cast<float>(w) : 0.0f;
  const float yscale = h > 0 ? -2.0f * f / static_cast<float>(h) : 0.0f;
  Surface_DrawExt(cur, -1.0f, f, xscale, yscale, 0, 0xFFFFFF, 1.0f);
  if (single_layer) {
    ReleaseTempSurface(tempSurface);
    tempSurface = -1;
  } else {
    // Back on the original target, the matrices are set again and the shader is taken off, so the
    // copy does not run the filter twice.
    Surface_PopTarget();
    SetIdentityMatrices();
    SetShader(nullptr);
    Surface_DrawExt(dest, -1.0f, f, xscale, yscale, 0, 0xFFFFFF, 1.0f);
    ReleaseTempSurface(dest);
  }
  // The restore below is the normal way out; unwind stays in scope and still supplies the saved
  // matrices.
  unwind.Done();
  PopSamplerStates();
  PopGPUState();
  SetShader(user_shader);
  SetDrawDepth(depth);
  SetMatrices(&unwind.world(), &unwind.view(), &unwind.projection());
}

// Reads the parameters by name from the script object on each draw, so a changed value shows in
// the next one. It may raise a script error halfway through, which LayerEnd is prepared for.
void FilterHost::SendParameters(double t) {
  const CEffectDefZT* def = GetEffectDef(defIndex);
  QXObjectBase* object = script_object();
  // The handle lists are indexed in step with the definition's parameters, so nothing is sent when
  // their lengths differ.
  if (def == nullptr || object == nullptr || parameterHandles.size() != def->parameters.size()) return;
  for (size_t i = 0; i < def->parameters.size(); ++i) {
    const CEffectDefZT::Parameter& p = def->parameters[i];
    const int32_t handle = parameterHandles[i];
    const ztval v = object->Get(InternName(p.name));
    // A parameter the script object does not define sends nothing and leaves the uniform as it is.
    if (Is(v, ValueKind::Undefined)) continue;
    if (QXArray* array = ValueAsArray(v)) {
      // Longer arrays are cut to their first 65536 elements, which bounds the buffer and keeps the
      // count within int32_t.
      const uint64_t count = std::min<uint64_t>(array->length(), 65536);
      std::vector<uint32_t> words(count);
      for (uint64_t k = 0; k < count; ++k) {
        const ztval e = array->TryGetElement(k).value_or(kUndefinedValue);
        if (p.type == kParamInt || p.type == kParamBool) {
          words[k] = static_cast<uint32_t>(ValueToInt32(e));
        } else if (p.type == kParamFloat) {
          const float x = TimeModulated(static_cast<float>(ValueToReal(e)), p.convertValueToTimeModulated, t);
          // Integers and floats share one buffer of 32-bit words, so the float's bits are copied
          // unchanged instead of being converted to an integer.
          std::memcpy(&words[k], &x, 4);
        }
      }
      if (p.type == kParamInt || p.type == kParamBool || p.type == kParamFloat) {
        SetShaderUniformArray(handle, static_cast<int32_t>(count), words.data());
      }
    } else if (p.type == kParamInt || p.type == kParamBool) {
      SetShaderUniformI(handle, 1, ValueToInt32(v), 0, 0, 0);
    } else if (p.type == kParamFloat) {
      SetShaderUniformF(handle, 1, TimeModulated(static_cast<float>(ValueToReal(v)), p.convertValueToTimeModulated, t),
                        0, 0, 0);
    } else if (p.type == kParamSampler) {
      const std::optional<int32_t> index = ValueToAssetIndex(v, kAssetSprite, true);
      const CSpriteZT* sprite = index ? FindSprite(*index) : nullptr;
      if (sprite == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
      if (sprite->spriteType == 1 || sprite->spriteType == 2) continue;
      // Checked before the cast, which would turn the -1 of a missing sampler into a huge slot
      // number.
      if (handle < 0 || handle > 15) RaiseError("Invalid sampler index");
      const auto slot = static_cast<uint32_t>(handle);
      // Frame 0 is used whatever the sprite's animation, and the sizes sent next are those of the
      // sprite.
      SetSamplerTexture(slot, sprite->GetFrameTexture(0));
      SetShaderUniformF(dimensionsHandles[i], 2, static_cast<float>(sprite->width), static_cast<float>(sprite->height),
                        0, 0);
      SetTexelSize(texelSizeHandles[i], sprite->width, sprite->height);
      SetSamplerAddressU(slot, p.repeat ? 0 : 1);
      SetSamplerAddressV(slot, p.repeat ? 0 : 1);
      SetSamplerMagFilter(slot, p.filter ? 1 : 0);
      SetSamplerMinFilter(slot, p.filter ? 1 : 0);
    }
  }
}

// ---- Temporary surfaces

int32_t AcquireTempSurface(int32_t width, int32_t height) {
  std::vector<std::unique_ptr<TempSurface>>& pool = GetEffectsWorld().temp_surfaces;
  for (const std::unique_ptr<TempSurface>& s : pool) {
    // A record is reused only at exactly the same size, and only while both its surface and its
    // texture still exist, since a surface may be freed without the pool being told.
    if (s->width == width && s->height == height && !s->inUse && Surface_Exists(s->surface) &&
        Texture_Find(Surface_GetTexture(s->surface)) != nullptr) {
      s->inUse = true;
      return s->surface;
    }
  }
  auto record = std::make_unique<TempSurface>();
  record->width = width;
  record->height = height;
  record->inUse = true;
  // The result is recorded as it comes; the filter methods notice an unusable surface when they
  // try to make it the target.
  record->surface = Surface_Create(width, height, -1, kSurfaceRGBA8);
  const int32_t id = record->surface;
  pool.push_back(std::move(record));
  return id;
}

void ReleaseTempSurface(int32_t surface) {
  EffectsWorld& world = GetEffectsWorld();
  for (const std::unique_ptr<TempSurface>& s : world.temp_surfaces) {
    if (s->surface != surface) continue;
    if (s->inUse) {
      s->inUse = false;
      // The surface is kept for reuse, and this stamp lets SweepTempSurfaces tell how long it has
      // been idle.
      s->releasedAt = world.effectStep;
    } else {
      log::GetDefaultLogger()->Log(log::Level::Verbose, "Trying to release temp surface {} which isn't in use\n",
                                   surface);
    }
  }
}

void SweepTempSurfaces() {
  EffectsWorld& world = GetEffectsWorld();
  std::vector<std::unique_ptr<TempSurface>>& pool = world.temp_surfaces;
  for (size_t i = 0; i < pool.size();) {
    TempSurface& s = *pool[i];
    // A surface released at step 10 survives sweeps at steps 10 and 11 and is freed at 12, so a
    // filter that draws every step keeps reusing the same one.
    const bool recent = s.inUse || world.effectStep - s.releasedAt <= 1;
    // A record whose surface is gone is dropped even when it is marked in use.
    if (recent && Surface_Exists(s.surface)) {
      ++i;
      continue;
    }
    if (Surface_Exists(s.surface)) Surface_Free(s.surface, false);
    // The last record fills the gap, and i stays put because that record has not been looked at
    // yet. If i is the last one, it moves onto itself and pop_back destroys it.
    pool[i] = std::move(pool.back());
    pool.pop_back();
  }
}

}  // namespace zt
