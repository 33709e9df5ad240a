// The character shop on its real scene, played headless through its buttons: a fresh
// install, unlocking at and below the price, all unlocked, choosing items and Ruzu, the
// rewarded advertisement, the way in and back, and the chosen girl running in the Game scene.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "game/character/character.h"
#include "game/game.h"
#include "game/shop/shop.h"
#include "platform/ads/ads.h"
#include "platform/app/app.h"
#include "platform/data/data.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using namespace engine;
using game::SelectedItemManager;
using game::ShopManager;
using test_support::Report;

// The shop's items in the order of the scene, after Ruzu.
const std::vector<std::string> kItems = {"Mila", "Amara", "Rosa", "Yuna", "Zoe", "Lena"};
constexpr const char* kItemCards = "Canvas/CharacterList/Items";
constexpr const char* kModels = "Showcase/Items";

using Stored = std::map<std::string, Preferences::Value>;

// One headless run of the game from a scene, its preferences in a real file written beforehand.
class GameRun {
 public:
  // The preferences are written and closed in an inner scope, so the session that opens the same
  // path later reads a finished file. A stored value that is neither an int nor a string is
  // skipped without a failure, so a case that needs another type must add its own branch here.
  explicit GameRun(const std::string& scene, const Stored& stored = {}) {
    {
      Preferences prefs;
      EXPECT_TRUE(prefs.Open(dir_.prefsFile()));
      for (const auto& [key, value] : stored) {
        if (const int* i = std::get_if<int>(&value)) prefs.SetInt(key, *i);
        if (const std::string* s = std::get_if<std::string>(&value)) prefs.SetString(key, *s);
      }
      prefs.Close();
    }
    options_.headless = true;
    options_.scene = scene;
    options_.prefsPath = dir_.prefsFile().string();
    hooks_ = game::Hooks();
    session_ = std::make_unique<Session>(options_, hooks_, std::make_unique<SimulatedClock>());
    EXPECT_TRUE(session_->Start());
    Frames(2);  // the first Start calls, then a laid-out canvas
  }

  Engine& engine() { return session_->engine(); }
  Preferences& prefs() { return engine().prefs(); }
  const std::string& scene() { return engine().activeScene().name; }
  void Frames(int n) { test_support::StepFrames(engine(), n); }
  void Seconds(double s) { test_support::StepSeconds(engine(), s); }
  Report Reported() { return Report::FromText(session_->Report()); }

