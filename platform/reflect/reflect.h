#pragma once
// Reflection of data types: what a component or a record holds and which of its
// methods data may call, the codecs that read field values, the view of one
// value in a data file, event bindings and the loaders of asset references.
// The files themselves (scenes, prefabs, the build list, the resource folder)
// are platform/data's, which stands on this.
//
// A component describes itself beside its class, each name once:
//
//   class Spinner : public Turner {
//     REFLECT_TYPE(Spinner);              // data name "Spinner"; declares Bind
//    public:
//     void Stop();
//     void Push(int times);
//     void Push(const std::string& how);
//     void Report() const;
//    private:
//     float speed_ = 90;
//     Ref<Transform> target_;
//   };
//
//   void Spinner::Bind(TypeBuilder<Spinner>& b) {
//     b.Inherit<Turner>();                // the base's fields and methods
//     b.Field(REFLECT(speed_));           // "speed": a trailing '_' is not part of the name
//     b.Field(REFLECT(target_));          // Ref<Transform>: a path in the file
//     b.Method(REFLECT(Stop));            // bindable by name
//     b.Method(REFLECT(Report));          // const methods too
//     b.Method<void(int)>(REFLECT(Push)); // one overload of several, chosen by signature
//   }
//
// and its folder registers it once at start-up: Types::Register<Spinner>(). A small class
// may give Bind its body in place: REFLECT_TYPE(Lever) { b.Field(REFLECT(onPull)); }
//
// A record (a plain struct inside a field, such as a list of named patterns) does the
// same with REFLECT_RECORD and needs no registration: its table is made on first use.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/core/core.h"

namespace engine {

template <class T>
class TypeBuilder;
template <class T>
class RecordBuilder;

// Inside a component class: names its data type after the class and declares the
// description `static void Bind(TypeBuilder<Class>& b)`. Opens a public section.
#define REFLECT_TYPE(Class) REFLECT_TYPE_AS(Class, #Class)
// The same with a data name of its own ("Image" for UIImage).
#define REFLECT_TYPE_AS(Class, dataName)             \
 public:                                            \
  using Self = Class;                               \
  static constexpr const char* kDataName = dataName; \
  static void Bind([[maybe_unused]] ::engine::TypeBuilder<Class>& b)
// Inside a plain struct read as a field value: declares `static void Bind(RecordBuilder<Class>& b)`.
#define REFLECT_RECORD(Class) \
 public:                     \
  using Self = Class;        \
  using IsDataRecord = void; \
  static void Bind([[maybe_unused]] ::engine::RecordBuilder<Class>& b)
// Inside Bind: a member's data name and its pointer.
#define REFLECT(member) ::engine::reflect_detail::MemberName(#member), &Self::member

namespace reflect_detail {
// "speed_" -> "speed": the house marks private members with a trailing underscore.
inline std::string MemberName(std::string_view member) {
  if (member.size() > 1 && member.back() == '_') member.remove_suffix(1);
  return std::string(member);
}
}  // namespace reflect_detail

class LoadContext;
using TemplateRef = std::shared_ptr<const Template>;

// ------------------------------------------------------------------ values

struct DataNode;  // one value of a parsed file; its form is the reader's own

// A read-only view of one value in a data file, with its place for errors.
class DataValue {
 public:
  DataValue() = default;
  // Whether the file has a value here at all (a null counts).
  bool Exists() const { return node_ != nullptr; }
  bool IsNull() const;
  bool IsBool() const;
  bool IsNumber() const;
  bool IsInteger() const;
  bool IsString() const;
  bool IsArray() const;
  bool IsObject() const;
  bool AsBool() const;
  double AsNumber() const;
  std::int64_t AsInteger() const;  // whole numbers past the int64 range saturate
  // A whole number within [min, max]: range-checked before any narrowing.
  bool IsIntegerIn(std::int64_t min, std::int64_t max) const;
  // A number a float holds (within ±3.4e38).
  bool IsFloat() const;
  std::string AsString() const;
  std::size_t Size() const;                    // array length or object size
  DataValue At(std::size_t index) const;       // array element
  DataValue Get(std::string_view key) const;   // null view when absent
  bool Has(std::string_view key) const;
  std::vector<std::string> Keys() const;
  const std::string& pointer() const { return pointer_; }
  std::string Dump() const;  // compact text, for messages

