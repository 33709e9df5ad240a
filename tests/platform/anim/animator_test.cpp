// Playing: transitions, triggers, events, normalised time, update modes, the pose on children.
#include "anim_fixture.h"

namespace anim_test {
namespace {

// A one-second clip moving the object's x from 0 to 10.
constexpr const char* kSlide =
    R"({"length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 10]]}]})";

// No state here has a clip, so the test sees the transition rules alone. The layer names no
// default state and starts in the first one listed, "Idle". Conditions in one list must hold
// together: "Idle" goes to "Run" when Run is true and Hang is false.
TEST_F(AnimTest, BoolTransitionsFireAsSoonAsTheirConditionsHold) {
  GameObject* go = engine.CreateObject("Girl");
  Animator* a = AnimatorOn(go, R"({"parameters": [{"name": "Run", "type": "bool"}, {"name": "Hang", "type": "bool"}],
    "layers": [{"states": [{"name": "Idle"}, {"name": "Run"}, {"name": "Hang"}], "transitions": [
      {"from": "Idle", "to": "Run", "conditions": [{"bool": "Run"}, {"bool": "Hang", "is": false}]},
      {"from": "Run", "to": "Idle", "conditions": [{"bool": "Run", "is": false}]},
      {"from": "Any", "to": "Hang", "conditions": [{"bool": "Hang"}]},
      {"from": "Hang", "to": "Idle", "conditions": [{"bool": "Hang", "is": false}]}]}]})");
  Frames(3);
  EXPECT_EQ(a->GetCurrentStateName(), "Idle");
  a->SetBool("Run", true);
  EXPECT_TRUE(a->GetBool("Run"));
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Run");
  a->SetBool("Hang", true);  // from any state
  // Run is still true here, so the state's own transition back to "Idle" cannot fire and the "Any"
  // transition is the one that acts.
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Hang");
  Frames(5);  // "Any" does not restart the state it is in
  EXPECT_EQ(a->GetCurrentStateName(), "Hang");
  // The frame that took the transition left "Hang" at time 0. Five more frames of 0.1 s give 0.5,
  // so a state without a clip is timed as if it were one second long.
  EXPECT_NEAR(a->GetNormalizedTime(), 0.5, 1e-6);
  a->SetBool("Hang", false);
  // Run has to be cleared along with Hang. Left true, it would send the girl from "Idle" on to
  // "Run", which the second frame below would reveal.
  a->SetBool("Run", false);
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Idle");
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Idle");
}

// Covers an exit time alone on a clip that plays once, then an exit time joined with a condition
// on a clip that loops.
TEST_F(AnimTest, ExitTimeTransitionsWaitForTheirTime) {
  Write("Slide.clip.json", kSlide);
  Write("Loop.clip.json", R"({"length": 1, "loop": true})");
  GameObject* go = engine.CreateObject("Gate");
  Animator* a = AnimatorOn(go, R"({"parameters": [{"name": "Go", "type": "bool"}],
    "layers": [{"states": [{"name": "Once", "clip": "@/Slide.clip.json"}, {"name": "After"},
                           {"name": "Loop", "clip": "@/Loop.clip.json"}, {"name": "Done"}], "transitions": [
      {"from": "Once", "to": "After", "exitTime": 1},
      {"from": "Loop", "to": "Done", "exitTime": 0.5, "conditions": [{"bool": "Go"}]}]}]})");
  Frames(9);
  EXPECT_EQ(a->GetCurrentStateName(), "Once");
  // Nine frames of 0.1 s bring the clip to 0.9, and the curve from 0 to 10 gives x = 9.
  EXPECT_NEAR(go->transform().localPosition().x, 9, 1e-4);
  // Two frames, not one: ten additions of 0.1 in double arithmetic come to slightly less than 1,
  // so the tenth frame may fall short of the exit time.
  Frames(2);
  EXPECT_EQ(a->GetCurrentStateName(), "After");

  // With a condition: both must hold, once a pass from the exit time on.
  a->Play("Loop");
  Frames(7);  // passes 0.5 while "Go" is false
  EXPECT_EQ(a->GetCurrentStateName(), "Loop");
  Frames(4);  // into the second pass
  // Set at 1.1, after the exit point of the first pass and before that of the second, which lies
  // at 1.5.
  a->SetBool("Go", true);
  Frames(3);
  EXPECT_EQ(a->GetCurrentStateName(), "Loop");
  // Normalised time keeps counting across passes: 14 frames since Play read 1.4, not 0.4. "Go" has
  // been true for three frames, yet the state holds because this pass has not reached its 0.5.
  EXPECT_NEAR(a->GetNormalizedTime(), 1.4, 1e-6);
  // Reaches 1.6, beyond 1.5, with "Go" true, so both requirements are finally met.
  Frames(2);
  EXPECT_EQ(a->GetCurrentStateName(), "Done");
}

