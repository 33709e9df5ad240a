/*
 * Drives small, independent pieces of the interface, each looking after its own object. The
 * progress bar and revive countdown recompute their display from a distance or a remaining time,
 * while the decorative parts start a tween once and leave it running under a link to the
 * component. The particles wait for an event from the result controller, and the viewport anchor
 * places itself again on every late update. Most references are tested before use, so an unset one
 * leaves its part idle.
 */
#include "game/ui/effects.h"

#include <cmath>
#include <string>

#include "game/ui/result_controller.h"

namespace game {
using namespace engine;

// ------------------------------------------------------------------ SliderProgressController

void SliderProgressController::Awake() { slider = Ref<Slider>(GetComponent<Slider>()); }

void SliderProgressController::Start() {
  GameObject* runner = engine().FindWithTag("Player");
  GameObject* point = engine().FindWithTag("FinishPoint");
  player = runner ? Ref<Transform>(&runner->transform()) : Ref<Transform>();
  finish = point ? Ref<Transform>(&point->transform()) : Ref<Transform>();
  if (!runner) Log::Error("SliderProgressController: no object is tagged \"Player\"; the progress bar stays empty");
  if (!point) Log::Error("SliderProgressController: no object is tagged \"FinishPoint\"; the progress bar stays empty");
  // The saved number is shown as it stands, with its successor beside it: with nothing saved the
  // labels read 1 and 2.
  const int n = engine().prefs().GetInt("NextLevel", 1);
  if (UIText* t = currentlevel.get()) t->text = std::to_string(n);
  if (UIText* t = nextLevel.get()) t->text = std::to_string(n + 1);
  // Has to follow the lookups above, since it measures between the two transforms they find.
  Init();
}

// Sets the bar's full length to the z distance still to go. Calling it again in mid-run measures
// from the runner's present place, so the bar starts over from zero.
void SliderProgressController::Init() {
  Slider* s = slider.get();
  const Transform* p = player.get();
  const Transform* f = finish.get();
  if (s && p && f) s->maxValue = f->position().z - p->position().z;
}

void SliderProgressController::FixedUpdate() {
  Slider* s = slider.get();
  const Transform* p = player.get();
  const Transform* f = finish.get();
  // Covered distance is the full length less what remains, along z only. With the finish at 100
  // and a start at 0, a runner at 30 gives 100 - 70 = 30.
  if (s && p && f) s->SetValue(s->maxValue - (f->position().z - p->position().z));
}

// `player`, `finish` and `slider` are left out because Awake and Start look them up.
void SliderProgressController::Bind(TypeBuilder<SliderProgressController>& b) {
  b.Field(REFLECT(currentlevel));
  b.Field(REFLECT(nextLevel));
  b.Field(REFLECT(deltaTime));
  b.Method(REFLECT(Init));
}

// ------------------------------------------------------------------ ReviveTimeController

void ReviveTimeController::Start() { fillvalue = kSeconds; }

void ReviveTimeController::Update() {
  if (fillvalue > 0) {
    fillvalue -= Time::deltaTime();
    // Truncation shows whole seconds left, so 4.98 reads 4 and the last second reads 0.
    if (UIText* t = timeText.get()) t->text = std::to_string(static_cast<int>(std::trunc(fillvalue)));
    if (UIImage* ring = outlineFiller.get()) ring->fillAmount = fillvalue / kSeconds;
  } else if (GameObject* button = reviveButton.get()) {
    // Reached on the first update after the time has run out, and on each one after that, so a
    // button shown again would be hidden at the next update.
    button->SetActive(false);
  }
}

void ReviveTimeController::Bind(TypeBuilder<ReviveTimeController>& b) {
  b.Field(REFLECT(outlineFiller));
  b.Field(REFLECT(timeText));
  b.Field(REFLECT(reviveButton));
}

// ------------------------------------------------------------------ ParticlesController

void ParticlesController::OnEnable() {
  ResultController::OnCreateParticles.Subscribe(this, &ParticlesController::Play);
}

void ParticlesController::OnDisable() {
  // Must name the same object and method as the subscription. The event belongs to the class, not
  // to this object, so a subscription left behind could outlast the component.
  ResultController::OnCreateParticles.Unsubscribe(this, &ParticlesController::Play);
}

void ParticlesController::Play() {
  for (const Ref<ParticleSystem>& p : particles)
    if (ParticleSystem* system = p.get()) system->Play();
}

void ParticlesController::Bind(TypeBuilder<ParticlesController>& b) {
  b.Field(REFLECT(particles));
  b.Method(REFLECT(Play));
}

// ------------------------------------------------------------------ Shine, Success, TweenScaleLoop

void Shine::Awake() { _transform = Ref<Transform>(&transform()); }

void Shine::Start() {
  // Linear easing keeps the speed even, so no slowing shows where one leg restarts. The jump back
  // is unseen only if `endValue` looks the same as the starting pose. Disabling the component
  // kills the tween, and no OnEnable here starts it again.
  _rotateTween = DoLocalRotate(_transform.get(), endValue, duration, mode)
                     .SetEase(Ease::Linear)
                     .SetLoops(-1, LoopType::Restart)
                     .SetLink(this, LinkBehaviour::KillOnDisable);
}

void Shine::Bind(TypeBuilder<Shine>& b) {
  b.Field(REFLECT(duration));
  b.Field(REFLECT(mode));
  b.Field(REFLECT(endValue));
}

void Success::Awake() { _transform = Ref<Transform>(&transform()); }

void Success::Start() {
  // No loops are set, so it runs a single leg and stays at `endValue`.
  _moveTween = DoLocalMoveY(_transform.get(), endValue, duration)
                   .SetSnapping(false)
                   .SetEase(Ease::Linear)
                   .SetLink(this, LinkBehaviour::KillOnDisable);
}

void Success::Bind(TypeBuilder<Success>& b) {
  b.Field(REFLECT(duration));
  b.Field(REFLECT(endValue));
}

void TweenScaleLoop::Awake() { Play(); }

// A full cycle out and back takes twice `duration`. If the object already has the scale
// `endValue`, nothing visibly changes.
void TweenScaleLoop::Play() {
  _scaleTween = DoScale(&transform(), endValue, duration)
                    .SetEase(ease)
                    .SetLoops(-1, LoopType::Yoyo)
                    .SetLink(this, LinkBehaviour::KillOnDisable);
}

void TweenScaleLoop::Bind(TypeBuilder<TweenScaleLoop>& b) {
  b.Field(REFLECT(endValue));
  b.Field(REFLECT(duration));
  b.Field(REFLECT(ease));
  b.Method(REFLECT(Play));
}

// ------------------------------------------------------------------ SafeArea

void SafeArea::Awake() {
  RectTransform* rt = GetComponent<RectTransform>();
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // The sizes are divisors below, so an empty screen leaves the anchors as they were.
  if (!rt || w <= 0 || h <= 0) return;
  const vec4 area = Screen::safeArea();  // x, y, width, height in pixels
  // Anchors are fractions of the screen. On 1000 x 2000 pixels, an area at (0, 100) of size 1000 x
  // 1800 gives (0, 0.05) to (1, 0.95).
  rt->SetAnchors(vec2(area.x / w, area.y / h), vec2((area.x + area.z) / w, (area.y + area.w) / h));
}

void SafeArea::Bind(TypeBuilder<SafeArea>&) {}

// ------------------------------------------------------------------ ViewportAnchor

void ViewportAnchor::LateUpdate() { Place(); }

void ViewportAnchor::Place() {
  const Camera* camera = view ? view.get() : Camera::main();
  if (!camera) return;
  // The camera's rotation comes first in the product, so `rotation` turns about the camera's axes;
  // the other order would turn about the world's.
  transform().SetPositionAndRotation(camera->ViewportToWorldPoint(vec3(viewportPoint, distance)),
                                     camera->transform().rotation() * EulerToQuat(rotation));
  // Unit size in the world whatever the parent's scale (a canvas scales with the screen).
  if (const Transform* parent = transform().parent()) {
    const vec3 s = parent->lossyScale();
    // A parent scale of 0.5 gives a local scale of 2, which cancels to 1. A zero on one axis would
    // divide by zero, so the old scale is kept.
    if (s.x != 0 && s.y != 0 && s.z != 0) transform().SetLocalScale(vec3(1) / s);
  }
}

void ViewportAnchor::Bind(TypeBuilder<ViewportAnchor>& b) {
  b.Field(REFLECT(viewportPoint));
  b.Field(REFLECT(distance));
  b.Field(REFLECT(rotation));
  b.Field(REFLECT(view));
  b.Method(REFLECT(Place));
}

}  // namespace game
