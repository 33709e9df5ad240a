// The offscreen target for captures.
#include "platform/render/gl_capture.h"

#include <algorithm>

namespace engine::gl {

// Must run before Begin(): until then both limits are 0, and Ensure() refuses any size with a
// positive side.
void Offscreen::Start() {
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer_);
}

bool Offscreen::Begin(glm::ivec2 size, std::string* error) {
  // Saved before Ensure(), which binds framebuffers of its own while building the target.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous_);
  if (!Ensure(size, error)) {
    // A failed Ensure() may have bound and then deleted its framebuffers, which leaves binding 0,
    // so the caller's is put back.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
  return true;
}

// glReadPixels cannot read a multisampled framebuffer, so the samples are first blitted into the
// single-sample one. A multisample resolve needs source and destination rectangles of equal size,
// hence size_ on both sides.
void Offscreen::Finish(Image& out) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
  glBlitFramebuffer(0, 0, size_.x, size_.y, 0, 0, size_.x, size_.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
  out = Image(size_.x, size_.y);
  // A row is width * 4 bytes, already a multiple of 4, so this alignment adds no padding between
  // rows.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  // Blending leaves partial alpha behind; a screenshot is opaque.
  for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
}

// Builds two framebuffers: a multisampled one with colour and depth to draw into, and a
// single-sample one with colour only to resolve into.
bool Offscreen::Ensure(glm::ivec2 size, std::string* error) {
  if (size.x > maxRenderbuffer_ || size.y > maxRenderbuffer_) {
    if (error)
      *error = "capture of " + std::to_string(size.x) + "x" + std::to_string(size.y) + " exceeds the GL limit of " +
               std::to_string(maxRenderbuffer_);
    return false;
  }
  // Captures of an unchanged size reuse the target. Release() zeroes the names and the size, so
  // this cannot match a deleted one.
  if (size == size_ && msFbo_) return true;
  Release();
  // Four samples, or fewer if the context offers less: a limit of 8 gives 4, a limit of 2 gives 2.
  // Colour and depth must share the count for the framebuffer to be complete.
  const GLsizei samples = std::min<GLint>(4, maxSamples_);
  glGenRenderbuffers(1, &msColor_);
  glBindRenderbuffer(GL_RENDERBUFFER, msColor_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
  glGenRenderbuffers(1, &msDepth_);
  glBindRenderbuffer(GL_RENDERBUFFER, msDepth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x, size.y);
  glGenFramebuffers(1, &msFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glGenRenderbuffers(1, &resolveColor_);
  glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
  glGenFramebuffers(1, &resolveFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
  ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!ok) {
    Release();
    if (error) *error = "offscreen framebuffer incomplete";
    return false;
  }
  // Recorded only on success, so after a failure the next call builds from scratch.
  size_ = size;
  return true;
}

// Works on a half-built target, since names still 0 are skipped. It leaves previous_ alone because
// Begin() needs it after a failed Ensure().
void Offscreen::Release() {
  if (msFbo_) glDeleteFramebuffers(1, &msFbo_);
  if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
  const GLuint rbs[3] = {msColor_, msDepth_, resolveColor_};
  for (GLuint rb : rbs)
    if (rb) glDeleteRenderbuffers(1, &rb);
  msFbo_ = resolveFbo_ = msColor_ = msDepth_ = resolveColor_ = 0;
  size_ = glm::ivec2(0);
}

}  // namespace engine::gl
