#pragma once
// What the hair runner's tests share: a fresh program run with the game's types, a real
// preferences file, the assets' build list (layers), the sound library and the haptics, and
// a head of hair built in code: strands under a hair root, each a chain of bones with jiggle
// bones, bone controllers and colliders tagged "HairBone", ending in a plain tip object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/hair/hair_bones.h"
#include "platform/app/app.h"
#include "platform/audio/audio.h"
#include "platform/data/data.h"
#include "platform/haptics/haptics.h"
#include "platform/input/input.h"
#include "platform/jiggle/jiggle.h"
#include "platform/render/render.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace hair_test {

using namespace engine;
using namespace game;

class HairTest : public ::testing::Test {
 protected:
  HairTest() {
    dir.OpenPrefs(engine);
    RegisterPlatformTypes();
    Prototype::RegisterPrototypeTypes();
    RegisterGameTypes();
    DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
    std::string error;
    EXPECT_TRUE(buildList.Load("build.json", error)) << error;
    AudioClips::SetResourceRoot(std::filesystem::path(HEMLINE_BINARY_DIR) / "assets" / "Resources");
    engine.SetScreenSize(540, 960);
  }

  // The framework's audio and vibration, as the start-up scene brings them up.
  void BringUpAudioAndVibration() {
    test_support::BuildScene(engine, R"({"objects": [
      {"name": "Audio", "components": [{"type": "AudioCoreInit"}]},
      {"name": "Vibration", "components": [{"type": "VibrationManager"}]}]})");
  }

  struct Strand {
    Transform* root = nullptr;  // the strand: its local scale's y is its length
    HairBoneController* hair = nullptr;
    BonesRootController* bones = nullptr;
    std::vector<BoneController*> bone;
    std::vector<JiggleBone*> jiggle;
    SkinnedMeshRenderer* mesh = nullptr;
  };

  // A hair root with `lengths.size()` strands of `bonesPerStrand` bones each.
  HairController* MakeHair(const std::vector<float>& lengths, int bonesPerStrand = 4) {
    GameObject* root = engine.CreateObject("Hair");
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      Strand st;
      GameObject* strand = engine.CreateObject("Strand" + std::to_string(s), &root->transform());
      strand->transform().SetLocalScale(vec3(1, lengths[s], 1));
      st.root = &strand->transform();
      st.hair = strand->AddComponent<HairBoneController>();
      GameObject* bonesRoot = engine.CreateObject("Bones", &strand->transform());
      st.bones = bonesRoot->AddComponent<BonesRootController>();
      st.hair->bns = st.bones;
      Transform* parent = &bonesRoot->transform();
      for (int b = 0; b < bonesPerStrand; ++b) {
        GameObject* bone = engine.CreateObject("Bone" + std::to_string(b), parent);
        bone->SetTag("HairBone");
        if (b > 0) bone->transform().SetLocalPosition(vec3(0, -0.1f, 0));
        bone->AddComponent<SphereCollider>()->radius = 0.05f;
        JiggleBone* j = bone->AddComponent<JiggleBone>();
        j->tipOffset = vec3(0, -0.1f, 0);
        j->windEnabled = true;
        st.jiggle.push_back(j);
        st.bones->bonHairHolders.emplace_back(j);
        st.bone.push_back(bone->AddComponent<BoneController>());
        parent = &bone->transform();
      }
      engine.CreateObject("Tip", parent)->transform().SetLocalPosition(vec3(0, -0.1f, 0));
      GameObject* skin = engine.CreateObject("Tube", &strand->transform());
      st.mesh = skin->AddComponent<SkinnedMeshRenderer>();
      strands.push_back(st);
    }
    base = engine.CreateObject("Body")->AddComponent<SkinnedMeshRenderer>();
    base->materials = {std::make_shared<Material>("Skin"), std::make_shared<Material>("Hair")};
    HairController* hair = root->AddComponent<HairController>();
    hair->hairBaseMesh = base;
    return hair;
  }

  void Frames(int n, double dt = 1.0 / 60) { test_support::StepFrames(engine, n, dt); }
  static float Length(const Strand& s) { return s.root->localScale().y; }
  static int Haptics(HapticTypes type) {
    const auto& all = engine::Haptics::Requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [type](const HapticRequest& r) {
      return r.kind == HapticRequest::Kind::Haptic && r.type == type;
    }));
  }

  test_support::TempDir dir;
  Engine engine;
  BuildScenes buildList;
  std::vector<Strand> strands;
  SkinnedMeshRenderer* base = nullptr;
};

}  // namespace hair_test
