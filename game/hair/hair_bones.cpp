/*
 * Grows, cuts, swings and finally lays out the runner's hair. A strand's length is the y scale of
 * its transform: growHairBones raises it, a saw lowers it through the bone it touches, and the
 * bone components read it to decide on wind and swing. Growing and cutting also copy the scale
 * into currentHairScale, from which the finish stretch starts. stretchHair lengthens the strands,
 * lays them out behind the runner and leaves delayed calls that loosen the bones, light the zone
 * and report the win.
 */
#include "game/hair/hair_bones.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/finish/finish_multiplier.h"
#include "game/hair/hair_movement.h"
#include "game/ui/level_ui_manager.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/vibration/vibration.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;
using Prototype::AudioCore::StreamGroup;
using Prototype::Vibration::VibrationManager;

namespace {

void GiveMaterial(const std::vector<Ref<SkinnedMeshRenderer>>& meshes, const MaterialRef& newMaterial) {
  for (const Ref<SkinnedMeshRenderer>& mesh : meshes) {
    Log::Info("Yooo Assign new mat");
    if (SkinnedMeshRenderer* r = mesh.get()) r->SetMaterial(newMaterial);
  }
}

std::vector<Ref<SkinnedMeshRenderer>> SkinnedMeshesUnder(const GameObject& root) {
  std::vector<Ref<SkinnedMeshRenderer>> out;
  for (SkinnedMeshRenderer* r : root.GetComponentsInChildren<SkinnedMeshRenderer>(true)) out.emplace_back(r);
  return out;
}

float Length(const Transform& strand) { return strand.localScale().y; }

// The shortest turn from one unit direction to another.
quat Turn(const vec3& from, const vec3& to) {
  const vec3 axis = glm::cross(from, to);
  // Directions along one line leave no axis to turn about, and normalizing a zero vector would
  // give NaN, so the answer is no turn.
  if (glm::length(axis) < 1e-6f) return quat(1, 0, 0, 0);
  // The cross product's length is the sine and the dot product the cosine; atan2 of the two stays
  // accurate at small angles, where acos loses digits.
  return glm::angleAxis(std::atan2(glm::length(axis), glm::dot(from, to)), glm::normalize(axis));
}

// The bone's end in world space: its first child's position, or its own tip offset when it is the
// last of the chain.
vec3 TipOf(const JiggleBone& bone) {
  const Transform& t = bone.transform();
  return t.childCount() > 0 ? t.GetChild(0)->position() : t.TransformPoint(bone.tipOffset);
}

}  // namespace

// ------------------------------------------------------------------ HairController

void HairController::Awake() { instance.Claim(this, SecondInstance::KeepFirst); }

void HairController::Start() {
  // The order matters: growHairBones looks for a match among the first four and falls back on the
  // fifth.
  hairColor = {Color::FromBytes(75, 38, 0, 255),    Color::FromBytes(197, 44, 103, 255),
               Color::FromBytes(26, 184, 207, 255), Color::FromBytes(217, 68, 0, 255),
               Color::FromBytes(140, 255, 44, 255), Color::FromBytes(140, 128, 44, 255),
               Color(0, 0, 0, 0)};
  skinnedMesh = SkinnedMeshesUnder(gameObject());
}

