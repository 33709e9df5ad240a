#pragma once
// The engine: owns the objects, the frame loop, time, scenes, the random
// generator, the preferences store and the systems (physics, tweens,
// animators, rendering...) that plug into the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/prefs.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"

namespace engine {

struct TimeState {
  double timeScale = 1.0;
  double deltaTime = 0;          // scaled; the fixed step inside physics steps
  double unscaledDeltaTime = 0;
  double frameDeltaTime = 0;     // scaled frame time, also inside physics steps
  double fixedDeltaTime = 0.02;
  double maximumDeltaTime = 1.0 / 3.0;  // a long hitch advances game time by at most this
  int maxStepsPerFrame = 8;
  double time = 0;               // game time
  double fixedTime = 0;          // game time of the last physics step
  double unscaledTime = 0;       // real time, from the clock
  std::int64_t frameCount = 0;   // frames begun
  std::int64_t fixedStepCount = 0;
  bool inFixedStep = false;
  double accumulator = 0;
};

// Real time. The window driver uses the wall clock; headless runs a simulated one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
  virtual void Sleep(double seconds) = 0;
};

class SimulatedClock final : public Clock {
 public:
  double Now() const override { return now_; }
  void Sleep(double seconds) override {
    if (seconds > 0) now_ += seconds;
  }
  void Advance(double seconds) { Sleep(seconds); }
  void AdvanceTo(double t) {
    if (t > now_) now_ = t;
  }

 private:
  double now_ = 0;
};

class WallClock final : public Clock {
 public:
  WallClock();
  double Now() const override;
  void Sleep(double seconds) override;

 private:
  std::int64_t start_;
};

// Systems plug into the frame at fixed points named after the frame itself, so the
// ground floor knows none of the floors above it. Within a phase, systems run by
// their declared order (`static constexpr int kFrameOrder` on each system class;
// lower first), never by which was made first: a system that consumes another's
// results in the same phase declares a higher number than it.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void FrameStart() {}              // before any component runs this frame
  virtual void FixedStep(float /*dt*/) {}   // each physics step, after the per-step calls
  virtual void AfterUpdate() {}             // after per-frame calls and routines
  virtual void AfterLateUpdate() {}         // after the after-frame calls
  virtual void Draw() {}
  virtual void FrameEnd() {}                // after the deferred destroys
  virtual void BeforeSceneUnload() {}
  virtual void AfterSceneLoad() {}
  // Called for components that asked with Engine::NotifyOnDisable, when they are disabled or destroyed.
  virtual void ComponentDisabled(Component& /*c*/) {}

  int frameOrder() const { return frameOrder_; }

 private:
  friend class Engine;
  int frameOrder_ = 0;
};

// A template object ("a copy of the template"): builds a fresh hierarchy.
class Template {
 public:
  virtual ~Template() = default;
  virtual const std::string& name() const = 0;
  // Builds the copy under `parent` (or at the root). Lifecycle calls run when the
  // engine's construction scope closes, after the caller has placed the copy.
  virtual GameObject* Build(Engine& engine, Transform* parent) const = 0;
  // The pose the template itself carries.
  virtual vec3 position() const { return vec3(0); }
  virtual quat rotation() const { return quat(1, 0, 0, 0); }
};
using TemplateRef = std::shared_ptr<const Template>;

// Where scenes come from: the data layer's build list, or scenes built in code.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual std::optional<std::string> SceneNameAt(int buildIndex) const = 0;
  virtual int BuildIndexOf(const std::string& name) const = 0;  // -1 when not in the list
  // Checks the scene and returns what builds it, or an empty function with `error` set.
  virtual std::function<void(Engine&)> Prepare(const std::string& name, std::string& error) = 0;
};

// The screen the game draws to, in pixels. Set by the driver (the window's drawable size).
struct ScreenState {
  int width = 540;
  int height = 960;
  float dpi = 160;
  vec4 safeArea{0, 0, 540, 960};  // x, y, width, height; the whole window on desktop
  bool fullScreen = false;
};

struct SceneInfo {
  std::string name;
  int buildIndex = -1;
};