  // An object of the open scene by its path from a root, inactive ones too.
  GameObject* Object(const std::string& path) {
    // With no slash, substr takes the whole path as the root's name and the root itself is the
    // answer. Otherwise the rest goes to Find. A root of the right name that lacks the child
    // doesn't end the search, since another root may share its name.
    const std::size_t slash = path.find('/');
    const std::string rootName = path.substr(0, slash);
    for (GameObject* root : engine().RootObjects()) {
      if (root->name() != rootName) continue;
      if (slash == std::string::npos) return root;
      if (Transform* t = root->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    ADD_FAILURE() << "no object " << path << " in " << scene();
    return nullptr;
  }
  // Asks for the state in the hierarchy, so an object under a hidden parent counts as not shown. A
  // wrong path gives false as well, but Object has then already failed the test.
  bool Shown(const std::string& path) {
    GameObject* o = Object(path);
    return o && o->activeInHierarchy();
  }
  // The items whose lock overlay shows, and the showcase models that show.
  std::set<std::string> Locked() {
    std::set<std::string> names;
    for (const std::string& item : kItems)
      if (Shown(std::string(kItemCards) + "/" + item + "/Lock")) names.insert(item);
    return names;
  }
  // The result is in a fixed order, Ruzu and then the order of kItems, whatever order the models
  // were shown in. Expected lists have to be written that way, as {"Ruzu", "Zoe"} is.
  std::vector<std::string> ModelsShown() {
    std::vector<std::string> names;
    if (Shown("Showcase/Ruzu")) names.push_back("Ruzu");
    for (const std::string& item : kItems)
      if (Shown(std::string(kModels) + "/" + item)) names.push_back(item);
    return names;
  }
  std::string CoinText() {
    GameObject* o = Object("Canvas/Coins/Total");
    return o ? o->GetComponent<UIText>()->text : "";
  }

  // A press and a release on the middle of a UI element, a frame each, as a finger would.
  void Tap(const std::string& path) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run and may fail as a consequence. The first failure reported is the one to
    // read.
    GameObject* o = Object(path);
    ASSERT_TRUE(o);
    ASSERT_TRUE(o->activeInHierarchy()) << path;
    const auto corners = o->GetComponent<RectTransform>()->GetWorldCorners();
    // Corners 0 and 2 lie diagonally opposite, so half their sum is the centre: (100, 50) and
    // (300, 150) give (200, 100). It is worked out once, before the press, so the release lands on
    // the same spot even if the press moves or removes the element.
    const vec2 middle = (vec2(corners[0]) + vec2(corners[2])) * 0.5f;
    engine().System<InputSystem>().Queue({0, InputEvent::Type::Down, middle});
    Frames(1);
    engine().System<InputSystem>().Queue({0, InputEvent::Type::Up, middle});
    Frames(1);
  }
  // Down and up are queued with a frame between them, so that the engine sees the key held for one
  // frame instead of both events in the same one.
  void Key(const char* name) {
    engine().System<InputSystem>().Queue({0, InputEvent::Type::KeyDown, vec2(0), name});
    Frames(1);
    engine().System<InputSystem>().Queue({0, InputEvent::Type::KeyUp, vec2(0), name});
    Frames(1);
  }

 private:
  // Members are destroyed in reverse order: the session goes first, then the hooks and options it
  // was made from, and the directory with the preferences file last. Keep session_ at the end and
  // dir_ at the start.
  test_support::TempDir dir_;
  RunOptions options_;
  GameHooks hooks_;
  std::unique_ptr<Session> session_;
};

// The colour of the "Dress" material a placed girl's model wears, as text: each girl's own file has her own.
std::string DressColour(GameObject* model) {
  // The search takes in inactive children, because all but one of the showcase models are hidden
  // when their dresses are compared.
  auto* renderer = model ? model->GetComponentInChildren<SkinnedMeshRenderer>(true) : nullptr;
  // The two fallback texts are the same for every girl, so two girls without a model or a dress
  // fall together in a set of colours and make it too small.
  if (!renderer) return "(no model)";
  for (const MaterialRef& m : renderer->materials)
    if (m && m->name == "Dress")
      return std::to_string(m->color.r) + " " + std::to_string(m->color.g) + " " + std::to_string(m->color.b);
  return "(no dress)";
}

// Builds the list in the form the preferences hold it, a plus before each name and none at the
// end: "+Mila+Amara+Rosa+Yuna+Zoe+Lena".
std::string AllUnlocked() {
  std::string list;
  for (const std::string& item : kItems) list += "+" + item;
  return list;
}

// Counts from 0 without Ruzu, whereas the stored choice keeps 0 for Ruzu. The tests therefore
// compare the preference with this index plus 1: Yuna is 3 here and 4 in SelectedCharactere.
int ItemIndex(const std::string& name) {
  for (std::size_t i = 0; i < kItems.size(); ++i)
    if (kItems[i] == name) return static_cast<int>(i);
  return -1;
}

TEST(ShopTest, TheShopsItemsShowcaseAndTheGameScenesCharactersShareNamesInOneOrder) {
  std::vector<std::string> runners;
  {
    // This run lives in a block of its own, so it has ended before the shop's run starts and the
    // two never share the static instances. The names are copied into strings because the
    // templates are not used after the block.
    GameRun game("Game");
    ASSERT_TRUE(game::PlayerPointController::instance);
    for (const TemplateRef& t : game::PlayerPointController::instance->characters)
      runners.push_back(t ? t->name() : "(none)");
  }
  GameRun shop("Shop");
  // Ruzu is put in by hand because her card and her model stand beside the Items parents, not
  // under them. Only the children of Items are read from the scene, in their order there.
  std::vector<std::string> cards = {"Ruzu"}, models = {"Ruzu"};
  for (Transform* t : shop.Object(kItemCards)->transform().children()) cards.push_back(t->gameObject().name());
  for (Transform* t : shop.Object(kModels)->transform().children()) models.push_back(t->gameObject().name());
  std::vector<std::string> expected = {"Ruzu"};
  expected.insert(expected.end(), kItems.begin(), kItems.end());
  EXPECT_EQ(cards, expected);
  EXPECT_EQ(models, expected);
  EXPECT_EQ(runners, expected);
  EXPECT_TRUE(shop.Shown("Canvas/CharacterList/Ruzu"));
  std::set<std::string> dresses = {DressColour(shop.Object("Showcase/Ruzu/Model"))};
  for (const std::string& item : kItems) dresses.insert(DressColour(shop.Object(std::string(kModels) + "/" + item + "/Model")));
  EXPECT_EQ(dresses.size(), expected.size()) << "each girl of the showcase wears a dress of her own";
}

TEST(ShopTest, AFreshInstallHasNoCoinsEveryItemLockedAndOnlyRuzuToChoose) {
  GameRun shop("Shop");
  EXPECT_EQ(shop.CoinText(), "0");
  EXPECT_EQ(shop.ModelsShown(), std::vector<std::string>{"Ruzu"});
  EXPECT_EQ(shop.Locked().size(), kItems.size());

  // The capture begins after the scene has started, so the exact comparison below covers the lines
  // of the tap alone. With no coins the button logs its request and nothing more.
  LogCapture log;
  shop.Tap("Canvas/Unlock");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Unloack Random"});
  for (const std::string& item : kItems) shop.Tap(std::string(kItemCards) + "/" + item);
  EXPECT_EQ(log.Count("Charctere is Not Loocked"), static_cast<int>(kItems.size()));
  // HasKey is asked instead of a value, since reading a missing key as 0 would look the same as a
  // stored choice of Ruzu.
  EXPECT_FALSE(shop.prefs().HasKey("SelectedCharactere"));
  EXPECT_FALSE(shop.prefs().HasKey("UnloackedCharacters"));
  EXPECT_EQ(shop.ModelsShown(), std::vector<std::string>{"Ruzu"});

  shop.Tap("Canvas/CharacterList/Ruzu");
  // The default of -1 makes the 0 meaningful: it can only come from a choice that was really
  // written.
  EXPECT_EQ(shop.prefs().GetInt("SelectedCharactere", -1), 0);
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST(ShopTest, TheUnlockButtonSpendsAThousandOnALockedGirlWhoBecomesTheChosenOne) {
  struct Case {
    const char* name;
    int coins;
    std::string stored;
    int coinsAfter;
    std::set<std::string> mayUnlock;  // empty: nothing is unlocked
    const char* lastLine;
  } cases[] = {
      {"exactly 1000, nothing unlocked", 1000, "", 0, {kItems.begin(), kItems.end()}, nullptr},
      {"999", 999, "", 999, {}, "Unloack Random"},
      {"five of six unlocked: the last one", 2500, "+Mila+Amara+Rosa+Zoe+Lena", 1500, {"Yuna"}, nullptr},
      {"all six unlocked", 1500, AllUnlocked(), 1500, {}, "all Charactere are Unlocked , Congrait !!"},
      // A name this shop no longer has fills the list's count, yet Lena is still locked.
      {"a stored name the shop lacks", 1000, "+Old+Mila+Amara+Rosa+Yuna+Zoe", 0, {"Lena"}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameRun shop("Shop", {{"Total_Coin", k.coins}, {"UnloackedCharacters", k.stored}});
    // Read from the lock overlays after the shop has started, so each case is compared with what
    // the player saw, not with the stored text.
    const std::set<std::string> lockedBefore = shop.Locked();
    LogCapture log;
    shop.Tap("Canvas/Unlock");
    EXPECT_EQ(shop.prefs().GetInt("Total_Coin"), k.coinsAfter);
    EXPECT_EQ(shop.CoinText(), std::to_string(k.coinsAfter));
    const std::string list = shop.prefs().GetString("UnloackedCharacters");
    if (k.mayUnlock.empty()) {
      EXPECT_EQ(list, k.stored);
      EXPECT_EQ(shop.Locked(), lockedBefore);
      EXPECT_FALSE(shop.prefs().HasKey("SelectedCharactere"));
      // Only the last line is compared, because the case with all six unlocked is described by how
      // its log ends. At 999 coins the request itself is the last line.
      EXPECT_EQ(log.Texts().back(), k.lastLine);
      continue;
    }
    // rfind with position 0 matches only at the start, so this asks that the old list is kept
    // whole and a new entry follows it. It is an ASSERT because the substr below needs the longer
    // string.
    ASSERT_EQ(list.rfind(k.stored + "+", 0), 0u) << list;
    // Skips the old list and the plus after it. With "+Mila+Amara+Rosa+Zoe+Lena", 25 characters,
    // the name starts at 26 and is "Yuna".
    const std::string unlocked = list.substr(k.stored.size() + 1);
    // The girl is drawn at random, so when several are locked the test accepts each of them and
    // checks the rest against the name that came out.
    EXPECT_TRUE(k.mayUnlock.count(unlocked)) << unlocked;
    std::set<std::string> lockedAfter = lockedBefore;
    lockedAfter.erase(unlocked);
    EXPECT_EQ(shop.Locked(), lockedAfter);
    EXPECT_EQ(shop.prefs().GetInt("SelectedCharactere"), ItemIndex(unlocked) + 1);
    // She is the one who runs now, so she stands on the pedestal.
    EXPECT_EQ(shop.ModelsShown(), std::vector<std::string>{unlocked});
    // The whole log is compared, order included. The line about the existing characters already
    // carries the new name, as it is expected to end in the list as stored after the unlock.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Unloack Random", "yeees Money Enough",
                                                     "the already charctere existing are" + list,
                                                     "the new Charactre is" + unlocked,
                                                     "the new charctere existing are" + list}));
  }
}

