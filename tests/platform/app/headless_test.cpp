// The hemline executable, run headless as a player's machine or CI would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace fs = std::filesystem;
using test_support::ReadText;
using test_support::Report;

namespace {

struct Result {
  int code;
  std::string out;  // stdout and stderr
};

Result Hemline(const std::string& args) {
  const std::string cmd = std::string(HEMLINE_EXE) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  Result r{-1, ""};
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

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
  EXPECT_EQ(report.Int("/frames"), 120) << report;
  EXPECT_EQ(report.Number("/simulated_seconds"), 2.0) << report;
  EXPECT_EQ(report.Text("/active_scene"), "Sample") << report;
  EXPECT_EQ(report.Int("/log/info"), 1) << report;
  EXPECT_EQ(report.Int("/log/error"), 0) << report;
  EXPECT_TRUE(fs::exists(dir / "prefs.sqlite"));
}

TEST_F(HeadlessTest, ScriptedTapsReachTheGameAndItsPreferences) {
  Write("taps.txt", "0.10 down 100 100\n0.20 up\n0.30 down 120 100\n0.40 up\n0.50 key W\n");
  const Result r = Hemline("--headless --scene Sample --frames 60 --input " + P("taps.txt") + " --prefs " + P("prefs.sqlite") +
                       " --log " + P("log.txt") + " --report " + P("report.json"));
  ASSERT_EQ(r.code, 0) << r.out;
  const Report report = Report::FromFile(dir / "report.json");
  EXPECT_EQ(report.Keys("/prefs"), std::vector<std::string>{"SampleTaps"}) << report;
  EXPECT_EQ(report.Int("/prefs/SampleTaps"), 2) << report;
  const std::string log = ReadText(dir / "log.txt");
  // Each line: frame, level, text.
  EXPECT_NE(log.find(" info Tap 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" info Taps: 2\n"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("1 info Sample scene ready", 0), 0u) << log;
  // The taps were saved: a second run starts from them.
  const Result again = Hemline("--headless --scene Sample --frames 2 --prefs " + P("prefs.sqlite") + " --log " + P("log2.txt"));
  EXPECT_NE(ReadText(dir / "log2.txt").find("taps so far: 2"), std::string::npos);
}

TEST_F(HeadlessTest, ARecordedRunReplaysExactly) {
  Write("in.txt", "0.05 down 10 10\n0.35 up\n0.9 down 20 20\n0.95 up\n");
  ASSERT_EQ(Hemline("--headless --scene Sample --seconds 1.5 --seed 7 --input " + P("in.txt") + " --record " + P("rec.txt") +
                " --prefs " + P("a.sqlite") + " --report " + P("a.json") + " --log " + P("a.log"))
                .code,
            0);
  const std::string rec = ReadText(dir / "rec.txt");
  EXPECT_EQ(rec.rfind("# hemline-record scene=Sample seed=7 fixed-step=0.02 screen=540x960\n", 0), 0u) << rec;
  ASSERT_EQ(Hemline("--headless --seconds 1.5 --replay " + P("rec.txt") + " --prefs " + P("b.sqlite") + " --report " +
                P("b.json") + " --log " + P("b.log"))
                .code,
            0);
  EXPECT_EQ(ReadText(dir / "a.json"), ReadText(dir / "b.json"));
  EXPECT_EQ(ReadText(dir / "a.log"), ReadText(dir / "b.log"));
  EXPECT_EQ(Report::FromFile(dir / "b.json").Int("/prefs/SampleTaps"), 2);
}

TEST_F(HeadlessTest, BadFlagsAndBadFilesGetClearMessages) {
  struct Case {
    std::string args;
    int code;
    std::string words;
  };
  Write("bad.txt", "0 down 1\n");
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
  };
  for (const Case& c : cases) {
    const Result r = Hemline("--prefs " + P("p.sqlite") + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.words), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST_F(HeadlessTest, TheStartUpSceneShowsTheLogoThenTheFirstScene) {
  auto run = [&](const std::string& seconds, const std::string& name) {
    return Hemline("--headless --seconds " + seconds + " --prefs " + P("p.sqlite") + " --log " + P(name + ".log") +
                   " --report " + P(name + ".json"));
  };
  ASSERT_EQ(run("0.3", "early").code, 0);
  const Report early = Report::FromFile(dir / "early.json");
  const std::string earlyScene = early.Text("/active_scene").value_or("");
  EXPECT_TRUE(earlyScene == "Startup" || earlyScene == "Logo") << early;
  ASSERT_EQ(run("3", "late").code, 0);
  const Report late = Report::FromFile(dir / "late.json");
  EXPECT_EQ(late.Text("/active_scene"), "Game") << late;
  const std::string log = ReadText(dir / "late.log");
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
  ASSERT_EQ(r.code, 0) << r.out;
  if (r.out.find("no capture is taken") != std::string::npos) GTEST_SKIP() << "no GL context here: " << r.out;
  EXPECT_NE(r.out.find("Screen capture saved: " + P("shot.png") + " (540x960)"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir / "shot.png"));
}

TEST_F(HeadlessTest, HelpVersionAndSceneByIndex) {
  const Result help = Hemline("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--replay FILE"), std::string::npos);
  const Result types = Hemline("--list-types");
  EXPECT_EQ(types.code, 0);
  EXPECT_NE(types.out.find("Slider\n  interactable: true or false\n"), std::string::npos) << types.out;
  EXPECT_NE(types.out.find("  minValue: number\n"), std::string::npos);
  EXPECT_NE(types.out.find("SceneLoader\n"), std::string::npos);
  EXPECT_NE(types.out.find("  SwitchToScene(text)\n"), std::string::npos);
  const Result version = Hemline("--version");
  EXPECT_EQ(version.out.rfind("hemline ", 0), 0u);
  const Result byIndex = Hemline("--headless --frames 3 --scene 3 --prefs " + P("p.sqlite"));
  EXPECT_EQ(byIndex.code, 0) << byIndex.out;
  EXPECT_EQ(Report::FromOutput(byIndex.out).Text("/active_scene"), "Sample") << byIndex.out;
}

TEST_F(HeadlessTest, ACorruptPreferencesFileIsMovedAsideAndTheRunGoesOn) {
  Write("prefs.sqlite", "garbage garbage garbage garbage garbage garbage garbage garbage garbage garbage");
  const Result r = Hemline("--headless --scene Sample --frames 3 --prefs " + P("prefs.sqlite"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("moved aside"), std::string::npos);
  EXPECT_EQ(Report::FromOutput(r.out).Int("/log/error"), 1) << r.out;
}

}  // namespace
