/*
 * Switches scenes behind a fading cover. A request stores the target's name and fades the cover
 * in; once it is opaque the fader calls back into the loader, directly or through a subscriber of
 * its completion event, and the loader starts the fade out and loads the stored scene. Loader and
 * fader reach each other through static instance slots and check them at the time of use. The logo
 * timer and the scene buttons enter through the same request. Smaller helpers toggle an object's
 * children, recentre button pivots and play the click sound.
 */
#include "prototype/scene_loader/scene_loader.h"

#include <algorithm>

#include "platform/anim/anim.h"
#include "prototype/audio/audio_layer.h"

namespace Prototype::SceneLoaderCore::Helpers {
using namespace engine;

// ------------------------------------------------------------------ SceneLoader

void SceneLoader::Awake() {
  // The registered loader stays; a second one is neither registered nor destroyed.
  if (!Instance.Claim(this, SecondInstance::KeepFirst)) return;
  // Reached only by the loader that holds the slot, so a duplicate that comes with another scene
  // is not kept across loads.
  DontDestroyOnLoad(&gameObject());
}

// The opening scene goes through the cover too. With showLogo set, the logo scene comes first and
// LogoScript later asks for firstScene.
void SceneLoader::Start() { SwitchToScene(showLogo ? logoScene : firstScene); }

void SceneLoader::SwitchToScene(std::string targetScene) {
  Log::Info("We want to go on scene: <<" + targetScene + ">>");
  // Stored before the fade starts, because LoadScene reads it when the cover has closed. A second
  // request during the fade replaces the target.
  _targetScene = std::move(targetScene);
  if (UIFader* fader = UIFader::Instance.get()) fader->FadeIn();
}

// Takes no name: it loads whatever SwitchToScene or SetTargetScene stored last.
void SceneLoader::LoadScene() {
  if (UIFader* fader = UIFader::Instance.get()) fader->FadeOut();
  SceneManager::LoadScene(_targetScene);
}

std::string SceneLoader::GetCurrentScene() const { return SceneManager::GetActiveSceneName(); }

void SceneLoader::Bind(TypeBuilder<SceneLoader>& b) {
  b.Field(REFLECT(showLogo));
  b.Field(REFLECT(firstScene));
  b.Field(REFLECT(logoScene));
  b.Field(REFLECT(_fadeGroup));
  b.Method(REFLECT(SwitchToScene));
  b.Method(REFLECT(LoadScene));
}

// ------------------------------------------------------------------ UIFader

void UIFader::Awake() {
  // The newest fader takes the slot, the reverse of the loader's rule, so SwitchToScene drives the
  // one that woke last.
  Instance.Claim(this, SecondInstance::Replace);
  uiElement = Ref<CanvasGroup>(gameObject().GetComponentInChildren<CanvasGroup>(true));
}

// Starts from the present alpha rather than 0, so a half-closed cover goes on without a jump. It
// still takes the whole lerpTime, for example 0.4 to 1 in 0.5 s.
void UIFader::FadeIn() {
  if (CanvasGroup* cg = uiElement.get()) StartRoutine(FadeCanvasGroup(uiElement, cg->alpha, 1.0f, lerpTime));
}

void UIFader::FadeOut() {
  if (CanvasGroup* cg = uiElement.get()) StartRoutine(FadeCanvasGroup(uiElement, cg->alpha, 0.0f, lerpTime));
}

Routine UIFader::FadeCanvasGroup(Ref<CanvasGroup> cg, float start, float end, float time) {
  // On the real clock, a frame at a time: the scene under the cover may start paused (the
  // runner's level waits for its start tap at time-scale 0), and a fade on game time would
  // then never lift.
  const float t0 = Time::unscaledTime();
  for (;;) {
    // A zero fade time ends at once rather than dividing by zero.
    const float p = time > 0 ? (Time::unscaledTime() - t0) / time : 1.0f;
    // Looked up again each frame, since the group may be destroyed while the routine waits. The
    // timing runs on without it, so the completion still comes.
    if (CanvasGroup* group = cg.get()) {
      // With a fade from 0 to 1 in 0.5 s, 0.2 s gives p = 0.4 and alpha 0.4. A late frame at 0.6 s
      // gives p = 1.2, which the clamp holds at 1.
      group->alpha = start + (end - start) * std::clamp(p, 0.0f, 1.0f);
      group->blocksRaycasts = group->alpha > 0;  // a cleared cover lets taps through to the scene
    }
    // Tested after the alpha is written, so the cover has its final value before the completion
    // starts a scene load.
    if (p >= 1.0f) {
      CompleteFade(end);
      co_return;
    }
    co_await NextFrame();
  }
}

void UIFader::CompleteFade(float end) {
  // A fade out ends here, as only a closed cover may change the scene. The exact comparison works
  // because FadeIn's literal 1.0f arrives unchanged.
  if (end != 1.0f) return;
  // A subscriber takes charge of the moment of the switch: it is handed a continuation, and the
  // load waits until that is called. The continuation finds the fader through the slot, so it
  // holds no pointer to this one.
  if (OnCompleteFade.HasSubscribers()) OnCompleteFade.Raise([] {
      if (UIFader* fader = UIFader::Instance.get()) fader->CallBack();
    });
  else CallBack();
}

void UIFader::CallBack() {
  if (SceneLoader* loader = SceneLoader::Instance.get()) loader->LoadScene();
}

void UIFader::Bind(TypeBuilder<UIFader>& b) {
  b.Field(REFLECT(lerpTime));
  b.Method(REFLECT(FadeIn));
  b.Method(REFLECT(FadeOut));
}

}  // namespace Prototype::SceneLoaderCore::Helpers

