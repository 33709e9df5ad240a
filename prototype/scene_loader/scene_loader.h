#pragma once
// The framework's scene loading: a loader that survives scene loads and
// switches scenes behind a fading cover, the fader, and a helper that hides
// an object's children when it is enabled.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace Prototype::SceneLoaderCore::Helpers {

using BannerEvent = engine::Event<>;
using InterstitialEvent = engine::Event<std::function<void()>>;
using CompleteFadeEvent = engine::Event<std::function<void()>>;

class SceneLoader : public engine::Component {
  REFLECT_TYPE(SceneLoader);

 public:
  // For an advertising layer: the game shows and hides its banner and interstitials through these.
  static inline BannerEvent OnShowBanner;
  static inline BannerEvent OnHideBanner;
  static inline InterstitialEvent OnShowInterstitial;
  static inline engine::InstanceSlot<SceneLoader> Instance;

  bool showLogo = false;
  std::string firstScene;  // the build list's name of the scene the game opens with
  std::string logoScene;   // shown before it when showLogo is set

  void Awake() override;
  void Start() override;

  void SwitchToScene(std::string targetScene);
  void LoadScene();
  std::string GetCurrentScene() const;
  void SetTargetScene(std::string scene) { _targetScene = std::move(scene); }
  const std::string& GetTargetScene() const { return _targetScene; }

 private:
  std::string _targetScene;
  // The cover as scene files name it; the fader finds its own group, so scenes that leave this empty
  // still fade.
  engine::Ref<engine::CanvasGroup> _fadeGroup;
};

class UIFader : public engine::Component {
  REFLECT_TYPE(UIFader);

 public:
  static inline CompleteFadeEvent OnCompleteFade;
  static inline engine::InstanceSlot<UIFader> Instance;

  engine::Ref<engine::CanvasGroup> uiElement;
  float lerpTime = 0.5f;

  void Awake() override;
  void FadeIn();
  void FadeOut();
  engine::Routine FadeCanvasGroup(engine::Ref<engine::CanvasGroup> cg, float start, float end, float time);
  void CompleteFade(float end);
  void CallBack();
};

}  // namespace Prototype::SceneLoaderCore::Helpers

namespace Prototype::SceneLoaderCore {

class FadeContentEnabler : public engine::Component {
  REFLECT_TYPE(FadeContentEnabler);

 public:
  std::vector<engine::Ref<engine::GameObject>> _children;

  void Awake() override;
  void OnEnable() override;
  void EnableChildren(bool param);
};

}  // namespace Prototype::SceneLoaderCore

namespace Prototype {

// The logo scene's timer: after `time` seconds of real time it asks the loader for the first scene.
class LogoScript : public engine::Component {
  REFLECT_TYPE(LogoScript);

 public:
  float time = 1.0f;
  engine::Tween _waitTween;

  void Start() override;
  void OnDisable() override;
};

class RectTransformUtils {
 public:
  // Moves the pivot to the centre and shifts the rectangle back by as much.
  static void CenterPivot(engine::RectTransform* rt);
  // The component-wise product of the items, from (1, 1).
  static engine::vec2 MultiplyV2(const std::vector<engine::vec2>& items);
};

// The base of the scripted buttons: routes the button's click to OnButtonClick.
class ButtonClickHandler : public engine::Component {
  REFLECT_TYPE(ButtonClickHandler);

 public:
  bool centerPivot = true;
  engine::Ref<engine::Button> _button;
  engine::Ref<engine::RectTransform> _rectTransform;

  void Awake() override;
  virtual void OnButtonClick() {}
};

class GoToSceneButton : public ButtonClickHandler {
  REFLECT_TYPE(GoToSceneButton);

 public:
  std::string target;  // the build list's name of the scene a click switches to
  void OnButtonClick() override;
};

// Plays the click sound once per click on its UI element.
class ButtonClickSound : public engine::Component, public engine::IPointerClickHandler {
  REFLECT_TYPE(ButtonClickSound);

 public:
  void OnPointerClick(const engine::PointerEvent& e) override;
  void Play();
};

void RegisterSceneLoaderTypes();

}  // namespace Prototype
