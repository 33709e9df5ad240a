// The designer's loop drawn by the real renderer: a level file is changed, broken and
// mended while the game runs, and the captures show the moved pick-up and the error overlay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/app.h"
#include "platform/render/render.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using test_support::LinesWith;

namespace {

// Saves files at given times of the driver's clock, as a designer would while the game
// runs. The list outlives the scene: each reload makes the editor anew.
struct TimedEdit {
  double at;
  fs::path file;
  std::string text;
};
std::vector<TimedEdit>& Edits() {
  static std::vector<TimedEdit> edits;
  return edits;
}
std::size_t& NextEdit() {
  static std::size_t next = 0;
  return next;
}

class FileEditor : public engine::Component {
  REFLECT_TYPE(FileEditor) {}

 public:
  void Update() override {
    while (NextEdit() < Edits().size() && engine::Time::realtimeSinceStartup() >= Edits()[NextEdit()].at) {
      const TimedEdit& e = Edits()[NextEdit()++];
      std::error_code ec;
      const auto before = fs::last_write_time(e.file, ec);
      std::ofstream(e.file, std::ios::binary) << e.text;
      // A second after the last save: two saves this close may share the file system's tick.
      if (!ec) fs::last_write_time(e.file, before + std::chrono::seconds(1));
    }
  }
};

// A gold box on a blue background, left or right of the middle, and the editor.
std::string Level(double x, bool editor = true) {
  return R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
     "components": [{"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": "#3060c0"}}]},
    {"prefab": "Prefabs/Gold", "transform": {"position": [)" +
         std::to_string(x) + R"(, 0, 0]}})" +
         (editor ? R"(,
    {"name": "Editor", "components": [{"type": "FileEditor"}]})" : "") + "]}";
}

class WatchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: the test command runs these under Xvfb";
    dir.Write("assets/build.json", R"({"start": "Level", "scenes": ["Scenes/Level.json"]})");
    dir.Write("assets/Scenes/Level.json", Level(-1.5));
    dir.Write("assets/Prefabs/Gold.json", R"({"name": "Gold", "transform": {"scale": [2, 2, 2]},
      "components": [{"type": "MeshRenderer", "fields": {"mesh": "builtin:box", "materials": ["Materials/Gold"]}}]})");
    dir.Write("assets/Materials/Gold.json", R"({"color": "#ffcc00", "lit": false})");
    Edits().clear();
    NextEdit() = 0;
    hooks.registerTypes = [] { engine::Types::Register<FileEditor>(); };
  }
  fs::path scene() const { return dir / "assets/Scenes/Level.json"; }
  int Run(std::vector<std::string> flags) {
    std::vector<std::string> args = {"hemline", "--assets", (dir / "assets").string(), "--prefs",
                                     (dir / "prefs.sqlite").string()};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return engine::RunMain(static_cast<int>(argv.size()), argv.data(), hooks);
  }
  engine::Image Shot(const std::string& name) const {
    engine::Image shot;
    std::string error;
    EXPECT_TRUE(engine::Image::LoadPng((dir / name).string(), shot, &error)) << error;
    return shot;
  }
  static bool Gold(const engine::Color& c) { return c.r > 0.9f && c.g > 0.7f && c.g < 0.9f && c.b < 0.2f; }
  static bool Blue(const engine::Color& c) { return c.b > 0.6f && c.r < 0.3f; }
  // The overlay's panel: dark, right across the top.
  static bool Panel(const engine::Image& shot) {
    for (int x : {10, 270, 530}) {
      const engine::Color c = shot.Pixel(x, shot.height - 6);
      if (c.r + c.g + c.b > 0.45f) return false;
    }
    return true;
  }
  // Text in the panel: light pixels among the dark in its first lines.
  static int LightPixels(const engine::Image& shot) {
    int n = 0;
    for (int y = shot.height - 60; y < shot.height - 10; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const engine::Color c = shot.Pixel(x, y);
        if (c.r > 0.7f && c.g > 0.3f) ++n;
      }
    return n;
  }
  test_support::TempDir dir;
  engine::GameHooks hooks;
};

