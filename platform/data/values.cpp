// Data values, the type registry, asset loaders, bindings and the simple codecs.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/data/data.h"

namespace engine {
namespace {

using json = nlohmann::json;

// Maps a null pointer to one shared JSON null, so the DataValue accessors work on an absent value
// without testing for it themselves.
const json& J(const void* p) {
  static const json null;
  return p ? *static_cast<const json*>(p) : null;
}

// Escapes a key for use in a JSON pointer: "a/b~c" becomes "a~1b~0c". Working in one pass keeps
// the "~" of a fresh "~1" from being escaped again.
std::string Escape(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

struct EnumInfo {
  std::string name;
  std::vector<std::pair<std::string, int>> values;
};

// types owns the tables, and the two maps hold plain pointers into it. The unique_ptr keeps a
// TypeInfo at its address when the vector grows, which the pointers handed out by Types::Find rely
// on.
struct Registry {
  std::vector<std::unique_ptr<TypeInfo>> types;
  std::unordered_map<std::string, TypeInfo*> byName;
  std::unordered_map<std::type_index, TypeInfo*> byType;
  std::unordered_map<std::type_index, EnumInfo> enums;
};

Registry& Reg() {
  static Registry r;
  return r;
}

// The cache is keyed by the path as it was asked for and belongs to its loader, so one path can
// name different assets for different types.
struct LoaderEntry {
  std::string kind;
  AssetLoaders::Loader load;
  std::map<std::string, std::shared_ptr<void>> cache;
};

std::unordered_map<std::type_index, LoaderEntry>& Loaders() {
  static std::unordered_map<std::type_index, LoaderEntry> l;
  return l;
}

}  // namespace

// ---------------------------------------------------------------- DataValue

bool DataValue::IsNull() const { return J(json_).is_null(); }
bool DataValue::IsBool() const { return J(json_).is_boolean(); }
bool DataValue::IsNumber() const { return J(json_).is_number(); }
// Accepts a float without a fraction too: 3.0 counts as an integer and 3.5 does not, since the
// cast to an integer drops the fraction and the comparison then fails.
bool DataValue::IsInteger() const {
  const json& j = J(json_);
  if (j.is_number_integer()) return true;
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // Range first: converting a huge double to an integer is undefined.
    return std::abs(d) < 9.0e18 && d == static_cast<double>(static_cast<std::int64_t>(d));
  }
  return false;
}
bool DataValue::IsString() const { return J(json_).is_string(); }
bool DataValue::IsArray() const { return J(json_).is_array(); }
bool DataValue::IsObject() const { return J(json_).is_object(); }
bool DataValue::AsBool() const { return IsBool() && J(json_).get<bool>(); }
double DataValue::AsNumber() const { return IsNumber() ? J(json_).get<double>() : 0.0; }
// A fraction is cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Values that are no number, and
// floats of 9.0e18 or more in size, give 0, so test IsInteger first where 0 would be ambiguous.
std::int64_t DataValue::AsInteger() const {
  const json& j = J(json_);
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_float() && std::abs(j.get<double>()) < 9.0e18) return static_cast<std::int64_t>(j.get<double>());
  return 0;
}
std::string DataValue::AsString() const { return IsString() ? J(json_).get<std::string>() : std::string(); }
std::size_t DataValue::Size() const {
  const json& j = J(json_);
  return (j.is_array() || j.is_object()) ? j.size() : 0;
}
// An index past the end, or a value that is no array, gives an absent value that still carries its
// pointer, such as "/items/7". Chained lookups need no checks, and an error can name the place
// where something was expected.
DataValue DataValue::At(std::size_t i) const {
  const json& j = J(json_);
  if (!j.is_array() || i >= j.size()) return DataValue(nullptr, pointer_ + "/" + std::to_string(i));
  return DataValue(&j[i], pointer_ + "/" + std::to_string(i));
}
DataValue DataValue::Get(std::string_view key) const {
  const json& j = J(json_);
  const std::string p = pointer_ + "/" + Escape(key);
  if (!j.is_object()) return DataValue(nullptr, p);
  auto it = j.find(std::string(key));
  // The result points into the parsed tree and does not own it, so the tree has to outlive the
  // values taken from it.
  return it == j.end() ? DataValue(nullptr, p) : DataValue(&*it, p);
}
bool DataValue::Has(std::string_view key) const {
  const json& j = J(json_);
  return j.is_object() && j.contains(std::string(key));
}
// The default nlohmann object is an ordered map, so keys come out in alphabetical order, not in
// the order of the file. Anything but an object gives an empty list.
std::vector<std::string> DataValue::Keys() const {
  std::vector<std::string> out;
  const json& j = J(json_);
  if (j.is_object())
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}
std::string DataValue::Dump() const {
  std::string s = J(json_).dump();
  // 57 characters plus the three dots make 60, the longest text this returns.
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

std::string DataError::Text() const {
  return file + ": at " + (pointer.empty() ? std::string("/") : pointer) + ": " + message;
}

// Returns false in every case, so a codec can report and leave with one return statement. Errors
// add up in errors_ and do not stop the reading by themselves.
bool LoadContext::Fail(const DataValue& at, std::string expected) {
  std::string message = std::move(expected);
  // A null written in the file has a raw pointer and is shown as "(found null)". An absent value
  // has none, so its message gets no such ending.
  if (!at.IsNull() || at.raw()) message += " (found " + at.Dump() + ")";
  errors_.push_back({file, at.pointer(), std::move(message)});
  return false;
}

// ---------------------------------------------------------------- types

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}
const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

