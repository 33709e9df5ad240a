// Reading .glb files: the container is checked first, tinygltf parses the JSON, then every
// index and byte range the model uses is checked before it is read, and everything is
// converted to our coordinates (render.h, "models"). The one file that includes tiny_gltf.h.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <map>

#include "platform/render/render.h"

namespace engine {
namespace {

// Turns the bytes of a .glb file into a Model. Model::Parse checks the container, lets tinygltf
// parse it with file access and image decoding switched off, then has GlbReader walk the result:
// buffer views, textures, materials, nodes with their skins and meshes, and last animations. Later
// steps index what earlier ones checked or filled, so the order matters. Geometry, transforms and
// keys are mirrored in x as they are copied. A failing step returns false, the first message is
// kept, and Parse gives back null with the file name in front of it.
constexpr std::uint32_t kMagic = 0x46546C67;      // "glTF"
// Read as a little-endian word, the first letter is the lowest byte: 0x4A is 'J', then 'S', 'O'
// and 'N'.
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"
// Far above any model a phone draws; keeps a corrupt count from asking for all the memory.
constexpr std::size_t kMaxElements = std::size_t(1) << 24;
// Roots count as depth 1, so a chain of 256 nodes passes and the 257th fails.
constexpr int kMaxDepth = 256;

// Takes unsigned numbers only. Values that may be negative go through std::to_string at the call,
// since -1 would print here as 18446744073709551615.
std::string N(std::uint64_t n) { return std::to_string(n); }

std::uint32_t Word(const std::uint8_t* p) {
  // Copied rather than cast because p may have any alignment. The caller makes sure that four
  // bytes are there.
  std::uint32_t v;
  std::memcpy(&v, p, 4);  // the format is little-endian, as are the machines we run on
  return v;
}

// The 12-byte header and the chunk headers, so a cut or mislabelled file gets a plain answer.
bool CheckContainer(std::span<const std::uint8_t> bytes, std::string& what, std::span<const std::uint8_t>& json,
                    bool& hasBin) {
  // Sizes are held in 64 bits so that sums such as 20 + jsonLength, with a length of up to 32
  // bits, cannot wrap round.
  const std::uint64_t size = bytes.size();
  const std::uint8_t* p = bytes.data();
  if (size < 12) {
    what = "truncated: " + N(size) + " bytes, shorter than the 12-byte header";
    return false;
  }
  if (Word(p) != kMagic) {
    // Only shapes the message: a file whose first byte above a space is '{' is probably the text
    // form, so the answer can say which form is read.
    const std::uint8_t* first = std::find_if(p, p + size, [](std::uint8_t c) { return c > ' '; });
    const bool text = first != p + size && *first == '{';
    what = std::string("not a binary glTF: it does not start with 'glTF'") +
           (text ? " (a text .gltf? only .glb files, with their data inside, are read)" : "");
    return false;
  }
  if (const std::uint32_t version = Word(p + 4); version != 2) {
    what = "glTF version " + N(version) + "; only version 2 is read";
    return false;
  }
  const std::uint64_t length = Word(p + 8);
  // A file longer than its header says is accepted here; only a shorter one counts as cut.
  if (length > size) {
    what = "truncated: the header says " + N(length) + " bytes but the file has " + N(size);
    return false;
  }
  // 12 bytes of file header and 8 of chunk header make 20, the least a file can have. Passing this
  // also keeps the subtractions of 20 below from going under zero.
  if (length < 20) {
    what = "truncated: no room for the JSON chunk in " + N(length) + " bytes";
    return false;
  }
  const std::uint64_t jsonLength = Word(p + 12);
  if (Word(p + 16) != kJsonChunk) {
    what = "the first chunk is not JSON";
    return false;
  }
  if (jsonLength > length - 20) {
    what = "truncated: the JSON chunk says " + N(jsonLength) + " bytes but " + N(length - 20) + " remain";
    return false;
  }
  // Points into the caller's bytes, without a copy. Parse uses it only to explain a failed load.
  json = bytes.subspan(20, static_cast<std::size_t>(jsonLength));
  // The next chunk starts right behind the JSON: with 100 bytes of JSON that is byte 120. A file
  // that ends there simply has no BIN chunk.
  const std::uint64_t at = 20 + jsonLength;
  if (at < length) {
    if (length - at < 8) {
      what = "truncated: a chunk header takes 8 bytes but " + N(length - at) + " remain";
      return false;
    }
    const std::uint64_t binLength = Word(p + at);
    // A second chunk of another type is no error here; hasBin just stays false, which Parse uses
    // to explain a buffer without data.
    hasBin = Word(p + at + 4) == kBinChunk;
    if (hasBin && binLength > length - at - 8) {
      what = "truncated: the BIN chunk says " + N(binLength) + " bytes but " + N(length - at - 8) + " remain";
      return false;
    }
  }
  return true;
}

// Buffers live in the file; nothing is read from elsewhere.
bool AnyFile(const std::string&, void*) { return true; }
// Leaves paths as they are, so the message from ReadNoFile shows the path the file itself gave.
std::string SamePath(const std::string& path, void*) { return path; }
// AnyFile says that each path exists, so a reference to an outside file gets as far as this
// function and fails with a message of its own instead of a plain 'not found'. The text is
// appended because err may already hold something.
bool ReadNoFile(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err += "'" + path + "' is outside the file: a .glb keeps its buffers inside";
  return false;
}
bool WriteNoFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }
// Images are decoded once their buffer views have been checked (DecodeImage).
bool LeaveImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // True counts as loaded, so tinygltf carries on with the pixels undecoded.
  return true;
}

// Serves messages only, so an unknown code gets words that still fit the sentence: 'accessor 3
// (...) is of no known type; expected VEC3'.
const char* TypeName(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return "SCALAR";
    case TINYGLTF_TYPE_VEC2:
      return "VEC2";
    case TINYGLTF_TYPE_VEC3:
      return "VEC3";
    case TINYGLTF_TYPE_VEC4:
      return "VEC4";
    case TINYGLTF_TYPE_MAT2:
      return "MAT2";
    case TINYGLTF_TYPE_MAT3:
      return "MAT3";
    case TINYGLTF_TYPE_MAT4:
      return "MAT4";
    default:
      return "of no known type";
  }
}

