// The designer's loop: the files the running scene was read from are polled, a change
// reloads the scene once its new data checks, and an overlay tells what is wrong when not.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "platform/app/app.h"
#include "platform/app/drivers.h"
#include "platform/data/data.h"
#include "platform/input/input.h"
#include "platform/render/render.h"

namespace engine {
namespace fs = std::filesystem;

struct SceneWatch::Watched {
  std::string key;
  fs::path path;
  fs::file_time_type time{};
  bool exists = false;
  std::size_t nameAt = 0;  // where the file's name starts in `key`
  int folder = -1;         // in folders_; -1: polled every time (a link, no events)
  bool named = false;      // an event named it since the last poll
};

// A folder of watched files whose changes the kernel tells (on Linux, Android).
struct SceneWatch::WatchedFolder {
  std::string path;
  int handle = -1;  // -1: not listened to (gone, or no events): its files are polled
};

struct SceneWatch::CameraPose {
  std::string path;  // the camera's object, by names from its root
  vec3 position{0};
  quat rotation{1, 0, 0, 0};
  vec3 scale{1};
};

struct SceneWatch::OverlayLine {
  std::string text;
  Color color;
  float size = 16;
  float gapBefore = 0;  // pixels above the line, between errors
};

namespace {

// Drawn over everything else, the UI and the advert stand-in included.
constexpr int kOverlayOrder = 1 << 20;

void Stat(const fs::path& file, fs::file_time_type& time, bool& exists) {
  std::error_code ec;
  time = fs::last_write_time(file, ec);
  exists = !ec;
  if (ec) time = fs::file_time_type::min();
}

void AddSorted(std::vector<std::string>& keys, const std::string& key) {
  const auto at = std::lower_bound(keys.begin(), keys.end(), key);
  if (at == keys.end() || *at != key) keys.insert(at, key);
}

std::string ObjectPath(const Transform& t) {
  std::string path = t.gameObject().name();
  for (const Transform* p = t.parent(); p; p = p->parent()) path = p->gameObject().name() + "/" + path;
  return path;
}

Transform* FindByPath(const Engine& e, const std::string& path) {
  const std::size_t slash = path.find('/');
  const std::string root = path.substr(0, slash);
  for (GameObject* r : e.RootObjects()) {
    if (r->name() != root) continue;
    if (slash == std::string::npos) return &r->transform();
    if (Transform* t = r->transform().Find(path.substr(slash + 1))) return t;
  }
  return nullptr;
}

bool Near(const vec3& a, const vec3& b) { return glm::all(glm::lessThan(glm::abs(a - b), vec3(1e-4f))); }

// Breaks `text` into lines no wider than `width` at `size`, at spaces where it can and
// inside a word only when the word alone is too wide (a long path).
void Wrap(std::string_view text, float size, float width, std::vector<std::string>& out) {
  std::string line;
  auto fits = [&](const std::string& s) { return Draw2D::MeasureText(s, size).x <= width; };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(start, end - start));
    start = end + 1;
    if (word.empty()) continue;
    const std::string joined = line.empty() ? word : line + " " + word;
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (!line.empty()) out.push_back(line);
    line.clear();
    while (!fits(word)) {
      std::size_t n = word.size() - 1;
      while (n > 1 && !fits(word.substr(0, n))) --n;
      out.push_back(word.substr(0, n));
      word.erase(0, n);
    }
    line = word;
  }
  if (!line.empty()) out.push_back(line);
}

// The overlay's text size: a thirtieth of the screen's width, readable on a small phone.
float OverlayEm(float width) { return std::clamp(width / 30.0f, 14.0f, 30.0f); }

// An error line of a file placing another file placing a third ("a.json: at /x: b.json: at
// /y: what (found 1) (found "b")") as its innermost fault and the places that led there.
struct ErrorParts {
  std::string file, pointer, message;
  std::string via;  // "a.json /x, b.json /y"
};