// "Open" leads both from "Closed" to "Opened" and back again, so a trigger that was not cleared on
// use would make the door swing straight back. `defaultState` matters here too, because "Opened"
// is listed first.
TEST_F(AnimTest, ATriggerIsConsumedOnceAndWaitsUntilUsed) {
  GameObject* go = engine.CreateObject("Door");
  Animator* a =
      AnimatorOn(go, R"({"parameters": [{"name": "Open", "type": "trigger"}, {"name": "Lock", "type": "trigger"}],
    "layers": [{"defaultState": "Closed", "states": [{"name": "Opened"}, {"name": "Closed"}, {"name": "Locked"}],
      "transitions": [
        {"from": "Closed", "to": "Opened", "conditions": [{"trigger": "Open"}]},
        {"from": "Opened", "to": "Closed", "conditions": [{"trigger": "Open"}]},
        {"from": "Closed", "to": "Locked", "conditions": [{"trigger": "Lock"}]}]}]})");
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Closed");
  a->SetTrigger("Open");
  a->SetTrigger("Open");  // setting twice is still one use
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Opened");
  // GetBool reads triggers as well, which lets the test see whether one is still pending.
  EXPECT_FALSE(a->GetBool("Open"));
  // Had the two SetTrigger calls been counted as two uses, the second would close the door during
  // these frames.
  Frames(3);
  EXPECT_EQ(a->GetCurrentStateName(), "Opened");

  a->SetTrigger("Lock");  // nothing leaving "Opened" uses it: it stays set
  Frames(3);
  EXPECT_TRUE(a->GetBool("Lock"));
  a->SetTrigger("Open");
  // "Open" closes the door while "Lock" is still pending. A layer takes one transition a frame, so
  // "Closed" can be observed here, and "Lock" acts on the next frame.
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Closed");
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Locked");
  EXPECT_FALSE(a->GetBool("Lock"));

  a->Play("Closed");
  a->SetTrigger("Open");
  a->ResetTrigger("Open");
  // "Lock" was spent above and "Open" was withdrawn before a frame could use it, so nothing is
  // left to leave "Closed".
  Frames(2);
  EXPECT_EQ(a->GetCurrentStateName(), "Closed");
}

// Each curve has a single key and so holds a constant value, which means that any change in the
// pose comes from the blend weight alone.
TEST_F(AnimTest, CrossFadeBlendsTheTwoStatesLinearly) {
  Write("Left.clip.json", R"({"length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 0]]}]})");
  Write("Right.clip.json", R"({"length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 10]]},
                                                       {"property": "localPosition.y", "keys": [[0, 4]]}]})");
  GameObject* go = engine.CreateObject("Seat");
  // Gives y a starting value of 2 that "Left" never writes, so the fade has something to blend
  // from on that channel.
  go->transform().SetLocalPosition({0, 2, 0});
  Animator* a = AnimatorOn(go, R"({"parameters": [{"name": "Go", "type": "trigger"}],
    "layers": [{"states": [{"name": "Left", "clip": "@/Left.clip.json"},
                           {"name": "Right", "clip": "@/Right.clip.json"}],
      "transitions": [{"from": "Left", "to": "Right", "duration": 0.5, "conditions": [{"trigger": "Go"}]}]}]})");
  Frames(2);
  a->SetTrigger("Go");
  Frames(1);
  EXPECT_TRUE(a->IsInTransition());
  // During a fade the state being left still counts as the current one; the target is reported as
  // next until the fade ends.
  EXPECT_EQ(a->GetCurrentStateName(), "Left");
  EXPECT_EQ(a->GetNextStateName(), "Right");
  Frames(2);  // 0.2 of 0.5 s
  // The weight is 0.2 / 0.5 = 0.4, so x = 0 + 0.4 * 10 = 4 and y = 2 + 0.4 * (4 - 2) = 2.8.
  EXPECT_NEAR(go->transform().localPosition().x, 4, 1e-4);
  EXPECT_NEAR(go->transform().localPosition().y, 2.8, 1e-4);  // from where it stood: only "Right" animates y
  // Brings the fade to 0.6 s, beyond its 0.5 s, so "Right" has taken over completely.
  Frames(4);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_EQ(a->GetCurrentStateName(), "Right");
  EXPECT_NEAR(go->transform().localPosition().x, 10, 1e-4);
  EXPECT_NEAR(go->transform().localPosition().y, 4, 1e-4);

  a->Play("Left");
  a->SetTrigger("Go");
  Frames(2);
  ASSERT_TRUE(a->IsInTransition());
  a->Play("Left");  // cuts the fade short
  // Checked before another frame runs: Play drops the fade at once, and the pose follows on the
  // next frame.
  EXPECT_FALSE(a->IsInTransition());
  Frames(1);
  EXPECT_NEAR(go->transform().localPosition().x, 0, 1e-4);
}

