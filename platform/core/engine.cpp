#include "platform/core/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/program_run.h"

namespace engine {
namespace {

Engine*& CurrentSlot() {
  static Engine* current = nullptr;
  return current;
}

constexpr double kTimeEpsilon = 1e-9;

// Scenes registered in code (tests, tools).
class CodeScenes final : public SceneSource {
 public:
  struct Entry {
    std::function<void(Engine&)> build;
    int index;
  };
  std::map<std::string, Entry> scenes;

  std::optional<std::string> SceneNameAt(int buildIndex) const override {
    for (const auto& [name, e] : scenes)
      if (e.index == buildIndex && buildIndex >= 0) return name;
    return std::nullopt;
  }
  int BuildIndexOf(const std::string& name) const override {
    auto it = scenes.find(name);
    return it == scenes.end() ? -1 : it->second.index;
  }
  std::function<void(Engine&)> Prepare(const std::string& name, std::string&) override {
    auto it = scenes.find(name);
    return it == scenes.end() ? std::function<void(Engine&)>{} : it->second.build;
  }
};

// Pre-order walk of a subtree.
template <class F>
void Walk(GameObject& go, F&& f) {
  f(go);
  for (Transform* c : go.transform().children()) Walk(c->gameObject(), f);
}

}  // namespace

// ---------------------------------------------------------------- clocks

WallClock::WallClock()
    : start_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                 .count()) {}

double WallClock::Now() const {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(ns - start_) * 1e-9;
}

void WallClock::Sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ---------------------------------------------------------------- engine

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options options) {
  previous_ = CurrentSlot();
  CurrentSlot() = this;
  ProgramRun::Reset();
  Layers::ResetNames();  // project settings come back from the build list each run
  Layers::ResetCollisions();
  Log::ResetCounts();
  random_.Seed(options.seed);
  time_.fixedDeltaTime = options.fixedStep > 0 ? options.fixedStep : 0.02;
  clock_ = options.clock ? std::move(options.clock) : std::make_unique<SimulatedClock>();
  clockStart_ = clock_->Now();
  frameClock_ = clockStart_;
  simulated_ = dynamic_cast<SimulatedClock*>(clock_.get());
  codeScenes_ = std::make_unique<CodeScenes>();
}

Engine::~Engine() {
  DestroyAll();
  // Systems go newest first: later layers may stand on earlier ones.
  while (!systems_.empty()) systems_.pop_back();
  systemIndex_.clear();
  prefs_.Close();
  if (CurrentSlot() == this) CurrentSlot() = previous_;
}

Engine& Engine::Current() {
  Engine* e = CurrentSlot();
  if (!e) {
    Log::Error("No engine is running");
    std::abort();
  }
  return *e;
}

Engine* Engine::CurrentOrNull() { return CurrentSlot(); }

void Engine::DestroyAll() {
  for (GameObject* root : RootObjects()) DestroyNow(*root);
  ProcessDestroys();
  for (auto& e : routines_)
    if (e.handle) e.handle.destroy();
  routines_.clear();
  objects_.clear();
}

// ---------------------------------------------------------------- objects

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name))));
  GameObject* go = objects_.back().get();
  if (constructionDepth_ > 0) {
    go->constructing_ = true;
    constructed_.push_back(go);
  }
  go->activeInHierarchy_ = true;
  if (parent) {
    go->transform_->parent_ = parent;
    parent->children_.push_back(go->transform_);
    go->activeInHierarchy_ = parent->gameObject().activeInHierarchy_;
  }
  return go;
}

std::vector<GameObject*> Engine::RootObjects() const {
  std::vector<GameObject*> out;
  for (const auto& o : objects_)
    if (!o->transform_->parent_ && o->alive()) out.push_back(o.get());
  return out;
}

void Engine::BeginConstruction() { ++constructionDepth_; }

