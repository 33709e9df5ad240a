// Systems in the frame, finding components by type, disable notices and single instances.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/core.h"

using namespace engine;

namespace {

// Systems and spawned helpers append a line to this shared list whenever the engine calls them,
// and the tests compare the list with the exact order expected. Because it outlives each test, a
// test that reads it clears it first. The other tests build small component hierarchies and check
// lookup by type, then follow a static instance slot through claims, replacement and destruction.
// Destruction is followed by a frame before its results are checked.
std::vector<std::string> g_calls;

// Each Order makes a distinct type, so one engine can hold several of these systems side by side
// and look each up separately.
template <int Order>
class OrderedSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = Order;
  void FrameStart() override { g_calls.push_back("start " + std::to_string(Order)); }
  void FixedStep(float) override { g_calls.push_back("step " + std::to_string(Order)); }
  void AfterUpdate() override { g_calls.push_back("after " + std::to_string(Order)); }
  void ComponentDisabled(Component& c) override { g_calls.push_back("disabled " + c.gameObject().name()); }
};

// Makes a lower-ordered system from inside its own phase.
class Spawner final : public EngineSystem {
 public:
  // Lies between the 10 it creates and the 100 used beside it, so the new system sorts ahead of
  // the one that is running.
  static constexpr int kFrameOrder = 50;
  explicit Spawner(Engine& e) : engine_(e) {}
  void AfterUpdate() override {
    g_calls.push_back("after spawner");
    // Creates the system on the first frame and only finds it on later ones. An insertion ahead of
    // the spawner during the phase could shift it to the next position and run it again.
    engine_.System<OrderedSystem<10>>();
  }

 private:
  Engine& engine_;
};

TEST(SystemsTest, PhasesRunByDeclaredOrderNotByCreation) {
  g_calls.clear();
  Engine e;
  e.System<OrderedSystem<300>>();
  e.System<OrderedSystem<100>>();
  e.System<OrderedSystem<200>>();
  EXPECT_EQ(&e.System<OrderedSystem<100>>(), e.FindSystem<OrderedSystem<100>>());
  EXPECT_EQ(e.FindSystem<Spawner>(), nullptr);  // finding never makes one
  e.Frame(0.02);
  // Every system finishes a phase before any system begins the next: all starts, then all steps,
  // then all afters.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"start 100", "start 200", "start 300", "step 100", "step 200",
                                                "step 300", "after 100", "after 200", "after 300"}));
}

TEST(SystemsTest, ASystemMadeDuringAPhaseJoinsAfterItWithoutRepeatingAnyone) {
  g_calls.clear();
  Engine e;
  e.System<Spawner>();
  e.System<OrderedSystem<100>>();
  e.Frame(0.001);  // no physics step
  // Order 10 would sort before the spawner; it must not make the spawner run twice.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"start 100", "after spawner", "after 100"}));
  g_calls.clear();
  e.Frame(0.001);
  // The new system now takes part from the first phase and runs ahead of the spawner, in its
  // sorted place.
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"start 10", "start 100", "after 10", "after spawner", "after 100"}));
}

class Shape : public Component {};
class Ball final : public Shape {};
class Box : public Shape {};
class Tag {
 public:
  virtual ~Tag() = default;
};
// Tag does not derive from Component, so finding it means crossing from the component to an
// unrelated base.
class TaggedBox final : public Box, public Tag {};

TEST(SystemsTest, ComponentsAreFoundByExactTypeByBaseAndByMixin) {
  Engine e;
  GameObject* go = e.CreateObject("Thing");
  Ball* ball = go->AddComponent<Ball>();
  TaggedBox* box = go->AddComponent<TaggedBox>();
  // Twice each: the second lookup of a base comes from what the first learned.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(go->GetComponent<Ball>(), ball);
    // TaggedBox is a Shape too, through Box; the ball wins because it was added first.
    EXPECT_EQ(go->GetComponent<Shape>(), ball);  // the first in order
    EXPECT_EQ(go->GetComponent<Box>(), box);
    EXPECT_EQ(go->GetComponent<TaggedBox>(), box);
    // With two bases the Tag part may sit at another address than the component, so the expected
    // pointer is converted as well.
    EXPECT_EQ(go->GetComponent<Tag>(), static_cast<Tag*>(box));
    EXPECT_EQ(go->GetComponents<Shape>().size(), 2u);
    EXPECT_EQ(go->GetComponent<Transform>(), &go->transform());
  }
  e.Destroy(ball);
  e.Frame(0.01);
  // The earlier rounds already answered this query with the ball, so a remembered answer must not
  // outlive the component.
  EXPECT_EQ(go->GetComponent<Shape>(), box);
  EXPECT_EQ(go->GetComponent<Ball>(), nullptr);
}

// More concrete types than a base query remembers: those past its memory are still found
// (or not) rightly, the first time and again.
class Piece : public Component {};
class Loose : public Component {};
template <int N>
class NumberedPiece final : public Piece {};
template <int N>
class NumberedLoose final : public Loose {};

// All the Loose types go on before any Piece type, so a search for Piece has to pass N
// non-matching types before its first match. With 80 numbers the object gets 160 concrete types.
template <int... N>
void AddNumbered(GameObject& go, std::integer_sequence<int, N...>) {
  (go.AddComponent<NumberedLoose<N>>(), ...);
  (go.AddComponent<NumberedPiece<N>>(), ...);
}

