// The coins of a win: the reward of the segments left counted up, the nine fly-up coins
// of which only the first pays, the coin counter's count-up and its one write of "Coin",
// and the coin pool's flights.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/train/cloth_train.h"
#include "game/ui/rewards.h"
#include "platform/haptics/haptics.h"
#include "tests/game/ui/ui_fixture.h"

using namespace engine;
using namespace game;

namespace {

// Runs the whole way of the coins in a scene with an audio object, a counter, a hidden win panel
// and, where asked for, a train. Load must come before a test looks anything up, since it replaces
// the scene.
class RewardTest : public ui_test::UiTest {
 protected:
  // Only registers the scene. Its text is put together when the scene is loaded, so it follows the
  // value segments has at that moment.
  RewardTest() {
    std::string error;
    EXPECT_TRUE(buildList.Load("build.json", error)) << error;  // the segment's layers
    engine.RegisterScene("Reward", [this](Engine& e) { test_support::BuildScene(e, SceneText()); });
  }

  // The train's block is written as list entries with a comma at the end, so it can be left out
  // whole when there are no segments. The win panel starts inactive, which holds the reward
  // counter back until a test shows the panel.
  std::string SceneText() const {
    std::string train;
    if (segments > 0)
      train = R"({"name": "Holder", "transform": {"position": [0, 0.05, 0]}},
        {"name": "Train", "components": [{"type": "ClothController", "fields": {
           "segmentTemplate": "Prefabs/Train/Segment", "_selfMaterial": "Materials/Train", "_clothStichers": ["Train/Head"]}}],
         "children": [{"prefab": "Prefabs/Train/Segment", "name": "Head", "active": true,
                       "transform": {"position": [0, 0.05, 0.6], "rotation": [90, 0, 0]},
                       "components": [{"type": "ParticleAttachment", "fields": {
                         "actor": "Train/Head", "particleGroup": 0, "target": "Holder"}}]}]},)";
    return R"({"objects": [
      {"name": "Audio", "components": [{"type": "AudioCoreInit"}]},
      {"name": "Vibration", "components": [{"type": "VibrationManager"}]},)" +
           train + R"(
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Counter", "components": [
           {"type": "RectTransform", "fields": {"anchorMin": [1, 1], "anchorMax": [1, 1], "anchoredPosition": [-150, -100]}},
           {"type": "UIScoreController", "fields": {"field": "Canvas/Counter/Amount"}}],
         "children": [{"name": "Amount", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
        {"name": "Win", "active": false, "components": [{"type": "RectTransform"}], "children": [
          {"name": "Reward", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "?"}},
             {"type": "UIRewardController", "fields": {"field": "Canvas/Win/Reward", "flyCoin": "Prefabs/UI/FlyCoin",
                                                       "startpos": "Canvas/Win/Start"}}]},
          {"name": "Start", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [-120, -200]}}]}]}]}]})";
  }

  // A fresh scene with a train of `count` segments (none at all for 0).
  void Load(int count) {
    // Must be set before the load, because the scene's text reads it.
    segments = count;
    ASSERT_TRUE(engine.LoadSceneNow("Reward"));
    // The scene already brings the head as the first segment, so just the rest are added: 6 more
    // for a count of 7. The short run lets them join.
    if (count > 1) {
      ClothController::instance->AddSegments(count - 1);
      Seconds(0.2);
    }
    // With no train there is no controller, and that counts as 0. A failing ASSERT in this helper
    // leaves Load alone; the calling test carries on.
    ASSERT_EQ(ClothController::instance ? ClothController::instance->segmentsCount() : 0, count);
  }

  // Takes in coins that are switched off as well, so the size is the number made so far in this
  // scene, not the number in the air.
  std::vector<GameObject*> FlyCoins() const {
    std::vector<GameObject*> out;
    for (const auto& o : engine.objects())
      if (o->alive() && o->GetComponent<FlyScoreController>()) out.push_back(o.get());
    return out;
  }
  std::string Text(std::string_view name) const { return Get<UIText>(name)->text; }
  // Counts over the requests kept since the last ClearRequests, so a test has to clear them before
  // the part it measures.
  static int SuccessHaptics() {
    const auto& all = Haptics::Requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const HapticRequest& r) {
      return r.kind == HapticRequest::Kind::Haptic && r.type == HapticTypes::Success;
    }));
  }

  BuildScenes buildList;
  // How many segments the next load gives the train; 0 leaves the train out.
  int segments = 0;
};