void Engine::EndConstruction() {
  if (--constructionDepth_ > 0) return;
  std::vector<GameObject*> built;
  built.swap(constructed_);
  for (GameObject* go : built) go->constructing_ = false;
  for (GameObject* go : built) {
    if (!go->alive() || !go->activeInHierarchy_) continue;
    for (std::size_t i = 0; i < go->components_.size() && go->activeInHierarchy_; ++i) {
      Component& c = *go->components_[i];
      WakeComponent(c);
      if (c.enabled_ && go->activeInHierarchy_ && !c.destroyPending_) EnableComponent(c);
    }
  }
}

void Engine::OnObjectActivated(GameObject& root) {
  std::vector<GameObject*> woke;
  std::function<void(GameObject&)> mark = [&](GameObject& go) {
    if (!go.activeSelf_) return;
    go.activeInHierarchy_ = true;
    woke.push_back(&go);
    for (Transform* c : go.transform().children()) mark(c->gameObject());
  };
  mark(root);
  for (GameObject* go : woke) {
    if (go->constructing_) continue;
    for (std::size_t i = 0; i < go->components_.size() && go->activeInHierarchy_; ++i) {
      Component& c = *go->components_[i];
      if (c.destroyPending_) continue;
      WakeComponent(c);
      if (c.enabled_ && go->activeInHierarchy_) EnableComponent(c);
    }
  }
}

void Engine::OnObjectDeactivated(GameObject& root) {
  std::vector<GameObject*> slept;
  std::function<void(GameObject&)> mark = [&](GameObject& go) {
    if (!go.activeInHierarchy_) return;
    go.activeInHierarchy_ = false;
    slept.push_back(&go);
    for (Transform* c : go.transform().children()) mark(c->gameObject());
  };
  mark(root);
  for (GameObject* go : slept)
    for (std::size_t i = 0; i < go->components_.size(); ++i) DisableComponent(*go->components_[i]);
}

void Engine::WakeComponent(Component& c) {
  if (c.awoken_) return;
  c.awoken_ = true;
  if (c.HasEnabledSwitch()) c.Awake();
}

void Engine::EnableComponent(Component& c) {
  if (c.live_ || !c.HasEnabledSwitch()) return;
  c.live_ = true;
  ListAdd(c);
  if (!c.started_ && !c.pendingStart_) {
    c.pendingStart_ = true;
    pendingStart_.push_back(&c);
  }
  c.OnEnable();
}

void Engine::DisableComponent(Component& c) {
  if (!c.live_) return;
  c.live_ = false;
  ListRemove(c);
  StopRoutines(&c);
  c.OnDisable();
}

void Engine::ListAdd(Component& c) {
  for (int k = 0; k < 3; ++k) {
    if (!(c.callbacks_ & (1 << k)) || c.slot_[k] >= 0) continue;
    c.slot_[k] = static_cast<std::int32_t>(lists_[k].size());
    lists_[k].push_back(&c);
  }
}

void Engine::ListRemove(Component& c) {
  for (int k = 0; k < 3; ++k) {
    if (c.slot_[k] < 0) continue;
    lists_[k][static_cast<std::size_t>(c.slot_[k])] = nullptr;
    c.slot_[k] = -1;
    listDirty_[k] = true;
  }
}

void Engine::CompactLists() {
  for (int k = 0; k < 3; ++k) {
    if (!listDirty_[k]) continue;
    auto& list = lists_[k];
    std::size_t w = 0;
    for (std::size_t r = 0; r < list.size(); ++r) {
      if (!list[r]) continue;
      list[r]->slot_[k] = static_cast<std::int32_t>(w);
      list[w++] = list[r];
    }
    list.resize(w);
    listDirty_[k] = false;
  }
}

void Engine::FlushStarts() {
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c) continue;
    c->pendingStart_ = false;
    pendingStart_[i] = nullptr;
    if (c->live_ && !c->started_) {
      c->started_ = true;
      c->Start();
    }
  }
  pendingStart_.clear();
}

