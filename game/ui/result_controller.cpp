#include "game/ui/result_controller.h"

#include "game/flow/game_manager.h"
#include "prototype/audio/audio_layer.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;
using Prototype::AudioCore::StreamGroup;

namespace {
void SetShown(const Ref<GameObject>& object, bool shown) {
  if (GameObject* go = object.get()) go->SetActive(shown);
}
}  // namespace

void ResultController::OnEnable() {
  TapToPlay::OnStartGame.Subscribe(this, &ResultController::StartGame);
  GameManager::OnFail.Subscribe(this, &ResultController::Fail);
  GameManager::OnWin.Subscribe(this, &ResultController::Win);
}

void ResultController::OnDisable() {
  TapToPlay::OnStartGame.Unsubscribe(this, &ResultController::StartGame);
  GameManager::OnFail.Unsubscribe(this, &ResultController::Fail);
  GameManager::OnWin.Unsubscribe(this, &ResultController::Win);
}

void ResultController::BttnSettings() {
  GameObject* panel = setings.get();
  // Without a panel there would be nothing to close, and the pause would never end.
  if (!panel || panel->activeSelf()) return;
  panel->SetActive(true);
  isStarted = Time::timeScale() == 1.0f;
  Time::SetTimeScale(0);
}

void ResultController::Continue() {
  if (isStarted) Time::SetTimeScale(1.0f);
  SetShown(setings, false);
}

void ResultController::StartGame() {
  SetShown(swipeToPlay, false);
  SetShown(sliderProgress, true);
  SetShown(bttnSetings, false);
  SetShown(coins, false);
}

void ResultController::Fail() {
  AudioController::Release(false);
  AudioController::PlaySound("lose", StreamGroup::FX, 1.0f, false, 1.0f);
  SetShown(panelFail, true);
  SetShown(panelInGame, false);
}

void ResultController::Win(float delay) {
  // On game time, so the settings pause holds the panel back too. Every pending win is
  // linked, not only the last one stored: a disabled controller shows no panel at all.
  _waitTween = DelayedCall(delay, [this] { ShowWin(); }).SetLink(this, LinkBehaviour::KillOnDisable);
}

void ResultController::ShowWin() {
  SetShown(panelWin, true);
  SetShown(sliderProgress, false);
  SetShown(coins, true);
  SetShown(bttnSetings, true);
  OnCreateParticles.Raise();
}

void ResultController::Bind(TypeBuilder<ResultController>& b) {
  b.Field(REFLECT(panelFail));
  b.Field(REFLECT(panelWin));
  b.Field(REFLECT(panelInGame));
  b.Field(REFLECT(swipeToPlay));
  b.Field(REFLECT(sliderReward));
  b.Field(REFLECT(sliderProgress));
  b.Field(REFLECT(setings));
  b.Field(REFLECT(bttnSetings));
  b.Field(REFLECT(coins));
  b.Field(REFLECT(isStarted));
  b.Method(REFLECT(BttnSettings));
  b.Method(REFLECT(Continue));
  b.Method(REFLECT(StartGame));
  b.Method(REFLECT(Fail));
  b.Method(REFLECT(Win));
}

}  // namespace game
