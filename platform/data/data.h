#pragma once
// Data files on top of reflection (platform/reflect): where data lives, the
// packaged resource folder, plain documents, scene and prefab files, and the
// build's scene list.
//
// A scene file names component types and their field values as registered in
// the type table; a wrong file is an error naming the file, the JSON pointer
// and what was expected, and the scene then does not start.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace engine {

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
  static bool IsSafePath(std::string_view path) { return IsSafeRelativePath(path); }
};

// Any JSON data file in the assets folder (clips, controllers, curves, materials...).
class DataDocument {
 public:
  // Parsed once per path and shared; null with `error` ("file: what") when unreadable or not JSON.
  static std::shared_ptr<const DataDocument> Load(const std::string& relativePath, std::string& error);
  static std::shared_ptr<const DataDocument> Parse(std::string_view text, const std::string& name, std::string& error);
  // Drops the documents of `changed` (FileUse keys, sorted), or all, so they are read anew.
  static void ForgetFiles(const std::vector<std::string>& changed);
  static void ForgetAll();
  DataValue root() const { return tree_->root(); }
  const std::string& path() const { return path_; }

 private:
  DataDocument() = default;
  std::string path_;
  std::shared_ptr<const DataTree> tree_;
};

// What one scene or prefab file may ask for, checked before anything is built: the
// objects it builds and how deep they nest, prefabs and models expanded, and how deep
// prefabs are placed inside each other. (Every data file also nests its JSON at most
// DataTree::kMaxNesting levels.)
struct SceneLimits {
  static constexpr std::size_t kMaxObjects = 100000;
  static constexpr std::size_t kMaxObjectLevels = 128;
  static constexpr std::size_t kMaxPrefabNesting = 32;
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
  // A prefab read from text (tests, tools), never shared; null with `error`.
  static std::shared_ptr<const Prefab> Parse(std::string_view text, const std::string& name, std::string& error);
  // Drops the prefabs made from any of `changed` (FileUse keys, sorted: the prefab's own
  // file, prefabs and models placed in it, assets its fields name), or all of them.
  static void ForgetFiles(const std::vector<std::string>& changed);
  static void ForgetAll();

  std::shared_ptr<const SceneFile> file;
  const ObjectPlan* root = nullptr;
};

// The build's scene list (assets/build.json) as the engine's scene source.
class BuildScenes final : public SceneSource {
 public:
  // Reads the list; false with `error` set when it is wrong.
  bool Load(const std::string& buildFile, std::string& error);
  // The same from text; `name` is the file named in errors.
  bool Parse(std::string_view text, const std::string& name, std::string& error);
  std::optional<std::string> SceneNameAt(int buildIndex) const override;
  int BuildIndexOf(const std::string& name) const override;
  std::function<void(Engine&)> Prepare(const std::string& name, std::string& error) override;
  const std::string& startScene() const { return start_; }
  const std::vector<std::string>& sceneNames() const { return names_; }
  const std::vector<std::string>& scenePaths() const { return paths_; }  // as listed, by build index

 private:
  std::vector<std::string> names_;
  std::vector<std::string> paths_;
  std::string start_;
};

// What a template builds, as far as checking a file needs: object names, the component
// types each object carries, and its children.
struct TemplateOutline {
  std::string name;
  std::vector<std::string> components;  // registered type names
  std::vector<TemplateOutline> children;
};

// A template read from a model file. platform/render reads the files and sets the reader.
// A scene or prefab places one with {"model": "Models/Girl", ...}; a template field takes
// {"model": "Models/Girl"} (README, "Data files").
class ModelTemplate : public Template {
 public:
  // The copy's root object and what is below it.
  virtual const TemplateOutline& outline() const = 0;

  using Reader = std::function<std::shared_ptr<const ModelTemplate>(const std::string& path, std::string& error)>;
  static void SetReader(Reader reader);
  // Null with `error` naming the file and the fault.
  static std::shared_ptr<const ModelTemplate> Load(const std::string& path, std::string& error);
};

// Checks a scene file and returns its builder, or an empty function with `error`.
std::function<void(Engine&)> PrepareSceneFile(const std::string& path, std::string& error);

// Checks a scene or prefab file in the assets folder without building it. False with every
// error it has in `error` (up to LoadContext::kKeptErrors, then how many more), a line each,
// "file: at /pointer: what was expected".
bool CheckDataFile(const std::string& path, bool isPrefab, std::string& error);

// Builds objects from JSON text directly (tests, tools). Returns the roots, or empty with `error`.
std::vector<GameObject*> BuildFromText(Engine& engine, std::string_view json, const std::string& fileName,
                                       std::string& error);

}  // namespace engine
