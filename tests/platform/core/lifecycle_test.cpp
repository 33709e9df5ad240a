// The order of lifecycle calls that every game component relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core.h"
#include "tests/support/support.h"

using namespace engine;
using test_support::StepFrames;

namespace {

// Pins down when components are woken, enabled, started, updated, disabled and destroyed, across
// activation, scene loads and program runs. Probe writes each call it gets through this pointer
// into the fixture's trace, and a test takes the trace after each action and compares it with the
// exact list expected. The pointer is set in SetUp and cleared in TearDown, so a Probe called
// outside a test body writes nothing. Frames are stepped by hand, with lengths chosen to fall
// short of or reach a physics step.
std::vector<std::string>* g_trace = nullptr;

// Records each call as "<object>.<call>".
class Probe : public Component {
 public:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    if (traceFrames) Note("Update");
  }
  void LateUpdate() override {
    if (traceFrames) Note("LateUpdate");
  }
  void FixedUpdate() override {
    if (traceFrames) Note("FixedUpdate");
  }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // Turn off to keep per-frame calls out of the trace when a test is about creation or
  // destruction; Start is still recorded.
  bool traceFrames = true;

 private:
  void Note(const char* what) {
    if (g_trace) g_trace->push_back(gameObject().name() + "." + what);
  }
};

class NoUpdate : public Component {};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_trace = &trace; }
  void TearDown() override { g_trace = nullptr; }
  // Returns the trace and leaves it empty, so each comparison covers just the calls since the
  // previous Take. A bare Take() discards setup calls.
  std::vector<std::string> Take() { return std::exchange(trace, {}); }
  std::vector<std::string> trace;
  // Declared after trace and so destroyed before it, and after TearDown has cleared g_trace: calls
  // made while the engine shuts down are not recorded.
  Engine engine;
};

using Calls = std::vector<std::string>;

