#pragma once
// The renderer's GL programs: sources kept inside the GLSL ES 3.00 subset, built for the
// context at hand. Private to platform/render.
#include <epoxy/gl.h>

#include <string>
#include <unordered_map>

namespace engine::gl {

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> uniforms;
  // The uniform's location, looked up once.
  GLint operator[](const char* name);
};

struct Programs {
  Program mesh;    // lit or unlit meshes, instanced
  Program sky;     // the two-colour sky behind everything
  Program quad;    // particles and blob shadows, one quad per instance
  Program sprite;  // textured triangles: 3D labels and the 2D overlay

  // Desktop GLSL 3.30 or GLSL ES 3.00 (`es`); only the first lines differ.
  // False with the compiler's or linker's message.
  bool Build(bool es, std::string* error);
  void Release();
};

}  // namespace engine::gl
