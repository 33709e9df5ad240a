// The frame's GL passes over a built draw list.
#include "platform/render/gl_passes.h"

#include <algorithm>

namespace engine::gl {

// The passes compute byte offsets by hand from these sizes. An instance is 16 floats of matrix and
// 9 of normal matrix, 100 bytes in all; padding or a new field would shift what the shaders read,
// so it stops the build here instead.
static_assert(sizeof(DrawInstance) == 25 * sizeof(float), "instance attributes are tightly packed");
static_assert(sizeof(DrawQuad) == 8 * sizeof(float), "quad attributes are tightly packed");
static_assert(sizeof(DrawGlyphVertex) == 9 * sizeof(float), "glyph vertices are tightly packed");

namespace {

// Uploads into a buffer, growing it (and orphaning the old storage) as needed.
void Stream(GLuint buffer, GLenum target, const void* data, std::size_t bytes, std::size_t& capacity,
            GLenum usage = GL_STREAM_DRAW) {
  glBindBuffer(target, buffer);
  // With the default usage this is true on each call, so the store is replaced each time and the
  // GPU can go on reading the old one without a stall. Capacity never shrinks: 600 bytes into a
  // capacity of 1000 allocates 1000 again and fills the first 600. Another usage reallocates only
  // to grow.
  if (bytes > capacity || usage == GL_STREAM_DRAW) {
    capacity = std::max(bytes, capacity);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, usage);
  }
  // Skipped for an empty stream, whose data pointer may be null.
  if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// `capacity` is in bytes and belongs to this one buffer, so each buffer needs its own variable.
template <class T>
void Stream(GLuint buffer, const std::vector<T>& data, std::size_t& capacity) {
  Stream(buffer, GL_ARRAY_BUFFER, data.data(), data.size() * sizeof(T), capacity);
}

// glUniform calls write to the program in use, so `p` must already be bound. The values stay in
// that program until they are set again.
void SetFog(Program& p, const DrawView& v, bool additive) {
  glUniform3f(p["uCameraPos"], v.position.x, v.position.y, v.position.z);
  glUniform3f(p["uFogColor"], v.fogColor.r, v.fogColor.g, v.fogColor.b);
  glUniform3f(p["uFog"], v.fogStart, v.fogEnd, v.fogAmount);
  glUniform1i(p["uAdditive"], additive ? 1 : 0);
}

// Additive adds the source times its alpha and keeps the target's alpha. Otherwise source and
// target are mixed: 0.8 at alpha 0.5 over 0.2 gives 0.4 + 0.1 = 0.5. Alpha has its own factors, so
// it builds up as coverage: 0.5 over 0 gives 0.5, and over 1 stays 1. This picks the factors only;
// GL_BLEND is switched elsewhere.
void SetBlend(bool additive) {
  if (additive)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
  else
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Needs the mesh program in use. Besides uniforms it changes culling, the blend factors and the
// texture on unit 0, so passes that follow must set those again if they depend on them. For
// opaques the blend factors have no effect, as GL_BLEND is off.
void UseMaterial(Program& mesh, Resources& resources, const Material& m) {
  glUniform4f(mesh["uColor"], m.color.r, m.color.g, m.color.b, m.color.a);
  glUniform1i(mesh["uLit"], m.lit ? 1 : 0);
  glUniform1i(mesh["uHasTexture"], m.mainTexture ? 1 : 0);
  glUniform1i(mesh["uAdditive"], m.renderMode == RenderMode::Additive ? 1 : 0);
  glUniform4f(mesh["uTexST"], m.textureScale.x, m.textureScale.y, m.textureOffset.x, m.textureOffset.y);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, resources.TextureId(m.mainTexture));
  if (m.doubleSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  SetBlend(m.renderMode == RenderMode::Additive);
}

}  // namespace

// Lives only for one Draw() call and refers to the caller's objects. The light is a copy, worked
// out once and shared by all views.
struct Passes::Frame {
  const DrawList& list;
  Programs& programs;
  Resources& resources;
  RenderStats& stats;
  DrawLight light;
};

// Makes the buffers and the vertex layouts. Mesh layouts are not made here; drawMesh points each
// mesh's own VAO at the instance buffer.
void Passes::Start() {
  glGenVertexArrays(1, &emptyVao_);
  GLuint buffers[5];
  glGenBuffers(5, buffers);
  instanceVbo_ = buffers[0];
  quadVbo_ = buffers[1];
  cornerVbo_ = buffers[2];
  glyphVbo_ = buffers[3];
  overlayVbo_ = buffers[4];

  // Particles and blobs: a unit quad as a strip, then two per-instance vec4s.
  const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glGenVertexArrays(1, &quadVao_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, cornerVbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  // Locations 1 and 2 advance once per instance, while the corner at location 0 advances per
  // vertex. Their pointers are left to drawQuads, because the offset depends on the item.
  for (int loc = 1; loc <= 2; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }

  // Glyph and overlay vertices share the order position, uv, colour and differ in position size.
  // With 3 floats the uv is at byte 12 and the colour at 20; with 2 they are at 8 and 16.
  auto spriteLayout = [](GLuint& vao, GLuint vbo, int positionSize, GLsizei stride) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t uvAt = positionSize * sizeof(float), colorAt = uvAt + 2 * sizeof(float);
    glVertexAttribPointer(0, positionSize, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(uvAt));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(colorAt));
    for (int loc = 0; loc <= 2; ++loc) glEnableVertexAttribArray(loc);
  };
  // Buffers need storage before a layout can point into them.
  for (GLuint vbo : {glyphVbo_, overlayVbo_}) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STREAM_DRAW);
  }
  spriteLayout(glyphVao_, glyphVbo_, 3, sizeof(DrawGlyphVertex));
  spriteLayout(overlayVao_, overlayVbo_, 2, sizeof(Draw2D::Vertex));
  glBindVertexArray(0);
}