// The clip lists its events out of time order on purpose; they are expected in order of time.
TEST_F(AnimTest, EventsFireOncePerPassAtTheirClipTime) {
  Write("Walk.clip.json", R"({"length": 1, "loop": true, "events": [
      {"time": 0.75, "method": "Say", "arg": "hi"}, {"time": 0.25, "method": "Step", "arg": 1},
      {"time": 0, "method": "Beat"}]})");
  GameObject* go = engine.CreateObject("Footman");
  auto* listener = go->AddComponent<Listener>();
  Animator* a = AnimatorOn(go, R"({"layers": [{"states": [{"name": "Walk", "clip": "@/Walk.clip.json"}]}]})");
  // 0.125 is exact in binary, so the summed times hit 0.25, 0.75 and 1 exactly. An event on a
  // frame's end belongs to that frame and must not repeat in the next. The event at time 0 is
  // heard in the first frame, which ends at 0.125.
  Frames(20, 0.125);  // frame ends land on event times: each still fires exactly once
  EXPECT_EQ(listener->calls,
            (std::vector<std::string>{"Beat@0.125", "Step(1)@0.250", "Say(hi)@0.750", "Beat@1.000", "Step(1)@1.250",
                                      "Say(hi)@1.750", "Beat@2.000", "Step(1)@2.250"}));

  // One long real-time frame crosses three passes and fires every crossing, in order.
  listener->calls.clear();
  a->updateMode = AnimatorUpdateMode::UnscaledTime;
  // Starting at 0.5 and adding 3 s covers clip time 0.5 to 3.5: "hi" at 0.75, 1.75 and 2.75, Beat
  // at 1, 2 and 3, Step at 1.25, 2.25 and 3.25. The nine calls share the stamp 5.5, which is the
  // earlier 2.5 s plus this frame's 3 s.
  a->Play("Walk", 0, 0.5f);
  engine.Frame(3.0);
  EXPECT_EQ(listener->calls,
            (std::vector<std::string>{"Say(hi)@5.500", "Beat@5.500", "Step(1)@5.500", "Say(hi)@5.500", "Beat@5.500",
                                      "Step(1)@5.500", "Say(hi)@5.500", "Beat@5.500", "Step(1)@5.500"}));
}

