// The desktop stand-in for rewarded ads: watched to the end completes, skipped does not.
#include <gtest/gtest.h>

#include "platform/ads/ads.h"
#include "platform/data/data.h"
#include "platform/input/input.h"
#include "tests/support/support.h"

using namespace engine;
using test_support::BuildScene;
using test_support::StepFrames;

namespace {

// `calls` separates a callback that never came from one that came with false.
struct Outcome {
  int calls = 0;
  bool completed = false;
  std::string advertiser;
};

TEST(AdsTest, WatchingToTheEndCompletesAndSkippingDoesNot) {
  Engine e;
  Ads::SetCardSeconds(2);
  Outcome o;
  Ads::ShowRewardedVideo([&](bool c, std::string a) {
    ++o.calls;
    o.completed = c;
    o.advertiser = a;
  });
  EXPECT_TRUE(Ads::IsShowing());
  Outcome refused;
  // A request made while a card is up is answered with false before the call returns, and the
  // running card still finishes for its own caller.
  Ads::ShowRewardedVideo([&](bool c, std::string) { refused.completed = c, ++refused.calls; });
  EXPECT_EQ(refused.calls, 1);
  EXPECT_FALSE(refused.completed);
  StepFrames(e, 60);  // 1 s: still showing
  EXPECT_EQ(o.calls, 0);
  // Frame 121 goes just beyond the card's 2 s, so rounding in the summed frame times cannot decide
  // the result.
  StepFrames(e, 61);
  EXPECT_EQ(o.calls, 1);
  EXPECT_TRUE(o.completed);
  EXPECT_EQ(o.advertiser, "Desktop");

  Outcome skipped;
  Ads::ShowRewardedVideo([&](bool c, std::string) { skipped.completed = c, ++skipped.calls; });
  e.Frame(0.1);
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::KeyDown, vec2(0), "Escape"});
  e.Frame(0.1);
  EXPECT_EQ(skipped.calls, 1);
  EXPECT_FALSE(skipped.completed);
  // 200 frames of 0.02 s make 4 s, twice the card's length, so a second callback at its natural
  // end would show up here.
  StepFrames(e, 200, 0.02);
  EXPECT_EQ(skipped.calls, 1);  // once only
}

class Receiver : public Component {
  REFLECT_TYPE(Receiver) {
    b.Method(REFLECT(Reward));
    b.Method(REFLECT(Closed));
  }

 public:
  int rewards = 0;
  std::vector<bool> closed;
  void Reward() { ++rewards; }
  // Bound as "dynamic" in the data below, so the argument is the ad's outcome.
  void Closed(bool c) { closed.push_back(c); }
};

TEST(AdsTest, ARequestInDataRoutesTheOutcomeToBoundMethods) {
  Engine e;
  RegisterAdsTypes();
  Types::Register<Receiver>();
  auto roots = BuildScene(e, R"({"objects": [
    {"name": "Revive", "components": [{"type": "RewardedAdRequest", "fields": {
      "onClosed": [{"target": "Shop", "component": "Receiver", "method": "Closed", "dynamic": true}],
      "onRewarded": [{"target": "Shop", "component": "Receiver", "method": "Reward"}]}}]},
    {"name": "Shop", "components": [{"type": "Receiver"}]}]})",
                          "ads.json");
  auto* request = roots[0]->GetComponent<RewardedAdRequest>();
  auto* shop = roots[1]->GetComponent<Receiver>();
  Ads::SetCardSeconds(0.5f);
  request->Show();
  // About 0.67 s, enough for the 0.5 s card to run out and report true.
  StepFrames(e, 40);
  request->Show();
  Ads::Skip();
  // The skipped card adds false but no reward, and it reports within Skip itself, since no frame
  // runs in between.
  EXPECT_EQ(shop->closed, (std::vector<bool>{true, false}));
  EXPECT_EQ(shop->rewards, 1);
}

}  // namespace