ErrorParts SplitError(const std::string& line) {
  struct Level {
    std::string file, pointer;
  };
  std::vector<Level> levels;
  std::string rest = line;
  for (;;) {
    const std::size_t colon = rest.find(": ");
    if (colon == std::string::npos || colon == 0 || rest.find(' ') < colon) break;
    Level level{rest.substr(0, colon), {}};
    std::string after = rest.substr(colon + 2);
    if (after.rfind("at /", 0) == 0) {
      const std::size_t end = after.find(": ");
      if (end == std::string::npos) break;
      level.pointer = after.substr(3, end - 3);
      after = after.substr(end + 2);
    }
    levels.push_back(std::move(level));
    rest = std::move(after);
  }
  ErrorParts parts;
  if (levels.empty()) {
    parts.message = line;
    return parts;
  }
  // Each level outside the innermost added what it found at its place: the path it followed.
  for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
    if (levels[i].pointer.empty()) continue;
    const std::size_t found = rest.rfind(" (found ");
    if (found == std::string::npos || rest.back() != ')') break;
    rest.erase(found);
  }
  parts.file = levels.back().file;
  parts.pointer = levels.back().pointer;
  parts.message = rest;
  for (std::size_t i = 0; i + 1 < levels.size(); ++i)
    parts.via += (i ? ", " : "") + levels[i].file + (levels[i].pointer.empty() ? "" : " " + levels[i].pointer);
  return parts;
}

// Whether one message is the other with what came of the fault added after "; ".
bool SameFaultTold(const std::string& a, const std::string& b) {
  const std::string& shorter = a.size() < b.size() ? a : b;
  const std::string& longer = a.size() < b.size() ? b : a;
  return longer.size() > shorter.size() + 2 && longer.compare(0, shorter.size(), shorter) == 0 &&
         longer.compare(shorter.size(), 2, "; ") == 0;
}

}  // namespace

SceneWatch::SceneWatch(Engine& engine, BuildScenes& scenes)
    : engine_(engine),
      scenes_(scenes),
      input_(&engine.System<InputSystem>()),
      sceneFiles_(std::make_unique<FileUse::Recorder>()) {
  std::string error;
  if (auto list = DataPaths::Resolve("build.json", error)) buildFile_ = FileUse::Key(list->string());
  overlay_ = engine.System<Renderer>().AddOverlay([this](Draw2D& out) { DrawOverlay(out); }, kOverlayOrder);
#ifdef __linux__
  // Events make a poll one read instead of a stat per file; without them every file is polled.
  changeEvents_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#endif
  Log::Info("Watching the scene's files: a change reloads the scene, F5 reloads it with every file read again");
}

SceneWatch::~SceneWatch() {
  if (Renderer* r = engine_.FindSystem<Renderer>()) r->RemoveOverlay(overlay_);
#ifdef __linux__
  if (changeEvents_ >= 0) ::close(changeEvents_);
#endif
}

std::optional<std::string> SceneWatch::SceneNameAt(int buildIndex) const { return scenes_.SceneNameAt(buildIndex); }
int SceneWatch::BuildIndexOf(const std::string& name) const { return scenes_.BuildIndexOf(name); }

std::function<void(Engine&)> SceneWatch::Prepare(const std::string& name, std::string& error) {
  // A reload checked this scene at the start of the frame: it builds from that.
  if (prepared_ && preparedName_ == name) {
    sceneFiles_ = std::move(attemptFiles_);
    std::function<void(Engine&)> build = std::move(prepared_);
    prepared_ = nullptr;
    return build;
  }
  prepared_ = nullptr;
  attemptFiles_.reset();
  // The running scene's recorder stays open beside this one: should the new scene fail,
  // the files it was read from are watched with the old scene's, and mending them loads it.
  auto next = std::make_unique<FileUse::Recorder>();
  std::function<void(Engine&)> build = scenes_.Prepare(name, error);
  if (build) {
    sceneFiles_ = std::move(next);
    fromList_.insert(name);
    return build;
  }
  if (!error.empty() && !engine_.activeScene().name.empty()) {
    target_ = name;
    errors_ = Lines(error);
    wrappedWidth_ = 0;
  }
  return build;
}

