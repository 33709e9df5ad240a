#pragma once
// The level camera: trails the runner with an offset, dips on a swing, stops after
// a fail, and for the finish flies a path while turning to a look target.
#include <cstdint>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"

namespace game {

enum class StateCamera : std::int32_t { None = 0, Follow = 1, Free = 2 };

class CameraController : public engine::Component {
  REFLECT_TYPE(CameraController);

 public:
  static inline engine::InstanceSlot<CameraController> Instance;

  // Written by the runner before its first frame and by the finish.
  StateCamera _currentState = StateCamera::None;
  engine::vec3 cameraOffset{0.0f};
  float distance = 0;
  engine::Ref<engine::Transform> camTarget;
  engine::Ref<engine::Transform> camEndLookTarget;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void FixedUpdate() override;

  bool CanPlay() const;
  void SetState(StateCamera state) { _currentState = state; }
  void SetTarget(engine::Transform* nTarget) { camTarget = nTarget; }
  void SitOnSwing();
  void SitOutSwing();
  void CustomMoving(const std::vector<engine::Transform*>& newCamTarget, engine::Transform* endLookTraget);
  void FollowTarget();
  void LookAtTarget();

  bool isCustomMove() const { return _isCustomMove; }
  const engine::Tween& pathMoveTween() const { return _pathMoveTween; }

 private:
  engine::Ref<engine::Transform> _helpLookAtObject;
  engine::Ref<engine::Transform> _spareLookHelper;
  // The cut scene's way points: where the camera is, the finish's points, room to spare
  // (a path puts its start in front).
  static constexpr std::size_t kPathRoom = 18;
  std::vector<engine::vec3> _pathRoom;
  engine::Tween _pathMoveTween;
  bool _isCustomMove = false;
};

// Keeps the camera level with a target sideways only.
class CameraFollower : public engine::Component {
  REFLECT_TYPE(CameraFollower);

 public:
  engine::Ref<engine::Transform> target;
  float offset = 3;
  void FixedUpdate() override;
};

}  // namespace game
