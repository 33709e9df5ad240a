// Scene and prefab files: fields, references, prefab instances, bindings and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/data/data.h"
#include "tests/support/support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Tests that read JSON text into live objects or plain values, then check the resulting components
// or parts of the error string. Gadget holds the fields a scene can fill, plus a few records of
// what ran on it. Before each test the fixture registers the types, points the assets root at a
// temporary folder and names a layer, because names inside a scene text are looked up there.
// Prefab files are therefore written before the text that places them is read. Broken input must
// leave a message with the file name and, where a place can be named, a JSON pointer.
enum class Mood { Calm = 0, Happy = 1, Sad = 2 };

class Gadget : public Component {
  REFLECT_TYPE(Gadget);

 public:
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string label;
  Mood mood = Mood::Calm;
  vec2 size{0};
  vec3 offset{0};
  vec4 weights{0};
  quat turn{1, 0, 0, 0};
  Color tint;
  LayerMask mask;
  std::vector<int> steps;
  std::vector<Ref<Transform>> points;
  Ref<GameObject> buddy;
  Ref<Transform> anchor;
  Ref<Gadget> peer;
  TemplateRef spawn;
  BoundEvent<> onPress;
  BoundEvent<float> onSlide;
  // Bind leaves out this counter and the records below it, so a scene file cannot set them. They
  // change only through Awake and the bound methods, which makes them proof that a call ran.
  int awakeCount = 0;
  std::string awakeSawLabel;
  int hits = 0;
  float last = 0;
  std::string said;

  // Copies the label instead of just counting, because a label set after Awake would look the same
  // in the field itself. An object built inactive does not get here, so its awakeCount stays 0.
  void Awake() override {
    ++awakeCount;
    awakeSawLabel = label;  // fields are set before creation runs
  }
  void Hit() { ++hits; }
  void Take(float v) { last = v; }
  void Say(std::string s) { said = std::move(s); }
};

// The names and their order are part of what the tests expect: the unknown-field message lists
// flag, count, speed, label, mood and so on in this order, each with its kind. Adding, moving or
// renaming a field can break those expected strings.
void Gadget::Bind(TypeBuilder<Gadget>& b) {
  b.Field(REFLECT(flag));
  b.Field(REFLECT(count));
  b.Field(REFLECT(speed));
  b.Field(REFLECT(label));
  b.Field(REFLECT(mood));
  b.Field(REFLECT(size));
  b.Field(REFLECT(offset));
  b.Field(REFLECT(weights));
  b.Field(REFLECT(turn));
  b.Field(REFLECT(tint));
  b.Field(REFLECT(mask));
  b.Field(REFLECT(steps));
  b.Field(REFLECT(points));
  b.Field(REFLECT(buddy));
  b.Field(REFLECT(anchor));
  b.Field(REFLECT(peer));
  b.Field(REFLECT(spawn));
  b.Field(REFLECT(onPress));
  b.Field(REFLECT(onSlide));
  // Between them the methods take nothing, a number and text, so a binding can be tried with each
  // kind of argument. A wrong method name is answered with "Hit, Take, Say", in the order bound
  // here.
  b.Method(REFLECT(Hit));
  b.Method(REFLECT(Take));
  b.Method(REFLECT(Say));
}

// Has no fields or methods to bind, hence the empty body right after the macro. It serves as a
// component that the Coin prefab lacks and one placed instance adds.
class Other : public Component {
  REFLECT_TYPE(Other) {}
};

// Runs in SetUp and again in the middle of one test, so registering the same types twice has to
// work. The enum names are what a file writes for a mood, and a bad mood is answered with these
// names in this order.
void RegisterTestTypes() {
  Types::RegisterEnum<Mood>("Mood", {{"Calm", 0}, {"Happy", 1}, {"Sad", 2}});
  Types::Register<Gadget>();
  Types::Register<Other>();
}

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    fs::create_directories(root / "Prefabs");
    fs::create_directories(root / "Scenes");
    DataPaths::SetAssetsRoot(root);
    // Lets the texts write "Cutter" where they mean layer 12. This comes after the engine member
    // was built, since building an Engine puts the layer names back to their defaults.
    Layers::SetName(12, "Cutter");
  }
  // Layer names are set through static calls and do not belong to the fixture, so they would
  // otherwise carry over into the next test.
  void TearDown() override { Layers::ResetNames(); }
  // The path is relative to the temporary folder, which is also the assets root, so the same path
  // can be used in a scene text.
  void Write(const std::string& rel, const std::string& text) { dir.Write(rel, text); }
  Engine engine;
  test_support::TempDir dir;
  // Must stay below dir: members are initialised in the order they are declared, and this one
  // reads the path from dir.
  const fs::path root = dir.path();
};