TEST(ShopTest, ChoosingAnUnlockedGirlThenRuzuTwiceMovesThePedestalAndTheStoredChoice) {
  GameRun shop("Shop", {{"UnloackedCharacters", AllUnlocked()}});
  EXPECT_TRUE(shop.Locked().empty());
  const std::string items = kItemCards;
  // One tap and what must follow from it. The stored number is one more than the item's index, so
  // Rosa at index 2 is stored as 3, and Ruzu is 0.
  struct Step {
    std::string tap;
    int stored;
    std::vector<std::string> shown;
  } steps[] = {
      {items + "/Rosa", 3, {"Rosa"}},  // item 2
      {"Canvas/CharacterList/Ruzu", 0, {"Ruzu"}},
      {"Canvas/CharacterList/Ruzu", 0, {"Ruzu"}},
      {items + "/Lena", 6, {"Lena"}},
      {items + "/Mila", 1, {"Mila"}},
  };
  LogCapture log;
  for (const Step& s : steps) {
    shop.Tap(s.tap);
    EXPECT_EQ(shop.prefs().GetInt("SelectedCharactere", -1), s.stored) << s.tap;
    EXPECT_EQ(shop.ModelsShown(), s.shown) << s.tap;
  }
  // The log line names the item's index, 2 for Rosa, and not the 3 that goes into the preferences.
  EXPECT_EQ(log.Count("the chatctere selected is : 2"), 1);
  EXPECT_EQ(log.ErrorCount(), 0);

  // Ruzu chosen again has nothing to hide: a model shown by other means stays.
  SelectedItemManager::instance->showItem(4);
  shop.Tap("Canvas/CharacterList/Ruzu");
  // Index 4 counted from 0 is Zoe. She was shown without being chosen, so the choice of Ruzu
  // doesn't hide her, while Mila, the last one chosen, is no longer there.
  EXPECT_EQ(shop.ModelsShown(), (std::vector<std::string>{"Ruzu", "Zoe"}));
}