void HairController::growHairBones(MaterialRef& newMaterial) {
  int slot = 4;
  const Color picked = newMaterial ? newMaterial->color : Color();
  // The match is exact, so a pick-up's material must hold one of these colours to the last digit.
  // The third colour gives slot 2, anything else keeps slot 4. The min keeps the search inside a
  // list that Start has not filled yet; the size test further down then leaves the base alone.
  auto found = std::find_if(hairColor.begin(), hairColor.begin() + std::min<std::size_t>(4, hairColor.size()),
                            [&picked](const Color& c) { return c == picked; });
  if (found != hairColor.begin() + std::min<std::size_t>(4, hairColor.size())) {
    slot = static_cast<int>(found - hairColor.begin());
  } else {
    Log::Info("Yooo Color Yellow");
  }
  if (SkinnedMeshRenderer* base = hairBaseMesh.get()) {
    const int index = baseHairMaterialIndex;
    if (index < 0 || index >= static_cast<int>(base->materials.size())) {
      Log::Error("HairController: the hair base has no material " + std::to_string(index));
    } else if (slot < static_cast<int>(hairColor.size())) {
      // Its own copy, as the model's materials are shared by every copy of the model and kept between levels.
      if (!_baseMaterial || base->materials[static_cast<std::size_t>(index)] != _baseMaterial)
        _baseMaterial = base->MakeMaterialUnique(index);
      _baseMaterial->color = hairColor[static_cast<std::size_t>(slot)];
    }
  }
  // Kept for the saws, which give a cut-off piece the same material.
  currentMaterial = newMaterial;
  changeColor(newMaterial);
  const int strands = std::min(transform().childCount(), kGrowingStrands);
  for (int i = 0; i < strands; ++i)
    if (auto* strand = transform().GetChild(i)->gameObject().GetComponent<HairBoneController>()) strand->growHairBone();
}

void HairController::changeColor(const MaterialRef& newMaterial) { GiveMaterial(skinnedMesh, newMaterial); }

void HairController::resetHair() {
  for (Transform* strand : transform().children()) {
    vec3 s = strand->localScale();
    s.y = 1;
    strand->SetLocalScale(s);
  }
}

void HairController::stretchHair() {
  for (int i = 0; i < transform().childCount(); ++i)
    if (auto* strand = transform().GetChild(i)->gameObject().GetComponent<HairBoneController>())
      strand->gooBackToNormalScale();
  // Last, because it reads the stretched scales to work out the droop and turns the strands from
  // the angles the stretch has just set.
  layBehind();
}

