#pragma once
// The run of one level: its state, the frozen start and the start tap, win and
// fail with their events, and restarting by reloading the scene.
#include <cstdint>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace game {

enum class GameState : std::int32_t { wait = 0, play = 1, end = 2 };

class GameManager : public engine::Component {
  REFLECT_TYPE(GameManager);

 public:
  static inline engine::Event<float> OnWin;  // the delay before the win panel, in seconds
  static inline engine::Event<> OnFail;
  static inline engine::InstanceSlot<GameManager> instance;

  GameState currentGameState = GameState::wait;

  // Stores the progression and raises OnWin(1). The state stays as it is.
  void Win();
  // Raises OnFail while the state is still `play`, then ends the run.
  void Fail();
  // Both release every sound and load the active scene again.
  void Restart();
  void NextLevel();
  void StartGameProcess();
  void EndGameProcess();

  void Awake() override;
  void Start() override;
  void Update() override;  // the developer's win key

  // What the run came to, for the report: its first win or fail, and the game time it took.
  enum class Outcome { none, win, fail };
  Outcome outcome() const { return outcome_; }
  float runSeconds() const;

 private:
  void Settle(Outcome outcome);
  Outcome outcome_ = Outcome::none;
  float startedAt_ = 0, settledAt_ = -1;
};

// Freezes game time at creation and lets it go at the start tap.
class TapToPlay : public engine::Component {
  REFLECT_TYPE(TapToPlay);

 public:
  static inline engine::Event<> OnStartGame;

  void Awake() override;
  void Tap();
};

}  // namespace game