const char* ComponentName(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      return "bytes";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return "unsigned bytes";
    case TINYGLTF_COMPONENT_TYPE_SHORT:
      return "shorts";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return "unsigned shorts";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      return "unsigned ints";
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return "floats";
    default:
      return "components of no known type";
  }
}

// Reads one component as a double, which holds each 32-bit integer and float exactly, so large
// indices survive the trip. The bytes are copied because p may be unaligned. Normalised signed
// values are clamped because the range is lopsided: a byte of -128 gives -1.008, which becomes -1.
// The flag has no effect on unsigned ints and floats.
double ComponentValue(const std::uint8_t* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      std::int8_t v;
      std::memcpy(&v, p, 1);
      return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- the mirror (render.h, "models")

vec3 MirrorPoint(const vec3& p) { return {-p.x, p.y, p.z}; }
// (x, y, z, w) -> (x, -y, -z, w); glm takes w first.
quat MirrorRotation(double x, double y, double z, double w) {
  // A mirror in x keeps the turn about x and reverses those about y and z: a quarter turn about y,
  // (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707).
  return quat(static_cast<float>(w), static_cast<float>(x), static_cast<float>(-y), static_cast<float>(-z));
}
// S M S with S = diag(-1, 1, 1): an element changes sign when exactly one of its row and column is x.
mat4 MirrorMatrix(mat4 m) {
  // Starts at 1 because m[0][0] would change sign twice. k = 3 takes in the translation's x at
  // m[3][0], which matches MirrorPoint.
  for (int k = 1; k < 4; ++k) {
    m[0][k] = -m[0][k];
    m[k][0] = -m[k][0];
  }
  return m;
}

// Splits a matrix into move, turn and scale, taking it to be made of just these; shear has no
// place in the result. Column lengths give the scale. As lengths lose the sign, a mirroring matrix
// gets its minus put on x: columns (-2,0,0), (0,1,0), (0,0,1) give scale (-2, 1, 1) and no
// rotation.
void Decompose(const mat4& m, vec3& position, quat& rotation, vec3& scale) {
  position = vec3(m[3]);
  glm::mat3 basis(m);
  scale = vec3(glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2]));
  if (glm::determinant(basis) < 0) scale.x = -scale.x;
  // Dividing by the signed scale turns a mirrored basis back into a plain rotation, which
  // quat_cast needs. A column of length zero is left alone, as dividing it would give NaN.
  for (int i = 0; i < 3; ++i)
    if (scale[i] != 0) basis[i] /= scale[i];
  rotation = glm::normalize(glm::quat_cast(basis));
}

// ---------------------------------------------------------------- the reader

class GlbReader {
 public:
  // Both are kept as references, so the parsed file and the model must outlive the reader.
  GlbReader(const tinygltf::Model& gltf, Model& out) : g_(gltf), out_(out) {}
  std::string error;

  // The order carries the checks: images and accessors use buffer views without testing their
  // extent again, materials index the finished textures, and meshes index the finished materials.
  // The && stops at the first step that fails.
  bool Read() { return CheckViews() && ReadTextures() && ReadMaterials() && ReadNodes() && ReadAnimations(); }

 private:
  bool Fail(std::string what) {
    // Returns false so that callers can write 'return Fail(...)'. The first message is kept, as it
    // is the one nearest the cause.
    if (error.empty()) error = std::move(what);
    return false;
  }
  template <class T>
  static std::string Name(const std::vector<T>& list, int index, const char* kind) {
    // The index must already be in range. Gives "mesh 'Body'" for a named entry and "mesh 3" for
    // one without a name.
    const std::string& given = list[static_cast<std::size_t>(index)].name;
    return std::string(kind) + " " + (given.empty() ? N(index) : "'" + given + "'");
  }
  template <class T>
  bool InRange(int index, const std::vector<T>& list, const std::string& who, const char* what) {
    // The sign is tested before the cast, which would turn -1 into a huge number. On failure the
    // message is already stored, so callers just return false.
    if (index >= 0 && static_cast<std::size_t>(index) < list.size()) return true;
    return Fail(who + " names " + what + " " + std::to_string(index) + ", but the file has " + N(list.size()));
  }

  bool CheckViews() {
    for (std::size_t i = 0; i < g_.bufferViews.size(); ++i) {
      const tinygltf::BufferView& v = g_.bufferViews[i];
      const std::string who = "buffer view " + N(i);
      if (!InRange(v.buffer, g_.buffers, who, "buffer")) return false;
      const std::uint64_t size = g_.buffers[static_cast<std::size_t>(v.buffer)].data.size();
      // Compared by subtraction because offset plus length could wrap round. With a 100-byte
      // buffer, an offset of 90 and a length of 20, 20 is more than the 10 left and the view
      // fails.
      if (v.byteOffset > size || v.byteLength > size - v.byteOffset)
        return Fail(who + " covers bytes " + N(v.byteOffset) + ".." + N(std::uint64_t(v.byteOffset) + v.byteLength) +
                    " of buffer " + N(static_cast<std::uint64_t>(v.buffer)) + ", which holds " + N(size));
      // A stride of 0 passes and means tightly packed; Accessor then uses the element size.
      if (v.byteStride > 252) return Fail(who + " strides " + N(v.byteStride) + " bytes; at most 252 are allowed");
    }
    return true;
  }

