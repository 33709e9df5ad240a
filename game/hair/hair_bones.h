#pragma once
// The hair: strands of jiggle bones under a hair root that grow a step at a time and take
// the colour of what was picked, are cut shorter by the hair saw, swing with the finger,
// and at the level's end stretch out over the reward zones before the win shows.
#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/jiggle/jiggle.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"

namespace game {

class HairBoneController;
class CharacterInputController;
class CharacterMovementController;

// On the hair root; its direct children are the strands.
class HairController : public engine::Component {
  REFLECT_TYPE(HairController);

 public:
  static inline engine::InstanceSlot<HairController> instance;
  static constexpr int kGrowingStrands = 12;  // strands past these stay as they are
  static constexpr float kDip = 24;          // degrees below level that the stretched hair lies out behind her
  static constexpr float kDroop = 12;        // degrees steeper at her head and flatter at the tips, at most
  static constexpr float kSlenderest = 2.5f; // a strand's length over its width that still droops that much
  static constexpr float kFan = 0.5f;        // share of its own sideways lean a strand keeps

  std::vector<engine::Ref<engine::SkinnedMeshRenderer>> skinnedMesh;
  engine::Ref<engine::SkinnedMeshRenderer> hairBaseMesh;
  int baseHairMaterialIndex = 1;
  engine::MaterialRef currentMaterial;
  std::vector<engine::Color> hairColor;

  void Awake() override;
  void Start() override;

  void growHairBones(engine::MaterialRef& newMaterial);
  void changeColor(const engine::MaterialRef& newMaterial);
  void resetHair();
  void stretchHair();
  // Poses the strands out behind her back, dipping towards the track and drooping a little:
  // the jiggle bones' new rest pose.
  void layBehind();
  engine::MaterialRef getCurrentMaterial() const { return currentMaterial; }

 private:
  engine::MaterialRef _baseMaterial;  // the base mesh's own copy of its hair material
};

// The list of a strand's jiggle bones and the three settings they are given.
class BonesRootController : public engine::Component {
  REFLECT_TYPE(BonesRootController);

 public:
  std::vector<engine::Ref<engine::JiggleBone>> bonHairHolders;

  void addNewHairPices();    // long hair
  void resetJiggleSatate();  // calm
  void disable();            // the end pose
};

// On a strand: its length is its local scale's y, 1 the base, 15 the most.
class HairBoneController : public engine::Component {
  REFLECT_TYPE(HairBoneController);

 public:
  static constexpr float kStep = 0.5f;
  static constexpr float kLongest = 15;

  engine::Ref<BonesRootController> bns;
  engine::vec3 currentHairScale{0.0f};

  void Awake() override;

  void growHairBone();
  void cutHair(int value);
  void resertHairJiggleConfig();
  void gooBackToNormalScale();
  void disableJiggle();
  void finishMultiplier();
  void playerWin();
};

// On each bone of a strand's chain, beside its collider tagged "HairBone".
class BoneController : public engine::Component {
  REFLECT_TYPE(BoneController);

 public:
  engine::Ref<HairBoneController> hairBoneController;
  engine::Ref<engine::JiggleBone> jiggle;

  void Start() override;
  void Update() override;
  int downScaleHair();
};

// Flicks its jiggle bone to one side when the finger moves sideways; swings it forward when
// she stops, and to and fro while she rides a swing.
class RootBonesSwingerController : public engine::Component {
  REFLECT_TYPE(RootBonesSwingerController);

 public:
  static constexpr float kStopKick = 1.2f;  // bone lengths the mass jumps back when she stops
  static constexpr float kRideSway = 1.5f;  // bone lengths it sways to and fro on a swing
  static constexpr float kRideSwaysPerSecond = 0.7f;

  engine::Ref<CharacterInputController> characterInputController;
  engine::Ref<engine::JiggleBone> jiggle;
  bool canSwing = true;
  engine::Ref<HairBoneController> hairBoneController;

  void Start() override;
  void Update() override;
  void returnToIdleState();

 private:
  // Her way of moving, as the jiggle bone's mass moves along its front-to-back axis with it.
  void FollowTheRun(engine::JiggleBone& j);
  engine::Ref<CharacterMovementController> _runner;
  int _lastState = 0;
  float _kick = 0, _applied = 0;  // the part of the mass's offset set here, apart from the rest
  float _rideSeconds = 0;
};

// A piece of hair the saw has cut off.
class WavyHairController : public engine::Component {
  REFLECT_TYPE(WavyHairController);

 public:
  std::vector<engine::Ref<engine::SkinnedMeshRenderer>> skinnedMesh;

  void Awake() override;
  void changeColor(const engine::MaterialRef& newMaterial);
};

// A hair-cutting saw: cuts a strand where a hair bone touches it and throws the piece away.
class SawCutterController : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(SawCutterController);

 public:
  engine::TemplateRef hairPiece;
  engine::Ref<engine::Transform> cutPlace;

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void makeCutableHairPices(int scaler);
};

// Kept for scenes that carry it.
class HairColorController : public engine::Component {
  REFLECT_TYPE(HairColorController);
};

}  // namespace game
