// Plain data documents in the assets folder, parsed once per file and shared.
#include <fstream>
#include <map>
#include <sstream>

#include "platform/data/plan.h"

namespace engine {

// An empty file also gives an empty string, so callers tell failure by `error`, which success
// leaves untouched: pass it in empty.
std::string ReadTextFile(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  // Some platforms open a folder as a stream and fail only on reading. With `ec` a failed check
  // gives false instead of throwing, and the open below decides.
  if (std::filesystem::is_directory(file, ec)) {
    error = "a folder, not a file";
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the file";
    return {};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    error = "cannot read the file";
    return {};
  }
  return ss.str();
}

std::shared_ptr<const DataDocument> DataDocument::Parse(std::string_view text, const std::string& name,
                                                        std::string& error) {
  auto tree = DataTree::Parse(text, name, error);
  if (!tree) return nullptr;
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<DataDocument> doc(new DataDocument());
  doc->path_ = name;
  doc->tree_ = std::move(tree);
  return doc;
}

std::shared_ptr<const DataDocument> DataDocument::Load(const std::string& relativePath, std::string& error) {
  static std::map<std::string, std::shared_ptr<const DataDocument>> cache;
  std::string pathError;
  auto full = DataPaths::Resolve(relativePath, pathError);
  if (!full) {
    error = PrintablePath(relativePath) + ": " + pathError;
    return nullptr;
  }
  // Normalized, so "a/../b.json" and "b.json" share one document; its path() keeps the spelling
  // that loaded it first.
  const std::string key = full->lexically_normal().string();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::string readError;
  const std::string text = ReadTextFile(*full, readError);
  if (!readError.empty()) {
    error = relativePath + ": " + readError;
    return nullptr;
  }
  auto doc = Parse(text, relativePath, error);
  // Failures are not cached, so the next call reads the file again.
  if (doc) cache[key] = doc;
  return doc;
}

}  // namespace engine
