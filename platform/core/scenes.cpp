// Scenes: where they come from (the data layer's build list, or code) and
// loading one in place of the open ones.
#include <map>

#include "platform/core/engine.h"
#include "platform/core/engine_internal.h"
#include "platform/core/log.h"

namespace engine {
namespace {

// Scenes registered in code (tests, tools).
class CodeScenes final : public SceneSource {
 public:
  // `index` is the build index, and a negative one means the scene can be loaded by name only.
  struct Entry {
    std::function<void(Engine&)> build;
    int index;
  };
  std::map<std::string, Entry> scenes;

  std::optional<std::string> SceneNameAt(int buildIndex) const override {
    // Walks the map in name order, so if two scenes share an index the alphabetically first name
    // wins.
    for (const auto& [name, e] : scenes)
      if (e.index == buildIndex && buildIndex >= 0) return name;
    return std::nullopt;
  }
  int BuildIndexOf(const std::string& name) const override {
    auto it = scenes.find(name);
    return it == scenes.end() ? -1 : it->second.index;
  }
  std::function<void(Engine&)> Prepare(const std::string& name, std::string&) override {
    auto it = scenes.find(name);
    return it == scenes.end() ? std::function<void(Engine&)>{} : it->second.build;
  }
};

}  // namespace

std::unique_ptr<SceneSource> detail::NewCodeScenes() { return std::make_unique<CodeScenes>(); }

void detail::AddCodeScene(SceneSource& codeScenes, std::string name, std::function<void(Engine&)> build,
                          int buildIndex) {
  // The cast is unchecked: `codeScenes` must come from NewCodeScenes. Registering a name again
  // replaces its build function and index.
  static_cast<CodeScenes&>(codeScenes).scenes[std::move(name)] = {std::move(build), buildIndex};
}

void Engine::AddSceneSource(SceneSource* source) {
  // Null and repeated sources are ignored. The order of adding matters, because lookups run from
  // the newest source to the oldest.
  if (source && std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}
void Engine::RemoveSceneSource(SceneSource* source) { std::erase(sources_, source); }

void Engine::RegisterScene(std::string name, std::function<void(Engine&)> build, int buildIndex) {
  detail::AddCodeScene(*codeScenes_, std::move(name), std::move(build), buildIndex);
}

// Only notes the request; ProcessSceneLoad does the work. A second request before then replaces
// the first.
void Engine::LoadScene(const std::string& name) { pendingLoad_ = PendingLoad{name, -1}; }
void Engine::LoadScene(int buildIndex) { pendingLoad_ = PendingLoad{"", buildIndex}; }

void Engine::ProcessSceneLoad() {
  if (!pendingLoad_) return;
  PendingLoad load = *pendingLoad_;
  // Cleared before loading, so a LoadScene call made while the new scene is being built stays
  // pending instead of being wiped.
  pendingLoad_.reset();
  std::string name = load.name;
  if (load.index >= 0 || name.empty()) {
    // Scenes registered in code are asked first, then the sources from the newest back.
    std::optional<std::string> found = codeScenes_->SceneNameAt(load.index);
    for (auto it = sources_.rbegin(); !found && it != sources_.rend(); ++it) found = (*it)->SceneNameAt(load.index);
    if (!found) {
      Log::Error("Scene with build index " + std::to_string(load.index) +
                 " couldn't be loaded because it is not in the build list");
      return;
    }
    name = *found;
  }
  LoadSceneNow(name);
}

bool Engine::LoadSceneNow(const std::string& name) {
  std::string error;
  int index = -1;
  std::function<void(Engine&)> build = codeScenes_->Prepare(name, error);
  if (build) index = codeScenes_->BuildIndexOf(name);
  // An empty function with no error means the source doesn't know the name, and the search goes
  // on. An error means the source knows it but can't build it, and the search stops there.
  for (auto it = sources_.rbegin(); !build && error.empty() && it != sources_.rend(); ++it) {
    build = (*it)->Prepare(name, error);
    if (build) index = (*it)->BuildIndexOf(name);
  }
  // Nothing has been unloaded yet, so a failed load leaves the open scene running.
  if (!build) {
    Log::Error(error.empty() ? "Scene '" + name + "' couldn't be loaded because it is not in the build list"
                             : error);
    return false;
  }
  EachSystem([&](EngineSystem& s) { s.BeforeSceneUnload(); });
  for (GameObject* root : RootObjects())
    if (!root->persistent_) DestroyNow(*root);
  ProcessDestroys();
  // Set after the old objects are gone and before the build, so code run by the build already sees
  // the new scene's name and index.
  activeScene_ = SceneInfo{name, index};
  {
    // The inner block ends the construction scope before the systems hear of the loaded scene.
    ConstructionScope scope(*this);
    build(*this);
  }
  EachSystem([&](EngineSystem& s) { s.AfterSceneLoad(); });
  return true;
}

}  // namespace engine
