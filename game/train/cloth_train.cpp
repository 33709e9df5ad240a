/*
 * Keeps a train of cloth segments that grows at its tail and is cut where a sensor meets something
 * on the cutting layer. To grow, the controller takes a spare or copies the template, places it at
 * the tail's centre and has the tail sew itself to it. Each segment holds the stitches to the one
 * behind it and has a separate sensor object that follows its cloth. A sensor reports a cut to the
 * controller, which loosens that segment and sets aside those behind it for reuse. The dress
 * controller works apart from this, changing one material of a skinned mesh.
 */
#include "game/train/cloth_train.h"

#include <algorithm>

#include "game/character/character_events.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/vibration/vibration.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;
using Prototype::AudioCore::StreamGroup;
using Prototype::Vibration::VibrationManager;

namespace {
constexpr int kCenterGroup = 5;  // the segment cloth's centre point

// Room in a segment's stitcher for stitching it to the next one.
void ReserveStitches(EndlessStitcher& segment) {
  ClothStitcher* s = segment.stitcher.get();
  const ClothActor* own = segment.sewnCloth1.get();
  const ParticleGroup* g = own ? own->group(segment.sewnParticleIndexGroup1) : nullptr;
  // Stitch makes at most one stitch per particle of this group, so this is room for one full set.
  if (s && g) s->Reserve(g->particles.size());
}

// The first particle of an actor's group, or -1 when the group is missing or empty.
int FirstParticle(const ClothActor* actor, int groupIndex) {
  const ParticleGroup* g = actor ? actor->group(groupIndex) : nullptr;
  return g && !g->particles.empty() ? g->particles.front() : -1;
}
}  // namespace

// ------------------------------------------------------------------ ClothController

void ClothController::Awake() { instance.Claim(this, SecondInstance::Replace); }

void ClothController::Start() {
  if (ClothWearer* wearer = ClothWearer::Current()) wearer->AttachCloth(this);
  MakeSpares();
}

// As many segments as the train can still take, each woken once (its cloth builds its grid,
// its renderer is added) and put to sleep again, its sensor made: taking one allocates nothing.
void ClothController::MakeSpares() {
  const int n = segmentsCount();
  // The last segment also supplies the parent for the copies, so an empty train gets no spares.
  if (n == 0 || !segmentTemplate || !_clothStichers.back()) return;
  Transform* parent = _clothStichers.back()->transform().parent();
  _clothStichers.reserve(static_cast<std::size_t>(std::max(_maxStichersCount, n)));
  // Clamped at 0, since a negative limit would turn into a huge size in the cast.
  _spares.reserve(static_cast<std::size_t>(std::max(_maxStichersCount, 0)));
  for (const Ref<EndlessStitcher>& segment : _clothStichers)
    if (segment) ReserveStitches(*segment);
  // With a limit of 10 and 3 segments in the train, k runs from 3 to 9 and makes 7 spares.
  for (int k = n; k < _maxStichersCount; ++k) {
    GameObject* copy = engine().Instantiate(*segmentTemplate, parent);
    if (!copy) break;
    auto* segment = copy->GetComponent<EndlessStitcher>();
    // A template without the component would fail the same way each time, so the loop ends here.
    if (!segment) {
      engine().Destroy(copy);
      break;
    }
    // Awake together, so the cloth sizes its buffers for the train at its longest.
    copy->SetActive(true);
    // Made ahead of the segment's Start, which then finds the sensor and only switches it on.
    segment->MakeSensor();
    ReserveStitches(*segment);
    _spares.push_back(segment);
  }
  for (const Ref<EndlessStitcher>& segment : _spares) segment->gameObject().SetActive(false);
}

// A spare segment ready to be placed, its stitches of an earlier turn in the train undone;
// null when none is left.
GameObject* ClothController::TakeSpare() {
  while (!_spares.empty()) {
    EndlessStitcher* segment = _spares.back().get();
    _spares.pop_back();
    // An entry that is gone or already awake is dropped and the next one tried.
    if (!segment || segment->gameObject().activeSelf()) continue;
    // A cut clears only the segment it hits; those set aside behind it still carry their stitches
    // until this point.
    if (ClothStitcher* s = segment->stitcher.get()) s->Clear();
    // Stitch does nothing without a second cloth, so a reused segment cannot be sewn to its former
    // neighbour.
    segment->sewnCloth2 = nullptr;
    return &segment->gameObject();
  }
  return nullptr;
}

