#pragma once
// The rendering and UI showcase, apart from the engine: a scene built in code with one of
// everything the renderer draws, and a canvas of controls over it ("--scene Demo").
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace samples {

// Ground, a lit box, a sphere, a waving banner, a particle burst, a 3D label, a main
// camera and a light. The extras fill it for benchmarks.
struct DemoSceneOptions {
  int extraMeshes = 0;     // more boxes and spheres, spread over the ground
  int extraParticles = 0;  // a fountain that keeps this many particles alive
};
struct DemoScene {
  engine::Ref<engine::Camera> camera;
  engine::Ref<engine::GameObject> box;
  engine::Ref<engine::GameObject> sphere;
  engine::Ref<engine::GameObject> cloth;
  engine::Ref<engine::ParticleSystem> burst;
  engine::Ref<engine::TextLabel3D> label;
};
DemoScene BuildDemoScene(engine::Engine& engine, const DemoSceneOptions& options = {});

// The canvas's counter: the button's click and the slider's change are bound to it by name.
class DemoClickCounter final : public engine::Component {
  REFLECT_TYPE(DemoClickCounter);

 public:
  int clicks = 0;
  engine::Ref<engine::UIText> label;
  engine::Ref<engine::UIImage> radial;
  void Clicked();
  void SliderMoved(float value);
};
// A title, a click counter, a button bound to it, a slider and a radial image.
engine::GameObject* BuildDemoCanvas(engine::Engine& engine);

// The samples' component types, for data files and event bindings.
void RegisterSampleTypes();
// "Demo": the scene with the canvas over it.
void RegisterSampleScenes(engine::Engine& engine);

}  // namespace samples