// The final assignment resets the names along with the rest, so a second call finds nothing to
// delete.
void Passes::Release() {
  const GLuint vaos[4] = {emptyVao_, quadVao_, glyphVao_, overlayVao_};
  for (GLuint v : vaos)
    if (v) glDeleteVertexArrays(1, &v);
  const GLuint buffers[5] = {instanceVbo_, quadVbo_, cornerVbo_, glyphVbo_, overlayVbo_};
  for (GLuint b : buffers)
    if (b) glDeleteBuffers(1, &b);
  *this = Passes();
}

// Views are drawn in list order, each over the last, and the overlay on top. `target` sets only
// the viewport, so the same list can fill a larger capture.
void Passes::Draw(const DrawList& list, glm::ivec2 target, Programs& programs, Resources& resources,
                  RenderStats& stats) {
  glViewport(0, 0, target.x, target.y);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // clockwise fronts: the left-handed world keeps the screen's orientation
  // Clears obey the scissor test too, so one left on would confine them to its rectangle.
  glDisable(GL_SCISSOR_TEST);
  // Constants for the streams a mesh may lack.
  glVertexAttrib3f(1, 0, 1, 0);
  // These values belong to the context, not to a VAO, so setting them once serves all meshes whose
  // layout leaves the attribute disabled.
  glVertexAttrib2f(2, 0, 0);
  glVertexAttrib4f(3, 1, 1, 1, 1);

  // GPU copies brought up to date first, then each of the frame's streams in one upload.
  itemMeshes_.clear();
  // One entry per item, null where there is no mesh, so itemMeshes_ and list.items share an index.
  for (const DrawItem& item : list.items) itemMeshes_.push_back(item.mesh ? resources.Upload(*item.mesh) : nullptr);
  Stream(instanceVbo_, list.instances, instanceCap_);
  Stream(quadVbo_, list.quads, quadCap_);
  Stream(glyphVbo_, list.glyphs, glyphCap_);

  Frame f{list, programs, resources, stats, list.KeyLight()};
  // With no camera to clear the target, the overlay would otherwise land on whatever it held
  // before.
  if (list.views.empty()) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  for (const DrawView& view : list.views) DrawCamera(f, view);
  DrawOverlay(f);
}

