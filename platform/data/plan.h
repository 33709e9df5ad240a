#pragma once
// Inside platform/data: checked data files as plans, the object trees that scenes
// and prefabs build from, and what checking and building share.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/data.h"

namespace engine {

struct FieldPlan {
  const FieldInfo* info = nullptr;
  DataValue value;
};

struct ComponentPlan {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  std::vector<FieldPlan> fields;
  std::string pointer;
};

struct ObjectPlan;

// Changes a prefab instance makes to the copy: fields of components on the copy or its children,
// and the settings or local pose of one of its objects.
struct OverridePlan {
  std::string path;  // below the instance root; empty = the root
  ComponentPlan component;  // no type: the override sets only the object's own settings
  int layer = 0;
  std::string tag;
  bool active = true;
  bool hasLayer = false, hasTag = false, hasActive = false;
  vec3 position{0};
  quat rotation{1, 0, 0, 0};
  vec3 scale{1};
  bool hasPosition = false, hasRotation = false, hasScale = false;
  std::vector<const ObjectPlan*> children;  // placed below the node; owned by the placement's outline
  bool add = false;  // the object lacks the component: the copy gets one (models only)
};

struct ObjectPlan {
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  bool hasTag = false, hasLayer = false, hasActive = false, hasPosition = false, hasRotation = false,
       hasScale = false;
  vec3 position{0};
  quat rotation{1, 0, 0, 0};
  vec3 scale{1};
  std::vector<ComponentPlan> components;
  std::vector<std::unique_ptr<ObjectPlan>> children;
  std::shared_ptr<const Prefab> prefab;  // set for a prefab instance
  std::shared_ptr<const ModelTemplate> model;  // set for a placed model that could be read
  std::unique_ptr<ObjectPlan> modelRoot;       // its outline as plans, for paths below it
  bool modelMissing = false;                   // a model that could not be read: placed empty
  std::vector<OverridePlan> overrides;
  std::string pointer;
  // What building this plan makes, prefabs and models expanded (saturating, never wrapping).
  std::size_t objects = 1;
  std::size_t levels = 1;
};

// One checked file. Keeps the parsed text alive for the values its plans point at.
class SceneFile {
 public:
  std::string path;  // as named in messages
  std::shared_ptr<const DataTree> tree;
  std::vector<std::unique_ptr<ObjectPlan>> roots;
  std::map<std::string, std::string> ids;  // id -> path from the file's roots
  bool isPrefab = false;
};

// A path as messages show it: a NUL byte as "\0", so no message is cut short.
std::string PrintablePath(std::string_view path);
// "A//B/C" -> {"A", "B", "C"}.
std::vector<std::string> SplitPath(std::string_view path);
// The whole file, or empty with `error` set.
std::string ReadTextFile(const std::filesystem::path& file, std::string& error);

// Parses and checks a file given as text; null with up to `maxErrors` errors in `error`, a
// line each, and a last line telling how many more there were.
std::shared_ptr<SceneFile> CheckFile(const std::string& name, std::string_view text, bool isPrefab, std::string& error,
                                     std::size_t maxErrors = 5);
// The same for a file in the assets folder.
std::shared_ptr<SceneFile> CheckFileAt(const std::string& relative, bool isPrefab, std::string& error,
                                       std::size_t maxErrors = 5);

// A template field's value: a prefab path, {"prefab": path} or {"model": path}. A model
// that cannot be read is logged when `report` is set and stands in as an empty object,
// so the scene still starts; null with `error` for anything else that is wrong.
TemplateRef ReadTemplateValue(const DataValue& v, bool report, const std::string& file, std::string& error);

// The method a call in data names: among the overloads of `name`, the one that takes the
// event's own argument (`dynamic`), else the one that fits `arg`; null when the type has none.
const MethodInfo* ChooseMethod(const TypeInfo& type, std::string_view name, const DataValue& arg, bool dynamic,
                               int eventArgKind);

}  // namespace engine
