// The GL backend: checks the context, owns the programs, GPU copies, passes and the
// capture target, and draws built draw lists with them.
#include "platform/render/gl_backend.h"

#include <epoxy/gl.h>

#include "platform/render/gl_capture.h"
#include "platform/render/gl_passes.h"
#include "platform/render/gl_resources.h"
#include "platform/render/gl_shaders.h"

namespace engine {

namespace {
#ifdef HEMLINE_GLES
// Feeds only the `es` flag that Create() hands to the shader build. The version check there still
// goes by the context actually current.
constexpr bool kPreferEs = true;
#else
constexpr bool kPreferEs = false;
#endif
}  // namespace

// Everything the backend owns on the GL side, held in one object so that Release() and Abandon()
// can drop it all by swapping in a fresh State.
struct Renderer::Backend::State {
  bool es = false;
  std::string description;
  gl::Programs programs;
  gl::Resources resources;
  gl::Passes passes;
  gl::Offscreen offscreen;
  std::uint64_t frame = 0;
  int glErrorsLogged = 0;

  // glGetError hands back one recorded flag per call, so the loop runs until none is left;
  // otherwise an old error would be blamed on a later `where`. After eight messages it goes on
  // draining but stays quiet, so an error repeated each frame cannot flood the log.
  void CheckErrors(const char* where) {
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
      if (glErrorsLogged < 8) {
        ++glErrorsLogged;
        Log::Error(std::string("GL error ") + std::to_string(e) + " in " + where);
      }
  }
};

Renderer::Backend::Backend() : s_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares it.
Renderer::Backend::~Backend() = default;

std::unique_ptr<Renderer::Backend> Renderer::Backend::Create(std::string* error) {
  // Without a current context this is null, so it is tested before the epoxy queries below, which
  // need a context.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) {
    if (error) *error = "no GL context is current";
    return nullptr;
  }
  const bool es = !epoxy_is_desktop_gl();
  const int v = epoxy_gl_version();
  // epoxy gives major * 10 + minor: ES 3.0 is 30 and passes, desktop 3.2 is 32 and is refused.
  if (es ? v < 30 : v < 33) {
    if (error) *error = std::string("needs OpenGL 3.3 core or OpenGL ES 3.0, have ") + version;
    return nullptr;
  }
  std::unique_ptr<Backend> b(new Backend());
  State& s = *b->s_;
  s.es = es || kPreferEs;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // An ES version string already says "OpenGL ES".
  s.description = std::string(es ? "" : "OpenGL ") + version + " on " + (renderer ? renderer : "?");
  if (!s.programs.Build(s.es, error)) {
    b->Release();
    return nullptr;
  }
  s.offscreen.Start();
  s.passes.Start();
  s.resources.Start();
  s.CheckErrors("start");
  return b;
}

std::string Renderer::Backend::Describe() const { return s_->description; }

void Renderer::Backend::DrawFrame(const DrawList& list, RenderStats& stats) {
  State& s = *s_;
  s.passes.Draw(list, list.screenSize, s.programs, s.resources, stats);
  glBindVertexArray(0);
  s.CheckErrors("frame");
}

// With a 1280x720 screen and factor 2 the target is 2560x1440. On failure nothing has been drawn
// and `out` is untouched.
bool Renderer::Backend::DrawToImage(const DrawList& list, int factor, Image& out, RenderStats& stats,
                                    std::string* error) {
  State& s = *s_;
  const glm::ivec2 size = list.screenSize * factor;
  if (!s.offscreen.Begin(size, error)) return false;
  s.passes.Draw(list, size, s.programs, s.resources, stats);
  s.offscreen.Finish(out);
  // Draw() set the viewport to the enlarged target. Finish() restores the framebuffer but not the
  // viewport.
  glViewport(0, 0, list.screenSize.x, list.screenSize.y);
  glBindVertexArray(0);
  s.CheckErrors("capture");
  return true;
}

void Renderer::Backend::EndFrame() {
  State& s = *s_;
  // Sweeps on frames 120, 240 and so on, not on each one.
  if (++s.frame % 120 == 0) s.resources.Sweep();
}

// The fresh State has no programs built, so drawing again takes a new backend from Create().
void Renderer::Backend::Release() {
  State& s = *s_;
  s.resources.Release();
  s.offscreen.Release();
  s.passes.Release();
  s.programs.Release();
  s_ = std::make_unique<State>();
}

void Renderer::Backend::Abandon() { s_ = std::make_unique<State>(); }

}  // namespace engine