void SceneWatch::ReloadNow() { Attempt(true); }

void SceneWatch::Attempt(bool everything) {
  if (everything) {
    AssetLoaders::ClearCache();
    Prefab::ForgetAll();
    DataDocument::ForgetAll();
    Model::ForgetAll();
  } else {
    AssetLoaders::ForgetFiles(changed_);
    Prefab::ForgetFiles(changed_);
    DataDocument::ForgetFiles(changed_);
    Model::ForgetFiles(changed_);
  }
  const bool listChanged = everything || std::binary_search(changed_.begin(), changed_.end(), buildFile_);
  const std::vector<std::string> changed = std::move(changed_);
  changed_.clear();
  if (target_.empty()) target_ = engine_.activeScene().name;
  auto next = std::make_unique<FileUse::Recorder>();
  LogCapture log;
  std::string error;
  if (listChanged) {
    if (!buildFile_.empty()) FileUse::Note(buildFile_);
    // Read aside first: a wrong list must not empty the one the game runs on.
    BuildScenes list;
    if (!list.Load("build.json", error)) {
      Fail(target_, Lines(error));
      return;
    }
    if (const std::vector<std::string> missing = MissingSceneFiles(list); !missing.empty()) {
      Fail(target_, missing);
      return;
    }
    scenes_ = list;
  }
  std::function<void(Engine&)> build = scenes_.Prepare(target_, error);
  std::vector<std::string> errors = Lines(error);
  if (!build && error.empty() && fromList_.count(target_))
    errors.push_back("build.json: the scene '" + target_ + "' is not in the build list any more");
  // A model that cannot be read is only logged (the scene would start without it): here it
  // is an error like any other, so the last good scene keeps running.
  for (const LogLine& line : log.lines())
    if (line.level == LogLevel::Error)
      for (std::string& l : Lines(line.text)) errors.push_back(std::move(l));
  if (!errors.empty()) {
    // A scene tells only the first fault of each file it reaches through another; the files
    // just saved have all of theirs told, first.
    std::vector<std::string> told;
    const fs::path root = FileUse::Key(DataPaths::assetsRoot().string());
    for (const std::string& key : changed) {
      const std::string rel = fs::path(key).lexically_relative(root).generic_string();
      if (rel.empty() || rel.rfind("..", 0) == 0) continue;  // the build's own resources
      for (std::string& e : CheckOneFile(rel)) told.push_back(std::move(e));
    }
    for (std::string& e : errors)
      if (std::find(told.begin(), told.end(), e) == told.end()) told.push_back(std::move(e));
    Fail(target_, told);
    return;
  }
  livePoses_ = target_ == engine_.activeScene().name ? CameraPoses() : std::vector<CameraPose>{};
  prepared_ = std::move(build);  // empty for a scene built in code: the engine builds that itself
  preparedName_ = target_;
  attemptFiles_ = std::move(next);
  reloading_ = true;
  engine_.LoadScene(target_);
}

void SceneWatch::Fail(const std::string& scene, const std::vector<std::string>& errors) {
  target_ = scene;
  if (errors == errors_) return;
  errors_ = errors;
  wrappedWidth_ = 0;
  std::string text = "The scene '" + scene + "' was not loaded again; the last good scene keeps running:";
  for (const std::string& e : errors) text += "\n  " + e;
  Log::Error(text);
}

void SceneWatch::FrameStart() {
  if (input_->KeyDown("F5")) {
    Log::Info("F5: the scene loads again with every file read anew");
    Attempt(true);
  }
  if (sceneFiles_.get() != listedRecorder_ || sceneFiles_->version() != listedVersion_) RebuildWatchList();
  const double now = engine_.realtimeSinceStartup();
  if (now < nextPoll_) return;
  nextPoll_ = now + kPollSeconds;
  // A file still being written shows as a change at every poll: act once a poll finds none.
  if (Poll()) return;
  if (!changed_.empty()) Attempt(false);
}