void HairController::layBehind() {
  CharacterMovementController* runner = GetComponentInParent<CharacterMovementController>();
  if (!runner || transform().childCount() == 0) return;
  Transform& root = transform();
  // Off the head, onto her body: the head's idle sway would wave the whole length about.
  root.SetParent(&runner->transform(), true);
  const vec3 back = -runner->transform().forward();
  // Her heading flattened to the ground; the tiny z keeps normalize from dividing by zero if she
  // faces straight up or down.
  const vec3 behind = glm::normalize(vec3(back.x, 0, back.z) + vec3(0, 0, 1e-6f));
  const vec3 side = glm::cross(vec3(0, 1, 0), behind);
  // A unit direction tilted down from straight behind by slope radians: 0 is level, a quarter turn
  // is straight down.
  const auto below = [&behind](float slope) { return glm::normalize(behind * std::cos(slope) - vec3(0, std::sin(slope), 0)); };
  // The whole hair turned to lie out behind her, dipping towards the track.
  vec3 mean(0);
  // A strand runs along its own negative y. The sum gives the hair's overall direction, and if the
  // strands cancel out there is none to turn, so the root keeps its rotation.
  for (const Transform* strand : root.children()) mean += strand->TransformDirection(vec3(0, -1, 0));
  if (glm::length(mean) > 1e-4f) root.SetRotation(Turn(glm::normalize(mean), below(glm::radians(kDip))) * root.rotation());

  // Each strand in its place in the fan, a little to her side, and drooping: its bones from a little
  // steeper than the dip at her head to a little flatter at the tip. Only a little: a bone turned
  // far off its strand is skewed by the strand's long scale, its tube flattened into a fin.
  for (const Transform* strandTransform : root.children()) {
    const auto* strand = strandTransform->gameObject().GetComponent<HairBoneController>();
    const BonesRootController* chain = strand ? strand->bns.get() : nullptr;
    if (!chain) continue;
    // Read after the whole hair has turned. Just the sideways part of this direction is used,
    // scaled by kFan, so a strand that leans to one side fans out to that side.
    const vec3 own = strandTransform->TransformDirection(vec3(0, -1, 0));
    const vec3 out = glm::normalize(behind + kFan * glm::dot(own, side) * side);
    // The longer the strand against its width, the more a turn skews it: long hair droops less.
    const vec3 scale = strandTransform->localScale();
    // Length against width, with a floor under each divisor so that a flat scale cannot divide by
    // zero.
    const float slender = std::abs(scale.y) / std::max(1e-3f, std::abs(scale.x));
    // Full droop up to a ratio of kSlenderest, then less in proportion: at twice that ratio the
    // droop is half.
    const float droop = kDroop * std::min(1.0f, kSlenderest / std::max(1e-3f, slender));
    const int n = static_cast<int>(chain->bonHairHolders.size());
    for (int i = 0; i < n; ++i) {
      JiggleBone* bone = chain->bonHairHolders[static_cast<std::size_t>(i)].get();
      if (!bone) continue;
      Transform& t = bone->transform();
      const float share = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.5f;
      // With three bones the shares are 0, 0.5 and 1, so the slopes are kDip + droop, kDip and
      // kDip - droop. A lone bone takes the share 0.5 and lies at kDip exactly.
      const float slope = glm::radians(kDip + droop * (1.0f - 2.0f * share));
      const vec3 wanted = glm::normalize(out * std::cos(slope) - vec3(0, std::sin(slope), 0));
      // Turned in its parent's space, where the strand's scale would skew a turn in the world's. Set
      // by the game, the pose is the jiggle bone's rest pose from now on.
      const mat4 toParent = t.parent() ? glm::inverse(t.parent()->localToWorldMatrix()) : mat4(1.0f);
      // The zero in w leaves the parent's position out, as these are directions. The positions are
      // read afresh for each bone, so turns already given to the bones above it are counted in.
      const vec3 from = vec3(toParent * vec4(TipOf(*bone) - t.position(), 0.0f));
      const vec3 to = vec3(toParent * vec4(wanted, 0.0f));
      // A bone with no length has no direction to turn from and keeps its rotation.
      if (glm::length(from) < 1e-6f || glm::length(to) < 1e-6f) continue;
      // The turn goes on the left because it is expressed in the parent's space, and normalizing
      // keeps rounding errors out of the rotation.
      t.SetLocalRotation(glm::normalize(Turn(glm::normalize(from), glm::normalize(to)) * t.localRotation()));
    }
  }
}

void HairController::Bind(TypeBuilder<HairController>& b) {
  b.Field(REFLECT(hairBaseMesh));
  b.Field(REFLECT(baseHairMaterialIndex));
  b.Method(REFLECT(resetHair));
  b.Method(REFLECT(stretchHair));
}

// ------------------------------------------------------------------ BonesRootController

void BonesRootController::addNewHairPices() {
  // Runs again at every growth of a long strand. It sets fixed values and adds nothing up, so
  // repeating it is harmless.
  for (std::size_t i = 0; i < bonHairHolders.size(); ++i)
    if (JiggleBone* j = bonHairHolders[i].get()) {
      j->windEnabled = true;
      j->rotationInertia = 0.85f;
      // The first bone of the list is held a little less stiffly than the rest.
      j->stiffness = i == 0 ? 0.2f : 0.25f;
      j->dampening = 0.65f;
    }
}

// Takes back the wind and inertia that addNewHairPices gives, and sets one stiffness for the whole
// chain, first bone included.
void BonesRootController::resetJiggleSatate() {
  for (const Ref<JiggleBone>& bone : bonHairHolders)
    if (JiggleBone* j = bone.get()) {
      j->windEnabled = false;
      j->rotationInertia = 0;
      j->stiffness = 0.25f;
      j->dampening = 1.0f;
    }
}