// Fills the fields of Gadget apart from the two events, which have tests of their own. The
// references name A and B, which come later in the text than the component that points at them, so
// they can only be resolved once the whole tree exists.
TEST_F(DataTest, EveryFieldKindReadsFromTheFile) {
  Write("Prefabs/Spark.json", R"({"name": "Spark", "transform": {"position": [0, 1, 0]}})");
  std::string error;
  auto roots = BuildFromText(engine, R"({"objects": [
    {"name": "Root", "tag": "Player", "layer": "Cutter", "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
     "components": [{"type": "Gadget", "fields": {
        "flag": true, "count": 7, "speed": 2.5, "label": "hello", "mood": "Happy",
        "size": [1, 2], "offset": [1, 2, 3], "weights": [1, 2, 3, 4], "turn": [0, 180, 0],
        "tint": "#ff8000", "mask": [0, "Cutter"], "steps": [3, 1, 2],
        "points": ["Root/A", {"id": "b"}], "buddy": "Root/A", "anchor": {"path": "Root/B"},
        "peer": "Root/B", "spawn": "Prefabs/Spark"}}],
     "children": [
       {"name": "A"},
       {"name": "B", "id": "b", "active": false, "components": [{"type": "Gadget", "enabled": false}]}]}]})",
                            "inline.json", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(roots.size(), 1u);
  GameObject* r = roots[0];
  auto* g = r->GetComponent<Gadget>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(r->tag(), "Player");
  EXPECT_EQ(r->layer(), 12);
  // The file gives rotation as angles in degrees and the transform is read back through a
  // conversion, so the check allows a small error.
  EXPECT_NEAR(r->transform().eulerAngles().y, 90, 1e-3);
  EXPECT_EQ(r->transform().localScale(), vec3(2));
  EXPECT_TRUE(g->flag);
  EXPECT_EQ(g->count, 7);
  EXPECT_FLOAT_EQ(g->speed, 2.5f);
  EXPECT_EQ(g->awakeSawLabel, "hello");
  EXPECT_EQ(g->mood, Mood::Happy);
  EXPECT_EQ(g->size, vec2(1, 2));
  EXPECT_EQ(g->weights, vec4(1, 2, 3, 4));
  // The three numbers for turn are degrees as well. Half a turn about y carries forward from z = 1
  // to z = -1.
  EXPECT_NEAR((g->turn * kForward).z, -1, 1e-5);
  // The hex pairs ff, 80 and 00 are 255, 128 and 0.
  EXPECT_EQ(g->tint, Color::FromBytes(255, 128, 0));
  // A mask may mix layer numbers and names. Here 0 gives bit 0 and "Cutter" gives bit 12, so the
  // value is 1 + 4096 = 4097.
  EXPECT_EQ(g->mask.value, (1u << 0) | (1u << 12));
  EXPECT_EQ(g->steps, (std::vector<int>{3, 1, 2}));
  GameObject* a = &r->transform().GetChild(0)->gameObject();
  GameObject* b = &r->transform().GetChild(1)->gameObject();
  ASSERT_EQ(g->points.size(), 2u);
  // The list mixes two ways to name an object: the path "Root/A", which starts with the root's own
  // name, and the id "b", which does not depend on where the object sits.
  EXPECT_EQ(g->points[0].get(), &a->transform());
  EXPECT_EQ(g->points[1].get(), &b->transform());
  EXPECT_EQ(g->buddy.get(), a);
  EXPECT_EQ(g->anchor.get(), &b->transform());
  // The text names only the object; the type of the field decides that its Gadget is taken. If B
  // had no Gadget, this would be an error, as one of the broken cases shows.
  EXPECT_EQ(g->peer.get(), b->GetComponent<Gadget>());
  EXPECT_FALSE(b->activeSelf());
  EXPECT_FALSE(b->GetComponent<Gadget>()->enabled());
  EXPECT_EQ(b->GetComponent<Gadget>()->awakeCount, 0);  // inactive: not created yet
  ASSERT_TRUE(g->spawn);
  // The position passed here replaces the one in the prefab file, so the copy stands at (5, 5, 5)
  // and not at (0, 1, 0).
  GameObject* spark = Instantiate(*g->spawn, {5, 5, 5}, quat(1, 0, 0, 0));
  EXPECT_EQ(spark->name(), "Spark");
  EXPECT_EQ(spark->transform().position(), vec3(5));
  EXPECT_EQ(g->awakeCount, 1);
}

