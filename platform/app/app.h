#pragma once
// The executable's drivers as library code: flags, the headless driver (a
// simulated clock, scripted or replayed input, a JSON report) and the window
// driver.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace engine {

struct Capture {
  double at = 0;  // seconds on the driver's clock
  std::string file;
};

struct RunOptions {
  bool help = false;
  bool version = false;
  bool listTypes = false;
  bool headless = false;
  std::string scene;           // name or build index; empty = the build list's start scene
  std::optional<double> seconds;
  std::optional<long long> frames;
  std::optional<double> fixedStep;
  std::optional<unsigned long long> seed;
  std::string prefsPath;
  std::string inputFile, recordFile, replayFile, logFile, reportFile;
  std::string frameTimesFile;  // window: each frame's wall-clock time, for performance runs
  std::string assetsDir;
  int width = 540, height = 960;
  bool fullscreen = false;
  bool developerKeys = false;
  // Reloads the scene when a file it was read from changes (SceneWatch). Unset: on in the
  // window, off headless.
  std::optional<bool> watch;
  // --check [DIR]: read every data file and tell their errors, without running anything.
  bool check = false;
  std::string checkDir;  // empty: --assets, else the game's own assets folder
  std::vector<Capture> captures;
  std::optional<double> quitAfter;
  // The game's own flags as given, in order: name ("--level") and value ("" for a switch).
  std::vector<std::pair<std::string, std::string>> gameFlags;
};

// A flag the game adds to the command line; --help lists it under "Game".
struct GameFlag {
  std::string name;       // "--level"
  std::string valueName;  // "K"; empty for a switch
  std::string help;
  // Checks a value before anything runs: false with the words for what it should be.
  std::function<bool(const std::string& value, std::string& expected)> check;
};

// Parses the command line, the game's flags among it. False with a message for the user on bad flags.
bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& out, std::string& error,
                     const std::vector<GameFlag>& gameFlags = {});
std::string UsageText(const std::vector<GameFlag>& gameFlags = {});

// Registers the types of every platform folder for data files. The drivers do this at
// start-up, before the game's own.
void RegisterPlatformTypes();

// What the game plugs in: its types and any report sections of its own.
struct GameHooks {
  std::function<void()> registerTypes;
  // Scenes built in code, registered on the run's engine (by name, as scene files are).
  std::function<void(Engine&)> registerScenes;
  // Extra top-level report entries: name -> JSON text.
  std::function<std::vector<std::pair<std::string, std::string>>(Engine&)> reportSections;
  // The game's flags, and what they do once the run's engine and preferences are up, before
  // the first scene loads.
  std::vector<GameFlag> flags;
  std::function<void(Engine&, const RunOptions&)> beforeFirstScene;
};

// Runs `hemline` with the given arguments; returns the process exit code
// (0 ok, 1 the run failed, 2 bad flags).
int RunMain(int argc, char** argv, const GameHooks& hooks);

// The window driver: a real window on the wall clock.
int RunWindow(const RunOptions& options, const GameHooks& hooks);

class BuildScenes;
class Draw2D;
class InputSystem;

// The level designer's loop. While it runs, a change to a file the running scene was read
// from (the scene, its prefabs, materials, animation controllers and clips, models,
// textures, the build list) reloads the scene within a second: a few times a second on the
// driver's clock it reads the kernel's change events for the files' folders (stat-polling
// every file where there are none), and the caches drop what was made from them. A
// file that is now wrong keeps the last good scene running, and an overlay tells the error
// until the file is mended. F5 drops every cache and reloads. The cameras keep their
// places across a reload unless the scene's data moved them.
//
// It is the engine's scene source while it runs: every scene load passes through it, so it
// knows what each scene was read from.
class SceneWatch final : public EngineSystem, public SceneSource {
 public:
  static constexpr int kFrameOrder = 120;  // after the input layer, so F5 is this frame's
  static constexpr double kPollSeconds = 0.25;
  SceneWatch(Engine& engine, BuildScenes& scenes);
  ~SceneWatch() override;

