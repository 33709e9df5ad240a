/*
 * Switches the level's panels, shows coin counts and chooses which scene loads next. The level
 * index lives both in `currentLevel` and in the preferences: Start reads it, and
 * updateCurrentLevel changes the two together. Loading turns that ever-growing index into a level
 * with LevelOf and adds the first level's build index. The result texts and panels are optional
 * references, skipped when unset.
 */
#include "game/ui/level_ui_manager.h"

#include "game/flow/game_manager.h"
#include "game/hair/runner_events.h"

namespace game {
using namespace engine;

void CoinFlight::Bind(TypeBuilder<CoinFlight>&) {}

void UiManager::Awake() { instance.Claim(this, SecondInstance::DestroyObject); }

void UiManager::Start() {
  // Must be read before a level change, as updateCurrentLevel adds to this member and saves the
  // sum over the stored index.
  currentLevel = engine().prefs().GetInt("CurrentLevelIndex", 0);
  setTotalCollectedCoinText();
}

void UiManager::startGame() {
  if (GameObject* panel = inGamePanel.get()) panel->SetActive(false);
  if (GameManager* gm = GameManager::instance.get()) gm->StartGameProcess();
}

void UiManager::playerWin() {
  // The coins start from this object's own position when no start point is set.
  if (CoinFlight* coins = coinM.get()) coins->animate(startPos ? startPos->position() : transform().position(), 20);
  if (GameObject* panel = winPanel.get()) panel->SetActive(true);
  // Written only here, so the level's coins must be set before the win is shown.
  if (UIText* text = currentCollectedCoinsText.get()) text->text = std::to_string(currentCollectedCoins);
}

void UiManager::playerLoose() {
  if (GameObject* panel = loosePanel.get()) panel->SetActive(true);
}

int UiManager::LevelOf(int savedIndex) {
  // Past the last level the levels come round again from the first, as the saved index counts on.
  return savedIndex < 0 ? 0 : savedIndex % kLevelCount;
}

// The new index is saved first, since getCurrentLevel reads it back from the preferences. With the
// first level at build index 2, a saved 29 becomes 30, plays level 0 and loads scene 2.
void UiManager::nextLevel() {
  updateCurrentLevel(1);
  loadScene(firstLevelBuildIndex + LevelOf(getCurrentLevel()));
}

void UiManager::retryLevel() { loadScene(firstLevelBuildIndex + LevelOf(currentLevel)); }

void UiManager::loadScene(int sceneIndex) { SceneManager::LoadScene(sceneIndex); }

void UiManager::updateCurrentLevel(int val) {
  // Kept unwrapped, so the saved index counts levels passed; only LevelOf wraps it.
  currentLevel += val;
  engine().prefs().SetInt("CurrentLevelIndex", currentLevel);
}

int UiManager::getCurrentLevel() const { return engine().prefs().GetInt("CurrentLevelIndex", 0); }

void UiManager::setCurrentCollectedCoin(int value) {
  currentCollectedCoins = value;
  setCurrentCollectedCoinText();
}

void UiManager::setCurrentCollectedCoinText() {
  if (UIText* text = currentCollectedCoinText.get()) text->text = "$" + std::to_string(currentCollectedCoins);
}

void UiManager::setTotalCollectedCoinText() {
  if (UIText* text = totalCollectedCoinText.get()) text->text = std::to_string(getTotalCollectedCoin());
}

int UiManager::getTotalCollectedCoin() const { return engine().prefs().GetInt("Total_Coin", 0); }

void UiManager::gooShopping() {
  // The shop's way back loads the build index stored here: the level the player left.
  engine().prefs().SetInt("Current_Level", SceneManager::GetActiveSceneBuildIndex());
  SceneManager::LoadScene("Shop");
}

void UiManager::CompleteMethod(bool completed, std::string advertiser) {
  Log::Info("Closed rewarded from: " + advertiser + " -> Completed " + (completed ? "True" : "False"));
  // An advertisement closed early changes nothing: the lose panel stays and the runner is not
  // revived.
  if (!completed) return;
  if (GameObject* panel = loosePanel.get()) panel->SetActive(false);
  if (RevivableRunner* runner = RevivableRunner::Current()) runner->Revive();
}

void UiManager::Bind(TypeBuilder<UiManager>& b) {
  b.Field(REFLECT(inGamePanel));
  b.Field(REFLECT(winPanel));
  b.Field(REFLECT(loosePanel));
  b.Field(REFLECT(currentCollectedCoinText));
  b.Field(REFLECT(totalCollectedCoinText));
  b.Field(REFLECT(currentCollectedCoinsText));
  b.Field(REFLECT(startPos));
  b.Field(REFLECT(coinM));
  b.Field(REFLECT(firstLevelBuildIndex));
  b.Method(REFLECT(startGame));
  b.Method(REFLECT(playerWin));
  b.Method(REFLECT(playerLoose));
  b.Method(REFLECT(nextLevel));
  b.Method(REFLECT(retryLevel));
  b.Method(REFLECT(loadScene));
  b.Method(REFLECT(updateCurrentLevel));
  b.Method(REFLECT(setCurrentCollectedCoin));
  b.Method(REFLECT(gooShopping));
  b.Method(REFLECT(revive));
}

}  // namespace game
