#pragma once
// What a hair level wires between the runner, her hair and its interface: the pick-ups
// that grow the hair, the swing trigger that seats her and starts its seat, the finish stage
// and the lose panel after a fail, the revive button's advertisement, and the way between
// the two forms of the runner.
#include <string>

#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"

namespace game {

class SeatController;

// Grows the hair one step with its material when the runner takes it.
class HairGrowthPickUp : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(HairGrowthPickUp);

 public:
  engine::MaterialRef mat;  // its own renderer's when unset

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  bool _taken = false;
};

// Seats the runner on `sitPoint` once, and starts `seat` flying when she sits.
class HairSwingTrigger : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(HairSwingTrigger);

 public:
  engine::Ref<engine::Transform> sitPoint;
  engine::Ref<SeatController> seat;

  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void FlyingHandle(bool flying);
  bool handled() const { return _isCollisionHandle; }

 private:
  bool _isCollisionHandle = false;
  bool _seatStarted = false;
};

// The level's end: at the finish the run stops, the runner turns to face back over the
// reward zones, the zones show their values and the hair stretches out over them; after
// a fail the lose panel shows.
class HairLevelFlow : public engine::Component {
  REFLECT_TYPE(HairLevelFlow);

 public:
  float turnSeconds = 0.6f;
  float stretchDelay = 0.8f;  // after the turn
  float loseDelay = 1.0f;
  engine::Ref<engine::Transform> cameraPoint;  // where the camera goes to watch the stretch
  float cameraSeconds = 1.2f;

  void OnEnable() override;
  void OnDisable() override;
  void WinHandle(float value);
  void FailHandle(float value);

  bool finishing() const { return _finishing; }

 private:
  void StartStretch();

  bool _finishing = false;
  engine::Tween _turnTween;
  engine::Tween _waitTween;
  engine::Tween _cameraMove;
  engine::Tween _cameraTurn;
};

// Hangs its object under a bone of a placed model when it is created, keeping its pose there: data
// places children under a model's root only, and the hair must ride on the head.
class BoneMount : public engine::Component {
  REFLECT_TYPE(BoneMount);

 public:
  engine::Ref<engine::Transform> bone;

  void Awake() override;
};

// Sends its body off with a velocity and a spin when it appears: the lock a saw throws away.
class ThrownPiece : public engine::Component {
  REFLECT_TYPE(ThrownPiece);

 public:
  engine::vec3 velocity{0.0f};
  engine::vec3 spin{0.0f};  // radians per second about the world axes

  void Start() override;
};

// The revive button: a rewarded advertisement whose end goes to the level interface.
class ReviveAdRequest : public engine::Component {
  REFLECT_TYPE(ReviveAdRequest);

 public:
  void Show();
};

// Buttons between the two forms of the runner: the hair levels from the saved index, and
// the dress runner's scene.
class RunnerFormSwitch : public engine::Component {
  REFLECT_TYPE(RunnerFormSwitch);

 public:
  std::string dressScene = "Game";
  int firstHairLevel = 0;  // the build index of the first hair level

  void OpenHairRun();
  void OpenDressRun();
};

}  // namespace game
