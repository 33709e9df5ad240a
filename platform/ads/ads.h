#pragma once
// Rewarded advertisements. The publisher's layer reports each rewarded ad's end
// to a callback of the form CompleteMethod(completed, advertiser). On desktop
// a stand-in shows a short in-game card that the player can skip: watching it
// to the end reports completed, skipping reports not completed.
#include <functional>
#include <string>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace engine {

using CompleteMethod = std::function<void(bool completed, std::string advertiser)>;

class Ads {
 public:
  static bool IsRewardedVideoAvailable();
  // Shows a rewarded ad; `onClosed` runs once when it ends. A second request while one shows is refused
  // (it reports not completed at once).
  static void ShowRewardedVideo(CompleteMethod onClosed);
  static bool IsShowing();
  // The stand-in card: how long it runs (real seconds) and its controls.
  static void SetCardSeconds(float seconds);
  static float CardSeconds();
  static void Skip();        // as the card's skip button
  static const char* kAdvertiser;  // the stand-in's name, "Desktop"
};

// Asks for a rewarded ad from data (a button's click binds to Show) and passes the
// outcome to bound methods.
class RewardedAdRequest : public Component {
  REFLECT_TYPE(RewardedAdRequest);

 public:
  BoundEvent<bool> onClosed;  // every end, with the completed flag
  BoundEvent<> onRewarded;    // only when watched to the end
  void Show();
};

void RegisterAdsTypes();

}  // namespace engine
