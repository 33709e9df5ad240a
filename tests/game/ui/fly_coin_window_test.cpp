// The fly-up coins drawn by the real renderer: over the canvas on their way from the start
// point to the coin counter, and gone once they have landed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/app/app.h"
#include "platform/render/render.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using test_support::LinesWith;

struct GoldPixels {
  int count = 0;
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

GoldPixels Gold(const engine::Image& shot) {
  GoldPixels g;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const engine::Color c = shot.Pixel(x, y);
      if (c.r > 0.8f && c.g > 0.6f && c.b < 0.5f) {
        ++g.count;
        g.minX = std::min(g.minX, x), g.maxX = std::max(g.maxX, x);
        g.minY = std::min(g.minY, y), g.maxY = std::max(g.maxY, y);
      }
    }
  return g;
}

TEST(FlyCoinWindowTest, TheCoinsAreSeenOnTheirWayToTheCounterAndNotOnceTheyLand) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: the test command runs these under Xvfb";
  const test_support::TempDir dir;
  // On black: the start point 100 pixels from the bottom-left corner, the counter 100 from the
  // top-right one. With no train the reward is nothing, but the nine coins still fly.
  dir.Write("assets/build.json", R"({"start": "Coins", "scenes": ["Scenes/Coins.json"]})");
  dir.Write("assets/Prefabs/UI/FlyCoin.json",
            test_support::ReadText(std::filesystem::path(HEMLINE_ASSETS_DIR) / "Prefabs/UI/FlyCoin.json"));
  dir.Write("assets/Scenes/Coins.json", R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": "#000000"}}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Counter", "components": [
         {"type": "RectTransform", "fields": {"anchorMin": [1, 1], "anchorMax": [1, 1], "anchoredPosition": [-200, -200]}},
         {"type": "UIScoreController"}]},
      {"name": "Win", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}],
       "children": [
         {"name": "Reward", "components": [{"type": "RectTransform"}, {"type": "Text"},
            {"type": "UIRewardController", "fields": {"field": "Canvas/Win/Reward", "flyCoin": "Prefabs/UI/FlyCoin", "startpos": "Canvas/Win/Start"}}]},
         {"name": "Start", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [200, 200]}}]}]}]}]})");
  // The count-up ends at 1.5 s; the coins leave 0.1 s apart and fly half a second each.
  const std::string flying = (dir / "flying.png").string(), landed = (dir / "landed.png").string();
  std::vector<std::string> args = {"hemline", "--headless", "--assets", (dir / "assets").string(), "--prefs",
                                   dir.prefsFile().string(), "--seconds", "3.4", "--capture", "2.0:" + flying,
                                   "--capture", "3.3:" + landed};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  engine::GameHooks hooks = game::Hooks();
  engine::LogCapture log;
  ASSERT_EQ(engine::RunMain(static_cast<int>(argv.size()), argv.data(), hooks), 0);
  if (LinesWith(log, "no capture is taken")) GTEST_SKIP() << "no GL context for the headless capture";

  engine::Image shot;
  std::string error;
  ASSERT_TRUE(engine::Image::LoadPng(flying, shot, &error)) << error;
  const GoldPixels inFlight = Gold(shot);
  EXPECT_GT(inFlight.count, 3 * 1500);  // several coins of about 52 pixels across
  // All of them between the start point and the counter: one just away from the start,
  // one nearly there.
  EXPECT_GE(inFlight.minX, 100 - 30);
  EXPECT_GE(inFlight.minY, 100 - 30);
  EXPECT_LE(inFlight.minX, 100 + 40);
  EXPECT_LE(inFlight.minY, 100 + 40);
  EXPECT_LE(inFlight.maxX, 440 + 30);
  EXPECT_LE(inFlight.maxY, 860 + 30);
  EXPECT_GE(inFlight.maxY, 600);
  ASSERT_TRUE(engine::Image::LoadPng(landed, shot, &error)) << error;
  EXPECT_EQ(Gold(shot).count, 0);
}

}  // namespace