void Engine::Destroy(GameObject* object, float delay) {
  if (!object || !object->alive() || object->destroyPending_) return;
  if (delay > 0) {
    timedDestroys_.push_back({time_.time + delay, Ref<Object>(object), true});
    return;
  }
  object->destroyPending_ = true;
  destroyQueue_.push_back(object);
}

void Engine::Destroy(Component* component, float delay) {
  if (!component || !component->alive() || component->destroyPending_) return;
  if (!component->HasEnabledSwitch()) {
    Log::Error("A Transform cannot be destroyed on its own; destroy its object instead");
    return;
  }
  if (delay > 0) {
    timedDestroys_.push_back({time_.time + delay, Ref<Object>(component), false});
    return;
  }
  component->destroyPending_ = true;
  componentDestroyQueue_.push_back(component);
}

void Engine::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  object->transform().root()->gameObject().persistent_ = true;
}

void Engine::DestroyNow(GameObject& object) {
  if (!object.alive()) return;
  std::vector<GameObject*> nodes;
  Walk(object, [&](GameObject& g) {
    g.destroyPending_ = true;
    nodes.push_back(&g);
  });
  for (GameObject* g : nodes)
    for (std::size_t i = 0; i < g->components_.size(); ++i) DisableComponent(*g->components_[i]);
  for (GameObject* g : nodes)
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      if (c.awoken_ && c.alive() && c.HasEnabledSwitch()) c.OnDestroy();
    }
  for (GameObject* g : nodes) {
    g->activeInHierarchy_ = false;
    for (auto& c : g->components_) {
      if (c->pendingStart_) std::replace(pendingStart_.begin(), pendingStart_.end(), c.get(), (Component*)nullptr);
      c->pendingStart_ = false;
      c->Kill();
    }
    g->Kill();
  }
  object.transform_->Detach();
}

void Engine::DestroyComponentNow(Component& c) {
  if (!c.alive()) return;
  DisableComponent(c);
  if (c.awoken_) c.OnDestroy();
  if (c.pendingStart_) std::replace(pendingStart_.begin(), pendingStart_.end(), &c, (Component*)nullptr);
  c.pendingStart_ = false;
  c.Kill();
  auto& list = c.gameObject_->components_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; }), list.end());
}

void Engine::ProcessDestroys() {
  if (!timedDestroys_.empty()) {
    for (auto& t : timedDestroys_) {
      Object* o = t.target.get();
      if (!o || time_.time + kTimeEpsilon < t.at) continue;
      if (t.isObject) Destroy(static_cast<GameObject*>(o));
      else Destroy(static_cast<Component*>(o));
      t.target.reset();
    }
    std::erase_if(timedDestroys_, [](const TimedDestroy& t) { return !t.target; });
  }
  bool any = false;
  // OnDestroy handlers may destroy more: run until nothing is queued.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    any = true;
    std::vector<Component*> comps;
    comps.swap(componentDestroyQueue_);
    for (Component* c : comps)
      if (c->alive()) DestroyComponentNow(*c);
    std::vector<GameObject*> objs;
    objs.swap(destroyQueue_);
    for (GameObject* g : objs)
      if (g->alive()) DestroyNow(*g);
  }
  if (any || std::any_of(objects_.begin(), objects_.end(), [](const auto& o) { return !o->alive(); })) {
    std::erase_if(objects_, [](const auto& o) { return !o->alive(); });
    CompactLists();
  }
}

GameObject* Engine::Instantiate(const Template& t, Transform* parent) {
  ConstructionScope scope(*this);
  return t.Build(*this, parent);
}