// Three events that alter the animator while it is firing: one plays another state, one disables
// it and one replaces its controller. Each has a Beat at the same clip time listed after it, and
// that Beat must be dropped because what it belonged to no longer plays.
TEST_F(AnimTest, AnEventMayChangeWhatPlays) {
  Write("Slide.clip.json", kSlide);
  Write("Jump.clip.json", R"({"length": 1, "events": [{"time": 0.2, "method": "Switch", "arg": "Slide"},
                                                      {"time": 0.2, "method": "Beat"}]})");
  Write("Halt.clip.json",
        R"({"length": 1, "loop": true, "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 10]]}],
                             "events": [{"time": 0.45, "method": "Stop"}, {"time": 0.45, "method": "Beat"}]})");
  Write("Flip.clip.json",
        R"({"length": 1, "events": [{"time": 0.1, "method": "Swap"}, {"time": 0.1, "method": "Beat"}]})");
  GameObject* go = engine.CreateObject("Frac");
  auto* listener = go->AddComponent<Listener>();
  Animator* a = AnimatorOn(go, R"({"layers": [{"states": [{"name": "Jump", "clip": "@/Jump.clip.json"},
      {"name": "Slide", "clip": "@/Slide.clip.json"}, {"name": "Halt", "clip": "@/Halt.clip.json"},
      {"name": "Flip", "clip": "@/Flip.clip.json"}]}]})");
  // Switch, Stop and Swap act through this reference, so it must be set before the first frame
  // that can fire them.
  listener->animator = a;
  Frames(3);  // the switch at 0.2 wins over the event beside it
  EXPECT_EQ(a->GetCurrentStateName(), "Slide");
  EXPECT_TRUE(listener->calls.empty());

  a->Play("Halt");
  // The fifth frame crosses 0.45 and fires Stop before the pose is written, so x keeps the 4 of
  // the fourth frame instead of reaching 5.
  Frames(5);  // stopped at 0.5: the pose of 0.4 stays
  EXPECT_FALSE(a->enabled());
  EXPECT_NEAR(go->transform().localPosition().x, 4, 1e-4);
  EXPECT_TRUE(listener->calls.empty());

  listener->swap = Controller(R"({"layers": [{"states": [{"name": "Other"}]}]})");
  // The Stop event left the animator disabled; without this "Flip" would never advance to its Swap
  // event.
  a->SetEnabled(true);
  a->Play("Flip");
  Frames(3);
  // The new controller starts in its own first state, with no Play call needed.
  EXPECT_EQ(a->GetCurrentStateName(), "Other");
  EXPECT_TRUE(listener->calls.empty());
}

// The clip is 2 s long, so a normalised start of 0.5 means clip time 1 s: the event at 0.5 s is
// passed over and the one at 1 s is the first to fire.
TEST_F(AnimTest, PlayingFromANormalisedTimeSkipsEarlierEvents) {
  Write("Sweep.clip.json", R"({"length": 2, "curves": [{"property": "localEuler.y", "keys": [[0, 0], [2, 180]]}],
      "events": [{"time": 0.5, "method": "Step", "arg": 1}, {"time": 1, "method": "Step", "arg": 2},
                 {"time": 1.5, "method": "Amount", "arg": 3}, {"time": 2, "method": "Step", "arg": 4.7}]})");
  GameObject* go = engine.CreateObject("Searchlight");
  auto* listener = go->AddComponent<Listener>();
  Animator* a =
      AnimatorOn(go, R"({"layers": [{"states": [{"name": "Off"}, {"name": "Light", "clip": "@/Sweep.clip.json"}]}]})");
  a->SetEnabled(false);
  // Play is accepted while the animator is disabled, and the state and start time it chose are
  // still there after enabling.
  a->Play("Light", 0, 0.5f);
  a->SetEnabled(true);
  EXPECT_EQ(a->GetCurrentStateName(), "Light");
  // A frame of no length still applies the pose and fires the event at the start time, hence
  // Step(2) at 0.000 and an angle of 90, halfway to 180.
  engine.Frame(0);
  EXPECT_FLOAT_EQ(a->GetNormalizedTime(), 0.5f);
  EXPECT_NEAR(go->transform().localEulerAngles().y, 90, 1e-3);
  // 1.5 s more runs past the clip's end at 2 s. The argument 4.7 reaches the int method as 4, and
  // the angle holds at 180.
  Frames(12, 0.125);
  // The event at the start time fires; arguments follow the method's kind; a clip that does not loop fires once.
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"Step(2)@0.000", "Amount(3.000000)@0.500", "Step(4)@1.000"}));
  EXPECT_NEAR(go->transform().localEulerAngles().y, 180, 1e-3);
}