TEST(SystemsTest, BaseQueriesStayRightPastTheTypesTheyRemember) {
  Engine e;
  GameObject* go = e.CreateObject("Many");
  AddNumbered(*go, std::make_integer_sequence<int, 80>());
  for (int round = 0; round < 2; ++round) {
    const std::vector<Piece*> pieces = go->GetComponents<Piece>();
    const std::vector<Loose*> loose = go->GetComponents<Loose>();
    EXPECT_EQ(pieces.size(), 80u) << round;
    EXPECT_EQ(loose.size(), 80u) << round;
    // EXPECT_EQ does not stop the test when the size check fails, so front() is guarded against an
    // empty vector.
    EXPECT_EQ(go->GetComponent<Piece>(), pieces.empty() ? nullptr : pieces.front()) << round;
    // Nothing here derives from Tag, so the answer must stay null after passing all 160 types, in
    // both rounds.
    EXPECT_EQ(go->GetComponent<Tag>(), nullptr) << round;
  }
}

TEST(SystemsTest, OnlyComponentsThatAskedAreReportedDisabledAndDestroyed) {
  g_calls.clear();
  Engine e;
  e.System<OrderedSystem<100>>();
  GameObject* asked = e.CreateObject("Asked");
  Component* c = asked->AddComponent<Box>();
  e.NotifyOnDisable(*c);
  // Same type as the asked component but never registered, which shows that the request belongs to
  // one component and not to its class.
  e.CreateObject("Quiet")->AddComponent<Box>()->SetEnabled(false);
  c->SetEnabled(false);
  // Switching back on between the steps makes each later one a real change from enabled to
  // disabled.
  c->SetEnabled(true);
  asked->SetActive(false);
  asked->SetActive(true);
  e.Destroy(asked);
  e.Frame(0.001);
  // The frame also logs start and after lines; only entries that begin with "disabled" are kept.
  std::erase_if(g_calls, [](const std::string& s) { return s.rfind("disabled", 0) != 0; });
  // One notice each for disabling the component, deactivating its object and destroying the
  // object.
  EXPECT_EQ(g_calls, (std::vector<std::string>(3, "disabled Asked")));
}

class Single : public Component {
 public:
  // Static, so it is shared by every engine the tests create, one after another.
  static inline InstanceSlot<Single> instance;
  SecondInstance policy = SecondInstance::DestroyObject;
  bool registered = false;
  // The policy is read here, so it has to be set before Awake runs; the result is kept for the
  // test to read later.
  void Awake() override { registered = instance.Claim(this, policy); }
};

TEST(SystemsTest, SecondInstancesFollowTheirPolicy) {
  struct Case {
    SecondInstance policy;
    bool secondRegistered, firstRemains, secondObjectLives, secondComponentLives;
  } cases[] = {
      {SecondInstance::DestroyObject, false, true, false, false},
      {SecondInstance::DestroyComponent, false, true, true, false},
      {SecondInstance::Replace, true, false, true, true},
      {SecondInstance::KeepFirst, false, true, true, true},
  };
  for (const Case& k : cases) {
    Engine e;  // a fresh program run: the slot starts empty
    EXPECT_FALSE(Single::instance);
    GameObject* a = e.CreateObject("A");
    Single* first = a->AddComponent<Single>();
    ASSERT_EQ(Single::instance.get(), first);
    GameObject* b = nullptr;
    Single* second = nullptr;
    {
      // Outside a scope Awake runs inside AddComponent, as the filled slot above shows, and would
      // claim with the default DestroyObject. The scope holds Awake back until its closing brace,
      // after the policy is set.
      Engine::ConstructionScope scope(e);  // set the policy before its creation call
      b = e.CreateObject("B");
      second = b->AddComponent<Single>();
      second->policy = k.policy;
    }
    const bool registered = second->registered;  // the component may be gone after the frame
    // The raw pointers may dangle after the frame; these references turn false instead when their
    // target is destroyed.
    Ref<GameObject> bRef(b);
    Ref<Single> secondRef(second);
    e.Frame(0.01);
    EXPECT_EQ(registered, k.secondRegistered) << static_cast<int>(k.policy);
    // This tells only who holds the slot. Under Replace the second takes it, and whether the first
    // component still exists is not checked.
    EXPECT_EQ(Single::instance.get() == first, k.firstRemains);
    EXPECT_EQ(static_cast<bool>(bRef), k.secondObjectLives);
    EXPECT_EQ(static_cast<bool>(secondRef), k.secondComponentLives);
  }
}

TEST(SystemsTest, ARegisteredInstanceReadsAbsentOnceItsObjectIsDestroyed) {
  Engine e;
  GameObject* a = e.CreateObject("A");
  a->AddComponent<Single>();
  EXPECT_TRUE(Single::instance);
  e.Destroy(a);
  e.Frame(0.01);
  EXPECT_FALSE(Single::instance);
  Single* next = e.CreateObject("B")->AddComponent<Single>();
  // Had the slot still counted as taken, the default policy would have refused this claim and
  // destroyed the new object.
  EXPECT_EQ(Single::instance.get(), next);
}

}  // namespace
