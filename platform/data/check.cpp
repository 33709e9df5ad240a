// Checking a scene or prefab file: its structure, then every field against the type
// table, once the whole tree is known. A checked file becomes plans to build from.
#include <algorithm>
#include <set>

#include "platform/data/plan.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Prefabs being loaded right now, to refuse a prefab that contains itself.
std::vector<std::string>& LoadingPrefabs() {
  // Used as a stack: Prefab::Load pushes a path before checking the file and pops it afterwards,
  // so it holds the chain of prefabs from the outermost to the innermost.
  static std::vector<std::string> s;
  return s;
}
// The file list includes nested prefabs, so ForgetFiles can drop an outer prefab when only an
// inner file changed.
struct CachedPrefab {
  std::shared_ptr<const Prefab> prefab;
  std::vector<std::string> files;  // what its check read
};
// Checked prefabs point into the type tables they were read with: a change of the tables
// empties the cache.
std::map<std::string, CachedPrefab>& PrefabCache() {
  static std::map<std::string, CachedPrefab> c;
  static std::uint64_t generation = 0;
  // Compared on every access, so no caller can get an entry whose plans point into former type
  // tables.
  if (generation != Types::generation()) {
    c.clear();
    generation = Types::generation();
  }
  return c;
}

// Prefabs that failed, remembered while the outermost file is being checked: a broken
// prefab placed many times (or by prefabs placed many times) is read once and its error
// told once, instead of once per placement.
std::map<std::string, std::string>& FailedPrefabs() {
  // Maps a prefab's key to its error text. CheckScope empties it when the outermost check ends, so
  // a repaired file is read again next time.
  static std::map<std::string, std::string> f;
  return f;
}
int& CheckDepth() {
  // How many CheckFile calls are under way. A scene that places a prefab not yet cached brings it
  // to 2 while that prefab is checked.
  static int depth = 0;
  return depth;
}
// Counts a check in and out by its lifetime, so each early return of CheckFile is covered too.
struct CheckScope {
  CheckScope() { ++CheckDepth(); }
  ~CheckScope() {
    if (--CheckDepth() == 0) FailedPrefabs().clear();
  }
};

// The first line of another file's error: nested files' errors never multiply.
std::string FirstLine(const std::string& error) { return error.substr(0, error.find('\n')); }

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The argument kind a value is written as: 1 bool, 2 whole number, 3 number, 4 text.
int KindOf(const DataValue& v) {
  // Whole numbers are tested before numbers, so 3 is kind 2 and 3.5 is kind 3. Null, lists and
  // objects give 0.
  return v.IsBool() ? 1 : v.IsInteger() ? 2 : v.IsNumber() ? 3 : v.IsString() ? 4 : 0;
}
bool Fits(int argKind, const DataValue& v) {
  const int kind = KindOf(v);
  // A whole number may go to a parameter that takes a number, but not the reverse: 2 fits kind 3,
  // while 2.5 doesn't fit kind 2.
  return kind == argKind || (argKind == 3 && kind == 2);
}

void AppendChildren(const ObjectPlan& s, std::vector<const ObjectPlan*>& out) {
  // A prefab's root may itself be an instance of another prefab, hence the recursion. The
  // inherited children come first because they are also built first, and lookups by name take the
  // first match.
  if (s.prefab) AppendChildren(*s.prefab->root, out);
  else if (s.modelRoot) AppendChildren(*s.modelRoot, out);
  for (const auto& c : s.children) out.push_back(c.get());
}
// The children the built object will have, the prefab's or the model's first.
void ChildrenOf(const ObjectPlan& s, std::vector<const ObjectPlan*>& out) {
  // The list is emptied first, so callers can reuse one vector along a whole path.
  out.clear();
  AppendChildren(s, out);
}

// Every component the built object will carry, the prefab's or the model's first.
void ComponentsOf(const ObjectPlan& s, std::vector<const ComponentPlan*>& out) {
  // Follows the same chain as AppendChildren, down to the innermost prefab or model.
  if (s.prefab) ComponentsOf(*s.prefab->root, out);
  else if (s.modelRoot) ComponentsOf(*s.modelRoot, out);
  for (const auto& c : s.components) out.push_back(&c);
}

// Any object below a model that could not be read: what is asked of it passes the check.
const ObjectPlan* Unchecked() {
  // One shared plan, which HasComponent recognises by its address. Its modelMissing flag makes
  // ChildPlan return it again, so a path of any depth below a missing model passes.
  static const ObjectPlan plan = [] {
    ObjectPlan p;
    p.modelMissing = true;
    return p;
  }();
  return &plan;
}

