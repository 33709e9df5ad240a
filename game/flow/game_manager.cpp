/*
 * Carries one level from play to its outcome and times it. Win writes the progress to the
 * preferences before it raises its event, so a later reload of the scene finds the next level
 * already chosen. TapToPlay stands apart from the manager and acts through the time scale and its
 * own event.
 */
#include "game/flow/game_manager.h"

#include "platform/input/input.h"
#include "prototype/audio/audio_layer.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;

namespace {
constexpr int kLevelCount = 10;  // "CurrentLevel" cycles through the ten level templates
}  // namespace

void GameManager::Awake() { instance.Claim(this, SecondInstance::DestroyObject); }

void GameManager::Start() {
  startedAt_ = Time::time();
  currentGameState = GameState::play;
  AudioController::PlayMusic("music_runner", -1);
}

void GameManager::Update() {
  // Shows the win panel at once and stores nothing: a developer's shortcut.
  if (Input::GetDeveloperKeyDown("W")) {
    Settle(Outcome::win);
    OnWin.Raise(0.0f);
  }
}

void GameManager::Settle(Outcome outcome) {
  // The first outcome stands: a later win or fail still raises its event but changes neither the
  // outcome nor the time.
  if (outcome_ != Outcome::none) return;
  outcome_ = outcome;
  settledAt_ = Time::time();
}

// settledAt_ starts at -1, so a negative value means the run is still going and the clock is read
// live.
float GameManager::runSeconds() const { return (settledAt_ >= 0 ? settledAt_ : Time::time()) - startedAt_; }

void GameManager::Win() {
  Preferences& prefs = engine().prefs();
  const int current = prefs.GetInt("CurrentLevel", 1);
  const int shown = prefs.GetInt("NextLevel", 1);
  // The level to play wraps while the number shown keeps rising: a win at 10 and 10 stores 1 and
  // 11.
  prefs.SetInt("CurrentLevel", current + 1 > kLevelCount ? 1 : current + 1);
  prefs.SetInt("NextLevel", shown + 1);
  prefs.Save();
  Settle(Outcome::win);
  OnWin.Raise(1.0f);
}

void GameManager::Fail() {
  Settle(Outcome::fail);
  OnFail.Raise();
  currentGameState = GameState::end;
}

void GameManager::Restart() {
  AudioController::Release(false);
  SceneManager::LoadScene(SceneManager::GetActiveSceneName());
}

// Reloading is enough, because Win has already moved "CurrentLevel" on.
void GameManager::NextLevel() { Restart(); }

void GameManager::StartGameProcess() { currentGameState = GameState::play; }
void GameManager::EndGameProcess() { currentGameState = GameState::end; }

void GameManager::Bind(TypeBuilder<GameManager>& b) {
  b.Field(REFLECT(currentGameState));
  b.Method(REFLECT(Win));
  b.Method(REFLECT(Fail));
  b.Method(REFLECT(Restart));
  b.Method(REFLECT(NextLevel));
  b.Method(REFLECT(StartGameProcess));
  b.Method(REFLECT(EndGameProcess));
}

void TapToPlay::Awake() { Time::SetTimeScale(0); }

void TapToPlay::Tap() {
  Time::SetTimeScale(1);
  OnStartGame.Raise();
}

void TapToPlay::Bind(TypeBuilder<TapToPlay>& b) { b.Method(REFLECT(Tap)); }

}  // namespace game
