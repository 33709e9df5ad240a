#pragma once
// The dress train: a chain of cloth segments stitched one behind the other, which
// pick-ups lengthen, cut sensors cut, colour pick-ups recolour and footmen hold; and
// the dress on the character's body.
#include <memory>
#include <vector>

#include "platform/cloth/cloth.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"

namespace game {

class EndlessStitcher;

class ClothController : public engine::Component {
  REFLECT_TYPE(ClothController);

 public:
  static inline engine::InstanceSlot<ClothController> instance;  // the last one made

  engine::TemplateRef segmentTemplate;
  int segmentsCount() const { return static_cast<int>(_clothStichers.size()); }
  int maxSegments() const { return _maxStichersCount; }
  const std::vector<engine::Ref<EndlessStitcher>>& segments() const { return _clothStichers; }

  void Awake() override;
  void Start() override;

  // Segments made while the level loads, waiting inactive to lengthen the train, so a
  // pick-up takes one instead of building it; cut segments wait here again.
  int spareSegments() const { return static_cast<int>(_spares.size()); }

  void AddSegment();
  void AddSegments(int segmentsCount);
  void RemoveSegment(EndlessStitcher* endlessStitcher);
  void ChangeColor(std::shared_ptr<engine::Material> newMaterial);
  void AttachClothPoint(engine::Transform* target, bool isLeft, int attachmentID);
  const std::shared_ptr<engine::Material>& material() const { return _selfMaterial; }

 private:
  std::shared_ptr<engine::Material> _selfMaterial;
  std::vector<engine::Ref<EndlessStitcher>> _clothStichers;  // head first
  int _maxStichersCount = 15;
  std::vector<engine::Ref<EndlessStitcher>> _spares;

  void MakeSpares();
  engine::GameObject* TakeSpare();
};

// One segment of the train: stitches its cloth to the next segment's, makes its cut
// sensor, and lets a target hold one of its edges.
class EndlessStitcher : public engine::Component {
  REFLECT_TYPE(EndlessStitcher);

 public:
  engine::Ref<engine::ClothActor> sewnCloth1;
  int sewnParticleIndexGroup1 = 0;
  engine::Ref<engine::ClothActor> sewnCloth2;
  int sewnParticleIndexGroup2 = 0;
  bool stitchAtStart = false;
  bool spawnUnstitchCollider = true;
  engine::TemplateRef colliderTemplate;
  engine::Ref<engine::ClothStitcher> stitcher;
  engine::Ref<engine::GameObject> spawnedCollider;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  // Makes the cut sensor ahead, inactive until the segment starts.
  void MakeSensor();
  void Stitch();
  void Unstitch();
  void AttachToTarget(engine::Transform* target, bool isLeft);
  engine::ClothActor* selfCloth() const { return _selfCloth.get(); }

 private:
  int _leftAttachGroupIndex = 0;
  int _rightAttachGroupIndex = 0;
  engine::Ref<engine::ClothActor> _selfCloth;
  std::unique_ptr<engine::ParticleAttachment> _spareHolds[2];  // left, right: made at load, attached when held
  bool _started = false;  // a segment taken again after a cut brings its sensor back itself
};

// A small box trigger that keeps to the middle of its segment and cuts the train there
// when something on the cutting layer touches it.
class ClothTrapUnstitcher : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(ClothTrapUnstitcher);

 public:
  static constexpr int kCuttingLayer = 12;

  int topCenterPointGroupIndex = 4;
  int bottomCenterPointGroupIndex = 6;
  engine::Ref<engine::ClothActor> cloth;
  engine::Ref<EndlessStitcher> endlessStitcher;
  int topCenterIndex = 0;
  int bottomCenterIndex = 0;
  int boxColliderLayerIndex = 11;  // the sensor's layer; the sensor's data sets it

  void Start() override;
  void FixedUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;
};

// The dress on the character's body, which colour pick-ups give a new material.
class DressController : public engine::Component {
  REFLECT_TYPE(DressController);

 public:
  static inline engine::InstanceSlot<DressController> instance;  // the first one made

  engine::Ref<engine::SkinnedMeshRenderer> skinnedMeshRenderer;
  // The girl is one mesh of several materials: the slot of the one by this name is the dress.
  std::string dressMaterial = "Dress";

  void Awake() override;
  void ChangeColor(std::shared_ptr<engine::Material> newMaterial);

 private:
  std::size_t dressSlot_ = 0;
};

}  // namespace game