// Places the same prefab twice, once with changes and once plain, so that a change leaking from
// one copy into the shared prefab or the other copy would show.
TEST_F(DataTest, PrefabInstancesTakeOverridesAndKeepTheirOwnReferences) {
  Write("Prefabs/Coin.json", R"({"name": "Coin", "components": [{"type": "Gadget", "fields": {"count": 1, "anchor": "Coin/Shine", "label": "coin"}}],
    "children": [{"name": "Shine", "components": [{"type": "Gadget", "fields": {"count": 2}}]}]})");
  std::string error;
  auto roots = BuildFromText(engine, R"({"objects": [
    {"prefab": "Prefabs/Coin", "name": "Coin7", "transform": {"position": [0, 0, 7]},
     "overrides": [{"path": "Shine", "component": "Gadget", "fields": {"count": 20, "buddy": "Coin7"}}],
     "components": [{"type": "Other"}],
     "children": [{"name": "Extra"}]},
    {"prefab": "Prefabs/Coin"}]})",
                            "coins.json", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(roots.size(), 2u);
  GameObject* c7 = roots[0];
  EXPECT_EQ(c7->name(), "Coin7");
  EXPECT_EQ(c7->transform().position(), vec3(0, 0, 7));
  auto* top = c7->GetComponent<Gadget>();
  // The override names the path "Shine", so the Gadget on the root keeps the 1 from the prefab
  // file although both objects have a Gadget.
  EXPECT_EQ(top->count, 1);
  EXPECT_EQ(top->anchor.get(), c7->transform().Find("Shine"));  // the prefab's own path, in this copy
  auto* shine = c7->transform().Find("Shine")->gameObject().GetComponent<Gadget>();
  // The prefab says 2 and the override says 20. Fields that the override does not mention are left
  // as the prefab set them.
  EXPECT_EQ(shine->count, 20);
  // A reference written in an override uses the names of the scene, so it finds the instance under
  // its new name Coin7. The prefab's own "Coin/Shine" still works after the renaming.
  EXPECT_EQ(shine->buddy.get(), c7);
  EXPECT_NE(c7->GetComponent<Other>(), nullptr);
  EXPECT_NE(c7->transform().Find("Extra"), nullptr);
  EXPECT_EQ(roots[1]->name(), "Coin");
  // The plain copy keeps the 2 from the file, and its anchor below leads to its own Shine, not to
  // the one under Coin7.
  EXPECT_EQ(roots[1]->transform().Find("Shine")->gameObject().GetComponent<Gadget>()->count, 2);
  EXPECT_EQ(roots[1]->GetComponent<Gadget>()->anchor.get(), roots[1]->transform().Find("Shine"));
}

