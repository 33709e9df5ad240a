// The hair runner's level interface and its reward zones: the saved level index and the
// levels it loads, the shop, the rewarded revive through the advertising layer, the coin
// texts, single instances; the zones' values and labels, the last zone first entered by a
// hair bone, and its light and coins at the win.
#include <string>
#include <vector>

#include "game/finish/finish_multiplier.h"
#include "game/hair/hair_level.h"
#include "game/ui/level_ui_manager.h"
#include "platform/ads/ads.h"
#include "tests/game/hair/hair_runner_fixture.h"

namespace hair_test {
namespace {

// The level interface with its panels and texts, in a scene of its own.
class LevelInterfaceTest : public HairRunnerTest {
 protected:
  // Returns a single object without the enclosing list, so callers can join it to others with a
  // comma. Its fields refer to objects by path from the scene's root. The win and lose panels
  // start inactive, so a test that finds one shown knows that the interface opened it.
  static std::string Canvas() {
    return R"({"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UiManager", "fields": {
        "inGamePanel": "Canvas/InGame", "winPanel": "Canvas/Win", "loosePanel": "Canvas/Lose",
        "currentCollectedCoinText": "Canvas/InGame/Coins", "totalCollectedCoinText": "Canvas/InGame/Total",
        "currentCollectedCoinsText": "Canvas/Win/Coins", "startPos": "Canvas/Win"}}],
      "children": [
        {"name": "InGame", "children": [{"name": "Coins", "components": [{"type": "Text"}]},
                                        {"name": "Total", "components": [{"type": "Text"}]}]},
        {"name": "Win", "active": false, "children": [{"name": "Coins", "components": [{"type": "Text"}]}]},
        {"name": "Lose", "active": false, "children": [{"name": "Revive", "components": [{"type": "ReviveAdRequest"}]}]}]})";
  }
  // Places the interface in the full runner level, since the interface tests also read the game
  // manager. `more` is scene text for further objects and gets its comma here. `ui` is taken after
  // Build, which has already run the first frame.
  void BuildInterface(const std::string& more = "") {
    Build(Canvas() + (more.empty() ? "" : ", " + more));
    ui = UiManager::instance.get();
    ASSERT_TRUE(ui);
  }
  // The path starts below the canvas, as in "Win/Coins", unlike the scene's own references, which
  // include "Canvas".
  std::string Text(const char* path) const {
    return engine.Find("Canvas")->transform().Find(path)->gameObject().GetComponent<UIText>()->text;
  }
  // Reads the object's own active flag, so an inactive parent does not make it report false.
  bool Shown(const char* path) const { return engine.Find("Canvas")->transform().Find(path)->gameObject().activeSelf(); }
  UiManager* ui = nullptr;
};

// The stored index keeps counting without a limit, while the level loaded is that index modulo 30.
// A saved 29 stores 30 and loads 0; a saved 59 stores 60 and loads 0 again. With nothing stored,
// the count starts from 0, so 1 is both stored and loaded.
TEST_F(LevelInterfaceTest, NextLevelCountsTheSavedIndexOnAndLoadsItsLevelComingRoundPastThirty) {
  struct Case {
    int saved;  // -1: nothing stored
    int stored, loaded;
  } cases[] = {{-1, 1, 1}, {5, 6, 6}, {28, 29, 29}, {29, 30, 0}, {30, 31, 1}, {59, 60, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.saved);
    test_support::TempDir here;
    // Each case has its own engine and preferences folder, so the index stored by one case can't
    // reach the next. The fixture's engine gets no scene in this test, which leaves the static
    // instance to this canvas.
    Engine e;
    here.OpenPrefs(e);
    if (k.saved >= 0) e.prefs().SetInt("CurrentLevelIndex", k.saved);
    test_support::BuildScene(e, "{\"objects\": [" + Canvas() + "]}");
    e.Frame(1.0 / 60);
    int loaded = -1;
    // Thirty stand-alone scenes at build indices 0 to 29 only note which one was loaded. `i` is
    // captured by value because the callbacks run after the loop has ended.
    for (int i = 0; i < 30; ++i) e.RegisterScene("Hair" + std::to_string(i), [&loaded, i](Engine&) { loaded = i; }, i);
    UiManager::instance->nextLevel();
    EXPECT_EQ(e.prefs().GetInt("CurrentLevelIndex", -1), k.stored);
    // The new index is stored during the call, but the scene itself is loaded in the next frame,
    // so `loaded` is checked only after it.
    e.Frame(1.0 / 60);
    EXPECT_EQ(loaded, k.loaded);
  }
}

