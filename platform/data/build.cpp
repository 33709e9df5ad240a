// Building objects from a checked file: components made by type, fields applied from
// the plans, references and bindings filled in once every object of the file exists.
#include "platform/data/plan.h"

namespace engine {
namespace {

// Builds one file. Each nested prefab gets a Builder of its own, so its roots and waiting
// references don't mix with those of the file that places it.
class Builder final : public LoadContext {
 public:
  Builder(Engine& e, const SceneFile& f) : engine_(e) { file = f.path; }

  struct Fixup {
    std::string path;
    std::function<void(GameObject*)> assign;
  };
  std::vector<GameObject*> roots;
  // Tells Resolve whether a path starts at the single prefab root or at one of several scene
  // roots.
  bool prefabScope = false;

  // Takes the same three forms as Checker::RefPath: a plain path, {"path"} or {"id"}. Anything
  // else gives an empty path, which File later logs as a reference that found no object.
  std::string PathOf(const DataValue& v, const SceneFile& f) const {
    if (v.IsString()) return v.AsString();
    if (v.IsObject() && v.Get("path").IsString()) return v.Get("path").AsString();
    if (v.IsObject() && v.Get("id").IsString()) {
      auto it = f.ids.find(v.Get("id").AsString());
      if (it != f.ids.end()) return it->second;
    }
    return {};
  }
  GameObject* Resolve(const std::string& path) const {
    const auto parts = SplitPath(path);
    if (parts.empty()) return nullptr;
    GameObject* at = nullptr;
    if (prefabScope) {
      // A prefab has one root, so the first part of the path is taken to mean it without comparing
      // names.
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
      // The first child with the name wins, as in ChildPlan, so the check and the build settle on
      // the same object when siblings share a name.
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
    // The object may not exist yet, so only its path and the assignment are kept. PathOf needs
    // current_, which File sets before it makes any node.
    fixups_.push_back({PathOf(v, *current_), std::move(assign)});
    return true;
  }
  bool ReadComponentRef(const DataValue& v, const std::type_info& type, std::function<bool(Component*)> isType,
                        std::function<void(Component*)> assign) override {
    // A Transform is taken straight from the object instead of being searched for in its component
    // list.
    const bool wantTransform = type == typeid(Transform);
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
    out = ReadTemplateValue(v, false, file, error);
    return out != nullptr;
  }
  bool ReadBindings(const DataValue& v, int eventArgKind, std::vector<Binding>& out) override {
    out.clear();
    // Sized once up front, because the fixups below hold references to the elements. The vector
    // must not be resized until File has run them.
    out.resize(v.Size());
    for (std::size_t i = 0; i < v.Size(); ++i) {
      DataValue b = v.At(i);
      Binding& binding = out[i];
      DataValue a = b.Get("arg");
      binding.type = Types::Find(b.Get("component").AsString());
      binding.dynamic = b.Get("dynamic").AsBool();
      binding.method = binding.type ? ChooseMethod(*binding.type, b.Get("method").AsString(), a, binding.dynamic,
                                                   eventArgKind)
                                    : nullptr;
      // The kinds are those of KindOf in check.cpp: 1 bool, 2 whole number, 3 number, 4 text. With
      // 0 there is no argument to store.
      const int kind = binding.method ? binding.method->argKind : 0;
      if (kind == 1) binding.arg = a.AsBool();
      else if (kind == 2) binding.arg = static_cast<int>(a.AsInteger());
      else if (kind == 3) binding.arg = static_cast<float>(a.AsNumber());
      else if (kind == 4) binding.arg = a.AsString();
      fixups_.push_back({PathOf(b.Get("target"), *current_), [&binding](GameObject* g) { binding.target = g; }});
    }
    return true;
  }

  void Apply(Component& c, const ComponentPlan& plan) {
    // Passes this builder as the context, so references inside the values end up in fixups_.
    for (const FieldPlan& f : plan.fields) f.info->read(c, f.value, *this);
  }

  GameObject* Node(const ObjectPlan& s, Transform* parent, const SceneFile& f);
  std::vector<GameObject*> File(const SceneFile& f, Transform* parent, bool isPrefab);

 private:
  Engine& engine_;
  const SceneFile* current_ = nullptr;
  std::vector<Fixup> fixups_;
};

void ApplyPlacement(GameObject& go, const ObjectPlan& s) {
  // Only what the file gives is applied; anything else keeps the value the prefab or model built.
  if (s.hasTag) go.SetTag(s.tag);
  if (s.hasLayer) go.SetLayer(s.layer);
  Transform& t = go.transform();
  if (s.hasPosition) t.SetLocalPosition(s.position);
  if (s.hasRotation) t.SetLocalRotation(s.rotation);
  if (s.hasScale) t.SetLocalScale(s.scale);
}

GameObject* Builder::Node(const ObjectPlan& s, Transform* parent, const SceneFile& f) {
  GameObject* go = nullptr;
  if (s.prefab || s.model || s.modelMissing) {
    // The prefab or model builds in its own scope, then this file's changes apply.
    if (s.prefab) {
      Builder inner(engine_, *s.prefab->file);
      // The inner File also settles the prefab's own references before it returns, so the renaming
      // and overrides below can't disturb them.
      auto built = inner.File(*s.prefab->file, parent, true);
      if (!built.empty()) go = built[0];
    } else if (s.model) {
      go = s.model->Build(engine_, parent);
    }
    // Reached when the model is missing or nothing was built: a bare object stands in, so its
    // children and components still have a place.
    if (!go) go = engine_.CreateObject(s.name, parent);
    go->SetName(s.name);
    ApplyPlacement(*go, s);
    for (const OverridePlan& o : s.overrides) {
      GameObject* target = go;
      // Walks down from the instance root one name at a time. A path with no parts leaves the
      // target at the root itself.
      for (const std::string& part : SplitPath(o.path)) {
        Transform* next = target->transform().Find(part);
        target = next ? &next->gameObject() : nullptr;
        if (!target) break;
      }
      if (!target) continue;
      if (o.hasTag) target->SetTag(o.tag);
      if (o.hasLayer) target->SetLayer(o.layer);
      if (o.hasActive) target->SetActive(o.active);
      if (o.hasPosition) target->transform().SetLocalPosition(o.position);
      if (o.hasRotation) target->transform().SetLocalRotation(o.rotation);
      if (o.hasScale) target->transform().SetLocalScale(o.scale);
      if (o.component.type) {
        Component* c = o.component.type->find(*target);
        // `add` is set by the checker for model objects whose outline lacks the type. A component
        // that is already there is reused, and only the listed fields change.
        if (!c && o.add) c = target->AttachComponent(o.component.type->make(), o.component.type->callbacks);
        if (c) Apply(*c, o.component);
      }
      for (const ObjectPlan* child : o.children) Node(*child, &target->transform(), f);
    }
  } else {
    go = engine_.CreateObject(s.name, parent);
    ApplyPlacement(*go, s);
  }
  for (const ComponentPlan& cs : s.components) {
    Component* c = go->AttachComponent(cs.type->make(), cs.type->callbacks);
    Apply(*c, cs);
    // Switched off after its fields are read; a component is enabled unless the file says
    // otherwise.
    if (!cs.enabled) c->SetEnabled(false);
  }
  for (const auto& child : s.children) Node(*child, &go->transform(), f);
  // Done last, once components and children are in place. A prefab instance without an "active" of
  // its own keeps the state its prefab gave it.
  if (s.hasActive || !s.prefab) go->SetActive(s.active);
  return go;
}

std::vector<GameObject*> Builder::File(const SceneFile& f, Transform* parent, bool isPrefab) {
  current_ = &f;
  prefabScope = isPrefab;
  // Stays open over both the nodes and the references, so construction ends only when the
  // references are filled in.
  Engine::ConstructionScope scope(engine_);
  for (const auto& r : f.roots) roots.push_back(Node(*r, parent, f));
  // Runs after every root is built, which lets the first object of a file refer to the last one.
  for (const Fixup& fx : fixups_) {
    GameObject* g = Resolve(fx.path);
    if (g) fx.assign(g);
    else Log::Error(f.path + ": the reference '" + fx.path + "' found no object");
  }
  fixups_.clear();
  return roots;
}

}  // namespace

const std::string& Prefab::name() const { return root->name; }
vec3 Prefab::position() const { return root->position; }
quat Prefab::rotation() const { return root->rotation; }

GameObject* Prefab::Build(Engine& engine, Transform* parent) const {
  Builder b(engine, *file);
  // `parent` becomes the parent of the prefab's root. The other overload of placement, with
  // changes on top, goes through Node instead.
  auto roots = b.File(*file, parent, true);
  return roots.empty() ? nullptr : roots[0];
}

std::function<void(Engine&)> PrepareSceneFile(const std::string& path, std::string& error) {
  // The file is read and checked here, before the returned function runs, so LoadSceneNow learns
  // of an error while the old scene is still open.
  auto file = CheckFileAt(path, false, error);
  if (!file) return {};
  // The shared pointer is captured by value: the plans live as long as the function, and it can be
  // called more than once.
  return [file](Engine& e) {
    Builder b(e, *file);
    b.File(*file, nullptr, false);
  };
}

std::vector<GameObject*> BuildFromText(Engine& engine, std::string_view text, const std::string& fileName,
                                       std::string& error) {
  auto file = CheckFile(fileName, text, false, error);
  if (!file) return {};
  Builder b(engine, *file);
  // Adds the objects to the current scene at once, without unloading anything. The result is empty
  // if the check failed.
  return b.File(*file, nullptr, false);
}

}  // namespace engine
