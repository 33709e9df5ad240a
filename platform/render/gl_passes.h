#pragma once
// The frame's GL passes, drawing a built draw list: per view the clear or sky, opaque
// groups, blob shadows and the see-through items far to near; then the UI overlay.
// Private to platform/render.
#include <epoxy/gl.h>

#include <vector>

#include "platform/render/gl_resources.h"
#include "platform/render/gl_shaders.h"
#include "platform/render/render.h"

namespace engine::gl {

class Passes {
 public:
  // Makes the streamed buffers and their vertex layouts.
  void Start();
  // The whole list into the framebuffer bound now, `target` pixels large.
  void Draw(const DrawList& list, glm::ivec2 target, Programs& programs, Resources& resources, RenderStats& stats);
  void Release();

 private:
  struct Frame;
  void DrawCamera(Frame& f, const DrawView& view);
  void DrawOverlay(Frame& f);

  GLuint emptyVao_ = 0;  // the sky's triangle comes from the vertex ids alone
  GLuint instanceVbo_ = 0, quadVbo_ = 0, cornerVbo_ = 0, glyphVbo_ = 0, overlayVbo_ = 0;
  std::size_t instanceCap_ = 0, quadCap_ = 0, glyphCap_ = 0, overlayCap_ = 0;
  GLuint quadVao_ = 0, glyphVao_ = 0, overlayVao_ = 0;
  std::vector<GpuMesh*> itemMeshes_;  // by item: the GPU copy its mesh draws from
};

}  // namespace engine::gl