TEST(ShopTest, AChoiceOfALockedOrMissingItemChangesNothing) {
  GameRun shop("Shop", {{"UnloackedCharacters", std::string("+Amara")}, {"SelectedCharactere", 2}});
  // The pedestal shows the girl chosen on an earlier visit.
  EXPECT_EQ(shop.ModelsShown(), std::vector<std::string>{"Amara"});
  LogCapture log;
  shop.Tap(std::string(kItemCards) + "/Zoe");
  // The valid indices are 0 to 5, so 6 is one past the end and -1 is before the start. No card can
  // send these, hence the direct calls. Each must log an error, unlike the locked Zoe, who gets an
  // ordinary line.
  ShopManager::instance->selectedItem(6);
  ShopManager::instance->selectedItem(-1);
  EXPECT_EQ(log.Count("Charctere is Not Loocked"), 1);
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_EQ(shop.prefs().GetInt("SelectedCharactere"), 2);
  EXPECT_EQ(shop.ModelsShown(), std::vector<std::string>{"Amara"});
}

TEST(ShopTest, TheRewardedAdvertisementGivesFiveHundredAndTriesAnUnlockOnlyWhenWatched) {
  // Each watched case adds 500 and then tries to buy at 1000: 600 becomes 1100 and ends at 100
  // with a girl unlocked, while 300 becomes 800 and stays there. A skipped card adds nothing and
  // tries nothing.
  struct Case {
    const char* name;
    int coins;
    bool watched;
    int coinsAfter;
    bool unlocks;
  } cases[] = {
      {"600, watched", 600, true, 100, true},
      {"300, watched", 300, true, 800, false},
      {"300, skipped", 300, false, 300, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameRun shop("Shop", {{"Total_Coin", k.coins}});
    LogCapture log;
    shop.Tap("Canvas/Ad");
    EXPECT_TRUE(Ads::IsShowing());
    // A tenth of a second past the card's length lets it run out by itself. Escape in the other
    // branch closes it early, which must be reported as not completed.
    if (k.watched) shop.Seconds(Ads::CardSeconds() + 0.1);
    else shop.Key("Escape");
    EXPECT_FALSE(Ads::IsShowing());
    EXPECT_EQ(log.Count(std::string("Closed rewarded from: ") + Ads::kAdvertiser + " -> Completed " +
                        (k.watched ? "True" : "False")),
              1);
    EXPECT_EQ(shop.prefs().GetInt("Total_Coin"), k.coinsAfter);
    EXPECT_EQ(shop.CoinText(), std::to_string(k.coinsAfter));
    // Counts attempts, not purchases: the case that ends at 800 coins also logs the request,
    // though it can't pay for an unlock.
    EXPECT_EQ(log.Count("Unloack Random"), k.watched ? 1 : 0);
    EXPECT_EQ(shop.Locked().size(), kItems.size() - (k.unlocks ? 1 : 0));
  }
}

TEST(ShopTest, TheWayBackReturnsToTheSceneTheShopWasOpenedFrom) {
  // From the Game scene's start screen, through the shop button a start screen carries.
  {
    GameRun run("Game");
    std::string error;
    auto button = Prefab::Load("Prefabs/Shop/ShopButton", error);
    ASSERT_TRUE(button) << error;
    engine::Instantiate(*button, &run.Object("Canvas/StartPrompt")->transform());
    // The button was added after the canvas had been laid out, so it gets a frame before Tap asks
    // for its corners.
    run.Frames(1);
    run.Tap("Canvas/StartPrompt/ShopButton");
    EXPECT_EQ(run.scene(), "Shop");
    EXPECT_EQ(Time::timeScale(), 0.0f);  // the press was the button's, not the start tap's
    // Opening the shop stores the build index of the scene it was opened from, 2 for Game. The
    // Back button reads this number.
    EXPECT_EQ(run.prefs().GetInt("Current_Level", -1), 2);
    run.Frames(2);
    LogCapture log;
    run.Tap("Canvas/Back");
    EXPECT_EQ(log.Count("goooo back"), 1);
    EXPECT_EQ(run.scene(), "Game");
  }
  struct Case {
    const char* name;
    Stored stored;
    const char* back;
  } cases[] = {
      {"never opened from a scene: build index 0", {}, "Startup"},
      {"a stored index", {{"Current_Level", 3}}, "Sample"},
      {"a stored index below 0", {{"Current_Level", -4}}, "Startup"},
  };
  for (const Case& k : cases) {
    GameRun shop("Shop", k.stored);
    shop.Tap("Canvas/Back");
    EXPECT_EQ(shop.scene(), k.back) << k.name;
  }
  // As the hair runner's interface opens it, in code; opening it from the shop keeps the way back.
  GameRun sample("Sample");
  // The first call stores 3, the index of Sample. The second is made while the shop is open and
  // must leave that 3 alone, or Back would lead from the shop to itself.
  game::OpenShop();
  sample.Frames(1);
  EXPECT_EQ(sample.scene(), "Shop");
  game::OpenShop();
  sample.Frames(1);
  EXPECT_EQ(sample.prefs().GetInt("Current_Level", -1), 3);
  sample.Frames(1);
  sample.Tap("Canvas/Back");
  EXPECT_EQ(sample.scene(), "Sample");
}

TEST(ShopTest, CoinsFromThePreferencesAnUnlockAndAChoiceDecideWhoRunsInTheGameScene) {
  GameRun run("Shop", {{"Total_Coin", 1000}});
  run.Tap("Canvas/Unlock");
  // The list was empty before, so it holds one name now and dropping the first character, the
  // plus, leaves that name.
  const std::string unlocked = run.prefs().GetString("UnloackedCharacters").substr(1);
  ASSERT_NE(ItemIndex(unlocked), -1) << unlocked;
  // The unlock has already made her the chosen one. Going to Ruzu first sets the choice to 0, so
  // the number found at the end can only come from the tap on her card.
  run.Tap("Canvas/CharacterList/Ruzu");
  run.Tap(std::string(kItemCards) + "/" + unlocked);
  run.Tap("Canvas/Back");  // to build index 0: the loader, the logo, then the level
  while (run.scene() != "Game" && run.engine().time().unscaledTime < 10) run.Frames(1);
  run.Seconds(0.5);
  const Report report = run.Reported();
  EXPECT_EQ(report.Text("/active_scene"), "Game");
  EXPECT_EQ(report.Text("/game/character/template"), unlocked);
  EXPECT_EQ(report.Int("/prefs/Total_Coin"), 0);
  EXPECT_EQ(report.Int("/prefs/SelectedCharactere"), ItemIndex(unlocked) + 1);
  EXPECT_EQ(report.Int("/game/segments"), 1);  // her train came with her
}

TEST(ShopTest, EveryGirlOfTheShopRunsInTheGameSceneWithHerTrain) {
  std::vector<std::string> all = {"Ruzu"};
  all.insert(all.end(), kItems.begin(), kItems.end());
  std::set<std::string> dresses;
  // k is the number the shop would store, 0 for Ruzu to 6 for Lena. Every girl gets a session of
  // her own, because the choice is put in the preferences before the scene starts.
  for (std::size_t k = 0; k < all.size(); ++k) {
    GameRun run("Game", {{"SelectedCharactere", static_cast<int>(k)}});
    const Report report = run.Reported();
    EXPECT_EQ(report.Text("/game/character/template"), all[k]);
    EXPECT_EQ(report.Int("/game/segments"), 1) << all[k];
    ASSERT_TRUE(game::Character::instance) << all[k];
    EXPECT_EQ(game::Character::instance->gameObject().name(), all[k]);
    EXPECT_TRUE(game::Character::instance->transform().Find("Model/GirlRig/Hips/Spine/Chest/Neck/Head/Crown"))
        << all[k];
    dresses.insert(DressColour(&game::Character::instance->transform().Find("Model")->gameObject()));
  }
  EXPECT_EQ(dresses.size(), all.size()) << "each girl runs in her own model";
}

// A small shop built in code, to reach what the real scene cannot hold.
struct SmallShop {
  // The types are registered before the scene is built, since its text names components by type.
  // Coins and list are set before the first frame, so the managers start with them. Each card has
  // Lock as its third child, the place the tests look it up by.
  explicit SmallShop(const std::vector<std::string>& names, int coins, const std::string& stored,
                     std::uint64_t seed = 1)
      : engine(Engine::Options{seed, 0.02, nullptr}) {
    RegisterPlatformTypes();
    Prototype::RegisterPrototypeTypes();
    game::RegisterGameTypes();
    std::string cards, models;
    for (const std::string& n : names) {
      cards += std::string(cards.empty() ? "" : ", ") + R"({"name": ")" + n +
               R"(", "children": [{"name": "Portrait"}, {"name": "Name"}, {"name": "Lock"}]})";
      models += std::string(models.empty() ? "" : ", ") + R"({"name": ")" + n + R"("})";
    }
    test_support::BuildScene(engine, R"({"objects": [
      {"name": "Shop", "components": [{"type": "ShopManager", "fields": {"chatctereParent": "Cards", "ruzu": "Ruzu"}},
                                      {"type": "SelectedItemManager", "fields": {"parent": "Models"}}]},
      {"name": "Ruzu"}, {"name": "Cards", "children": [)" + cards +
                                         R"(]}, {"name": "Models", "children": [)" + models + R"(]}]})");
    engine.prefs().SetInt("Total_Coin", coins);
    engine.prefs().SetString("UnloackedCharacters", stored);
    engine.Frame(1.0 / 60);
  }
  Engine engine;
};

