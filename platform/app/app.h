#pragma once
// The executable's drivers as library code: flags, the headless driver (a
// simulated clock, scripted or replayed input, a JSON report) and the window
// driver.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/core.h"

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

// Shared by both drivers: paths, types, preferences, the build list and the first scene.
class Session {
 public:
  Session(const RunOptions& options, const GameHooks& hooks, std::unique_ptr<Clock> clock);
  ~Session();
  // False (with the reason logged) when the build list or the first scene cannot load.
  bool Start();
  Engine& engine() { return *engine_; }
  // The report of DESIGN's headless driver: frames, seconds, scene, log counts, preferences.
  std::string Report() const;

 private:
  const RunOptions& options_;
  const GameHooks& hooks_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<SceneSource> scenes_;
  std::uint64_t seed_ = 1;
};

// Text helpers for JSON output without a JSON library here.
std::string JsonString(const std::string& s);

}  // namespace engine
