// The hair: growth steps and the long hair's settings, the ceiling, colour slots, the
// first twelve strands, cuts counted down the chain, the saw and its flying piece, the
// reset and the end-of-level stretch with its three calls a strand, and the finger's swing.
#include <cmath>
#include <string>
#include <vector>

#include "game/finish/finish_multiplier.h"
#include "game/hair/hair_movement.h"
#include "game/ui/level_ui_manager.h"
#include "prototype/audio/audio_layer.h"
#include "tests/game/hair/hair_fixture.h"

namespace hair_test {
namespace {

using Prototype::AudioCore::AudioController;

// The comparisons are exact, which suits settings assigned as constants but not values reached by
// arithmetic. The first bone of a chain has its own stiffness, 0.2 against 0.25 for the bones
// below it, and one differing field is enough to return false.
bool HasLongHairSettings(const JiggleBone& j, bool first) {
  return j.windEnabled && j.rotationInertia == 0.85f && j.stiffness == (first ? 0.2f : 0.25f) && j.dampening == 0.65f;
}

// Each case is one strand, and a single growth call moves all five. The long settings go by the
// length before the step: 3.0 ends at 3.5, above three, and still gets none, while 3.5 growing to
// 4.0 does.
TEST_F(HairTest, GrowthStepsAddHalfAUnitToFifteenAndTheLongHairSettingsStartAboveThree) {
  struct Case {
    float from, to;
    bool longHair;
    bool ceiling;  // "Rechead max value"
  } cases[] = {{2.5f, 3.0f, false, false}, {3.0f, 3.5f, false, false}, {3.5f, 4.0f, true, false},
               {14.5f, 15.0f, true, false}, {15.0f, 15.0f, true, true}};
  // The lengths go in case order, so strand i must be checked against case i below.
  std::vector<float> lengths;
  for (const Case& k : cases) lengths.push_back(k.from);
  HairController* hair = MakeHair(lengths);
  for (Strand& s : strands)
    for (JiggleBone* j : s.jiggle) j->windEnabled = false;  // so the long hair's wind shows
  Frames(1);
  LogCapture log;
  auto mat = std::make_shared<Material>("Pick", Color::FromBytes(75, 38, 0, 255));
  hair->growHairBones(mat);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.from);
    EXPECT_FLOAT_EQ(Length(strands[i]), k.to);
    EXPECT_EQ(strands[i].hair->currentHairScale, vec3(1, k.to, 1));
    for (std::size_t b = 0; b < strands[i].jiggle.size(); ++b)
      EXPECT_EQ(HasLongHairSettings(*strands[i].jiggle[b], b == 0), k.longHair) << "bone " << b;
  }
  // Only the strand already at 15 logs this. The one arriving from 14.5 still takes a full step
  // and stays silent.
  EXPECT_EQ(log.Count("Rechead max value"), 1);
}

// Two colours are tracked here: the base mesh takes the colour of a matching slot, the strands
// take the picked material itself. A colour that matches no slot, such as the last case's blue,
// leaves the base on 140, 255, 44 while the strands still wear the blue.
TEST_F(HairTest, APickedColourFindsItsSlotForTheBaseAndTheStrandsWearThePickedMaterial) {
  struct Case {
    Color picked;
    Color base;
    bool yellow;
  } cases[] = {
      {Color::FromBytes(75, 38, 0, 255), Color::FromBytes(75, 38, 0, 255), false},
      {Color::FromBytes(197, 44, 103, 255), Color::FromBytes(197, 44, 103, 255), false},
      {Color::FromBytes(26, 184, 207, 255), Color::FromBytes(26, 184, 207, 255), false},
      {Color::FromBytes(217, 68, 0, 255), Color::FromBytes(217, 68, 0, 255), false},
      {Color::FromBytes(140, 255, 44, 255), Color::FromBytes(140, 255, 44, 255), true},  // slot 4 is never matched
      {Color(0.3f, 0.3f, 0.9f), Color::FromBytes(140, 255, 44, 255), true},
  };
  HairController* hair = MakeHair({2, 2});
  Frames(1);
  // Taken before the first pick, so it still points at the original material after the base has
  // swapped in its own copy. The check after the loop needs that older reference.
  const MaterialRef shared = base->materials[1];
  for (const Case& k : cases) {
    // A new capture for each pick keeps the counts apart; the same hair goes on growing through
    // all the cases.
    LogCapture log;
    auto mat = std::make_shared<Material>("Pick", k.picked);
    hair->growHairBones(mat);
    EXPECT_EQ(base->materials[1]->color, k.base);
    EXPECT_EQ(log.Count("Yooo Color Yellow"), k.yellow ? 1 : 0);
    // One line for each of the two strands.
    EXPECT_EQ(log.Count("Yooo Assign new mat"), 2);
    EXPECT_EQ(hair->getCurrentMaterial(), mat);
    for (const Strand& s : strands) EXPECT_EQ(s.mesh->material(), mat);
  }
  EXPECT_EQ(shared->color, Color()) << "the base mesh changes its own copy of the hair material";
  EXPECT_EQ(base->materials[0]->color, Color());
}

