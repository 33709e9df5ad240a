#include "game/shop/shop.h"

#include <string>
#include <vector>

#include "platform/ads/ads.h"

namespace game {
using namespace engine;

namespace {

constexpr int kUnlockPrice = 1000;
constexpr int kAdReward = 500;
constexpr const char* kShopScene = "Shop";

Transform* ChildAt(const Ref<Transform>& parent, int index) {
  Transform* p = parent.get();
  if (!p || index < 0 || index >= p->childCount()) return nullptr;
  return p->GetChild(index);
}

void SetActive(const Ref<GameObject>& object, bool active) {
  if (GameObject* o = object.get()) o->SetActive(active);
}

// Puts the chosen item on the pedestal in Ruzu's place.
void ShowChosenItem(int item) {
  if (ShopManager* shop = ShopManager::instance.get()) SetActive(shop->ruzu, false);
  if (SelectedItemManager* showcase = SelectedItemManager::instance.get()) showcase->showItem(item);
}

}  // namespace

std::vector<std::string> SplitUnlocked(const std::string& stored) {
  std::vector<std::string> pieces(1);
  for (char c : stored) {
    if (c == '+')
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

// ------------------------------------------------------------------ the shop screen

void ShopManager::Awake() { instance.Claim(this, SecondInstance::DestroyObject); }

void ShopManager::Start() {
  setTotalCoinText();
  SetActive(ruzu, true);
  updateUnloackedCharctere();
  unhideUnloacked();
  // The pedestal shows who runs: an item chosen on an earlier visit takes Ruzu's place.
  const int chosen = engine().prefs().GetInt("SelectedCharactere", 0);
  if (const Transform* item = ChildAt(chatctereParent, chosen - 1))
    if (!SelectedItemManager::notAlreadyExist(unloackedCharactere, item->gameObject().name()))
      ShowChosenItem(chosen - 1);
}

void ShopManager::updateUnloackedCharctere() {
  unloackedCharactere = SplitUnlocked(engine().prefs().GetString("UnloackedCharacters", ""));
}

void ShopManager::unhideUnloacked() {
  updateUnloackedCharctere();
  // A copy: hiding an overlay runs its components' handlers, which may read the list again.
  const std::vector<std::string> names = unloackedCharactere;
  for (const std::string& name : names) childIndexByName(name);
}

void ShopManager::childIndexByName(std::string n) {
  Transform* items = chatctereParent.get();
  if (!items) return;
  for (Transform* item : items->children()) {
    if (item->gameObject().name() != n) continue;
    if (item->childCount() > 2) item->GetChild(2)->gameObject().SetActive(false);
  }
}

void ShopManager::selectedItem(int i) {
  updateUnloackedCharctere();
  const Transform* item = ChildAt(chatctereParent, i);
  if (!item) {
    Log::Error("ShopManager: there is no item " + std::to_string(i) + " to choose");
    return;
  }
  const std::string& name = item->gameObject().name();
  if (SelectedItemManager::notAlreadyExist(unloackedCharactere, name)) {
    Log::Info("Charctere is Not Loocked");
    return;
  }
  SetActive(ruzu, false);
  Log::Info("the chatctere selected is : " + std::to_string(i));
  engine().prefs().SetInt("SelectedCharactere", i + 1);
  engine().prefs().Save();
  if (SelectedItemManager* showcase = SelectedItemManager::instance.get()) showcase->showItem(i);
}

void ShopManager::ruzuSelected() {
  SetActive(ruzu, true);
  Preferences& prefs = engine().prefs();
  const int previous = prefs.GetInt("SelectedCharactere", 0);
  prefs.SetInt("SelectedCharactere", 0);
  prefs.Save();
  if (previous >= 1)
    if (SelectedItemManager* showcase = SelectedItemManager::instance.get()) showcase->hideItem(previous - 1);
}

void ShopManager::setTotalCoinText() {
  if (UIText* text = totalCoins.get()) text->text = std::to_string(engine().prefs().GetInt("Total_Coin", 0));
}

void ShopManager::enableCharacterItems() {
  SetActive(characterList, true);
  SetActive(swordList, false);
}

void ShopManager::enableSwordItems() {
  SetActive(characterList, false);
  SetActive(swordList, true);
}

void ShopManager::gooBack() {
  Log::Info("goooo back");
  const int index = engine().prefs().GetInt("Current_Level", 0);
  engine().LoadScene(index >= 0 ? index : 0);
}

void ShopManager::Bind(TypeBuilder<ShopManager>& b) {
  b.Field(REFLECT(chatctereParent));
  b.Field(REFLECT(totalCoins));
  b.Field(REFLECT(unloackedCharactere));
  b.Field(REFLECT(ruzu));
  b.Field(REFLECT(swordList));
  b.Field(REFLECT(characterList));
  b.Method(REFLECT(updateUnloackedCharctere));
  b.Method(REFLECT(unhideUnloacked));
  b.Method(REFLECT(childIndexByName));
  b.Method(REFLECT(selectedItem));
  b.Method(REFLECT(ruzuSelected));
  b.Method(REFLECT(setTotalCoinText));
  b.Method(REFLECT(enableCharacterItems));
  b.Method(REFLECT(enableSwordItems));
  b.Method(REFLECT(gooBack));
}

// ------------------------------------------------------------------ the showcase and the coins

void SelectedItemManager::Awake() { instance.Claim(this, SecondInstance::DestroyObject); }

void SelectedItemManager::showItem(int s) {
  Transform* models = parent.get();
  if (!models) return;
  for (Transform* model : models->children()) model->gameObject().SetActive(false);
  if (Transform* model = ChildAt(parent, s)) model->gameObject().SetActive(true);
}

void SelectedItemManager::hideItem(int ii) {
  if (Transform* model = ChildAt(parent, ii)) model->gameObject().SetActive(false);
}

bool SelectedItemManager::haveMoney() const { return engine().prefs().GetInt("Total_Coin", 0) >= kUnlockPrice; }

void SelectedItemManager::retreiveMoney() {
  Preferences& prefs = engine().prefs();
  prefs.SetInt("Total_Coin", prefs.GetInt("Total_Coin", 0) - kUnlockPrice);
}

bool SelectedItemManager::notAlreadyExist(const std::vector<std::string>& nn, const std::string& ncn) {
  for (const std::string& n : nn)
    if (n == ncn) return false;
  return true;
}

void SelectedItemManager::unloackRandom() {
  Log::Info("Unloack Random");
  if (!haveMoney()) return;
  Log::Info("yeees Money Enough");
  Preferences& prefs = engine().prefs();
  const std::string stored = prefs.GetString("UnloackedCharacters", "");
  const std::vector<std::string> list = SplitUnlocked(stored);
  // The draw is made among the locked names only, so it ends even when the shop repeats a name or the stored list holds
  // names this shop no longer has; for a list built here, none being locked is the same as the list holding an entry
  // per item past its first.
  std::vector<int> locked;
  if (const Transform* models = parent.get())
    for (int i = 0; i < models->childCount(); ++i)
      if (notAlreadyExist(list, models->GetChild(i)->gameObject().name())) locked.push_back(i);
  if (locked.empty()) {
    Log::Info("all Charactere are Unlocked , Congrait !!");
    return;
  }
  const int r = locked[static_cast<std::size_t>(engine().random().Range(0, static_cast<int>(locked.size())))];
  const std::string name = parent->GetChild(r)->gameObject().name();
  retreiveMoney();
  if (ShopManager* shop = ShopManager::instance.get()) shop->setTotalCoinText();
  prefs.SetInt("SelectedCharactere", r + 1);
  const std::string newList = stored + "+" + name;
  Log::Info("the already charctere existing are" + newList);
  prefs.SetString("UnloackedCharacters", newList);
  Log::Info("the new Charactre is" + name);
  Log::Info("the new charctere existing are" + newList);
  if (ShopManager* shop = ShopManager::instance.get()) shop->unhideUnloacked();
  // The new character is the chosen one, so it takes the pedestal.
  ShowChosenItem(r);
  // Coins were spent: the purchase must outlive the app being closed without a normal exit.
  prefs.Save();
}

void SelectedItemManager::CompleteMethod(bool completed, std::string advertiser) {
  Log::Info("Closed rewarded from: " + advertiser + " -> Completed " + (completed ? "True" : "False"));
  if (!completed) return;
  Preferences& prefs = engine().prefs();
  prefs.SetInt("Total_Coin", prefs.GetInt("Total_Coin", 0) + kAdReward);
  prefs.Save();
  // Shown at once: when the reward is not enough for an unlock, nothing else would show it.
  if (ShopManager* shop = ShopManager::instance.get()) shop->setTotalCoinText();
  unloackRandom();
}

void SelectedItemManager::rewardUnloack() { Log::Info("reward unloack"); }

void SelectedItemManager::doubleMoney() {}

void SelectedItemManager::Bind(TypeBuilder<SelectedItemManager>& b) {
  b.Field(REFLECT(parent));
  b.Method(REFLECT(showItem));
  b.Method(REFLECT(hideItem));
  b.Method(REFLECT(haveMoney));
  b.Method(REFLECT(retreiveMoney));
  b.Method(REFLECT(unloackRandom));
  b.Method(REFLECT(rewardUnloack));
  b.Method(REFLECT(doubleMoney));
}

// ------------------------------------------------------------------ the way in, the ad, the pedestal

void OpenShop() {
  // The shop's way back returns to the scene it was opened from; a scene outside the build list has no index to return
  // to, and the shop itself must not become one.
  const int from = SceneManager::GetActiveSceneBuildIndex();
  if (from >= 0 && SceneManager::GetActiveSceneName() != kShopScene)
    Prefs::SetInt("Current_Level", from);
  else if (from < 0)
    Prefs::DeleteKey("Current_Level");
  SceneManager::LoadScene(kShopScene);
}

void ShopEntry::OpenShop() { game::OpenShop(); }

void ShopEntry::Bind(TypeBuilder<ShopEntry>& b) { b.Method(REFLECT(OpenShop)); }

void ShopRewardedAd::Show() {
  Ads::ShowRewardedVideo([](bool completed, std::string advertiser) {
    // The shop may have been left while the ad ran: then there is nobody to reward.
    if (SelectedItemManager* shop = SelectedItemManager::instance.get())
      shop->CompleteMethod(completed, std::move(advertiser));
  });
}

void ShopRewardedAd::Bind(TypeBuilder<ShopRewardedAd>& b) { b.Method(REFLECT(Show)); }

void ShowcaseTurntable::Update() { transform().Rotate(vec3(0, degreesPerSecond * Time::unscaledDeltaTime(), 0)); }

void ShowcaseTurntable::Bind(TypeBuilder<ShowcaseTurntable>& b) { b.Field(REFLECT(degreesPerSecond)); }

}  // namespace game
