// The committed girl in her prefab: her animator answers the runner's parameters with
// her own clips, and running moves her bones away from the bind pose; each girl's dress takes
// colours alone.
#include <algorithm>

#include "game/train/cloth_train.h"
#include "tests/game/runner_fixture.h"

namespace runner_test {
namespace {

class GirlTest : public ::testing::Test {
 protected:
  GirlTest() {
    RegisterPlatformTypes();
    Prototype::RegisterPrototypeTypes();
    RegisterGameTypes();
    DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
    std::string error;
    EXPECT_TRUE(buildList.Load("build.json", error)) << error;  // the layers' names
    test_support::BuildScene(engine, R"({"objects": [{"prefab": "Prefabs/Characters/Ruzu"}]})");
    girl = engine.Find("Ruzu");
  }
  Transform* Bone(const std::string& name) const {
    return girl->transform().Find("Model/GirlRig/Hips/" + name);
  }
  Engine engine;
  BuildScenes buildList;
  GameObject* girl = nullptr;
};

TEST_F(GirlTest, HerPrefabCarriesTheRunnerAndHerAnimatorAnswersTheParameters) {
  ASSERT_TRUE(girl);
  EXPECT_TRUE(girl->CompareTag("Player"));
  EXPECT_EQ(girl->layer(), 9);
  for (const char* name : {"Spine/Chest/Neck/Head/Crown", "UpperLeg.L", "Spine/Chest/Shoulder.R/UpperArm.R"})
    EXPECT_TRUE(Bone(name)) << name;
  auto* animator = girl->GetComponentInChildren<Animator>();
  ASSERT_TRUE(animator);
  struct Case {
    const char* parameter;
    const char* state;
  } cases[] = {{"Run", "Run"}, {"Hang", "Hang"}, {"Swing", "Swing"}, {"FallBack", "FallBack"}, {"Fail", "Fail"}};
  engine.Frame(1.0 / 60);
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
  for (const Case& k : cases) {
    animator->SetBool(k.parameter, true);
    test_support::StepSeconds(engine, 0.5);
    EXPECT_EQ(animator->GetCurrentStateName(), k.state) << k.parameter;
  }
}

TEST_F(GirlTest, RunningAtHalfItsLoopPosesTheLimbsAwayFromTheBindPose) {
  ASSERT_TRUE(girl);
  Transform* leg = Bone("UpperLeg.L");
  Transform* arm = Bone("Spine/Chest/Shoulder.R/UpperArm.R");
  ASSERT_TRUE(leg && arm);
  const quat legBind = leg->localRotation(), armBind = arm->localRotation();
  auto* animator = girl->GetComponentInChildren<Animator>();
  animator->Play("Run", 0, 0.5f);
  engine.Frame(1.0 / 60);
  EXPECT_GT(glm::degrees(glm::angle(leg->localRotation() * glm::inverse(legBind))), 2.0f);  // small under the skirt
  EXPECT_GT(glm::degrees(glm::angle(arm->localRotation() * glm::inverse(armBind))), 5.0f);
}

// Every girl of the shop: a colour taken repaints her dress alone, and her train starts in her dress's colour.
TEST(GirlsTest, AColourRepaintsTheDressAloneAndTheTrainStartsInTheDresssColour) {
  RegisterPlatformTypes();
  Prototype::RegisterPrototypeTypes();
  RegisterGameTypes();
  DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
  for (const char* name : {"Ruzu", "Mila", "Amara", "Rosa", "Yuna", "Zoe", "Lena"}) {
    SCOPED_TRACE(name);
    Engine engine;
    BuildScenes buildList;
    std::string error;
    ASSERT_TRUE(buildList.Load("build.json", error)) << error;  // the layers' names, for this run
    test_support::BuildScene(engine, std::string(R"({"objects": [{"prefab": "Prefabs/Characters/)") + name + R"("}]})");
    engine.Frame(1.0 / 60);
    auto* dress = game::DressController::instance.get();
    ASSERT_TRUE(dress);
    SkinnedMeshRenderer* body = dress->skinnedMeshRenderer.get();
    ASSERT_TRUE(body);
    const auto before = body->materials;
    const auto slot = std::find_if(before.begin(), before.end(), [](const MaterialRef& m) { return m && m->name == "Dress"; });
    ASSERT_NE(slot, before.end());
    auto* train = game::ClothController::instance.get();
    ASSERT_TRUE(train && train->material());
    EXPECT_EQ(train->material()->color, (*slot)->color);  // her own dress colour, not the first girl's

    auto blue = std::make_shared<Material>("Blue", Color(0.2f, 0.4f, 1.0f));
    dress->ChangeColor(blue);
    for (std::size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(body->materials[i], static_cast<std::ptrdiff_t>(i) == slot - before.begin() ? blue : before[i]) << i;
    dress->ChangeColor(before[0]);  // a second colour goes to the same place
    EXPECT_EQ(body->materials[static_cast<std::size_t>(slot - before.begin())], before[0]);
  }
}

}  // namespace
}  // namespace runner_test