bool SceneWatch::Listen() {
#ifdef __linux__
  if (changeEvents_ < 0) return false;
  bool complete = true;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(changeEvents_, buffer, sizeof buffer);
    if (n <= 0) break;  // none left
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) complete = false;  // events were lost
      for (std::size_t f = 0; f < folders_.size(); ++f) {
        WatchedFolder& folder = folders_[f];
        if (folder.handle < 0 || folder.handle != event->wd) continue;
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          // The folder itself went: its files are polled until the list is made again.
          if (event->mask & IN_MOVE_SELF) inotify_rm_watch(changeEvents_, folder.handle);
          folder.handle = -1;
          complete = false;
          continue;
        }
        if (event->len == 0) continue;
        const std::string_view name(event->name);
        for (Watched& w : watched_)
          if (w.folder == static_cast<int>(f) && std::string_view(w.key).substr(w.nameAt) == name) w.named = true;
      }
    }
  }
  return complete;
#else
  return false;
#endif
}

bool SceneWatch::Poll() {
  // With every event read, only the files they name are looked at.
  const bool listened = Listen();
  bool any = false;
  for (Watched& w : watched_) {
    if (listened && !w.named && w.folder >= 0 && folders_[static_cast<std::size_t>(w.folder)].handle >= 0) continue;
    w.named = false;
    fs::file_time_type time;
    bool exists = false;
    Stat(w.path, time, exists);
    if (time == w.time && exists == w.exists) continue;
    w.time = time;
    w.exists = exists;
    AddSorted(changed_, w.key);
    any = true;
  }
  return any;
}

void SceneWatch::RebuildWatchList() {
  listedRecorder_ = sceneFiles_.get();
  listedVersion_ = sceneFiles_->version();
  std::vector<std::string> keys = sceneFiles_->files();
  if (!buildFile_.empty()) AddSorted(keys, buildFile_);
  // Files watched already keep the time they had, so a change made meanwhile is not lost.
  std::vector<Watched> next;
  next.reserve(keys.size());
  auto old = watched_.begin();
  for (const std::string& key : keys) {
    while (old != watched_.end() && old->key < key) ++old;
    if (old != watched_.end() && old->key == key) {
      next.push_back(std::move(*old));
      Watched& kept = next.back();
      if (kept.folder >= 0 && folders_[static_cast<std::size_t>(kept.folder)].handle < 0) {
        // Its folder went and may be back: listened to again, and looked at once more.
        kept.folder = FolderOf(key);
        kept.named = true;
      }
      continue;
    }
    Watched w{key, fs::path(key), {}, false};
    const std::size_t slash = key.rfind('/');
    w.nameAt = slash == std::string::npos ? 0 : slash + 1;
    // Listened to before its time is taken, so no change falls between the two.
    w.folder = FolderOf(key);
    Stat(w.path, w.time, w.exists);
    next.push_back(std::move(w));
  }
  watched_ = std::move(next);
}

