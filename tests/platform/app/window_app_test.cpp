// The executable in a real window on the test display: the demo's picture and a real click.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "platform/app/app.h"
#include "platform/data/data.h"
#include "platform/render/render.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using test_support::LinesWith;
using test_support::ReadText;

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class WindowAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: the test command runs these under Xvfb";
  }
  std::string P(const std::string& n) const { return (dir / n).string(); }
  std::string Exe(const std::string& args) const {
    return std::string(HEMLINE_EXE) + " --prefs " + P("prefs.sqlite") + " " + args + " > " + P("out.txt") + " 2>&1";
  }
  test_support::TempDir dir;
};

TEST_F(WindowAppTest, TheDemoWindowShowsItsSkyAndItsCanvasTitle) {
  ASSERT_EQ(std::system(Exe("--scene Demo --capture 0.5:" + P("one.png") + " --quit-after 1.0")
                            .c_str()),
            0)
      << ReadText(dir / "out.txt");
  engine::Image shot;
  std::string error;
  ASSERT_TRUE(engine::Image::LoadPng(P("one.png"), shot, &error)) << error << ReadText(dir / "out.txt");
  EXPECT_EQ(shot.width, 540);
  EXPECT_EQ(shot.height, 960);
  // The sky at the top is blue, and lighter lower down (a gradient).
  const engine::Color top = shot.Pixel(20, 950), lower = shot.Pixel(20, 720);
  EXPECT_GT(top.b, top.r + 0.2f);
  EXPECT_GT(lower.r + lower.g + lower.b, top.r + top.g + top.b);
  // The canvas title "Tap the button" is drawn in its purple where the layout puts it:
  // anchored to the bottom centre at 720 canvas units, 360 pixels at this window's scale.
  int titlePixels = 0, elsewhere = 0;
  for (int y = 330; y < 390; ++y)
    for (int x = 100; x < 440; ++x) {
      const engine::Color c = shot.Pixel(x, y);
      if (c.r > 0.25f && c.r < 0.5f && c.g < 0.25f && c.b > 0.3f) ++titlePixels;
    }
  for (int y = 100; y < 160; ++y)
    for (int x = 100; x < 440; ++x) {
      const engine::Color c = shot.Pixel(x, y);
      if (c.r > 0.25f && c.r < 0.5f && c.g < 0.25f && c.b > 0.3f) ++elsewhere;
    }
  EXPECT_GT(titlePixels, 300);
  EXPECT_EQ(elsewhere, 0);
}

// How long a window run may take to log what a test waits for before the test gives up on it:
// a loaded machine under the sanitizers can spend many seconds on the load and first frames.
constexpr auto kPatience = std::chrono::seconds(120);