// The returned table is empty except for name and type; the caller fills in the rest. Registering
// a known name reuses its TypeInfo, so pointers to it stay valid, but what it held is reset.
TypeInfo& Types::Add(std::string name, std::type_index type) {
  Registry& r = Reg();
  if (auto it = r.byName.find(name); it != r.byName.end()) {
    // Registering again replaces the table (a test may register twice).
    *it->second = TypeInfo{};
    it->second->name = name;
    it->second->type = type;
    r.byType[type] = it->second;
    return *it->second;
  }
  r.types.push_back(std::make_unique<TypeInfo>());
  TypeInfo& info = *r.types.back();
  info.name = name;
  info.type = type;
  // The name is moved here only after info.name has taken its copy; swapping the two steps would
  // leave the table nameless.
  r.byName[std::move(name)] = &info;
  r.byType[type] = &info;
  return info;
}

void Types::AddEnum(std::string name, std::type_index type, std::vector<std::pair<std::string, int>> values) {
  Reg().enums[type] = EnumInfo{std::move(name), std::move(values)};
}

const TypeInfo* Types::Find(std::string_view name) {
  auto& m = Reg().byName;
  auto it = m.find(std::string(name));
  return it == m.end() ? nullptr : it->second;
}
const TypeInfo* Types::Find(std::type_index type) {
  auto& m = Reg().byType;
  auto it = m.find(type);
  return it == m.end() ? nullptr : it->second;
}

// Empty both for an enum that was not registered and for a name it lacks. The comparison is exact,
// so upper and lower case matter.
std::optional<int> Types::EnumValue(std::type_index type, std::string_view name) {
  auto it = Reg().enums.find(type);
  if (it == Reg().enums.end()) return std::nullopt;
  for (const auto& [n, v] : it->second.values)
    if (n == name) return v;
  return std::nullopt;
}

// Builds the list for error messages, such as "Left", "Right" with the quotes included. An
// unregistered enum has no names to offer, so the text asks for a number.
std::string Types::EnumNames(std::type_index type) {
  auto it = Reg().enums.find(type);
  if (it == Reg().enums.end()) return "a whole number";
  std::string out;
  for (const auto& [n, v] : it->second.values) out += (out.empty() ? "" : ", ") + ("\"" + n + "\"");
  return out;
}

// Enums are looked up before component types. Transform has its own case for when it is not in the
// registry, and the fallback is used last.
std::string detail::RegisteredName(std::type_index type, const char* fallback) {
  if (auto it = Reg().enums.find(type); it != Reg().enums.end()) return it->second.name;
  if (const TypeInfo* t = Types::Find(type)) return t->name;
  return type == std::type_index(typeid(Transform)) ? "Transform" : fallback;
}