// The bones are not switched off: they get high inertia, little stiffness, a slight downward pull
// and an off-centre mass. It is called a second after the stretch, when layBehind has already set
// the pose they start from.
void BonesRootController::disable() {
  for (const Ref<JiggleBone>& bone : bonHairHolders)
    if (JiggleBone* j = bone.get()) {
      j->rotationInertia = 1.0f;
      j->stiffness = 0.05f;
      j->gravity = vec3(0, -0.15f, 0);
      j->centerOfMass = vec3(-0.3f, 0.1f, 0);
      // From its rest pose, the stretch's: a new centre of mass would swing the laid-out hair about.
      j->ResetSimulation();
    }
}

void BonesRootController::Bind(TypeBuilder<BonesRootController>& b) {
  b.Field(REFLECT(bonHairHolders));
  b.Method(REFLECT(addNewHairPices));
  b.Method(REFLECT(resetJiggleSatate));
  b.Method(REFLECT(disable));
}

// ------------------------------------------------------------------ HairBoneController

void HairBoneController::Awake() {
  // A strand not yet grown or cut stretches from the length it was given.
  currentHairScale = transform().localScale();
}

void HairBoneController::growHairBone() {
  const float length = Length(transform());
  // Tests the length before this step, so a strand that has just grown past 3 gets its livelier
  // bones at the next growth.
  if (length > 3)
    if (BonesRootController* bones = bns.get()) bones->addNewHairPices();
  // Also tested before the step, so the last growth may end above kLongest, by less than one
  // kStep.
  if (length < kLongest) {
    vec3 s = transform().localScale();
    s.y += kStep;
    transform().SetLocalScale(s);
  } else {
    Log::Info("Rechead max value");
  }
  currentHairScale = transform().localScale();
}

void HairBoneController::cutHair(int value) {
  vec3 s = transform().localScale();
  // Each bone cut off takes one kStep, and the floor of 1 keeps a strand from shrinking away or
  // turning inside out.
  s.y = std::max(1.0f, s.y - kStep * static_cast<float>(value));
  transform().SetLocalScale(s);
  currentHairScale = transform().localScale();
}

void HairBoneController::resertHairJiggleConfig() {
  if (BonesRootController* bones = bns.get()) bones->resetJiggleSatate();
}

void HairBoneController::gooBackToNormalScale() {
  // Doubles the kept scale and not the present one, so a strand of 6 becomes 12 and a second call
  // leaves it at 12. The delayed calls below would be queued again, though.
  transform().SetLocalScale(vec3(currentHairScale.x, currentHairScale.y * 2, currentHairScale.z));
  // As if called by name later on: they go on while the strand is disabled and end with it.
  Ref<HairBoneController> self(this);
  // The delays set the order: the bones loosen, then the zone hands its value to the interface,
  // then the win is reported there. Every strand queues its own three, so the later two steps run
  // once per strand.
  DelayedCall(1.0f, [self] { if (HairBoneController* h = self.get()) h->disableJiggle(); }).SetLink(this);
  DelayedCall(2.0f, [self] { if (HairBoneController* h = self.get()) h->finishMultiplier(); }).SetLink(this);
  DelayedCall(3.0f, [self] { if (HairBoneController* h = self.get()) h->playerWin(); }).SetLink(this);
  const vec3 e = transform().localEulerAngles();
  // Tilts the strand to a fixed 25 degrees about x and leaves its other two angles alone.
  transform().SetLocalEulerAngles(vec3(25, e.y, e.z));
}

void HairBoneController::disableJiggle() {
  if (BonesRootController* bones = bns.get()) bones->disable();
}

// Goes through the holder to the zone recorded last; if the hair reached none, there is nothing to
// light.
void HairBoneController::finishMultiplier() {
  if (FinishMultiplierHolderController* holder = FinishMultiplierHolderController::instance.get())
    if (FinishMultiplierController* zone = holder->finisMultiplierController.get()) zone->setMaterial();
}

void HairBoneController::playerWin() {
  if (UiManager* ui = UiManager::instance.get()) ui->playerWin();
}

