// The runner's controller: its states and the animator's parameters, the swing and
// finish sequences in the order the game relies on, duplicates, and the spawn point.
#include <string>
#include <vector>

#include "game/obstacles/swing_events.h"
#include "tests/game/runner_fixture.h"

namespace runner_test {
namespace {

// Seconds per frame. The moves of half a second tested below take 25 of these, so 12 steps fall
// inside one and 12 + 14 = 26 steps, 0.52 s, lie just past it.
constexpr double kStep = 0.02;

class CharacterTest : public RunnerTest {
 protected:
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) Frame(kStep);
  }
  // The three animator parameters compared as one value, so that a check also proves the other two
  // are off, and a failure prints all three by name.
  struct Bools {
    bool run, hang, swing;
    friend bool operator==(const Bools&, const Bools&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Bools& b) {
      return o << "Run " << b.run << " Hang " << b.hang << " Swing " << b.swing;
    }
  };
  Bools Params() { return {animator->GetBool("Run"), animator->GetBool("Hang"), animator->GetBool("Swing")}; }
  // Records the fly events and when they came, in physics steps since the start.
  void Listen() {
    Character::OnFlyStart.Subscribe(this, [this] { events.push_back("fly start"); });
    Character::OnFlyEnd.Subscribe(this, [this] { events.push_back("fly end"); });
  }
  // Names in the order the events were raised, so comparing the whole list checks order and number
  // together. It stays empty until Listen has subscribed.
  std::vector<std::string> events;
};

TEST_F(CharacterTest, PressReleasePressSwitchesStatesAndTheRunParameter) {
  Build();
  EXPECT_EQ(character->state(), MovementStates::Standing);  // Idle before the first frame
  Press();
  Step();
  EXPECT_EQ(character->state(), MovementStates::Running);
  EXPECT_EQ(Params(), (Bools{true, false, false}));
  Release();
  Step();
  EXPECT_EQ(character->state(), MovementStates::Standing);
  EXPECT_EQ(Params(), (Bools{false, false, false}));
  EXPECT_FALSE(girl->GetComponent<CharacterController>()->enabled());  // she stands still
  Press();
  Step();
  EXPECT_EQ(character->state(), MovementStates::Running);
  EXPECT_EQ(Params(), (Bools{true, false, false}));
}

TEST_F(CharacterTest, TheSwingSeatsHerAfterHalfASecondAndPressesChangeNothingMeanwhile) {
  Build();
  Listen();
  GameObject* seat = engine.CreateObject("SitPoint");
  seat->transform().SetPosition(vec3(0, 1.2f, 3));
  // Raised by hand in place of a real swing. The state and the Hang parameter change inside this
  // call, before any frame; the fly start event waits until she has reached the seat.
  TriggerSwingEvents::OnSwingActive.Raise(&seat->transform());
  EXPECT_EQ(character->state(), MovementStates::Flying);
  EXPECT_TRUE(Params().hang);
  EXPECT_TRUE(events.empty());  // not when the trigger is entered
  Press();
  Step(12);  // 0.24 s: still moving to the seat
  EXPECT_EQ(character->state(), MovementStates::Flying);
  EXPECT_TRUE(events.empty());
  Step(14);  // past 0.5 s
  EXPECT_EQ(events, std::vector<std::string>{"fly start"});
  EXPECT_EQ(Params(), (Bools{false, false, true}));
  EXPECT_TRUE(movement->isFollowing());
  EXPECT_NEAR(glm::distance(Pos(), seat->transform().position()), 0.0f, 1e-3);
  // Flying with the seat: she keeps her place on it, and releases change nothing.
  seat->transform().SetPosition(vec3(0, 1.5f, 8));
  Release();
  // One step is enough to bring her the 5 units to the seat's new place: once seated she is
  // carried with it and does not ease after it.
  Step();
  EXPECT_NEAR(glm::distance(Pos(), seat->transform().position()), 0.0f, 1e-3);
  EXPECT_EQ(character->state(), MovementStates::Flying);
  EXPECT_EQ(events.size(), 1u);
}

// Whether a finger is down while she gets off, and the state and Run parameter expected once the
// move to the ground is over.
struct GetOffCase {
  bool fingerDown;
  MovementStates state;
  bool run;
};

class GetOffTest : public CharacterTest, public ::testing::WithParamInterface<GetOffCase> {};

