// 1,000 animated characters of 8 bones each, switching between two looping
// states with cross-fades and firing clip events; and one skinned model from a
// .glb playing its skeletal clip, skinned and put in the draw list each frame. A
// steady frame must not allocate (the binary exits non-zero if it does).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "platform/anim/anim.h"
#include "platform/render/render.h"
#include "tests/support/glb_fixture.h"

namespace {

constexpr int kAnimators = 1000;
constexpr int kBones = 8;

class Feet : public engine::Component {
  REFLECT_TYPE_AS(Feet, "BenchFeet") { b.Method(REFLECT(Step)); }

 public:
  int steps = 0;
  void Step(int n) { steps += n; }
};

// A looping clip turning every bone and bobbing the root, with two footstep events.
std::string ClipText(float length, float swing) {
  std::string curves = R"({"property": "localPosition.y", "keys": [[0, 0], [)" + std::to_string(length / 2) +
                       R"(, 0.1], [)" + std::to_string(length) + R"(, 0]]})";
  std::string path;
  for (int b = 0; b < kBones; ++b) {
    path += (b ? "/" : "") + std::string("Bone") + std::to_string(b);
    curves += R"(, {"path": ")" + path + R"(", "property": "localEuler.z", "keys": [[0, 0], [)" +
              std::to_string(length / 2) + ", " + std::to_string(swing) + "], [" + std::to_string(length) + ", 0]]}";
  }
  return R"({"length": )" + std::to_string(length) + R"(, "loop": true, "curves": [)" + curves +
         R"(], "events": [{"time": 0.1, "method": "Step", "arg": 1}, {"time": )" + std::to_string(length / 2) +
         R"(, "method": "Step", "arg": 2}]})";
}

void BM_Animators(benchmark::State& state) {
  engine::Engine e;
  engine::RegisterAnimTypes();
  engine::Types::Register<Feet>();
  std::string error;
  auto walk = engine::AnimationClip::Parse(ClipText(1.0f, 20), "Walk.clip.json", error);
  auto run = engine::AnimationClip::Parse(ClipText(0.6f, 45), "Run.clip.json", error);
  auto controller = engine::AnimatorController::Parse(R"({"parameters": [{"name": "Run", "type": "bool"}],
      "layers": [{"states": [{"name": "Walk"}, {"name": "Run"}], "transitions": [
        {"from": "Walk", "to": "Run", "duration": 0.2, "conditions": [{"bool": "Run"}]},
        {"from": "Run", "to": "Walk", "duration": 0.2, "conditions": [{"bool": "Run", "is": false}]}]}]})",
                                                      "Bench.controller.json", error);
  if (!walk || !run || !controller) {
    std::fprintf(stderr, "bench data: %s\n", error.c_str());
    std::exit(1);
  }
  controller->layers[0].states[0].clip = walk;
  controller->layers[0].states[1].clip = run;

  std::vector<engine::Animator*> animators;
  for (int i = 0; i < kAnimators; ++i) {
    engine::GameObject* go = e.CreateObject("Character");
    engine::Transform* parent = &go->transform();
    for (int b = 0; b < kBones; ++b) parent = &e.CreateObject("Bone" + std::to_string(b), parent)->transform();
    go->AddComponent<Feet>();
    auto* a = go->AddComponent<engine::Animator>();
    a->controller = controller;
    a->speed = 0.8f + 0.4f * static_cast<float>(i % 10) / 10.0f;
    animators.push_back(a);
  }
  std::int64_t frame = 0;
  auto step = [&] {
    // Each character changes its mind every 45 frames, out of step with the others.
    for (int i = 0; i < kAnimators; ++i)
      if ((frame + i) % 45 == 0) animators[static_cast<std::size_t>(i)]->SetBool("Run", (frame + i) / 45 % 2 == 1);
    e.Frame(1.0 / 60.0);
    ++frame;
  };
  for (int i = 0; i < 120; ++i) step();  // warm-up
  bench::MeasureSteady(state, "BM_Animators", "allocs_per_frame", step);
  state.counters["animators"] = kAnimators;
}
BENCHMARK(BM_Animators)->Unit(benchmark::kMillisecond);

// The two-bone puppet of the model tests with `rows` quads up each side of each half.
void BM_SkinnedModel(benchmark::State& state) {
  namespace fs = std::filesystem;
  engine::Engine e;
  engine::RegisterRenderTypes();
  engine::RegisterAnimTypes();
  const fs::path root = fs::temp_directory_path() / ("hemline-anim-bench-" + std::to_string(::getpid()));
  engine::DataPaths::SetAssetsRoot(root);
  glb_fixture::Options options;
  options.rows = static_cast<int>(state.range(0));
  const std::string path = "Models/Puppet" + std::to_string(options.rows);  // models are read once per file
  glb_fixture::WriteFile(root / (path + ".glb"), glb_fixture::Puppet(options));
  std::string error;
  auto model = engine::Model::Load(path, error);
  auto controller = engine::AnimatorController::Parse(
      R"({"layers": [{"states": [{"name": "Wave", "clip": ")" + path + R"(#Wave", "loop": true}]}]})",
      "Puppet.controller.json", error);
  fs::remove_all(root);
  if (!model || !controller) {
    std::fprintf(stderr, "bench data: %s\n", error.c_str());
    std::exit(1);
  }
  engine::GameObject* cam = e.CreateObject("Camera");
  cam->transform().SetPosition(engine::vec3(1.2f, 1.6f, -3.6f));
  cam->transform().LookAt(engine::vec3(0, 1, 0));
  cam->AddComponent<engine::Camera>();
  e.CreateObject("Sun")->AddComponent<engine::Light>();
  engine::GameObject* puppet = e.Instantiate(*model);
  puppet->AddComponent<engine::Animator>()->controller = controller;

  engine::Renderer& renderer = e.System<engine::Renderer>();
  auto step = [&] {
    e.Frame(1.0 / 60.0);
    benchmark::DoNotOptimize(renderer.BuildDrawList().items.data());
  };
  for (int i = 0; i < 150; ++i) step();  // warm-up: more than a whole loop of the clip
  bench::MeasureSteady(state, "BM_SkinnedModel", "allocs_per_frame", step);
  state.counters["vertices"] = model->parts[0].mesh->vertexCount();
  state.counters["objects_drawn"] = renderer.drawList().counts.objectsDrawn;
}
BENCHMARK(BM_SkinnedModel)->Arg(1)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
