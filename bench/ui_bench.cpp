// A canvas of 20 buttons (an image and a label each) with the pointer moving,
// pressing and releasing every frame through the input queue, as the drivers
// feed it; a steady frame must not allocate (the binary exits non-zero if it does).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace {

constexpr int kColumns = 4, kRows = 5;

struct ButtonCanvas {
  engine::Engine e;
  std::vector<engine::vec2> centres;  // on screen
  int clicks = 0;

  ButtonCanvas() {
    e.SetScreenSize(540, 960);
    engine::GameObject* root = e.CreateObject("Canvas");
    root->AddComponent<engine::Canvas>();
    auto sprite = engine::Sprite::RoundedRect(96, 96, 32);
    for (int i = 0; i < kColumns * kRows; ++i) {
      engine::GameObject* go = e.CreateObject("Button" + std::to_string(i), &root->transform());
      auto* rt = go->AddComponent<engine::RectTransform>();
      rt->sizeDelta = engine::vec2(220, 140);
      const engine::vec2 offset(static_cast<float>(i % kColumns) - 1.5f, static_cast<float>(i / kColumns) - 2.0f);
      rt->anchoredPosition = offset * engine::vec2(250, 300);  // canvas units: 1080 x 1920 at scale 0.5
      auto* image = go->AddComponent<engine::UIImage>();
      image->sprite = sprite;
      image->type = engine::ImageType::Sliced;
      go->AddComponent<engine::Button>()->onClick.AddListener([this] { ++clicks; });
      engine::GameObject* label = e.CreateObject("Label", &go->transform());
      auto* lrt = label->AddComponent<engine::RectTransform>();
      lrt->anchorMin = engine::vec2(0);
      lrt->anchorMax = engine::vec2(1);
      lrt->sizeDelta = engine::vec2(0);
      label->AddComponent<engine::UIText>()->text = "Button " + std::to_string(i);
      centres.push_back(engine::vec2(270, 480) + offset * engine::vec2(125, 150));
    }
  }

  // Four frames a button: press on it, drag a little, drag back, release (a click).
  // Every frame also moves the pointer, as a mouse does between its button events.
  void Frame(std::int64_t n) {
    engine::InputSystem& in = engine::Engine::Current().System<engine::InputSystem>();
    const engine::vec2 at = centres[static_cast<std::size_t>(n / 4) % centres.size()];
    const engine::vec2 wobble(static_cast<float>(n % 4 == 1) * 6.0f, 0);
    in.Queue({0, engine::InputEvent::Type::Move, at + wobble});
    switch (n % 4) {
      case 0: in.Queue({0, engine::InputEvent::Type::Down, at}); break;
      case 3: in.Queue({0, engine::InputEvent::Type::Up, at}); break;
      default: in.Queue({0, engine::InputEvent::Type::Move, at - wobble}); break;
    }
    if (n % 8 == 2) in.Queue({0, engine::InputEvent::Type::Key, engine::vec2(0), "Escape"});
    e.Frame(1.0 / 60.0);
  }
};

void BM_ButtonCanvasFrame(benchmark::State& state) {
  ButtonCanvas canvas;
  std::int64_t frame = 0;
  for (int i = 0; i < 16; ++i) canvas.Frame(frame++);  // warm-up: starts, key table, list growth
  const int before = canvas.clicks;
  bench::MeasureSteady(state, "BM_ButtonCanvasFrame", "allocs_per_frame", [&] { canvas.Frame(frame++); });
  // Routing still works: every fourth frame ends a click.
  const std::int64_t expected = (frame - 16) / 4;
  if (canvas.clicks - before < expected - 1) {
    std::fprintf(stderr, "BM_ButtonCanvasFrame: %d clicks over %lld frames, expected about %lld\n",
                 canvas.clicks - before, static_cast<long long>(frame - 16), static_cast<long long>(expected));
    std::exit(1);
  }
  state.counters["buttons"] = kColumns * kRows;
}
BENCHMARK(BM_ButtonCanvasFrame)->Unit(benchmark::kMicrosecond);

// The same canvas drawn into a reused 2D list, as the renderer's overlay does each frame.
void BM_ButtonCanvasDraw(benchmark::State& state) {
  ButtonCanvas canvas;
  std::int64_t frame = 0;
  for (int i = 0; i < 16; ++i) canvas.Frame(frame++);
  engine::Draw2D out(engine::vec2(540, 960));
  engine::UISystem& ui = engine::Engine::Current().System<engine::UISystem>();
  for (int i = 0; i < 4; ++i) {
    out.Clear();
    ui.Draw(out);
  }
  bench::MeasureSteady(state, "BM_ButtonCanvasDraw", "allocs_per_frame", [&] {
    out.Clear();
    ui.Draw(out);
  });
  state.counters["vertices"] = static_cast<double>(out.vertices().size());
}
BENCHMARK(BM_ButtonCanvasDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