  // Accessor `index` as `width` values an element (its type's component count), integers
  // that are marked normalised scaled to 0..1 or -1..1. Every byte it reads is checked first.
  template <class T>
  bool Accessor(int index, const std::string& what, std::initializer_list<int> types,
                std::initializer_list<int> components, std::vector<T>& out, int& width) {
    if (!InRange(index, g_.accessors, what, "accessor")) return false;
    const tinygltf::Accessor& a = g_.accessors[static_cast<std::size_t>(index)];
    const std::string who = "accessor " + N(static_cast<std::uint64_t>(index)) + " (" + what + ")";
    // Each caller lists the types and components it can use. Testing them before the sizes are
    // worked out means that ComponentValue meets only codes it knows.
    if (std::find(types.begin(), types.end(), a.type) == types.end()) {
      std::string wanted;
      for (int t : types) wanted += (wanted.empty() ? "" : " or ") + std::string(TypeName(t));
      return Fail(who + " is " + TypeName(a.type) + "; expected " + wanted);
    }
    if (std::find(components.begin(), components.end(), a.componentType) == components.end()) {
      std::string wanted;
      for (int c : components) wanted += (wanted.empty() ? "" : " or ") + std::string(ComponentName(c));
      return Fail(who + " holds " + ComponentName(a.componentType) + "; expected " + wanted);
    }
    // Comes before any arithmetic or allocation with the count. At most 2^24 elements with a
    // stride of up to 252 bytes keep the products below well inside 64 bits.
    if (a.count > kMaxElements) return Fail(who + " holds " + N(a.count) + " elements, more than a model may");
    width = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    const std::uint64_t element = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(componentSize);
    const std::size_t count = a.count;
    // Stays null for an accessor without a buffer view. Its elements are then the zeros assigned
    // below, which a sparse part may replace.
    const std::uint8_t* base = nullptr;
    std::uint64_t stride = element;
    if (a.bufferView >= 0) {
      if (!InRange(a.bufferView, g_.bufferViews, who, "buffer view")) return false;
      const tinygltf::BufferView& view = g_.bufferViews[static_cast<std::size_t>(a.bufferView)];
      if (view.byteStride) stride = view.byteStride;
      // Elements may have gaps between them but may not overlap: a VEC3 of floats needs a stride
      // of at least 12.
      if (stride < element)
        return Fail(who + ": buffer view " + N(static_cast<std::uint64_t>(a.bufferView)) + " strides " + N(stride) +
                    " bytes, less than its " + N(element) + "-byte elements");
      // The last element needs only its own bytes, not a full stride: three 12-byte elements at
      // stride 16 end at 16 * 2 + 12 = 44, not 48. Zero elements are handled apart because count -
      // 1 would wrap round.
      const std::uint64_t end = count == 0 ? a.byteOffset : a.byteOffset + stride * (count - 1) + element;
      // The offset is tested on its own first, since a huge one could make the sum above wrap to a
      // small number.
      if (a.byteOffset > view.byteLength || end > view.byteLength)
        return Fail(who + " reads bytes " + N(a.byteOffset) + ".." + N(end) + " of buffer view " +
                    N(static_cast<std::uint64_t>(a.bufferView)) + ", which holds " + N(view.byteLength));
      base = g_.buffers[static_cast<std::size_t>(view.buffer)].data.data() + view.byteOffset + a.byteOffset;
    }
    out.assign(count * static_cast<std::size_t>(width), T(0));
    if (base)
      for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < width; ++c)
          out[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)] = static_cast<T>(ComponentValue(
              base + i * stride + static_cast<std::uint64_t>(c * componentSize), a.componentType, a.normalized));
    if (!a.sparse.isSparse) return true;
    return Sparse(a, who, width, componentSize, out);
  }

  // A sparse accessor replaces some elements: an index list and a value list of `count` each.
  template <class T>
  bool Sparse(const tinygltf::Accessor& a, const std::string& who, int width, int componentSize, std::vector<T>& out) {
    const auto& s = a.sparse;
    // The sign is tested before the cast. With the count no larger than the accessor's, which is
    // capped, the products below cannot overflow.
    if (s.count < 0 || static_cast<std::size_t>(s.count) > a.count)
      return Fail(who + ": a sparse count of " + std::to_string(s.count) + " for " + N(a.count) + " elements");
    if (!InRange(s.indices.bufferView, g_.bufferViews, who + "'s sparse indices", "buffer view") ||
        !InRange(s.values.bufferView, g_.bufferViews, who + "'s sparse values", "buffer view"))
      return false;
    const int indexSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(s.indices.componentType));
    if (s.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        s.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        s.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      return Fail(who + "'s sparse indices hold " + ComponentName(s.indices.componentType) +
                  "; expected unsigned ones");
    const auto& iv = g_.bufferViews[static_cast<std::size_t>(s.indices.bufferView)];
    const auto& vv = g_.bufferViews[static_cast<std::size_t>(s.values.bufferView)];
    const std::uint64_t count = static_cast<std::uint64_t>(s.count);
    const std::uint64_t element = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(componentSize);
    // Negative offsets are refused before they are cast to unsigned. Both lists are read tightly
    // packed, so their ends are simply offset plus count times size.
    if (s.indices.byteOffset < 0 || s.values.byteOffset < 0 ||
        static_cast<std::uint64_t>(s.indices.byteOffset) + count * static_cast<std::uint64_t>(indexSize) >
            iv.byteLength ||
        static_cast<std::uint64_t>(s.values.byteOffset) + count * element > vv.byteLength)
      return Fail(who + ": its sparse indices or values reach past their buffer views");
    const std::uint8_t* indices = g_.buffers[static_cast<std::size_t>(iv.buffer)].data.data() + iv.byteOffset +
                                  static_cast<std::size_t>(s.indices.byteOffset);
    const std::uint8_t* values = g_.buffers[static_cast<std::size_t>(vv.buffer)].data.data() + vv.byteOffset +
                                 static_cast<std::size_t>(s.values.byteOffset);
    for (std::uint64_t i = 0; i < count; ++i) {
      const auto at =
          static_cast<std::uint64_t>(ComponentValue(indices + i * indexSize, s.indices.componentType, false));
      // Checked before the write, as the index comes straight from the file. With width 3, index 5
      // replaces out[15] to out[17]; if an index occurs twice, the later value wins.
      if (at >= a.count) return Fail(who + ": sparse index " + N(at) + " is past its " + N(a.count) + " elements");
      for (int c = 0; c < width; ++c)
        out[at * static_cast<std::uint64_t>(width) + static_cast<std::uint64_t>(c)] = static_cast<T>(ComponentValue(
            values + i * element + static_cast<std::uint64_t>(c * componentSize), a.componentType, a.normalized));
    }
    return true;
  }

  // ---------------------------------------------------------------- textures and materials

  bool DecodeImage(int index, Image& out) {
    // Several textures may share one image, so decoded pixels are kept by image index and handed
    // out as copies.
    if (auto it = images_.find(index); it != images_.end()) {
      out = it->second;
      return true;
    }
    const tinygltf::Image& image = g_.images[static_cast<std::size_t>(index)];
    const std::string who = Name(g_.images, index, "image");
    // An image given by a URI has no buffer view and is refused here.
    if (image.bufferView < 0)
      return Fail(who + " is not in the file's binary chunk; only images in buffer views are read");
    if (!InRange(image.bufferView, g_.bufferViews, who, "buffer view")) return false;
    const tinygltf::BufferView& view = g_.bufferViews[static_cast<std::size_t>(image.bufferView)];
    const auto& data = g_.buffers[static_cast<std::size_t>(view.buffer)].data;
    std::string why;
    // The view's range needs no test at this point because CheckViews has already run over all
    // views.
    if (!Image::Decode(std::span<const std::uint8_t>(data.data() + view.byteOffset, view.byteLength), out, &why))
      return Fail(who + ": " + why);
    // Keeps a copy because ReadTextures moves its own into the Texture.
    images_[index] = out;
    return true;
  }

  bool ReadTextures() {
    for (std::size_t i = 0; i < g_.textures.size(); ++i) {
      const tinygltf::Texture& t = g_.textures[i];
      const int index = static_cast<int>(i);
      const std::string who = Name(g_.textures, index, "texture");
      if (t.source < 0) {  // nothing to show: materials using it go without
        // The null keeps the list in step with the file's, so that a material's texture index
        // still finds its own entry.
        out_.textures.push_back(nullptr);
        continue;
      }
      if (!InRange(t.source, g_.images, who, "image")) return false;
      Image image;
      if (!DecodeImage(t.source, image)) return false;
      const std::string& imageName = g_.images[static_cast<std::size_t>(t.source)].name;
      auto texture = std::make_shared<Texture>(std::move(image), !t.name.empty() ? t.name : imageName);
      // Without a sampler the Texture keeps its own default settings.
      if (t.sampler >= 0) {
        if (!InRange(t.sampler, g_.samplers, who, "sampler")) return false;
        const tinygltf::Sampler& s = g_.samplers[static_cast<std::size_t>(t.sampler)];
        // One flag serves both directions, so the texture clamps only if both ask for it. Clamping
        // in S alone, or mirrored repeat, ends up as repeat.
        texture->repeat =
            !(s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE && s.wrapT == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
        // Only the magnifying filter decides; the sampler's minifying filter is not looked at.
        texture->nearestFilter = s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST;
      }
      out_.textures.push_back(std::move(texture));
    }
    return true;
  }

  static float LinearToSrgb(double c) {
    // Factors above 1 are cut to 1 here. For example, a linear 0.5 comes out at about 0.735, while
    // values up to 0.0031308 take the straight part of the curve.
    c = std::clamp(c, 0.0, 1.0);
    return static_cast<float>(c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
  }

  bool ReadMaterials() {
    for (std::size_t i = 0; i < g_.materials.size(); ++i) {
      const tinygltf::Material& m = g_.materials[i];
      const int index = static_cast<int>(i);
      auto material = std::make_shared<Material>(m.name.empty() ? "Material" + N(i) : m.name);
      // glTF keeps colour factors linear; our colours, like the textures, are sRGB.
      const auto& factor = m.pbrMetallicRoughness.baseColorFactor;
      // Alpha is not a colour and passes through unconverted. A factor without exactly four
      // numbers leaves the Material's default colour.
      if (factor.size() == 4)
        material->color = Color(LinearToSrgb(factor[0]), LinearToSrgb(factor[1]), LinearToSrgb(factor[2]),
                                static_cast<float>(factor[3]));
      const int texture = m.pbrMetallicRoughness.baseColorTexture.index;
      if (texture >= 0) {
        if (!InRange(texture, g_.textures, Name(g_.materials, index, "material"), "texture")) return false;
        // May be null, for a texture without an image. The index fits because ReadTextures adds
        // one entry for each texture.
        material->mainTexture = out_.textures[static_cast<std::size_t>(texture)];
      }
      // OPAQUE and MASK both keep the Material's default mode.
      if (m.alphaMode == "BLEND") material->renderMode = RenderMode::Transparent;
      material->doubleSided = m.doubleSided;
      // The extension's mere presence makes the material unlit; its contents are not read.
      material->lit = m.extensions.count("KHR_materials_unlit") == 0;
      out_.materials.push_back(std::move(material));
    }
    return true;
  }

  MaterialRef DefaultMaterial() {
    // Made when the first primitive without a material turns up and shared by the rest. It is not
    // added to out_.materials, whose indices must stay those of the file.
    if (!defaultMaterial_) defaultMaterial_ = std::make_shared<Material>("Default");
    return defaultMaterial_;
  }

  // ---------------------------------------------------------------- nodes, skins, meshes

  bool ReadNodes() {
    const std::size_t count = g_.nodes.size();
    // glTF lists children only, so parents are worked out here, -1 meaning none. Refusing a second
    // parent makes the nodes a forest, which the walk below relies on; a child listed twice by the
    // same node is caught the same way.
    std::vector<int> parent(count, -1);
    for (std::size_t i = 0; i < count; ++i)
      for (int c : g_.nodes[i].children) {
        const std::string who = Name(g_.nodes, static_cast<int>(i), "node");
        if (!InRange(c, g_.nodes, who, "child node")) return false;
        if (c == static_cast<int>(i)) return Fail(who + " is its own child");
        if (parent[static_cast<std::size_t>(c)] >= 0)
          return Fail(Name(g_.nodes, c, "node") + " has two parents: " +
                      Name(g_.nodes, parent[static_cast<std::size_t>(c)], "node") + " and " + who);
        parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
      }

    // Takes the file's default scene, else the first one. With no scenes at all, each node without
    // a parent becomes a root.
    const int scene = g_.defaultScene >= 0 ? g_.defaultScene : (g_.scenes.empty() ? -1 : 0);
    if (scene >= 0) {
      if (!InRange(scene, g_.scenes, "the file", "scene")) return false;
      out_.roots = g_.scenes[static_cast<std::size_t>(scene)].nodes;
    } else {
      for (std::size_t i = 0; i < count; ++i)
        if (parent[i] < 0) out_.roots.push_back(static_cast<int>(i));
    }
    // Nodes outside the scene get an entry too, so child, joint and animation indices from the
    // file can be used as they are.
    out_.nodes.resize(count);
    std::vector<bool> reached(count, false);
    std::vector<std::pair<int, int>> stack;  // node, depth
    for (int r : out_.roots) {
      if (!InRange(r, g_.nodes, "the scene", "node")) return false;
      // A root must have no parent. Nodes that form a loop all have one, so no root leads into a
      // loop and the walk below comes to an end.
      if (parent[static_cast<std::size_t>(r)] >= 0)
        return Fail("the scene lists " + Name(g_.nodes, r, "node") + ", which is a child of " +
                    Name(g_.nodes, parent[static_cast<std::size_t>(r)], "node"));
      stack.push_back({r, 1});
    }
    // Walks with a stack of its own instead of recursion, so a deep file cannot exhaust the call
    // stack before the depth test stops it.
    while (!stack.empty()) {
      const auto [i, depth] = stack.back();
      stack.pop_back();
      // Since a child has a single parent, only a root listed twice can get here.
      if (reached[static_cast<std::size_t>(i)]) return Fail("the scene lists " + Name(g_.nodes, i, "node") + " twice");
      if (depth > kMaxDepth) return Fail("the node hierarchy is deeper than " + N(kMaxDepth));
      reached[static_cast<std::size_t>(i)] = true;
      for (int c : g_.nodes[static_cast<std::size_t>(i)].children) stack.push_back({c, depth + 1});
    }

    for (std::size_t i = 0; i < count; ++i) {
      const tinygltf::Node& n = g_.nodes[i];
      Model::Node& node = out_.nodes[i];
      const std::string who = Name(g_.nodes, static_cast<int>(i), "node");
      node.name = n.name.empty() ? "Node" + N(i) : n.name;
      // 'Arm/L' is kept as 'Arm_L', so two nodes that differed only in this can end up with the
      // same name.
      std::replace(node.name.begin(), node.name.end(), '/', '_');
      node.parent = parent[i];
      node.children = n.children;
      if (n.matrix.size() == 16) {
        mat4 m(1.0f);
        // Both glTF and glm store matrices column by column, so the 16 numbers are copied in
        // order.
        for (int k = 0; k < 16; ++k) glm::value_ptr(m)[k] = static_cast<float>(n.matrix[static_cast<std::size_t>(k)]);
        // Mirrored before it is split, so the three parts come out in our coordinates already. A
        // translation, rotation or scale given as well replaces its part below.
        Decompose(MirrorMatrix(m), node.position, node.rotation, node.scale);
      } else if (!n.matrix.empty()) {
        return Fail(who + " has a matrix of " + N(n.matrix.size()) + " numbers; expected 16");
      }
      if (n.translation.size() == 3)
        node.position = MirrorPoint(vec3(n.translation[0], n.translation[1], n.translation[2]));
      else if (!n.translation.empty())
        return Fail(who + " has a translation of " + N(n.translation.size()) + " numbers; expected 3");
      if (n.rotation.size() == 4) {
        const quat q = MirrorRotation(n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]);
        // A quaternion of nearly zero length cannot be normalised and becomes no rotation.
        node.rotation = glm::length(q) > 1e-6f ? glm::normalize(q) : quat(1, 0, 0, 0);
      } else if (!n.rotation.empty()) {
        return Fail(who + " has a rotation of " + N(n.rotation.size()) + " numbers; expected 4");
      }
      // Scale needs no mirroring: changing the sign of x before and after a scale along the axes
      // cancels out.
      if (n.scale.size() == 3)
        node.scale = vec3(n.scale[0], n.scale[1], n.scale[2]);
      else if (!n.scale.empty())
        return Fail(who + " has a scale of " + N(n.scale.size()) + " numbers; expected 3");
      if (!reached[i]) continue;  // not in the scene: nothing of it is built
      if (n.mesh >= 0) {
        if (!InRange(n.mesh, g_.meshes, who, "mesh")) return false;
        if (n.skin >= 0 && !InRange(n.skin, g_.skins, who, "skin")) return false;
        // Runs for reached nodes only, so a mesh that no scene node uses is not read, nor are its
        // faults reported.
        if (!PartFor(n.mesh, n.skin, node.part)) return false;
      }
    }
    return true;
  }

  bool PartFor(int mesh, int skin, int& part) {
    // The skin is part of the key because a Part carries joints and bind poses. Two nodes with the
    // same mesh and skin share one Part; the same mesh under another skin is read again into a
    // second.
    const auto key = std::make_pair(mesh, skin);
    if (auto it = parts_.find(key); it != parts_.end()) {
      part = it->second;
      return true;
    }
    Model::Part p;
    std::vector<mat4> bindPoses;
    // The skin goes first because ReadMesh checks vertex joints against its joint count. Without a
    // skin the list stays empty and the count is 0.
    if (skin >= 0 && !ReadSkin(skin, p.joints, bindPoses)) return false;
    if (!ReadMesh(mesh, skin, static_cast<int>(p.joints.size()), p)) return false;
    p.mesh->bindPoses = std::move(bindPoses);
    // The index is taken before the push, so the first part is 0. A failed read returns earlier
    // and leaves no entry in parts_.
    part = static_cast<int>(out_.parts.size());
    parts_[key] = part;
    out_.parts.push_back(std::move(p));
    return true;
  }

  bool ReadSkin(int index, std::vector<int>& joints, std::vector<mat4>& bindPoses) {
    const tinygltf::Skin& s = g_.skins[static_cast<std::size_t>(index)];
    const std::string who = Name(g_.skins, index, "skin");
    if (s.joints.empty()) return Fail(who + " has no joints");
    for (int j : s.joints)
      if (!InRange(j, g_.nodes, who, "joint node")) return false;
    joints = s.joints;
    // A skin without inverse bind matrices is valid and keeps the identity for each joint.
    bindPoses.assign(joints.size(), mat4(1.0f));
    if (s.inverseBindMatrices < 0) return true;
    std::vector<float> data;
    int width = 0;
    if (!Accessor(s.inverseBindMatrices, "inverse bind matrices of " + who, {TINYGLTF_TYPE_MAT4},
                  {TINYGLTF_COMPONENT_TYPE_FLOAT}, data, width))
      return false;
    // Too few matrices fail, while extra ones are ignored: 20 joints need at least 320 floats.
    if (data.size() < joints.size() * 16)
      return Fail(who + " has " + N(data.size() / 16) + " inverse bind matrices for " + N(joints.size()) + " joints");
    // The glTF joint matrix is joint-world times inverse-bind: our bind pose exactly.
    for (std::size_t j = 0; j < joints.size(); ++j) bindPoses[j] = MirrorMatrix(glm::make_mat4(&data[j * 16]));
    return true;
  }

  bool ReadMesh(int index, int skin, int jointCount, Model::Part& part) {
    const tinygltf::Mesh& gm = g_.meshes[static_cast<std::size_t>(index)];
    auto mesh = std::make_shared<Mesh>(gm.name.empty() ? "Mesh" + N(static_cast<std::uint64_t>(index)) : gm.name);
    const std::string meshName = Name(g_.meshes, index, "mesh");
    // The primitives' vertices are joined in these arrays, which must stay equally long: a
    // primitive that lacks an attribute is padded with defaults. Each primitive gives one sub-mesh
    // and one material at the same position in both lists.
    std::vector<vec3> positions, normals;
    std::vector<vec2> uvs;
    std::vector<Color> colors;
    std::vector<BoneWeight> weights;
    bool anyColors = false;
    std::vector<std::vector<std::uint32_t>> subMeshes;
    std::vector<float> data;
    int width = 0;
    using Kinds = std::initializer_list<int>;
    constexpr int kFloat = TINYGLTF_COMPONENT_TYPE_FLOAT, kUByte = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                  kUShort = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, kUInt = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    for (std::size_t pi = 0; pi < gm.primitives.size(); ++pi) {
      const tinygltf::Primitive& prim = gm.primitives[pi];
      const std::string what = meshName + " primitive " + N(pi);
      // tinygltf leaves the mode at -1 when it is not set, and glTF's default is triangles.
      const int mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
      if (mode != TINYGLTF_MODE_TRIANGLES)
        return Fail(what + " draws mode " + N(static_cast<std::uint64_t>(mode)) + "; only triangles (4) are read");
      auto attribute = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
      };
      const int positionAccessor = attribute("POSITION");
      if (positionAccessor < 0) return Fail(what + " has no POSITION");
      if (!Accessor(positionAccessor, "POSITION of " + what, Kinds{TINYGLTF_TYPE_VEC3}, Kinds{kFloat}, data, width))
        return false;
      // Where this primitive's vertices start in the joined arrays. If 100 came before, its index
      // 5 becomes 105.
      const std::size_t base = positions.size();
      const std::size_t n = data.size() / 3;
      // Each accessor has its own cap, but many primitives could add up past it. The limit on the
      // sum also keeps base plus index within 32 bits.
      if (base + n > kMaxElements) return Fail(meshName + " has more vertices than a model may");
      for (std::size_t i = 0; i < n; ++i)
        positions.push_back(MirrorPoint(vec3(data[3 * i], data[3 * i + 1], data[3 * i + 2])));
      // Attributes are joined by position, so one with a different count would shift the vertices
      // of the primitives after it. Returns true, or fails with a message.
      auto sameCount = [&](const char* name, std::size_t got) {
        return got == n || Fail(what + ": " + name + " has " + N(got) + " entries for " + N(n) + " positions");
      };

      const int normalAccessor = attribute("NORMAL");
      if (normalAccessor >= 0) {
        if (!Accessor(normalAccessor, "NORMAL of " + what, Kinds{TINYGLTF_TYPE_VEC3}, Kinds{kFloat}, data, width) ||
            !sameCount("NORMAL", data.size() / 3))
          return false;
        // Normals mirror as points do. They are brought to unit length here, and one of almost no
        // length becomes straight up instead of NaN.
        for (std::size_t i = 0; i < n; ++i) {
          const vec3 v = MirrorPoint(vec3(data[3 * i], data[3 * i + 1], data[3 * i + 2]));
          const float len = glm::length(v);
          normals.push_back(len > 1e-12f ? v / len : vec3(0, 1, 0));
        }
      } else {
        normals.resize(base + n, vec3(0.0f));  // made from the triangles below
      }

      const int uvAccessor = attribute("TEXCOORD_0");
      if (uvAccessor >= 0) {
        if (!Accessor(uvAccessor, "TEXCOORD_0 of " + what, Kinds{TINYGLTF_TYPE_VEC2}, Kinds{kFloat, kUByte, kUShort},
                      data, width) ||
            !sameCount("TEXCOORD_0", data.size() / 2))
          return false;
        // Turns v over: glTF counts it down from the top of the image, so 0.25 becomes 0.75.
        for (std::size_t i = 0; i < n; ++i) uvs.push_back(vec2(data[2 * i], 1.0f - data[2 * i + 1]));
      } else {
        uvs.resize(base + n, vec2(0.0f));
      }

      const int colorAccessor = attribute("COLOR_0");
      colors.resize(base, Color());
      if (colorAccessor >= 0) {
        if (!Accessor(colorAccessor, "COLOR_0 of " + what, Kinds{TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4},
                      Kinds{kFloat, kUByte, kUShort}, data, width) ||
            !sameCount("COLOR_0", data.size() / static_cast<std::size_t>(width)))
          return false;
        // One coloured primitive is enough to give the whole mesh colours; the others are filled
        // with Color(). With none, SetColors is not called at all.
        anyColors = true;
        for (std::size_t i = 0; i < n; ++i) {
          // The stride is the width Accessor reported, 3 or 4. Three-component colours get an
          // alpha of 1.
          const float* c = &data[i * static_cast<std::size_t>(width)];
          colors.push_back(Color(c[0], c[1], c[2], width == 4 ? c[3] : 1.0f));
        }
      } else {
        colors.resize(base + n, Color());
      }

      // Filled with empty weights first, so a primitive without joints still keeps its place in a
      // skinned mesh.
      weights.resize(base + n, BoneWeight{});
      const int jointAccessor = attribute("JOINTS_0"), weightAccessor = attribute("WEIGHTS_0");
      // Joints are skipped when the node has no skin, since there would be nothing for them to
      // name.
      if (skin >= 0 && jointAccessor >= 0) {
        if (weightAccessor < 0) return Fail(what + " has JOINTS_0 without WEIGHTS_0");
        std::vector<std::uint32_t> joints;
        if (!Accessor(jointAccessor, "JOINTS_0 of " + what, Kinds{TINYGLTF_TYPE_VEC4}, Kinds{kUByte, kUShort}, joints,
                      width) ||
            !sameCount("JOINTS_0", joints.size() / 4) ||
            !Accessor(weightAccessor, "WEIGHTS_0 of " + what, Kinds{TINYGLTF_TYPE_VEC4}, Kinds{kFloat, kUByte, kUShort},
                      data, width) ||
            !sameCount("WEIGHTS_0", data.size() / 4))
          return false;
        for (std::size_t i = 0; i < n; ++i) {
          BoneWeight& w = weights[base + i];
          for (int k = 0; k < 4; ++k) {
            const std::uint32_t joint = joints[4 * i + static_cast<std::size_t>(k)];
            const float weight = data[4 * i + static_cast<std::size_t>(k)];
            // Only slots with weight are checked, as files may leave any number in unused ones:
            // joint 99 with weight 0 passes. Negative weights become 0, and the four are not
            // rescaled to add up to 1.
            if (weight > 0 && joint >= static_cast<std::uint32_t>(jointCount))
              return Fail(what + ": vertex " + N(i) + " is bound to joint " + N(joint) + ", but " +
                          Name(g_.skins, skin, "skin") + " has " + N(static_cast<std::uint64_t>(jointCount)));
            w.index[k] = static_cast<int>(joint);
            w.weight[k] = std::max(weight, 0.0f);
          }
        }
      }

      std::vector<std::uint32_t> indices;
      // Without an index list the vertices are used in order, three to a triangle.
      if (prim.indices >= 0) {
        if (!Accessor(prim.indices, "indices of " + what, Kinds{TINYGLTF_TYPE_SCALAR}, Kinds{kUByte, kUShort, kUInt},
                      indices, width))
          return false;
      } else {
        indices.resize(n);
        for (std::size_t i = 0; i < n; ++i) indices[i] = static_cast<std::uint32_t>(i);
      }
      // The loop below takes three at a time and would read past the end of a list of, say, 10.
      if (indices.size() % 3 != 0)
        return Fail(what + ": " + N(indices.size()) + " indices do not make whole triangles");
      std::vector<std::uint32_t>& tris = subMeshes.emplace_back();
      tris.reserve(indices.size());
      for (std::size_t i = 0; i < indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k)
          if (indices[i + static_cast<std::size_t>(k)] >= n)
            return Fail(what + ": index " + N(indices[i + static_cast<std::size_t>(k)]) + " is past its " + N(n) +
                        " vertices");
        // The mirror turns counter-clockwise fronts clockwise as we see them: reverse each triangle.
        const auto a = static_cast<std::uint32_t>(base + indices[i]),
                   b = static_cast<std::uint32_t>(base + indices[i + 1]),
                   c = static_cast<std::uint32_t>(base + indices[i + 2]);
        // With base 100, the indices 0, 1, 2 are stored as 100, 102, 101. Each index is tested
        // against this primitive's own count above, before base is added, so it cannot reach
        // another primitive's vertices.
        tris.insert(tris.end(), {a, c, b});
        if (normalAccessor < 0) {
          const vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
          normals[a] += face;
          normals[b] += face;
          normals[c] += face;
        }
      }
      if (normalAccessor < 0)
        for (std::size_t i = base; i < base + n; ++i) {
          const float len = glm::length(normals[i]);
          normals[i] = len > 1e-12f ? normals[i] / len : vec3(0, 1, 0);
        }

      // One material is pushed for each primitive, even if it repeats, so that material s belongs
      // to sub-mesh s.
      if (prim.material >= 0) {
        if (!InRange(prim.material, g_.materials, what, "material")) return false;
        part.materials.push_back(out_.materials[static_cast<std::size_t>(prim.material)]);
      } else {
        part.materials.push_back(DefaultMaterial());
      }
    }
    mesh->SetVertices(positions);
    mesh->SetNormals(normals);
    mesh->SetUVs(uvs);
    if (anyColors) mesh->SetColors(colors);
    // Without a skin the weights are only padding and are left off the mesh.
    if (skin >= 0) mesh->SetBoneWeights(weights);
    mesh->SetSubMeshCount(static_cast<int>(subMeshes.size()));
    for (std::size_t s = 0; s < subMeshes.size(); ++s) mesh->SetTriangles(subMeshes[s], static_cast<int>(s));
    part.mesh = std::move(mesh);
    return true;
  }

  // ---------------------------------------------------------------- animations

  bool ReadAnimations() {
    using Kinds = std::initializer_list<int>;
    for (std::size_t ai = 0; ai < g_.animations.size(); ++ai) {
      const tinygltf::Animation& ga = g_.animations[ai];
      Model::Animation animation;
      animation.name = ga.name.empty() ? "Animation" + N(ai) : ga.name;
      const std::string who = "animation '" + animation.name + "'";
      for (std::size_t ci = 0; ci < ga.channels.size(); ++ci) {
        const tinygltf::AnimationChannel& ch = ga.channels[ci];
        const std::string what = who + " channel " + N(ci);
        Model::Track track;
        if (ch.target_path == "translation")
          track.property = Model::Property::Translation;
        else if (ch.target_path == "rotation")
          track.property = Model::Property::Rotation;
        else if (ch.target_path == "scale")
          track.property = Model::Property::Scale;
        else
          continue;  // morph weights and extensions: nothing of ours to move
        // A channel without a target node is left out, not an error.
        if (ch.target_node < 0) continue;
        if (!InRange(ch.target_node, g_.nodes, what, "node")) return false;
        if (!InRange(ch.sampler, ga.samplers, what, "sampler")) return false;
        track.node = ch.target_node;
        const tinygltf::AnimationSampler& s = ga.samplers[static_cast<std::size_t>(ch.sampler)];
        if (s.interpolation == "LINEAR")
          track.interpolation = Model::Interpolation::Linear;
        else if (s.interpolation == "STEP")
          track.interpolation = Model::Interpolation::Step;
        else if (s.interpolation == "CUBICSPLINE")
          track.interpolation = Model::Interpolation::CubicSpline;
        else
          return Fail(what + ": interpolation '" + s.interpolation + "'; expected LINEAR, STEP or CUBICSPLINE");

        int width = 0;
        if (!Accessor(s.input, "times of " + what, Kinds{TINYGLTF_TYPE_SCALAR}, Kinds{TINYGLTF_COMPONENT_TYPE_FLOAT},
                      track.times, width))
          return false;
        // Equal neighbours are allowed, so 0, 0.5, 0.5, 1 passes. NaN and infinity are tested
        // apart because a comparison with NaN is false and would let it through.
        for (std::size_t k = 0; k < track.times.size(); ++k)
          if (!std::isfinite(track.times[k]) || (k > 0 && track.times[k] < track.times[k - 1]))
            return Fail(what + ": key times must be numbers that never decrease (key " + N(k) + ")");
        const bool rotation = track.property == Model::Property::Rotation;
        std::vector<float> data;
        // Rotations may come as small integers, which Accessor scales to -1..1 or 0..1 if they are
        // marked normalised. Translations and scales are taken as floats only.
        if (!Accessor(s.output, "values of " + what, Kinds{rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3},
                      rotation ? Kinds{TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE,
                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT,
                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}
                               : Kinds{TINYGLTF_COMPONENT_TYPE_FLOAT},
                      data, width))
          return false;
        // A cubic spline stores an incoming tangent, the value and an outgoing tangent for each
        // key, so 10 keys need 30 values.
        const std::size_t perKey = track.interpolation == Model::Interpolation::CubicSpline ? 3 : 1;
        const std::size_t values = data.size() / static_cast<std::size_t>(width);
        if (values != track.times.size() * perKey)
          return Fail(what + ": " + N(values) + " values for " + N(track.times.size()) + " keys" +
                      (perKey == 3 ? " (a cubic spline takes three a key)" : ""));
        // A track without keys is dropped after its checks, which also makes times.back() below
        // valid.
        if (track.times.empty()) continue;
        track.values.reserve(values);
        for (std::size_t v = 0; v < values; ++v) {
          const float* d = &data[v * static_cast<std::size_t>(width)];
          if (track.property == Model::Property::Translation) {
            // Same mirror as MirrorPoint; w is only padding, as the three kinds of track share
            // vec4.
            track.values.push_back(vec4(-d[0], d[1], d[2], 0.0f));
          } else if (rotation) {
            // Same change as MirrorRotation, but kept in x, y, z, w order. Tangents take it too,
            // so that they still match their values.
            vec4 q(d[0], -d[1], -d[2], d[3]);
            // Key values are unit rotations; tangents are not, and stay as they are.
            const bool value = perKey == 1 || v % 3 == 1;
            if (value) q = glm::length(q) > 1e-6f ? glm::normalize(q) : vec4(0, 0, 0, 1);
            track.values.push_back(q);
          } else {
            track.values.push_back(vec4(d[0], d[1], d[2], 0.0f));
          }
        }
        // The animation ends with its latest key: tracks ending at 1.5 and 2 seconds give a length
        // of 2.
        animation.length = std::max(animation.length, track.times.back());
        animation.tracks.push_back(std::move(track));
      }
      // Added even if no track was kept, so animations keep the numbering of the file.
      out_.animations.push_back(std::move(animation));
    }
    return true;
  }

  const tinygltf::Model& g_;
  Model& out_;
  // Decoded images by glTF image index; filled by DecodeImage.
  std::map<int, Image> images_;
  // From (mesh, skin) to the index in out_.parts, with a negative skin for none; filled by
  // PartFor.
  std::map<std::pair<int, int>, int> parts_;
  MaterialRef defaultMaterial_;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Makes one line of a message of several: 'a', newline, 'b', newline becomes 'a b'.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