GameObject* Engine::Instantiate(const Template& t, const vec3& position, const quat& rotation, Transform* parent) {
  ConstructionScope scope(*this);
  GameObject* go = t.Build(*this, parent);
  if (go) go->transform().SetPositionAndRotation(position, rotation);
  return go;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
  for (const auto& o : objects_)
    if (o->alive() && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
  return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (const auto& o : objects_)
    if (o->alive() && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
  return out;
}

GameObject* Engine::Find(std::string_view name) const {
  for (const auto& o : objects_)
    if (o->alive() && o->activeInHierarchy_ && o->name_ == name) return o.get();
  return nullptr;
}

// ---------------------------------------------------------------- scenes

void Engine::AddSceneSource(SceneSource* source) {
  if (source && std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}
void Engine::RemoveSceneSource(SceneSource* source) { std::erase(sources_, source); }

void Engine::RegisterScene(std::string name, std::function<void(Engine&)> build, int buildIndex) {
  static_cast<CodeScenes&>(*codeScenes_).scenes[std::move(name)] = {std::move(build), buildIndex};
}

void Engine::LoadScene(const std::string& name) { pendingLoad_ = PendingLoad{name, -1}; }
void Engine::LoadScene(int buildIndex) { pendingLoad_ = PendingLoad{"", buildIndex}; }

void Engine::ProcessSceneLoad() {
  if (!pendingLoad_) return;
  PendingLoad load = *pendingLoad_;
  pendingLoad_.reset();
  std::string name = load.name;
  if (load.index >= 0 || name.empty()) {
    std::optional<std::string> found = codeScenes_->SceneNameAt(load.index);
    for (auto it = sources_.rbegin(); !found && it != sources_.rend(); ++it) found = (*it)->SceneNameAt(load.index);
    if (!found) {
      Log::Error("Scene with build index " + std::to_string(load.index) +
                 " couldn't be loaded because it is not in the build list");
      return;
    }
    name = *found;
  }
  LoadSceneNow(name);
}

bool Engine::LoadSceneNow(const std::string& name) {
  std::string error;
  int index = -1;
  std::function<void(Engine&)> build = codeScenes_->Prepare(name, error);
  if (build) index = codeScenes_->BuildIndexOf(name);
  for (auto it = sources_.rbegin(); !build && error.empty() && it != sources_.rend(); ++it) {
    build = (*it)->Prepare(name, error);
    if (build) index = (*it)->BuildIndexOf(name);
  }
  if (!build) {
    Log::Error(error.empty() ? "Scene '" + name + "' couldn't be loaded because it is not in the build list"
                             : error);
    return false;
  }
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->BeforeSceneUnload();
  for (GameObject* root : RootObjects())
    if (!root->persistent_) DestroyNow(*root);
  ProcessDestroys();
  activeScene_ = SceneInfo{name, index};
  {
    ConstructionScope scope(*this);
    build(*this);
  }
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->AfterSceneLoad();
  return true;
}

// ---------------------------------------------------------------- frame

void Engine::RunStep(float dt) {
  time_.inFixedStep = true;
  time_.deltaTime = dt;
  time_.fixedTime += dt;
  ++time_.fixedStepCount;
  auto& list = lists_[2];
  for (std::size_t i = 0, n = list.size(); i < n; ++i)
    if (Component* c = list[i]; c && c->started_) c->FixedUpdate();
  CompactLists();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->BeforePhysicsStep(dt);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->PhysicsStep(dt);
  ResumeRoutines(WaitKind::FixedStep);
  time_.inFixedStep = false;
}

void Engine::Frame(double unscaledDelta) {
  if (unscaledDelta < 0 || !std::isfinite(unscaledDelta)) unscaledDelta = 0;
  TimeState& t = time_;
  if (simulated_) simulated_->AdvanceTo(frameClock_ + unscaledDelta);
  frameClock_ = clock_->Now();
  ++t.frameCount;
  t.unscaledDeltaTime = unscaledDelta;
  t.unscaledTime += unscaledDelta;
  const double scale = std::max(0.0, t.timeScale);
  t.frameDeltaTime = std::min(unscaledDelta, t.maximumDeltaTime) * scale;
  t.deltaTime = t.frameDeltaTime;
  t.time += t.frameDeltaTime;

  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->ReadInput();
  FlushStarts();  // a component's first physics step also follows its Start

  t.accumulator += t.frameDeltaTime;
  int steps = 0;
  while (t.fixedDeltaTime > 0 && t.accumulator + kTimeEpsilon >= t.fixedDeltaTime && steps < t.maxStepsPerFrame) {
    t.accumulator -= t.fixedDeltaTime;
    RunStep(static_cast<float>(t.fixedDeltaTime));
    ++steps;
  }
  if (t.accumulator >= t.fixedDeltaTime) t.accumulator = std::fmod(t.accumulator, t.fixedDeltaTime);
  if (t.accumulator < 0) t.accumulator = 0;
  t.deltaTime = t.frameDeltaTime;

  FlushStarts();
  {
    auto& list = lists_[0];
    for (std::size_t i = 0, n = list.size(); i < n; ++i)
      if (Component* c = list[i]; c && c->started_) c->Update();
    CompactLists();
  }
  ResumeRoutines(WaitKind::Frame);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->UpdateTweens();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->UpdateAnimators();
  {
    auto& list = lists_[1];
    for (std::size_t i = 0, n = list.size(); i < n; ++i)
      if (Component* c = list[i]; c && c->started_) c->LateUpdate();
    CompactLists();
  }
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->LateSolve();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render();
  ProcessDestroys();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->EndOfFrame();
  ProcessSceneLoad();
}

// ---------------------------------------------------------------- routines

namespace {
Routine::promise_type& PromiseOf(Routine::Handle h) { return h.promise(); }
}  // namespace

Routine::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
  wait = WaitKind::Frame;
  frame = Engine::Current().time().frameCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitForSeconds w) {
  Engine& e = Engine::Current();
  wait = WaitKind::GameTime;
  until = e.time().time + w.seconds;
  frame = e.time().frameCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
  Engine& e = Engine::Current();
  wait = WaitKind::RealTime;
  until = e.realtimeSinceStartup() + w.seconds;
  frame = e.time().frameCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitForFixedUpdate) {
  wait = WaitKind::FixedStep;
  frame = Engine::Current().time().fixedStepCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitUntil w) {
  wait = WaitKind::Until;
  condition = std::move(w.condition);
  frame = Engine::Current().time().frameCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(Routine&& nested) {
  wait = WaitKind::Child;
  childHandle = nested.Release();
  return {};
}

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (!owner || !owner->live_) {
    Log::Error("A routine couldn't be started because its component is inactive or disabled");
    h.destroy();
    return {};
  }
  const std::uint64_t id = nextRoutineId_++;
  routines_.push_back({h, owner, id, false});
  ResumeEntry(routines_.size() - 1);
  return RoutineHandle{id};
}

void Engine::ResumeEntry(std::size_t index) {
  Routine::Handle h = routines_[index].handle;
  const std::uint64_t id = routines_[index].id;
  Routine::promise_type& p = PromiseOf(h);
  p.wait = WaitKind::None;
  const std::uint64_t outer = runningRoutine_;
  runningRoutine_ = id;
  h.resume();
  runningRoutine_ = outer;
  RoutineEntry& e = routines_[index];  // the vector may have grown
  if (e.dead || h.done()) {
    if (!e.dead) {
      e.dead = true;
      routinesDirty_ = true;
      // Wake a parent waiting on this routine.
      for (auto& other : routines_)
        if (!other.dead && other.handle && PromiseOf(other.handle).wait == WaitKind::Child &&
            PromiseOf(other.handle).child == id) {
          PromiseOf(other.handle).wait = WaitKind::Frame;
          PromiseOf(other.handle).frame = -1;
        }
    }
    if (e.handle) e.handle.destroy();
    e.handle = {};
    return;
  }
  if (p.wait == WaitKind::Child && p.childHandle) {
    Routine::Handle child = std::exchange(p.childHandle, {});
    const std::uint64_t childId = nextRoutineId_++;
    p.child = childId;
    Component* owner = e.owner;
    routines_.push_back({child, owner, childId, false});
    ResumeEntry(routines_.size() - 1);
  }
}

void Engine::ResumeRoutines(WaitKind phase) {
  const double now = time_.time;
  const double real = realtimeSinceStartup();
  for (std::size_t i = 0, n = routines_.size(); i < n; ++i) {
    RoutineEntry& e = routines_[i];
    if (e.dead || !e.handle) continue;
    const Routine::promise_type& p = PromiseOf(e.handle);
    bool ready = false;
    if (phase == WaitKind::FixedStep) {
      ready = p.wait == WaitKind::FixedStep && time_.fixedStepCount > p.frame;
    } else {
      const bool laterFrame = time_.frameCount > p.frame;
      switch (p.wait) {
        case WaitKind::None: ready = true; break;
        case WaitKind::Frame: ready = laterFrame; break;
        case WaitKind::GameTime: ready = laterFrame && now + kTimeEpsilon >= p.until; break;
        case WaitKind::RealTime: ready = laterFrame && real + kTimeEpsilon >= p.until; break;
        case WaitKind::Until: ready = laterFrame && (!p.condition || p.condition()); break;
        default: break;
      }
    }
    if (ready) ResumeEntry(i);
  }
  CompactRoutines();
}

void Engine::CompactRoutines() {
  if (!routinesDirty_ || runningRoutine_ != 0) return;
  std::erase_if(routines_, [](const RoutineEntry& e) { return e.dead && !e.handle; });
  routinesDirty_ = false;
}

void Engine::StopRoutine(RoutineHandle handle) {
  for (auto& e : routines_) {
    if (e.id != handle.id || e.dead) continue;
    e.dead = true;
    routinesDirty_ = true;
    if (e.id != runningRoutine_ && e.handle) {
      e.handle.destroy();
      e.handle = {};
    }
  }
}

void Engine::StopRoutines(Component* owner) {
  for (auto& e : routines_) {
    if (e.owner != owner || e.dead) continue;
    e.dead = true;
    routinesDirty_ = true;
    // A routine that stops its own owner finishes its current step first.
    if (e.id != runningRoutine_ && e.handle) {
      e.handle.destroy();
      e.handle = {};
    }
  }
}

std::size_t Engine::routineCount() const {
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](const RoutineEntry& e) { return !e.dead; }));
}