// Relies on the order of the view's items: opaques, then shadows, then see-through things. It
// begins with depth writes on, which the previous view's ending restores.
void Passes::DrawCamera(Frame& f, const DrawView& v) {
  Program& mesh = f.programs.mesh;
  Program& quad = f.programs.quad;
  Program& sprite = f.programs.sprite;
  Program& sky = f.programs.sky;
  RenderStats& stats = f.stats;

  switch (v.clearFlags) {
    case ClearFlags::Sky:
      // Depth is cleared while depth writes are still on, since glClear obeys the depth mask. The
      // sky then draws without testing or writing depth, so everything later in the view covers
      // it.
      glClear(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glUseProgram(sky.id);
      glUniform4f(sky["uTop"], v.skyTopColor.r, v.skyTopColor.g, v.skyTopColor.b, 1);
      glUniform4f(sky["uBottom"], v.skyBottomColor.r, v.skyBottomColor.g, v.skyBottomColor.b, 1);
      // The three vertices use no attributes, but a core profile still requires some VAO to be
      // bound for a draw.
      glBindVertexArray(emptyVao_);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats.drawCalls;
      break;
    case ClearFlags::SolidColor:
      glClearColor(v.backgroundColor.r, v.backgroundColor.g, v.backgroundColor.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    // Keeps the colours of earlier views but not their depth, so this view covers them wherever it
    // draws.
    case ClearFlags::DepthOnly:
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    // Depth survives as well, so this view's objects can be hidden behind those of earlier views.
    case ClearFlags::Nothing:
      break;
  }

  // `index` is the item's place in the whole list, not in the view. An item without a GPU mesh or
  // with a sub-mesh past the end is skipped and not counted.
  auto drawMesh = [&](std::size_t index, const DrawItem& item) {
    const GpuMesh* g = itemMeshes_[index];
    if (!g || item.subMesh >= static_cast<int>(g->subs.size())) return;
    glBindVertexArray(g->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const auto stride = static_cast<GLsizei>(sizeof(DrawInstance));
    // GL 3.3 and ES 3.0 have no base-instance draw, so the attribute pointers are moved to the
    // item's first instance instead. With first = 3 the matrix columns start at bytes 300, 316,
    // 332 and 348, and the normal columns at 364, 376 and 388.
    const std::size_t base = item.first * sizeof(DrawInstance);
    for (int c = 0; c < 4; ++c)
      glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + c * sizeof(vec4)));
    for (int c = 0; c < 3; ++c)
      glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(base + sizeof(mat4) + c * sizeof(vec3)));
    // Counted in indices, while the draw call wants a byte offset: index 300 becomes 1200.
    const auto [firstIndex, indexCount] = g->subs[item.subMesh];
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(firstIndex * sizeof(std::uint32_t)),
                            static_cast<GLsizei>(item.count));
    ++stats.drawCalls;
  };
  // Must come before drawQuads, whose attribute pointers are recorded in the VAO bound here.
  // Ground quads lie along world X and Z; the others use the camera's right and up, so they face
  // it.
  auto useQuads = [&](bool ground) {
    glUseProgram(quad.id);
    glUniformMatrix4fv(quad["uViewProj"], 1, GL_FALSE, &v.viewProjection[0][0]);
    const vec3 ax = ground ? vec3(1, 0, 0) : v.right, ay = ground ? vec3(0, 0, 1) : v.up;
    glUniform3f(quad["uAxisX"], ax.x, ax.y, ax.z);
    glUniform3f(quad["uAxisY"], ay.x, ay.y, ay.z);
    glBindVertexArray(quadVao_);
  };
  auto drawQuads = [&](const DrawItem& item) {
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    const auto stride = static_cast<GLsizei>(sizeof(DrawQuad));
    // Each quad is 32 bytes: with first = 10 the centre and size are read from byte 320 and the
    // colour from 336.
    const std::size_t base = item.first * sizeof(DrawQuad);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + sizeof(vec4)));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(item.count));
    ++stats.drawCalls;
  };

  // Opaques first, depth written.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glUseProgram(mesh.id);
  glUniformMatrix4fv(mesh["uViewProj"], 1, GL_FALSE, &v.viewProjection[0][0]);
  const DrawLight& light = f.light;
  glUniform3f(mesh["uLightDir"], light.toLight.x, light.toLight.y, light.toLight.z);
  glUniform3f(mesh["uLightColor"], light.color.x, light.color.y, light.color.z);
  glUniform3f(mesh["uAmbient"], light.ambient.x, light.ambient.y, light.ambient.z);
  SetFog(mesh, v, false);

  // Remembers which program and layout are set up, so a run of labels or meshes does not bind them
  // again. It starts as Mesh because that program was bound just above.
  enum class Bound { Other, Mesh, Text };
  Bound program = Bound::Mesh;
  const Material* current = nullptr;
  bool blending = false;
  // Widened before adding, so the sum cannot wrap at 32 bits where size_t is wider.
  const std::size_t end = std::size_t(v.firstItem) + v.itemCount;
  for (std::size_t i = v.firstItem; i < end; ++i) {
    const DrawItem& item = f.list.items[i];
    // Happens once per view. No opaque may come after it, as nothing in the loop turns depth
    // writes back on.
    if (item.pass != DrawPass::Opaque && !blending) {
      // Shadows and see-through things blend over the opaques and leave the depth alone.
      blending = true;
      glEnable(GL_BLEND);
      glDepthMask(GL_FALSE);
      glDisable(GL_CULL_FACE);
      SetBlend(false);
    }
    switch (item.pass) {
      case DrawPass::Opaque:
        // Opaques are sorted by material, so comparing with the last one sets each material once
        // per run.
        if (item.material != current) {
          current = item.material;
          UseMaterial(mesh, f.resources, *current);
        }
        drawMesh(i, item);
        break;
      case DrawPass::BlobShadow:
        useQuads(true);
        SetFog(quad, v, false);
        glUniform1i(quad["uShape"], 2);
        glUniform4f(quad["uColor"], 1, 1, 1, 1);
        // Pulls the flat quads slightly towards the camera in depth, so they pass the depth test
        // against the ground they lie on instead of flickering.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1, -1);
        drawQuads(item);
        glDisable(GL_POLYGON_OFFSET_FILL);
        program = Bound::Other;
        break;
      case DrawPass::Transparent:
        // Matrix, light and fog were set in this program at the start of the view and are kept by
        // it, so binding it again is enough.
        if (program != Bound::Mesh) {
          program = Bound::Mesh;
          glUseProgram(mesh.id);
        }
        // Not skipped for a repeated material: a label or particle system drawn in between may
        // have changed the texture, culling and blending.
        UseMaterial(mesh, f.resources, *item.material);
        drawMesh(i, item);
        break;
      case DrawPass::Text3D:
        // Labels in a row share the matrix, fog, atlas and layout. Only the vertex range differs
        // between them.
        if (program != Bound::Text) {
          program = Bound::Text;
          glUseProgram(sprite.id);
          glUniformMatrix4fv(sprite["uMatrix"], 1, GL_FALSE, &v.viewProjection[0][0]);
          glUniform1i(sprite["uMode"], 1);
          SetFog(sprite, v, false);
          glActiveTexture(GL_TEXTURE0);
          glBindTexture(GL_TEXTURE_2D, f.resources.FontTexture(f.list.font));
          glBindVertexArray(glyphVao_);
        }
        glDisable(GL_CULL_FACE);
        SetBlend(false);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(item.first), static_cast<GLsizei>(item.count));
        ++stats.drawCalls;
        break;
      case DrawPass::Particles: {
        program = Bound::Other;
        useQuads(false);
        // May be null. The system then draws untextured, with the default Color as its tint and
        // the white texture bound.
        const Material* m = item.material;
        const bool additive = m && m->renderMode == RenderMode::Additive;
        const bool textured = m && m->mainTexture;
        SetFog(quad, v, additive);
        glUniform1i(quad["uShape"], textured ? 1 : 0);
        const Color tint = m ? m->color : Color();
        glUniform4f(quad["uColor"], tint.r, tint.g, tint.b, tint.a);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textured ? f.resources.TextureId(m->mainTexture) : f.resources.white());
        glDisable(GL_CULL_FACE);
        SetBlend(additive);
        drawQuads(item);
        break;
      }
    }
  }
  // Depth writes must be on again before the next view, or its glClear would leave the old depth
  // in place.
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