// A saved index of 31 comes round to level 1, as it does for the next level, though the interface
// keeps the unreduced 31 in `currentLevel`.
TEST_F(LevelInterfaceTest, RetryLoadsTheLevelReadBeforeTheFirstFrame) {
  for (const auto& [saved, loaded] : {std::pair{7, 7}, std::pair{31, 1}}) {
    test_support::TempDir here;
    Engine e;
    here.OpenPrefs(e);
    e.prefs().SetInt("CurrentLevelIndex", saved);
    test_support::BuildScene(e, "{\"objects\": [" + Canvas() + "]}");
    e.Frame(1.0 / 60);
    // Written after the first frame, when the interface has already read its level. A retry that
    // read the preferences again would load 12.
    e.prefs().SetInt("CurrentLevelIndex", 12);  // a later change is not what retry plays
    int index = -1;
    for (int i = 0; i < 30; ++i) e.RegisterScene("Hair" + std::to_string(i), [&index, i](Engine&) { index = i; }, i);
    UiManager::instance->retryLevel();
    e.Frame(1.0 / 60);
    EXPECT_EQ(index, loaded) << saved;
    // Loading may leave no interface behind; in that case the expected value is compared with
    // itself and the check passes.
    EXPECT_EQ(UiManager::instance ? UiManager::instance->currentLevel : saved, saved);
  }
}

TEST_F(LevelInterfaceTest, CoinTextsShowTheLevelsCoinsAndTheTotalWhichTheyNeverJoin) {
  // The total must be stored before the interface is built, because its text is filled in as the
  // interface starts.
  engine.prefs().SetInt("Total_Coin", 1250);
  BuildInterface();
  EXPECT_EQ(Text("InGame/Total"), "1250");
  ui->setCurrentCollectedCoin(7);
  EXPECT_EQ(Text("InGame/Coins"), "$7");
  ui->playerWin();
  EXPECT_TRUE(Shown("Win"));
  // The win panel shows the bare number, while the text during play puts a dollar sign before it.
  EXPECT_EQ(Text("Win/Coins"), "7");
  EXPECT_EQ(engine.prefs().GetInt("Total_Coin", 0), 1250);
  ui->startGame();
  EXPECT_FALSE(Shown("InGame"));
  EXPECT_EQ(Game().currentGameState, GameState::play);
}

TEST_F(LevelInterfaceTest, ASecondInterfaceDestroysItsOwnObject) {
  BuildInterface(R"({"name": "Other", "components": [{"type": "UiManager"}]})");
  Frames(1);
  EXPECT_EQ(engine.Find("Other"), nullptr);
  EXPECT_EQ(UiManager::instance.get(), ui);
}

TEST_F(LevelInterfaceTest, TheShopButtonLoadsTheShopAndLeavesTheWayBackToThisLevel) {
  BuildInterface();
  std::string loaded;
  engine.RegisterScene("Shop", [&loaded](Engine&) { loaded = "Shop"; });
  ui->gooShopping();
  // The fallback of -5 makes a key that was never written stand out instead of passing for an
  // ordinary build index.
  EXPECT_EQ(engine.prefs().GetInt("Current_Level", -5), SceneManager::GetActiveSceneBuildIndex());
  Frames(1);
  EXPECT_EQ(loaded, "Shop");
}

TEST_F(LevelInterfaceTest, AWatchedAdvertisementRevivesTheRunnerAndASkippedOneOnlyLogs) {
  // The revive point is (0, 1, 6) plus (0, -0.9, -2), so she should come back at (0, 0.1, 4). The
  // volume stands at z = 6, near enough to be reached within the first 30 steps.
  Build(Canvas() + R"(, {"name": "Spikes", "tag": "Fail", "transform": {"position": [0, 1, 6]},
      "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [4, 2, 1]}}],
      "children": [{"name": "Revive", "transform": {"position": [0, -0.9, -2]}}]},
    {"name": "Flow", "components": [{"type": "HairLevelFlow", "fields": {"loseDelay": 0.5}}]})");
  ui = UiManager::instance.get();
  Ads::SetCardSeconds(1.0f);
  Press();
  Steps(30);
  Release();
  // Thirty steps of 0.02 s last 0.6 s, longer than the flow's 0.5 s delay before the lose panel.
  Steps(30);
  EXPECT_EQ(Game().currentGameState, GameState::end);
  EXPECT_TRUE(Shown("Lose")) << "the lose panel follows the fail";
  auto* revive = engine.Find("Canvas")->transform().Find("Lose/Revive")->gameObject().GetComponent<ReviveAdRequest>();

  LogCapture log;
  revive->Show();
  // Skipping closes the card at once, so the result can be checked without running a frame.
  Ads::Skip();
  EXPECT_TRUE(log.Contains("Closed rewarded from: Desktop -> Completed False"));
  EXPECT_TRUE(Shown("Lose"));
  EXPECT_EQ(Game().currentGameState, GameState::end);

  revive->Show();
  // The card lasts 1 s here, so 1.1 s lets it run to its end and count as watched.
  test_support::StepSeconds(engine, 1.1);
  EXPECT_TRUE(log.Contains("Closed rewarded from: Desktop -> Completed True"));
  EXPECT_FALSE(Shown("Lose"));
  EXPECT_EQ(Game().currentGameState, GameState::play);
  EXPECT_LT(glm::length(Pos() - vec3(0, 0.1f, 4)), 0.05f) << "back at the revive point";
  // The finger was lifted before the advertisement, so running again takes a new press. From z =
  // 4, 30 steps of 0.3 reach about 13, beyond the volume's far face at 6.5.
  Press();
  Steps(30);
  EXPECT_GT(Pos().z, 8.0f) << "and runs on past the spent volume";
}

