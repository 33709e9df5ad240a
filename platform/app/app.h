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
  std::string assetsDir;
  int width = 540, height = 960;
  bool fullscreen = false;
  bool developerKeys = false;
  std::vector<Capture> captures;
  std::optional<double> quitAfter;
};

// Parses the command line. False with a message for the user on bad flags.
bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& out, std::string& error);
std::string UsageText();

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