void Passes::DrawOverlay(Frame& f) {
  const Draw2D& canvas = f.list.overlay;
  // Leaves before any state is touched or the buffer filled.
  if (canvas.vertices().empty()) return;
  Stream(overlayVbo_, canvas.vertices(), overlayCap_);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  SetBlend(false);
  Program& sprite = f.programs.sprite;
  glUseProgram(sprite.id);
  // Screen pixels whatever the target's size: a capture at k times draws the same layout.
  const vec2 screen = canvas.size();
  // Maps pixels to clip space with the origin at the bottom left: on a 1280x720 canvas (640, 360)
  // becomes (0, 0), the centre of a target of any size.
  const mat4 pixels = glm::ortho(0.0f, screen.x, 0.0f, screen.y, -1.0f, 1.0f);
  glUniformMatrix4fv(sprite["uMatrix"], 1, GL_FALSE, &pixels[0][0]);
  // Labels drawn earlier leave their view's fog in this shared program, so it is overwritten with
  // an amount of 0.
  glUniform3f(sprite["uFog"], 0, 1, 0);
  glUniform1i(sprite["uAdditive"], 0);
  glBindVertexArray(overlayVao_);
  glActiveTexture(GL_TEXTURE0);
  // Depth testing is off, so batch order alone decides what ends up on top.
  for (const Draw2D::Batch& b : canvas.batches()) {
    glUniform1i(sprite["uMode"], b.font ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, b.font ? f.resources.FontTexture(b.font) : f.resources.TextureId(b.texture));
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++f.stats.drawCalls;
  }
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

}  // namespace engine::gl
