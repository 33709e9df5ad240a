// The committed hair runner and her levels: her prefab's hair (fourteen strands of six bones
// and a tip, tagged and layered for the saws and zones, mounted on her head), her animator's
// parameters and fall, a cut counted on the real chain; and every level of the build list,
// each with its finish, zones and interface, growing harder one after the other.
#include <string>
#include <vector>

#include "game/finish/finish_multiplier.h"
#include "game/hair/hair_level.h"
#include "game/ui/level_ui_manager.h"
#include "tests/game/hair/hair_runner_fixture.h"

namespace hair_test {
namespace {

class HairDataTest : public HairTest {
 protected:
  // Returns null when the prefab yields no object of that name, so callers assert on it before
  // going on.
  GameObject* BuildGirl() {
    test_support::BuildScene(engine, R"({"objects": [{"name": "GameManager", "components": [{"type": "GameManager"}]},
      {"prefab": "Prefabs/Hair/HairGirl"}]})");
    Frames(1);
    return engine.Find("HairGirl");
  }
};

// Takes the first child that has children of its own and skips leaves. Returns null when no child
// qualifies, so check the result before walking on.
Transform* FirstBone(Transform* strand) {
  for (Transform* c : strand->children())
    if (c->childCount() > 0) return c;
  return nullptr;
}

// The walk goes down one chain per strand: six bones are checked in turn, and after the sixth step
// the pointer rests on the tip, which must carry no bone component. The tip matters because a
// chain that ends on a bone is counted but not cut.
TEST_F(HairDataTest, HerHairIsFourteenStrandsOfSixBonesAndATipMountedOnHerHead) {
  GameObject* girl = BuildGirl();
  ASSERT_TRUE(girl);
  Transform* head = girl->transform().Find("Model/GirlRig/Hips/Spine/Chest/Neck/Head");
  ASSERT_TRUE(head);
  Transform* root = head->Find("Hair");
  ASSERT_TRUE(root) << "the hair rides on the head";
  HairController* hair = root->gameObject().GetComponent<HairController>();
  ASSERT_EQ(HairController::instance.get(), hair);
  EXPECT_EQ(hair->skinnedMesh.size(), 14u);
  ASSERT_TRUE(hair->hairBaseMesh);
  ASSERT_GT(hair->hairBaseMesh->materials.size(), 1u);
  EXPECT_EQ(hair->hairBaseMesh->materials[1]->name, "Hair");
  ASSERT_EQ(root->childCount(), 14);
  for (Transform* strand : root->children()) {
    SCOPED_TRACE(strand->gameObject().name());
    auto* hb = strand->gameObject().GetComponent<HairBoneController>();
    ASSERT_TRUE(hb);
    // The y scale is the strand's length, so she starts at 3.
    EXPECT_EQ(strand->localScale(), vec3(7, 3, 7));
    ASSERT_TRUE(hb->bns);
    EXPECT_EQ(hb->bns->bonHairHolders.size(), 6u);
    Transform* bone = FirstBone(strand);
    ASSERT_TRUE(bone);
    EXPECT_TRUE(bone->gameObject().GetComponent<RootBonesSwingerController>());
    for (int b = 0; b < 6; ++b) {
      const GameObject& g = bone->gameObject();
      EXPECT_TRUE(g.CompareTag("HairBone")) << b;
      EXPECT_EQ(g.layer(), 14) << b;
      EXPECT_TRUE(g.GetComponent<BoneController>() && g.GetComponent<SphereCollider>() && g.GetComponent<JiggleBone>()) << b;
      // The holder list must follow the chain from the root down, index by index.
      EXPECT_EQ(hb->bns->bonHairHolders[static_cast<std::size_t>(b)].get(), g.GetComponent<JiggleBone>());
      // Asserted, not just expected, because the next line takes the only child without a check.
      ASSERT_EQ(bone->childCount(), 1);
      bone = bone->GetChild(0);
    }
    EXPECT_FALSE(bone->gameObject().GetComponent<BoneController>()) << "the tip ends the chain";
  }
  // A saw on the fourth bone takes the two below it.
  Transform* strand = root->GetChild(0);
  // Three steps down from the first bone is the fourth. Bones five and six lie below it and the
  // tip is not counted, so 3 loses two halves and ends at 2.
  BoneController* fourth = FirstBone(strand)->GetChild(0)->GetChild(0)->GetChild(0)->gameObject().GetComponent<BoneController>();
  EXPECT_EQ(fourth->downScaleHair(), 2);
  EXPECT_FLOAT_EQ(strand->localScale().y, 2.0f);
}

// The steps build on each other: Run stays true from the first one on, which is why clearing Hang
// brings her back to Run and not to Idle. Reordering the rows changes the expected states.
TEST_F(HairDataTest, HerAnimatorRunsHangsSwingsAndStaysDownAfterAFallUntilRevived) {
  GameObject* girl = BuildGirl();
  ASSERT_TRUE(girl);
  auto* animator = girl->GetComponentInChildren<Animator>();
  ASSERT_TRUE(animator);
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
  struct Step {
    const char* parameter;
    bool value;
    const char* state;
  } steps[] = {{"Run", true, "Run"}, {"Hang", true, "Hang"}, {"Swing", true, "Swing"}, {"Swing", false, "Hang"},
               {"Hang", false, "Run"}};
  for (const Step& s : steps) {
    animator->SetBool(s.parameter, s.value);
    // Half a second leaves time for the transition to finish before the state is read.
    test_support::StepSeconds(engine, 0.5);
    EXPECT_EQ(animator->GetCurrentStateName(), s.state) << s.parameter << " " << s.value;
  }
  animator->SetTrigger("Fail");
  test_support::StepSeconds(engine, 0.5);
  EXPECT_EQ(animator->GetCurrentStateName(), "Fail");
  // Dropping Run must not lead out of Fail; the only way back tested here is the idle parameter.
  animator->SetBool("Run", false);  // the finger lifted to tap the revive button
  test_support::StepSeconds(engine, 1.5);
  EXPECT_EQ(animator->GetCurrentStateName(), "Fail") << "she stays down";
  animator->SetBool("idle", true);  // the revive
  test_support::StepSeconds(engine, 0.5);
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
}