// The plan of `name` among the children of `at`.
const ObjectPlan* ChildPlan(const ObjectPlan& at, const std::string& name, std::vector<const ObjectPlan*>& kids) {
  if (at.modelMissing) return Unchecked();
  ChildrenOf(at, kids);
  // `kids` is scratch space of the caller, and its contents change with each call. The first child
  // with the name wins.
  for (const ObjectPlan* k : kids)
    if (k->name == name) return k;
  return nullptr;
}

std::size_t SaturatingAdd(std::size_t a, std::size_t b) {
  // Sticks at SIZE_MAX instead of wrapping, so a huge total can't come out small and slip under a
  // limit.
  return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

// What a plan builds, from what its prefab or model and its children build.
void CountObjects(ObjectPlan& plan) {
  // The root of a prefab or model becomes the placed object itself, so it isn't counted twice. A
  // prefab of 3 objects on 2 levels, placed with one plain child, gives 4 objects and max(2, 1 +
  // 1) = 2 levels.
  const ObjectPlan* base = plan.prefab ? plan.prefab->root : plan.modelRoot.get();
  plan.objects = base ? base->objects : 1;
  plan.levels = base ? base->levels : 1;
  for (const auto& child : plan.children) {
    plan.objects = SaturatingAdd(plan.objects, child->objects);
    plan.levels = std::max(plan.levels, SaturatingAdd(child->levels, 1));
  }
}

// A model's outline as plans: names and component types, for paths and references below it.
// Walked with a list of its own, so a deep model cannot run the stack out.
std::unique_ptr<ObjectPlan> PlanFromOutline(const TemplateOutline& outline) {
  struct Step {
    const TemplateOutline* outline;
    ObjectPlan* plan;
  };
  auto root = std::make_unique<ObjectPlan>();
  std::vector<Step> todo = {{&outline, root.get()}}, done;
  while (!todo.empty()) {
    const Step step = todo.back();
    todo.pop_back();
    done.push_back(step);
    step.plan->name = step.outline->name;
    // Type names that aren't registered are left out, so a reference to such a component fails its
    // check.
    for (const std::string& typeName : step.outline->components)
      if (const TypeInfo* type = Types::Find(typeName)) step.plan->components.push_back({type, true, {}, {}});
    for (const TemplateOutline& child : step.outline->children) {
      step.plan->children.push_back(std::make_unique<ObjectPlan>());
      // The pointer stays good while `children` grows, since the vector moves the unique_ptrs and
      // not the plans they own.
      todo.push_back({&child, step.plan->children.back().get()});
    }
  }
  // Children were made after their parents: counting backwards sees them first.
  for (auto it = done.rbegin(); it != done.rend(); ++it) CountObjects(*it->plan);
  return root;
}

const ObjectPlan* FindPlan(const SceneFile& file, const std::string& path) {
  // The first part names a root of the file and the rest are children, the same walk as
  // Builder::Resolve makes over built objects.
  const std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) return nullptr;
  const ObjectPlan* at = nullptr;
  for (const auto& r : file.roots)
    if (r->name == parts[0]) {
      at = r.get();
      break;
    }
  std::vector<const ObjectPlan*> kids;
  // Stops at the first part that isn't found, leaving null.
  for (std::size_t i = 1; at && i < parts.size(); ++i) at = ChildPlan(*at, parts[i], kids);
  return at;
}

const ObjectPlan* FindBelow(const ObjectPlan& root, const std::string& path) {
  // Here the path starts below the root and doesn't name it. A path with no parts gives the root.
  const ObjectPlan* at = &root;
  std::vector<const ObjectPlan*> kids;
  for (const std::string& part : SplitPath(path))
    if (!(at = ChildPlan(*at, part, kids))) return nullptr;
  return at;
}

// Checks a file: structure first, then every field once the whole tree is known.
class Checker final : public LoadContext {
 public:
  // `file` is the path the context uses, while file_ is the plan tree that references are looked
  // up in.
  explicit Checker(SceneFile& f) : file_(f) { file = f.path; }
  bool checking() const override { return true; }