// ------------------------------------------------------------------ reward zones

class RewardZonesTest : public HairTest {
 protected:
  // A holder with four zones 2 apart along z (a plain object among them when asked), and the interface.
  void BuildZones(bool plainChild = true) {
    std::string zones;
    // Zone i is centred at z = 2i and is 2 deep, so the zones meet edge to edge: zone 1 covers 1
    // to 3. The order of children matters: the label is first, and B and C hold places 1 and 2 so
    // that the floor is child 3, where the tests look for its material.
    for (int i = 0; i < 4; ++i) {
      // The plain object goes in before Zone2, taking child index 2 and moving the last two zones
      // to indices 3 and 4.
      if (i == 2 && plainChild) zones += R"({"name": "Gap"}, )";
      zones += R"({"name": "Zone)" + std::to_string(i) + R"(", "transform": {"position": [0, 0, )" + std::to_string(2 * i) +
               R"(]}, "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [4, 1, 2]}},
          {"type": "FinishMultiplierController", "fields": {"glossyMaterial": "Materials/GemGold"}}],
         "children": [{"name": "Label", "components": [{"type": "TextLabel3D"}]}, {"name": "B"}, {"name": "C"},
                      {"name": "Floor", "components": [{"type": "MeshRenderer", "fields": {"mesh": "builtin:box", "materials": ["Materials/Track"]}}]}]})";
      if (i < 3) zones += ", ";
    }
    test_support::BuildScene(engine, R"({"objects": [
      {"name": "Canvas", "components": [{"type": "UiManager", "fields": {"currentCollectedCoinText": "Canvas/Coins"}}],
       "children": [{"name": "Coins", "components": [{"type": "Text"}]}]},
      {"name": "Zones", "components": [{"type": "FinishMultiplierHolderController"}], "children": [)" + zones + "]}]}");
    holder = FinishMultiplierHolderController::instance.get();
    for (int i = 0; i < 4; ++i)
      zone.push_back(engine.Find("Zone" + std::to_string(i))->GetComponent<FinishMultiplierController>());
    // One physics step lets the zones run their start, which hides their labels, before a test
    // looks at them.
    Frames(1, 0.02);
  }
  // A hair bone: a small collider tagged "HairBone" that moves.
  Transform* Bone(const char* name) {
    // The bone waits at z = -5, clear of the first zone's near edge at -1, so that creating it
    // enters nothing.
    GameObject* bone = engine.CreateObject(name);
    bone->SetTag("HairBone");
    bone->transform().SetPosition(vec3(0, 0, -5));
    bone->AddComponent<SphereCollider>()->radius = 0.1f;
    return &bone->transform();
  }
  // Sets the place and runs exactly one physics step, so the zones notice the bone where it now
  // stands and not anywhere it skipped on the way.
  void MoveTo(Transform* bone, float z) {
    bone->SetPosition(vec3(0, 0, z));
    Frames(1, 0.02);
  }
  FinishMultiplierHolderController* holder = nullptr;
  std::vector<FinishMultiplierController*> zone;
};

// `values` has one entry per zone, in zone order; the plain child has none, although it uses up a
// number.
struct ShowStageCase {
  const char* name;
  bool plainChild;
  int values[4];
};

class ShowStageTest : public RewardZonesTest, public ::testing::WithParamInterface<ShowStageCase> {};