TEST_F(AnimTest, RealTimeAnimatorsPlayAtTimeScaleZero) {
  Write("Slide.clip.json", kSlide);
  const std::string controller = R"({"layers": [{"states": [{"name": "Slide", "clip": "@/Slide.clip.json"}]}]})";
  GameObject* button = engine.CreateObject("Button");
  GameObject* body = engine.CreateObject("Body");
  Animator* real = AnimatorOn(button, controller);
  Animator* game = AnimatorOn(body, controller);
  real->updateMode = AnimatorUpdateMode::UnscaledTime;
  // The time scale is set through a static call, not on an animator, so it is put back to 1 before
  // the second half, where the scaled animator has to move.
  Time::SetTimeScale(0);
  Frames(5);
  EXPECT_NEAR(button->transform().localPosition().x, 5, 1e-4);
  EXPECT_FLOAT_EQ(game->GetNormalizedTime(), 0);
  EXPECT_FLOAT_EQ(body->transform().localPosition().x, 0);
  Time::SetTimeScale(1);
  game->speed = 2;
  Frames(2);
  // Two frames of 0.1 s at speed 2 advance the clip by 0.4, giving x = 4.
  EXPECT_NEAR(body->transform().localPosition().x, 4, 1e-4);
}

TEST_F(AnimTest, ADisabledAnimatorStandsStillAndKeepsItsPose) {
  Write("Slide.clip.json", kSlide);
  GameObject* go = engine.CreateObject("Saw");
  Animator* a = AnimatorOn(go, R"({"parameters": [{"name": "Stop", "type": "trigger"}],
    "layers": [{"states": [{"name": "Slide", "clip": "@/Slide.clip.json"}, {"name": "Still"}],
      "transitions": [{"from": "Slide", "to": "Still", "conditions": [{"trigger": "Stop"}]}]}]})");
  Frames(3);
  a->SetEnabled(false);
  // A trigger set while disabled is stored but not acted on. It outlasts both pauses below and
  // fires on the first frame in which the animator is enabled and its object active.
  a->SetTrigger("Stop");
  Frames(5);
  EXPECT_NEAR(go->transform().localPosition().x, 3, 1e-4);
  EXPECT_EQ(a->GetCurrentStateName(), "Slide");
  EXPECT_NEAR(a->GetNormalizedTime(), 0.3, 1e-6);
  go->SetActive(false);
  a->SetEnabled(true);
  Frames(2);
  EXPECT_NEAR(a->GetNormalizedTime(), 0.3, 1e-6);  // an inactive object does not play either
  go->SetActive(true);
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(), "Still");
}

