/*
 * Moves the level camera on physics steps and, for the finish, hands it to a path tween.
 * FollowTarget eases it towards the runner while the game state is play, and swing events shift
 * cameraOffset, which the next follow step picks up. CustomMoving sets _isCustomMove, which stops
 * the follow; from then on the tween's updates turn the camera through LookAtTarget.
 * CameraFollower stands apart and takes over a target's x alone.
 */
#include "game/character/camera_controller.h"

#include <algorithm>
#include <utility>

#include "game/character/character_events.h"
#include "game/flow/game_manager.h"

namespace game {
using namespace engine;

void CameraController::Awake() {
  Instance.Claim(this, SecondInstance::DestroyObject);
  _pathRoom.reserve(kPathRoom);
}

void CameraController::OnEnable() {
  CharacterEvents::OnFlyStart.Subscribe(this, &CameraController::SitOnSwing);
  CharacterEvents::OnFlyEnd.Subscribe(this, &CameraController::SitOutSwing);
}

void CameraController::OnDisable() {
  CharacterEvents::OnFlyStart.Unsubscribe(this, &CameraController::SitOnSwing);
  CharacterEvents::OnFlyEnd.Unsubscribe(this, &CameraController::SitOutSwing);
  // The path tween is linked to this component and is killed with its disable.
}

void CameraController::Start() {
  if (GameObject* player = engine().FindWithTag("Player")) {
    camTarget = &player->transform();
    // On the spot without the extra distance: the follow step then eases it back.
    transform().SetPosition(player->transform().position() + cameraOffset);
  }
  // The cut scene's look helper is made with the level, not in the middle of the finish.
  _spareLookHelper = &engine().CreateObject("CameraLookHelper")->transform();
}

void CameraController::FixedUpdate() {
  if (!_isCustomMove && CanPlay()) FollowTarget();
}

bool CameraController::CanPlay() const {
  const GameManager* gm = GameManager::instance.get();
  return gm && gm->currentGameState == GameState::play;
}

// The two shifts must pair up, as both add to the offset rather than set it: from y 5 a swing
// gives 4, and getting off gives 5 again.
void CameraController::SitOnSwing() { cameraOffset += vec3(0, -1, 0); }
void CameraController::SitOutSwing() { cameraOffset += vec3(0, 1, 0); }

// Closes a share of the remaining gap each step: at 0.02 s a step f is 0.22, so a gap of 1 shrinks
// to 0.78, then to about 0.61. The clamp keeps a long step from overshooting. In state None the
// camera stays where it is.
void CameraController::FollowTarget() {
  const Transform* target = camTarget.get();
  if (!target) return;
  vec3 wanted;
  switch (_currentState) {
    case StateCamera::Follow: wanted = target->position() + cameraOffset - vec3(0, 0, distance); break;
    case StateCamera::Free: wanted = target->position() + cameraOffset; break;
    default: return;
  }
  const float f = std::clamp(Time::deltaTime() * 11.0f, 0.0f, 1.0f);
  const vec3 p = transform().position();
  transform().SetPosition(p + (wanted - p) * f);
}

void CameraController::CustomMoving(const std::vector<Transform*>& newCamTarget, Transform* endLookTraget) {
  camEndLookTarget = endLookTraget;
  std::vector<vec3> points = std::move(_pathRoom);  // the room made at load
  points.clear();
  points.push_back(transform().position());
  for (const Transform* t : newCamTarget)
    if (t) points.push_back(t->position());
  // Linked to this component, so its calls never outlive it.
  _pathMoveTween = DoPath(&transform(), std::move(points), 5.0f, PathType::CatmullRom, 10)
                       .SetEase(Ease::Linear)
                       .SetLink(this, LinkBehaviour::KillOnDisable)
                       .OnUpdate([this] { LookAtTarget(); });
  _isCustomMove = true;
  // The spare serves once; a later call, or one before Start, makes its own helper.
  Transform* helper = std::exchange(_spareLookHelper, nullptr).get();
  _helpLookAtObject = helper ? helper : &engine().CreateObject("CameraLookHelper")->transform();
  // The look target slides for the same 5 seconds as the flight, to the camera's present x less
  // 1.5.
  if (endLookTraget) DoMoveX(endLookTraget, transform().position().x - 1.5f, 5.0f);
}

// The helper stands where the camera is and turns at once, which gives the wanted rotation; the
// camera takes a share of that turn, 0.14 at 0.02 s a step.
void CameraController::LookAtTarget() {
  Transform* helper = _helpLookAtObject.get();
  const Transform* look = camEndLookTarget.get();
  if (!helper || !look) return;
  helper->SetPosition(transform().position());
  helper->LookAt(look->position(), vec3(0, 1, 0));
  const float t = std::clamp(Time::fixedDeltaTime() * 7.0f, 0.0f, 1.0f);
  quat from = transform().rotation();
  quat to = helper->rotation();
  if (glm::dot(from, to) < 0) to = -to;  // the short way round
  // A weighted sum of two different unit quaternions is shorter than one, so it is scaled back to
  // a valid rotation.
  transform().SetRotation(glm::normalize(from * (1 - t) + to * t));
}

void CameraController::Bind(TypeBuilder<CameraController>& b) {
  b.Field(REFLECT(_currentState));
  b.Field(REFLECT(cameraOffset));
  b.Field(REFLECT(distance));
  b.Field(REFLECT(camTarget));
  b.Field(REFLECT(camEndLookTarget));
  b.Method(REFLECT(SitOnSwing));
  b.Method(REFLECT(SitOutSwing));
}

void CameraFollower::FixedUpdate() {
  if (const Transform* t = target.get()) {
    const vec3 p = transform().position();
    transform().SetPosition(vec3(t->position().x + offset, p.y, p.z));
  }
}

void CameraFollower::Bind(TypeBuilder<CameraFollower>& b) {
  b.Field(REFLECT(target));
  b.Field(REFLECT(offset));
}

}  // namespace game