// A zone's value is ten times its child index under the holder. With the plain object at index 2,
// Zone2 is at index 3 and shows $30, and Zone3 is at index 4 and shows $40.
TEST_P(ShowStageTest, NumbersEveryChildAndLabelsTheZonesInDollars) {
  const ShowStageCase& k = GetParam();
  BuildZones(k.plainChild);
  for (FinishMultiplierController* z : zone) EXPECT_FALSE(z->firstChild->gameObject().activeSelf()) << "labels hide";
  holder->setUpFinishShowStage();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(zone[i]->rewardTextValue, k.values[i]);
    EXPECT_TRUE(zone[i]->firstChild->gameObject().activeSelf());
    EXPECT_EQ(zone[i]->rewardText->text, "$" + std::to_string(k.values[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(Hair, ShowStageTest,
                         ::testing::Values(ShowStageCase{"FourZones", false, {0, 10, 20, 30}},
                                           // a plain child in third place is counted and skipped
                                           ShowStageCase{"APlainChildAmongThem", true, {0, 10, 30, 40}}),
                         [](const ::testing::TestParamInfo<ShowStageCase>& p) { return std::string(p.param.name); });

TEST_F(RewardZonesTest, AZoneIsRememberedOnlyTheFirstTimeABoneEntersItAndOnceAStep) {
  BuildZones();
  LogCapture log;
  Transform* bone = Bone("Bone");
  Transform* second = Bone("Second");
  holder->setNewMat();  // nothing entered yet: nothing to light
  EXPECT_EQ(UiManager::instance->currentCollectedCoins, 0);
  MoveTo(bone, 0);
  EXPECT_EQ(holder->finisMultiplierController.get(), zone[0]);
  MoveTo(bone, 2);
  MoveTo(bone, 4);
  EXPECT_EQ(holder->finisMultiplierController.get(), zone[2]);
  // Zone 1 was passed on the way out, so entering it again must not replace the further zone 2.
  MoveTo(bone, 2);  // zone 1 again
  EXPECT_EQ(holder->finisMultiplierController.get(), zone[2]);
  // Moved without a step of its own, so both bones arrive in zone 3 within the single step that
  // follows.
  second->SetPosition(vec3(0, 0, 6));
  MoveTo(bone, 6);  // two bones into zone 3 in one step
  EXPECT_EQ(holder->finisMultiplierController.get(), zone[3]);
  // One line for each of the four zones: neither the return to zone 1 nor the second bone in zone
  // 3 adds another.
  EXPECT_EQ(log.Count("Yooooo Bone Detetcted"), 4);
  // An untagged collider is not hair.
  Transform* stray = Bone("Stray");
  stray->gameObject().SetTag("Untagged");
  // Zone 0 was passed earlier, so its flag is cleared first; otherwise the check could not tell
  // whether the stray collider had set it.
  zone[0]->passed = false;
  MoveTo(stray, 0);
  EXPECT_FALSE(zone[0]->passed);
}

TEST_F(RewardZonesTest, TheRememberedZoneLightsUpAndPaysItsValueAsTheLevelsCoins) {
  BuildZones();
  // The values are given out here, so this must come before setNewMat, which pays the remembered
  // zone's value.
  holder->setUpFinishShowStage();
  MoveTo(Bone("Bone"), 4);  // zone 2, the fourth child: the plain object sits before it
  holder->setNewMat();
  EXPECT_EQ(UiManager::instance->currentCollectedCoins, 30);
  EXPECT_EQ(engine.Find("Canvas")->transform().Find("Coins")->gameObject().GetComponent<UIText>()->text, "$30");
  auto* lit = zone[2]->transform().GetChild(3)->gameObject().GetComponent<MeshRenderer>();
  EXPECT_EQ(lit->material(), zone[2]->glossyMaterial);
  // The zone before it keeps its own floor material, as only the remembered zone is lit.
  EXPECT_NE(zone[1]->transform().GetChild(3)->gameObject().GetComponent<MeshRenderer>()->material(),
            zone[1]->glossyMaterial);
}

TEST_F(RewardZonesTest, ASecondHolderDestroysItsOwnObject) {
  BuildZones();
  // The second holder comes in a scene built onto the running one, when the first is already the
  // instance, so the newcomer has to be the one that goes.
  test_support::BuildScene(engine, R"({"objects": [{"name": "Another", "components": [{"type": "FinishMultiplierHolderController"}]}]})");
  Frames(1);
  EXPECT_EQ(engine.Find("Another"), nullptr);
  EXPECT_EQ(FinishMultiplierHolderController::instance.get(), holder);
}

}  // namespace
}  // namespace hair_test
