// Scene and prefab files: parse, check, build; the build list; the resource folder.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/data/data.h"
#include "platform/data/plan.h"

namespace engine {
namespace fs = std::filesystem;
using json = nlohmann::json;

// ================================================================ paths and resources

namespace {
// Process-wide folder settings. resourceRoots is derived from the other two members, so whoever
// changes assets or overlays must call Rebuild afterwards, or lookups keep using the old list.
struct PathState {
  fs::path assets = "assets";
  std::vector<fs::path> resourceRoots;
  std::vector<fs::path> overlays;
  // The list order is the search order: overlays in the order they were added, then the assets
  // folder's own Resources. Overlays A and B over "assets" give A, B, assets/Resources, so a file
  // in A hides the same file in the other two.
  void Rebuild() {
    resourceRoots = overlays;
    resourceRoots.push_back(assets / "Resources");
  }
};
// Built on first use. The initializer already runs Rebuild, so the default Resources folder is
// searched even when nobody sets an assets root.
PathState& Paths() {
  static PathState p = [] {
    PathState s;
    s.Rebuild();
    return s;
  }();
  return p;
}

// Empty parts are dropped, so "/A//B/" gives A and B, and an empty path gives no parts at all.
// Scene references, override paths and the ".." check all split through here and so agree on what
// a part is.
std::vector<std::string> Split(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (!part.empty()) out.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Whether `p` (after symlinks) lies inside `root`.
bool Inside(const fs::path& root, const fs::path& p) {
  // weakly_canonical also takes paths whose tail does not exist yet, and the error_code form
  // reports trouble without throwing.
  std::error_code ec;
  const fs::path r = fs::weakly_canonical(root, ec);
  const fs::path c = fs::weakly_canonical(p, ec);
  // Compares whole path elements, not characters: with root "data/assets", "data/assets2/x"
  // differs at the second element and is outside. The root itself counts as inside.
  auto [a, b] = std::mismatch(r.begin(), r.end(), c.begin(), c.end());
  return a == r.end();
}
}  // namespace

// Overlays survive a change of root; only the last entry of the search list moves.
void DataPaths::SetAssetsRoot(const fs::path& root) {
  Paths().assets = root;
  Paths().Rebuild();
}
const fs::path& DataPaths::assetsRoot() { return Paths().assets; }
void DataPaths::AddResourceOverlay(const fs::path& root) {
  auto& o = Paths().overlays;
  // Adding a root twice keeps its first place in the search order. Paths are compared as written,
  // so "a/b" and "a/./b" count as two roots.
  if (std::find(o.begin(), o.end(), root) == o.end()) o.push_back(root);
  Paths().Rebuild();
}
// Hands out the live list. Rebuild reassigns it, so neither the root nor the overlays may change
// while a caller walks it.
const std::vector<fs::path>& DataPaths::resourceRoots() { return Paths().resourceRoots; }

// Turns a path from a data file into a path under the assets root. Whether the file exists is not
// tested here; ReadFile reports that later.
std::optional<fs::path> DataPaths::Resolve(std::string_view relative, std::string& error) {
  if (!Resources::IsSafePath(relative)) {
    error = "the path '" + std::string(relative) + "' leaves the assets folder";
    return std::nullopt;
  }
  const fs::path p = assetsRoot() / fs::path(std::string(relative));
  // The text check above cannot see symlinks. This one compares real locations, so a link inside
  // the assets folder that points elsewhere is refused too.
  if (!Inside(assetsRoot(), p)) {
    error = "the path '" + std::string(relative) + "' leaves the assets folder";
    return std::nullopt;
  }
  return p;
}

// Looks at the text only, without touching the disk. The ".." test goes part by part: "a/../b" is
// refused while "a/..b" passes. The empty path is accepted and means the root folder itself, which
// suits FindAll; Find rejects it separately.
bool Resources::IsSafePath(std::string_view path) {
  if (path.empty()) return true;
  if (path.front() == '/' || path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos)
    return false;
  for (const std::string& part : Split(path))
    if (part == "..") return false;
  return true;
}

// Finds one file by a path without extension, in the first root that has a match. An empty result
// with `error` untouched means nothing was found; with `error` set, the path or file was refused.
// Callers need that difference to report the right thing.
std::optional<Resources::Entry> Resources::Find(std::string_view path, const std::vector<std::string>& exts,
                                                std::string& error) {
  if (!IsSafePath(path) || path.empty()) {
    error = "the resource path '" + std::string(path) + "' leaves the resource folder";
    return std::nullopt;
  }
  const fs::path rel = fs::path(std::string(path));
  std::error_code ec;
  for (const fs::path& root : DataPaths::resourceRoots()) {
    // For "ui/icon" this searches the folder ui for files whose stem is "icon". A caller that
    // passes "icon.png" gets no match from icon.png, because that file's stem is just "icon".
    const fs::path dir = (root / rel).parent_path();
    const std::string stem = rel.filename().string();
    if (!fs::is_directory(dir, ec)) continue;
    // Sorted, so the same file wins on every machine.
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir, ec))
      if (f.is_regular_file(ec) && f.path().stem().string() == stem) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      const std::string ext = f.extension().string();
      // `exts` is a filter, not a ranking. With {".png", ".jpg"} and both a.png and a.jpg present,
      // a.jpg is returned, because it sorts first. An empty list accepts every extension.
      if (!exts.empty() && std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
      // A match that links out of the root ends the search with an error; later files and roots
      // are not tried in its place.
      if (!Inside(root, f)) {
        error = "the resource '" + std::string(path) + "' leads outside the resource folder";
        return std::nullopt;
      }
      return Entry{std::string(path), f.stem().string(), f};
    }
  }
  return std::nullopt;
}