namespace Prototype::SceneLoaderCore {
using namespace engine;

void FadeContentEnabler::Awake() {
  // The list is taken once, so children added after Awake are not toggled.
  _children.clear();
  for (Transform* c : transform().children()) _children.emplace_back(&c->gameObject());
}

// Needs the list from Awake; with an empty list nothing would be hidden.
void FadeContentEnabler::OnEnable() { EnableChildren(false); }

void FadeContentEnabler::EnableChildren(bool param) {
  for (auto& c : _children)
    if (GameObject* g = c.get()) g->SetActive(param);
}

void FadeContentEnabler::Bind(TypeBuilder<FadeContentEnabler>& b) { b.Method(REFLECT(EnableChildren)); }

}  // namespace Prototype::SceneLoaderCore

namespace Prototype {
using namespace engine;
using namespace SceneLoaderCore;
using namespace SceneLoaderCore::Helpers;

// ------------------------------------------------------------------ logo and buttons

void LogoScript::Start() {
  _waitTween = DelayedCall(
      time,
      [] {
        if (SceneLoader* loader = SceneLoader::Instance.get()) loader->SwitchToScene(loader->firstScene);
      },
      TweenClock::Real);
}

// Cancels a wait that is still running, so a logo switched off early does not send the loader to
// firstScene later.
void LogoScript::OnDisable() {
  if (_waitTween.IsPlaying()) _waitTween.Kill();
}

void LogoScript::Bind(TypeBuilder<LogoScript>& b) { b.Field(REFLECT(time)); }

vec2 RectTransformUtils::MultiplyV2(const std::vector<vec2>& items) {
  vec2 out(1, 1);
  for (const vec2& v : items) out *= v;
  return out;
}

void RectTransformUtils::CenterPivot(RectTransform* rt) {
  if (!rt) return;
  // Read before SetPivot overwrites it, as the offset is measured from the old pivot.
  const vec2 old = rt->pivot;
  const vec2 centre(0.5f, 0.5f);
  rt->SetPivot(centre);
  const vec3 scale = rt->transform().localScale();
  // From pivot (0, 0), size (200, 100) and scale (1, 1) the offset is (100, 50). The scale is a
  // factor because a rectangle drawn at twice its size needs twice the shift.
  const vec2 offset = MultiplyV2({centre - old, rt->sizeDelta, vec2(scale.x, scale.y)});
  rt->SetAnchoredPosition(rt->anchoredPosition + offset);
}

void ButtonClickHandler::Awake() {
  _rectTransform = Ref<RectTransform>(GetComponent<RectTransform>());
  _button = Ref<Button>(GetComponent<Button>());
  if (Button* b = _button.get()) {
    // The listener holds a Ref instead of a bare pointer, so a click that comes after the handler
    // is destroyed does nothing.
    Ref<ButtonClickHandler> self(this);
    b->onClick.AddListener([self] {
      if (ButtonClickHandler* h = self.get()) h->OnButtonClick();
    });
  }
  // Button animations keep playing while the game is paused.
  if (Animator* a = GetComponent<Animator>()) a->updateMode = AnimatorUpdateMode::UnscaledTime;
  if (centerPivot) RectTransformUtils::CenterPivot(_rectTransform.get());
}

void ButtonClickHandler::Bind(TypeBuilder<ButtonClickHandler>& b) {
  b.Field(REFLECT(centerPivot));
  b.Method(REFLECT(OnButtonClick));
}

void GoToSceneButton::OnButtonClick() {
  if (SceneLoader* loader = SceneLoader::Instance.get()) loader->SwitchToScene(target);
}

void GoToSceneButton::Bind(TypeBuilder<GoToSceneButton>& b) {
  b.Inherit<ButtonClickHandler>();
  b.Field(REFLECT(target));
}

void ButtonClickSound::OnPointerClick(const PointerEvent&) { Play(); }

void ButtonClickSound::Play() {
  AudioCore::AudioController::PlaySound("UIClick", AudioCore::StreamGroup::FX, 1.0f, false, 1.0f);
}

void ButtonClickSound::Bind(TypeBuilder<ButtonClickSound>& b) { b.Method(REFLECT(Play)); }

void RegisterSceneLoaderTypes() {
  Types::Register<LogoScript>();
  Types::Register<ButtonClickSound>();
  Types::Register<ButtonClickHandler>();
  Types::Register<GoToSceneButton>();
  Types::Register<SceneLoader>();
  Types::Register<UIFader>();
  Types::Register<FadeContentEnabler>();
}

}  // namespace Prototype