void HairBoneController::Bind(TypeBuilder<HairBoneController>& b) {
  b.Field(REFLECT(bns));
  b.Method(REFLECT(growHairBone));
  b.Method(REFLECT(cutHair));
  b.Method(REFLECT(resertHairJiggleConfig));
  b.Method(REFLECT(gooBackToNormalScale));
  b.Method(REFLECT(disableJiggle));
  b.Method(REFLECT(finishMultiplier));
  b.Method(REFLECT(playerWin));
}

// ------------------------------------------------------------------ BoneController

void BoneController::Start() {
  hairBoneController = GetComponentInParent<HairBoneController>();
  jiggle = GetComponent<JiggleBone>();
}

// Checked every frame because a saw can shorten a strand whose wind addNewHairPices had switched
// on.
void BoneController::Update() {
  const HairBoneController* strand = hairBoneController.get();
  if (strand && Length(strand->transform()) < 3)
    if (JiggleBone* j = jiggle.get()) j->windEnabled = false;
}

// Follows first children down from the touched bone, counts the bones below it and cuts the strand
// by that number, so a hit near the head costs more. In a chain of five bones with a plain end
// child, touching the second passes the third, fourth and fifth and returns 3.
int BoneController::downScaleHair() {
  int count = 0;
  const Transform* at = &transform();
  while (at->childCount() > 0) {
    at = at->GetChild(0);
    // A child without this component marks the chain's end, which is where the cut is made.
    if (!at->gameObject().GetComponent<BoneController>()) {
      if (HairBoneController* strand = hairBoneController.get()) strand->cutHair(count);
      return count;
    }
    ++count;
    Log::Info(std::to_string(count));
  }
  return count;  // a chain with nothing past its last bone is not cut
}

void BoneController::Bind(TypeBuilder<BoneController>&) {}

// ------------------------------------------------------------------ RootBonesSwingerController

void RootBonesSwingerController::Start() {
  characterInputController = GetComponentInParent<CharacterInputController>();
  _runner = GetComponentInParent<CharacterMovementController>();
  jiggle = GetComponent<JiggleBone>();
  hairBoneController = GetComponentInParent<HairBoneController>();
}

void RootBonesSwingerController::Update() {
  JiggleBone* j = jiggle.get();
  if (!j) return;
  const CharacterInputController* input = characterInputController.get();
  const float d = input ? input->getTouchesDiference() : 0.0f;
  // A drag beyond 1 either way throws the mass to one side once; canSwing then blocks further
  // throws until returnToIdleState has brought the depth back to zero.
  if (d > 1 && canSwing) {
    canSwing = false;
    j->centerOfMass.z = 10;
  } else if (d < -1 && canSwing) {
    j->centerOfMass.z = -10;
    canSwing = false;
  }
  const HairBoneController* strand = hairBoneController.get();
  // A strand longer than 4 lets the swing fade step by step, beginning in the frame of the throw;
  // a shorter one has it cleared at once.
  if (strand && Length(strand->transform()) > 4) returnToIdleState();
  else j->centerOfMass.z = 0;
  // Works on the mass's x alone, so it does not disturb the swing held in z.
  FollowTheRun(*j);
}

void RootBonesSwingerController::FollowTheRun(JiggleBone& j) {
  const CharacterMovementController* runner = _runner.get();
  if (!runner) return;
  const States state = runner->state();
  const float dt = Time::deltaTime();
  // A sudden stop throws the hair forward: the mass jumps back and is let go again.
  // Not once the run is over: the finger lifted at the finish must not stir the stretched hair.
  if (_lastState == static_cast<int>(States::Running) && state == States::Stoping && runner->CanPlay()) _kick = kStopKick;
  // Stored after the test, so the kick starts in the single frame where running turns into
  // stopping.
  _lastState = static_cast<int>(state);
  // The power of the frame time makes the fade independent of the frame rate: 0.8 for a sixtieth
  // of a second, 0.64 for a thirtieth. The cut-off below ends it, as multiplying alone would leave
  // an ever smaller rest.
  _kick *= std::pow(0.8f, dt * 60);
  if (std::abs(_kick) < 0.01f) _kick = 0;
  // Counted from zero for each ride, so the sway starts at the sine's zero and does not jump in.
  _rideSeconds = state == States::Flying ? _rideSeconds + dt : 0;
  const float sway = kRideSway * std::sin(_rideSeconds * kRideSwaysPerSecond * 6.2831853f);
  const float offset = _kick + sway;
  // Adds the change since the last frame, not the whole offset, so what the mass held in x before
  // is kept. Going from 0.5 to 0.3 moves it by -0.2, and an offset of 0 restores it.
  j.centerOfMass.x += offset - _applied;
  _applied = offset;
}

