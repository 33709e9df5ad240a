/*
 * Stands in for a rewarded-ad service with a timed card. One engine system holds the caller's
 * callback, draws the card as an overlay and ends it on a skip or when its real time has run out.
 * The static Ads calls reach that system through the current engine, and RewardedAdRequest turns
 * the outcome into events bound in data.
 */
#include "platform/ads/ads.h"

#include <algorithm>
#include <cmath>

#include "platform/input/input.h"
#include "platform/render/render.h"

namespace engine {

const char* Ads::kAdvertiser = "Desktop";

namespace {

// Read again each frame, so a new length also applies to a card already up.
RunStatic<float> g_cardSeconds{3.0f};

// The stand-in card: drawn over everything, skipped with its button or any key "Escape".
class AdsSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 300;
  explicit AdsSystem(Engine& e) {
    // The overlay's function holds this object, so its id is kept and the destructor removes it.
    overlay_ = e.System<Renderer>().AddOverlay([this](Draw2D& d) { Draw(d); }, 1000);
  }
  ~AdsSystem() override {
    // At shutdown the engine or the renderer may already be gone, so both are looked up in a way
    // that allows null.
    if (Engine* e = Engine::CurrentOrNull())
      if (Renderer* r = e->FindSystem<Renderer>()) r->RemoveOverlay(overlay_);
  }

  // The held callback doubles as the flag: Show sets it and Close clears it.
  bool showing() const { return static_cast<bool>(callback_); }

  void Show(CompleteMethod cb) {
    callback_ = std::move(cb);
    started_ = Engine::Current().realtimeSinceStartup();
    Log::Info("Showing rewarded ad from: " + std::string(Ads::kAdvertiser));
  }

  void Close(bool completed) {
    // Closing with no card up does nothing, so Skip may be called at any time.
    if (!callback_) return;
    CompleteMethod cb = std::move(callback_);
    // Cleared before the call, so the callback may ask for another ad at once without being
    // refused or having its new callback wiped. A moved-from std::function is not sure to be
    // empty, hence the explicit null.
    callback_ = nullptr;
    cb(completed, Ads::kAdvertiser);
  }

  Rect SkipButton() const {
    const ScreenState& s = Engine::Current().screen();
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    // On a 1080 by 1920 screen the button is 324 by 115.2 at x 378, y 576. The minimum sizes take
    // over below 400 pixels of width or 800 of height.
    const float bw = std::max(120.0f, w * 0.3f), bh = std::max(48.0f, h * 0.06f);
    return Rect{w * 0.5f - bw * 0.5f, h * 0.3f, bw, bh};
  }

  void FrameStart() override {
    if (!showing()) return;
    const InputSystem& in = Engine::Current().System<InputSystem>();
    // Input is checked at the frame's start and time at its end, so a skip wins in the frame where
    // the card would run out.
    if ((in.ButtonUp() && SkipButton().Contains(in.pointer())) || in.KeyDown("Escape")) Close(false);
  }

  void FrameEnd() override {
    // The tiny margin absorbs rounding in the subtraction, so a card that is exactly due closes in
    // this frame.
    if (showing() && Engine::Current().realtimeSinceStartup() - started_ + 1e-9 >= *g_cardSeconds) Close(true);
  }

  void Draw(Draw2D& d) {
    if (!showing()) return;
    const vec2 size = d.size();
    d.FillRect(Rect{0, 0, size.x, size.y}, Color(0.05f, 0.05f, 0.12f, 0.85f));
    const Rect card{size.x * 0.1f, size.y * 0.25f, size.x * 0.8f, size.y * 0.5f};
    d.FillRect(card, Color(1.0f, 0.96f, 0.9f, 1));
    const float px = std::max(18.0f, size.y * 0.035f);
    d.DrawText("Advertisement", vec2(size.x * 0.5f, card.y + card.height - px * 1.8f), px, Color(0.2f, 0.1f, 0.3f),
               TextAlignment::Center);
    const double left = std::max(0.0, *g_cardSeconds - (Engine::Current().realtimeSinceStartup() - started_));
    // Rounded up, so 2.1 seconds left reads 3 and 0 appears only when the time is up.
    d.DrawText("Your reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s",
               vec2(size.x * 0.5f, card.y + card.height * 0.55f), px * 0.8f, Color(0.3f, 0.2f, 0.4f),
               TextAlignment::Center);
    // The same rectangle that FrameStart tests, so the drawn button and the clickable area agree.
    const Rect skip = SkipButton();
    d.FillRect(skip, Color(0.85f, 0.3f, 0.45f, 1));
    d.DrawText("Skip", vec2(skip.x + skip.width * 0.5f, skip.y + skip.height * 0.5f - px * 0.3f), px * 0.8f,
               Color(1, 1, 1), TextAlignment::Center);
  }

 private:
  CompleteMethod callback_;
  double started_ = 0;
  int overlay_ = 0;
};

}  // namespace

bool Ads::IsRewardedVideoAvailable() { return !Engine::Current().System<AdsSystem>().showing(); }

void Ads::ShowRewardedVideo(CompleteMethod onClosed) {
  AdsSystem& s = Engine::Current().System<AdsSystem>();
  if (s.showing()) {
    // Only the newcomer is answered; replacing the held callback would leave the first asker
    // without a result.
    if (onClosed) onClosed(false, kAdvertiser);
    return;
  }
  s.Show(std::move(onClosed));
}

bool Ads::IsShowing() { return Engine::Current().System<AdsSystem>().showing(); }
void Ads::SetCardSeconds(float seconds) { g_cardSeconds = std::max(0.0f, seconds); }
float Ads::CardSeconds() { return *g_cardSeconds; }
void Ads::Skip() { Engine::Current().System<AdsSystem>().Close(false); }

void RewardedAdRequest::Show() {
  Ref<RewardedAdRequest> self(this);
  Ads::ShowRewardedVideo([self](bool completed, std::string) {
    RewardedAdRequest* r = self.get();
    if (!r) return;  // the asking object is gone: nothing to reward
    // Listeners hear of the end before the reward.
    r->onClosed.Invoke(completed);
    if (completed) r->onRewarded.Invoke();
  });
}

void RewardedAdRequest::Bind(TypeBuilder<RewardedAdRequest>& b) {
  b.Field(REFLECT(onClosed));
  b.Field(REFLECT(onRewarded));
  b.Method(REFLECT(Show));
}

void RegisterAdsTypes() { Types::Register<RewardedAdRequest>(); }

}  // namespace engine
