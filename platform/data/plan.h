#pragma once
// Parsed, checked data files: the object trees that scenes and prefabs build from (plans).
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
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

// Changes a prefab instance makes to the copy: fields of components on the copy or its children.
struct OverridePlan {
  std::string path;  // below the instance root; empty = the root
  ComponentPlan component;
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
  std::vector<OverridePlan> overrides;
  std::string pointer;
};

// One loaded file. Keeps the JSON alive for the values its plans point at.
class SceneFile {
 public:
  std::string path;  // as named in messages
  nlohmann::json json;
  std::vector<std::unique_ptr<ObjectPlan>> roots;
  std::map<std::string, std::string> ids;  // id -> path from the file's roots
  bool isPrefab = false;
};

}  // namespace engine
