// The type table, enum names, asset loaders and the calls of bindings.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/reflect/reflect.h"

namespace engine {
namespace {

// Pairs stay in the order given to AddEnum, and EnumNames lists them in that order. Lookups scan
// from the front, so of two entries with the same name the first one counts.
struct EnumInfo {
  std::string name;
  std::vector<std::pair<std::string, int>> values;
};

// `types` owns each table; `byName` and `byType` only point into it. The tables are held through
// unique_ptr so their addresses stay put when the vector grows, and Add reuses a table instead of
// replacing the pointer.
struct Registry {
  std::vector<std::unique_ptr<TypeInfo>> types;
  std::unordered_map<std::string, TypeInfo*> byName;
  std::unordered_map<std::type_index, TypeInfo*> byType;
  std::unordered_map<std::type_index, EnumInfo> enums;
  // Grows by one when a known name is registered again. A first registration leaves it alone, as
  // there was no older table to have read.
  std::uint64_t generation = 1;
};

Registry& Reg() {
  static Registry r;
  return r;
}

struct LoaderEntry {
  std::string kind;
  AssetLoaders::Loader load;
  // Keyed by the path exactly as asked for, so two spellings of one file are two entries. An entry
  // keeps its asset alive until ClearCache or a new Add for the type.
  std::map<std::string, std::shared_ptr<void>> cache;
};

std::unordered_map<std::type_index, LoaderEntry>& Loaders() {
  static std::unordered_map<std::type_index, LoaderEntry> l;
  return l;
}

}  // namespace

// ---------------------------------------------------------------- types

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  // The result points into the vector: pushing more fields or registering the type again makes it
  // dangle.
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}
const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

// Returns a table with only its name and type set; the caller fills in the rest through the
// reference, as RegisterObjectCalls does.
TypeInfo& Types::Add(std::string name, std::type_index type) {
  Registry& r = Reg();
  if (auto it = r.byName.find(name); it != r.byName.end()) {
    // Registering again replaces the table (every program run registers at start); what was
    // read against the old one must be read again.
    ++r.generation;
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
  // `name` is moved from here, so it has to be copied into `info` before this line.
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

// An unregistered enum and an unknown name both give nullopt. The match is exact, including case.
std::optional<int> Types::EnumValue(std::type_index type, std::string_view name) {
  auto it = Reg().enums.find(type);
  if (it == Reg().enums.end()) return std::nullopt;
  for (const auto& [n, v] : it->second.values)
    if (n == name) return v;
  return std::nullopt;
}

// Only listed values pass: with 1 and 2 registered, their combination 3 is refused.
bool Types::IsEnumValue(std::type_index type, int value) {
  auto it = Reg().enums.find(type);
  if (it == Reg().enums.end()) return false;
  for (const auto& [n, v] : it->second.values)
    if (v == value) return true;
  return false;
}

// Written for messages: names Left and Right give "Left", "Right" with the quotes. An unregistered
// enum is described as a number instead.
std::string Types::EnumNames(std::type_index type) {
  auto it = Reg().enums.find(type);
  if (it == Reg().enums.end()) return "a whole number";
  std::string out;
  for (const auto& [n, v] : it->second.values) out += (out.empty() ? "" : ", ") + ("\"" + n + "\"");
  return out;
}

std::uint64_t Types::generation() { return Reg().generation; }

void Types::RegisterObjectCalls() {
  TypeInfo& info = Add("GameObject", typeid(GameObject));
  // Every object has its transform: bound calls reach the object through it.
  info.find = [](GameObject& go) -> Component* { return &go.transform(); };
  info.is = [](const Component* c) { return c && !c->HasEnabledSwitch(); };
  info.methods.push_back({"SetActive", ArgKindOf<bool>(), [](Component& c, const BindArg& a) {
                            // get_if gives null when the argument holds another type; that counts
                            // as false and switches the object off.
                            const bool* on = std::get_if<bool>(&a);
                            c.gameObject().SetActive(on && *on);
                          }});
}

std::string reflect_detail::RegisteredName(std::type_index type, const char* fallback) {
  // Enums are looked up first, then the type table. Transform keeps its name even without a table;
  // everything else gets the caller's fallback.
  if (auto it = Reg().enums.find(type); it != Reg().enums.end()) return it->second.name;
  if (const TypeInfo* t = Types::Find(type)) return t->name;
  return type == std::type_index(typeid(Transform)) ? "Transform" : fallback;
}

// Sorted, so the list does not depend on the order of registration. Enums are not in it.
std::vector<std::string> Types::Names() {
  std::vector<std::string> out;
  for (const auto& t : Reg().types) out.push_back(t->name);
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------- assets

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty()) return true;
  if (path.find('\0') != std::string_view::npos) return false;  // the file system would stop reading there
  if (path.front() == '/' || path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  // Checks whole parts between slashes: "a/../b" is refused, "a..b" passes. With a trailing slash,
  // as in "a/", `start` equals the size and the last part is empty, which substr allows.
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

void AssetLoaders::Add(std::type_index type, std::string kind, Loader loader) {
  // Replaces the whole entry, so assets cached from an earlier loader of this type are dropped
  // with it.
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
  // A hit returns before the path check and leaves `error` untouched; only paths that already
  // loaded are in the cache.
  if (auto c = it->second.cache.find(path); c != it->second.cache.end()) return c->second;
  // "builtin:..." names assets made in code; everything else is a path in the resource folder.
  if (path.rfind("builtin:", 0) != 0 && !IsSafeRelativePath(path)) {
    error = "the path '" + path + "' leaves the resource folder";
    return nullptr;
  }
  // A failed load is not cached, so the next call tries again. The loader's own message is kept;
  // the general one fills in only when it gave none.
  std::shared_ptr<void> asset = it->second.load(path, error);
  if (asset) it->second.cache[path] = asset;
  else if (error.empty()) error = "cannot load " + it->second.kind + " '" + path + "'";
  return asset;
}

// ---------------------------------------------------------------- bindings

void Binding::Invoke(const BindArg& eventArg) const {
  GameObject* go = target.get();
  // A binding with a missing link does nothing, so an event can fire while its target is gone.
  if (!go || !type || !method || !type->find) return;
  Component* c = type->find(*go);
  if (!c) return;
  // A dynamic binding passes on the event's value, others the argument stored with the binding.
  method->call(*c, dynamic ? eventArg : arg);
}

}  // namespace engine