// With fourteen strands, indices 0 to 11 grow from 1.0 to 1.5 and indices 12 and 13 keep their
// length.
TEST_F(HairTest, OnlyTheFirstTwelveStrandsGrow) {
  HairController* hair = MakeHair(std::vector<float>(14, 1.0f));
  Frames(1);
  auto mat = std::make_shared<Material>("Pick");
  hair->growHairBones(mat);
  for (std::size_t i = 0; i < strands.size(); ++i) EXPECT_FLOAT_EQ(Length(strands[i]), i < 12 ? 1.5f : 1.0f) << i;
}

// A cut takes half a unit for each bone below the hit one, the same step as growth. The returned
// number is the bones counted, not the length lost, so it can be larger than what the strand
// really gives up.
TEST_F(HairTest, ACutCountsTheBonesBelowTheHitOneAndNeverGoesBelowOne) {
  MakeHair({5.0f, 1.5f});
  Frames(1);
  LogCapture log;
  EXPECT_EQ(strands[0].bone[0]->downScaleHair(), 3);  // three bones below the first of four
  // The count is logged as it goes down the chain, one line a bone, so the order matters as well
  // as the number.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"1", "2", "3"}));
  // 5.0 less three halves.
  EXPECT_FLOAT_EQ(Length(strands[0]), 3.5f);
  EXPECT_EQ(strands[0].hair->currentHairScale, vec3(1, 3.5f, 1));
  EXPECT_EQ(strands[1].bone[0]->downScaleHair(), 3);
  // 1.5 less three halves would be 0, so the floor of 1 applies, though the count is still 3.
  EXPECT_FLOAT_EQ(Length(strands[1]), 1.0f);
  EXPECT_EQ(strands[0].bone[3]->downScaleHair(), 0);  // the last bone takes nothing with it
  EXPECT_FLOAT_EQ(Length(strands[0]), 3.5f);
  // A chain that ends on a bone, with nothing past it, is not cut.
  engine.Destroy(&strands[0].bone[3]->transform().GetChild(0)->gameObject());
  Frames(1);
  // The two bones below are still counted and returned, but the length stays at 3.5: a non-zero
  // return does not prove that the strand was shortened.
  EXPECT_EQ(strands[0].bone[1]->downScaleHair(), 2);
  EXPECT_FLOAT_EQ(Length(strands[0]), 3.5f);
}