TEST_F(DataTest, APrefabReadBeforeTheTypesWereRegisteredAgainIsReadAgain) {
  Write("Prefabs/Coin.json", R"({"name": "Coin", "components": [{"type": "Gadget", "fields": {"count": 3}}]})");
  std::string error;
  // This first load puts the prefab in the cache with its fields already checked against the types
  // registered in SetUp. Without it the later build would read the file fresh and prove nothing.
  ASSERT_TRUE(Prefab::Load("Prefabs/Coin", error)) << error;
  // A new program run registers every type again; the checked prefab must not point into the
  // tables that were replaced.
  RegisterTestTypes();
  auto roots = BuildFromText(engine, R"({"objects": [{"prefab": "Prefabs/Coin"}]})", "coins.json", error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(roots[0]->GetComponent<Gadget>()->count, 3);
}

// Coin depends on other files in two ways: it places Shine as a child and names Spark in a
// template field. Both must count, or a change to either would leave an outdated Coin in the
// cache.
TEST_F(DataTest, APrefabRemembersTheFilesItWasReadFromAndIsForgottenWithAnyOfThem) {
  Write("Prefabs/Coin.json", R"({"name": "Coin", "children": [{"prefab": "Prefabs/Shine"}],
    "components": [{"type": "Gadget", "fields": {"spawn": "Prefabs/Spark"}}]})");
  Write("Prefabs/Shine.json", R"({"name": "Shine"})");
  Write("Prefabs/Spark.json", R"({"name": "Spark"})");
  Write("Prefabs/Other.json", R"({"name": "Other"})");
  // Turns a path under the assets root into the form in which the recorder lists files, so the two
  // can be compared and passed to ForgetFiles.
  auto key = [&](const std::string& rel) { return FileUse::Key((root / rel).string()); };
  std::string error;
  std::shared_ptr<const Prefab> coin, other;
  std::vector<std::string> first;
  {
    // Collects the files used while it is alive. The block ends before Other is loaded, which
    // keeps that file out of the list.
    FileUse::Recorder read;
    coin = Prefab::Load("Prefabs/Coin", error);
    ASSERT_TRUE(coin) << error;
    first = read.files();
  }
  other = Prefab::Load("Prefabs/Other", error);
  std::vector<std::string> expected = {key("Prefabs/Coin.json"), key("Prefabs/Shine.json"), key("Prefabs/Spark.json")};
  // The keys are put in sorted order because the comparison with the recorder's list is by
  // position.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(first, expected);
  {
    // Read from the cache, it tells the same files: what a scene placing it stands on.
    FileUse::Recorder again;
    // The same pointer means the cached prefab was returned and nothing was parsed again.
    EXPECT_EQ(Prefab::Load("Prefabs/Coin", error), coin);
    EXPECT_EQ(again.files(), expected);
  }
  // A file placed inside it spoils it; an unrelated one keeps it.
  Prefab::ForgetFiles({key("Prefabs/Unrelated.json")});
  EXPECT_EQ(Prefab::Load("Prefabs/Coin", error), coin);
  Prefab::ForgetFiles({key("Prefabs/Spark.json")});
  const auto reread = Prefab::Load("Prefabs/Coin", error);
  ASSERT_TRUE(reread) << error;
  // Comparing pointers is reliable here because coin still holds the old prefab, so the new one
  // cannot be given the same address.
  EXPECT_NE(reread, coin);
  // Forgetting Spark dropped only what was read from it, and Other never used that file.
  EXPECT_EQ(Prefab::Load("Prefabs/Other", error), other);
  // A mended file is read as it is now.
  Write("Prefabs/Shine.json", R"({"name": "Glow"})");
  // Only the file of the child is named, yet Coin has to be read again as well. Its child entry
  // gives no name of its own, so the child now appears as Glow.
  Prefab::ForgetFiles({key("Prefabs/Shine.json")});
  auto roots = BuildFromText(engine, R"({"objects": [{"prefab": "Prefabs/Coin"}]})", "coins.json", error);
  ASSERT_EQ(error, "");
  EXPECT_NE(roots[0]->transform().Find("Glow"), nullptr);
}