TEST_P(GetOffTest, GettingOffEndsRunningWithAFingerDownElseStanding) {
  const GetOffCase& k = GetParam();
  Build();
  Listen();
  GameObject* seat = engine.CreateObject("SitPoint");
  seat->transform().SetPosition(vec3(0, 1.2f, 3));
  TriggerSwingEvents::OnSwingActive.Raise(&seat->transform());
  // 30 steps are 0.6 s, past the half second she needs to reach the seat, so the fly start event
  // has come before getting off begins.
  Step(30);
  if (k.fingerDown) Press();
  Step();
  // The x of 0.5 differs from the seat's 0, so a steering target kept from before would show in
  // the check of targetMovePositionX below.
  SeatEvents::OnEndedFlying.Raise(vec3(0.5f, 0.1f, 12));
  EXPECT_EQ(events, (std::vector<std::string>{"fly start", "fly end"}));  // at the start of getting off
  // Getting off goes back from Swing to Hang, the parameter that was also set on the way to the
  // seat; both are cleared when the move ends.
  EXPECT_EQ(Params(), (Bools{false, true, false}));
  Step(12);
  EXPECT_EQ(character->state(), MovementStates::Flying);  // the 0.5 s move is under way
  Step(14);
  EXPECT_EQ(character->state(), k.state);
  EXPECT_EQ(Params(), (Bools{k.run, false, false}));
  EXPECT_TRUE(movement->isCanMove());
  EXPECT_NEAR(movement->targetMovePositionX(), Pos().x, 1e-3);  // the steering target was dropped
  EXPECT_EQ(events.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Runner, GetOffTest,
                         ::testing::Values(GetOffCase{true, MovementStates::Running, true},
                                           GetOffCase{false, MovementStates::Standing, false}),
                         [](const ::testing::TestParamInfo<GetOffCase>& p) {
                           // GoogleTest builds the test's name from this, so it must be unique in
                           // the suite and hold only letters, digits and underscores.
                           return p.param.fingerDown ? std::string("FingerDown") : std::string("FingerUp");
                         });

TEST_F(CharacterTest, TheFinishWalkCallsBackBeforeTheIdleAnimation) {
  Build();
  Press();
  Step();
  GameObject* place = engine.CreateObject("Place");
  place->transform().SetPosition(vec3(0, 0, 4));
  std::vector<std::string> order;
  // The callback notes the Run parameter at the moment it is called. Reading it after the walk
  // could not tell whether the idle animation came before or after the callback.
  character->FinishMoving(&place->transform(), [&] {
    order.push_back(std::string("callback, Run ") + (animator->GetBool("Run") ? "true" : "false"));
  });
  // Flying is not only for swings: it is the state in which the finger is ignored, so the finish
  // walk and FailState use it as well.
  EXPECT_EQ(character->state(), MovementStates::Flying);
  Release();  // lifting the finger no longer stops her
  Step(100);
  // One entry in the list also shows that the callback came once, though 100 steps, 2 s, were
  // played.
  EXPECT_EQ(order, std::vector<std::string>{"callback, Run true"});
  EXPECT_FALSE(animator->GetBool("Run"));  // idle after the callback
  EXPECT_GE(Pos().z, 4.0f);
}

TEST_F(CharacterTest, TheFinishStopOnATooShortTrainAndAFailZone) {
  Build();
  Press();
  Step();
  // The finger is still down here, so the stop has to hold against it: the Flying state ignores
  // it, and movement and the Run parameter are switched off.
  character->FailState();
  EXPECT_EQ(character->state(), MovementStates::Flying);
  EXPECT_FALSE(movement->isCanMove());
  EXPECT_FALSE(animator->GetBool("Run"));
  // A fail zone leaves the state as it was and fails the level once per entry.
  int fails = 0;
  // The handler holds a reference to the local counter, so OnFail must not be raised once this
  // test's body has ended.
  GameManager::OnFail.Subscribe(this, [&] { ++fails; });
  character->FailZoneHandle();
  EXPECT_EQ(fails, 1);
  EXPECT_EQ(character->state(), MovementStates::Flying);
}

TEST_F(CharacterTest, ASecondCharacterDestroysItsOwnObject) {
  Build();
  GameObject* other = engine.CreateObject("Other");
  other->AddComponent<Character>();
  // A Ref turns empty when its object is destroyed, while the plain pointer would be left dangling
  // and could not be tested after the step.
  Ref<GameObject> otherRef(other);
  Step();
  EXPECT_FALSE(otherRef);
  EXPECT_EQ(Character::instance.get(), character);
}

TEST_F(CharacterTest, BeforeItsFirstFrameTheCameraFollowsHer) {
  Build();
  // No frame has been stepped since Build, so the camera already has its target and mode when the
  // first one runs.
  EXPECT_EQ(camera->camTarget.get(), &girl->transform());
  EXPECT_EQ(camera->_currentState, StateCamera::Follow);
}

TEST_F(CharacterTest, TheCrownHangsOnTheHeadBone) {
  Build();
  GameObject* crown = engine.CreateObject("Crown");
  crown->transform().SetPosition(vec3(0, 3, 0));
  // The crown gets a new parent but keeps its place in the world, so it has to be positioned
  // before this call; from then on the bone carries it.
  character->PlaceCrown(&crown->transform());
  Transform* head = girl->transform().Find("Model/Head");
  EXPECT_EQ(crown->transform().parent(), head);
  EXPECT_NEAR(glm::distance(crown->transform().position(), vec3(0, 3, 0)), 0.0f, 1e-5);  // kept where it was
  girl->transform().SetPosition(vec3(1, 0.1f, 0));
  EXPECT_NEAR(crown->transform().position().x, 1.0f, 1e-5);  // and moves with her
}

// The spawn point: the stored choice, and choices the list does not hold.
class SpawnTest : public ::testing::Test {
 protected:
  SpawnTest() {
    dir.OpenPrefs(engine);
    RegisterPlatformTypes();
    RegisterGameTypes();
  }
  // Declared before the engine and so destroyed after it: the directory of the opened preferences
  // outlives the engine that uses them.
  test_support::TempDir dir;
  Engine engine;
};

// Stands in for a character prefab: it builds an empty object under its own name, so finding the
// object by name tells which entry of the list was chosen.
class NamedTemplate final : public Template {
 public:
  explicit NamedTemplate(std::string name) : name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  GameObject* Build(Engine& engine, Transform* parent) const override { return engine.CreateObject(name_, parent); }

 private:
  std::string name_;
};

TEST_F(SpawnTest, TheChosenCharacterIsMadeAtThePointAndUnknownChoicesMakeTheFirst) {
  // The stored choice is an index from 0 into the three characters. 2 is the last valid one; 3 and
  // -1 lie outside, so the first is made and one error is logged. A missing choice also makes the
  // first, but without an error.
  struct Case {
    int stored;  // -100: nothing stored
    const char* made;
    int errors;
  } cases[] = {{-100, "Ruzu", 0}, {0, "Ruzu", 0}, {2, "Third", 0}, {3, "Ruzu", 1}, {-1, "Ruzu", 1}};
  for (const Case& k : cases) {
    // The cases share one engine, and the case with nothing stored needs the key to be missing,
    // whatever order they run in.
    engine.prefs().DeleteAll();
    if (k.stored != -100) engine.prefs().SetInt("SelectedCharactere", k.stored);
    GameObject* point = engine.CreateObject("Spawn");
    point->transform().SetPosition(vec3(0, 0, 2));
    point->transform().SetEulerAngles(vec3(0, 90, 0));
    auto* spawn = point->AddComponent<PlayerPointController>();
    for (const char* name : {"Ruzu", "Second", "Third"}) spawn->characters.push_back(std::make_shared<NamedTemplate>(name));
    LogCapture log;
    engine.Frame(1.0 / 60);
    GameObject* made = engine.Find(k.made);
    ASSERT_TRUE(made) << k.stored;
    EXPECT_EQ(made->transform().position(), vec3(0, 0, 2));
    // The point is turned by 90 degrees, which would give a w of about 0.71 if she took its
    // rotation. The absolute value is used because a quaternion and its negative are the same
    // rotation.
    EXPECT_GT(std::abs(made->transform().rotation().w), 1 - 1e-6f);  // no rotation
    EXPECT_EQ(log.ErrorCount(), k.errors) << k.stored;
    EXPECT_EQ(spawn->getPos(), vec3(0, 0, 2));
    // Four of the five cases expect Ruzu, so a character left over from an earlier case could be
    // found in place of the new one.
    engine.Destroy(point);
    engine.Destroy(made);
    engine.Frame(1.0 / 60);
  }
}

}  // namespace
}  // namespace runner_test
