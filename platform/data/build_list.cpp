// The build's scene list (assets/build.json): scene files by build index, the start
// scene, and the layer settings that travel with the build.
#include <algorithm>
#include <cstdlib>

#include "platform/data/plan.h"

namespace engine {
namespace fs = std::filesystem;

bool BuildScenes::Load(const std::string& buildFile, std::string& error) {
  // Emptied before the path is even resolved, so a failed Load doesn't leave the former list in
  // use.
  names_.clear();
  paths_.clear();
  start_.clear();
  auto full = DataPaths::Resolve(buildFile, error);
  if (!full) return false;
  std::string readError;
  const std::string text = ReadTextFile(*full, readError);
  if (!readError.empty()) {
    error = buildFile + ": " + readError;
    return false;
  }
  return Parse(text, buildFile, error);
}

bool BuildScenes::Parse(std::string_view text, const std::string& buildFile, std::string& error) {
  names_.clear();
  paths_.clear();
  start_.clear();
  const auto tree = DataTree::Parse(text, buildFile, error);
  if (!tree) return false;
  // Collects the failures, so parsing goes on past a wrong entry and the verdict comes at the end.
  PlainContext ctx(buildFile);
  const DataValue top = tree->root();
  DataValue scenes = top.Get("scenes");
  if (!scenes.IsArray() || scenes.Size() == 0) ctx.Fail(scenes, "expected a list of scene files");
  for (std::size_t i = 0; i < scenes.Size(); ++i) {
    std::string p;
    if (!FieldCodec<std::string>::Read(scenes.At(i), p, ctx)) continue;
    // The scene's name is its file name without folder or extension: "scenes/Level1.json" becomes
    // "Level1". Equal file names in two folders therefore clash.
    const std::string name = fs::path(p).stem().string();
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
      ctx.Fail(scenes.At(i), "two scenes named '" + name + "'");
      continue;
    }
    // names_ and paths_ grow together, and their shared position is the build index. A skipped
    // entry would shift later indices, but it also fails the whole parse, so no shifted list is
    // used.
    names_.push_back(name);
    paths_.push_back(p);
  }
  if (top.Has("start")) {
    FieldCodec<std::string>::Read(top.Get("start"), start_, ctx);
    // "start" is matched against names, not paths. Without it the first scene starts.
    if (std::find(names_.begin(), names_.end(), start_) == names_.end())
      ctx.Fail(top.Get("start"), "expected the name of a listed scene");
  } else if (!names_.empty()) {
    start_ = names_.front();
  }
  // Project settings that travel with the build: layer names and layer pairs kept apart.
  if (DataValue layers = top.Get("layers"); !layers.IsNull()) {
    if (!layers.IsObject()) ctx.Fail(layers, "expected {\"12\": \"Cutter\", ...}");
    for (const std::string& k : layers.Keys()) {
      char* end = nullptr;
      const long n = std::strtol(k.c_str(), &end, 10);
      // *end is set when something follows the digits: "12" passes, "12a" and "32" are refused.
      if (*end || n < 0 || n > 31 || !layers.Get(k).IsString()) ctx.Fail(layers.Get(k), "expected layer 0..31: name");
      else Layers::SetName(static_cast<int>(n), layers.Get(k).AsString());
    }
  }
  // Read after the layer names are set, so a pair may use a name given in the same file.
  if (DataValue apart = top.Get("ignoreCollisions"); !apart.IsNull()) {
    if (!apart.IsArray()) ctx.Fail(apart, "expected a list of layer pairs");
    for (std::size_t i = 0; i < apart.Size(); ++i) {
      DataValue p = apart.At(i);
      if (!p.IsArray() || p.Size() != 2) {
        ctx.Fail(p, "expected a pair of layers");
        continue;
      }
      int ab[2];
      for (std::size_t k = 0; k < 2; ++k) {
        DataValue e = p.At(k);
        // A whole number outside 0..31 becomes -1, the same mark the range test below refuses, so
        // both ways of writing a layer share one error.
        ab[k] = e.IsInteger() ? (e.IsIntegerIn(0, 31) ? static_cast<int>(e.AsInteger()) : -1)
                              : LayerMask::NameToLayer(e.AsString());
        if (ab[k] < 0 || ab[k] > 31) ctx.Fail(e, "expected a layer number 0..31 or a layer name");
      }
      // Both layers are checked before this point, so a pair with two wrong entries gets two
      // errors and is not applied.
      if (ab[0] >= 0 && ab[0] <= 31 && ab[1] >= 0 && ab[1] <= 31) Layers::IgnoreCollision(ab[0], ab[1], true);
    }
  }
  if (ctx.failed()) {
    // Only the first failure is passed on.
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

int BuildScenes::BuildIndexOf(const std::string& name) const {
  auto it = std::find(names_.begin(), names_.end(), name);
  // The position in the list is the build index, and -1 stands for an unknown name.
  return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

std::function<void(Engine&)> BuildScenes::Prepare(const std::string& name, std::string& error) {
  const int i = BuildIndexOf(name);
  // Leaves `error` alone, which tells LoadSceneNow to try the next source. A listed file that
  // fails its check sets `error` and ends that search.
  if (i < 0) return {};
  // The scene file is read and checked afresh for each load.
  return PrepareSceneFile(paths_[static_cast<std::size_t>(i)], error);
}

}  // namespace engine