// Does nothing when the train is full or empty. The new segment joins the list last, after the old
// tail has been sewn to it.
void ClothController::AddSegment() {
  const int n = segmentsCount();
  if (n >= _maxStichersCount || n == 0 || !segmentTemplate) return;
  EndlessStitcher* tail = _clothStichers.back().get();
  if (!tail) return;
  GameObject* copy = TakeSpare();
  if (!copy) copy = engine().Instantiate(*segmentTemplate, tail->transform().parent());
  if (!copy) return;
  // The copy waits inactive until it is placed and stitched.
  copy->SetActive(false);
  auto* cloth = copy->GetComponent<ClothActor>();
  // Must be set before the tail's Stitch below, which reads it.
  tail->sewnCloth2 = cloth;
  if (ClothActor* own = tail->sewnCloth1.get()) {
    const int centre = FirstParticle(own, kCenterGroup);
    // The group holds the actor's own particle numbers, while positions are looked up by solver
    // index, hence the conversion.
    if (centre >= 0) copy->transform().SetPosition(own->GetParticlePosition(own->SolverIndex(centre)));
  }
  copy->SetActive(true);
  tail->Stitch();
  if (auto* stitcher = copy->GetComponent<EndlessStitcher>()) _clothStichers.push_back(stitcher);
}

void ClothController::AddSegments(int count) {
  // Calls past the limit do nothing: with 8 segments and a limit of 10, a count of 5 adds 2.
  for (int i = 0; i < count; ++i) AddSegment();
}

// Cuts the train behind the given segment, which itself stays. With segments 0 to 5 and a cut at
// 2, segment 2 is unstitched, cut becomes 3, and 3, 4 and 5 are put to sleep and leave the list. A
// segment that is not in the train leaves cut at the list's size, so nothing changes.
void ClothController::RemoveSegment(EndlessStitcher* endlessStitcher) {
  std::size_t cut = _clothStichers.size();
  for (std::size_t i = 0; i < _clothStichers.size(); ++i) {
    EndlessStitcher* s = _clothStichers[i].get();
    if (i >= cut) {
      if (!s) continue;
      s->gameObject().SetActive(false);
      // One that something holds keeps its hold: it is not taken again.
      if (!s->GetComponent<ParticleAttachment>()) _spares.push_back(s);
    } else if (s && s == endlessStitcher) {
      s->Unstitch();
      cut = i + 1;
    }
  }
  // Erased after the loop, so the indices it walks stay valid.
  if (cut < _clothStichers.size()) _clothStichers.erase(_clothStichers.begin() + static_cast<std::ptrdiff_t>(cut), _clothStichers.end());
}

void ClothController::ChangeColor(std::shared_ptr<Material> newMaterial) {
  if (!newMaterial || !_selfMaterial) return;
  // Cloth is seen from both sides whatever material lends it its colour.
  const bool doubleSided = _selfMaterial->doubleSided;
  // Copied into the train's own material rather than swapped for it, so whatever uses that
  // material changes colour and the lender is untouched.
  _selfMaterial->CopyPropertiesFromMaterial(*newMaterial);
  _selfMaterial->doubleSided = doubleSided;
}

void ClothController::AttachClothPoint(Transform* target, bool isLeft, int attachmentID) {
  // The ID is the segment's place in the train, counted from 0.
  if (attachmentID < 0 || attachmentID >= segmentsCount()) return;
  if (EndlessStitcher* s = _clothStichers[static_cast<std::size_t>(attachmentID)].get()) s->AttachToTarget(target, isLeft);
}

void ClothController::Bind(TypeBuilder<ClothController>& b) {
  b.Field(REFLECT(segmentTemplate));
  b.Field(REFLECT(_selfMaterial));
  b.Field(REFLECT(_clothStichers));
  b.Field(REFLECT(_maxStichersCount));
  b.Method(REFLECT(AddSegment));
  b.Method(REFLECT(AddSegments));
}

// ------------------------------------------------------------------ EndlessStitcher

void EndlessStitcher::Awake() {
  stitcher = GetComponent<ClothStitcher>();
  for (auto& hold : _spareHolds)
    if (!hold) hold = std::make_unique<ParticleAttachment>();
}