TEST_F(DataTest, BindingsCallNamedMethodsWithFixedOrEventArguments) {
  std::string error;
  auto roots = BuildFromText(engine, R"({"objects": [
    {"name": "Button", "components": [{"type": "Gadget", "fields": {
      "onPress": [{"target": "Target", "component": "Gadget", "method": "Hit"},
                  {"target": "Target", "component": "Gadget", "method": "Say", "arg": "pressed"}],
      "onSlide": [{"target": "Target", "component": "Gadget", "method": "Take", "dynamic": true},
                  {"target": "Target", "component": "Gadget", "method": "Hit"}]}}]},
    {"name": "Target", "components": [{"type": "Gadget"}]}]})",
                            "ui.json", error);
  ASSERT_EQ(error, "");
  auto* button = roots[0]->GetComponent<Gadget>();
  auto* target = roots[1]->GetComponent<Gadget>();
  int code = 0;
  // A listener added in code shares the event with the calls read from the file, and one Invoke
  // has to reach both kinds.
  button->onPress.AddListener([&] { ++code; });
  button->onPress.Invoke();
  EXPECT_EQ(target->hits, 1);
  EXPECT_EQ(target->said, "pressed");
  EXPECT_EQ(code, 1);
  button->onSlide.Invoke(0.75f);
  // "dynamic": true passes on the value given to Invoke, here 0.75, where "arg" would pass a fixed
  // one from the file.
  EXPECT_FLOAT_EQ(target->last, 0.75f);
  // One hit came from onPress and one from onSlide. Hit takes no argument, so the slide value is
  // dropped for that call.
  EXPECT_EQ(target->hits, 2);
  Destroy(roots[1]);
  // A frame is run so that the destruction is complete before the event fires again.
  engine.Frame(0.01);
  button->onPress.Invoke();  // a destroyed target is skipped
  EXPECT_EQ(code, 2);
}

TEST_F(DataTest, ABoundCallCanShowOrHideAnObjectItself) {
  // Has to come before the text is read, since the name "GameObject" in a binding is looked up
  // while the scene is built.
  Types::RegisterObjectCalls();
  std::string error;
  auto roots = BuildFromText(engine, R"({"objects": [
    {"name": "Button", "components": [{"type": "Gadget", "fields": {
      "onPress": [{"target": "Panel", "component": "GameObject", "method": "SetActive", "arg": false},
                  {"target": "Other Panel", "component": "GameObject", "method": "SetActive", "arg": true}]}}]},
    {"name": "Panel"},
    {"name": "Other Panel", "active": false}]})",
                            "ui.json", error);
  ASSERT_EQ(error, "");
  roots[0]->GetComponent<Gadget>()->onPress.Invoke();
  // Each panel starts in the opposite state, so both calls must really have run: Panel goes from
  // active to hidden and Other Panel from hidden to active.
  EXPECT_FALSE(roots[1]->activeSelf());
  EXPECT_TRUE(roots[2]->activeSelf());
  // Not a component to add, and a call it does not have is named.
  BuildFromText(engine, R"({"objects": [{"name": "X", "components": [{"type": "GameObject"}]}]})", "bad.json", error);
  // GameObject is known as a target for calls but is still refused in a component list.
  EXPECT_NE(error, "");
  BuildFromText(engine, R"({"objects": [{"name": "B", "components": [{"type": "Gadget", "fields": {
      "onPress": [{"target": "B", "component": "GameObject", "method": "Destroy"}]}}]}]})", "bad2.json", error);
  EXPECT_NE(error.find("expected a method of GameObject (SetActive)"), std::string::npos) << error;
}

// One broken scene and what its error must contain. An empty pointer skips the pointer check, for
// errors that belong to no single place in the document.
struct BrokenCase {
  const char* file;
  const char* pointer;
  const char* words;  // part of the message
};