// Lists files under a folder across the resource roots. A folder that exists nowhere gives an
// empty list and no error. Unlike Find, a file that links out of its root is passed over silently.
std::vector<Resources::Entry> Resources::FindAll(std::string_view folder, const std::vector<std::string>& exts,
                                                 std::string& error, bool recursive) {
  std::vector<Entry> out;
  if (!IsSafePath(folder)) {
    error = "the resource path '" + std::string(folder) + "' leaves the resource folder";
    return out;
  }
  std::set<std::string> seen;  // an overlay shadows the same path below it
  std::error_code ec;
  for (const fs::path& root : DataPaths::resourceRoots()) {
    const fs::path dir = root / fs::path(std::string(folder));
    // An overlay need not contain every folder, so a root without this one is simply skipped.
    if (!fs::is_directory(dir, ec) || !Inside(root, dir)) continue;
    auto visit = [&](const fs::directory_entry& f) {
      if (!f.is_regular_file(ec)) return;
      const std::string ext = f.path().extension().string();
      if (!exts.empty() && std::find(exts.begin(), exts.end(), ext) == exts.end()) return;
      if (!Inside(root, f.path())) return;
      // The key is relative to the root and has no extension, for example "ui/icon". That is the
      // form Find accepts, and it is equal for the same file in different roots, which is what
      // lets `seen` detect shadowing.
      fs::path rel = fs::relative(f.path(), root, ec);
      rel.replace_extension();
      const std::string key = rel.generic_string();
      if (seen.insert(key).second) out.push_back({key, f.path().stem().string(), f.path()});
    };
    if (recursive)
      for (const auto& f : fs::recursive_directory_iterator(dir, ec)) visit(f);
    else
      for (const auto& f : fs::directory_iterator(dir, ec)) visit(f);
  }
  // Directory iteration has no fixed order, so sorting by path makes the result repeatable.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return out;
}

// ================================================================ parsing