void EndlessStitcher::Start() {
  // OnEnable leaves the sensor alone until this is set, so the first switching-on belongs to
  // Start.
  _started = true;
  if (stitchAtStart) Stitch();
  if (spawnUnstitchCollider && colliderTemplate) {
    // MakeSensor has already made and linked it, so a second one is not needed.
    if (GameObject* made = spawnedCollider.get()) {
      made->SetActive(true);
      return;
    }
    GameObject* sensor = engine().Instantiate(*colliderTemplate, colliderTemplate->position(), colliderTemplate->rotation());
    spawnedCollider = sensor;
    _selfCloth = GetComponent<ClothActor>();
    // The sensor needs both: the cloth to follow and the segment to name when it is cut.
    if (auto* unstitcher = sensor ? sensor->GetComponent<ClothTrapUnstitcher>() : nullptr) {
      unstitcher->cloth = _selfCloth;
      unstitcher->endlessStitcher = this;
    }
  }
}

void EndlessStitcher::MakeSensor() {
  if (!spawnUnstitchCollider || !colliderTemplate || spawnedCollider) return;
  GameObject* sensor = engine().Instantiate(*colliderTemplate, colliderTemplate->position(), colliderTemplate->rotation());
  if (!sensor) return;
  // Kept asleep, so a spare has no working sensor before it joins the train.
  sensor->SetActive(false);
  spawnedCollider = sensor;
  _selfCloth = GetComponent<ClothActor>();
  if (auto* unstitcher = sensor->GetComponent<ClothTrapUnstitcher>()) {
    unstitcher->cloth = _selfCloth;
    unstitcher->endlessStitcher = this;
  }
}

void EndlessStitcher::OnEnable() {
  GameObject* sensor = spawnedCollider.get();
  if (!sensor || !_started) return;
  // Back where a new one would be made; it keeps to the segment from its next step.
  if (colliderTemplate) sensor->transform().SetPositionAndRotation(colliderTemplate->position(), colliderTemplate->rotation());
  sensor->SetActive(true);
}

void EndlessStitcher::OnDisable() {
  // The sensor is an object of its own, so it does not go to sleep with the segment unless told
  // to.
  if (GameObject* sensor = spawnedCollider.get()) sensor->SetActive(false);
}

// Sews this segment's cloth to the next, pairing the two groups in order: first with first, second
// with second. Groups of 5 and 4 particles give 4 stitches. A missing cloth, stitcher or group
// means none are added.
void EndlessStitcher::Stitch() {
  ClothActor* a = sewnCloth1.get();
  ClothActor* b = sewnCloth2.get();
  ClothStitcher* s = stitcher.get();
  if (!a || !b || !s) return;
  s->actor1 = a;
  s->actor2 = b;
  const ParticleGroup* groupA = a->group(sewnParticleIndexGroup1);
  const ParticleGroup* groupB = b->group(sewnParticleIndexGroup2);
  if (!groupA || !groupB) return;
  // Every call adds a full set; particles of B beyond A's count stay free.
  for (std::size_t i = 0; i < groupA->particles.size() && i < groupB->particles.size(); ++i)
    s->AddStitch(groupA->particles[i], groupB->particles[i]);
  // Handed over once, after the whole set has been added.
  s->PushToSolver();
}

void EndlessStitcher::Unstitch() {
  // These are the stitches to the segment behind. Those to the segment in front belong to that
  // one, so the front of the train holds together.
  if (ClothStitcher* s = stitcher.get()) s->Clear();
  AudioController::PlaySound("Cut", StreamGroup::FX, 1.0f, false, 1.0f);
  if (VibrationManager* v = VibrationManager::Instance.get()) v->TriggerSuccess();
}

void EndlessStitcher::AttachToTarget(Transform* target, bool isLeft) {
  ClothActor* cloth = _selfCloth.get();
  if (!cloth) return;
  // Set up before its creation calls, so the hold starts from the target given.
  Engine::ConstructionScope scope(engine());
  // The first hold of each edge is made with the segment; a held segment is never taken again.
  std::unique_ptr<ParticleAttachment> hold = std::move(_spareHolds[isLeft ? 0 : 1]);
  // The slot is empty once its hold has been moved out, so a second hold on the same edge is made
  // here.
  if (!hold) hold = std::make_unique<ParticleAttachment>();
  // The pointer is kept because ownership passes to the object on the next line.
  ParticleAttachment* attachment = hold.get();
  gameObject().AttachComponent(std::move(hold), CallbacksOf<ParticleAttachment>());
  attachment->actor = cloth;
  attachment->particleGroup = isLeft ? _leftAttachGroupIndex : _rightAttachGroupIndex;
  attachment->target = target;
  attachment->SetEnabled(true);
}