class Engine {
 public:
  struct Options {
    std::uint64_t seed = 1;
    double fixedStep = 0.02;
    std::unique_ptr<Clock> clock;  // simulated when empty
  };
  Engine();
  explicit Engine(Options options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static Engine* CurrentOrNull();

  // --- objects
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  void Destroy(GameObject* object, float delaySeconds = 0.0f);
  void Destroy(Component* component, float delaySeconds = 0.0f);
  // Marks the root of `object` to survive single-mode scene loads.
  void DontDestroyOnLoad(GameObject* object);
  GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
  GameObject* Instantiate(const Template& t, const vec3& position, const quat& rotation, Transform* parent = nullptr);
  // First active object with the tag, in creation order.
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  GameObject* Find(std::string_view name) const;  // active objects only
  template <class T>
  T* FindObjectOfType() const {
    for (const auto& o : objects_)
      if (o->activeInHierarchy() && !o->destroyPending_)
        if (T* c = o->GetComponent<T>(); c && c->enabled()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  std::vector<GameObject*> RootObjects() const;

  // While a construction scope is open, new objects and components wait; closing
  // the outermost scope runs their creation and enable calls in creation order.
  void BeginConstruction();
  void EndConstruction();
  class ConstructionScope {
   public:
    explicit ConstructionScope(Engine& e) : e_(e) { e_.BeginConstruction(); }
    ~ConstructionScope() { e_.EndConstruction(); }
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;

   private:
    Engine& e_;
  };

  // --- scenes
  void AddSceneSource(SceneSource* source);  // not owned; the newest is asked first
  void RemoveSceneSource(SceneSource* source);
  void RegisterScene(std::string name, std::function<void(Engine&)> build, int buildIndex = -1);
  // Deferred to the end of the frame; a single-mode load replaces every object not surviving loads.
  void LoadScene(const std::string& name);
  void LoadScene(int buildIndex);
  // Loads at once (for drivers and tests before the first frame). False with a log line on failure.
  bool LoadSceneNow(const std::string& name);
  const SceneInfo& activeScene() const { return activeScene_; }
  bool sceneLoadPending() const { return pendingLoad_.has_value(); }

  // --- frame
  // Runs one frame that took `unscaledDelta` seconds of real time. A simulated
  // clock is brought forward to the frame's end (time slept already counts).
  void Frame(double unscaledDelta);
  // Real time since the last frame began: what the next frame's delta should be.
  double RealTimeSinceFrameStart() const { return clock_->Now() - frameClock_; }
  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }
  Clock& clock() { return *clock_; }
  double realtimeSinceStartup() const { return clock_->Now() - clockStart_; }
  // Asks the driver to end the run once this frame is over.
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  RandomGenerator& random() { return random_; }
  ScreenState& screen() { return screen_; }
  const ScreenState& screen() const { return screen_; }
  // Sets the screen size; the safe area follows unless a device gave one.
  void SetScreenSize(int width, int height);
  Preferences& prefs() { return prefs_; }

  // --- systems
  // The one way to reach a system: made on first use (from `Engine&` when it takes one).
  template <class T>
  T& System() {
    if (T* s = FindSystem<T>()) return *s;
    if constexpr (std::is_constructible_v<T, Engine&>) return AddSystem(std::make_unique<T>(*this));
    else return AddSystem(std::make_unique<T>());
  }
  // The system if it exists; for teardown paths that must not make one.
  template <class T>
  T* FindSystem() const {
    auto it = systemIndex_.find(std::type_index(typeid(T)));
    return it == systemIndex_.end() ? nullptr : static_cast<T*>(it->second);
  }
  // Installs a system made with arguments of its own (an audio device, say) before its first
  // use. An engine that has one of that kind already keeps it, with an error line.
  template <class T>
  T& AddSystem(std::unique_ptr<T> system) {
    static_assert(std::is_base_of_v<EngineSystem, T>);
    if (T* existing = FindSystem<T>()) {
      ReportSecondSystem();
      return *existing;
    }
    T& ref = *system;
    system->frameOrder_ = T::kFrameOrder;
    InsertSystem(std::type_index(typeid(T)), std::move(system));
    return ref;
  }
  // Asks for EngineSystem::ComponentDisabled when `c` is disabled or destroyed.
  void NotifyOnDisable(Component& c);

  // --- routines (through Component::StartRoutine)
  RoutineHandle StartRoutine(Component* owner, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopRoutines(Component* owner);
  std::size_t routineCount() const;

 private:
  friend class Component;
  friend class GameObject;
  friend class Transform;

  struct RoutineEntry {
    Routine::Handle handle;
    Component* owner = nullptr;
    std::uint64_t id = 0;
    bool dead = false;
  };
  struct TimedDestroy {
    double at;
    Ref<Object> target;
    bool isObject;
  };
  struct PendingLoad {
    std::string name;
    int index = -1;
  };

  // lifecycle plumbing
  void OnObjectActivated(GameObject& root);    // subtree became active in hierarchy
  void OnObjectDeactivated(GameObject& root);  // subtree became inactive
  void WakeComponent(Component& c);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void ListAdd(Component& c);
  void ListRemove(Component& c);
  void CompactLists();
  void FlushStarts();
  void DestroyNow(GameObject& object);
  void DestroyComponentNow(Component& c);
  void ProcessDestroys();
  void ProcessSceneLoad();
  void ResumeRoutines(WaitKind phase);
  void ResumeEntry(std::size_t index);
  void CompactRoutines();
  void RunStep(float dt);
  void DestroyAll();
  void InsertSystem(std::type_index type, std::unique_ptr<EngineSystem> system);
  static void ReportSecondSystem();
  // Runs one phase over the systems in their declared order. A system made during
  // the phase joins the order once the phase is over.
  template <class F>
  void EachSystem(F&& phase) {
    ++phaseDepth_;
    for (std::size_t i = 0; i < frameOrder_.size(); ++i) phase(*frameOrder_[i]);
    if (--phaseDepth_ == 0 && !joining_.empty()) JoinSystems();
  }
  void JoinSystems();

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> lists_[3];
  bool listDirty_[3] = {false, false, false};
  std::vector<Component*> pendingStart_;
  std::vector<GameObject*> constructed_;
  int constructionDepth_ = 0;
  std::vector<GameObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;
  std::vector<TimedDestroy> timedDestroys_;
  // Kept between frames so waking, sleeping and destroying objects reuse their room: the
  // batches a pass of ProcessDestroys works through, and the objects an activation, a
  // deactivation or a destroy walks (each call works in its own range at the end).
  std::vector<GameObject*> destroyBatch_;
  std::vector<Component*> componentDestroyBatch_;
  std::vector<GameObject*> walked_;
  bool processingDestroys_ = false;

  std::vector<RoutineEntry> routines_;
  std::uint64_t nextRoutineId_ = 1;
  std::uint64_t runningRoutine_ = 0;
  bool routinesDirty_ = false;

  std::vector<SceneSource*> sources_;
  std::unique_ptr<SceneSource> codeScenes_;
  std::optional<PendingLoad> pendingLoad_;
  bool quitRequested_ = false;
  SceneInfo activeScene_;

  TimeState time_;
  std::unique_ptr<Clock> clock_;
  double clockStart_ = 0;
  double frameClock_ = 0;
  SimulatedClock* simulated_ = nullptr;
  RandomGenerator random_;
  Preferences prefs_;
  ScreenState screen_;

  std::vector<std::unique_ptr<EngineSystem>> systems_;  // creation order: torn down newest first
  std::vector<EngineSystem*> frameOrder_;               // by declared order, for the phases
  std::vector<EngineSystem*> joining_;                  // made during a phase
  int phaseDepth_ = 0;
  std::unordered_map<std::type_index, EngineSystem*> systemIndex_;
  Engine* previous_ = nullptr;
};

// Game time, by the names the game uses; values of the current engine.
class Time {
 public:
  static float deltaTime();           // scaled frame time; the fixed step inside physics steps
  static float unscaledDeltaTime();
  static float time();                // game time
  static float unscaledTime();
  static float realtimeSinceStartup();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float timeScale();
  static void SetTimeScale(float scale);
  static std::int64_t frameCount();
  // Blocks the main thread (advances the simulated clock when headless).
  static void SleepMainThread(double seconds);
};

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  static vec4 safeArea();
};

// Scene management, by the names the game uses.
class SceneManager {
 public:
  static void LoadScene(const std::string& name);
  static void LoadScene(int buildIndex);
  static const std::string& GetActiveSceneName();
  static int GetActiveSceneBuildIndex();
};

// Free helpers on the current engine.
void Destroy(GameObject* object, float delaySeconds = 0.0f);
void Destroy(Component* component, float delaySeconds = 0.0f);
void DontDestroyOnLoad(GameObject* object);
GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
GameObject* Instantiate(const Template& t, const vec3& position, const quat& rotation, Transform* parent = nullptr);

}  // namespace engine