 private:
  friend class DataTree;
  DataValue(const DataNode* node, std::string pointer) : node_(node), pointer_(std::move(pointer)) {}
  const DataNode* node_ = nullptr;  // owned by the DataTree the value came from
  std::string pointer_;
};

// A parsed data text. Values point into it: keep it alive while they are in use.
class DataTree {
 public:
  // Deeper nesting is refused as it is read, so nothing that walks a tree runs deep.
  static constexpr std::size_t kMaxNesting = 128;
  // Null with `error` ("name: not valid JSON (byte N): ...", "name: at /pointer: ...") when
  // the text does not parse, holds a number out of range or nests past kMaxNesting.
  static std::shared_ptr<const DataTree> Parse(std::string_view text, const std::string& name, std::string& error);
  DataValue root() const;
  ~DataTree();

 private:
  DataTree();
  struct Parsed;
  std::unique_ptr<Parsed> parsed_;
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
  bool failed() const { return errorCount_ > 0; }
  // Every error counted; errors() keeps the first kKeptErrors of them.
  std::size_t errorCount() const { return errorCount_; }
  static constexpr std::size_t kKeptErrors = 20;
  // True while a file is being checked: setters are not called and references are only looked up.
  virtual bool checking() const { return false; }
  const std::vector<DataError>& errors() const { return errors_; }
  // The first error as "file: at /pointer: message", or empty.
  std::string FirstError() const { return errors_.empty() ? std::string() : errors_.front().Text(); }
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
  std::size_t errorCount_ = 0;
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
};

// ------------------------------------------------------------------ the type table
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
  std::vector<MethodInfo> methods;  // overloads share a name and differ in argKind
  std::function<Component*(GameObject&)> find;  // first component of this type (or derived) on an object
  std::function<bool(const Component*)> is;     // whether a component is of this type (or derived)
  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;  // the first of that name
};

namespace reflect_detail {
// What a bindable method's signature takes: nothing or one bool, int, float or text.
template <class Sig>
struct MethodSignature;
template <class R, class... A>
struct MethodSignature<R(A...)> {
  static_assert(sizeof...(A) <= 1, "bindable methods take nothing or one argument");
  using Arg = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A..., void>>>;
  static constexpr int kind = sizeof...(A) == 0 ? 0 : ArgKindOf<Arg>();
  static_assert(sizeof...(A) == 0 || std::is_same_v<Arg, bool> || std::is_same_v<Arg, int> ||
                    std::is_same_v<Arg, float> || std::is_same_v<Arg, std::string>,
                "bindable methods take nothing, a bool, an int, a float or a text");
};
template <class R, class... A>
struct MethodSignature<R(A...) const> : MethodSignature<R(A...)> {};
template <class R, class... A>
struct MethodSignature<R(A...) noexcept> : MethodSignature<R(A...)> {};
template <class R, class... A>
struct MethodSignature<R(A...) const noexcept> : MethodSignature<R(A...)> {};

inline void AddField(std::vector<FieldInfo>& fields, FieldInfo field) {
  for (FieldInfo& f : fields)
    if (f.name == field.name) {
      f = std::move(field);  // a derived type reads its own way
      return;
    }
  fields.push_back(std::move(field));
}
}  // namespace reflect_detail

// The values a number field accepts from data: b.Field(REFLECT(fieldOfView), NumberRange::Open(0, 180)).
struct NumberRange {
  double min = -1e300, max = 1e300;
  bool openMin = false, openMax = false;
  static NumberRange Above(double v) { return {v, 1e300, true, false}; }
  static NumberRange AtLeast(double v) { return {v, 1e300, false, false}; }
  static NumberRange Between(double a, double b) { return {a, b, false, false}; }
  static NumberRange Open(double a, double b) { return {a, b, true, true}; }
  bool Holds(double x) const { return (openMin ? x > min : x >= min) && (openMax ? x < max : x <= max); }
  std::string Words() const;  // "above 0", "0 or more", "from 0 to 1", "above 0 and below 180"
};

