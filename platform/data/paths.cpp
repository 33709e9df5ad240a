// Where data lives: the assets folder, the resource folders and loads by resource path.
#include <algorithm>
#include <set>

#include "platform/data/plan.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
// resourceRoots is derived from the other two fields, so Rebuild has to run after a change to
// either.
struct PathState {
  fs::path assets = "assets";
  std::vector<fs::path> resourceRoots;
  std::vector<fs::path> overlays;
  // Overlays come first in the order they were added and the assets folder's own Resources last.
  // Find and FindAll walk this list from the front, so an earlier root wins.
  void Rebuild() {
    resourceRoots = overlays;
    resourceRoots.push_back(assets / "Resources");
  }
};
PathState& Paths() {
  // The initialiser runs Rebuild once, so the default Resources folder is listed even if no root
  // was ever set.
  static PathState p = [] {
    PathState s;
    s.Rebuild();
    return s;
  }();
  return p;
}

// Whether `p` (after symlinks) lies inside `root`.
bool Inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  // weakly_canonical resolves symlinks in the part of the path that exists and normalises the
  // rest, so a file that is not there yet can be tested too.
  const fs::path r = fs::weakly_canonical(root, ec);
  const fs::path c = fs::weakly_canonical(p, ec);
  // Compares whole path components, not characters: for root /x/assets and path /x/assets2/a the
  // mismatch is at the last root component, so the answer is no. A path equal to the root counts
  // as inside.
  auto [a, b] = std::mismatch(r.begin(), r.end(), c.begin(), c.end());
  return a == r.end();
}
}  // namespace

std::string PrintablePath(std::string_view path) {
  std::string shown;
  for (char c : path) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= admits a trailing slash: for "A/" start becomes 2, the size, the empty part is dropped
  // and the loop breaks. Empty input gives an empty list.
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (!part.empty()) out.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

void DataPaths::SetAssetsRoot(const fs::path& root) {
  Paths().assets = root;
  Paths().Rebuild();
}
const fs::path& DataPaths::assetsRoot() { return Paths().assets; }
void DataPaths::AddResourceOverlay(const fs::path& root) {
  auto& o = Paths().overlays;
  // Adding a known overlay again keeps its first position, and with it its priority.
  if (std::find(o.begin(), o.end(), root) == o.end()) o.push_back(root);
  Paths().Rebuild();
}
const std::vector<fs::path>& DataPaths::resourceRoots() { return Paths().resourceRoots; }

std::optional<fs::path> DataPaths::Resolve(std::string_view relative, std::string& error) {
  if (relative.find('\0') != std::string_view::npos) {
    error = "the path '" + PrintablePath(relative) + "' holds a NUL byte";
    return std::nullopt;
  }
  if (!Resources::IsSafePath(relative)) {
    error = "the path '" + std::string(relative) + "' leaves the assets folder";
    return std::nullopt;
  }
  const fs::path p = assetsRoot() / fs::path(std::string(relative));
  // IsSafePath sees only the text; this second test follows symlinks, which can lead out of the
  // folder although the text looks harmless.
  if (!Inside(assetsRoot(), p)) {
    error = "the path '" + std::string(relative) + "' leaves the assets folder";
    return std::nullopt;
  }
  return p;
}

// Looks a resource up by its path without extension: "ui/icon" finds ui/icon.png. When nothing
// matches, the result is empty and error is left as it was, so a caller can tell a missing
// resource from a refused path.
std::optional<Resources::Entry> Resources::Find(std::string_view path, const std::vector<std::string>& exts,
                                                std::string& error) {
  if (!IsSafePath(path) || path.empty()) {
    error = "the resource path '" + std::string(path) + "' leaves the resource folder";
    return std::nullopt;
  }
  const fs::path rel = fs::path(std::string(path));
  std::error_code ec;
  for (const fs::path& root : DataPaths::resourceRoots()) {
    const fs::path dir = (root / rel).parent_path();
    const std::string stem = rel.filename().string();
    if (!fs::is_directory(dir, ec)) continue;
    // Sorted, so the same file wins on every machine.
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir, ec))
      if (f.is_regular_file(ec) && f.path().stem().string() == stem) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      const std::string ext = f.extension().string();
      // The extensions in exts carry their dot, as extension() returns it. An empty list accepts
      // any file.
      if (!exts.empty() && std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
      // A match that leads outside ends the search with an error; lower roots are not tried in its
      // place.
      if (!Inside(root, f)) {
        error = "the resource '" + std::string(path) + "' leads outside the resource folder";
        return std::nullopt;
      }
      return Entry{std::string(path), f.stem().string(), f};
    }
  }
  return std::nullopt;
}

std::vector<Resources::Entry> Resources::FindAll(std::string_view folder, const std::vector<std::string>& exts,
                                                 std::string& error, bool recursive) {
  std::vector<Entry> out;
  if (!IsSafePath(folder)) {
    error = "the resource path '" + std::string(folder) + "' leaves the resource folder";
    return out;
  }
  std::set<std::string> seen;  // an overlay shadows the same path below it
  std::error_code ec;
  for (const fs::path& root : DataPaths::resourceRoots()) {
    const fs::path dir = root / fs::path(std::string(folder));
    if (!fs::is_directory(dir, ec) || !Inside(root, dir)) continue;
    auto visit = [&](const fs::directory_entry& f) {
      if (!f.is_regular_file(ec)) return;
      const std::string ext = f.path().extension().string();
      // Filtering comes before the key is recorded, so an overlay file of another type does not
      // hide a wanted file in a lower root.
      if (!exts.empty() && std::find(exts.begin(), exts.end(), ext) == exts.end()) return;
      if (!Inside(root, f.path())) return;
      fs::path rel = fs::relative(f.path(), root, ec);
      rel.replace_extension();
      // The key is the path below the root without its extension, with forward slashes on every
      // platform. An overlay's ui/icon.png therefore hides ui/icon.jpg in a lower root.
      const std::string key = rel.generic_string();
      if (seen.insert(key).second) out.push_back({key, f.path().stem().string(), f.path()});
    };
    if (recursive)
      for (const auto& f : fs::recursive_directory_iterator(dir, ec)) visit(f);
    else
      for (const auto& f : fs::directory_iterator(dir, ec)) visit(f);
  }
  // Directory iteration has no fixed order, so sorting by path keeps the result the same between
  // runs.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return out;
}

}  // namespace engine
