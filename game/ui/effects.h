#pragma once
// Small parts of the level's interface: the progress bar with the level numbers,
// the revive countdown, the celebration particles, decorative tweens that start
// by themselves, the safe-area fit, and an anchor that keeps an effect in view.
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace game {

// Fills with the distance the runner has covered towards the finish point.
class SliderProgressController : public engine::Component {
  REFLECT_TYPE(SliderProgressController);

 public:
  engine::Ref<engine::UIText> currentlevel;
  engine::Ref<engine::UIText> nextLevel;
  float deltaTime = 1;
  engine::Ref<engine::Transform> player;
  engine::Ref<engine::Transform> finish;
  engine::Ref<engine::Slider> slider;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Init();
};

// Five seconds on the revive offer: the seconds left and a draining ring, then the
// revive button goes.
class ReviveTimeController : public engine::Component {
  REFLECT_TYPE(ReviveTimeController);

 public:
  static constexpr float kSeconds = 5.0f;

  engine::Ref<engine::UIImage> outlineFiller;
  engine::Ref<engine::UIText> timeText;
  engine::Ref<engine::GameObject> reviveButton;
  float fillvalue = 0;  // seconds left

  void Start() override;
  void Update() override;
};

// Plays its particle systems when the win panel is shown.
class ParticlesController : public engine::Component {
  REFLECT_TYPE(ParticlesController);

 public:
  std::vector<engine::Ref<engine::ParticleSystem>> particles;

  void OnEnable() override;
  void OnDisable() override;
  void Play();
};

// Turns its object for ever: one leg to `endValue`, then again from the start.
class Shine : public engine::Component {
  REFLECT_TYPE(Shine);

 public:
  float duration = 1;
  engine::RotateMode mode = engine::RotateMode::Fast;
  engine::vec3 endValue{0};  // local Euler angles, degrees

  void Awake() override;
  void Start() override;

 private:
  engine::Ref<engine::Transform> _transform;
  engine::Tween _rotateTween;
};

// Rises once to a local height.
class Success : public engine::Component {
  REFLECT_TYPE(Success);

 public:
  float duration = 1;
  float endValue = 0;  // local y

  void Awake() override;
  void Start() override;

 private:
  engine::Ref<engine::Transform> _transform;
  engine::Tween _moveTween;
};

// Scales its object there and back for ever, from its creation on.
class TweenScaleLoop : public engine::Component {
  REFLECT_TYPE(TweenScaleLoop);

 public:
  engine::vec3 endValue{1};
  float duration = 1;  // one leg
  engine::Ease ease = engine::Ease::Linear;

  void Awake() override;
  void Play();

 private:
  engine::Tween _scaleTween;
};

// Fits its rect transform to the device's safe area, once.
class SafeArea : public engine::Component {
  REFLECT_TYPE(SafeArea);

 public:
  void Awake() override;
};

// Keeps its object at a point of the main camera's view: `viewportPoint` (0..1 across
// and up) at `distance` in front, turned by `rotation` from the camera's own turn. What
// the interface shows in 3D (celebration particles) stays in view wherever the camera is.
class ViewportAnchor : public engine::Component {
  REFLECT_TYPE(ViewportAnchor);

 public:
  engine::vec2 viewportPoint{0.5f};
  float distance = 4;
  engine::vec3 rotation{0};  // Euler degrees
  engine::Ref<engine::Camera> view;  // the camera it stands in front of; the main one when unset

  void LateUpdate() override;
  void Place();
};

}  // namespace game
