#pragma once
// Data files: the reflection table of component types, scene and prefab
// files (JSON), references between objects, event bindings, the build's
// scene list and the packaged resource folder.
//
// A component type registers once, at start-up:
//
//   Types::Register<Spinner>("Spinner")
//       .Field("speed", &Spinner::speed)
//       .Field("target", &Spinner::target)     // Ref<Transform>: a path in the file
//       .Method("Stop", &Spinner::Stop);       // bindable by name
//
// A wrong file is an error naming the file, the JSON pointer and what was
// expected; the scene then does not start.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/core/core.h"

namespace engine {

class LoadContext;
using TemplateRef = std::shared_ptr<const Template>;

// A read-only view of one value in a data file, with its place for errors.
class DataValue {
 public:
  DataValue() = default;
  bool IsNull() const;
  bool IsBool() const;
  bool IsNumber() const;
  bool IsInteger() const;
  bool IsString() const;
  bool IsArray() const;
  bool IsObject() const;
  bool AsBool() const;
  double AsNumber() const;
  std::int64_t AsInteger() const;
  std::string AsString() const;
  std::size_t Size() const;                    // array length or object size
  DataValue At(std::size_t index) const;       // array element
  DataValue Get(std::string_view key) const;   // null view when absent
  bool Has(std::string_view key) const;
  std::vector<std::string> Keys() const;
  const std::string& pointer() const { return pointer_; }
  std::string Dump() const;  // compact text, for messages
  const void* raw() const { return json_; }
  static DataValue FromRaw(const void* json, std::string pointer) { return DataValue(json, std::move(pointer)); }

 private:
  DataValue(const void* json, std::string pointer) : json_(json), pointer_(std::move(pointer)) {}
  const void* json_ = nullptr;  // a nlohmann::json, owned by the loaded file
  std::string pointer_;
};

struct DataError {
  std::string file;
  std::string pointer;
  std::string message;
  std::string Text() const;  // "file: at /pointer: message"
};

// ------------------------------------------------------------------ loading context
struct Binding;
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Records an error at `at` and returns false, so codecs can `return ctx.Fail(v, "...")`.
  bool Fail(const DataValue& at, std::string expected);
  bool failed() const { return !errors_.empty(); }
  // True while a file is being checked: setters are not called and references are only looked up.
  virtual bool checking() const { return false; }
  const std::vector<DataError>& errors() const { return errors_; }
  std::string file;

  // Object references: checked now, filled in once every object of the file exists.
  virtual bool ReadObjectRef(const DataValue& v, std::function<void(GameObject*)> assign) = 0;
  // The component of `type` on the referenced object must exist.
  virtual bool ReadComponentRef(const DataValue& v, const std::type_info& type,
                                std::function<bool(Component*)> isType, std::function<void(Component*)> assign) = 0;
  virtual bool ReadTemplate(const DataValue& v, TemplateRef& out) = 0;
  virtual bool ReadBindings(const DataValue& v, int eventArgKind, std::vector<Binding>& out) = 0;

 protected:
  std::vector<DataError> errors_;
};

// ------------------------------------------------------------------ field codecs
// FieldCodec<T>::Read(value, out, ctx) converts one data value; false after ctx.Fail(...).
template <class T, class Enable = void>
struct FieldCodec;

using BindArg = std::variant<std::monostate, bool, int, float, std::string>;

template <class A>
constexpr int ArgKindOf() {
  using V = std::remove_cvref_t<A>;
  return std::is_same_v<V, bool> ? 1 : std::is_same_v<V, int> ? 2 : std::is_same_v<V, float> ? 3 : 4;
}

struct MethodInfo {
  std::string name;
  int argKind = 0;  // index into BindArg: 0 none, 1 bool, 2 int, 3 float, 4 text
  std::function<void(Component&, const BindArg&)> call;
};