int SceneWatch::FolderOf(const std::string& key) {
  if (changeEvents_ < 0) return -1;
  std::error_code ec;
  // Events tell of the link, not of the file it leads to.
  if (fs::is_symlink(key, ec)) return -1;
  const std::size_t slash = key.rfind('/');
  const std::string path = slash == std::string::npos ? "." : slash == 0 ? "/" : key.substr(0, slash);
  auto at = std::find_if(folders_.begin(), folders_.end(), [&](const WatchedFolder& f) { return f.path == path; });
  if (at == folders_.end()) at = folders_.insert(folders_.end(), WatchedFolder{path, -1});
#ifdef __linux__
  // A folder that went and came back is listened to again.
  if (at->handle < 0)
    at->handle = inotify_add_watch(changeEvents_, path.c_str(),
                                   IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                       IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
#endif
  return static_cast<int>(at - folders_.begin());
}

std::vector<std::string> SceneWatch::watchedFiles() const {
  std::vector<std::string> out;
  for (const Watched& w : watched_) out.push_back(w.key);
  return out;
}

std::vector<SceneWatch::CameraPose> SceneWatch::CameraPoses() const {
  std::vector<CameraPose> out;
  const Renderer* renderer = engine_.FindSystem<Renderer>();
  if (!renderer) return out;
  for (const Camera* c : renderer->cameras()) {
    const Transform& t = c->transform();
    out.push_back({ObjectPath(t), t.localPosition(), t.localRotation(), t.localScale()});
  }
  return out;
}

void SceneWatch::AfterSceneLoad() {
  std::vector<CameraPose> loaded = CameraPoses();
  restore_.clear();
  if (reloading_) {
    reloading_ = false;
    ++reloads_;
    Log::Info("The scene '" + engine_.activeScene().name + "' loaded again");
    // A camera whose data is as it was goes back where it stood; one the new data places
    // elsewhere was moved on purpose and stays where the data puts it.
    for (const CameraPose& live : livePoses_) {
      auto at = [&](const std::vector<CameraPose>& poses) {
        return std::find_if(poses.begin(), poses.end(), [&](const CameraPose& p) { return p.path == live.path; });
      };
      const auto before = at(loadedPoses_);
      const auto now = at(loaded);
      if (before == loadedPoses_.end() || now == loaded.end()) continue;
      const bool moved = !Near(before->position, now->position) || !Near(before->scale, now->scale) ||
                         std::abs(glm::dot(before->rotation, now->rotation)) < 1 - 1e-6f;
      if (!moved) restore_.push_back(live);
    }
  }
  livePoses_.clear();
  loadedPoses_ = std::move(loaded);
  prepared_ = nullptr;
  attemptFiles_.reset();
  target_ = engine_.activeScene().name;
  if (!errors_.empty()) {
    errors_.clear();
    overlayLines_.clear();
  }
}

void SceneWatch::AfterUpdate() {
  // After the new scene's first per-frame calls, so a camera rig placing itself at its start
  // is put back too.
  if (restore_.empty()) return;
  for (const CameraPose& pose : restore_)
    if (Transform* t = FindByPath(engine_, pose.path)) {
      t->SetLocalPosition(pose.position);
      t->SetLocalRotation(pose.rotation);
      t->SetLocalScale(pose.scale);
    }
  restore_.clear();
}

// ---------------------------------------------------------------- the overlay

void SceneWatch::WrapOverlay(float width) {
  wrappedWidth_ = width;
  overlayLines_.clear();
  const float em = OverlayEm(width);
  const float small = std::max(em * 0.8f, 12.0f);  // below 12 pixels the glyphs break up
  const float pad = em;
  const float room = std::max(width - 2 * pad, em * 4);
  const Color title(1.0f, 0.55f, 0.5f), file(1.0f, 0.84f, 0.45f), where(0.62f, 0.74f, 0.95f), text(0.96f, 0.96f, 0.96f),
      note(0.7f, 0.7f, 0.74f);
  auto add = [&](std::string_view words, const Color& color, float size, float gap) {
    std::vector<std::string> lines;
    Wrap(words, size, room, lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
      overlayLines_.push_back({std::move(lines[i]), color, size, i == 0 ? gap : 0.0f});
  };
  // One fault reached through many files (a pick-up every level places) is told once.
  struct Fault {
    ErrorParts parts;
    int places = 0;  // the ways to it through other files
  };
  std::vector<Fault> faults;
  for (const std::string& e : errors_) {
    // A check's count of errors past those it kept: most are the same faults again.
    if (e.size() > 13 && e.front() == '(' && e.compare(e.size() - 13, 13, " more errors)") == 0) continue;
    ErrorParts parts = SplitError(e);
    // A file that placed it may add what it did without it ("...; the object is placed
    // without it"): the same fault.
    auto same = std::find_if(faults.begin(), faults.end(), [&](const Fault& f) {
      return f.parts.file == parts.file && f.parts.pointer == parts.pointer &&
             (f.parts.message == parts.message || SameFaultTold(f.parts.message, parts.message));
    });
    if (same == faults.end()) same = faults.insert(faults.end(), Fault{parts, 0});
    else if (parts.message.size() < same->parts.message.size()) same->parts.message = parts.message;
    if (parts.via.empty()) continue;
    if (same->places++ == 0) same->parts.via = parts.via;
  }
  add(faults.size() == 1 ? "A data file has an error" : std::to_string(faults.size()) + " errors in the data files",
      title, em * 1.15f, 0);
  add(faults.size() == 1 ? "The last good scene keeps running until the file is mended."
                         : "The last good scene keeps running until the files are mended.",
      note, std::max(em * 0.85f, 12.0f), 0);
  // The fault itself first, as file, place and what was expected, one under the other;
  // the files that led to it after, small.
  for (const Fault& f : faults) {
    const ErrorParts& parts = f.parts;
    if (parts.file.empty()) {
      add(parts.message, text, em, em * 0.6f);
      continue;
    }
    add(parts.file, file, em, em * 0.6f);
    if (!parts.pointer.empty()) add("at " + parts.pointer, where, std::max(em * 0.9f, 12.0f), 0);
    add(parts.message, text, em, 0);
    std::string from = parts.via.empty() ? "" : "from " + parts.via;
    if (f.places > 1)
      from += " and " + std::to_string(f.places - 1) + (f.places == 2 ? " more place" : " more places");
    if (!from.empty()) add(from, note, small, 0);
  }
  add("F5 reloads every file", note, small, em * 0.6f);
  // At most about two thirds of the screen: the game stays in view below.
  const float limit = engine_.screen().height * 0.66f;
  auto lineHeight = [](const OverlayLine& l) {
    return l.gapBefore + Draw2D::FontAscent(l.size) + Draw2D::FontDescent(l.size) + l.size * 0.25f;
  };
  const OverlayLine more{"", note, small, 0};
  float height = pad * 1.5f;
  std::size_t keep = 0;
  for (float total = height; keep < overlayLines_.size(); ++keep) {
    total += lineHeight(overlayLines_[keep]);
    if (total > limit) break;
  }
  if (keep < overlayLines_.size()) {
    // Room for the line that says how many more there are.
    while (keep > 0) {
      float total = height + lineHeight(more);
      for (std::size_t i = 0; i < keep; ++i) total += lineHeight(overlayLines_[i]);
      if (total <= limit) break;
      --keep;
    }
    const std::size_t cut = overlayLines_.size() - keep;
    overlayLines_.resize(keep);
    overlayLines_.push_back(more);
    overlayLines_.back().text = "... and " + std::to_string(cut) + " more lines (hemline --check lists them all)";
  }
  for (const OverlayLine& l : overlayLines_) height += lineHeight(l);
  panelHeight_ = height;
}

void SceneWatch::DrawOverlay(Draw2D& out) {
  if (errors_.empty()) return;
  const vec2 size = out.size();
  if (size.x != wrappedWidth_ || overlayLines_.empty()) WrapOverlay(size.x);
  const float em = OverlayEm(size.x);
  const float top = size.y;
  out.FillRect(Rect{0, top - panelHeight_, size.x, panelHeight_}, Color(0.05f, 0.04f, 0.08f, 0.92f));
  out.FillRect(Rect{0, top - panelHeight_, size.x, std::max(2.0f, em * 0.2f)}, Color(0.93f, 0.33f, 0.33f, 1.0f));
  float y = top - em * 0.75f;
  for (const OverlayLine& l : overlayLines_) {
    y -= l.gapBefore + Draw2D::FontAscent(l.size);
    out.DrawText(l.text, vec2(em, y), l.size, l.color);
    y -= Draw2D::FontDescent(l.size) + l.size * 0.25f;
  }
}

}  // namespace engine