TEST_F(DataTest, BrokenFilesNameTheFileThePointerAndWhatWasExpected) {
  // Places itself as a child, so reading it must notice the circle and stop. The error is expected
  // at the scene entry that asked for the prefab.
  Write("Prefabs/Loop.json", R"({"name": "Loop", "children": [{"prefab": "Prefabs/Loop"}]})");
  // Two rows share the same text because they check different parts of one long message. The two
  // large counts cover numbers that are whole but do not fit: 3000000000 is above 2147483647, the
  // largest 32-bit int. In a list, the pointer ends with the index of the bad element, as in
  // offset/1.
  const BrokenCase cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"count": "three"}}]}]})",
       "/objects/0/components/0/fields/count", "expected a whole number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"speed": 1}}, {"type": "Nope"}]}]})",
       "/objects/0/components/1/type", "registered component type"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"sped": 1}}]}]})",
       "/objects/0/components/0/fields/sped", "unknown field 'sped' of Gadget; expected one of: flag (true or false), "
                                              "count (whole number), speed (number), label (text), mood (Mood)"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"sped": 1}}]}]})",
       "/objects/0/components/0/fields/sped", "points (list of Transform), buddy (object), anchor (Transform), "
                                              "peer (Gadget), spawn (template), onPress (list of calls)"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"buddy": "A/Missing"}}]}]})",
       "/objects/0/components/0/fields/buddy", "no object at 'A/Missing'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"peer": "B"}}]}, {"name": "B"}]})",
       "/objects/0/components/0/fields/peer", "has no Gadget component"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"offset": [1, 2]}}]}]})",
       "/objects/0/components/0/fields/offset", "3 numbers"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"offset": [1, "x", 3]}}]}]})",
       "/objects/0/components/0/fields/offset/1", "expected a number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"mood": "Angry"}}]}]})",
       "/objects/0/components/0/fields/mood", "\"Calm\", \"Happy\", \"Sad\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"tint": [2, 0, 0]}}]}]})",
       "/objects/0/components/0/fields/tint/0", "0..1"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"mask": ["Nowhere"]}}]}]})",
       "/objects/0/components/0/fields/mask/0", "layer"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"spawn": "Prefabs/None"}}]}]})",
       "/objects/0/components/0/fields/spawn", "cannot read"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"spawn": "../../etc/passwd"}}]}]})",
       "/objects/0/components/0/fields/spawn", "leaves the assets folder"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"onPress": [{"target": "A", "component": "Gadget", "method": "Jump"}]}}]}]})",
       "/objects/0/components/0/fields/onPress/0/method", "Hit, Take, Say"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"onPress": [{"target": "A", "component": "Gadget", "method": "Take", "arg": "x"}]}}]}]})",
       "/objects/0/components/0/fields/onPress/0/arg", "expected a number for Take"},
      {R"({"objects": [{"name": "A", "layer": 40}]})", "/objects/0/layer", "0..31"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"count": 1e300}}]}]})",
       "/objects/0/components/0/fields/count", "expected a whole number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Gadget", "fields": {"count": 3000000000}}]}]})",
       "/objects/0/components/0/fields/count", "expected a whole number"},
      {R"({"objects": [{"name": "A", "transform": {"position": [0, 0, 0], "spin": 1}}]})",
       "/objects/0/transform/spin", "unknown key 'spin'"},
      {R"({"objects": [{"name": "A", "childs": []}]})", "/objects/0/childs", "unknown key 'childs'"},
      {R"({"objects": [{"tag": "Player"}]})", "/objects/0", "expected a \"name\""},
      {R"({"objects": [{"prefab": "Prefabs/Loop"}]})", "/objects/0/prefab", "contains itself"},
      {R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})", "/objects/1/id", "already used"},
      {R"({"things": []})", "/objects", "expected a scene"},
      {R"({"objects": [{"name": "A",]})", "", "not valid JSON"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The same file is rewritten for each case, so its earlier content must not be reused by the
    // next read.
    Write("Scenes/Broken.json", c.file);
    auto build = PrepareSceneFile("Scenes/Broken.json", error);
    EXPECT_FALSE(build) << c.file;
    EXPECT_NE(error.find("Scenes/Broken.json: "), std::string::npos) << error;
    if (*c.pointer) {
      // The colon after the pointer makes the match end there: an error at offset/1 would not pass
      // for one expected at offset.
      EXPECT_NE(error.find(std::string("at ") + c.pointer + ":"), std::string::npos) << error;
    }
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
  }
}

// A scene is checked completely before the running one is given up, so a failed load costs an
// error in the log and nothing else.
TEST_F(DataTest, ABrokenSceneDoesNotStartAndTheOldOneStays) {
  Write("Scenes/Good.json", R"({"objects": [{"name": "Keeper", "components": [{"type": "Gadget"}]}]})");
  Write("Scenes/Bad.json", R"({"objects": [{"name": "X", "components": [{"type": "Gadget", "fields": {"count": 1.5}}]}]})");
  Write("build.json", R"({"scenes": ["Scenes/Good.json", "Scenes/Bad.json"], "start": "Good"})");
  BuildScenes list;
  std::string error;
  ASSERT_TRUE(list.Load("build.json", error)) << error;
  engine.AddSceneSource(&list);
  EXPECT_EQ(list.startScene(), "Good");
  ASSERT_TRUE(engine.LoadSceneNow("Good"));
  LogCapture log;
  // The number is a position in the build list, so 1 is Bad. The request is carried out during the
  // next frame, which is why the checks come after it.
  SceneManager::LoadScene(1);
  engine.Frame(0.01);
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Good");
  EXPECT_NE(engine.Find("Keeper"), nullptr);
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.lines()[0].text.find("Scenes/Bad.json: at /objects/0/components/0/fields/count"), std::string::npos);
  // The engine was given a pointer to this local list and outlives the test body, so the list is
  // taken out before it is destroyed.
  engine.RemoveSceneSource(&list);
}