struct FieldInfo {
  std::string name;
  std::function<bool(Component&, const DataValue&, LoadContext&)> read;
  std::string (*type)() = nullptr;  // what the field holds, in words ("float", "list of text", ...)
};

// The words for a field's type, for messages and listings.
template <class F>
std::string FieldTypeName();

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> make;
  std::uint8_t callbacks = 0;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  std::function<Component*(GameObject&)> find;  // first component of this type (or derived) on an object
  std::function<bool(const Component*)> is;     // whether a component is of this type (or derived)
  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
};

template <class T>
class TypeBuilder {
 public:
  using Type = T;
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <class F>
  TypeBuilder& Field(std::string name, F T::*member) {
    info_.fields.push_back({std::move(name),
                            [member](Component& c, const DataValue& v, LoadContext& ctx) {
                              return FieldCodec<F>::Read(v, static_cast<T&>(c).*member, ctx);
                            },
                            &FieldTypeName<F>});
    return *this;
  }
  // A field of a base class (the member pointer's class is a base of T).
  template <class B, class F>
  TypeBuilder& Field(std::string name, F B::*member) requires(!std::is_same_v<B, T> && std::is_base_of_v<B, T>) {
    info_.fields.push_back({std::move(name),
                            [member](Component& c, const DataValue& v, LoadContext& ctx) {
                              return FieldCodec<F>::Read(v, static_cast<T&>(c).*member, ctx);
                            },
                            &FieldTypeName<F>});
    return *this;
  }
  // A setting applied through a setter (for fields that need work when they change).
  template <class F>
  TypeBuilder& Setter(std::string name, void (T::*setter)(F)) {
    using V = std::remove_cvref_t<F>;
    info_.fields.push_back({std::move(name), [setter](Component& c, const DataValue& v, LoadContext& ctx) {
                              V value{};
                              if (!FieldCodec<V>::Read(v, value, ctx)) return false;
                              if (!ctx.checking()) (static_cast<T&>(c).*setter)(value);
                              return true;
                            },
                            &FieldTypeName<V>});
    return *this;
  }
  // A setting read as V and applied by a function (for values that are not plain members).
  template <class V>
  TypeBuilder& Custom(std::string name, void (*apply)(T&, const V&)) {
    info_.fields.push_back({std::move(name), [apply](Component& c, const DataValue& v, LoadContext& ctx) {
                              V value{};
                              if (!FieldCodec<V>::Read(v, value, ctx)) return false;
                              if (!ctx.checking()) apply(static_cast<T&>(c), value);
                              return true;
                            },
                            &FieldTypeName<V>});
    return *this;
  }
  template <class B>
  TypeBuilder& Method(std::string name, void (B::*fn)()) {
    info_.methods.push_back({std::move(name), 0, [fn](Component& c, const BindArg&) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  template <class B, class A>
  TypeBuilder& Method(std::string name, void (B::*fn)(A)) {
    using V = std::remove_cvref_t<A>;
    constexpr int kind = std::is_same_v<V, bool> ? 1 : std::is_same_v<V, int> ? 2 : std::is_same_v<V, float> ? 3 : 4;
    static_assert(std::is_same_v<V, bool> || std::is_same_v<V, int> || std::is_same_v<V, float> ||
                      std::is_same_v<V, std::string>,
                  "bindable methods take nothing, a bool, an int, a float or a text");
    info_.methods.push_back({std::move(name), kind, [fn](Component& c, const BindArg& a) {
                               if (auto* v = std::get_if<V>(&a)) (static_cast<T&>(c).*fn)(*v);
                               else (static_cast<T&>(c).*fn)(V{});
                             }});
    return *this;
  }
  // Takes over the fields and methods registered for a base type.
  TypeBuilder& Inherit(std::string_view baseName);

 private:
  TypeInfo& info_;
};

class Types {
 public:
  template <class T>
  static TypeBuilder<T> Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    TypeInfo& info = Add(std::move(name), typeid(T));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      info.make = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    info.callbacks = CallbacksOf<T>();
    info.find = [](GameObject& go) -> Component* { return go.GetComponent<T>(); };
    info.is = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    return TypeBuilder<T>(info);
  }
  template <class E>
  static void RegisterEnum(std::string name, std::vector<std::pair<std::string, int>> values) {
    static_assert(std::is_enum_v<E>);
    AddEnum(std::move(name), typeid(E), std::move(values));
  }
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(std::type_index type);
  // Enum value by name (or number as text); nullopt when unknown.
  static std::optional<int> EnumValue(std::type_index type, std::string_view name);
  static std::string EnumNames(std::type_index type);
  static std::vector<std::string> Names();

 private:
  static TypeInfo& Add(std::string name, std::type_index type);
  static void AddEnum(std::string name, std::type_index type, std::vector<std::pair<std::string, int>> values);
};

// Loaders for asset references (materials, meshes, clips, curves, sprites):
// a field of type std::shared_ptr<T> reads a resource path through the loader
// registered for T. Loaded assets are shared per path.
class AssetLoaders {
 public:
  using Loader = std::function<std::shared_ptr<void>(const std::string& path, std::string& error)>;
  template <class T>
  static void Register(std::string kind, std::function<std::shared_ptr<T>(const std::string&, std::string&)> load) {
    Add(typeid(T), std::move(kind), [load](const std::string& p, std::string& e) -> std::shared_ptr<void> {
      return load(p, e);
    });
  }
  template <class T>
  static std::shared_ptr<T> Load(const std::string& path, std::string& error) {
    return std::static_pointer_cast<T>(LoadAny(typeid(T), path, error));
  }
  static bool Has(std::type_index type);
  static void ClearCache();

 private:
  static void Add(std::type_index type, std::string kind, Loader loader);
  static std::shared_ptr<void> LoadAny(std::type_index type, const std::string& path, std::string& error);
};

// ------------------------------------------------------------------ event bindings
// A persistent call set in data: target object, component type, method, optional argument.
struct Binding {
  Ref<GameObject> target;
  const TypeInfo* type = nullptr;
  const MethodInfo* method = nullptr;
  BindArg arg;
  bool dynamic = false;  // pass the event's own argument instead of `arg`
  void Invoke(const BindArg& eventArg = {}) const;
};

// A notification list: bindings from data, then listeners added in code.
// Used for a button's click, a slider's change and animation events.
template <class... Args>
class BoundEvent {
  static_assert(sizeof...(Args) <= 1, "bound events carry at most one argument");

 public:
  std::vector<Binding> bindings;

  void AddListener(std::function<void(Args...)> fn) { Listeners().push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners_.reset(); }
  std::size_t listenerCount() const { return listeners_ ? listeners_->size() : 0; }
  // A handler may change the lists: each binding is copied before it is called, and the
  // listeners are walked as they were (a change makes a new list), so a call allocates nothing.
  void Invoke(Args... args) const {
    BindArg eventArg;
    if constexpr (sizeof...(Args) == 1) eventArg = BindArg(args...);
    for (std::size_t i = 0, n = bindings.size(); i < n && i < bindings.size(); ++i) {
      const Binding b = bindings[i];
      b.Invoke(eventArg);
    }
    if (const auto code = listeners_)
      for (const auto& fn : *code) fn(args...);
  }

 private:
  using ListenerList = std::vector<std::function<void(Args...)>>;
  ListenerList& Listeners() {
    if (!listeners_) listeners_ = std::make_shared<ListenerList>();
    else if (listeners_.use_count() > 1) listeners_ = std::make_shared<ListenerList>(*listeners_);  // being walked
    return *listeners_;
  }
  std::shared_ptr<ListenerList> listeners_;
};

// ------------------------------------------------------------------ files and scenes

// Where data lives: the assets folder and the packaged resource folders inside it.
class DataPaths {
 public:
  static void SetAssetsRoot(const std::filesystem::path& root);
  static const std::filesystem::path& assetsRoot();
  // Extra resource folders searched before assets/Resources (generated assets from the build).
  static void AddResourceOverlay(const std::filesystem::path& root);
  static const std::vector<std::filesystem::path>& resourceRoots();
  // A path inside the assets folder; refuses paths that would leave it.
  static std::optional<std::filesystem::path> Resolve(std::string_view relative, std::string& error);
};

// The packaged resource folder: loads by path without extension ("Sounds/NonLanguage/Cut").
class Resources {
 public:
  struct Entry {
    std::string path;  // resource path without extension, '/' separated
    std::string name;  // file name without extension, case as stored
    std::filesystem::path file;
  };
  // The first file at `path` with one of `extensions` (".wav"...; empty = any).
  static std::optional<Entry> Find(std::string_view path, const std::vector<std::string>& extensions,
                                   std::string& error);
  // Every file directly under or below `folder` with one of `extensions`, sorted by path.
  static std::vector<Entry> FindAll(std::string_view folder, const std::vector<std::string>& extensions,
                                    std::string& error, bool recursive = true);
  // Whether a resource path stays inside the folder ("../x", "/etc", "a/../../b" do not).
  static bool IsSafePath(std::string_view path);
};

// Any JSON data file in the assets folder (clips, controllers, curves, materials...).
class DataDocument {
 public:
  // Parsed once per path and shared; null with `error` ("file: what") when unreadable or not JSON.
  static std::shared_ptr<const DataDocument> Load(const std::string& relativePath, std::string& error);
  static std::shared_ptr<const DataDocument> Parse(std::string_view text, const std::string& name, std::string& error);
  DataValue root() const;
  const std::string& path() const { return path_; }
  ~DataDocument();

 private:
  DataDocument() = default;
  std::string path_;
  struct Json;
  std::unique_ptr<Json> json_;
};

// A loading context for data files that are not scenes: codecs work, references to
// objects, templates and bindings are refused with an error.
class PlainContext final : public LoadContext {
 public:
  explicit PlainContext(std::string fileName) { file = std::move(fileName); }
  bool ReadObjectRef(const DataValue& v, std::function<void(GameObject*)>) override {
    return Fail(v, "object references are not allowed in this file");
  }
  bool ReadComponentRef(const DataValue& v, const std::type_info&, std::function<bool(Component*)>,
                        std::function<void(Component*)>) override {
    return Fail(v, "object references are not allowed in this file");
  }
  bool ReadTemplate(const DataValue& v, TemplateRef&) override { return Fail(v, "templates are not allowed in this file"); }
  bool ReadBindings(const DataValue& v, int, std::vector<Binding>&) override {
    return Fail(v, "bindings are not allowed in this file");
  }
  // The first error as "file: at /pointer: message", or empty.
  std::string FirstError() const { return errors_.empty() ? std::string() : errors_.front().Text(); }
};

struct ObjectPlan;
class SceneFile;

// A prefab: a template made from a data file.
class Prefab final : public Template {
 public:
  const std::string& name() const override;
  GameObject* Build(Engine& engine, Transform* parent) const override;
  vec3 position() const override;
  quat rotation() const override;

  // Parsed and checked once per path, then shared.
  static std::shared_ptr<const Prefab> Load(const std::string& path, std::string& error);

  std::shared_ptr<const SceneFile> file;
  const ObjectPlan* root = nullptr;
};

// The build's scene list (assets/build.json) as the engine's scene source.
class BuildScenes final : public SceneSource {
 public:
  // Reads the list; false with `error` set when it is wrong.
  bool Load(const std::string& buildFile, std::string& error);
  std::optional<std::string> SceneNameAt(int buildIndex) const override;
  int BuildIndexOf(const std::string& name) const override;
  std::function<void(Engine&)> Prepare(const std::string& name, std::string& error) override;
  const std::string& startScene() const { return start_; }
  const std::vector<std::string>& sceneNames() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::string> paths_;
  std::string start_;
};

// Checks a scene file and returns its builder, or an empty function with `error`.
std::function<void(Engine&)> PrepareSceneFile(const std::string& path, std::string& error);

// Builds objects from JSON text directly (tests, tools). Returns the roots, or empty with `error`.
std::vector<GameObject*> BuildFromText(Engine& engine, std::string_view json, const std::string& fileName,
                                       std::string& error);

// Registers the engine's own data types (Transform's fields are built in).
void RegisterCoreTypes();

// ------------------------------------------------------------------ codecs
template <>
struct FieldCodec<bool> {
  static bool Read(const DataValue& v, bool& out, LoadContext& ctx) {
    if (!v.IsBool()) return ctx.Fail(v, "expected true or false");
    out = v.AsBool();
    return true;
  }
};
template <>
struct FieldCodec<int> {
  static bool Read(const DataValue& v, int& out, LoadContext& ctx) {
    if (!v.IsInteger() || v.AsInteger() < INT32_MIN || v.AsInteger() > INT32_MAX)
      return ctx.Fail(v, "expected a whole number");
    out = static_cast<int>(v.AsInteger());
    return true;
  }
};
template <>
struct FieldCodec<std::int64_t> {
  static bool Read(const DataValue& v, std::int64_t& out, LoadContext& ctx) {
    if (!v.IsInteger()) return ctx.Fail(v, "expected a whole number");
    out = v.AsInteger();
    return true;
  }
};
template <>
struct FieldCodec<std::uint32_t> {
  static bool Read(const DataValue& v, std::uint32_t& out, LoadContext& ctx) {
    if (!v.IsInteger() || v.AsInteger() < 0 || v.AsInteger() > 0xFFFFFFFFll)
      return ctx.Fail(v, "expected a whole number 0 or more");
    out = static_cast<std::uint32_t>(v.AsInteger());
    return true;
  }
};
template <>
struct FieldCodec<float> {
  static bool Read(const DataValue& v, float& out, LoadContext& ctx) {
    if (!v.IsNumber()) return ctx.Fail(v, "expected a number");
    out = static_cast<float>(v.AsNumber());
    return true;
  }
};
template <>
struct FieldCodec<double> {
  static bool Read(const DataValue& v, double& out, LoadContext& ctx) {
    if (!v.IsNumber()) return ctx.Fail(v, "expected a number");
    out = v.AsNumber();
    return true;
  }
};
template <>
struct FieldCodec<std::string> {
  static bool Read(const DataValue& v, std::string& out, LoadContext& ctx) {
    if (!v.IsString()) return ctx.Fail(v, "expected a text");
    out = v.AsString();
    return true;
  }
};
template <int N>
bool ReadFloats(const DataValue& v, float* out, LoadContext& ctx, const char* what) {
  if (!v.IsArray() || v.Size() != N) return ctx.Fail(v, std::string("expected ") + what);
  for (int i = 0; i < N; ++i) {
    DataValue e = v.At(static_cast<std::size_t>(i));
    if (!e.IsNumber()) return ctx.Fail(e, "expected a number");
    out[i] = static_cast<float>(e.AsNumber());
  }
  return true;
}
template <>
struct FieldCodec<vec2> {
  static bool Read(const DataValue& v, vec2& out, LoadContext& ctx) {
    return ReadFloats<2>(v, &out.x, ctx, "a list of 2 numbers [x, y]");
  }
};
template <>
struct FieldCodec<vec3> {
  static bool Read(const DataValue& v, vec3& out, LoadContext& ctx) {
    return ReadFloats<3>(v, &out.x, ctx, "a list of 3 numbers [x, y, z]");
  }
};
template <>
struct FieldCodec<vec4> {
  static bool Read(const DataValue& v, vec4& out, LoadContext& ctx) {
    return ReadFloats<4>(v, &out.x, ctx, "a list of 4 numbers [x, y, z, w]");
  }
};
// Rotations are written as Euler angles in degrees [x, y, z].
template <>
struct FieldCodec<quat> {
  static bool Read(const DataValue& v, quat& out, LoadContext& ctx) {
    vec3 e;
    if (!ReadFloats<3>(v, &e.x, ctx, "Euler angles in degrees [x, y, z]")) return false;
    out = EulerToQuat(e);
    return true;
  }
};
// Colours: [r, g, b] or [r, g, b, a] in 0..1, "#rrggbb" / "#rrggbbaa", or {"rgba8": [255, 128, 0, 255]}.
template <>
struct FieldCodec<Color> {
  static bool Read(const DataValue& v, Color& out, LoadContext& ctx);
};
// Layer masks: a list of layer numbers or names, or a whole-number bit mask.
template <>
struct FieldCodec<LayerMask> {
  static bool Read(const DataValue& v, LayerMask& out, LoadContext& ctx);
};
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static bool Read(const DataValue& v, E& out, LoadContext& ctx) {
    if (v.IsInteger()) {
      out = static_cast<E>(v.AsInteger());
      return true;
    }
    if (v.IsString())
      if (auto value = Types::EnumValue(typeid(E), v.AsString())) {
        out = static_cast<E>(*value);
        return true;
      }
    return ctx.Fail(v, "expected one of " + Types::EnumNames(typeid(E)));
  }
};
template <class T>
struct FieldCodec<std::vector<T>> {
  static bool Read(const DataValue& v, std::vector<T>& out, LoadContext& ctx) {
    if (!v.IsArray()) return ctx.Fail(v, "expected a list");
    out.clear();
    out.resize(v.Size());
    bool ok = true;
    for (std::size_t i = 0; i < v.Size(); ++i) {
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        ok = FieldCodec<bool>::Read(v.At(i), b, ctx) && ok;
        out[i] = b;
      } else {
        // References fill in later: point into the list, which no longer resizes.
        ok = FieldCodec<T>::Read(v.At(i), out[i], ctx) && ok;
      }
    }
    return ok;
  }
};
template <>
struct FieldCodec<Ref<GameObject>> {
  static bool Read(const DataValue& v, Ref<GameObject>& out, LoadContext& ctx) {
    out.reset();
    if (v.IsNull()) return true;
    return ctx.ReadObjectRef(v, [&out](GameObject* g) { out = g; });
  }
};
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static bool Read(const DataValue& v, Ref<T>& out, LoadContext& ctx) {
    out.reset();
    if (v.IsNull()) return true;
    return ctx.ReadComponentRef(
        v, typeid(T), [](Component* c) { return dynamic_cast<T*>(c) != nullptr; },
        [&out](Component* c) { out = dynamic_cast<T*>(c); });
  }
};
template <>
struct FieldCodec<TemplateRef> {
  static bool Read(const DataValue& v, TemplateRef& out, LoadContext& ctx) {
    out.reset();
    if (v.IsNull()) return true;
    return ctx.ReadTemplate(v, out);
  }
};
template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<!std::is_same_v<T, const Template>>> {
  static bool Read(const DataValue& v, std::shared_ptr<T>& out, LoadContext& ctx) {
    out.reset();
    if (v.IsNull()) return true;
    if (!v.IsString()) return ctx.Fail(v, "expected a resource path");
    if (!AssetLoaders::Has(typeid(T))) return ctx.Fail(v, "no loader for this kind of asset");
    std::string error;
    out = AssetLoaders::Load<T>(v.AsString(), error);
    if (!out) return ctx.Fail(v, error.empty() ? "cannot load '" + v.AsString() + "'" : error);
    return true;
  }
};
template <class... Args>
struct FieldCodec<BoundEvent<Args...>> {
  static bool Read(const DataValue& v, BoundEvent<Args...>& out, LoadContext& ctx) {
    return ctx.ReadBindings(v, (ArgKindOf<Args>() + ... + 0), out.bindings);
  }
};