void EndlessStitcher::Bind(TypeBuilder<EndlessStitcher>& b) {
  b.Field(REFLECT(sewnCloth1));
  b.Field(REFLECT(sewnParticleIndexGroup1));
  b.Field(REFLECT(sewnCloth2));
  b.Field(REFLECT(sewnParticleIndexGroup2));
  b.Field(REFLECT(stitchAtStart));
  b.Field(REFLECT(spawnUnstitchCollider));
  b.Field(REFLECT(_leftAttachGroupIndex));
  b.Field(REFLECT(_rightAttachGroupIndex));
  b.Field(REFLECT(colliderTemplate));
  b.Method(REFLECT(Stitch));
  b.Method(REFLECT(Unstitch));
}

// ------------------------------------------------------------------ ClothTrapUnstitcher

void ClothTrapUnstitcher::Start() {
  const ClothActor* actor = cloth.get();
  if (!actor) return;
  // A missing or empty group gives -1, raised to 0 so that the actor's first particle stands in.
  // FixedUpdate relies on both indices staying as they are read here.
  topCenterIndex = actor->SolverIndex(std::max(FirstParticle(actor, topCenterPointGroupIndex), 0));
  bottomCenterIndex = actor->SolverIndex(std::max(FirstParticle(actor, bottomCenterPointGroupIndex), 0));
}

void ClothTrapUnstitcher::FixedUpdate() {
  const ClothActor* actor = cloth.get();
  if (!actor) {
    // With its cloth gone the sensor has nothing to follow, so it removes itself.
    engine().Destroy(&gameObject());
    return;
  }
  const vec3 top = actor->GetParticlePosition(topCenterIndex);
  const vec3 bottom = actor->GetParticlePosition(bottomCenterIndex);
  // Halfway between the two centres: heights of 2 and 1 put the sensor at 1.5.
  transform().SetPosition((top + bottom) * 0.5f);
}

void ClothTrapUnstitcher::OnTriggerEnter(Collider& other) {
  if (other.gameObject().layer() != kCuttingLayer) return;
  // Goes through the train, because the segments behind the cut have to leave it as well.
  if (ClothController* train = ClothController::instance.get()) train->RemoveSegment(endlessStitcher.get());
}

void ClothTrapUnstitcher::Bind(TypeBuilder<ClothTrapUnstitcher>& b) {
  b.Field(REFLECT(topCenterPointGroupIndex));
  b.Field(REFLECT(bottomCenterPointGroupIndex));
  b.Field(REFLECT(boxColliderLayerIndex));
}

// ------------------------------------------------------------------ DressController

void DressController::Awake() {
  instance.Claim(this, SecondInstance::KeepFirst);
  if (!skinnedMeshRenderer) skinnedMeshRenderer = GetComponent<SkinnedMeshRenderer>();
  // Slot 0 stands when no material carries the dress's name; otherwise the first match is taken.
  dressSlot_ = 0;
  if (const SkinnedMeshRenderer* r = skinnedMeshRenderer.get())
    for (std::size_t i = 0; i < r->materials.size(); ++i)
      if (r->materials[i] && r->materials[i]->name == dressMaterial) {
        dressSlot_ = i;
        break;
      }
}

void DressController::ChangeColor(std::shared_ptr<Material> newMaterial) {
  SkinnedMeshRenderer* r = skinnedMeshRenderer.get();
  if (!r) return;
  // Only the dress's slot changes, leaving the other materials alone. A renderer with an empty
  // list has no slot 0, so its material is set as a whole.
  if (dressSlot_ < r->materials.size()) r->materials[dressSlot_] = std::move(newMaterial);
  else r->SetMaterial(std::move(newMaterial));
}

void DressController::Bind(TypeBuilder<DressController>& b) {
  b.Field(REFLECT(skinnedMeshRenderer));
  b.Field(REFLECT(dressMaterial));
}

}  // namespace game
