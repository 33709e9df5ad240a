// Models: loading once per file, object paths and the outline, and building a copy.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/render/render.h"

namespace engine {
namespace {

struct CachedModel {
  // Null marks a remembered failure, and `error` then holds its text.
  std::shared_ptr<const Model> model;
  std::string error;  // a file that cannot be read is told the same way each time it is asked for
};

std::map<std::string, CachedModel>& ModelCache() {
  static std::map<std::string, CachedModel> cache;
  return cache;
}

}  // namespace

std::shared_ptr<const Model> Model::Load(const std::string& path, std::string& error) {
  std::string stem = path;
  // "Models/Girl.glb" and "Models/Girl" end up with the same stem, and so share one cache entry.
  // The comparison is case-sensitive.
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".glb") == 0) stem.resize(stem.size() - 4);
  const std::string file = stem + ".glb";
  std::string pathError;
  const auto full = DataPaths::Resolve(file, pathError);
  // Nothing is remembered here: without a resolved path there is no key to store the fault under.
  if (!full) {
    error = file + ": " + pathError;
    return nullptr;
  }
  // Keyed by the file itself: tests and tools may point the assets folder elsewhere.
  const std::string key = FileUse::Key(full->string());
  // Comes before the cache lookup, so a load answered from the cache counts as a use of the file
  // as well.
  FileUse::Note(key);
  if (auto it = ModelCache().find(key); it != ModelCache().end()) {
    if (!it->second.model) error = it->second.error;
    return it->second.model;
  }
  // The entry is made before reading so that each failure below can be stored in it. References
  // into a std::map survive later insertions, so `entry` stays good while the file is parsed.
  CachedModel& entry = ModelCache()[key];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*full, ec)) {
    entry.error = error = file + ": no such file";
    return nullptr;
  }
  std::ifstream in(*full, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    entry.error = error = file + ": cannot read the file";
    return nullptr;
  }
  auto model = Parse(bytes, file, error);
  if (!model) {
    entry.error = error;
    return nullptr;
  }
  // Parse is only given the file name for its errors, so the path as loaded is filled in here,
  // before the model is shared as const.
  model->path_ = stem;
  entry.model = model;
  return model;
}

void Model::ForgetFiles(const std::vector<std::string>& changed) {
  // Only the cache's hold is dropped. Objects already built keep the old model's meshes and
  // materials alive; the next Load makes a new model beside them.
  for (const std::string& key : changed) ModelCache().erase(key);
}
void Model::ForgetAll() { ModelCache().clear(); }

void Model::Finish() {
  // Siblings of one name would share a path, so later ones are numbered.
  auto distinct = [&](const std::vector<int>& siblings) {
    std::set<std::string> used;
    // Earlier siblings keep their names. "Arm", "Arm", "Arm" become "Arm", "Arm (2)", "Arm (3)"; a
    // number already taken by an earlier sibling is passed over.
    for (int i : siblings) {
      std::string& name = nodes[static_cast<std::size_t>(i)].name;
      if (used.count(name)) {
        int k = 2;
        while (used.count(name + " (" + std::to_string(k) + ")")) ++k;
        name += " (" + std::to_string(k) + ")";
      }
      used.insert(name);
    }
  };
  outline_ = TemplateOutline{name_, {}, {}};
  // The reader made sure the scene is a tree of bounded depth.
  auto visit = [&](auto& self, int i, const std::string& parentPath, TemplateOutline& into) -> void {
    Node& node = nodes[static_cast<std::size_t>(i)];
    node.path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
    // This reference stays valid through the recursion, because children are appended to
    // `mine.children` and not to the list that holds `mine`.
    TemplateOutline& mine = into.children.emplace_back();
    mine.name = node.name;
    if (node.part >= 0)
      mine.components.push_back(parts[static_cast<std::size_t>(node.part)].skinned() ? "SkinnedMeshRenderer"
                                                                                     : "MeshRenderer");
    // Has to run before the children are visited: their paths and outline entries are built from
    // the final names.
    distinct(node.children);
    for (int c : node.children) self(self, c, node.path, mine);
  };
  distinct(roots);
  for (int r : roots) visit(visit, r, "", outline_);
}

const Model::Animation* Model::FindAnimation(std::string_view animationName) const {
  for (const Animation& a : animations)
    if (a.name == animationName) return &a;
  return nullptr;
}

MaterialRef Model::FindMaterial(std::string_view materialName) const {
  for (const MaterialRef& m : materials)
    if (m->name == materialName) return m;
  return nullptr;
}

int Model::FindNode(std::string_view nodePath) const {
  // Nodes outside the scene have an empty path; without the first test an empty search would match
  // one of them.
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!nodes[i].path.empty() && nodes[i].path == nodePath) return static_cast<int>(i);
  return -1;
}

GameObject* Model::Build(Engine& engine, Transform* parent) const {
  Engine::ConstructionScope scope(engine);
  GameObject* root = engine.CreateObject(name_, parent);
  // Indexed like `nodes`, so joints can be looked up by node number. Entries stay null for nodes
  // that no root leads to.
  std::vector<Transform*> made(nodes.size(), nullptr);
  auto make = [&](auto& self, int i, Transform* under) -> void {
    const Node& node = nodes[static_cast<std::size_t>(i)];
    Transform& t = engine.CreateObject(node.name, under)->transform();
    t.SetLocalPosition(node.position);
    t.SetLocalRotation(node.rotation);
    t.SetLocalScale(node.scale);
    made[static_cast<std::size_t>(i)] = &t;
    for (int c : node.children) self(self, c, &t);
  };
  for (int r : roots) make(make, r, &root->transform());
  // Renderers once every object exists, so bones can point anywhere in the tree.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Skips nodes outside the scene, which have no object, and nodes that draw nothing.
    if (!made[i] || nodes[i].part < 0) continue;
    const Part& part = parts[static_cast<std::size_t>(nodes[i].part)];
    GameObject& go = made[i]->gameObject();
    if (part.skinned()) {
      auto* r = go.AddComponent<SkinnedMeshRenderer>();
      // The mesh and materials are shared with the model, so changing one in place shows in every
      // copy; RenderComponent::MakeMaterialUnique gives a renderer its own material.
      r->mesh = part.mesh;
      r->materials = part.materials;
      r->bones.reserve(part.joints.size());
      // The order of the joints must be kept, since the vertices' bone indices count into this
      // list.
      for (int j : part.joints) r->bones.emplace_back(made[static_cast<std::size_t>(j)]);
    } else {
      auto* r = go.AddComponent<MeshRenderer>();
      r->mesh = part.mesh;
      r->materials = part.materials;
    }
  }
  return root;
}

}  // namespace engine