// Shows the win panel and follows the money: the segments are counted up, nine coins fly, the
// first hands over the sum and the counter stores it.
TEST_F(RewardTest, FiftyCoinsASegmentCountedUpThenCarriedByTheFirstOfNineFlyUps) {
  // The reward is 50 for each segment and is added to what was stored: 120 + 50 = 170 for one
  // segment, 7 * 50 = 350 on an empty store. An empty coinAfter means that the "Coin" key must not
  // exist, which is not the same as holding 0.
  struct Case {
    int segments;
    std::optional<int> stored;  // "Coin" before the level
    double disableRewardAt;     // seconds after the panel shows; never when negative
    int reward;
    std::optional<int> coinAfter;
  } cases[] = {
      {0, std::nullopt, -1, 0, std::nullopt},  // nothing paid, so nothing written
      {1, 120, -1, 50, 170},
      {7, std::nullopt, -1, 350, 350},
      {7, 40, 1.0, 0, 40},  // the reward counter goes before its count-up ends: no coins
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.segments) + " segments");
    engine.prefs().DeleteAll();
    if (k.stored) engine.prefs().SetInt("Coin", *k.stored);
    Load(k.segments);
    // Before any payment the counter shows the stored sum, or 0 without one.
    EXPECT_EQ(Text("Amount"), std::to_string(k.stored.value_or(0)));
    std::vector<int> paid;
    // The listener holds references to locals of this round, so it has to be removed at the end of
    // the round, before they go.
    FlyScoreController::OnChangeScore.Subscribe(this, [&](int coins) {
      paid.push_back(coins);
      // The payer has come to the counter's x (its y finishes a frame later).
      for (GameObject* coin : FlyCoins())
        if (coin->activeSelf() && coin->GetComponent<FlyScoreController>()->score == coins) {
          EXPECT_NEAR(coin->transform().position().x, UIScoreController::GetPosition().x, 1e-3);
        }
    });
    // The list of requests is shared by the rounds, so without this the nine of an earlier case
    // would be counted again.
    Haptics::ClearRequests();
    LogCapture log;

    Object("Win")->SetActive(true);
    Seconds(0.4);
    EXPECT_EQ(Text("Reward"), "?");  // the count-up waits half a second
    if (k.disableRewardAt >= 0) {
      // 0.4 s have already passed since the panel was shown, so only the remainder is stepped,
      // here 0.6 s.
      Seconds(k.disableRewardAt - 0.4);
      Get<UIRewardController>("Reward")->SetEnabled(false);
      // Long enough for the coins to have appeared if the disabled counter still sent them.
      Seconds(4);
      EXPECT_TRUE(FlyCoins().empty());
    } else {
      // The first coin starts at the start point.
      for (int frame = 0; frame < 300 && FlyCoins().empty(); ++frame) Seconds(1.0 / 60);
      // The loop above goes frame by frame and stops at the first coin, before a second one exists
      // and before the first has moved away. Its limit of 300 frames, five seconds, keeps a
      // missing coin from hanging the test.
      ASSERT_EQ(FlyCoins().size(), 1u);
      const vec3 start = Object("Start")->transform().position();
      EXPECT_NEAR(glm::distance(FlyCoins()[0]->transform().position(), start), 0, 1e-3);
      // Covers the departure and flight of the nine coins and then the counter's own count-up.
      Seconds(4);
      EXPECT_EQ(Text("Reward"), std::to_string(k.reward));
      const std::vector<GameObject*> coins = FlyCoins();
      EXPECT_EQ(coins.size(), 9u);
      for (const GameObject* coin : coins) EXPECT_FALSE(coin->activeSelf());  // put away, not destroyed
      EXPECT_EQ(SuccessHaptics(), 9);  // every coin, payer or not
    }
    // A reward of 0 raises no event at all, though the nine coins fly in that case too.
    EXPECT_EQ(paid, k.reward > 0 ? std::vector<int>{k.reward} : std::vector<int>{});
    EXPECT_EQ(test_support::LinesWith(log, "####"), k.reward > 0 ? 1 : 0);  // one write of "Coin"
    EXPECT_EQ(Text("Amount"), std::to_string(k.coinAfter.value_or(0)));
    EXPECT_EQ(engine.prefs().HasKey("Coin"), k.coinAfter.has_value());
    if (k.coinAfter) {
      EXPECT_EQ(engine.prefs().GetInt("Coin"), *k.coinAfter);
    }
    // The write reaches the file without waiting for a later save, so nothing is left pending.
    if (k.reward > 0) {
      EXPECT_FALSE(engine.prefs().dirty());  // saved at once
    }
    FlyScoreController::OnChangeScore.UnsubscribeKey(this);
  }
}

