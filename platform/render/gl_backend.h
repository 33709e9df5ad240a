#pragma once
// The GL side of the renderer (OpenGL 3.3 core or OpenGL ES 3.0). Private to platform/render.
// It draws a built draw list and knows nothing of components.
#include <memory>
#include <string>

#include "platform/render/render.h"

namespace engine {

class Renderer::Backend {
 public:
  // Null with a reason when no usable context is current.
  static std::unique_ptr<Backend> Create(std::string* error);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  std::string Describe() const;
  // The list into the framebuffer bound now, at the list's screen size.
  void DrawFrame(const DrawList& list, RenderStats& stats);
  // The list into an offscreen target `factor` times the screen size, read back.
  bool DrawToImage(const DrawList& list, int factor, Image& out, RenderStats& stats, std::string* error);
  // Frees GPU copies of meshes and textures nobody holds any more.
  void EndFrame();
  void Release();  // deletes every GL object; the context must be current
  void Abandon();  // forgets them; the context is gone

  struct State;

 private:
  Backend();
  std::unique_ptr<State> s_;
};

}  // namespace engine
