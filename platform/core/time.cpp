// Clocks, and time, screen and scenes by the names the game uses (on the current engine).
#include <chrono>
#include <thread>

#include "platform/core/engine.h"

namespace engine {

// Keeps the steady clock's reading in whole nanoseconds as the zero point for Now. A steady clock
// never goes back when the system time is changed.
WallClock::WallClock()
    : start_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                 .count()) {}

double WallClock::Now() const {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // Subtracts as integers and only then converts, so a large clock reading costs the small
  // difference no precision.
  return static_cast<double>(ns - start_) * 1e-9;
}

void WallClock::Sleep(double seconds) {
  // Zero and negative waits return at once.
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

float Time::deltaTime() {
  const TimeState& t = Engine::Current().time();
  // Inside a fixed step this is the whole fixed step whatever the scale, except that a scale of 0
  // gives 0. With a step of 0.02 and a scale of 0.5 it is still 0.02.
  return static_cast<float>(t.inFixedStep ? t.fixedDeltaTime * (t.timeScale > 0 ? 1.0 : 0.0) : t.deltaTime);
}
float Time::unscaledDeltaTime() { return static_cast<float>(Engine::Current().time().unscaledDeltaTime); }
float Time::time() { return static_cast<float>(Engine::Current().time().time); }
float Time::unscaledTime() { return static_cast<float>(Engine::Current().time().unscaledTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(Engine::Current().realtimeSinceStartup()); }
float Time::fixedDeltaTime() { return static_cast<float>(Engine::Current().time().fixedDeltaTime); }
void Time::SetFixedDeltaTime(float s) {
  // Zero, negative and NaN steps are ignored and the former step stays.
  if (s > 0) Engine::Current().time().fixedDeltaTime = s;
}
float Time::timeScale() { return static_cast<float>(Engine::Current().time().timeScale); }
// A negative scale becomes 0, so scaled time can stop but not run backwards.
void Time::SetTimeScale(float s) { Engine::Current().time().timeScale = s < 0 ? 0 : s; }
std::int64_t Time::frameCount() { return Engine::Current().time().frameCount; }
void Time::SleepMainThread(double seconds) { Engine::Current().clock().Sleep(seconds); }

void Engine::SetScreenSize(int width, int height) {
  // Each side is at least 1, which keeps divisions by the size defined. The safe area is reset to
  // the whole screen: a call with 0 and 720 gives a 1 by 720 screen with the area (0, 0, 1, 720).
  screen_.width = std::max(1, width);
  screen_.height = std::max(1, height);
  screen_.safeArea = vec4(0, 0, screen_.width, screen_.height);
}

int Screen::width() { return Engine::Current().screen().width; }
int Screen::height() { return Engine::Current().screen().height; }
float Screen::dpi() { return Engine::Current().screen().dpi; }
vec4 Screen::safeArea() { return Engine::Current().screen().safeArea; }

// The load is only queued, so GetActiveSceneName still gives the old name right after this call.
void SceneManager::LoadScene(const std::string& name) { Engine::Current().LoadScene(name); }
void SceneManager::LoadScene(int buildIndex) { Engine::Current().LoadScene(buildIndex); }
const std::string& SceneManager::GetActiveSceneName() { return Engine::Current().activeScene().name; }
int SceneManager::GetActiveSceneBuildIndex() { return Engine::Current().activeScene().buildIndex; }

void Destroy(GameObject* o, float d) { Engine::Current().Destroy(o, d); }
void Destroy(Component* c, float d) { Engine::Current().Destroy(c, d); }
void DontDestroyOnLoad(GameObject* o) { Engine::Current().DontDestroyOnLoad(o); }
GameObject* Instantiate(const Template& t, Transform* parent) { return Engine::Current().Instantiate(t, parent); }
GameObject* Instantiate(const Template& t, const vec3& p, const quat& r, Transform* parent) {
  return Engine::Current().Instantiate(t, p, r, parent);
}

}  // namespace engine
