/*
 * Turns a command line into one run of the game and an exit code. RunMain parses the flags,
 * answers those that only print, checks the captures and the log file, then hands over to
 * RunHeadless or RunWindow. A Session owns the engine for a run: its constructor sets paths, types
 * and preferences, Start must then load the build list and first scene, and Report describes the
 * final state as JSON. RunHeadless drives such a Session frame by frame on a simulated clock.
 * Output paths are checked early, so a bad one is reported before any frame runs.
 */
#include "platform/app/app.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

// A whole file's text; a folder, a missing file or a failed read is an error that says which.
std::string ReadText(const std::string& path, std::string& error) {
  std::error_code ec;
  // The folder test comes first because on some systems a stream opens on a folder without
  // complaint. Passing ec keeps the call from throwing; a path it cannot examine goes on to the
  // open below.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + " is a folder, not a file";
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return {};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + path;
    return {};
  }
  // An empty file gives empty text and no error, so callers must test `error` and not the returned
  // text.
  return ss.str();
}

// Why a file cannot be written at `path`, or empty when it looks writable.
std::string WhyNotWritable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path + " is a folder";
  // A bare name such as "out.png" has an empty parent, which means the current folder and needs no
  // check. Nothing is created or opened here, so callers still have to test the actual open.
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec)) return "the folder " + parent.string() + " does not exist";
  return {};
}

// Keeps six significant digits and drops trailing zeros: 0.02 gives "0.02", 5.0 gives "5" and
// 1234567 gives "1.23457e+06".
std::string Num(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // The bytes are taken as unsigned because a signed char above 0x7F would be negative, pass the
  // `< 0x20` test and be escaped. As it is, UTF-8 text goes through unchanged.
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

std::string UsageText(const std::vector<GameFlag>& gameFlags) {
  std::string game;
  if (!gameFlags.empty()) {
    game = "\nGame:\n";
    for (const GameFlag& f : gameFlags) {
      std::string left = "  " + f.name + (f.valueName.empty() ? "" : " " + f.valueName);
      // Pads to column 25, where the help texts of the built-in options start. "  --level N" has
      // 11 characters and gets 14 spaces; a longer entry still gets one space before its help.
      left.resize(std::max<std::size_t>(left.size() + 1, 25), ' ');
      game += left + f.help + "\n";
    }
  }
  // Several defaults quoted in this text are set elsewhere and must be changed together with it:
  // seed 1 and step 0.02 in the Session constructor, 5 seconds in both RunHeadless and RunMain.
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
  --frame-times FILE     write each frame's time in milliseconds (its work and the swap), one
                         a line, for performance runs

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
)" + game + R"(
Exit codes: 0 done, 1 the run failed (a scene or file could not load), 2 bad flags.
)";
}