TEST_F(WatchWindowTest, CapturesShowTheMovedPickUpTheErrorOverlayAndTheMendedScene) {
  Edits() = {{0.5, scene(), Level(1.5)}, {1.5, scene(), R"({"objects": [{"name": "Camera",)"},
             {2.5, scene(), Level(1.5)}};
  engine::LogCapture log;
  ASSERT_EQ(Run({"--headless", "--watch", "--seconds", "3.5", "--report", (dir / "report.json").string(), "--capture",
                 "1.2:" + (dir / "moved.png").string(), "--capture", "2.2:" + (dir / "broken.png").string(),
                 "--capture", "3.2:" + (dir / "mended.png").string()}),
            0);
  if (LinesWith(log, "no capture is taken")) GTEST_SKIP() << "no GL context for the headless capture";
  EXPECT_EQ(LinesWith(log, "The scene 'Level' loaded again"), 2) << ::testing::PrintToString(log.Texts());
  // Left of the middle (x 146) at the start, right of it (x 394) once moved on disk.
  const engine::Image moved = Shot("moved.png"), broken = Shot("broken.png"), mended = Shot("mended.png");
  EXPECT_TRUE(Blue(moved.Pixel(146, 480)));
  EXPECT_TRUE(Gold(moved.Pixel(394, 480)));
  EXPECT_FALSE(Panel(moved));
  // Broken: the moved scene runs on under the panel that tells the error.
  EXPECT_TRUE(Gold(broken.Pixel(394, 480)));
  EXPECT_TRUE(Panel(broken));
  EXPECT_GT(LightPixels(broken), 200);
  EXPECT_TRUE(Blue(broken.Pixel(270, 300))) << "the panel keeps to the top";
  // Mended: the panel is gone and the scene stands as the file says.
  EXPECT_FALSE(Panel(mended));
  EXPECT_TRUE(Blue(mended.Pixel(270, mended.height - 6)));
  EXPECT_TRUE(Gold(mended.Pixel(394, 480)));
}

TEST_F(WatchWindowTest, TheWindowWatchesUnlessToldNotTo) {
  struct Case {
    const char* what;
    std::vector<std::string> flags;
    bool overlay;
  };
  const Case cases[] = {
      {"the window watches by default", {}, true},
      {"--no-watch", {"--no-watch"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("assets/Scenes/Level.json", Level(-1.5));
    Edits() = {{0.3, scene(), "{"}};
    NextEdit() = 0;
    std::vector<std::string> flags = c.flags;
    flags.insert(flags.end(), {"--capture", "1.4:" + (dir / "shot.png").string(), "--quit-after", "1.6"});
    ASSERT_EQ(Run(flags), 0);
    const engine::Image shot = Shot("shot.png");
    EXPECT_EQ(Panel(shot), c.overlay);
    EXPECT_TRUE(Gold(shot.Pixel(146, 480))) << "the scene runs on";
  }
}

TEST_F(WatchWindowTest, F5InTheWindowReadsAgainAFileWhoseChangeThePollCannotSee) {
  if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  dir.Write("assets/Scenes/Level.json", Level(-1.5, false));
  const fs::path material = dir / "assets/Materials/Gold.json";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string cmd = std::string(HEMLINE_EXE) + " --assets " + (dir / "assets").string() + " --prefs " +
                            (dir / "prefs.sqlite").string() + " --capture 6:" + (dir / "shot.png").string() +
                            " --quit-after 6.5 --log " + (dir / "log.txt").string() + " > " +
                            (dir / "out.txt").string() + " 2>&1";
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Once the window shows: green, saved with the time it had, then F5.
  int rc = std::system("xdotool search --sync --onlyvisible --name '^hemline$' > /dev/null 2>&1");
  const auto saved = fs::last_write_time(material);
  dir.Write("assets/Materials/Gold.json", R"({"color": "#00ff00", "lit": false})");
  fs::last_write_time(material, saved);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  if (rc == 0)
    rc = std::system("xdotool search --sync --onlyvisible --name '^hemline$' windowfocus --sync key F5 > /dev/null 2>&1");
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(rc, 0) << "xdotool could not reach the window";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test_support::ReadText(dir / "out.txt");
  const std::string log = test_support::ReadText(dir / "log.txt");
  EXPECT_NE(log.find("F5: the scene loads again"), std::string::npos) << log;
  EXPECT_NE(log.find("The scene 'Level' loaded again"), std::string::npos) << log;
  const engine::Color c = Shot("shot.png").Pixel(146, 480);
  EXPECT_TRUE(c.g > 0.9f && c.r < 0.2f && c.b < 0.2f) << "the box is drawn with the material as it is now";
}

}  // namespace
