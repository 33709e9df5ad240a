// hemline --check: every data file of an assets folder read the way the game reads it,
// nothing built or run, and every error told with its file and JSON pointer.
#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/anim/anim.h"
#include "platform/app/app.h"
#include "platform/app/drivers.h"
#include "platform/data/data.h"
#include "platform/render/render.h"

namespace engine {
namespace fs = std::filesystem;

// For "a\n\nb" the loop pushes "a" (0 to 1), finds an empty span at 2, pushes "b" (3 to 4), then
// stops because start is 5, past the size of 4.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start <= text.size();) {
    // With no newline left, find gives npos; the min turns that into the text's end, so a last
    // line without a newline is kept.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

namespace {

bool EndsWith(const std::string& s, std::string_view end) {
  // The size test has to come first: with a longer ending the subtraction would wrap around and
  // compare would throw.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The folder that holds the build list: file paths in data start there.
fs::path RootOf(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_regular_file(folder / "build.json", ec)) return folder;
  // Made absolute so a relative folder still has parents to climb; the loop ends at the filesystem
  // root, which has no relative path. Checking assets/Scenes thus finds assets/build.json.
  for (fs::path at = fs::absolute(folder, ec).lexically_normal(); at.has_relative_path(); at = at.parent_path())
    if (fs::is_regular_file(at / "build.json", ec)) return at;
  // No build list anywhere above: the given folder itself serves as the root.
  return folder;
}

}  // namespace

std::vector<std::string> MissingSceneFiles(const BuildScenes& list) {
  std::vector<std::string> out;
  const auto& paths = list.scenePaths();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string why;
    std::error_code ec;
    const auto file = DataPaths::Resolve(paths[i], why);
    if (!file || !fs::is_regular_file(*file, ec))
      out.push_back("build.json: at /scenes/" + std::to_string(i) + ": no scene file at '" + paths[i] + "'" +
                    (why.empty() ? "" : " (" + why + ")"));
  }
  return out;
}

int DataKindOf(const std::string& rel) {
  const std::string top = rel.substr(0, rel.find('/'));
  if (rel == "build.json") return 0;
  if (EndsWith(rel, ".glb")) return 5;
  if (EndsWith(rel, ".png")) return 6;
  if (!EndsWith(rel, ".json")) return -1;
  if (top == "Scenes") return 1;
  if (top == "Prefabs") return 2;
  if (EndsWith(rel, ".clip.json") || EndsWith(rel, ".controller.json")) return 4;
  if (top == "Materials") return 3;
  return 7;
}

// An empty result means no fault was found. The flag given to CheckDataFile is false for a scene
// and true for a prefab.
std::vector<std::string> CheckOneFile(const std::string& rel) {
  std::string error;
  switch (DataKindOf(rel)) {
    case 0: {
      BuildScenes list;
      if (!list.Load(rel, error)) return Lines(error);
      return MissingSceneFiles(list);
    }
    case 1:
      if (!CheckDataFile(rel, false, error)) return Lines(error);
      return {};
    case 2:
      if (!CheckDataFile(rel, true, error)) return Lines(error);
      return {};
    case 3:
      if (!AssetLoaders::Load<Material>(rel, error)) return Lines(error);
      return {};
    case 4:
      if (EndsWith(rel, ".clip.json") ? !AnimationClip::Load(rel, error) : !AnimatorController::Load(rel, error))
        return Lines(error);
      return {};
    case 5:
      if (!Model::Load(rel, error)) return Lines(error);
      return {};
    case 6: {
      Image image;
      const auto file = DataPaths::Resolve(rel, error);
      if (file && !Image::LoadPng(file->string(), image, &error)) return {rel + ": " + error};
      return {};
    }
    case 7:
      if (!DataDocument::Load(rel, error)) return Lines(error);
      return {};
    default: return {};
  }
}

// Counts of 1 build list, 2 scenes and 1 model without errors read "checked 1 build list, 2 scenes
// and 1 model: no errors".
std::string AssetCheck::Summary() const {
  std::string read;
  for (std::size_t i = 0; i < counts.size(); ++i)
    read += (i == 0 ? "" : i + 1 == counts.size() ? " and " : ", ") + std::to_string(counts[i].second) + " " +
            counts[i].first;
  std::set<std::string> wrong;
  // The text before the first ": " is taken as the file, so two faults in one file give "2 errors
  // in 1 file"; error lines need that prefix to be counted properly.
  for (const std::string& e : errors) wrong.insert(e.substr(0, e.find(": ")));
  const std::string found =
      errors.empty() ? "no errors"
                     : std::to_string(errors.size()) + (errors.size() == 1 ? " error" : " errors") + " in " +
                           std::to_string(wrong.size()) + (wrong.size() == 1 ? " file" : " files");
  return "checked " + (read.empty() ? std::string("no data files") : read) + ": " + found;
}