TEST(SmallShopTest, ARepeatedNameOnceUnlockedLeavesNothingToDrawAndTheUnlockEnds) {
  // The list holds one name and the shop two cards, so a comparison of counts would say one is
  // still locked. By name none is, and the unlock must end with the closing message and the coins
  // unspent.
  SmallShop shop({"Twin", "Twin"}, 1000, "+Twin");
  LogCapture log;
  SelectedItemManager::instance->unloackRandom();
  EXPECT_EQ(log.Texts().back(), "all Charactere are Unlocked , Congrait !!");
  EXPECT_EQ(shop.engine.prefs().GetInt("Total_Coin"), 1000);
  // Both cards carry the unlocked name, so both locks are open.
  for (Transform* card : shop.engine.Find("Cards")->transform().children())
    EXPECT_FALSE(card->GetChild(2)->gameObject().activeSelf());
}

TEST(SmallShopTest, TheDrawReachesEveryLockedNameAndNoUnlockedOne) {
  std::map<std::string, int> drawn;
  // Sixty fixed seeds over three locked names give about 20 draws each. The bound of 8 is far
  // below that, and the same seeds make every run repeat the same draws.
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SmallShop shop({"A", "B", "C", "D"}, 1000, "+B", seed);
    SelectedItemManager::instance->unloackRandom();
    const std::string list = shop.engine.prefs().GetString("UnloackedCharacters");
    ASSERT_EQ(list.substr(0, 3), "+B+");
    ++drawn[list.substr(3)];
  }
  // Checked before the loop because drawn[name] would add a missing name with 0. Exactly three
  // entries, with A, C and D among them, also shows that B was not drawn again.
  EXPECT_EQ(drawn.size(), 3u);
  for (const char* name : {"A", "C", "D"}) EXPECT_GE(drawn[name], 8) << name;
}

}  // namespace