// Reads the arguments from left to right straight into `o`, so after a false return `o` may be
// partly filled and only `error` is meaningful. A repeated option replaces its earlier value,
// except for captures and game flags, which collect. Rules about combinations are tested after the
// loop, so the order of the options does not matter.
bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& o, std::string& error,
                     const std::vector<GameFlag>& gameFlags) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value of `a` and moves `i` past it, so the loop does not read
    // it again as an option. An argument that starts with "--" counts as a missing value: "--scene
    // --headless" is an error, while "-5" is passed on to the option's own check.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        error = "the option " + a + " needs a value";
        return false;
      }
      // A NUL would cut a path or a name short without a word.
      if (args[i + 1].find('\0') != std::string::npos) {
        error = "the option " + a + " has a NUL byte in its value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // A setting read with the checked conversions the replay header shares.
    auto setting = [&](auto read, auto& out) {
      std::string v, expected;
      if (!value(v)) return false;
      if (!read(v, out, expected)) {
        error = "the option " + a + " needs " + expected + ", not '" + v + "'";
        return false;
      }
      return true;
    };
    if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--version") o.version = true;
    else if (a == "--list-types") o.listTypes = true;
    else if (a == "--headless") o.headless = true;
    else if (a == "--fullscreen") o.fullscreen = true;
    else if (a == "--dev") o.developerKeys = true;
    else if (a == "--scene") {
      if (!value(o.scene)) return false;
      if (o.scene.empty() || HasControlCharacters(o.scene)) {
        error = "the option --scene needs a scene name or build index";
        return false;
      }
    } else if (a == "--seconds") {
      // The number goes into a local first, so the optional is set only once the check has passed.
      // The combination tests after the loop depend on whether it holds a value.
      double d = 0;
      if (!setting(ReadRunSeconds, d)) return false;
      o.seconds = d;
    } else if (a == "--quit-after") {
      double d = 0;
      if (!setting(ReadRunSeconds, d)) return false;
      o.quitAfter = d;
    } else if (a == "--fixed-step") {
      double d = 0;
      if (!setting(ReadFixedStep, d)) return false;
      o.fixedStep = d;
    } else if (a == "--frames") {
      long long n = 0;
      if (!setting(ReadFrameCount, n)) return false;
      o.frames = n;
    } else if (a == "--seed") {
      std::uint64_t n = 0;
      if (!setting(ReadSeed, n)) return false;
      o.seed = n;
    } else if (a == "--width") {
      if (!setting(ReadScreenSide, o.width)) return false;
    } else if (a == "--height") {
      if (!setting(ReadScreenSide, o.height)) return false;
    } else if (a == "--capture") {
      std::string v, expected;
      if (!value(v)) return false;
      // The first colon splits the value, so the file name may contain more of them: "2.5:a:b.png"
      // is 2.5 seconds and "a:b.png". A colon at the very end leaves no file name and is refused.
      const auto colon = v.find(':');
      Capture c;
      if (colon == std::string::npos || colon + 1 >= v.size()) {
        error = "the option --capture needs SECONDS:FILE, not '" + v + "'";
        return false;
      }
      if (!ReadClockTime(v.substr(0, colon), c.at, expected)) {
        error = "the option --capture needs SECONDS:FILE with SECONDS " + expected + ", not '" + v + "'";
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
    } else if (a == "--frame-times") {
      if (!value(o.frameTimesFile)) return false;
    } else if (a == "--assets") {
      if (!value(o.assetsDir)) return false;
    } else if (auto flag = std::find_if(gameFlags.begin(), gameFlags.end(), [&](const GameFlag& f) { return f.name == a; });
               flag != gameFlags.end()) {
      std::string v, expected;
      // A game flag without a valueName is a plain switch: it takes no argument, its check is not
      // called, and it is stored with an empty value. Game flags are looked up after the built-in
      // options, so they cannot replace one.
      if (!flag->valueName.empty()) {
        if (!value(v)) return false;
        if (flag->check && !flag->check(v, expected)) {
          error = "the option " + a + " needs " + expected + ", not '" + v + "'";
          return false;
        }
      }
      o.gameFlags.emplace_back(a, v);
    } else {
      error = "unknown option '" + a + "' (see --help)";
      return false;
    }
  }
  // These tests ask whether a value was given, not what it is; a stored 0 would count as given.
  if (o.seconds && o.frames) {
    error = "give --seconds or --frames, not both";
    return false;
  }
  if (!o.inputFile.empty() && !o.replayFile.empty()) {
    error = "give --input or --replay, not both";
    return false;
  }
  if (o.headless && !o.frameTimesFile.empty()) {
    error = "--frame-times times a window's frames; it does not go with --headless";
    return false;
  }
  // --quit-after and --record are not in this list, so both are also accepted for a run with a
  // window.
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
  // The generated resources are overlaid only on the default assets; a run with its own --assets
  // folder does not get them.
  if (std::string(HEMLINE_GENERATED_ASSETS).size() && options.assetsDir.empty())
    DataPaths::AddResourceOverlay(std::filesystem::path(HEMLINE_GENERATED_ASSETS) / "Resources");
  Engine::Options eo;
  // Kept in a member so that Report can name the seed even when none was given on the command
  // line.
  seed_ = options.seed.value_or(1);
  eo.seed = seed_;
  eo.fixedStep = options.fixedStep.value_or(0.02);
  eo.clock = std::move(clock);
  // The clock moves into the options and on into the engine, so the caller's pointer is empty from
  // here on. The calls below all need the engine to exist.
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

// Call once after construction and before the first frame. It returns false, with the reason
// logged, when the build list cannot be read or the index is not in it; otherwise the result is
// that of loading the scene.
bool Session::Start() {
  auto list = std::make_unique<BuildScenes>();
  std::string error;
  if (!list->Load("build.json", error)) {
    Log::Error(error);
    return false;
  }
  std::string scene = options_.scene.empty() ? list->startScene() : options_.scene;
  long long index = 0;
  // Text that reads as a whole number is taken as a build index, so "--scene 3" means the scene at
  // index 3 and not a scene named "3".
  if (!scene.empty() && ReadWholeNumber(scene, index)) {
    // Range first: a build index past an int never wraps onto a listed scene.
    auto name = index >= 0 && index <= INT32_MAX ? list->SceneNameAt(static_cast<int>(index)) : std::nullopt;
    if (!name) {
      Log::Error("Scene with build index " + scene + " couldn't be loaded because it is not in the build list");
      return false;
    }
    scene = *name;
  }
  // The engine gets a plain pointer while the session keeps ownership through scenes_. The pointer
  // has to be passed before the move, which leaves `list` null.
  engine_->AddSceneSource(list.get());
  scenes_ = std::move(list);
  engine_->System<InputSystem>().developerKeys = options_.developerKeys;
  // The hook runs once the scene source and developer keys are in place but before any scene is
  // loaded, so what it sets up is there for the first scene.
  if (hooks_.beforeFirstScene) hooks_.beforeFirstScene(*engine_, options_);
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
    // Numbers are written bare and the rest as quoted text. A new value type needs its own branch,
    // since std::get<std::string> throws when the variant holds something else.
    if (auto* i = std::get_if<int>(&v)) out += std::to_string(*i);
    else if (auto* f = std::get_if<float>(&v)) out += Num(*f);
    else out += JsonString(std::get<std::string>(v));
  }
  out += "}";
  // The hook's second string is inserted as it stands and must already be valid JSON; only the
  // section name is quoted and escaped here.
  if (hooks_.reportSections)
    for (const auto& [name, json] : hooks_.reportSections(const_cast<Engine&>(e))) out += ",\n  " + JsonString(name) + ": " + json;
  out += "\n}\n";
  return out;
}