AssetCheck CheckAssets(const std::string& folderName) {
  AssetCheck out;
  const fs::path folder = folderName;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    out.errors.push_back(folderName + ": " + (fs::exists(folder, ec) ? "not a folder" : "no such folder"));
    return out;
  }
  const fs::path root = RootOf(folder);
  // Set before any load, since the relative paths below are resolved from it; the setting is left
  // in place on return.
  DataPaths::SetAssetsRoot(root);
  // Every file as it is now, not as an earlier read left it.
  AssetLoaders::ClearCache();
  Prefab::ForgetAll();
  DataDocument::ForgetAll();
  Model::ForgetAll();
  // Opened before the first read so that what the loads log is still there for the loop near the
  // end.
  LogCapture log;
  // Shared by the whole check: a fault reached through several files with the same text is told
  // once, where it was first met.
  std::set<std::string> told;
  auto tell = [&](const std::vector<std::string>& errors) {
    for (const std::string& e : errors)
      if (told.insert(e).second) out.errors.push_back(e);
  };
  static const char* const kKinds[][2] = {{"build list", "build lists"}, {"scene", "scenes"},
                                          {"prefab", "prefabs"},         {"material", "materials"},
                                          {"animation", "animations"},   {"model", "models"},
                                          {"texture", "textures"},       {"other data file", "other data files"}};
  int counts[std::size(kKinds)] = {};

  // The build list first: its layer names are what scenes and prefabs name.
  std::set<std::string> read;
  if (fs::is_regular_file(root / "build.json", ec)) {
    BuildScenes list;
    std::string error;
    // When a subfolder is checked, the list is still loaded but neither its errors nor its scenes
    // are reported or counted.
    const bool own = fs::equivalent(root, folder, ec);
    if (!list.Load("build.json", error)) {
      if (own) tell(Lines(error));
    } else if (own) {
      tell(MissingSceneFiles(list));
      for (const std::string& path : list.scenePaths()) {
        // Normalised to the form the folder walk produces, so "./Scenes/a.json" is recognised
        // there as "Scenes/a.json" and not checked twice.
        read.insert(fs::path(path).lexically_normal().generic_string());
        ++counts[1];
        std::string why;
        const auto file = DataPaths::Resolve(path, why);
        std::string wrong;
        // A missing file was told by MissingSceneFiles already. A listed scene is checked as a
        // scene even outside Scenes, where DataKindOf would class it differently.
        if (file && fs::is_regular_file(*file, ec) && !CheckDataFile(path, false, wrong)) tell(Lines(wrong));
      }
    }
    if (own) ++counts[0];
    // Marked even when the load failed, so the walk doesn't read it again.
    read.insert("build.json");
  }

  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // Relative to the root, not to the checked folder: DataKindOf looks at the top folder, and the
    // loaders take paths in this form.
    files.push_back(fs::relative(it->path(), root, ec).lexically_normal().generic_string());
  }
  // A folder that cannot be read to its end is an error, not a check that passed on part of it.
  if (ec) out.errors.push_back(folderName + ": cannot read every file under it (" + ec.message() + ")");
  // Directory order is unspecified; sorting keeps the order of errors the same from run to run.
  std::sort(files.begin(), files.end());
  for (const std::string& rel : files) {
    if (read.count(rel)) continue;
    const int kind = DataKindOf(rel);
    if (kind < 0) continue;  // sounds and fonts: the game's own build makes and checks them
    ++counts[kind];
    tell(CheckOneFile(rel));
  }
  // What loading only logs (a model a scene places that cannot be read) is an error here.
  for (const LogLine& line : log.lines())
    if (line.level == LogLevel::Error) tell(Lines(line.text));
  // Kinds with no files add nothing to the summary, and a count of 1 picks the singular name.
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    out.files += counts[i];
    if (counts[i]) out.counts.emplace_back(kKinds[i][counts[i] == 1 ? 0 : 1], counts[i]);
  }
  return out;
}

}  // namespace engine