// Curve paths are relative to the animator's object: an empty path is the object itself, and
// "Arm/Hand" is a grandchild. The values set up beforehand on undriven channels show that a curve
// writes just its own component of a vector.
TEST_F(AnimTest, ClipsMoveTurnScaleAndSwitchChildObjects) {
  Write("Wave.clip.json", R"({"length": 1, "curves": [
      {"path": "", "property": "localPosition.y", "keys": [[0, 0], [1, 2]]},
      {"path": "Arm", "property": "localEuler.z", "keys": [[0, 0], [1, 90]]},
      {"path": "Arm/Hand", "property": "localScale.x", "keys": [[0, 1], [1, 3]]},
      {"path": "Arm/Hand", "property": "localScale.y", "keys": [[0, 1], [1, 3]]},
      {"path": "Lamp", "property": "active", "keys": [[0, 0], [0.5, 1]]},
      {"path": "Ghost", "property": "localPosition.x", "keys": [[0, 5]]}]})");
  GameObject* man = engine.CreateObject("Man");
  GameObject* arm = engine.CreateObject("Arm", &man->transform());
  GameObject* hand = engine.CreateObject("Hand", &arm->transform());
  GameObject* lamp = engine.CreateObject("Lamp", &man->transform());
  man->transform().SetLocalPosition({7, 0, 0});
  arm->transform().SetLocalEulerAngles({0, 30, 0});
  hand->transform().SetLocalScale({1, 1, 5});
  // Created before the animator so that the message about the absent "Ghost" is captured.
  LogCapture log;
  AnimatorOn(man, R"({"layers": [{"states": [{"name": "Wave", "clip": "@/Wave.clip.json"}]}]})");
  Frames(3);
  // At 0.3 s a straight line between the keys would already be at 0.6, yet the lamp is off: it is
  // on once the key at 0.5 has been passed.
  EXPECT_FALSE(lamp->activeSelf());
  Frames(3);
  EXPECT_TRUE(lamp->activeSelf());
  // At 0.6 s: y = 0.6 * 2 = 1.2, the arm's z = 0.6 * 90 = 54, and the hand's scale = 1 + 0.6 * 2 =
  // 2.2.
  EXPECT_NEAR(man->transform().localPosition().y, 1.2, 1e-4);
  EXPECT_NEAR(man->transform().localPosition().x, 7, 1e-6);  // channels no curve drives stay as they were
  EXPECT_NEAR(arm->transform().localEulerAngles().z, 54, 1e-3);
  EXPECT_NEAR(arm->transform().localEulerAngles().y, 30, 1e-3);
  EXPECT_NEAR(hand->transform().localScale().x, 2.2, 1e-4);
  EXPECT_NEAR(hand->transform().localScale().y, 2.2, 1e-4);
  EXPECT_FLOAT_EQ(hand->transform().localScale().z, 5);
  EXPECT_EQ(log.Count("Animator on 'Man': no child 'Ghost'; the curves bound to it are skipped"), 1);

  engine.Destroy(hand);
  Frames(3);  // a destroyed target is skipped
  EXPECT_NEAR(man->transform().localPosition().y, 1.8, 1e-4);
  // Still just the "Ghost" line: losing a target during play is not reported, and the other curves
  // go on.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(AnimTest, LaterLayersOverrideWhatEarlierLayersWrite) {
  Write("Base.clip.json", R"({"length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 1]]},
                                                      {"property": "localPosition.y", "keys": [[0, 1]]}]})");
  Write("Top.clip.json", R"({"length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 5]]}]})");
  GameObject* go = engine.CreateObject("Frac");
  Animator* a = AnimatorOn(go, R"({"layers": [
      {"name": "Body", "states": [{"name": "Stand", "clip": "@/Base.clip.json"}]},
      {"name": "Arms", "states": [{"name": "Rest"}, {"name": "Hold", "clip": "@/Top.clip.json"}]}]})");
  Frames(1);
  // "Rest" has no clip, so the second layer writes nothing and the base pose shows through.
  EXPECT_EQ(go->transform().localPosition(), vec3(1, 1, 0));
  a->Play("Hold");  // found on the second layer
  Frames(1);
  EXPECT_EQ(a->GetCurrentStateName(1), "Hold");
  // The later layer replaces x and leaves y to the base clip, which has no competitor there.
  EXPECT_EQ(go->transform().localPosition(), vec3(5, 1, 0));
}

// The calls are repeated three times to prove that a message is given once per animator and
// unknown name, not once per call.
TEST_F(AnimTest, UnknownNamesLogOnceAndDoNothing) {
  GameObject* go = engine.CreateObject("Girl");
  Animator* a = AnimatorOn(go, R"({"parameters": [{"name": "Run", "type": "bool"}],
      "layers": [{"states": [{"name": "Idle"}]}]})");
  Write("Beat.clip.json", R"({"length": 1, "loop": true, "events": [{"time": 0.5, "method": "Nobody"}]})");
  Animator* bare = engine.CreateObject("Bare")->AddComponent<Animator>();
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    a->SetBool("Runn", true);
    a->SetTrigger("Runn");
    EXPECT_FALSE(a->GetBool("Runn"));
    a->Play("Sprint");
    a->Play("Idle", 3);
    EXPECT_EQ(a->GetCurrentStateName(7), "");
    bare->SetTrigger("Open");
    bare->Play("Open");
  }
  Frames(2);
  EXPECT_EQ(a->GetCurrentStateName(), "Idle");
  // The list is compared whole and in order of first use. The three methods given "Runn" share one
  // message, and Play on the animator without a controller adds none.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Animator on 'Girl': no parameter 'Runn'",
                                                   "Animator on 'Girl': no state 'Sprint'",
                                                   "Animator on 'Girl': no layer 3", "Animator on 'Girl': no layer 7",
                                                   "Animator on 'Bare': no controller, so no parameter 'Open'"}));

  a->controller = Controller(R"({"layers": [{"states": [{"name": "Beat", "clip": "@/Beat.clip.json"}]}]})");
  // 3 s of a one-second loop cross the event at 0.5 three times, but the missing method is
  // reported once.
  Frames(30);
  EXPECT_EQ(log.Count("Animator on 'Girl': no component has a method 'Nobody' for the events of clip 'Beat'"), 1);
}

}  // namespace
}  // namespace anim_test