// Leaves the coins out and raises their arrival event directly, so that the timing of the payments
// can be chosen.
TEST_F(RewardTest, TheCounterCountsArrivalsUpAndSavesItsTotal) {
  struct Arrival {
    double at;
    int coins;
  };
  // A second arrival after 0.5 s falls into the running count-up and ends in one write of 150.
  // After 2 s the first count-up is done, so 100 is written first and 150 after it.
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    double disableAt;  // never when negative
    std::optional<int> shownAfter;  // unchecked when cut short
    std::optional<int> stored;
    int writes;
  } cases[] = {
      {"one arrival", {{0, 100}}, -1, 100, 100, 1},
      // A count-up still running takes the later coins in: none are counted over.
      {"two arrivals a half second apart", {{0, 100}, {0.5, 50}}, -1, 150, 150, 1},
      {"two arrivals two seconds apart", {{0, 100}, {2, 50}}, -1, 150, 150, 2},
      {"disabled during its count-up", {{0, 100}}, 0.5, std::nullopt, std::nullopt, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    engine.prefs().DeleteAll();
    // No train is needed, and the load gives each case a new counter that starts from the emptied
    // store.
    Load(0);
    LogCapture log;
    double now = 0;
    for (const Arrival& a : k.arrivals) {
      // The arrivals must be listed in order of time, since just the gap to the one before is
      // stepped.
      Seconds(a.at - now);
      now = a.at;
      FlyScoreController::OnChangeScore.Raise(a.coins);
    }
    if (k.disableAt >= 0) {
      Seconds(k.disableAt - now);
      // The total is written at the end of the count-up, so cutting it short stores nothing. The
      // number on show then depends on the frame it stopped at and is not checked.
      Get<UIScoreController>("Counter")->SetEnabled(false);
    }
    Seconds(2);
    if (k.shownAfter) {
      EXPECT_EQ(Text("Amount"), std::to_string(*k.shownAfter));
    }
    EXPECT_EQ(test_support::LinesWith(log, "####"), k.writes);
    EXPECT_EQ(engine.prefs().HasKey("Coin"), k.stored.has_value());
    if (k.stored) {
      EXPECT_EQ(engine.prefs().GetInt("Coin"), *k.stored);
    }
  }
}

// A coin sprite made in code.
class CoinTemplate final : public Template {
 public:
  // Returns a reference, so the name lives in a member and not in a temporary.
  const std::string& name() const override { return name_; }
  // Putting the coin under the given parent matters to the test below, which finds the coins as
  // the pool's children.
  GameObject* Build(Engine& engine, Transform* parent) const override { return engine.CreateObject(name_, parent); }

 private:
  std::string name_ = "Coin";
};

// A call sends at least one coin and at most those at rest. With 12 in the pool, asking for 20
// flies 12; asking for 5 and then 20 flies 5 and then the other 7, which makes 12.
TEST_F(RewardTest, ThePoolFliesWhatItHoldsAtRestAndTakesEachCoinBackOnArrival) {
  struct Case {
    const char* name;
    std::vector<int> calls;    // ammounts, one call after the other
    std::vector<int> flying;   // coins in flight after each call
  } cases[] = {
      {"twenty of twelve", {20}, {12}},
      {"none asked", {0}, {1}},
      {"one asked", {1}, {1}},
      {"coins in flight are not taken again", {5, 20}, {5, 12}},
  };
  const vec3 from(10, 20, 0), to(400, 800, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CoinManger* pool = nullptr;
    {
      // The pool's fields are filled in after AddComponent, so they have to be set before the
      // scope closes. The check right after it expects a queue already filled from them.
      Engine::ConstructionScope scope(engine);
      GameObject* target = engine.CreateObject("Target");
      target->transform().SetPosition(to);
      GameObject* go = engine.CreateObject("Pool");
      pool = go->AddComponent<CoinManger>();
      pool->animateCoinTemplate = std::make_shared<CoinTemplate>();
      pool->target = Ref<Transform>(&target->transform());
      pool->maxCoin = 12;
      pool->minDuration = 0.3f;
      pool->maxDuration = 0.6f;
    }
    ASSERT_EQ(pool->coinsQueue.size(), 12u);
    // Coins at rest are switched off, so the active children are the ones in flight.
    auto flying = [&] {
      int n = 0;
      for (Transform* c : pool->transform().children()) n += c->gameObject().activeSelf();
      return n;
    };
    for (std::size_t i = 0; i < k.calls.size(); ++i) {
      pool->animate(from, k.calls[i]);
      EXPECT_EQ(flying(), k.flying[i]);
      // Shorter than the least flight time of 0.3 s, so the coins of the first call are still out
      // when the second one comes.
      Seconds(0.1);
    }
    // Longer than the longest flight of 0.6 s, so every coin sent has landed.
    Seconds(1);
    EXPECT_EQ(flying(), 0);
    EXPECT_EQ(pool->coinsQueue.size(), 12u);
    const int flown = k.flying.back();  // the calls come well within a flight
    // Coins goes up by one for each coin that arrives, not by the number asked for: 12 after a
    // call for 20.
    EXPECT_EQ(pool->Coins, flown);
    int arrived = 0;
    // A landed coin is put away where it arrived, so the distance to the target tells the coins
    // that flew from those that stayed at rest.
    for (const Transform* c : pool->transform().children()) arrived += glm::distance(c->position(), to) < 1e-3f;
    EXPECT_EQ(arrived, flown);
    // The next case makes objects of the same names, and Find must then meet the new target and
    // not this one.
    engine.Destroy(&pool->gameObject());
    engine.Destroy(engine.Find("Target"));
    Seconds(0.1);
  }
}

}  // namespace