// Plain records inside component fields (a list of named patterns, say): a struct marks
// itself with `using IsDataRecord = void;` and registers its fields once:
//   Records<HapticTypeClass>::Field("name", &HapticTypeClass::name);
template <class T>
class Records {
 public:
  using Reader = std::function<bool(T&, const DataValue&, LoadContext&)>;
  template <class F>
  static void Field(std::string name, F T::*member) {
    for (auto& [n, r] : Table())
      if (n == name) return;
    Table().push_back({std::move(name), [member](T& t, const DataValue& v, LoadContext& ctx) {
                         return FieldCodec<F>::Read(v, t.*member, ctx);
                       }});
  }
  static std::vector<std::pair<std::string, Reader>>& Table() {
    static std::vector<std::pair<std::string, Reader>> table;
    return table;
  }
};
template <class T>
struct FieldCodec<T, std::void_t<typename T::IsDataRecord>> {
  static bool Read(const DataValue& v, T& out, LoadContext& ctx) {
    if (!v.IsObject()) return ctx.Fail(v, "expected an object");
    bool ok = true;
    for (const std::string& key : v.Keys()) {
      bool known = false;
      for (auto& [name, read] : Records<T>::Table())
        if (name == key) {
          known = true;
          ok = read(out, v.Get(key), ctx) && ok;
        }
      if (!known) {
        std::string names;
        for (auto& [name, read] : Records<T>::Table()) names += (names.empty() ? "" : ", ") + name;
        ok = ctx.Fail(v.Get(key), "unknown field '" + key + "'; expected one of: " + names);
      }
    }
    return ok;
  }
};