TEST_F(LifecycleTest, LoadedObjectRunsCreationEnableStartThenFrames) {
  engine.RegisterScene("A", [](Engine& e) { e.CreateObject("a")->AddComponent<Probe>(); });
  ASSERT_TRUE(engine.LoadSceneNow("A"));
  EXPECT_EQ(Take(), (Calls{"a.Awake", "a.OnEnable"}));
  engine.Frame(0.015);  // less than one physics step
  EXPECT_EQ(Take(), (Calls{"a.Start", "a.Update", "a.LateUpdate"}));
  // Unused time carries over: 0.015 + 0.015 = 0.03 s reaches a step that neither frame reaches
  // alone. The step runs before Update.
  engine.Frame(0.015);  // now one step is owed
  EXPECT_EQ(Take(), (Calls{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  EXPECT_EQ(engine.activeScene().name, "A");
}

TEST_F(LifecycleTest, ComponentsOfASceneAllWakeBeforeAnyStarts) {
  engine.RegisterScene("A", [](Engine& e) {
    GameObject* a = e.CreateObject("a");
    a->AddComponent<Probe>();
    e.CreateObject("b", &a->transform())->AddComponent<Probe>();
  });
  engine.LoadSceneNow("A");
  // Each component gets Awake and OnEnable as a pair, parent first. Start is held back to the next
  // frame, where all Starts run before the first Update.
  EXPECT_EQ(Take(), (Calls{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  engine.Frame(0.01);
  EXPECT_EQ(Take(), (Calls{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectIsCreatedOnlyWhenFirstActivated) {
  GameObject* go;
  {
    // The scope holds creation calls back until it closes. Without it AddComponent would wake the
    // Probe at once, before SetActive(false) could keep it asleep.
    Engine::ConstructionScope scope(engine);
    go = engine.CreateObject("late");
    go->AddComponent<Probe>();
    go->SetActive(false);
  }
  engine.Frame(0.005);
  EXPECT_TRUE(Take().empty());
  go->SetActive(true);
  EXPECT_EQ(Take(), (Calls{"late.Awake", "late.OnEnable"}));
  engine.Frame(0.005);
  EXPECT_EQ(Take(), (Calls{"late.Start", "late.Update", "late.LateUpdate"}));
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(Take(), (Calls{"late.OnDisable", "late.OnEnable"}));  // no second creation or start
  engine.Frame(0.005);
  EXPECT_EQ(Take(), (Calls{"late.Update", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, DeactivationCascadesThroughTheSubtree) {
  GameObject* parent = engine.CreateObject("p");
  GameObject* child = engine.CreateObject("c", &parent->transform());
  GameObject* off = engine.CreateObject("off", &child->transform());
  // Switched off before its Probe is added, so that Probe never gets Awake and is missing from
  // every list below.
  off->SetActive(false);
  parent->AddComponent<Probe>();
  child->AddComponent<Probe>();
  off->AddComponent<Probe>();
  EXPECT_EQ(Take(), (Calls{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(Take(), (Calls{"p.OnDisable", "c.OnDisable"}));
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  // Long enough for a physics step, so the empty trace also shows that FixedUpdate skips inactive
  // objects.
  engine.Frame(0.03);
  EXPECT_TRUE(Take().empty());
  parent->SetActive(true);
  EXPECT_EQ(Take(), (Calls{"p.OnEnable", "c.OnEnable"}));  // "off" stays asleep
}

TEST_F(LifecycleTest, StartWaitsUntilTheComponentIsEnabled) {
  Probe* p;
  {
    Engine::ConstructionScope scope(engine);
    GameObject* go = engine.CreateObject("x");
    p = go->AddComponent<Probe>();
    // Disabled inside the scope, so when the scope closes Awake runs but OnEnable and Start do
    // not.
    p->SetEnabled(false);
  }
  EXPECT_EQ(Take(), (Calls{"x.Awake"}));  // creation runs even for a disabled component
  engine.Frame(0.005);
  EXPECT_TRUE(Take().empty());
  p->SetEnabled(true);
  engine.Frame(0.005);
  EXPECT_EQ(Take(), (Calls{"x.OnEnable", "x.Start", "x.Update", "x.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
  GameObject* go = engine.CreateObject("d");
  GameObject* child = engine.CreateObject("k", &go->transform());
  Probe* probe = go->AddComponent<Probe>();
  child->AddComponent<Probe>();
  engine.Frame(0.005);
  Take();
  // A Ref reads as null once its target is destroyed, so it can be tested afterwards, when the raw
  // pointers no longer may be used.
  Ref<Probe> ref = probe;
  Ref<GameObject> childRef = child;
  Destroy(go);
  EXPECT_TRUE(ref);  // still there until the frame ends
  engine.Frame(0.005);
  // The doomed objects still get a full frame. Then OnDisable runs for the whole subtree, parent
  // first, before the first OnDestroy.
  EXPECT_EQ(Take(), (Calls{"d.Update", "k.Update", "d.LateUpdate", "k.LateUpdate", "d.OnDisable", "k.OnDisable",
                           "d.OnDestroy", "k.OnDestroy"}));
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  EXPECT_EQ(ref.get(), nullptr);
  engine.Frame(0.005);
  EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, DelayedDestroyWaitsForGameTime) {
  GameObject* go = engine.CreateObject("d");
  go->AddComponent<Probe>()->traceFrames = false;
  Take();
  Destroy(go, 0.1f);
  Ref<GameObject> ref = go;
  // 5 x 0.016 = 0.08 s of the 0.1 s delay. The 20 frozen frames add nothing, and the last two
  // bring it to 0.112 s.
  StepFrames(engine, 5, 0.016);
  EXPECT_TRUE(ref);
  engine.time().timeScale = 0;  // a frozen game does not count down
  StepFrames(engine, 20, 0.016);
  EXPECT_TRUE(ref);
  engine.time().timeScale = 1;
  StepFrames(engine, 2, 0.016);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesTheObject) {
  GameObject* go = engine.CreateObject("o");
  Probe* p = go->AddComponent<Probe>();
  p->traceFrames = false;
  engine.Frame(0.005);
  Take();
  Destroy(p);
  engine.Frame(0.01);
  EXPECT_EQ(Take(), (Calls{"o.OnDisable", "o.OnDestroy"}));
  EXPECT_EQ(engine.routineCount(), 0u);
  EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
  EXPECT_NE(go->GetComponent<Transform>(), nullptr);
}

TEST_F(LifecycleTest, InstantiatedTemplateIsPlacedBeforeItsCreationCall) {
  // Records the position it sees in Awake. Placing the copy only after waking it would leave some
  // other position here.
  struct PosProbe : Component {
    vec3 seen{-1};
    void Awake() override { seen = transform().position(); }
  };
  struct T : Template {
    std::string n = "coin";
    const std::string& name() const override { return n; }
    GameObject* Build(Engine& e, Transform* parent) const override {
      GameObject* g = e.CreateObject(n, parent);
      g->AddComponent<PosProbe>();
      return g;
    }
  } tmpl;
  GameObject* parent = engine.CreateObject("parent");
  parent->transform().SetPosition({10, 0, 0});
  // The position is in world space: the parent stands at x = 10, so a position taken as local
  // would be seen as x = 11, not 1.
  GameObject* copy = Instantiate(tmpl, {1, 2, 3}, EulerToQuat({0, 90, 0}), &parent->transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().parent(), &parent->transform());
  const vec3 seen = copy->GetComponent<PosProbe>()->seen;
  EXPECT_NEAR(seen.x, 1, 1e-5);
  EXPECT_NEAR(seen.y, 2, 1e-5);
  EXPECT_NEAR(seen.z, 3, 1e-5);
}

TEST_F(LifecycleTest, SceneLoadKeepsSurvivorsAndRebuildsTheRest) {
  engine.RegisterScene("One", [](Engine& e) {
    e.CreateObject("keep")->AddComponent<Probe>()->traceFrames = false;
    e.CreateObject("gone")->AddComponent<Probe>()->traceFrames = false;
  });
  engine.RegisterScene("Two", [](Engine& e) { e.CreateObject("fresh")->AddComponent<Probe>()->traceFrames = false; });
  engine.LoadSceneNow("One");
  // Marked after the load, "keep" passes through the scene change without a single call, while
  // "gone" is disabled and destroyed before the new scene is built.
  DontDestroyOnLoad(engine.Find("keep"));
  engine.Frame(0.01);
  Take();
  SceneManager::LoadScene("Two");
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "One");  // deferred
  engine.Frame(0.01);
  EXPECT_EQ(Take(), (Calls{"gone.OnDisable", "gone.OnDestroy", "fresh.Awake", "fresh.OnEnable"}));
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Two");
  EXPECT_NE(engine.Find("keep"), nullptr);
  engine.Frame(0.01);
  // The new scene was built at the end of the previous frame, after that frame's Starts, so its
  // Start comes one frame later.
  EXPECT_EQ(Take(), (Calls{"fresh.Start"}));
}

TEST_F(LifecycleTest, SceneLoadByBuildIndexAndUnknownScenes) {
  engine.RegisterScene("Zero", [](Engine& e) { e.CreateObject("z"); }, 0);
  engine.RegisterScene("One", [](Engine& e) { e.CreateObject("o"); }, 1);
  engine.LoadSceneNow("Zero");
  LogCapture log;
  // No scene has build index 7. The request logs one error and leaves the current scene running.
  SceneManager::LoadScene(7);
  engine.Frame(0.01);
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Zero");
  EXPECT_EQ(log.ErrorCount(), 1);
  SceneManager::LoadScene("Nowhere");
  SceneManager::LoadScene(1);  // the latest request wins
  engine.Frame(0.01);
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "One");
  EXPECT_EQ(SceneManager::GetActiveSceneBuildIndex(), 1);
  EXPECT_NE(engine.Find("o"), nullptr);
  EXPECT_EQ(engine.Find("z"), nullptr);
}

// The single-instance pattern: the second registrant destroys its own object.
struct Single : Component {
  // The outer * reaches the Ref held for this program run, and the Ref in turn tells whether the
  // component still lives. A new Engine finds it empty again.
  static inline RunStatic<Ref<Single>> instance;
  void Awake() override {
    // True both when nobody has registered and when the registrant has been destroyed, so a later
    // instance can take over.
    if (!*instance) instance = Ref<Single>(this);
    else if (&(*instance)->gameObject() != &gameObject()) Destroy(&gameObject());
  }
};

TEST_F(LifecycleTest, SecondInstanceDestroysItselfAndADestroyedRegistrantReadsAbsent) {
  GameObject* a = engine.CreateObject("a");
  a->AddComponent<Single>();
  GameObject* b = engine.CreateObject("b");
  b->AddComponent<Single>();
  Ref<GameObject> rb = b;
  // Destroy called from Awake is deferred like any other, so b lives until this frame ends.
  engine.Frame(0.01);
  EXPECT_FALSE(rb);
  EXPECT_EQ(&(*Single::instance)->gameObject(), a);
  Destroy(a);
  engine.Frame(0.01);
  EXPECT_FALSE(*Single::instance);
}

TEST(ProgramRunTest, ANewEngineStartsAFreshProgramRun) {
  {
    Engine e;
    Single::instance = Ref<Single>(e.CreateObject("s")->AddComponent<Single>());
    EXPECT_TRUE(*Single::instance);
  }
  Engine fresh;
  EXPECT_FALSE(*Single::instance);
}

TEST_F(LifecycleTest, ComponentsWithoutPerFrameCallsJoinNoList) {
  // The mask comes from which per-frame methods a type overrides; NoUpdate overrides none, so it
  // is 0. Awake, Start and the like do not count.
  EXPECT_EQ(CallbacksOf<NoUpdate>(), 0);
  EXPECT_EQ(CallbacksOf<Probe>(), kCallUpdate | kCallLateUpdate | kCallFixedUpdate);
  // The override is private here, and the mask must find it all the same.
  class Private : public Component {
    void Update() override {}
  };
  EXPECT_EQ(CallbacksOf<Private>(), kCallUpdate);
}

TEST_F(LifecycleTest, FindByTagAndComponentsInChildrenAndParents) {
  GameObject* root = engine.CreateObject("root");
  GameObject* a = engine.CreateObject("a", &root->transform());
  GameObject* b = engine.CreateObject("b", &a->transform());
  GameObject* c = engine.CreateObject("c", &root->transform());
  b->SetTag("Player");
  Probe* pb = b->AddComponent<Probe>();
  Probe* pc = c->AddComponent<Probe>();
  EXPECT_EQ(engine.FindWithTag("Player"), b);
  EXPECT_EQ(root->GetComponentInChildren<Probe>(), pb);  // depth first: a's subtree before c
  EXPECT_EQ(root->GetComponentsInChildren<Probe>(), (std::vector<Probe*>{pb, pc}));
  // The search upwards begins at the object itself, so b finds its own Transform and not its
  // parent's.
  EXPECT_EQ(b->GetComponentInParent<Transform>(), &b->transform());
  // Switching off a hides b as well, though b's own flag stays on. Lookups by tag and by component
  // then skip it, unless true is passed to include inactive objects.
  a->SetActive(false);
  EXPECT_EQ(engine.FindWithTag("Player"), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Probe>(), pc);
  EXPECT_EQ(root->GetComponentInChildren<Probe>(true), pb);
  // The path is followed by name, one child per part, and works although a is inactive.
  EXPECT_EQ(root->transform().Find("a/b"), &b->transform());
}

}  // namespace