// ---------------------------------------------------------------- facades

float Time::deltaTime() {
  const TimeState& t = Engine::Current().time();
  return static_cast<float>(t.inFixedStep ? t.fixedDeltaTime * (t.timeScale > 0 ? 1.0 : 0.0) : t.deltaTime);
}
float Time::unscaledDeltaTime() { return static_cast<float>(Engine::Current().time().unscaledDeltaTime); }
float Time::time() { return static_cast<float>(Engine::Current().time().time); }
float Time::unscaledTime() { return static_cast<float>(Engine::Current().time().unscaledTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(Engine::Current().realtimeSinceStartup()); }
float Time::fixedDeltaTime() { return static_cast<float>(Engine::Current().time().fixedDeltaTime); }
void Time::SetFixedDeltaTime(float s) {
  if (s > 0) Engine::Current().time().fixedDeltaTime = s;
}
float Time::timeScale() { return static_cast<float>(Engine::Current().time().timeScale); }
void Time::SetTimeScale(float s) { Engine::Current().time().timeScale = s < 0 ? 0 : s; }
std::int64_t Time::frameCount() { return Engine::Current().time().frameCount; }
void Time::SleepMainThread(double seconds) { Engine::Current().clock().Sleep(seconds); }

void Engine::SetScreenSize(int width, int height) {
  screen_.width = std::max(1, width);
  screen_.height = std::max(1, height);
  screen_.safeArea = vec4(0, 0, screen_.width, screen_.height);
}

int Screen::width() { return Engine::Current().screen().width; }
int Screen::height() { return Engine::Current().screen().height; }
float Screen::dpi() { return Engine::Current().screen().dpi; }
vec4 Screen::safeArea() { return Engine::Current().screen().safeArea; }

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