// Returns a finished model, or null with error set. No half-read model gets out, as each failure
// returns before the end.
std::shared_ptr<Model> Model::Parse(std::span<const std::uint8_t> bytes, const std::string& fileName,
                                    std::string& error) {
  std::string what;
  std::span<const std::uint8_t> json;
  bool hasBin = false;
  if (!CheckContainer(bytes, what, json, hasBin)) {
    error = fileName + ": " + what;
    return nullptr;
  }
  // tinygltf takes the size as an unsigned int, and the cast below would silently cut a larger
  // one.
  if (bytes.size() > 0xffffffffu) {
    error = fileName + ": larger than 4 GB";
    return nullptr;
  }
  tinygltf::TinyGLTF loader;
  // Both hooks must be set before the load, or tinygltf would use its own image decoder and file
  // access.
  loader.SetImageLoader(&LeaveImage, nullptr);
  loader.SetFsCallbacks({&AnyFile, &SamePath, &ReadNoFile, &WriteNoFile, nullptr});
  tinygltf::Model gltf;
  std::string err, warn;
  if (!loader.LoadBinaryFromMemory(&gltf, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), "")) {
    // The data layer's JSON reader says where the text breaks; tinygltf says what else is wrong.
    std::string jsonError;
    const std::string_view text(reinterpret_cast<const char*>(json.data()), json.size());
    // Runs only after a failed load. If the text is broken, jsonError already holds the whole
    // message; if it parses, the fault lies in the glTF and is told apart below.
    const auto tree = DataTree::Parse(text, fileName, jsonError);
    if (!tree) {
      error = jsonError;
    } else if (const DataValue buffers = tree->root().Get("buffers");
               !hasBin && buffers.IsArray() && buffers.Size() > 0 && !buffers.At(0).Has("uri")) {
      error = fileName + ": buffer 0 has no data: a .glb keeps it in a BIN chunk, and this file has none";
    } else {
      error = fileName + ": not valid glTF: " + Trimmed(err.empty() ? "no reason given" : err);
    }
    return nullptr;
  }

  auto model = std::make_shared<Model>();
  // Without a '/' find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept:
  // both 'models/tree.glb' and 'tree.glb' give 'tree'.
  std::string stem = fileName.substr(fileName.find_last_of('/') + 1);
  // The length must be above 4, so a file called just '.glb' keeps its name instead of ending up
  // with an empty one.
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".glb") == 0) stem.resize(stem.size() - 4);
  model->name_ = stem;
  GlbReader reader(gltf, *model);
  if (!reader.Read()) {
    error = fileName + ": " + reader.error;
    return nullptr;
  }
  // Comes last because it works on a model whose nodes, parts and animations are all in place.
  model->Finish();
  return model;
}

}  // namespace engine