void RootBonesSwingerController::returnToIdleState() {
  JiggleBone* j = jiggle.get();
  if (!j) return;
  float& depth = j->centerOfMass.z;
  // One unit towards zero per call, from either side. The clamp stops a rest such as 0.4 from
  // crossing over and yields an exact zero, which the test below depends on.
  if (depth != 0) depth = depth > 0 ? std::max(0.0f, depth - 1.0f) : std::min(0.0f, depth + 1.0f);
  if (depth == 0) canSwing = true;
}

void RootBonesSwingerController::Bind(TypeBuilder<RootBonesSwingerController>& b) {
  b.Field(REFLECT(canSwing));
  b.Method(REFLECT(returnToIdleState));
}

// ------------------------------------------------------------------ WavyHairController

void WavyHairController::Awake() { skinnedMesh = SkinnedMeshesUnder(gameObject()); }

void WavyHairController::changeColor(const MaterialRef& newMaterial) { GiveMaterial(skinnedMesh, newMaterial); }

void WavyHairController::Bind(TypeBuilder<WavyHairController>&) {}

// ------------------------------------------------------------------ SawCutterController

void SawCutterController::Start() {
  if (transform().childCount() > 0) cutPlace = transform().GetChild(0);
}

void SawCutterController::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("HairBone")) return;
  BoneController* bone = other.gameObject().GetComponent<BoneController>();
  if (!bone) return;
  // The bone cuts its own strand and returns how many bones were below it; the same number sizes
  // the falling piece.
  const int scaler = bone->downScaleHair();
  AudioController::PlaySound("Cut", StreamGroup::FX, 1.0f, false, 1.0f);
  if (VibrationManager* v = VibrationManager::Instance.get()) v->TriggerSuccess();
  makeCutableHairPices(scaler);
}

void SawCutterController::makeCutableHairPices(int scaler) {
  if (!hairPiece) return;
  const Transform* place = cutPlace.get();
  // Three units back along world z and five up from the marked place, or from the saw itself if it
  // has no child to mark one.
  const vec3 at = (place ? place->position() : transform().position()) - vec3(0, 0, 1) * 3.0f + vec3(0, 1, 0) * 5.0f;
  GameObject* piece = engine().Instantiate(*hairPiece, at, quat(1, 0, 0, 0));
  if (!piece) return;
  if (auto* wavy = piece->GetComponent<WavyHairController>()) {
    // Hair never recoloured has no material to hand on: the piece keeps its own.
    if (const HairController* hair = HairController::instance.get(); hair && hair->currentMaterial)
      wavy->changeColor(hair->currentMaterial);
  }
  vec3 s = piece->transform().localScale();
  // Stretched by the number of bones cut off: a piece 0.5 high cut at four bones becomes 2.
  s.y *= static_cast<float>(scaler);
  piece->transform().SetLocalScale(s);
  piece->transform().SetLocalEulerAngles(vec3(100, 180, 0));
  // Removed after three seconds, so repeated cuts do not fill the scene with pieces.
  engine().Destroy(piece, 3.0f);
}

void SawCutterController::Bind(TypeBuilder<SawCutterController>& b) {
  b.Field(REFLECT(hairPiece));
  b.Method(REFLECT(makeCutableHairPices));
}

void HairColorController::Bind(TypeBuilder<HairColorController>&) {}

}  // namespace game
