#pragma once
// The level's panels as the run goes: the start prompt, the progress bar while
// playing, the settings panel that pauses the game, and the fail and win panels.
#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"

namespace game {

class ResultController : public engine::Component {
  REFLECT_TYPE(ResultController);

 public:
  static inline engine::Event<> OnCreateParticles;  // the win panel has been shown

  engine::Ref<engine::GameObject> panelFail;
  engine::Ref<engine::GameObject> panelWin;
  engine::Ref<engine::GameObject> panelInGame;
  engine::Ref<engine::GameObject> swipeToPlay;
  engine::Ref<engine::GameObject> sliderReward;
  engine::Ref<engine::GameObject> sliderProgress;
  engine::Ref<engine::GameObject> setings;
  engine::Ref<engine::GameObject> bttnSetings;
  engine::Ref<engine::GameObject> coins;
  bool isStarted = false;  // the game ran at time-scale 1 when the settings were last opened

  void OnEnable() override;
  void OnDisable() override;

  void BttnSettings();
  void Continue();
  void StartGame();
  void Fail();
  void Win(float delay);

 private:
  void ShowWin();
  engine::Tween _waitTween;
};

}  // namespace game