namespace {

// An empty file and a failed open both return an empty string, so callers must test `error`. It is
// not cleared on success, which is why they pass in a fresh string. Binary mode keeps the bytes as
// stored, so the byte offsets in JSON errors match the file.
std::string ReadFile(const fs::path& p, std::string& error) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    error = "cannot read the file";
    return {};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Prefabs being loaded right now, to refuse a prefab that contains itself.
std::vector<std::string>& LoadingPrefabs() {
  static std::vector<std::string> s;
  return s;
}
// Finished prefabs, keyed by resolved file path. Entries stay until the program ends, so a prefab
// changed on disk after its first load is not read again. Failed loads are not stored and can be
// retried.
std::map<std::string, std::shared_ptr<const Prefab>>& PrefabCache() {
  static std::map<std::string, std::shared_ptr<const Prefab>> c;
  return c;
}

// Fills `out` with the prefab's children first, then those the instance adds. Builder::Node
// creates them in that same order, and since lookups take the first child with a matching name,
// checker and builder must keep agreeing on it.
const std::vector<std::unique_ptr<ObjectPlan>>* ChildrenOf(const ObjectPlan& s,
                                                           std::vector<const ObjectPlan*>& out) {
  out.clear();
  if (s.prefab)
    for (const auto& c : s.prefab->root->children) out.push_back(c.get());
  for (const auto& c : s.children) out.push_back(c.get());
  return nullptr;
}

// Every component the built object will carry, prefab ones first.
void ComponentsOf(const ObjectPlan& s, std::vector<const ComponentPlan*>& out) {
  // Recursive because the root of a prefab may itself be an instance of another prefab.
  if (s.prefab) ComponentsOf(*s.prefab->root, out);
  for (const auto& c : s.components) out.push_back(&c);
}

// Follows a path such as "Car/Wheel": the first part names a root, each later part a child. Among
// siblings with one name the first wins, as in Builder::Resolve. An empty path or a missing step
// gives null.
const ObjectPlan* FindPlan(const SceneFile& file, const std::string& path) {
  const std::vector<std::string> parts = Split(path);
  if (parts.empty()) return nullptr;
  const ObjectPlan* at = nullptr;
  for (const auto& r : file.roots)
    if (r->name == parts[0]) {
      at = r.get();
      break;
    }
  std::vector<const ObjectPlan*> kids;
  for (std::size_t i = 1; at && i < parts.size(); ++i) {
    ChildrenOf(*at, kids);
    const ObjectPlan* next = nullptr;
    for (const ObjectPlan* k : kids)
      if (k->name == parts[i]) {
        next = k;
        break;
      }
    at = next;
  }
  return at;
}

// Differs from FindPlan in its start: the path is relative to `root` and does not contain the
// root's name. For a prefab root Car, "Wheel" finds its child, and an empty path means Car itself.
const ObjectPlan* FindBelow(const ObjectPlan& root, const std::string& path) {
  const ObjectPlan* at = &root;
  std::vector<const ObjectPlan*> kids;
  for (const std::string& part : Split(path)) {
    ChildrenOf(*at, kids);
    const ObjectPlan* next = nullptr;
    for (const ObjectPlan* k : kids)
      if (k->name == part) {
        next = k;
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  return at;
}

// Checks a file: structure first, then every field once the whole tree is known.
class Checker final : public LoadContext {
 public:
  explicit Checker(SceneFile& f) : file_(f) { file = f.path; }
  bool checking() const override { return true; }

  // Reduces the three spellings of a reference to one path. If an object carries both "path" and
  // "id", the path is used. Ids resolve only once ParseObject has gone through the whole file and
  // filled file_.ids, which is why field checks wait until then.
  bool RefPath(const DataValue& v, std::string& path) {
    if (v.IsString()) {
      path = v.AsString();
    } else if (v.IsObject() && v.Get("path").IsString()) {
      path = v.Get("path").AsString();
    } else if (v.IsObject() && v.Get("id").IsString()) {
      auto it = file_.ids.find(v.Get("id").AsString());
      if (it == file_.ids.end()) return Fail(v, "no object with this id in the file");
      path = it->second;
    } else {
      return Fail(v, "expected a reference: \"Path/To/Object\", {\"path\": ...} or {\"id\": ...}");
    }
    return true;
  }
  const ObjectPlan* Target(const DataValue& v) {
    std::string path;
    if (!RefPath(v, path)) return nullptr;
    const ObjectPlan* s = FindPlan(file_, path);
    if (!s) Fail(v, "no object at '" + path + "' in this file");
    return s;
  }
  // isType can only be asked about a live component, so one is made for each planned component and
  // thrown away. Component constructors therefore run during checking, with no game object
  // attached.
  bool HasComponent(const ObjectPlan& s, const std::function<bool(Component*)>& isType) {
    std::vector<const ComponentPlan*> comps;
    ComponentsOf(s, comps);
    for (const ComponentPlan* c : comps) {
      if (!c->type->make) continue;
      auto probe = c->type->make();
      if (isType(probe.get())) return true;
    }
    return false;
  }

  // The setter is dropped on purpose: while checking there is no object to hand over, only a plan
  // to find.
  bool ReadObjectRef(const DataValue& v, std::function<void(GameObject*)>) override { return Target(v) != nullptr; }
  bool ReadComponentRef(const DataValue& v, const std::type_info& type, std::function<bool(Component*)> isType,
                        std::function<void(Component*)>) override {
    const ObjectPlan* s = Target(v);
    if (!s) return false;
    // Every object has a transform, and it comes from the "transform" key, not the component list,
    // so searching the planned components would wrongly fail.
    if (type == typeid(Transform)) return true;
    if (!HasComponent(*s, isType)) {
      const TypeInfo* t = Types::Find(std::type_index(type));
      return Fail(v, "the object '" + s->name + "' has no " + (t ? t->name : std::string("such")) + " component");
    }
    return true;
  }
  // Loads the prefab right away, so mistakes inside it are reported at the field that names it.
  // The self-containment guard in Prefab::Load is active meanwhile: a prefab with a field that
  // names the prefab itself is refused.
  bool ReadTemplate(const DataValue& v, TemplateRef& out) override {
    std::string path;
    if (v.IsString()) path = v.AsString();
    else if (v.IsObject() && v.Get("prefab").IsString()) path = v.Get("prefab").AsString();
    else return Fail(v, "expected a prefab path");
    std::string error;
    auto prefab = Prefab::Load(path, error);
    if (!prefab) return Fail(v, error);
    out = prefab;
    return true;
  }
  bool ReadBindings(const DataValue& v, int eventArgKind, std::vector<Binding>&) override;

  void CheckFields(ComponentPlan& c, const DataValue& fields);
  void CheckTree(ObjectPlan& s);

 private:
  SceneFile& file_;
};

// Only checks; the output list stays untouched and Builder::ReadBindings fills it later without
// repeating these tests. A bad entry is reported and the loop goes on, so one run can show
// mistakes in several calls.
bool Checker::ReadBindings(const DataValue& v, int eventArgKind, std::vector<Binding>&) {
  if (v.IsNull()) return true;
  if (!v.IsArray()) return Fail(v, "expected a list of calls {\"target\", \"component\", \"method\", \"arg\"}");
  bool ok = true;
  for (std::size_t i = 0; i < v.Size(); ++i) {
    DataValue b = v.At(i);
    if (!b.IsObject()) {
      ok = Fail(b, "expected a call {\"target\", \"component\", \"method\", \"arg\"}");
      continue;
    }
    // Unknown keys are errors so that a misspelled "arg" does not quietly become a call without
    // its argument.
    for (const std::string& k : b.Keys())
      if (k != "target" && k != "component" && k != "method" && k != "arg" && k != "dynamic")
        ok = Fail(b.Get(k), "unknown key '" + k + "'; expected target, component, method, arg or dynamic");
    const ObjectPlan* target = Target(b.Get("target"));
    if (!target) {
      ok = false;
      continue;
    }
    const TypeInfo* type = b.Get("component").IsString() ? Types::Find(b.Get("component").AsString()) : nullptr;
    if (!type) {
      ok = Fail(b.Get("component"), "expected the name of a component type");
      continue;
    }
    const MethodInfo* m = b.Get("method").IsString() ? type->FindMethod(b.Get("method").AsString()) : nullptr;
    if (!m) {
      std::string names;
      for (const auto& mm : type->methods) names += (names.empty() ? "" : ", ") + mm.name;
      ok = Fail(b.Get("method"), "expected a method of " + type->name + " (" + (names.empty() ? "none" : names) + ")");
      continue;
    }
    if (!HasComponent(*target, type->is)) {
      ok = Fail(b.Get("target"), "the object '" + target->name + "' has no " + type->name + " component");
      continue;
    }
    const bool dynamic = b.Get("dynamic").AsBool();
    // A dynamic call passes on the event's own argument, so the event must have one (kind 0 is
    // none) and the method must take exactly that kind. An event of kind 3 bound to a method of
    // kind 2 is refused, although both are numbers.
    if (dynamic && (eventArgKind == 0 || m->argKind != eventArgKind)) {
      ok = Fail(b.Get("dynamic"), "the method does not take the event's own argument");
      continue;
    }
    DataValue arg = b.Get("arg");
    // A fixed argument may be left out. When present it must fit the method's kind: 1 true or
    // false, 2 whole number, 3 number, 4 text. The `kinds` table below is indexed by these values,
    // and Builder::ReadBindings switches on them, so a new kind has to be added in all three
    // places.
    if (!dynamic && m->argKind != 0 && !arg.IsNull()) {
      const bool fits = (m->argKind == 1 && arg.IsBool()) || (m->argKind == 2 && arg.IsInteger()) ||
                        (m->argKind == 3 && arg.IsNumber()) || (m->argKind == 4 && arg.IsString());
      if (!fits) {
        static const char* kinds[] = {"nothing", "true or false", "a whole number", "a number", "a text"};
        ok = Fail(arg, std::string("expected ") + kinds[m->argKind] + " for " + m->name);
      }
    }
  }
  return ok;
}

// Second pass over one component. Each value is read into a throwaway component with this checker
// as context, which runs the field's own parsing and the reference checks above. The accepted list
// in c.fields is what Builder::Apply later reads into the real component.
void Checker::CheckFields(ComponentPlan& c, const DataValue& fields) {
  if (fields.IsNull()) return;
  if (!fields.IsObject()) {
    Fail(fields, "expected an object of field values");
    return;
  }
  std::unique_ptr<Component> probe = c.type->make ? c.type->make() : nullptr;
  for (const std::string& key : fields.Keys()) {
    const FieldInfo* f = c.type->FindField(key);
    DataValue value = fields.Get(key);
    if (!f) {
      std::string names;
      for (const auto& ff : c.type->fields)
        names += (names.empty() ? "" : ", ") + ff.name + (ff.type ? " (" + ff.type() + ")" : std::string());
      Fail(value, "unknown field '" + key + "' of " + c.type->name + "; expected one of: " + (names.empty() ? "(none)" : names));
      continue;
    }
    if (probe) f->read(*probe, value, *this);
    // Stored even if the read has just failed. That does no harm, because any failure makes
    // LoadFile drop the whole plan.
    c.fields.push_back({f, value});
  }
}

// Parses one object (or prefab instance); fields wait for CheckTree.
std::unique_ptr<ObjectPlan> ParseObject(const DataValue& v, SceneFile& file, Checker& ck, const std::string& path,
                                        std::vector<std::pair<ComponentPlan*, DataValue>>& pending) {
  auto plan = std::make_unique<ObjectPlan>();
  // The plan is returned even when the value is malformed, so callers can store the result without
  // a null test. The failure recorded in `ck` is what keeps such a plan from being built.
  plan->pointer = v.pointer();
  if (!v.IsObject()) {
    ck.Fail(v, "expected an object {\"name\", \"components\", \"children\", ...}");
    return plan;
  }
  static const std::set<std::string> kKeys = {"name", "id", "tag", "layer", "active", "transform",
                                              "components", "children", "prefab", "overrides"};
  for (const std::string& k : v.Keys())
    if (!kKeys.count(k))
      ck.Fail(v.Get(k), "unknown key '" + k +
                            "'; expected name, id, tag, layer, active, transform, components, children, prefab or "
                            "overrides");

  if (v.Has("prefab")) {
    DataValue p = v.Get("prefab");
    if (!p.IsString()) {
      ck.Fail(p, "expected a prefab path");
    } else {
      std::string error;
      // Loaded here and not at build time, because the default name, the overrides and the
      // reference lookups below all need the prefab's tree.
      plan->prefab = Prefab::Load(p.AsString(), error);
      if (!plan->prefab) ck.Fail(p, error);
    }
  }
  if (v.Has("name")) {
    if (!v.Get("name").IsString() || v.Get("name").AsString().empty())
      ck.Fail(v.Get("name"), "expected a name");
    else
      plan->name = v.Get("name").AsString();
  } else if (plan->prefab) {
    // An instance may omit its name and then takes that of the prefab's root. An ordinary object
    // has nothing to fall back on.
    plan->name = plan->prefab->root->name;
  } else {
    ck.Fail(v, "expected a \"name\"");
  }
  // For parent path "Car" and name "Wheel" this is "Car/Wheel", the form FindPlan and
  // Builder::Resolve split again. Ids are stored as such paths, so both kinds of reference end in
  // the same lookup.
  const std::string myPath = path.empty() ? plan->name : path + "/" + plan->name;
  if (v.Has("id")) {
    DataValue id = v.Get("id");
    if (!id.IsString()) ck.Fail(id, "expected an id text");
    else if (!file.ids.emplace(id.AsString(), myPath).second) ck.Fail(id, "this id is already used in the file");
  }
  if (v.Has("tag")) {
    // The has... flags record that the file gave a readable value. ApplyPlacement needs them to
    // leave a prefab's own setting alone when the instance says nothing about it.
    plan->hasTag = FieldCodec<std::string>::Read(v.Get("tag"), plan->tag, ck);
  }
  if (v.Has("layer")) {
    DataValue l = v.Get("layer");
    // Starting at -1 sends a value that is neither a number nor a text into the same range error
    // as a number outside 0..31.
    int layer = -1;
    if (l.IsInteger()) layer = static_cast<int>(l.AsInteger());
    else if (l.IsString()) layer = LayerMask::NameToLayer(l.AsString());
    if (layer < 0 || layer > 31) ck.Fail(l, "expected a layer number 0..31 or a layer name");
    else {
      plan->layer = layer;
      plan->hasLayer = true;
    }
  }
  if (v.Has("active")) plan->hasActive = FieldCodec<bool>::Read(v.Get("active"), plan->active, ck);
  if (v.Has("transform")) {
    DataValue t = v.Get("transform");
    if (!t.IsObject()) {
      ck.Fail(t, "expected {\"position\", \"rotation\", \"scale\"}");
    } else {
      for (const std::string& k : t.Keys())
        if (k != "position" && k != "rotation" && k != "scale")
          ck.Fail(t.Get(k), "unknown key '" + k + "'; expected position, rotation or scale");
      // Position, rotation and scale have separate flags, so an instance can move a prefab and
      // still keep its rotation and scale.
      if (t.Has("position")) plan->hasPosition = FieldCodec<vec3>::Read(t.Get("position"), plan->position, ck);
      if (t.Has("rotation")) plan->hasRotation = FieldCodec<quat>::Read(t.Get("rotation"), plan->rotation, ck);
      if (t.Has("scale")) plan->hasScale = FieldCodec<vec3>::Read(t.Get("scale"), plan->scale, ck);
    }
  }
  if (v.Has("components")) {
    DataValue list = v.Get("components");
    if (!list.IsArray()) ck.Fail(list, "expected a list of components");
    for (std::size_t i = 0; i < list.Size(); ++i) {
      DataValue c = list.At(i);
      if (!c.IsObject()) {
        ck.Fail(c, "expected a component {\"type\", \"enabled\", \"fields\"}");
        continue;
      }
      for (const std::string& k : c.Keys())
        if (k != "type" && k != "enabled" && k != "fields")
          ck.Fail(c.Get(k), "unknown key '" + k + "'; expected type, enabled or fields");
      const TypeInfo* type = c.Get("type").IsString() ? Types::Find(c.Get("type").AsString()) : nullptr;
      if (!type) {
        ck.Fail(c.Get("type"), "expected the name of a registered component type");
        continue;
      }
      // A type without a factory can be known by name but not created, and Builder::Node calls
      // make without testing it.
      if (!type->make) {
        ck.Fail(c.Get("type"), type->name + " cannot be made from data");
        continue;
      }
      ComponentPlan cs;
      cs.type = type;
      cs.pointer = c.pointer();
      if (c.Has("enabled")) FieldCodec<bool>::Read(c.Get("enabled"), cs.enabled, ck);
      plan->components.push_back(std::move(cs));
    }
    // Fields are read after the whole tree exists (references may point forward).
    for (std::size_t i = 0, k = 0; i < list.Size(); ++i) {
      DataValue c = list.At(i);
      // Rejected entries have no plan, so i counts list entries and k counts plans, matched by
      // pointer. With three entries and a bad second one, plans 0 and 1 belong to entries 0 and 2:
      // at i = 1 nothing matches and k stays 1, then i = 2 pairs with plan 1.
      if (!c.IsObject() || k >= plan->components.size() || plan->components[k].pointer != c.pointer()) continue;
      // The address is taken only now that the component list has stopped growing. A push_back
      // after this point could move the elements and leave `pending` dangling.
      pending.push_back({&plan->components[k++], c.Get("fields")});
    }
  }
  if (v.Has("overrides")) {
    DataValue list = v.Get("overrides");
    if (!plan->prefab) ck.Fail(list, "overrides apply to prefab instances only");
    else if (!list.IsArray()) ck.Fail(list, "expected a list of {\"path\", \"component\", \"fields\"}");
    else {
      plan->overrides.reserve(list.Size());  // pending keeps pointers into it
      for (std::size_t i = 0; i < list.Size(); ++i) {
        DataValue o = list.At(i);
        const std::string opath = o.Get("path").IsString() ? o.Get("path").AsString() : "";
        // A missing "path" is treated as the empty path and so targets the prefab's root.
        const ObjectPlan* target = FindBelow(*plan->prefab->root, opath);
        if (!target) {
          ck.Fail(o.Get("path"), "no object at '" + opath + "' in the prefab");
          continue;
        }
        const TypeInfo* type = o.Get("component").IsString() ? Types::Find(o.Get("component").AsString()) : nullptr;
        if (!type) {
          ck.Fail(o.Get("component"), "expected the name of a component type");
          continue;
        }
        std::vector<const ComponentPlan*> comps;
        ComponentsOf(*target, comps);
        // Override fields are looked up on the named type, so the prefab object must carry exactly
        // that type. The type names found here also decide which component Builder::Node patches.
        if (std::none_of(comps.begin(), comps.end(), [&](const ComponentPlan* c) { return c->type == type; })) {
          ck.Fail(o.Get("component"), "the prefab object '" + target->name + "' has no " + type->name + " component");
          continue;
        }
        OverridePlan os;
        os.path = opath;
        os.component.type = type;
        os.component.pointer = o.pointer();
        plan->overrides.push_back(std::move(os));
        // Override fields wait as well, since they may refer to objects of this file that have not
        // been parsed yet.
        pending.push_back({&plan->overrides.back().component, o.Get("fields")});
      }
    }
  }
  if (v.Has("children")) {
    DataValue list = v.Get("children");
    if (!list.IsArray()) ck.Fail(list, "expected a list of objects");
    for (std::size_t i = 0; i < list.Size(); ++i)
      plan->children.push_back(ParseObject(list.At(i), file, ck, myPath, pending));
  }
  return plan;
}

// Parses and checks a whole file; errors go to `error`.
std::shared_ptr<SceneFile> LoadFile(const std::string& name, std::string_view text, bool isPrefab,
                                    std::string& error) {
  auto file = std::make_shared<SceneFile>();
  file->path = name;
  file->isPrefab = isPrefab;
  try {
    // The JSON is stored in the SceneFile because the plan's field values are taken from it by
    // pointer. It must not be changed or released while the plan is in use.
    file->json = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    error = name + ": not valid JSON (byte " + std::to_string(e.byte) + "): " + e.what();
    return nullptr;
  }
  Checker ck(*file);
  const DataValue top = DataValue::FromRaw(&file->json, "");
  std::vector<std::pair<ComponentPlan*, DataValue>> pending;
  // A prefab file is one object at top level, so it yields exactly one root. Prefab::Load relies
  // on that when it takes the front root.
  if (isPrefab) {
    file->roots.push_back(ParseObject(top, *file, ck, "", pending));
  } else if (!top.IsObject() || !top.Get("objects").IsArray()) {
    ck.Fail(top.Get("objects"), "expected a scene {\"objects\": [...]}");
  } else {
    for (const std::string& k : top.Keys())
      if (k != "objects" && k != "name") ck.Fail(top.Get(k), "unknown key '" + k + "'; expected objects");
    DataValue list = top.Get("objects");
    for (std::size_t i = 0; i < list.Size(); ++i)
      file->roots.push_back(ParseObject(list.At(i), *file, ck, "", pending));
  }
  // Fields are checked only when the structure is sound. With objects or components missing from
  // the tree, valid references would fail as well and bury the real mistake.
  if (!ck.failed())
    for (auto& [comp, fields] : pending) ck.CheckFields(*comp, fields);
  if (ck.failed()) {
    const auto& errs = ck.errors();
    // Reports at most five errors and counts the rest: with seven, five lines are followed by "(2
    // more errors)".
    error = errs.front().Text();
    for (std::size_t i = 1; i < errs.size() && i < 5; ++i) error += "\n" + errs[i].Text();
    if (errs.size() > 5) error += "\n(" + std::to_string(errs.size() - 5) + " more errors)";
    return nullptr;
  }
  return file;
}

// Messages carry the relative path as the caller gave it, not the resolved location on disk.
std::shared_ptr<SceneFile> LoadFileAt(const std::string& relative, bool isPrefab, std::string& error) {
  std::string pathError;
  auto full = DataPaths::Resolve(relative, pathError);
  if (!full) {
    error = relative + ": " + pathError;
    return nullptr;
  }
  std::string readError;
  const std::string text = ReadFile(*full, readError);
  if (!readError.empty()) {
    error = relative + ": " + readError;
    return nullptr;
  }
  return LoadFile(relative, text, isPrefab, error);
}

// ================================================================ building

class Builder final : public LoadContext {
 public:
  Builder(Engine& e, const SceneFile& f) : engine_(e) { file = f.path; }

  // A reference noted during building. Its target may be created later in the file, so the path
  // and the setter are kept until File has made every object.
  struct Fixup {
    std::string path;
    std::function<void(GameObject*)> assign;
  };
  std::vector<GameObject*> roots;
  // A prefab has a single root, so in this mode the first part of a path stands for that root and
  // its name is not compared. In a scene the first part selects among the roots.
  bool prefabScope = false;

  // The same three spellings as Checker::RefPath, without error reports because the file has
  // already been checked. An unusable value gives an empty path, which Resolve turns into null and
  // File then logs.
  std::string PathOf(const DataValue& v, const SceneFile& f) const {
    if (v.IsString()) return v.AsString();
    if (v.IsObject() && v.Get("path").IsString()) return v.Get("path").AsString();
    if (v.IsObject() && v.Get("id").IsString()) {
      auto it = f.ids.find(v.Get("id").AsString());
      if (it != f.ids.end()) return it->second;
    }
    return {};
  }
  // The live counterpart of FindPlan: it walks created objects in place of plans, with the same
  // rule that the first matching name wins.
  GameObject* Resolve(const std::string& path) const {
    const auto parts = Split(path);
    if (parts.empty()) return nullptr;
    GameObject* at = nullptr;
    if (prefabScope) {
      at = roots.empty() ? nullptr : roots[0];
    } else {
      for (GameObject* r : roots)
        if (r->name() == parts[0]) {
          at = r;
          break;
        }
    }
    for (std::size_t i = 1; at && i < parts.size(); ++i) {
      GameObject* next = nullptr;
      for (Transform* c : at->transform().children())
        if (c->gameObject().name() == parts[i]) {
          next = &c->gameObject();
          break;
        }
      at = next;
    }
    return at;
  }

  bool ReadObjectRef(const DataValue& v, std::function<void(GameObject*)> assign) override {
    // The path is worked out now, while current_ is the file that holds the id table; only the
    // lookup of the object is put off.
    fixups_.push_back({PathOf(v, *current_), std::move(assign)});
    return true;
  }
  bool ReadComponentRef(const DataValue& v, const std::type_info& type, std::function<bool(Component*)> isType,
                        std::function<void(Component*)> assign) override {
    const bool wantTransform = type == typeid(Transform);
    // Captures by copy, since the lambda runs after this call has returned. The first component
    // that passes isType is handed over, in the order the object holds them.
    fixups_.push_back({PathOf(v, *current_), [=](GameObject* g) {
                         if (wantTransform) {
                           assign(&g->transform());
                           return;
                         }
                         for (const auto& c : g->components())
                           if (isType(c.get())) {
                             assign(c.get());
                             return;
                           }
                       }});
    return true;
  }
  bool ReadTemplate(const DataValue& v, TemplateRef& out) override {
    std::string error;
    const std::string path = v.IsString() ? v.AsString() : v.Get("prefab").AsString();
    out = Prefab::Load(path, error);
    return out != nullptr;
  }
  bool ReadBindings(const DataValue& v, int, std::vector<Binding>& out) override {
    out.clear();
    // Sized once, before the loop, because each fixup below keeps a reference to its element.
    // Growing the list between here and the end of File would leave those references dangling.
    out.resize(v.Size());
    for (std::size_t i = 0; i < v.Size(); ++i) {
      DataValue b = v.At(i);
      Binding& binding = out[i];
      binding.type = Types::Find(b.Get("component").AsString());
      binding.method = binding.type ? binding.type->FindMethod(b.Get("method").AsString()) : nullptr;
      binding.dynamic = b.Get("dynamic").AsBool();
      DataValue a = b.Get("arg");
      // The method's kind decides the stored type, not the way the number was written: for kind 3,
      // a 2 in the file is stored as a float.
      const int kind = binding.method ? binding.method->argKind : 0;
      if (kind == 1) binding.arg = a.AsBool();
      else if (kind == 2) binding.arg = static_cast<int>(a.AsInteger());
      else if (kind == 3) binding.arg = static_cast<float>(a.AsNumber());
      else if (kind == 4) binding.arg = a.AsString();
      fixups_.push_back({PathOf(b.Get("target"), *current_), [&binding](GameObject* g) { binding.target = g; }});
    }
    return true;
  }

  // The second read of the same values. Checker read them into a throwaway component; here the
  // builder is the context, so object references turn into fixups on the real one.
  void Apply(Component& c, const ComponentPlan& plan) {
    for (const FieldPlan& f : plan.fields) f.info->read(c, f.value, *this);
  }

  GameObject* Node(const ObjectPlan& s, Transform* parent, const SceneFile& f);
  std::vector<GameObject*> File(const SceneFile& f, Transform* parent, bool isPrefab);

 private:
  Engine& engine_;
  const SceneFile* current_ = nullptr;
  std::vector<Fixup> fixups_;
};

// Writes only what the file gave, so an instance keeps the prefab's tag, layer and placement
// otherwise. The active state is left to Node, which sets it last.
void ApplyPlacement(GameObject& go, const ObjectPlan& s) {
  if (s.hasTag) go.SetTag(s.tag);
  if (s.hasLayer) go.SetLayer(s.layer);
  Transform& t = go.transform();
  if (s.hasPosition) t.SetLocalPosition(s.position);
  if (s.hasRotation) t.SetLocalRotation(s.rotation);
  if (s.hasScale) t.SetLocalScale(s.scale);
}

GameObject* Builder::Node(const ObjectPlan& s, Transform* parent, const SceneFile& f) {
  GameObject* go = nullptr;
  if (s.prefab) {
    // The prefab builds in its own scope, then this file's changes apply.
    Builder inner(engine_, *s.prefab->file);
    auto built = inner.File(*s.prefab->file, parent, true);
    go = built.empty() ? engine_.CreateObject(s.name, parent) : built[0];
    // From here on the object carries the instance's name, the one that references in this file
    // use.
    go->SetName(s.name);
    ApplyPlacement(*go, s);
    for (const OverridePlan& o : s.overrides) {
      GameObject* target = go;
      // Steps down the built children one name at a time; an empty path has no parts and leaves
      // the target at the prefab's root. If a step finds nothing, the override is skipped.
      for (const std::string& part : Split(o.path)) {
        Transform* next = target->transform().Find(part);
        target = next ? &next->gameObject() : nullptr;
        if (!target) break;
      }
      if (!target) continue;
      // Applied by this builder, not the inner one, so references in an override are resolved
      // against this file's objects.
      if (Component* c = o.component.type->find(*target)) Apply(*c, o.component);
    }
  } else {
    go = engine_.CreateObject(s.name, parent);
    ApplyPlacement(*go, s);
  }
  // For a prefab instance these come on top of the prefab's own components. Each gets its fields
  // before it is disabled, so the enabled state is the last thing set on it.
  for (const ComponentPlan& cs : s.components) {
    Component* c = go->AttachComponent(cs.type->make(), cs.type->callbacks);
    Apply(*c, cs);
    if (!cs.enabled) c->SetEnabled(false);
  }
  for (const auto& child : s.children) Node(*child, &go->transform(), f);
  // An instance that does not mention "active" keeps the state its prefab gave it; an ordinary
  // object gets its planned state either way. This runs after components and children are in
  // place.
  if (s.hasActive || !s.prefab) go->SetActive(s.active);
  return go;
}

std::vector<GameObject*> Builder::File(const SceneFile& f, Transform* parent, bool isPrefab) {
  // Has to be set before the first Node call, because the readers look up ids through it. `roots`
  // is not emptied here, so a builder serves a single file.
  current_ = &f;
  prefabScope = isPrefab;
  // Lives until the function returns and so spans both the creation of objects and the fixups. A
  // nested prefab opens its own scope inside this one.
  Engine::ConstructionScope scope(engine_);
  for (const auto& r : f.roots) roots.push_back(Node(*r, parent, f));
  // Runs after all objects exist, so forward references and cycles between objects work. A path
  // that finds nothing is logged and building goes on.
  for (const Fixup& fx : fixups_) {
    GameObject* g = Resolve(fx.path);
    if (g) fx.assign(g);
    else Log::Error(f.path + ": the reference '" + fx.path + "' found no object");
  }
  fixups_.clear();
  return roots;
}

}  // namespace

// ================================================================ plain documents

struct DataDocument::Json {
  json value;
};
// Defined here because Json is complete only in this file, and the owning pointer needs the
// complete type to delete it.
DataDocument::~DataDocument() = default;
// The value points into the parsed JSON, so the document must outlive whatever is read from it.
DataValue DataDocument::root() const { return DataValue::FromRaw(&json_->value, ""); }

std::shared_ptr<const DataDocument> DataDocument::Parse(std::string_view text, const std::string& name,
                                                        std::string& error) {
  std::shared_ptr<DataDocument> doc(new DataDocument());
  doc->path_ = name;
  doc->json_ = std::make_unique<Json>();
  try {
    doc->json_->value = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    error = name + ": not valid JSON (byte " + std::to_string(e.byte) + "): " + e.what();
    return nullptr;
  }
  return doc;
}

std::shared_ptr<const DataDocument> DataDocument::Load(const std::string& relativePath, std::string& error) {
  static std::map<std::string, std::shared_ptr<const DataDocument>> cache;
  std::string pathError;
  auto full = DataPaths::Resolve(relativePath, pathError);
  if (!full) {
    error = relativePath + ": " + pathError;
    return nullptr;
  }
  // Keyed by the resolved path, so "a/b.json" and "a/./b.json" share one document, and a different
  // assets root gives different entries.
  const std::string key = full->lexically_normal().string();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::string readError;
  const std::string text = ReadFile(*full, readError);
  if (!readError.empty()) {
    error = relativePath + ": " + readError;
    return nullptr;
  }
  auto doc = Parse(text, relativePath, error);
  // Only good documents are kept; after a parse error the next call reads the file again.
  if (doc) cache[key] = doc;
  return doc;
}

// ================================================================ prefabs

const std::string& Prefab::name() const { return root->name; }
vec3 Prefab::position() const { return root->position; }
quat Prefab::rotation() const { return root->rotation; }

// Uses a new builder on each call, so one prefab can be built any number of times from the same
// shared plan.
GameObject* Prefab::Build(Engine& engine, Transform* parent) const {
  Builder b(engine, *file);
  auto roots = b.File(*file, parent, true);
  return roots.empty() ? nullptr : roots[0];
}

std::shared_ptr<const Prefab> Prefab::Load(const std::string& path, std::string& error) {
  std::string rel = path;
  // Lets callers omit the extension: "enemy" and "enemy.json" name the same prefab, while
  // "enemy.v2" becomes "enemy.v2.json".
  if (fs::path(rel).extension() != ".json") rel += ".json";
  // Keyed by the file itself: tests and tools may point the assets folder elsewhere.
  std::string pathError;
  const auto full = DataPaths::Resolve(rel, pathError);
  // If the path cannot be resolved, the plain text serves as the key and the error is left to
  // LoadFileAt, which resolves again and reports it.
  const std::string key = full ? full->lexically_normal().string() : rel;
  if (auto it = PrefabCache().find(key); it != PrefabCache().end()) return it->second;
  auto& loading = LoadingPrefabs();
  // The list holds the chain of loads in progress. If A contains B and B contains A, the inner
  // request for A finds it still listed and fails, where it would otherwise recurse without end.
  // The cache test above cannot catch this, as a prefab enters the cache only once complete.
  if (std::find(loading.begin(), loading.end(), rel) != loading.end()) {
    error = "the prefab '" + rel + "' contains itself";
    return nullptr;
  }
  loading.push_back(rel);
  auto file = LoadFileAt(rel, true, error);
  // Popped before the result is tested, so a failed prefab does not stay listed and look as if it
  // contained itself on the next try.
  loading.pop_back();
  if (!file) return nullptr;
  auto prefab = std::make_shared<Prefab>();
  prefab->file = file;
  // A plain pointer into the file's tree. It stays valid because the prefab also holds the file.
  prefab->root = file->roots.front().get();
  PrefabCache()[key] = prefab;
  return prefab;
}

// ================================================================ scenes

std::function<void(Engine&)> PrepareSceneFile(const std::string& path, std::string& error) {
  auto file = LoadFileAt(path, false, error);
  if (!file) return {};
  // Parsing and checking are finished by now, so file errors surface before any engine is touched.
  // The function shares ownership of the plan and makes a new builder per run, so it may be kept
  // and called repeatedly.
  return [file](Engine& e) {
    Builder b(e, *file);
    b.File(*file, nullptr, false);
  };
}

std::vector<GameObject*> BuildFromText(Engine& engine, std::string_view text, const std::string& fileName,
                                       std::string& error) {
  // The name serves only for messages; no path is resolved and nothing is cached. An empty result
  // can also mean a scene without objects, so `error` tells the two apart.
  auto file = LoadFile(fileName, text, false, error);
  if (!file) return {};
  Builder b(engine, *file);
  return b.File(*file, nullptr, false);
}

bool BuildScenes::Load(const std::string& buildFile, std::string& error) {
  names_.clear();
  paths_.clear();
  start_.clear();
  auto full = DataPaths::Resolve(buildFile, error);
  if (!full) return false;
  std::string readError;
  const std::string text = ReadFile(*full, readError);
  if (!readError.empty()) {
    error = buildFile + ": " + readError;
    return false;
  }
  json j;
  try {
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    error = buildFile + ": not valid JSON (byte " + std::to_string(e.byte) + "): " + e.what();
    return false;
  }
  // The shared field readers need a context to report to. A build list has no objects, components
  // or prefabs to refer to, so the four reference readers just refuse.
  struct Ctx final : LoadContext {
    bool ReadObjectRef(const DataValue&, std::function<void(GameObject*)>) override { return false; }
    bool ReadComponentRef(const DataValue&, const std::type_info&, std::function<bool(Component*)>,
                          std::function<void(Component*)>) override {
      return false;
    }
    bool ReadTemplate(const DataValue&, TemplateRef&) override { return false; }
    bool ReadBindings(const DataValue&, int, std::vector<Binding>&) override { return false; }
  } ctx;
  ctx.file = buildFile;
  const DataValue top = DataValue::FromRaw(&j, "");
  DataValue scenes = top.Get("scenes");
  if (!scenes.IsArray() || scenes.Size() == 0) ctx.Fail(scenes, "expected a list of scene files");
  for (std::size_t i = 0; i < scenes.Size(); ++i) {
    std::string p;
    if (!FieldCodec<std::string>::Read(scenes.At(i), p, ctx)) continue;
    // Scenes are known by file stem, so "a/One.json" and "b/One.json" clash even though the paths
    // differ.
    const std::string name = fs::path(p).stem().string();
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
      ctx.Fail(scenes.At(i), "two scenes named '" + name + "'");
      continue;
    }
    // The two lists grow together: the position in them is the build index, and Prepare uses an
    // index found in names_ to read paths_.
    names_.push_back(name);
    paths_.push_back(p);
  }
  if (top.Has("start")) {
    FieldCodec<std::string>::Read(top.Get("start"), start_, ctx);
    if (std::find(names_.begin(), names_.end(), start_) == names_.end())
      ctx.Fail(top.Get("start"), "expected the name of a listed scene");
  } else if (!names_.empty()) {
    // Without a "start" entry the first listed scene is the start scene.
    start_ = names_.front();
  }
  // Project settings that travel with the build: layer names and layer pairs kept apart.
  if (DataValue layers = top.Get("layers"); !layers.IsNull()) {
    if (!layers.IsObject()) ctx.Fail(layers, "expected {\"12\": \"Cutter\", ...}");
    for (const std::string& k : layers.Keys()) {
      char* end = nullptr;
      const long n = std::strtol(k.c_str(), &end, 10);
      // strtol stops at the first character that is not part of a number, so a key like "12a"
      // leaves *end at 'a' and is refused.
      if (*end || n < 0 || n > 31 || !layers.Get(k).IsString()) ctx.Fail(layers.Get(k), "expected layer 0..31: name");
      else Layers::SetName(static_cast<int>(n), layers.Get(k).AsString());
    }
  }
  if (DataValue apart = top.Get("ignoreCollisions"); !apart.IsNull()) {
    if (!apart.IsArray()) ctx.Fail(apart, "expected a list of layer pairs");
    for (std::size_t i = 0; i < apart.Size(); ++i) {
      LayerMask pair;
      DataValue p = apart.At(i);
      if (!p.IsArray() || p.Size() != 2) {
        ctx.Fail(p, "expected a pair of layers");
        continue;
      }
      int ab[2];
      for (std::size_t k = 0; k < 2; ++k) {
        DataValue e = p.At(k);
        // A pair may mix both spellings, a number for one layer and a name for the other.
        ab[k] = e.IsInteger() ? static_cast<int>(e.AsInteger()) : LayerMask::NameToLayer(e.AsString());
        if (ab[k] < 0 || ab[k] > 31) ctx.Fail(e, "expected a layer number 0..31 or a layer name");
      }
      Layers::IgnoreCollision(ab[0], ab[1], true);
    }
  }
  if (ctx.failed()) {
    // Only the first error is passed on. Both lists are emptied together so that later lookups by
    // name or index find nothing from a half-read file.
    error = ctx.errors().front().Text();
    names_.clear();
    paths_.clear();
    return false;
  }
  return true;
}

std::optional<std::string> BuildScenes::SceneNameAt(int buildIndex) const {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(names_.size())) return std::nullopt;
  return names_[static_cast<std::size_t>(buildIndex)];
}

// Returns -1 for an unknown name, which Prepare tests before it uses the index.
int BuildScenes::BuildIndexOf(const std::string& name) const {
  auto it = std::find(names_.begin(), names_.end(), name);
  return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

std::function<void(Engine&)> BuildScenes::Prepare(const std::string& name, std::string& error) {
  const int i = BuildIndexOf(name);
  // An unknown name returns an empty function and leaves `error` alone, while a scene that is
  // listed but broken also sets `error`. Callers can tell the two cases apart that way.
  if (i < 0) return {};
  return PrepareSceneFile(paths_[static_cast<std::size_t>(i)], error);
}

void RegisterCoreTypes() {}

}  // namespace engine