  bool RefPath(const DataValue& v, std::string& path) {
    if (v.IsString()) {
      path = v.AsString();
    } else if (v.IsObject() && v.Get("path").IsString()) {
      path = v.Get("path").AsString();
    } else if (v.IsObject() && v.Get("id").IsString()) {
      // References are read from CheckFields, after the whole file is parsed, so an id further
      // down the file is already known.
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
    // Null always comes with an error already recorded, either here or by RefPath, so callers
    // needn't add their own.
    if (!RefPath(v, path)) return nullptr;
    const ObjectPlan* s = FindPlan(file_, path);
    if (!s) Fail(v, "no object at '" + path + "' in this file");
    return s;
  }
  bool HasComponent(const ObjectPlan& s, const std::function<bool(Component*)>& isType) {
    // Below a model that couldn't be read nothing is known of the components, so the question
    // passes.
    if (&s == Unchecked()) return true;
    std::vector<const ComponentPlan*> comps;
    ComponentsOf(s, comps);
    for (const ComponentPlan* c : comps) {
      if (!c->type->make) continue;
      // isType needs a live component to test, so one is made, asked and thrown away without being
      // attached to an object.
      auto probe = c->type->make();
      if (isType(probe.get())) return true;
    }
    return false;
  }

  // Only checks that the target exists. The assignment is ignored here; Builder stores it when the
  // file is built.
  bool ReadObjectRef(const DataValue& v, std::function<void(GameObject*)>) override { return Target(v) != nullptr; }
  bool ReadComponentRef(const DataValue& v, const std::type_info& type, std::function<bool(Component*)> isType,
                        std::function<void(Component*)>) override {
    const ObjectPlan* s = Target(v);
    if (!s) return false;
    // ComponentsOf lists no Transform because each object has one anyway.
    if (type == typeid(Transform)) return true;
    if (!HasComponent(*s, isType)) {
      const TypeInfo* t = Types::Find(std::type_index(type));
      return Fail(v, "the object '" + s->name + "' has no " + (t ? t->name : std::string("such")) + " component");
    }
    return true;
  }
  bool ReadTemplate(const DataValue& v, TemplateRef& out) override {
    std::string error;
    // The template is checked in its own right, and its first error line becomes this file's
    // error.
    out = ReadTemplateValue(v, true, file, error);
    return out ? true : Fail(v, FirstLine(error));
  }
  bool ReadBindings(const DataValue& v, int eventArgKind, std::vector<Binding>&) override;

  void CheckFields(ComponentPlan& c, const DataValue& fields);
  void CheckTree(ObjectPlan& s);

 private:
  SceneFile& file_;
};

bool Checker::ReadBindings(const DataValue& v, int eventArgKind, std::vector<Binding>&) {
  // A field left null means no calls.
  if (v.IsNull()) return true;
  if (!v.IsArray()) return Fail(v, "expected a list of calls {\"target\", \"component\", \"method\", \"arg\"}");
  // Once false it stays false, since Fail returns false. The loop goes on after a wrong call so
  // that later ones are checked too.
  bool ok = true;
  for (std::size_t i = 0; i < v.Size(); ++i) {
    DataValue b = v.At(i);
    if (!b.IsObject()) {
      ok = Fail(b, "expected a call {\"target\", \"component\", \"method\", \"arg\"}");
      continue;
    }
    // A misspelt key is reported rather than passed over; otherwise a typing error in "arg" would
    // look like a call without an argument.
    for (const std::string& k : b.Keys())
      if (k != "target" && k != "component" && k != "method" && k != "arg" && k != "dynamic")
        ok = Fail(b.Get(k), "unknown key '" + k + "'; expected target, component, method, arg or dynamic");
    // Found first, as the component test further down needs the target's plan.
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
    const bool dynamic = b.Get("dynamic").AsBool();
    DataValue arg = b.Get("arg");
    const MethodInfo* m = b.Get("method").IsString()
                              ? ChooseMethod(*type, b.Get("method").AsString(), arg, dynamic, eventArgKind)
                              : nullptr;
    if (!m) {
      std::vector<std::string> names;
      // Overloads share a name, so each name is listed once in the message.
      for (const auto& mm : type->methods)
        if (std::find(names.begin(), names.end(), mm.name) == names.end()) names.push_back(mm.name);
      ok = Fail(b.Get("method"), "expected a method of " + type->name + " (" + (names.empty() ? "none" : Join(names)) + ")");
      continue;
    }
    // Methods of the object itself need no component on the target; for other types the target
    // must carry one.
    if (type->type != std::type_index(typeid(GameObject)) && !HasComponent(*target, type->is)) {
      ok = Fail(b.Get("target"), "the object '" + target->name + "' has no " + type->name + " component");
      continue;
    }
    // A dynamic call hands on the event's own argument, so the event must have one and its kind
    // must match exactly: a whole number isn't accepted for a number here.
    if (dynamic && (eventArgKind == 0 || m->argKind != eventArgKind)) {
      ok = Fail(b.Get("dynamic"), "the method does not take the event's own argument");
      continue;
    }
    // A fixed argument may be left out. If it is written, it has to fit the method that was
    // chosen.
    if (!dynamic && m->argKind != 0 && !arg.IsNull()) {
      if (!Fits(m->argKind, arg)) {
        // Indexed by argKind, so the order must follow the kinds 0 to 4 used by KindOf.
        static const char* kinds[] = {"nothing", "true or false", "a whole number", "a number", "a text"};
        ok = Fail(arg, std::string("expected ") + kinds[m->argKind] + " for " + m->name);
      }
    }
  }
  return ok;
}

void Checker::CheckFields(ComponentPlan& c, const DataValue& fields) {
  if (fields.IsNull()) return;
  if (!fields.IsObject()) {
    Fail(fields, "expected an object of field values");
    return;
  }
  // A throwaway component that takes the values while they are checked. For a type that can't be
  // made it is null, and the fields are then recorded without reading them.
  std::unique_ptr<Component> probe = c.type->make ? c.type->make() : nullptr;
  for (const std::string& key : fields.Keys()) {
    const FieldInfo* f = c.type->FindField(key);
    DataValue value = fields.Get(key);
    if (!f) {
      std::string names;
      // The message lists every field with its type, where known, so the right name can be picked
      // from it.
      for (const auto& ff : c.type->fields)
        names += (names.empty() ? "" : ", ") + ff.name + (ff.type ? " (" + ff.type() + ")" : std::string());
      Fail(value, "unknown field '" + key + "' of " + c.type->name + "; expected one of: " + (names.empty() ? "(none)" : names));
      continue;
    }
    if (probe) f->read(*probe, value, *this);
    // Recorded even if the value was wrong; that doesn't matter, because CheckFile then returns no
    // file. The plan keeps a pointer into the type table, which is why the prefab cache follows
    // Types::generation.
    c.fields.push_back({f, value});
  }
}

// An object's "transform": {"position", "rotation", "scale"}, each optional.
void ReadTransform(const DataValue& t, Checker& ck, bool& hasPosition, vec3& position, bool& hasRotation,
                   quat& rotation, bool& hasScale, vec3& scale) {
  if (!t.IsObject()) {
    ck.Fail(t, "expected {\"position\", \"rotation\", \"scale\"}");
    return;
  }
  for (const std::string& k : t.Keys())
    if (k != "position" && k != "rotation" && k != "scale")
      ck.Fail(t.Get(k), "unknown key '" + k + "'; expected position, rotation or scale");
  // The flag becomes true only when the value was read, so ApplyPlacement skips what is missing.
  if (t.Has("position")) hasPosition = FieldCodec<vec3>::Read(t.Get("position"), position, ck);
  if (t.Has("rotation")) hasRotation = FieldCodec<quat>::Read(t.Get("rotation"), rotation, ck);
  if (t.Has("scale")) hasScale = FieldCodec<vec3>::Read(t.Get("scale"), scale, ck);
}

bool ReadLayer(const DataValue& l, int& out, Checker& ck) {
  // Stays -1 for a value that is neither in range nor text, so one test refuses all wrong forms.
  // `out` keeps its former value on failure.
  int layer = -1;
  if (l.IsIntegerIn(0, 31)) layer = static_cast<int>(l.AsInteger());
  else if (l.IsString()) layer = LayerMask::NameToLayer(l.AsString());
  if (layer < 0 || layer > 31) return ck.Fail(l, "expected a layer number 0..31 or a layer name");
  out = layer;
  return true;
}

// Parses one object (or prefab instance); fields wait for CheckTree.
std::unique_ptr<ObjectPlan> ParseObject(const DataValue& v, SceneFile& file, Checker& ck, const std::string& path,
                                        std::vector<std::pair<ComponentPlan*, DataValue>>& pending) {
  auto plan = std::make_unique<ObjectPlan>();
  // The place of the object in the file's tree, kept with the plan.
  plan->pointer = v.pointer();
  if (!v.IsObject()) {
    ck.Fail(v, "expected an object {\"name\", \"components\", \"children\", ...}");
    // An empty plan is returned rather than null, so callers can store and count the result
    // without testing it.
    return plan;
  }
  static const std::set<std::string> kKeys = {"name",     "id",       "tag",    "layer", "active",   "transform",
                                              "components", "children", "prefab", "model", "overrides"};
  for (const std::string& k : v.Keys())
    if (!kKeys.count(k))
      ck.Fail(v.Get(k), "unknown key '" + k +
                            "'; expected name, id, tag, layer, active, transform, components, children, prefab, "
                            "model or overrides");
  if (v.Has("prefab") && v.Has("model")) ck.Fail(v.Get("model"), "expected a prefab or a model, not both");

  if (v.Has("prefab")) {
    DataValue p = v.Get("prefab");
    if (!p.IsString()) {
      ck.Fail(p, "expected a prefab path");
    } else {
      std::string error;
      // May check a whole other file, and through it further prefabs, before it returns. The
      // result can be shared with other placements.
      plan->prefab = Prefab::Load(p.AsString(), error);
      if (!plan->prefab) ck.Fail(p, FirstLine(error));
    }
  }
  // With both keys present the error is already recorded, and the model isn't loaded.
  if (v.Has("model") && !v.Has("prefab")) {
    DataValue m = v.Get("model");
    if (!m.IsString() || m.AsString().empty()) {
      ck.Fail(m, "expected a model path");
    } else {
      // A model that cannot be read is the artist's file, not this one: logged, and the object
      // is placed without it so the scene still starts.
      std::string error;
      plan->model = ModelTemplate::Load(m.AsString(), error);
      if (plan->model) {
        // Made anew for each placement, because the overrides below add components and children to
        // it.
        plan->modelRoot = PlanFromOutline(plan->model->outline());
      } else {
        plan->modelMissing = true;
        Log::Error(file.path + ": at " + m.pointer() + ": " + error + "; the object is placed without it");
      }
    }
  }
  // A name that isn't given comes from the prefab's root, then the model's root, then the model's
  // file name.
  if (v.Has("name")) {
    if (!v.Get("name").IsString() || v.Get("name").AsString().empty())
      ck.Fail(v.Get("name"), "expected a name");
    else
      plan->name = v.Get("name").AsString();
  } else if (plan->prefab) {
    plan->name = plan->prefab->root->name;
  } else if (plan->modelRoot) {
    plan->name = plan->modelRoot->name;
  } else if (plan->modelMissing) {
    const std::string modelPath = v.Get("model").AsString();
    // "models/props/crate.glb" gives "crate.glb". Without a slash, npos + 1 is 0 and the whole
    // text is used.
    plan->name = modelPath.substr(modelPath.find_last_of('/') + 1);
  } else if (v.Has("prefab")) {
    // The prefab itself is wrong, and that is already told.
  } else {
    ck.Fail(v, "expected a \"name\"");
  }
  // The path from the file's root down to this object, which is what ids are translated into. The
  // name must be settled before this line.
  const std::string myPath = path.empty() ? plan->name : path + "/" + plan->name;
  if (v.Has("id")) {
    DataValue id = v.Get("id");
    if (!id.IsString()) ck.Fail(id, "expected an id text");
    else if (!file.ids.emplace(id.AsString(), myPath).second) ck.Fail(id, "this id is already used in the file");
  }
  if (v.Has("tag")) {
    plan->hasTag = FieldCodec<std::string>::Read(v.Get("tag"), plan->tag, ck);
  }
  if (v.Has("layer")) plan->hasLayer = ReadLayer(v.Get("layer"), plan->layer, ck);
  if (v.Has("active")) plan->hasActive = FieldCodec<bool>::Read(v.Get("active"), plan->active, ck);
  if (v.Has("transform"))
    ReadTransform(v.Get("transform"), ck, plan->hasPosition, plan->position, plan->hasRotation, plan->rotation,
                  plan->hasScale, plan->scale);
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
      // Some registered types have no maker; they can be named in a binding or reference but not
      // placed as a component.
      if (!type->make) {
        ck.Fail(c.Get("type"), type->name + " cannot be made from data");
        continue;
      }
      ComponentPlan cs;
      cs.type = type;
      // The pointer is what the second loop uses to match this plan to its entry in the list.
      cs.pointer = c.pointer();
      if (c.Has("enabled")) FieldCodec<bool>::Read(c.Get("enabled"), cs.enabled, ck);
      plan->components.push_back(std::move(cs));
    }
    // Fields are read after the whole tree exists (references may point forward).
    for (std::size_t i = 0, k = 0; i < list.Size(); ++i) {
      DataValue c = list.At(i);
      // Pointers are taken only now that the vector has stopped growing. Refused entries have no
      // plan, so k lags behind i: with the second of three entries refused, i = 2 is paired with
      // components[1].
      if (!c.IsObject() || k >= plan->components.size() || plan->components[k].pointer != c.pointer()) continue;
      pending.push_back({&plan->components[k++], c.Get("fields")});
    }
  }
  if (v.Has("overrides")) {
    DataValue list = v.Get("overrides");
    // Override paths start at the root of the prefab or model, not at the root of this file.
    const ObjectPlan* instanceRoot = plan->prefab ? plan->prefab->root : plan->modelRoot.get();
    const char* kind = plan->prefab ? "prefab" : "model";
    // A prefab that could not be read has its error told already; its overrides cannot be checked.
    const bool unreadable = plan->modelMissing || v.Has("prefab");
    // A prefab or model that couldn't be read has no root either, so that case is kept out of this
    // error.
    if (!instanceRoot && !unreadable) ck.Fail(list, "overrides apply to prefab and model instances only");
    else if (!list.IsArray()) ck.Fail(list, "expected a list of {\"path\", \"component\", \"fields\"}");
    else if (instanceRoot) {
      plan->overrides.reserve(list.Size());  // pending keeps pointers into it
      for (std::size_t i = 0; i < list.Size(); ++i) {
        DataValue o = list.At(i);
        // Without a path the override is for the instance's root.
        const std::string opath = o.Get("path").IsString() ? o.Get("path").AsString() : "";
        const ObjectPlan* target = FindBelow(*instanceRoot, opath);
        if (!target) {
          std::vector<const ObjectPlan*> top;
          // Names the objects right below the root, which shows the writer where a correct path
          // can begin.
          ChildrenOf(*instanceRoot, top);
          std::string names;
          for (const ObjectPlan* t : top) names += (names.empty() ? "" : ", ") + t->name;
          ck.Fail(o.Get("path"), "no object at '" + opath + "' in the " + kind + " (right below its root: " +
                                     (names.empty() ? "nothing" : names) + ")");
          continue;
        }
        OverridePlan os;
        os.path = opath;
        // The object's own settings: a model's node put on the cutting layer, a copy's part hidden.
        if (o.Has("layer")) os.hasLayer = ReadLayer(o.Get("layer"), os.layer, ck);
        if (o.Has("tag")) os.hasTag = FieldCodec<std::string>::Read(o.Get("tag"), os.tag, ck);
        if (o.Has("active")) os.hasActive = FieldCodec<bool>::Read(o.Get("active"), os.active, ck);
        if (o.Has("transform"))
          ReadTransform(o.Get("transform"), ck, os.hasPosition, os.position, os.hasRotation, os.rotation,
                        os.hasScale, os.scale);
        // Objects placed below a model's node: a crown in a hand, a hat on a head.
        if (o.Has("children")) {
          const DataValue list2 = o.Get("children");
          // A prefab's plans may be shared by several placements through the cache, so nothing can
          // be hung into them. A model's outline belongs to this placement.
          if (plan->prefab) {
            ck.Fail(list2, "objects can be added below a model's nodes only; add them in the prefab itself");
          } else if (!list2.IsArray()) {
            ck.Fail(list2, "expected a list of objects");
          } else {
            // The children's paths run through the instance: below "Hand" of an instance
            // "Scene/King" they begin with "Scene/King/Hand", so their ids resolve like any
            // others.
            const std::string below = opath.empty() ? myPath : myPath + "/" + opath;
            for (std::size_t k = 0; k < list2.Size(); ++k) {
              auto child = ParseObject(list2.At(k), file, ck, below, pending);
              // The override only points at the child, and the outline owns it. Moving the
              // unique_ptr on the next line doesn't change the address.
              os.children.push_back(child.get());
              const_cast<ObjectPlan*>(target)->children.push_back(std::move(child));  // found by paths from now on
            }
          }
        }
        // Without a component the override is complete here, provided it changes something. One
        // with a path alone is refused as pointless.
        if (!o.Has("component")) {
          if (!o.Has("layer") && !o.Has("tag") && !o.Has("active") && !o.Has("transform") &&
              !o.Has("children"))
            ck.Fail(o, "expected a \"component\" with its \"fields\", the object's \"layer\", \"tag\", \"active\" "
                       "or \"transform\", or \"children\"");
          else
            plan->overrides.push_back(std::move(os));
          continue;
        }
        const TypeInfo* type = o.Get("component").IsString() ? Types::Find(o.Get("component").AsString()) : nullptr;
        if (!type) {
          ck.Fail(o.Get("component"), "expected the name of a component type");
          continue;
        }
        std::vector<const ComponentPlan*> comps;
        // Includes components that earlier overrides added, so a second override of the same type
        // changes the first one's component instead of adding another.
        ComponentsOf(*target, comps);
        // A model's objects carry only their renderers, so a model override may add a component.
        const bool has =
            std::any_of(comps.begin(), comps.end(), [&](const ComponentPlan* c) { return c->type == type; });
        // A prefab override may only change what is there. A model object may also be given a
        // component, if the type can be made.
        if (!has && (plan->prefab || !type->make)) {
          ck.Fail(o.Get("component"), std::string("the ") + kind + " object '" + target->name + "' has no " +
                                          type->name + " component" + (plan->prefab ? "" : " and cannot be given one"));
          continue;
        }
        os.component.type = type;
        os.component.pointer = o.pointer();
        // Tells Builder::Node to attach the component when the built object doesn't have it.
        os.add = !has;
        // The outline belongs to this placement alone: references may then name what was added.
        if (os.add) const_cast<ObjectPlan*>(target)->components.push_back({type, true, {}, {}});
        plan->overrides.push_back(std::move(os));
        // Taken from the stored element, as `os` has been moved from. The reserve above keeps the
        // address good while more overrides follow.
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
  // Comes last because it adds up the children's totals, which their own ParseObject calls have
  // just set.
  CountObjects(*plan);
  return plan;
}

}  // namespace

const MethodInfo* ChooseMethod(const TypeInfo& type, std::string_view name, const DataValue& arg, bool dynamic,
                               int eventArgKind) {
  const MethodInfo* first = nullptr;
  const MethodInfo* fitting = nullptr;
  // Called by both Checker and Builder with the same inputs, so the overload that was checked is
  // the one that gets bound.
  const int wanted = dynamic ? eventArgKind : KindOf(arg);
  for (const MethodInfo& m : type.methods) {
    if (m.name != name) continue;
    if (!first) first = &m;
    // An exact kind wins at once. With overloads for a whole number and a number, 2 picks the
    // former and 2.5 the latter.
    if (m.argKind == wanted) return &m;
    // Keeps the first overload that would take the value with widening, in case no exact one
    // follows. Dynamic calls don't get this.
    if (!dynamic && !fitting && Fits(m.argKind, arg)) fitting = &m;
  }
  // No exact overload: the checker then reports what the first one takes.
  return fitting ? fitting : first;
}

// Parses and checks a whole file; errors go to `error`.
std::shared_ptr<SceneFile> CheckFile(const std::string& name, std::string_view text, bool isPrefab,
                                     std::string& error, std::size_t maxErrors) {
  // Lives until the function returns, so prefabs loaded during parsing see a depth above 0 and
  // remember their failures.
  CheckScope scope;
  auto file = std::make_shared<SceneFile>();
  file->path = name;
  file->isPrefab = isPrefab;
  // The tree is kept in the file along with the plans, because the plans hold values taken from
  // it.
  file->tree = DataTree::Parse(text, name, error);
  if (!file->tree) return nullptr;
  Checker ck(*file);
  const DataValue top = file->tree->root();
  // Component plans with their unread fields, filled by ParseObject and worked through once all
  // objects and ids are known.
  std::vector<std::pair<ComponentPlan*, DataValue>> pending;
  if (isPrefab) {
    // A prefab file is a single object, so it has exactly one root. Prefab::Parse and Prefab::Load
    // count on that when they take roots.front().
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
  // The size of what the file builds is known before a single field is read or object made.
  if (!ck.failed()) {
    // Small files can multiply: ten copies of a prefab that has a root and ten children make 1 +
    // 10 * 11 = 111 objects. Objects are summed over the roots, while levels take the deepest.
    std::size_t objects = 0, levels = 0;
    for (const auto& r : file->roots) {
      objects = SaturatingAdd(objects, r->objects);
      levels = std::max(levels, r->levels);
    }
    const char* kind = isPrefab ? "the prefab" : "the scene";
    auto count = [](std::size_t n) {
      // SIZE_MAX means the sum was capped, so the true count isn't known.
      return n == SIZE_MAX ? "more than " + std::to_string(SIZE_MAX) : std::to_string(n);
    };
    if (objects > SceneLimits::kMaxObjects)
      ck.Fail(top, std::string(kind) + " builds " + count(objects) + " objects with its prefabs and models; at most " +
                       std::to_string(SceneLimits::kMaxObjects) + " are allowed");
    else if (levels > SceneLimits::kMaxObjectLevels)
      ck.Fail(top, std::string(kind) + " nests its objects " + count(levels) +
                       " levels deep with its prefabs and models; at most " +
                       std::to_string(SceneLimits::kMaxObjectLevels) + " are allowed");
  }
  // Skipped after a structural or size error, since references into a half-parsed tree would bring
  // errors that only follow from the first.
  if (!ck.failed())
    for (auto& [comp, fields] : pending) ck.CheckFields(*comp, fields);
  if (ck.failed()) {
    const auto& errs = ck.errors();
    error = errs.front().Text();
    // At least one error is shown even if maxErrors is 0. With 8 errors and a maximum of 5, five
    // texts are followed by "(3 more errors)".
    const std::size_t shown = std::min(errs.size(), std::max<std::size_t>(maxErrors, 1));
    for (std::size_t i = 1; i < shown; ++i) error += "\n" + errs[i].Text();
    // Uses errorCount rather than the size of the list, so errors that were counted but not kept
    // are included.
    if (ck.errorCount() > shown) error += "\n(" + std::to_string(ck.errorCount() - shown) + " more errors)";
    return nullptr;
  }
  return file;
}

std::shared_ptr<SceneFile> CheckFileAt(const std::string& relative, bool isPrefab, std::string& error,
                                       std::size_t maxErrors) {
  std::string pathError;
  auto full = DataPaths::Resolve(relative, pathError);
  if (!full) {
    // The path goes through PrintablePath before it enters the message.
    error = PrintablePath(relative) + ": " + pathError;
    return nullptr;
  }
  // Noted before it is read: a file that is missing now may be made later.
  FileUse::Note(full->string());
  std::string readError;
  const std::string text = ReadTextFile(*full, readError);
  // The error text decides, not the content: an empty file is passed on and fails in the parser
  // instead.
  if (!readError.empty()) {
    error = PrintablePath(relative) + ": " + readError;
    return nullptr;
  }
  return CheckFile(relative, text, isPrefab, error, maxErrors);
}

bool CheckDataFile(const std::string& path, bool isPrefab, std::string& error) {
  // Asks for as many errors as a context keeps, for callers that want the full list, and drops the
  // checked file.
  return CheckFileAt(path, isPrefab, error, LoadContext::kKeptErrors) != nullptr;
}

std::shared_ptr<const Prefab> Prefab::Parse(std::string_view text, const std::string& name, std::string& error) {
  auto file = CheckFile(name, text, true, error);
  if (!file) return nullptr;
  auto prefab = std::make_shared<Prefab>();
  prefab->file = file;
  // A plain pointer into the file's tree of plans. The prefab holds the file, so the pointer is
  // good for as long as the prefab lives.
  prefab->root = file->roots.front().get();
  return prefab;
}

std::shared_ptr<const Prefab> Prefab::Load(const std::string& path, std::string& error) {
  std::string rel = path;
  // Prefabs may be named without their extension: "props/crate" and "props/crate.json" load the
  // same file.
  if (fs::path(rel).extension() != ".json") rel += ".json";
  // Keyed by the file itself: tests and tools may point the assets folder elsewhere.
  std::string pathError;
  const auto full = DataPaths::Resolve(rel, pathError);
  // A path that can't be resolved has no file to key by, so its own text is used and its failure
  // can still be remembered.
  const std::string key = full ? FileUse::Key(full->string()) : rel;
  if (auto it = PrefabCache().find(key); it != PrefabCache().end()) {
    // A hit reads nothing, so the files behind the prefab are noted here for whoever is recording
    // what the outer file depends on.
    FileUse::Note(it->second.files);
    return it->second.prefab;
  }
  if (full) FileUse::Note(key);
  // Gives the same error again without reading the file a second time.
  if (auto it = FailedPrefabs().find(key); it != FailedPrefabs().end()) {
    error = it->second;
    return nullptr;
  }
  auto& loading = LoadingPrefabs();
  // If A places B and B places A, the list holds A and B when A is asked for again, and the chain
  // ends here instead of recursing forever.
  if (std::find(loading.begin(), loading.end(), rel) != loading.end()) {
    error = "the prefab '" + rel + "' contains itself";
    return nullptr;
  }
  // Bounds the recursion for long chains without a cycle, which the test above doesn't catch.
  if (loading.size() >= SceneLimits::kMaxPrefabNesting) {
    error = "prefabs are placed inside each other more than " + std::to_string(SceneLimits::kMaxPrefabNesting) +
            " deep (at '" + rel + "')";
    return nullptr;
  }
  loading.push_back(rel);
  // Must exist before the check starts, so that the files of nested prefabs are recorded along
  // with this one.
  FileUse::Recorder read;
  auto file = CheckFileAt(rel, true, error);
  loading.pop_back();
  if (!file) {
    // Remembered only while an outer check is running, since the end of that check clears the
    // list. A direct Load that fails is simply tried again next time.
    if (CheckDepth() > 0) FailedPrefabs()[key] = error;
    return nullptr;
  }
  auto prefab = std::make_shared<Prefab>();
  prefab->file = file;
  prefab->root = file->roots.front().get();
  // Only prefabs that passed are cached, with all the files their check used.
  PrefabCache()[key] = CachedPrefab{prefab, read.files()};
  return prefab;
}

void Prefab::ForgetFiles(const std::vector<std::string>& changed) {
  // Drops each prefab that read one of the changed files, directly or through a nested prefab.
  // Whoever still holds a dropped prefab keeps it alive and unchanged.
  std::erase_if(PrefabCache(), [&](const auto& entry) { return FileUse::AnyOf(entry.second.files, changed); });
}
void Prefab::ForgetAll() { PrefabCache().clear(); }

}  // namespace engine
