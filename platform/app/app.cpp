#include "platform/app/app.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/app/drivers.h"
#include "platform/data/data.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "platform/input/input.h"

#ifndef HEMLINE_VERSION
#define HEMLINE_VERSION "0.0.0"
#endif
#ifndef HEMLINE_DEFAULT_ASSETS
#define HEMLINE_DEFAULT_ASSETS "assets"
#endif
#ifndef HEMLINE_GENERATED_ASSETS
#define HEMLINE_GENERATED_ASSETS ""
#endif

namespace engine {
namespace {

// The platform's types first: the game's may refer to them.
void RegisterAllTypes(const GameHooks& hooks) {
  RegisterPlatformTypes();
  if (hooks.registerTypes) hooks.registerTypes();
}

bool ToDouble(const std::string& s, double& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}
bool ToLong(const std::string& s, long long& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string ReadText(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return {};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Num(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string UsageText() {
  return R"(Usage: hemline [options]

Plays the game in a window (portrait 540 x 960), or runs it headless.

General:
  --help                 show this text and exit
  --version              show the version and exit
  --list-types           list the component types data files can name, with their fields and methods
  --scene NAME|INDEX     start in this scene (default: the build list's start scene)
  --seed N               seed of the random generator (default 1)
  --fixed-step S         physics step in seconds (default 0.02)
  --prefs PATH           preferences file (default: $XDG_DATA_HOME/hemline/prefs.sqlite,
                         else ~/.local/share/hemline/prefs.sqlite)
  --assets DIR           the assets folder (default: the one the game was built with)
  --log FILE             also write every log line, with its frame and level, to FILE
  --capture S:FILE       capture the screen at S seconds into FILE (PNG); repeatable
  --quit-after S         stop after S seconds
  --dev                  developer keys on (W wins the level, A nudges the runner back,
                         F1 saves screenshots); off, a player's keys never set them off

Window:
  --width W, --height H  window size in pixels (default 540 x 960)
  --fullscreen           start full screen (F11 toggles)

Headless (no window, no sound, a simulated clock):
  --headless             run without a window
  --seconds S            run S simulated seconds (default 5)
  --frames N             run N frames of 1/60 s
  --input FILE           scripted input: lines "TIME EVENT ARGS" (down X Y, move X Y, up,
                         key NAME, keydown NAME, keyup NAME); # starts a comment
  --record FILE          write the run's input, with a header naming scene, seed, step and
                         screen, so --replay repeats it exactly
  --replay FILE          repeat a recorded run
  --report FILE          write a JSON report (frames, simulated seconds, active scene, log
                         counts, preferences); without it the report goes to standard output

Exit codes: 0 done, 1 the run failed (a scene or file could not load), 2 bad flags.
)";
}

bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        error = "the option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto positive = [&](double& out, bool allowZero) {
      std::string v;
      if (!value(v)) return false;
      if (!ToDouble(v, out) || out < 0 || (!allowZero && out == 0)) {
        error = "the option " + a + " needs a " + (allowZero ? "non-negative" : "positive") + " number, not '" + v + "'";
        return false;
      }
      return true;
    };
    std::string v;
    double d = 0;
    long long n = 0;
    if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--version") o.version = true;
    else if (a == "--list-types") o.listTypes = true;
    else if (a == "--headless") o.headless = true;
    else if (a == "--fullscreen") o.fullscreen = true;
    else if (a == "--dev") o.developerKeys = true;
    else if (a == "--scene") {
      if (!value(o.scene)) return false;
      if (o.scene.empty()) {
        error = "the option --scene needs a scene name or build index";
        return false;
      }
    } else if (a == "--seconds") {
      if (!positive(d, false)) return false;
      o.seconds = d;
    } else if (a == "--quit-after") {
      if (!positive(d, false)) return false;
      o.quitAfter = d;
    } else if (a == "--fixed-step") {
      if (!positive(d, false)) return false;
      if (d > 1) {
        error = "the option --fixed-step must be at most 1 second";
        return false;
      }
      o.fixedStep = d;
    } else if (a == "--frames" || a == "--seed" || a == "--width" || a == "--height") {
      if (!value(v)) return false;
      if (!ToLong(v, n) || n < 0 || (a != "--seed" && n == 0) || ((a == "--width" || a == "--height") && n > 16384)) {
        error = "the option " + a + " needs a whole number" + (a == "--seed" ? "" : " above 0") + ", not '" + v + "'";
        return false;
      }
      if (a == "--frames") o.frames = n;
      else if (a == "--seed") o.seed = static_cast<unsigned long long>(n);
      else if (a == "--width") o.width = static_cast<int>(n);
      else o.height = static_cast<int>(n);
    } else if (a == "--capture") {
      if (!value(v)) return false;
      const auto colon = v.find(':');
      Capture c;
      if (colon == std::string::npos || !ToDouble(v.substr(0, colon), c.at) || c.at < 0 || colon + 1 >= v.size()) {
        error = "the option --capture needs SECONDS:FILE, not '" + v + "'";
        return false;
      }
      c.file = v.substr(colon + 1);
      o.captures.push_back(c);
    } else if (a == "--prefs") {
      if (!value(o.prefsPath)) return false;
    } else if (a == "--input") {
      if (!value(o.inputFile)) return false;
    } else if (a == "--record") {
      if (!value(o.recordFile)) return false;
    } else if (a == "--replay") {
      if (!value(o.replayFile)) return false;
    } else if (a == "--log") {
      if (!value(o.logFile)) return false;
    } else if (a == "--report") {
      if (!value(o.reportFile)) return false;
    } else if (a == "--assets") {
      if (!value(o.assetsDir)) return false;
    } else {
      error = "unknown option '" + a + "' (see --help)";
      return false;
    }
  }
  if (o.seconds && o.frames) {
    error = "give --seconds or --frames, not both";
    return false;
  }
  if (!o.inputFile.empty() && !o.replayFile.empty()) {
    error = "give --input or --replay, not both";
    return false;
  }
  if (!o.headless && (o.seconds || o.frames || !o.inputFile.empty() || !o.replayFile.empty() || !o.reportFile.empty())) {
    error = "--seconds, --frames, --input, --replay and --report need --headless";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- session

Session::Session(const RunOptions& options, const GameHooks& hooks, std::unique_ptr<Clock> clock)
    : options_(options), hooks_(hooks) {
  DataPaths::SetAssetsRoot(options.assetsDir.empty() ? std::string(HEMLINE_DEFAULT_ASSETS) : options.assetsDir);
  if (std::string(HEMLINE_GENERATED_ASSETS).size() && options.assetsDir.empty())
    DataPaths::AddResourceOverlay(std::filesystem::path(HEMLINE_GENERATED_ASSETS) / "Resources");
  Engine::Options eo;
  seed_ = options.seed.value_or(1);
  eo.seed = seed_;
  eo.fixedStep = options.fixedStep.value_or(0.02);
  eo.clock = std::move(clock);
  engine_ = std::make_unique<Engine>(std::move(eo));
  engine_->SetScreenSize(options.width, options.height);
  if (hooks.registerScenes) hooks.registerScenes(*engine_);
  RegisterAllTypes(hooks);
  engine_->prefs().Open(options.prefsPath.empty() ? Preferences::DefaultPath()
                                                  : std::filesystem::path(options.prefsPath));
}

Session::~Session() {
  if (engine_) engine_->prefs().Save();  // a normal end keeps what was not saved yet
}

bool Session::Start() {
  auto list = std::make_unique<BuildScenes>();
  std::string error;
  if (!list->Load("build.json", error)) {
    Log::Error(error);
    return false;
  }
  std::string scene = options_.scene.empty() ? list->startScene() : options_.scene;
  long long index = 0;
  if (!scene.empty() && ToLong(scene, index)) {
    auto name = list->SceneNameAt(static_cast<int>(index));
    if (!name) {
      Log::Error("Scene with build index " + scene + " couldn't be loaded because it is not in the build list");
      return false;
    }
    scene = *name;
  }
  engine_->AddSceneSource(list.get());
  scenes_ = std::move(list);
  engine_->System<InputSystem>().developerKeys = options_.developerKeys;
  return engine_->LoadSceneNow(scene);
}

std::string Session::Report() const {
  const Engine& e = *engine_;
  std::string out = "{\n";
  out += "  \"frames\": " + std::to_string(e.time().frameCount) + ",\n";
  out += "  \"simulated_seconds\": " + Num(e.time().unscaledTime) + ",\n";
  out += "  \"game_seconds\": " + Num(e.time().time) + ",\n";
  out += "  \"active_scene\": " + JsonString(e.activeScene().name) + ",\n";
  out += "  \"seed\": " + std::to_string(seed_) + ",\n";
  out += "  \"log\": {\"info\": " + std::to_string(Log::InfoCount()) + ", \"error\": " +
         std::to_string(Log::ErrorCount()) + "},\n";
  out += "  \"prefs\": {";
  bool first = true;
  for (const auto& [k, v] : const_cast<Engine&>(e).prefs().values()) {
    out += (first ? "" : ", ") + JsonString(k) + ": ";
    first = false;
    if (auto* i = std::get_if<int>(&v)) out += std::to_string(*i);
    else if (auto* f = std::get_if<float>(&v)) out += Num(*f);
    else out += JsonString(std::get<std::string>(v));
  }
  out += "}";
  if (hooks_.reportSections)
    for (const auto& [name, json] : hooks_.reportSections(const_cast<Engine&>(e))) out += ",\n  " + JsonString(name) + ": " + json;
  out += "\n}\n";
  return out;
}

// ---------------------------------------------------------------- headless

namespace {

int RunHeadless(RunOptions options, const GameHooks& hooks) {
  InputScript script;
  std::string error;
  const std::string inputPath = !options.replayFile.empty() ? options.replayFile : options.inputFile;
  if (!inputPath.empty()) {
    const std::string text = ReadText(inputPath, error);
    if (!error.empty() || !script.Parse(text, inputPath, error)) {
      std::cerr << "hemline: " << error << "\n";
      return 1;
    }
    if (!options.replayFile.empty()) {
      if (!script.hasHeader) {
        std::cerr << "hemline: " << inputPath << ": a replay needs the header line that --record writes\n";
        return 1;
      }
      // The recording decides what the run was.
      options.scene = script.scene;
      options.seed = script.seed;
      options.fixedStep = script.fixedStep;
      options.width = script.width;
      options.height = script.height;
    }
  }
  std::ofstream record;
  if (!options.recordFile.empty()) {
    record.open(options.recordFile);
    if (!record) {
      std::cerr << "hemline: cannot write " << options.recordFile << "\n";
      return 1;
    }
  }

  auto clock = std::make_unique<SimulatedClock>();
  Session session(options, hooks, std::move(clock));
  Engine& e = session.engine();
  if (!session.Start()) {
    std::cerr << "hemline: the scene could not start (see the log)\n";
    return 1;
  }
  InputSystem& input = session.engine().System<InputSystem>();
  input.SetScript(script.events);
  if (record.is_open()) {
    record << "# hemline-record scene=" << e.activeScene().name << " seed=" << options.seed.value_or(1)
           << " fixed-step=" << Num(e.time().fixedDeltaTime) << " screen=" << options.width << "x"
           << options.height << "\n";
    input.Record(&record);
  }
  HeadlessCaptures captures(e, options.captures);

  constexpr double kFrame = 1.0 / 60.0;
  const long long maxFrames = options.frames.value_or(-1);
  const double seconds = options.quitAfter ? *options.quitAfter : options.seconds.value_or(5.0);
  for (long long f = 0;; ++f) {
    const bool done = maxFrames >= 0 ? f >= maxFrames
                                     : (e.time().unscaledTime + 1e-9 >= seconds && !captures.HoldsQuit(seconds));
    if (done) break;
    captures.BeforeFrame(e.realtimeSinceStartup() + std::max(kFrame, e.RealTimeSinceFrameStart()));
    e.Frame(std::max(kFrame, e.RealTimeSinceFrameStart()));
  }
  e.prefs().Save();
  const std::string report = session.Report();
  if (!options.reportFile.empty()) {
    std::ofstream out(options.reportFile);
    if (!out) {
      std::cerr << "hemline: cannot write " << options.reportFile << "\n";
      return 1;
    }
    out << report;
  } else {
    std::cout << report;
  }
  return 0;
}

}  // namespace

int RunMain(int argc, char** argv, const GameHooks& hooks) {
  std::vector<std::string> args(argv + 1, argv + argc);
  RunOptions options;
  std::string error;
  if (!ParseRunOptions(args, options, error)) {
    std::cerr << "hemline: " << error << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  if (options.listTypes) {
    RegisterAllTypes(hooks);
    for (const std::string& name : Types::Names()) {
      const TypeInfo* t = Types::Find(name);
      std::cout << name << "\n";
      for (const FieldInfo& f : t->fields) std::cout << "  " << f.name << ": " << (f.type ? f.type() : "value") << "\n";
      for (const MethodInfo& m : t->methods) {
        static const char* kArgs[] = {"", "bool", "int", "float", "text"};
        std::cout << "  " << m.name << "(" << kArgs[m.argKind] << ")\n";
      }
    }
    return 0;
  }
  if (options.version) {
    std::cout << "hemline " << HEMLINE_VERSION << "\n";
    return 0;
  }
  if (!options.logFile.empty() && !Log::OpenFile(options.logFile, &error)) {
    std::cerr << "hemline: cannot write the log file " << options.logFile << ": " << error << "\n";
    return 2;
  }
  int code;
  if (options.headless) {
    code = RunHeadless(options, hooks);
  } else {
    code = RunWindow(options, hooks);
  }
  Log::CloseFile();
  return code;
}

}  // namespace engine