std::vector<std::string> Types::Names() {
  std::vector<std::string> out;
  for (const auto& t : Reg().types) out.push_back(t->name);
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------- assets

void AssetLoaders::Add(std::type_index type, std::string kind, Loader loader) {
  // Adding a loader for a known type replaces the whole entry, including its cache, so assets from
  // the earlier loader are not handed out again.
  Loaders()[type] = LoaderEntry{std::move(kind), std::move(loader), {}};
}
bool AssetLoaders::Has(std::type_index type) { return Loaders().count(type) > 0; }
void AssetLoaders::ClearCache() {
  for (auto& [t, e] : Loaders()) e.cache.clear();
}
std::shared_ptr<void> AssetLoaders::LoadAny(std::type_index type, const std::string& path, std::string& error) {
  auto it = Loaders().find(type);
  if (it == Loaders().end()) {
    error = "no loader for this kind of asset";
    return nullptr;
  }
  // A cached path skips the path check, since it passed that check before it was stored. The same
  // shared asset goes to each caller.
  if (auto c = it->second.cache.find(path); c != it->second.cache.end()) return c->second;
  // "builtin:..." names assets made in code; everything else is a path in the resource folder.
  if (path.rfind("builtin:", 0) != 0 && !Resources::IsSafePath(path)) {
    error = "the path '" + path + "' leaves the resource folder";
    return nullptr;
  }
  std::shared_ptr<void> asset = it->second.load(path, error);
  // Only a successful load is stored, so a failed path is tried again on the next request. The
  // loader's own message is kept, and a general one fills in when it left error empty.
  if (asset) it->second.cache[path] = asset;
  else if (error.empty()) error = "cannot load " + it->second.kind + " '" + path + "'";
  return asset;
}

// ---------------------------------------------------------------- bindings

void Binding::Invoke(const BindArg& eventArg) const {
  GameObject* go = target.get();
  if (!go || !type || !method || !type->find) return;
  // The component is looked up on each call and not stored, so a binding whose object has lost the
  // component quietly does nothing.
  Component* c = type->find(*go);
  if (!c) return;
  // A dynamic binding passes on the event's argument; otherwise the argument stored with the
  // binding is used.
  method->call(*c, dynamic ? eventArg : arg);
}

// ---------------------------------------------------------------- codecs

namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// The output is assigned only after the whole value has been checked, so a failed read leaves the
// colour as it was.
bool FieldCodec<Color>::Read(const DataValue& v, Color& out, LoadContext& ctx) {
  static const char* kExpected = "expected a colour: [r, g, b(, a)] in 0..1, \"#rrggbb(aa)\" or {\"rgba8\": [...]}";
  if (v.IsString()) {
    const std::string s = v.AsString();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      int bytes[4] = {0, 0, 0, 255};
      // Takes two digits per step, starting after the "#". For "#ff8000" i = 0, 2, 4 gives 255,
      // 128, 0; i = 6 ends the loop and alpha keeps its 255. Nine characters allow a fourth step,
      // which sets alpha.
      for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        const int hi = Hex(s[i + 1]), lo = (i + 2 < s.size()) ? Hex(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return ctx.Fail(v, kExpected);
        bytes[i / 2] = hi * 16 + lo;
      }
      out = Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
      return true;
    }
    return ctx.Fail(v, kExpected);
  }
  if (v.IsObject() && v.Has("rgba8")) {
    DataValue b = v.Get("rgba8");
    if (!b.IsArray() || (b.Size() != 3 && b.Size() != 4)) return ctx.Fail(b, "expected 3 or 4 whole numbers 0..255");
    int bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < b.Size(); ++i) {
      DataValue e = b.At(i);
      // Reports the faulty element and not the whole list, so the pointer in the message ends in
      // its index, such as "/rgba8/2".
      if (!e.IsInteger() || e.AsInteger() < 0 || e.AsInteger() > 255) return ctx.Fail(e, "expected a whole number 0..255");
      bytes[i] = static_cast<int>(e.AsInteger());
    }
    out = Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
  }
  if (v.IsArray() && (v.Size() == 3 || v.Size() == 4)) {
    // With three numbers the fourth keeps its 1, an opaque colour.
    float c[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < v.Size(); ++i) {
      DataValue e = v.At(i);
      if (!e.IsNumber() || e.AsNumber() < 0 || e.AsNumber() > 1) return ctx.Fail(e, "expected a number 0..1");
      c[i] = static_cast<float>(e.AsNumber());
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  return ctx.Fail(v, kExpected);
}

// A number is taken as the bits themselves and a list as layer numbers: 5 selects layers 0 and 2,
// while [5] selects layer 5, the value 32.
bool FieldCodec<LayerMask>::Read(const DataValue& v, LayerMask& out, LoadContext& ctx) {
  if (v.IsInteger()) {
    const std::int64_t bits = v.AsInteger();
    if (bits < 0 || bits > 0xFFFFFFFFll) {
      // -1 has all bits set in two's complement, the usual way to write every layer, so it is the
      // one negative number accepted.
      if (bits == -1) {
        out = LayerMask::All();
        return true;
      }
      return ctx.Fail(v, "expected a 32-bit layer mask");
    }
    out.value = static_cast<std::uint32_t>(bits);
    return true;
  }
  if (!v.IsArray()) return ctx.Fail(v, "expected a list of layer numbers or names");
  // Starts from no layers, so an empty list gives an empty mask. Bits are joined with OR, so
  // naming a layer twice changes nothing.
  out.value = 0;
  for (std::size_t i = 0; i < v.Size(); ++i) {
    DataValue e = v.At(i);
    // An element that is neither a whole number nor a string keeps this -1 and fails the range
    // test below.
    int layer = -1;
    if (e.IsInteger()) layer = static_cast<int>(e.AsInteger());
    else if (e.IsString()) layer = LayerMask::NameToLayer(e.AsString());
    if (layer < 0 || layer > 31) return ctx.Fail(e, "expected a layer number 0..31 or a layer name");
    out.value |= 1u << layer;
  }
  return true;
}

}  // namespace engine
