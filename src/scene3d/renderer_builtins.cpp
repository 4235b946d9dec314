// ZT3D_Renderer: scripts make a renderer and draw a scene through its enabled cameras with `render`, whose
// optional time step (seconds; the frame's delta by default) drives the environment blends.
#include <cstdint>
#include <memory>
#include <optional>

#include "core/function.h"
#include "core/script_errors.h"
#include "scene3d/scene_objects.h"
#include "script/binding.h"
#include "script/registry.h"
#include "timing/game_timer.h"

namespace zt {
namespace {

// The receiver is checked before the scene, and both after every argument was converted.
void render(Self self, ztval scene_value, std::optional<double> delta_time) {
  ZT3D_Renderer* renderer = TaggedCast<ZT3D_Renderer>(self.object);
  if (renderer == nullptr) RaiseScriptError(ErrorKind::TypeError, ZT3D_Renderer::kReceiverError);
  QXObjectBase* scene_object = ValueAsObject(scene_value);
  ZT3D_Scene* scene = scene_object != nullptr ? TaggedCast<ZT3D_Scene>(scene_object) : nullptr;
  if (scene == nullptr) RaiseScriptError(ErrorKind::TypeError, ZT3D_Scene::kReceiverError);
  double dt = 0.0;
  if (const GameTimer* timer = GetGameTimer()) dt = static_cast<double>(timer->GetDelta()) * 0.000001;
  if (!scene->graph) RaiseError("Scene has been destroyed");
  if (delta_time) dt = *delta_time;
  // Held for the call: nothing the pass runs may free the graph under it.
  const std::shared_ptr<SceneGraph> graph = scene->graph;
  renderer->renderer.Render(*graph, static_cast<float>(dt));
}

ztval MakeRenderer(QXObjectBase*, QXObjectBase*, int32_t, const ztval*) {
  auto* renderer = new ZT3D_Renderer();
  renderer->set_class_name(ZT3D_Renderer::kPrototypeName);
  return MakeObjectValue(renderer->GetScriptObject());
}

void MakeRendererPrototype() {
  GetScene3DWorld().renderer_prototype = EnsurePrototypeObject(ZT3D_Renderer::kPrototypeName);
}

constexpr auto P = GlobalNamed<"[[ZT3D_Renderer]]">;

constexpr Builtin kRendererBuiltins[] = {
    Bind<render, "render", "scene", "deltaTime">().On(P),
    Bind<CallClassAsFunction, "ZT3D_Renderer">().Constructs(MakeRenderer, P).TakesNoArguments(),
};

}  // namespace

extern const BuiltinFamily kRendererClassFamily = {"ZT3D_Renderer", FunctionLanguage::Script, MakeRendererPrototype,
                                                   kRendererBuiltins};

}  // namespace zt