// Three colliders are handed to the saw and just one may cut. The strand grows to 5.5 first, then
// loses three halves to end at 4.0; a second cut would leave 2.5.
TEST_F(HairTest, TheSawCutsWhereAHairBoneTouchesAndThrowsOffAPieceInTheHairsColour) {
  BringUpAudioAndVibration();
  HairController* hair = MakeHair({5.0f});
  test_support::BuildScene(engine, R"({"objects": [
    {"name": "Saw", "transform": {"position": [1, 0, 20]}, "components": [
      {"type": "BoxCollider", "fields": {"isTrigger": true}},
      {"type": "SawCutterController", "fields": {"hairPiece": "Prefabs/Hair/HairPiece"}}],
     "children": [{"name": "CutPlace", "transform": {"position": [0, 0.5, 0]}}]}]})");
  Frames(2);
  auto* saw = engine.Find("Saw")->GetComponent<SawCutterController>();
  auto mat = std::make_shared<Material>("Pick", Color::FromBytes(197, 44, 103, 255));
  hair->growHairBones(mat);  // 5.5
  // Read after the growth, so the difference below holds nothing but what the saw adds.
  const int haptics = Haptics(HapticTypes::Success);

  GameObject* stray = engine.CreateObject("Stray");
  stray->SetTag("HairBone");  // tagged, but no bone
  saw->OnTriggerEnter(*stray->AddComponent<SphereCollider>());
  saw->OnTriggerEnter(*strands[0].bone[0]->GetComponent<Collider>());
  // The same bone that was just cut, now without its tag: the saw must ignore it even though the
  // bone component is still there.
  strands[0].bone[0]->gameObject().SetTag("Untagged");
  saw->OnTriggerEnter(*strands[0].bone[0]->GetComponent<Collider>());
  EXPECT_FLOAT_EQ(Length(strands[0]), 4.0f);
  EXPECT_EQ(Haptics(HapticTypes::Success), haptics + 1);
  EXPECT_TRUE(AudioController::IsSoundPlaying("Cut"));

  // Where the cut put it, before it is thrown on its way.
  std::vector<GameObject*> pieces;
  // Found by component, and before another frame runs, so the position and rotation below are
  // still those of the spawn.
  for (const auto& o : engine.objects())
    if (o->GetComponent<WavyHairController>()) pieces.push_back(o.get());
  ASSERT_EQ(pieces.size(), 1u);
  const Transform& piece = pieces[0]->transform();
  EXPECT_LT(glm::length(piece.position() - vec3(1, 5.5f, 17)), 1e-4f);  // 5 up and 3 behind the cut place
  // A quaternion and its negative are the same rotation, hence the absolute value; a dot product
  // near 1 means the two agree.
  EXPECT_GT(std::abs(glm::dot(piece.localRotation(), EulerToQuat(vec3(100, 180, 0)))), 1 - 1e-5f);
  // The piece is as long as the number of bones cut off, three here.
  EXPECT_FLOAT_EQ(piece.localScale().y, 3.0f);
  for (SkinnedMeshRenderer* r : pieces[0]->GetComponentsInChildren<SkinnedMeshRenderer>(true))
    EXPECT_EQ(r->material(), mat);
  // The reference turns false once the object is destroyed, where the raw pointer would dangle. It
  // is read at 2.9 and again at 3.1 seconds, on either side of the limit.
  Ref<GameObject> alive(pieces[0]);
  test_support::StepSeconds(engine, 2.9);
  EXPECT_TRUE(alive);
  test_support::StepSeconds(engine, 0.2);
  EXPECT_FALSE(alive) << "a piece lives three seconds";
}

// The piece here is a plain box, so there is nothing to pass the hair's material to. The strand
// goes from 4.0 to 4.5 by growing, then loses two halves, and the box is still scaled to the two
// bones cut.
TEST_F(HairTest, APieceWithoutTheWavyControllerKeepsItsOwnColourAndTheCutStillHappens) {
  HairController* hair = MakeHair({4.0f});
  test_support::BuildScene(engine, R"({"objects": [
    {"name": "Saw", "components": [{"type": "BoxCollider", "fields": {"isTrigger": true}},
      {"type": "SawCutterController", "fields": {"hairPiece": "Prefabs/SpinningBox"}}],
     "children": [{"name": "CutPlace"}]}]})");
  Frames(1);
  auto mat = std::make_shared<Material>("Pick", Color::FromBytes(26, 184, 207, 255));
  hair->growHairBones(mat);
  engine.Find("Saw")->GetComponent<SawCutterController>()->OnTriggerEnter(*strands[0].bone[1]->GetComponent<Collider>());
  EXPECT_FLOAT_EQ(Length(strands[0]), 3.5f);  // two bones below the second of four
  Frames(1);
  GameObject* piece = engine.Find("SpinningBox");
  ASSERT_TRUE(piece);
  EXPECT_FLOAT_EQ(piece->transform().localScale().y, 2.0f);
  for (MeshRenderer* r : piece->GetComponentsInChildren<MeshRenderer>(true)) EXPECT_NE(r->material(), mat);
}