template <class T>
TypeBuilder<T>& TypeBuilder<T>::Inherit(std::string_view baseName) {
  if (const TypeInfo* base = Types::Find(baseName)) {
    info_.fields.insert(info_.fields.begin(), base->fields.begin(), base->fields.end());
    info_.methods.insert(info_.methods.begin(), base->methods.begin(), base->methods.end());
  }
  return *this;
}

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Item = T;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsBoundEvent : std::false_type {};
template <class... A>
struct IsBoundEvent<BoundEvent<A...>> : std::true_type {};
std::string RegisteredName(std::type_index type, const char* fallback);
}  // namespace detail

template <class F>
std::string FieldTypeName() {
  if constexpr (std::is_same_v<F, bool>) return "true or false";
  else if constexpr (std::is_same_v<F, int> || std::is_same_v<F, std::int64_t> || std::is_same_v<F, std::uint32_t>)
    return "whole number";
  else if constexpr (std::is_floating_point_v<F>) return "number";
  else if constexpr (std::is_same_v<F, std::string>) return "text";
  else if constexpr (std::is_same_v<F, vec2>) return "2-vector";
  else if constexpr (std::is_same_v<F, vec3>) return "3-vector";
  else if constexpr (std::is_same_v<F, vec4>) return "4-vector";
  else if constexpr (std::is_same_v<F, quat>) return "rotation";
  else if constexpr (std::is_same_v<F, Color>) return "colour";
  else if constexpr (std::is_same_v<F, LayerMask>) return "layer mask";
  else if constexpr (std::is_same_v<F, TemplateRef>) return "template";
  else if constexpr (std::is_enum_v<F>) return detail::RegisteredName(typeid(F), "enum");
  else if constexpr (detail::IsVector<F>::value) return "list of " + FieldTypeName<typename detail::IsVector<F>::Item>();
  else if constexpr (std::is_same_v<F, Ref<GameObject>>) return "object";
  else if constexpr (detail::IsRef<F>::value)
    return detail::RegisteredName(typeid(typename detail::IsRef<F>::Target), "component");
  else if constexpr (detail::IsShared<F>::value) return "asset";
  else if constexpr (detail::IsBoundEvent<F>::value) return "list of calls";
  else return "value";
}

}  // namespace engine
