// Images and textures; PNG in and out, JPEG in, through stb.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/ids.h"
#include "platform/render/render.h"

namespace engine {

namespace {
// Clamped first, so out-of-range colours saturate instead of wrapping: 2.0 gives 255 and -1 gives
// 0. lround picks the nearest step: 0.5 scales to 127.5 and becomes 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

// A negative size becomes 0, which leaves `pixels` empty and makes empty() true.
Image::Image(int w, int h, const Color& fill) : width(std::max(w, 0)), height(std::max(h, 0)) {
  // The cast comes first so the product is worked out in size_t; int arithmetic could overflow on
  // a large image.
  pixels.resize(static_cast<std::size_t>(width) * height * 4);
  const std::uint8_t c[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], c, 4);
}

Color Image::Pixel(int x, int y) const {
  // Must come before the clamps: with a width of 0 the upper limit would be -1, below the lower
  // one, which std::clamp does not allow.
  if (empty()) return Color(0, 0, 0, 0);
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

void Image::SetPixel(int x, int y, const Color& c) {
  // Unlike Pixel, which clamps, a write outside the image is dropped. This also covers an empty
  // image, where no x is below a width of 0.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

bool Image::SavePng(const std::string& path, std::string* error) const {
  // The fields are public and can disagree, so the buffer's size is checked before the row copies
  // rely on it.
  if (empty() || pixels.size() != static_cast<std::size_t>(width) * height * 4) {
    if (error) *error = "empty image";
    return false;
  }
  // Files store the top row first.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> flipped(pixels.size());
  // Row y lands in row height - 1 - y: with 3 rows, row 0 goes to row 2 and row 1 stays.
  for (int y = 0; y < height; ++y)
    std::memcpy(&flipped[(height - 1 - y) * row], &pixels[y * row], row);
  if (!stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(row))) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool Image::LoadPng(const std::string& path, Image& out, std::string* error) {
  int w = 0, h = 0, n = 0;
  // The final 4 asks stb for RGBA whatever the file holds, so the copy below can count on 4 bytes
  // a pixel; `n` only receives the file's own channel count.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  // `out` has not been touched yet, so a failed load leaves the caller's image as it was.
  if (!data) {
    if (error) *error = "cannot read image " + path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "?");
    return false;
  }
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) std::memcpy(&out.pixels[(h - 1 - y) * row], data + y * row, row);
  stbi_image_free(data);
  return true;
}

bool Image::Decode(std::span<const std::uint8_t> bytes, Image& out, std::string* error) {
  int w = 0, h = 0, n = 0;
  stbi_uc* data = nullptr;
  // stb takes the length as an int, so a larger buffer is not passed on; `data` stays null and the
  // failure branch below answers.
  if (bytes.size() <= 0x7fffffffu)
    data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!data) {
    const char* why = stbi_failure_reason();
    if (error) *error = std::string("cannot decode the image: ") + (why ? why : "?");
    return false;
  }
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) std::memcpy(&out.pixels[(h - 1 - y) * row], data + y * row, row);
  stbi_image_free(data);
  return true;
}

Texture::Texture(Image image, std::string textureName)
    : name(std::move(textureName)), image_(std::move(image)), id_(detail::NextResourceId()) {}

std::shared_ptr<Texture> Texture::Load(const std::string& path, std::string* error) {
  // Noted before the read, so a file that fails to load is recorded as used too.
  FileUse::Note(path);
  Image image;
  if (!Image::LoadPng(path, image, error)) return nullptr;
  return std::make_shared<Texture>(std::move(image), path);
}

void Texture::SetImage(Image image) {
  image_ = std::move(image);
  // The id stays and the version moves, which lets a holder of a copy tell new contents from a
  // different texture.
  ++version_;
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
  if (&other == this) return;
  // Field by field: the name is never copied, so a change of look mid-level takes no memory.
  color = other.color;
  renderMode = other.renderMode;
  lit = other.lit;
  doubleSided = other.doubleSided;
  // The texture is shared, not duplicated. id_ is left out, so this material keeps its place
  // wherever draws are ordered by id.
  mainTexture = other.mainTexture;
  textureScale = other.textureScale;
  textureOffset = other.textureOffset;
}

}  // namespace engine
