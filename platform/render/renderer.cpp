// The renderer system: component lists, particle simulation, the frame's draw list
// and screen captures. GL work lives in the backend; without it nothing touches GL.
#include <algorithm>

#include "platform/render/gl_backend.h"

namespace engine {

Renderer::Renderer(Engine& engine) : engine_(engine) {
  particles_.reserve(32);  // effects switched on mid-run join the list in this room
}

// The GL objects belong to the context: StopGl() frees them while it is current.
// Here the context may already be gone, so nothing GL is called.
Renderer::~Renderer() {
  if (backend_) backend_->Abandon();
}

bool Renderer::StartGl(std::string* error) {
  if (backend_) return true;
  std::string why;
  backend_ = Backend::Create(&why);
  if (!backend_) {
    Log::Error("Renderer stays without GL: " + why);
    if (error) *error = why;
    return false;
  }
  Log::Info("Renderer on " + backend_->Describe());
  return true;
}

void Renderer::StopGl() {
  if (!backend_) return;
  backend_->Release();
  backend_.reset();
}

bool Renderer::glActive() const { return backend_ != nullptr; }
std::string Renderer::glDescription() const { return backend_ ? backend_->Describe() : std::string(); }

glm::ivec2 Renderer::screenSize() const { return glm::ivec2(engine_.screen().width, engine_.screen().height); }

void Renderer::CaptureScreenshot(const std::string& path, int superSize, CaptureDone done) {
  captures_.push_back({path, std::max(superSize, 1), std::move(done)});
}

bool Renderer::RenderToImage(Image& out, int superSize, std::string* error) {
  if (!backend_) {
    if (error) *error = "no GL renderer";
    return false;
  }
  // The scene as it is now, which may have changed since the frame's list was built.
  const DrawList& list = BuildDrawList();
  stats_.objectsDrawn += list.counts.objectsDrawn;
  stats_.particlesDrawn += list.counts.particlesDrawn;
  stats_.blobShadows += list.counts.blobShadows;
  return backend_->DrawToImage(list, std::max(superSize, 1), out, stats_, error);
}

const DrawList& Renderer::BuildDrawList() {
  drawList_.Build(*this);
  return drawList_;
}

int Renderer::AddOverlay(OverlayDraw draw, int order) {
  const int id = nextOverlayId_++;
  // Stable within one order: later additions of the same order draw later.
  auto at = std::upper_bound(overlays_.begin(), overlays_.end(), order,
                             [](int o, const Overlay& x) { return o < x.order; });
  overlays_.insert(at, Overlay{id, order, std::move(draw)});
  return id;
}

void Renderer::RemoveOverlay(int id) {
  std::erase_if(overlays_, [id](const Overlay& o) { return o.id == id; });
}

void Renderer::RecordOverlays(Draw2D& out) const {
  // An overlay may add or remove overlays while it draws: walk the ids taken
  // before the pass and call a copy of each one still there.
  overlayOrder_.clear();
  for (const Overlay& o : overlays_) overlayOrder_.push_back(o.id);
  for (std::size_t i = 0; i < overlayOrder_.size(); ++i) {
    const int id = overlayOrder_[i];
    auto it = std::find_if(overlays_.begin(), overlays_.end(), [id](const Overlay& o) { return o.id == id; });
    if (it == overlays_.end() || !it->draw) continue;
    const OverlayDraw draw = it->draw;
    draw(out);
  }
}

void Renderer::AfterLateUpdate() {
  const float dt = static_cast<float>(engine_.time().frameDeltaTime);
  for (std::size_t i = 0; i < particles_.size(); ++i) particles_[i]->Simulate(dt);
}

// Every particle system of the scene, waiting or not, gets its room while the scene loads,
// so an effect that first plays mid-level (fireworks at the finish) takes nothing new then.
void Renderer::AfterSceneLoad() {
  std::size_t systems = 0;
  for (const auto& o : engine_.objects()) {
    if (!o->alive()) continue;
    for (ParticleSystem* p : o->GetComponents<ParticleSystem>()) {
      ++systems;
      p->Reserve();
    }
  }
  particles_.reserve(particles_.size() + systems);
}

void Renderer::Draw() {
  stats_ = {};
  if (!backend_) {
    auto skipped = std::move(captures_);
    captures_.clear();
    for (const CaptureRequest& c : skipped) {
      Log::Info("Screen capture skipped (no GL renderer): " + c.path);
      if (c.done) c.done("no GL renderer");
    }
    return;
  }
  const DrawList& list = BuildDrawList();
  stats_ = list.counts;
  backend_->DrawFrame(list, stats_);
  // Captures draw the same list again into their own target, so the window's frame stays as drawn.
  auto pending = std::move(captures_);
  captures_.clear();
  for (const CaptureRequest& c : pending) {
    Image image;
    std::string error;
    RenderStats scratch;
    if (!backend_->DrawToImage(list, c.factor, image, scratch, &error) || !image.SavePng(c.path, &error)) {
      Log::Error("Screen capture failed: " + c.path + ": " + error);
      if (c.done) c.done(error.empty() ? "it could not be drawn or saved" : error);
      continue;
    }
    Log::Info("Screen capture saved: " + c.path + " (" + std::to_string(image.width) + "x" +
              std::to_string(image.height) + ")");
    lastCapture_ = std::move(image);
    ++capturesWritten_;
    if (c.done) c.done("");
  }
  backend_->EndFrame();
}

void ScreenCapture::CaptureScreenshot(const std::string& path, int superSize) {
  Engine::Current().System<Renderer>().CaptureScreenshot(path, superSize);
}

}  // namespace engine
