// Models as templates: the reader platform/render sets, and template fields that name one.
#include "platform/data/plan.h"

namespace engine {
namespace {

// A function-local static is built on first use, so SetReader can run even during static
// initialisation elsewhere. It starts empty, the state Load tests for before calling it.
ModelTemplate::Reader& TheReader() {
  static ModelTemplate::Reader reader;
  return reader;
}

// Stands in for a model that could not be read: an empty object of the model's name.
class EmptyTemplate final : public Template {
 public:
  explicit EmptyTemplate(std::string objectName) : name_(std::move(objectName)) {}
  const std::string& name() const override { return name_; }
  GameObject* Build(Engine& engine, Transform* parent) const override { return engine.CreateObject(name_, parent); }

 private:
  std::string name_;
};

}  // namespace

void ModelTemplate::SetReader(Reader reader) { TheReader() = std::move(reader); }

std::shared_ptr<const ModelTemplate> ModelTemplate::Load(const std::string& path, std::string& error) {
  if (!TheReader()) {
    error = path + ": models cannot be read: no model reader is registered (RegisterRenderTypes)";
    return nullptr;
  }
  return TheReader()(path, error);
}

TemplateRef ReadTemplateValue(const DataValue& v, bool report, const std::string& file, std::string& error) {
  // The model key is tested first, so an object holding both keys is read as a model, and a model
  // value that is no string or empty is an error instead of falling back to the prefab.
  if (v.IsObject() && v.Has("model")) {
    const DataValue m = v.Get("model");
    if (!m.IsString() || m.AsString().empty()) {
      error = "expected a model path";
      return nullptr;
    }
    // The reader's message gets its own string: a failed read still returns an object here, so the
    // caller's error stays untouched.
    std::string modelError;
    if (auto model = ModelTemplate::Load(m.AsString(), modelError)) return model;
    if (report) Log::Error(file + ": at " + m.pointer() + ": " + modelError + "; an empty object stands in for it");
    const std::string& path = m.AsString();
    // Takes the part after the last slash: "cars/red.glb" gives "red.glb". Without a slash
    // find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
    return std::make_shared<EmptyTemplate>(path.substr(path.find_last_of('/') + 1));
  }
  std::string path;
  if (v.IsString())
    path = v.AsString();
  else if (v.IsObject() && v.Get("prefab").IsString())
    path = v.Get("prefab").AsString();
  else {
    error = "expected a prefab path, {\"prefab\": path} or {\"model\": path}";
    return nullptr;
  }
  return Prefab::Load(path, error);
}

}  // namespace engine
