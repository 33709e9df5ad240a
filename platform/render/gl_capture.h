#pragma once
// The offscreen target captures draw into: multisampled, then resolved and read back.
// Private to platform/render.
#include <epoxy/gl.h>

#include <string>

#include "platform/render/render.h"

namespace engine::gl {

class Offscreen {
 public:
  // Reads the limits of the current context.
  void Start();
  // Binds a target of `size` for drawing, made or remade as needed. False with a reason
  // (the previous framebuffer stays bound) when the context cannot make one that big.
  bool Begin(glm::ivec2 size, std::string* error);
  // Resolves what was drawn since Begin() into `out`, opaque, and binds the previous framebuffer.
  void Finish(Image& out);
  void Release();

 private:
  bool Ensure(glm::ivec2 size, std::string* error);

  GLint maxSamples_ = 0, maxRenderbuffer_ = 0;
  GLuint msFbo_ = 0, msColor_ = 0, msDepth_ = 0, resolveFbo_ = 0, resolveColor_ = 0;
  glm::ivec2 size_{0};
  GLint previous_ = 0;
};

}  // namespace engine::gl