// Counts the win's coin flights.
class CountingCoins : public CoinFlight {
 public:
  // Records the amounts in call order and does not call the base, so no coins fly during the test.
  void animate(vec3, int ammount) override { amounts.push_back(ammount); }
  std::vector<int> amounts;
};

// The stretch works from the last grown length, not the current one: the reset puts both strands
// at 1.0, yet 3.5 becomes 7 and 4.5 becomes 9. The later steps come at one, two and three seconds,
// and each wait ends 0.05 past its step.
TEST_F(HairTest, TheStretchDoublesTheLastGrownLengthTiltsTheStrandsAndCallsThreeStepsAStrand) {
  HairController* hair = MakeHair({3.0f, 4.0f});
  GameObject* canvas = engine.CreateObject("Canvas");
  auto* ui = canvas->AddComponent<UiManager>();
  auto* coins = canvas->AddComponent<CountingCoins>();
  ui->coinM = coins;
  GameObject* zones = engine.CreateObject("Zones");
  auto* holder = zones->AddComponent<FinishMultiplierHolderController>();
  GameObject* zone = engine.CreateObject("Zone", &zones->transform());
  auto* reached = zone->AddComponent<FinishMultiplierController>();
  reached->rewardTextValue = 20;
  // The zone she is taken to have reached; the reward paid below is read through the holder.
  holder->finisMultiplierController = reached;
  Frames(1);
  auto mat = std::make_shared<Material>("Pick");
  hair->growHairBones(mat);  // 3.5 and 4.5
  hair->resetHair();
  for (const Strand& s : strands) EXPECT_FLOAT_EQ(Length(s), 1.0f);
  // Turned beforehand to show that the tilt sets x to 25 and leaves y and z alone.
  strands[1].root->SetLocalEulerAngles(vec3(0, 30, 5));

  hair->stretchHair();
  EXPECT_FLOAT_EQ(Length(strands[0]), 7.0f);
  EXPECT_FLOAT_EQ(Length(strands[1]), 9.0f);
  EXPECT_LT(glm::length(strands[1].root->localEulerAngles() - vec3(25, 30, 5)), 1e-2f);
  test_support::StepSeconds(engine, 1.05);
  const JiggleBone& j = *strands[0].jiggle[1];
  EXPECT_EQ(j.stiffness, 0.05f);  // the end pose, a second in
  EXPECT_EQ(j.rotationInertia, 1.0f);
  EXPECT_EQ(j.gravity, vec3(0, -0.15f, 0));
  EXPECT_EQ(j.centerOfMass, vec3(-0.3f, 0.1f, 0));
  EXPECT_EQ(ui->currentCollectedCoins, 0);
  test_support::StepSeconds(engine, 1.0);
  // Still 20 with two strands: the reward is not added up strand by strand.
  EXPECT_EQ(ui->currentCollectedCoins, 20);  // the reached zone's value, two seconds in
  EXPECT_TRUE(coins->amounts.empty());
  test_support::StepSeconds(engine, 1.0);
  EXPECT_EQ(coins->amounts, (std::vector<int>{20, 20})) << "the win shows once a strand, three seconds in";
}

// The thirteenth strand never had a grown length stored, so it doubles the 2 it began with. The
// first one grew to 2.5 and reaches 5.
TEST_F(HairTest, AStrandNeitherGrownNorCutStretchesFromTheLengthItWasGiven) {
  HairController* hair = MakeHair(std::vector<float>(13, 2.0f));
  Frames(1);
  auto mat = std::make_shared<Material>("Pick");
  hair->growHairBones(mat);  // the thirteenth strand does not grow
  hair->stretchHair();
  EXPECT_FLOAT_EQ(Length(strands[0]), 5.0f);
  EXPECT_EQ(strands[12].root->localScale(), vec3(1, 4, 1)) << "not flattened to nothing";
}