// ---------------------------------------------------------------- headless

namespace {

// Takes the options by value because a replay overwrites some of them. Input and output files are
// dealt with before the Session is built, so a wrong path ends the run with code 1 before the
// engine exists.
int RunHeadless(RunOptions options, const GameHooks& hooks) {
  InputScript script;
  std::string error;
  // ParseRunOptions refuses --input together with --replay, so at most one of the two paths is
  // set.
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
      // These must be set before the Session is built, since its constructor reads seed, step and
      // screen size. The length of the run is not taken from the header: it still follows
      // --frames, --quit-after or --seconds, or the default of 5 seconds.
      options.seed = script.seed;
      options.fixedStep = script.fixedStep;
      options.width = script.width;
      options.height = script.height;
    }
  }
  // Declared before the Session because the input system is given a pointer to it; locals are
  // destroyed in reverse order, so the stream outlives the session.
  std::ofstream record;
  if (!options.recordFile.empty()) {
    const std::string why = WhyNotWritable(options.recordFile);
    // The comma expression opens the file only when WhyNotWritable found no obstacle, then tests
    // the stream. That way a failed open is caught too, and the message then has no reason to add.
    if (!why.empty() || (record.open(options.recordFile), !record)) {
      std::cerr << "hemline: cannot write " << options.recordFile << (why.empty() ? "" : ": " + why) << "\n";
      return 1;
    }
  }
  if (!options.reportFile.empty()) {
    // The report file is only checked here and opened after the run, so a scene that fails to
    // start does not empty an earlier report.
    if (const std::string why = WhyNotWritable(options.reportFile); !why.empty()) {
      std::cerr << "hemline: cannot write the report " << options.reportFile << ": " << why << "\n";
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
    // The header is written before recording starts, so it comes first in the file. It takes the
    // scene from the engine and not from the options, so a run started with an index or with the
    // default scene is recorded under the scene's name.
    record << "# hemline-record scene=" << e.activeScene().name << " seed=" << options.seed.value_or(1)
           << " fixed-step=" << Num(e.time().fixedDeltaTime) << " screen=" << options.width << "x"
           << options.height << "\n";
    input.Record(&record);
  }
  HeadlessCaptures captures(e, options.captures);

  constexpr double kFrame = 1.0 / 60.0;
  // -1 stands for no frame limit, in which case time ends the run. A frame count wins over both
  // times, and --quit-after wins over --seconds.
  const long long maxFrames = options.frames.value_or(-1);
  const double seconds = options.quitAfter ? *options.quitAfter : options.seconds.value_or(5.0);
  for (long long f = 0;; ++f) {
    // The margin is for rounding: 300 steps of 1/60 may add up to slightly less than 5, and
    // without it a 301st frame would run. A capture can hold off the end only when the run is
    // limited by time, not by a frame count.
    const bool done = maxFrames >= 0 ? f >= maxFrames
                                     : (e.time().unscaledTime + 1e-9 >= seconds && !captures.HoldsQuit(seconds));
    if (done) break;
    // The captures are told the time the coming frame is to reach, so this step and the one passed
    // to Frame must be computed alike. The step is 1/60 s, or the time since the frame start when
    // that is longer.
    captures.BeforeFrame(e.realtimeSinceStartup() + std::max(kFrame, e.RealTimeSinceFrameStart()));
    e.Frame(std::max(kFrame, e.RealTimeSinceFrameStart()));
  }
  e.prefs().Save();
  // Only remembered at this point, so that the report is still written when a capture failed; the
  // error code follows at the end.
  const std::string failedCapture = captures.Finish(e.realtimeSinceStartup());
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
  // A capture asked for and not written fails the run: a script waiting for the picture must know.
  if (!failedCapture.empty()) {
    std::cerr << "hemline: " << failedCapture << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Returns 2 for anything refused before a run begins, 0 after an option that only prints, and
// otherwise the code of the run. When several printing options are given, --help comes before
// --list-types, and that before --version.
int RunMain(int argc, char** argv, const GameHooks& hooks) {
  std::vector<std::string> args(argv + 1, argv + argc);
  RunOptions options;
  std::string error;
  if (!ParseRunOptions(args, options, error, hooks.flags)) {
    std::cerr << "hemline: " << error << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << UsageText(hooks.flags);
    return 0;
  }
  if (options.listTypes) {
    // No Session exists on this path, so the types have to be registered here before they can be
    // listed.
    RegisterAllTypes(hooks);
    for (const std::string& name : Types::Names()) {
      const TypeInfo* t = Types::Find(name);
      std::cout << name << "\n";
      for (const FieldInfo& f : t->fields) std::cout << "  " << f.name << ": " << (f.type ? f.type() : "value") << "\n";
      for (const MethodInfo& m : t->methods) {
        // argKind is used directly as an index, so it must lie between 0 and 4, and a new kind of
        // argument needs an entry here.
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
  // Captures that cannot be written, or fall after the run's end, are known before it starts.
  const std::optional<double> runEnd =
      options.headless ? (options.frames ? std::optional<double>(static_cast<double>(*options.frames) / 60.0)
                                         : options.quitAfter ? options.quitAfter : options.seconds.value_or(5.0))
                       : options.quitAfter;
  // runEnd follows the same precedence as the loop in RunHeadless, and the two must stay alike.
  // With --headless --frames 120 the run ends at 2 s, so "--capture 3:end.png" is refused. With a
  // window and no --quit-after there is no known end, and only the path is checked.
  for (const Capture& c : options.captures) {
    std::string why = WhyNotWritable(c.file);
    if (why.empty() && runEnd && c.at > *runEnd + 1e-9)
      why = "its time " + Num(c.at) + " s comes after the run ends at " + Num(*runEnd) + " s";
    if (!why.empty()) {
      std::cerr << "hemline: the capture at " << Num(c.at) << " s cannot be written to " << c.file << ": " << why
                << "\n";
      return 2;
    }
  }
  // Opened after the capture checks, so a command line refused by them does not touch the log
  // file.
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
  // The run's code is held in a variable so that the log is closed after either kind of run.
  // RunHeadless has destroyed its Session by then, so lines logged during that shutdown still
  // reach the file.
  Log::CloseFile();
  return code;
}

}  // namespace engine