// Each level is compared with the one before it. Equal counts and equal finish distances pass, so
// a level may match its predecessor but may not be easier or shorter.
TEST_F(HairDataTest, EveryLevelStartsWithItsFinishZonesAndInterfaceAndTheyGrowHarder) {
  // Starts below zero so that a first level without hazards would pass.
  int previousHazards = -1;
  float previousLength = 0;
  for (int n = 1; n <= 30; ++n) {
    // Pads to two digits: Hair09, then Hair10.
    const std::string name = (n < 10 ? "Hair0" : "Hair") + std::to_string(n);
    SCOPED_TRACE(name);
    Engine e;  // a fresh program run: the build list's layer names come again with it
    dir.OpenPrefs(e);
    BuildScenes list;
    std::string error;
    ASSERT_TRUE(list.Load("build.json", error)) << error;
    e.AddSceneSource(&list);
    ASSERT_TRUE(e.LoadSceneNow(name));
    const int first = list.BuildIndexOf("Hair01");
    // Hair01 must be in the list and must not be its first entry.
    ASSERT_GT(first, 0);
    // The levels sit next to each other in the build list: Hair01 at `first`, Hair30 at `first` +
    // 29. A scene put between them breaks this.
    EXPECT_EQ(SceneManager::GetActiveSceneBuildIndex(), first + n - 1);
    e.Frame(1.0 / 60);
    ASSERT_TRUE(FinishMultiplierHolderController::instance);
    int zones = 0;
    for (Transform* c : FinishMultiplierHolderController::instance->transform().children())
      zones += c->gameObject().GetComponent<FinishMultiplierController>() != nullptr;
    EXPECT_EQ(zones, 7);
    ASSERT_TRUE(UiManager::instance);
    EXPECT_EQ(UiManager::instance->firstLevelBuildIndex, first);
    EXPECT_TRUE(CharacterMovementController::instance) << "the start point made the runner";
    int hazards = 0;
    float finish = 0;
    for (const auto& o : e.objects()) {
      // A saw or a swing trigger counts once per object, even if it has both; the Fail tag is
      // counted separately, so one object can add two.
      if (o->GetComponent<SawCutterController>() || o->GetComponent<HairSwingTrigger>()) ++hazards;
      if (o->CompareTag("Fail")) ++hazards;
      if (o->CompareTag("Finish")) finish = o->transform().position().z;
    }
    EXPECT_GE(hazards, previousHazards);
    EXPECT_GE(finish, previousLength);
    previousHazards = hazards;
    previousLength = finish;
  }
  // After the loop this holds the count of level 30.
  EXPECT_GT(previousHazards, 20) << "the last level is full of them";
}

// Compares edges by world corners: index 0 gives the left edge and index 2 the right. The number
// has to start past the icon's right edge and stay inside its backing.
TEST_F(HairDataTest, TheCoinNumbersStartClearOfTheirIcons) {
  Engine e;
  dir.OpenPrefs(e);
  e.SetScreenSize(540, 960);
  BuildScenes list;
  std::string error;
  ASSERT_TRUE(list.Load("build.json", error)) << error;
  e.AddSceneSource(&list);
  ASSERT_TRUE(e.LoadSceneNow("Hair01"));
  e.Frame(1.0 / 60);
  const RectTransform* rects[3] = {};
  // The order here fixes what `rects` 0, 1 and 2 mean below: icon, number, backing.
  const char* paths[3] = {"TopBar/CoinIcon", "TopBar/Total", "TopBar/TotalBack"};
  for (int k = 0; k < 3; ++k) {
    const Transform* t = e.Find("LevelUI")->transform().Find(paths[k]);
    ASSERT_TRUE(t) << paths[k];
    rects[k] = t->gameObject().GetComponent<RectTransform>();
    ASSERT_TRUE(rects[k]) << paths[k];
  }
  const auto icon = rects[0]->GetWorldCorners(), total = rects[1]->GetWorldCorners(), back = rects[2]->GetWorldCorners();
  EXPECT_GT(total[0].x, icon[2].x) << "the number begins right of the icon";
  EXPECT_GE(total[0].x, back[0].x);
  // Half a unit of overhang is allowed on the right, none on the left.
  EXPECT_LE(total[2].x, back[2].x + 0.5f);
  // The win card's count of the level's coins, shown once the panel opens.
  e.Find("LevelUI")->transform().Find("Win")->gameObject().SetActive(true);
  // A frame has to run after the panel is switched on, before its corners are read.
  e.Frame(1.0 / 60);
  const Transform* winIcon = e.Find("LevelUI")->transform().Find("Win/Card/CoinIcon");
  const Transform* winCoins = e.Find("LevelUI")->transform().Find("Win/Card/Coins");
  ASSERT_TRUE(winIcon && winCoins);
  EXPECT_GT(winCoins->gameObject().GetComponent<RectTransform>()->GetWorldCorners()[0].x,
            winIcon->gameObject().GetComponent<RectTransform>()->GetWorldCorners()[2].x);
}

}  // namespace
}  // namespace hair_test
