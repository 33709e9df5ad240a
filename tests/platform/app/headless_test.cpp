// The hemline executable, run headless as a player's machine or CI would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "tests/platform/app/run_hemline.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using test_support::ReadText;
using test_support::Report;

namespace {

// Starts the hemline executable with real command lines and judges each run by what it leaves
// behind: exit code, output, report, log, preferences and captures. The files of a test live in
// its temporary folder, and P turns a name there into a path for the command line. Preferences
// outlast a run, so two runs given the same file affect each other; some tests build on that and
// others use separate files to prevent it. Exit code 2 stands for a command line that is refused,
// 1 for a run that fails on what it finds, and 0 for a run that went through. Option parsing is
// also called directly for values that a shell cannot pass.
class HeadlessTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return (dir / name).string(); }
  void Write(const std::string& name, const std::string& text) const { dir.Write(name, text); }
  test_support::TempDir dir;
};

TEST_F(HeadlessTest, RunsTheSampleSceneAndReports) {
  const Result r =
      Hemline("--headless --scene Sample --seconds 2 --prefs " + P("prefs.sqlite") + " --report " + P("report.json"));
  ASSERT_EQ(r.code, 0) << r.out;
  const Report report = Report::FromFile(dir / "report.json");
  // Headless time advances in equal steps and not by the clock: 120 frames over 2 s are 60 a
  // second, whatever the speed of the machine.
  EXPECT_EQ(report.Int("/frames"), 120) << report;
  EXPECT_EQ(report.Number("/simulated_seconds"), 2.0) << report;
  EXPECT_EQ(report.Text("/active_scene"), "Sample") << report;
  EXPECT_EQ(report.Int("/log/info"), 1) << report;
  EXPECT_EQ(report.Int("/log/error"), 0) << report;
  EXPECT_TRUE(fs::exists(dir / "prefs.sqlite"));
}