// A window run in its own process. It runs until the test has seen what it waits for, then is
// asked to quit with SIGTERM, which the window turns into the same quit as closing it.
class WindowRun {
 public:
  explicit WindowRun(const std::string& command) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string cmd = "exec " + command;
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~WindowRun() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits until `file` holds `what`, or the run ends, or patience runs out.
  bool WaitFor(const fs::path& file, const std::string& what) {
    for (const auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
      if (Count(ReadText(file), what) > 0) return true;
      if (!waited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) waited_ = true;
      if (waited_) return Count(ReadText(file), what) > 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Asks the run to quit and returns whether it exited cleanly.
  bool Quit() {
    if (!waited_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, &status_, 0);
      waited_ = true;
    }
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

TEST_F(WindowAppTest, TheBotPlaysTheFirstLevelInTheWindowWithEveryFrameTimed) {
  // The quit is far off: the run ends when her first bolts are taken, however slow the machine.
  WindowRun run(Exe("--scene Game --autoplay --level 1 --quit-after 600 --frame-times " + P("frames.txt") +
                    " --log " + P("run.log")));
  ASSERT_TRUE(run.started());
  // She ran: the level's first bolts were taken, each logged with her name.
  EXPECT_TRUE(run.WaitFor(dir / "run.log", "PlayerEntered")) << ReadText(dir / "run.log") << ReadText(dir / "out.txt");
  ASSERT_TRUE(run.Quit()) << ReadText(dir / "out.txt");
  std::istringstream lines(ReadText(dir / "frames.txt"));
  int frames = 0, bad = 0;
  for (std::string line; std::getline(lines, line); ++frames)
    if (!(std::stod(line) > 0 && std::stod(line) < 10000)) ++bad;
  EXPECT_GT(frames, 5);
  EXPECT_EQ(bad, 0);
}

TEST_F(WindowAppTest, ARealClickOnTheButtonCallsItsBoundMethodOnce) {
  if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  WindowRun run(Exe("--scene Demo --quit-after 600 --log " + P("log.txt")));
  ASSERT_TRUE(run.started());
  // The button's centre: 260 canvas units above the bottom, 130 pixels in a 540 x 960 window.
  const int rc = std::system(
      "xdotool search --sync --onlyvisible --name '^hemline$' windowfocus --sync mousemove --window %1 270 830 "
      "sleep 1 click 1 > /dev/null 2>&1");
  ASSERT_EQ(rc, 0) << "xdotool could not reach the window";
  EXPECT_TRUE(run.WaitFor(dir / "log.txt", "Demo button clicked 1")) << ReadText(dir / "log.txt");
  // One click is one call: a second would follow within a few frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.Quit()) << ReadText(dir / "out.txt");
  const std::string log = ReadText(dir / "log.txt");
  EXPECT_EQ(Count(log, "Demo button clicked 1"), 1) << log;
  EXPECT_EQ(Count(log, "Demo button clicked 2"), 0) << log;
}

// Sleeps through its first frame, as a frame does on a loaded machine.
class SlowFirstFrame : public engine::Component {
  REFLECT_TYPE(SlowFirstFrame) { b.Field(REFLECT(seconds)); }

 public:
  float seconds = 1.0f;
  void Update() override {
    if (!slept_) engine::Time::SleepMainThread(seconds);
    slept_ = true;
  }

 private:
  bool slept_ = false;
};

TEST_F(WindowAppTest, ACaptureDueBeforeTheQuitIsTakenWhenASlowFrameRunsPastBoth) {
  dir.Write("assets/build.json", R"({"start": "Slow", "scenes": ["Scenes/Slow.json"]})");
  dir.Write("assets/Scenes/Slow.json", R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Hitch", "components": [{"type": "SlowFirstFrame", "fields": {"seconds": 1.0}}]}]})");
  engine::GameHooks hooks;
  hooks.registerTypes = [] {
    engine::Types::Register<SlowFirstFrame>();
  };
  // The capture is due at 0.2 s and the quit at 0.5 s; the first frame ends past 1 s.
  struct Driver {
    std::string name;
    std::vector<std::string> flags;
  };
  const Driver drivers[] = {
      {"window", {"--quit-after", "0.5"}},
      {"headless", {"--headless", "--seconds", "0.5", "--report", P("report.json")}},
  };
  for (const Driver& d : drivers) {
    SCOPED_TRACE(d.name);
    const std::string shot = P(d.name + ".png");
    std::vector<std::string> args = {"hemline", "--assets", P("assets"), "--prefs", P("prefs.sqlite"),
                                     "--capture", "0.2:" + shot};
    args.insert(args.end(), d.flags.begin(), d.flags.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    engine::LogCapture log;
    ASSERT_EQ(engine::RunMain(static_cast<int>(argv.size()), argv.data(), hooks), 0);
    if (LinesWith(log, "no capture is taken")) GTEST_SKIP() << "no GL context for the headless capture";
    EXPECT_TRUE(fs::exists(shot)) << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(LinesWith(log, "before every capture was taken"), 0);
  }
}

}  // namespace

namespace {

// A window run's capture that cannot be drawn at its size fails the run with one line.
TEST_F(WindowAppTest, ACaptureTheDriverCannotDrawFailsTheRun) {
  const int code = std::system(
      Exe("--scene Demo --width 16384 --height 16384 --quit-after 0.5 --capture 0.2:" + P("big.png")).c_str());
  const std::string out = ReadText(dir / "out.txt");
  ASSERT_TRUE(WIFEXITED(code)) << out;
  EXPECT_EQ(WEXITSTATUS(code), 1) << out;
  EXPECT_EQ(Count(out, "hemline: the capture at 0.2 s was not written to " + P("big.png") + ": "), 1) << out;
  EXPECT_FALSE(fs::exists(dir / "big.png"));
}

}  // namespace