// A swing sets the centre of mass to 10 on one side, and each frame takes 1 off until it is back
// at 0. Until then no new swing may start, and a strand of 4 is barred for good.
TEST_F(HairTest, TheFingersSidewaysMoveSwingsALongStrandOnceUntilItHasSettled) {
  MakeHair({5.0f, 4.0f});
  GameObject* runner = engine.CreateObject("Runner");
  auto* input = runner->AddComponent<CharacterInputController>();
  for (Strand& s : strands) {
    // The strands hang under the runner, which carries the input controller.
    s.root->parent()->SetParent(&runner->transform());
    s.jiggle[0]->gameObject().AddComponent<RootBonesSwingerController>();
  }
  Frames(2);
  auto* longOne = strands[0].jiggle[0]->GetComponent<RootBonesSwingerController>();
  auto* shortOne = strands[1].jiggle[0]->GetComponent<RootBonesSwingerController>();
  InputSystem& in = engine.System<InputSystem>();
  in.Queue({0, InputEvent::Type::Down, vec2(300, 300)});
  Frames(1);
  in.Queue({0, InputEvent::Type::Move, vec2(298, 300)});  // 2 pixels to the left
  Frames(1);
  // A move to the left counts as positive.
  EXPECT_FLOAT_EQ(input->getTouchesDiference(), 2.0f);
  EXPECT_FLOAT_EQ(strands[0].jiggle[0]->centerOfMass.z, 9.0f) << "10, less the frame's settling";
  EXPECT_FALSE(longOne->canSwing);
  EXPECT_FLOAT_EQ(strands[1].jiggle[0]->centerOfMass.z, 0.0f) << "a strand of 4 loses its swing at once";
  EXPECT_FALSE(shortOne->canSwing);
  in.Queue({0, InputEvent::Type::Move, vec2(290, 300)});  // a further move cannot swing again yet
  Frames(1);
  // Down from 9 by one frame's settling; the 8-pixel move added nothing.
  EXPECT_FLOAT_EQ(strands[0].jiggle[0]->centerOfMass.z, 8.0f);
  Frames(8);
  EXPECT_FLOAT_EQ(strands[0].jiggle[0]->centerOfMass.z, 0.0f) << "ten frames after the swing";
  EXPECT_TRUE(longOne->canSwing);
  EXPECT_FALSE(shortOne->canSwing);
  in.Queue({0, InputEvent::Type::Move, vec2(300, 300)});  // to the right
  Frames(1);
  // Ten pixels give the same size of swing as two did, with the sign turned round.
  EXPECT_FLOAT_EQ(strands[0].jiggle[0]->centerOfMass.z, -9.0f);
}

// Exactly 3.0 is long enough to keep its wind; 2.5 is not.
TEST_F(HairTest, BonesOfAStrandShorterThanThreeLoseTheirWindEveryFrame) {
  MakeHair({2.5f, 3.0f});
  Frames(1);
  for (const Strand& s : strands) EXPECT_EQ(s.jiggle[0]->windEnabled, Length(s) >= 3) << Length(s);
  // Switched on by hand on both strands, to show that the short one is cleared again on the next
  // frame and not just once at the start.
  strands[1].jiggle[2]->windEnabled = true;
  strands[0].jiggle[2]->windEnabled = true;
  Frames(1);
  EXPECT_TRUE(strands[1].jiggle[2]->windEnabled);
  EXPECT_FALSE(strands[0].jiggle[2]->windEnabled);
}

// The instance is claimed by the first controller and is not overwritten by a later one.
TEST_F(HairTest, TheFirstHairControllerStaysRegisteredAndASecondStays) {
  HairController* first = MakeHair({1});
  GameObject* other = engine.CreateObject("Other");
  HairController* second = other->AddComponent<HairController>();
  Frames(1);
  EXPECT_EQ(HairController::instance.get(), first);
  EXPECT_TRUE(Ref<HairController>(second)) << "a later one is not destroyed";
}

}  // namespace
}  // namespace hair_test