// What Bind describes a type with. Members may be the type's own or a base's,
// private or public (Bind is a member, so it may name them).
template <class T>
class TypeBuilder {
 public:
  using Type = T;
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class F, class C>
    requires(!std::is_function_v<F> && std::is_base_of_v<C, T>)
  TypeBuilder& Field(std::string name, F C::*member) {
    Add({std::move(name),
         [member](Component& c, const DataValue& v, LoadContext& ctx) {
           return FieldCodec<F>::Read(v, static_cast<T&>(c).*member, ctx);
         },
         &FieldTypeName<F>});
    return *this;
  }
  // A number field that data must keep within `range`.
  template <class F, class C>
    requires(std::is_arithmetic_v<F> && std::is_base_of_v<C, T>)
  TypeBuilder& Field(std::string name, F C::*member, NumberRange range) {
    Add({std::move(name),
         [member, range](Component& c, const DataValue& v, LoadContext& ctx) {
           F value{};
           if (!FieldCodec<F>::Read(v, value, ctx)) return false;
           if (!range.Holds(static_cast<double>(value))) return ctx.Fail(v, "expected a number " + range.Words());
           static_cast<T&>(c).*member = value;
           return true;
         },
         &FieldTypeName<F>});
    return *this;
  }
  // A setting applied through a setter (for fields that need work when they change).
  template <class F, class C>
    requires std::is_base_of_v<C, T>
  TypeBuilder& Setter(std::string name, void (C::*setter)(F)) {
    using V = std::remove_cvref_t<F>;
    Add({std::move(name),
         [setter](Component& c, const DataValue& v, LoadContext& ctx) {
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
    Add({std::move(name),
         [apply](Component& c, const DataValue& v, LoadContext& ctx) {
           V value{};
           if (!FieldCodec<V>::Read(v, value, ctx)) return false;
           if (!ctx.checking()) apply(static_cast<T&>(c), value);
           return true;
         },
         &FieldTypeName<V>});
    return *this;
  }
  // A method data may call. Name the signature to pick one overload: Method<void(int)>(...).
  template <class Sig, class C>
    requires(std::is_function_v<Sig> && std::is_base_of_v<C, T>)
  TypeBuilder& Method(std::string name, Sig C::*fn) {
    using S = reflect_detail::MethodSignature<Sig>;
    std::function<void(Component&, const BindArg&)> call;
    if constexpr (S::kind == 0) {
      call = [fn](Component& c, const BindArg&) { (void)(static_cast<T&>(c).*fn)(); };
    } else {
      using V = typename S::Arg;
      call = [fn](Component& c, const BindArg& a) {
        if (auto* v = std::get_if<V>(&a)) (void)(static_cast<T&>(c).*fn)(*v);
        else (void)(static_cast<T&>(c).*fn)(V{});
      };
    }
    for (MethodInfo& m : info_.methods)
      if (m.name == name && m.argKind == S::kind) {
        m.call = std::move(call);  // an override takes the base's place
        return *this;
      }
    info_.methods.push_back({std::move(name), S::kind, std::move(call)});
    return *this;
  }
  // Takes over what a base class describes of itself, at this point of the list.
  template <class B>
  TypeBuilder& Inherit();

 private:
  void Add(FieldInfo field) { reflect_detail::AddField(info_.fields, std::move(field)); }
  TypeInfo& info_;
};

class Types {
 public:
  // Registers a component type that describes itself (REFLECT_TYPE and Bind).
  // Registering again replaces its table.
  template <class T>
  static void Register() {
    static_assert(std::is_base_of_v<Component, T>);
    static_assert(std::is_same_v<typename T::Self, T>, "the type describes itself with REFLECT_TYPE");
    TypeInfo& info = Add(T::kDataName, typeid(T));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      info.make = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    info.callbacks = CallbacksOf<T>();
    info.find = [](GameObject& go) -> Component* { return go.GetComponent<T>(); };
    info.is = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    TypeBuilder<T> builder(info);
    T::Bind(builder);
  }
  template <class E>
  static void RegisterEnum(std::string name, std::vector<std::pair<std::string, int>> values) {
    static_assert(std::is_enum_v<E>);
    AddEnum(std::move(name), typeid(E), std::move(values));
  }
  // "GameObject" as a target of bound calls: SetActive(bool) on the object itself, so a
  // button can show or hide a panel without a component written for it.
  static void RegisterObjectCalls();
  // Changes whenever a type's table is replaced, so caches of files read against the old
  // tables (which point into them) know to read again.
  static std::uint64_t generation();
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(std::type_index type);
  // Enum value by name (or number as text); nullopt when unknown.
  static std::optional<int> EnumValue(std::type_index type, std::string_view name);
  static std::string EnumNames(std::type_index type);
  // Whether `value` is one of a registered enum's values.
  static bool IsEnumValue(std::type_index type, int value);
  static std::vector<std::string> Names();

 private:
  static TypeInfo& Add(std::string name, std::type_index type);
  static void AddEnum(std::string name, std::type_index type, std::vector<std::pair<std::string, int>> values);
};

// Whether a relative path stays inside its folder ("../x", "/etc", "a/../../b" do not).
bool IsSafeRelativePath(std::string_view path);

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
    if (!v.IsIntegerIn(INT32_MIN, INT32_MAX)) return ctx.Fail(v, "expected a whole number");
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
    if (!v.IsIntegerIn(0, 0xFFFFFFFFll)) return ctx.Fail(v, "expected a whole number 0 or more");
    out = static_cast<std::uint32_t>(v.AsInteger());
    return true;
  }
};
template <>
struct FieldCodec<float> {
  static bool Read(const DataValue& v, float& out, LoadContext& ctx) {
    if (!v.IsNumber()) return ctx.Fail(v, "expected a number");
    if (!v.IsFloat()) return ctx.Fail(v, "expected a number within ±3.4e38");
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
    if (!e.IsFloat()) return ctx.Fail(e, "expected a number within ±3.4e38");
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
    // A number only when it is one of the enum's values: any other would not be an E.
    if (v.IsIntegerIn(INT32_MIN, INT32_MAX) && Types::IsEnumValue(typeid(E), static_cast<int>(v.AsInteger()))) {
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

// ------------------------------------------------------------------ records
// Plain structs inside component fields (a list of named patterns, say). A record
// describes itself with REFLECT_RECORD and Bind; its table is made on first use.
template <class T>
class Records {
 public:
  using Reader = std::function<bool(T&, const DataValue&, LoadContext&)>;
  using Table = std::vector<std::pair<std::string, Reader>>;
  static const Table& Fields() {
    static const Table table = [] {
      Table t;
      RecordBuilder<T> builder(t);
      T::Bind(builder);
      return t;
    }();
    return table;
  }
};

template <class T>
class RecordBuilder {
 public:
  explicit RecordBuilder(typename Records<T>::Table& table) : table_(table) {}
  template <class F>
    requires(!std::is_function_v<F>)
  RecordBuilder& Field(std::string name, F T::*member) {
    table_.push_back({std::move(name), [member](T& t, const DataValue& v, LoadContext& ctx) {
                        return FieldCodec<F>::Read(v, t.*member, ctx);
                      }});
    return *this;
  }

 private:
  typename Records<T>::Table& table_;
};

template <class T>
struct FieldCodec<T, std::void_t<typename T::IsDataRecord>> {
  static bool Read(const DataValue& v, T& out, LoadContext& ctx) {
    if (!v.IsObject()) return ctx.Fail(v, "expected an object");
    bool ok = true;
    for (const std::string& key : v.Keys()) {
      bool known = false;
      for (auto& [name, read] : Records<T>::Fields())
        if (name == key) {
          known = true;
          ok = read(out, v.Get(key), ctx) && ok;
        }
      if (!known) {
        std::string names;
        for (auto& [name, read] : Records<T>::Fields()) names += (names.empty() ? "" : ", ") + name;
        ok = ctx.Fail(v.Get(key), "unknown field '" + key + "'; expected one of: " + names);
      }
    }
    return ok;
  }
};

template <class T>
template <class B>
TypeBuilder<T>& TypeBuilder<T>::Inherit() {
  static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Inherit names a base class");
  static_assert(std::is_same_v<typename B::Self, B>, "the base describes itself with REFLECT_TYPE");
  TypeBuilder<B> base(info_);
  B::Bind(base);
  return *this;
}

namespace reflect_detail {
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
}  // namespace reflect_detail

template <class F>
std::string FieldTypeName() {
  namespace d = reflect_detail;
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
  else if constexpr (std::is_enum_v<F>) return d::RegisteredName(typeid(F), "enum");
  else if constexpr (d::IsVector<F>::value) return "list of " + FieldTypeName<typename d::IsVector<F>::Item>();
  else if constexpr (std::is_same_v<F, Ref<GameObject>>) return "object";
  else if constexpr (d::IsRef<F>::value) return d::RegisteredName(typeid(typename d::IsRef<F>::Target), "component");
  else if constexpr (d::IsShared<F>::value) return "asset";
  else if constexpr (d::IsBoundEvent<F>::value) return "list of calls";
  else return "value";
}

}  // namespace engine