TEST_F(DataTest, TheBuildListNamesLayersAndKeepsLayerPairsApart) {
  Write("Scenes/A.json", R"({"objects": []})");
  Write("build.json", R"({"scenes": ["Scenes/A.json"], "layers": {"12": "Cutter", "9": "Dress"},
    "ignoreCollisions": [["Cutter", 3], [9, 9]]})");
  BuildScenes list;
  std::string error;
  ASSERT_TRUE(list.Load("build.json", error)) << error;
  EXPECT_EQ(LayerMask::NameToLayer("Dress"), 9);
  EXPECT_FALSE(Layers::Collide(12, 3));
  // A pair counts in both orders although the file gives it once, and it may mix a name with a
  // number. The pair [9, 9] stops a layer from colliding with itself.
  EXPECT_FALSE(Layers::Collide(3, 12));
  EXPECT_FALSE(Layers::Collide(9, 9));
  EXPECT_TRUE(Layers::Collide(12, 9));
  // The file has no "start", so the first and only scene is used, named after its file without
  // folder and extension.
  EXPECT_EQ(list.startScene(), "A");
  Engine fresh;  // a new program run starts from the defaults again
  EXPECT_TRUE(Layers::Collide(12, 3));
  EXPECT_EQ(LayerMask::NameToLayer("Dress"), -1);
}

TEST_F(DataTest, BuildListErrors) {
  // Scenes are known by file name alone, so A in two folders clashes and the second entry is
  // blamed. Layer 40 lies outside 0 to 31, and a start scene must be in the list.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"scenes": []})", "/scenes"},
      {R"({"scenes": ["Scenes/A.json"], "start": "B"})", "/start"},
      {R"({"scenes": ["Scenes/A.json", "Other/A.json"]})", "/scenes/1"},
      {R"({"scenes": ["Scenes/A.json"], "layers": {"40": "Far"}})", "/layers/40"},
  };
  for (const auto& [text, pointer] : cases) {
    Write("build.json", text);
    BuildScenes list;
    std::string error;
    EXPECT_FALSE(list.Load("build.json", error)) << text;
    EXPECT_NE(error.find(std::string("build.json: at ") + pointer + ":"), std::string::npos) << error;
  }
}

}  // namespace

namespace {

TEST_F(DataTest, PlainDocumentsReadWithCodecsAndRefuseReferences) {
  Write("clip.json", R"({"speed": 2, "offset": [1, 2, 3], "target": "Root/A"})");
  std::string error;
  auto doc = DataDocument::Load("clip.json", error);
  ASSERT_TRUE(doc) << error;
  // A context for files that are not scenes. It supplies the file name for messages and has no
  // objects to search, so the codec for vec3 works while the one for references must fail.
  PlainContext ctx("clip.json");
  vec3 offset;
  EXPECT_TRUE(FieldCodec<vec3>::Read(doc->root().Get("offset"), offset, ctx));
  EXPECT_EQ(offset, vec3(1, 2, 3));
  Ref<GameObject> target;
  EXPECT_FALSE(FieldCodec<Ref<GameObject>>::Read(doc->root().Get("target"), target, ctx));
  // The whole message is compared: it holds the file, the pointer, the reason and the value that
  // was found.
  EXPECT_EQ(ctx.FirstError(), "clip.json: at /target: object references are not allowed in this file (found \"Root/A\")");
  EXPECT_FALSE(DataDocument::Load("../outside.json", error));
  EXPECT_NE(error.find("leaves the assets folder"), std::string::npos);
}

}  // namespace