// The peer benchmark's level ends the run itself after its last physics step, well before
// --seconds, with its line on stdout and the report written as at any end.
TEST_F(HeadlessTest, ASceneThatEndsTheRunEndsItThereWithExitZero) {
  const Result r = Hemline("--headless --scene PeerRunner --seconds 60 --prefs " + P("prefs.sqlite") + " --report " +
                           P("report.json"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("{\"physics_steps\": 2000,"), std::string::npos) << r.out;
  const Report report = Report::FromFile(dir / "report.json");
  // 2000 physics steps of 0.02 s make 40 s, far short of the 60 allowed. The tolerance of 0.05
  // leaves room for about three frames at 60 a second, since the run can only end on a frame.
  EXPECT_NEAR(report.Number("/simulated_seconds").value_or(0), 40.0, 0.05) << report;
  EXPECT_EQ(report.Text("/active_scene"), "PeerRunner") << report;
  EXPECT_EQ(report.Int("/log/error"), 0) << report;
}

TEST_F(HeadlessTest, ScriptedTapsReachTheGameAndItsPreferences) {
  // Each line is a time in seconds and an action. The 60 frames last one second, so the whole
  // script is played, and the two down and up pairs are the two taps counted below. The key press
  // adds no tap.
  Write("taps.txt", "0.10 down 100 100\n0.20 up\n0.30 down 120 100\n0.40 up\n0.50 key W\n");
  const Result r = Hemline("--headless --scene Sample --frames 60 --input " + P("taps.txt") + " --prefs " + P("prefs.sqlite") +
                       " --log " + P("log.txt") + " --report " + P("report.json"));
  ASSERT_EQ(r.code, 0) << r.out;
  const Report report = Report::FromFile(dir / "report.json");
  // The full list of keys is compared, so a preference that the scene should not write fails the
  // test too.
  EXPECT_EQ(report.Keys("/prefs"), std::vector<std::string>{"SampleTaps"}) << report;
  EXPECT_EQ(report.Int("/prefs/SampleTaps"), 2) << report;
  const std::string log = ReadText(dir / "log.txt");
  // Each line: frame, level, text.
  EXPECT_NE(log.find(" info Tap 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" info Taps: 2\n"), std::string::npos) << log;
  // The log opens with this line, and its leading 1 is the frame number: the scene is ready in the
  // first frame.
  EXPECT_EQ(log.rfind("1 info Sample scene ready", 0), 0u) << log;
  // The taps were saved: a second run starts from them.
  const Result again = Hemline("--headless --scene Sample --frames 2 --prefs " + P("prefs.sqlite") + " --log " + P("log2.txt"));
  EXPECT_NE(ReadText(dir / "log2.txt").find("taps so far: 2"), std::string::npos);
}

TEST_F(HeadlessTest, ARecordedRunReplaysExactly) {
  // One tap is held for 0.3 s and the other for only 0.05 s, about three frames, so the recording
  // has to keep the times closely enough for both to come out the same.
  Write("in.txt", "0.05 down 10 10\n0.35 up\n0.9 down 20 20\n0.95 up\n");
  ASSERT_EQ(Hemline("--headless --scene Sample --seconds 1.5 --seed 7 --input " + P("in.txt") + " --record " + P("rec.txt") +
                " --prefs " + P("a.sqlite") + " --report " + P("a.json") + " --log " + P("a.log"))
                .code,
            0);
  const std::string rec = ReadText(dir / "rec.txt");
  // The header carries everything the replay needs to start alike, which is why the second command
  // gives no scene, seed or input of its own.
  EXPECT_EQ(rec.rfind("# hemline-record scene=Sample seed=7 fixed-step=0.02 screen=540x960\n", 0), 0u) << rec;
  // The replay gets its own preferences file. With the first run's file it would start from 2
  // saved taps, end with 4, and the reports would differ.
  ASSERT_EQ(Hemline("--headless --seconds 1.5 --replay " + P("rec.txt") + " --prefs " + P("b.sqlite") + " --report " +
                P("b.json") + " --log " + P("b.log"))
                .code,
            0);
  // The files are compared byte for byte, so neither the report nor the log may hold anything that
  // varies between equal runs, such as the time of day or a path given on the command line.
  EXPECT_EQ(ReadText(dir / "a.json"), ReadText(dir / "b.json"));
  EXPECT_EQ(ReadText(dir / "a.log"), ReadText(dir / "b.log"));
  // Two equal reports could also both lack the taps; the count shows that the input really was
  // played again.
  EXPECT_EQ(Report::FromFile(dir / "b.json").Int("/prefs/SampleTaps"), 2);
}

TEST_F(HeadlessTest, BadFlagsAndBadFilesGetClearMessages) {
  struct Case {
    std::string args;
    int code;
    std::string words;
  };
  Write("bad.txt", "0 down 1\n");
  Write("unknown.txt", "# hemline-replay scene=Sample seed=1\n");
  Write("huge.txt", "# hemline-record scene=Sample seed=1 fixed-step=0.02 screen=1e300x1e300\n");
  fs::create_directories(dir / "folder");
  // Code 2 goes with options that are wrong in themselves, code 1 with scenes and files that turn
  // out unusable. Some numbers sit on type limits: 18446744073709551616 is one more than 64 bits
  // can hold, and 4294967298 is 2^32 + 2, which cut to 32 bits would become 2 and could load a
  // real scene without a word.
  const Case cases[] = {
      {"--bogus", 2, "unknown option '--bogus'"},
      {"--headless --seconds", 2, "--seconds needs a value"},
      {"--headless --seconds -1", 2, "positive number"},
      {"--headless --frames 2.5", 2, "whole number"},
      {"--headless --seconds 1 --frames 3", 2, "not both"},
      {"--headless --fixed-step 0", 2, "positive number"},
      {"--seconds 1", 2, "need --headless"},
      {"--capture 5", 2, "SECONDS:FILE"},
      {"--headless --frames 1 --scene Nowhere", 1, "Scene 'Nowhere' couldn't be loaded"},
      {"--headless --frames 1 --scene 99", 1, "build index 99"},
      {"--headless --frames 1 --input " + P("bad.txt"), 1, "bad.txt:1: expected 'down X Y'"},
      {"--headless --frames 1 --input " + P("missing.txt"), 1, "cannot read"},
      {"--headless --frames 1 --replay " + P("bad.txt"), 1, "bad.txt:1"},
      {"--headless --frames 1 --assets " + P("nowhere"), 1, "build.json"},
      {"--headless --seconds 1e308", 2, "--seconds needs a positive number of seconds, at most 1e+06, not '1e308'"},
      {"--headless --frames 99999999999", 2, "--frames needs a whole number above 0, at most 60000000"},
      {"--headless --seed -1", 2, "--seed needs a whole number from 0 to 18446744073709551615, not '-1'"},
      {"--headless --seed 18446744073709551616", 2, "--seed needs a whole number"},
      {"--headless --width 0", 2, "--width needs a whole number of pixels from 1 to 16384"},
      {"--headless --height 1e300", 2, "--height needs a whole number of pixels"},
      {"--headless --fixed-step 5", 2, "--fixed-step needs a positive number of seconds, at most 1"},
      {"--headless --frames 1 --scene 4294967298", 1, "build index 4294967298 couldn't be loaded"},
      {"--headless --frames 1 --input " + P("folder"), 1, "folder is a folder, not a file"},
      {"--headless --frames 1 --replay " + P("folder"), 1, "folder is a folder, not a file"},
      {"--headless --frames 1 --replay " + P("unknown.txt"), 1, "unknown.txt:1: unknown header 'hemline-replay'"},
      {"--headless --frames 1 --replay " + P("huge.txt"), 1, "huge.txt:1: bad screen size '1e300x1e300'"},
      {"--headless --frames 1 --record " + P("folder"), 1, "folder is a folder"},
      {"--headless --frames 1 --report " + P("nowhere/r.json"), 1, "does not exist"},
      {"--headless --frame-times " + P("t.txt"), 2, "--frame-times times a window's frames"},
      // The game's own flags, checked like the driver's.
      {"--headless --level 0", 2, "--level needs a whole number from 1 to 1000000, not '0'"},
      {"--headless --level 3x", 2, "--level needs a whole number"},
      {"--headless --level", 2, "--level needs a value"},
  };
  for (const Case& c : cases) {
    // The preferences option goes in front, because some cases end in a flag whose value is
    // missing; anything placed after it would be taken as that value.
    const Result r = Hemline("--prefs " + P("p.sqlite") + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.words), std::string::npos) << c.args << "\n" << r.out;
  }
}

// What the shell cannot pass, a caller of the driver can: a NUL byte would cut a path short.
TEST(RunOptionsTest, AValueWithANulByteIsRefusedAndTheLargestSeedIsTaken) {
  for (const char* flag : {"--prefs", "--input", "--replay", "--log", "--report", "--assets", "--scene", "--capture"}) {
    engine::RunOptions options;
    std::string error;
    // The length of 5 is needed: built from the literal alone, the string would stop at the NUL
    // and hold just "1:a". The "1:" in front fits the SECONDS:FILE form, so --capture is not
    // refused for its shape instead.
    EXPECT_FALSE(engine::ParseRunOptions({"--headless", flag, std::string("1:a\0b", 5)}, options, error)) << flag;
    EXPECT_EQ(error, std::string("the option ") + flag + " has a NUL byte in its value");
  }
  engine::RunOptions options;
  std::string error;
  // This is 2^64 - 1, which fits only an unsigned 64-bit seed; reading it through a signed type or
  // a double would fail or change it.
  ASSERT_TRUE(engine::ParseRunOptions({"--seed", "18446744073709551615"}, options, error)) << error;
  EXPECT_EQ(options.seed, 18446744073709551615ull);
}

TEST_F(HeadlessTest, TheStartUpSceneShowsTheLogoThenTheFirstScene) {
  // No --scene is given, so the run starts the way the game does for a player. The name keeps the
  // log and report of the two runs apart.
  auto run = [&](const std::string& seconds, const std::string& name) {
    return Hemline("--headless --seconds " + seconds + " --prefs " + P("p.sqlite") + " --log " + P(name + ".log") +
                   " --report " + P(name + ".json"));
  };
  ASSERT_EQ(run("0.3", "early").code, 0);
  const Report early = Report::FromFile(dir / "early.json");
  const std::string earlyScene = early.Text("/active_scene").value_or("");
  // At 0.3 s the run may still be in the first scene or already showing the logo, so either is
  // accepted; what matters is that the game has not begun.
  EXPECT_TRUE(earlyScene == "Startup" || earlyScene == "Logo") << early;
  ASSERT_EQ(run("3", "late").code, 0);
  const Report late = Report::FromFile(dir / "late.json");
  EXPECT_EQ(late.Text("/active_scene"), "Game") << late;
  const std::string log = ReadText(dir / "late.log");
  // The report only knows the scene active at the end, so that the logo came first has to be read
  // from the order of these lines in the log.
  const auto logo = log.find("info We want to go on scene: <<Logo>>\n");
  const auto first = log.find("info We want to go on scene: <<Game>>\n");
  ASSERT_NE(logo, std::string::npos) << log;
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(logo, first);
  EXPECT_EQ(late.Int("/log/error"), 0) << log;
}

TEST_F(HeadlessTest, AHeadlessCaptureRendersOffscreenOrSaysWhyNot) {
  const Result r = Hemline("--headless --scene Demo --seconds 1 --capture 0.5:" + P("shot.png") + " --prefs " +
                           P("p.sqlite"));
  // This has to come before the check of the exit code: without a GL context the capture is not
  // written, which fails the run, and the test would then fail on machines that cannot render at
  // all.
  if (r.out.find("no capture is taken") != std::string::npos) GTEST_SKIP() << "no GL context here: " << r.out;
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Screen capture saved: " + P("shot.png") + " (540x960)"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir / "shot.png"));
}

// A capture asked for and not written fails the run with one line saying which and why.
TEST_F(HeadlessTest, ACaptureThatIsNotWrittenFailsTheRun) {
  // A folder with an image's name, to be given as a capture target that can never be written as a
  // file.
  fs::create_directories(dir / "shots.png");
  // A capture in the first moment of a two-frame run finds out cheaply whether this machine can
  // render. The result is kept, since without GL it is itself the failing run checked at the end.
  const Result probe = Hemline("--headless --scene Demo --frames 2 --capture 0:" + P("probe.png") + " --prefs " + P("p.sqlite"));
  const bool gl = probe.out.find("no capture is taken") == std::string::npos;
  struct Case {
    std::string args;
    int code;
    std::string line;
    bool needsGl;
  };
  // The first three can be known from the command line alone: a missing folder, a folder as
  // target, and a time of 9 s in a run of 1 s. They are refused with 2 and need no GL. The last
  // fails only when the image is to be drawn, so its code is 1 and the reason after the colon is
  // left open.
  const Case cases[] = {
      {"--capture 0.5:" + P("nowhere/shot.png"), 2,
       "hemline: the capture at 0.5 s cannot be written to " + P("nowhere/shot.png") + ": the folder " + P("nowhere") +
           " does not exist",
       false},
      {"--capture 0.5:" + P("shots.png"), 2,
       "hemline: the capture at 0.5 s cannot be written to " + P("shots.png") + ": " + P("shots.png") + " is a folder",
       false},
      {"--capture 9:" + P("late.png"), 2,
       "hemline: the capture at 9 s cannot be written to " + P("late.png") + ": its time 9 s comes after the run ends at 1 s",
       false},
      // A size the driver refuses: larger than any GL renderbuffer.
      {"--width 16384 --height 16384 --capture 0.5:" + P("huge.png"), 1,
       "hemline: the capture at 0.5 s was not written to " + P("huge.png") + ": ", true},
  };
  for (const Case& c : cases) {
    if (c.needsGl && !gl) continue;
    const Result r = Hemline("--headless --scene Demo --seconds 1 --prefs " + P("p.sqlite") + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args << "\n" << r.out;
  }
  if (!gl) {  // without a GL context every capture asked for fails the run
    EXPECT_EQ(probe.code, 1) << probe.out;
    EXPECT_NE(probe.out.find("was not written to " + P("probe.png") + ": no GL context could be had"), std::string::npos)
        << probe.out;
  }
}

TEST_F(HeadlessTest, HelpVersionAndSceneByIndex) {
  const Result help = Hemline("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--replay FILE"), std::string::npos);
  const Result types = Hemline("--list-types");
  EXPECT_EQ(types.code, 0);
  // The search runs across the line break, which ties the field to Slider: the type stands alone
  // on its line and its fields follow, indented by two spaces.
  EXPECT_NE(types.out.find("Slider\n  interactable: true or false\n"), std::string::npos) << types.out;
  EXPECT_NE(types.out.find("  minValue: number\n"), std::string::npos);
  EXPECT_NE(types.out.find("SceneLoader\n"), std::string::npos);
  EXPECT_NE(types.out.find("  SwitchToScene(text)\n"), std::string::npos);
  const Result version = Hemline("--version");
  // Only the start is compared, so a new version number does not break the test.
  EXPECT_EQ(version.out.rfind("hemline ", 0), 0u);
  // A scene given as a number is looked up by its place in the build list, so this test depends on
  // Sample staying at index 3.
  const Result byIndex = Hemline("--headless --frames 3 --scene 3 --prefs " + P("p.sqlite"));
  EXPECT_EQ(byIndex.code, 0) << byIndex.out;
  // Without --report the report is part of the output, and is read from there.
  EXPECT_EQ(Report::FromOutput(byIndex.out).Text("/active_scene"), "Sample") << byIndex.out;
}

TEST_F(HeadlessTest, ACorruptPreferencesFileIsMovedAsideAndTheRunGoesOn) {
  // Plain text where a database is expected, so the file exists and can be read but cannot be
  // opened as preferences.
  Write("prefs.sqlite", "garbage garbage garbage garbage garbage garbage garbage garbage garbage garbage");
  const Result r = Hemline("--headless --scene Sample --frames 3 --prefs " + P("prefs.sqlite"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("moved aside"), std::string::npos);
  // The run goes on and exits with 0, but the loss is not silent: it counts as the one error in
  // the log.
  EXPECT_EQ(Report::FromOutput(r.out).Int("/log/error"), 1) << r.out;
}

}  // namespace