  // Drops every cached asset and reloads the running scene (F5).
  void ReloadNow();
  // True while the last attempt to load found errors; the last good scene keeps running.
  bool broken() const { return !errors_.empty(); }
  // The errors the overlay shows: "file: at /pointer: what was expected", a line each.
  const std::vector<std::string>& errors() const { return errors_; }
  // Scenes reloaded because a file changed or F5 asked.
  int reloads() const { return reloads_; }
  // The files polled now, as FileUse keys.
  std::vector<std::string> watchedFiles() const;

  void FrameStart() override;
  void AfterUpdate() override;
  void AfterSceneLoad() override;

  std::optional<std::string> SceneNameAt(int buildIndex) const override;
  int BuildIndexOf(const std::string& name) const override;
  std::function<void(Engine&)> Prepare(const std::string& name, std::string& error) override;

 private:
  struct Watched;
  struct WatchedFolder;
  struct CameraPose;
  struct OverlayLine;
  void Attempt(bool everything);
  void Fail(const std::string& scene, const std::vector<std::string>& errors);
  void RebuildWatchList();
  bool Poll();
  bool Listen();
  int FolderOf(const std::string& key);
  std::vector<CameraPose> CameraPoses() const;
  void DrawOverlay(Draw2D& out);
  void WrapOverlay(float width);

  Engine& engine_;
  BuildScenes& scenes_;
  InputSystem* input_ = nullptr;
  std::string buildFile_;  // the build list's key
  std::unique_ptr<FileUse::Recorder> sceneFiles_;  // what the running scene was read from
  std::unique_ptr<FileUse::Recorder> attemptFiles_;  // a reload's, until its load
  const FileUse::Recorder* listedRecorder_ = nullptr;
  std::uint64_t listedVersion_ = 0;
  std::vector<Watched> watched_;
  std::vector<WatchedFolder> folders_;
  int changeEvents_ = -1;  // the kernel's change events for the folders, where it has them
  std::vector<std::string> changed_;  // keys seen changed, waiting for the files to settle
  double nextPoll_ = 0;
  std::string target_;  // the scene to load: the running one, or one that failed to load
  std::function<void(Engine&)> prepared_;  // a reload's checked scene, for its load
  std::string preparedName_;
  std::set<std::string> fromList_;  // scenes the build list has given
  bool reloading_ = false;
  std::vector<CameraPose> loadedPoses_, livePoses_, restore_;
  std::vector<std::string> errors_;
  int reloads_ = 0;
  int overlay_ = 0;
  std::vector<OverlayLine> overlayLines_;
  float wrappedWidth_ = 0;
  float panelHeight_ = 0;
};

// What `hemline --check` found: every error of the data files it read.
struct AssetCheck {
  std::vector<std::pair<std::string, int>> counts;  // ("scenes", 5), ("prefabs", 33)...
  int files = 0;
  std::vector<std::string> errors;  // "file: at /pointer: what was expected", each once
  std::string Summary() const;       // one line
};
// Reads every scene of the build list and every data file under `folder` (scenes, prefabs,
// materials, animation clips and controllers, models, textures, other JSON) without running
// anything. A folder without a build list is read against the nearest folder above it that
// has one. The types data files name must be registered.
AssetCheck CheckAssets(const std::string& folder);

// Shared by both drivers: paths, types, preferences, the build list and the first scene.
class Session {
 public:
  Session(const RunOptions& options, const GameHooks& hooks, std::unique_ptr<Clock> clock);
  ~Session();
  // False (with the reason logged) when the build list or the first scene cannot load.
  bool Start();
  Engine& engine() { return *engine_; }
  // The watch, when the run watches its files (RunOptions::watch); else null.
  SceneWatch* watch() { return watch_; }
  // The report of DESIGN's headless driver: frames, seconds, scene, log counts, preferences.
  std::string Report() const;

 private:
  const RunOptions& options_;
  const GameHooks& hooks_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<BuildScenes> scenes_;
  SceneWatch* watch_ = nullptr;  // owned by the engine
  std::uint64_t seed_ = 1;
};

// Text helpers for JSON output without a JSON library here.
std::string JsonString(const std::string& s);

}  // namespace engine
