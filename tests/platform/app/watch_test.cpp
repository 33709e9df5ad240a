// The designer's loop, headless with the watch on: files of a small level folder (real
// models, animations and materials copied from assets/) are changed, broken and mended on
// disk while the scene runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/anim/anim.h"
#include "platform/app/app.h"
#include "platform/data/data.h"
#include "platform/input/input.h"
#include "platform/render/render.h"
#include "tests/support/support.h"

using namespace engine;
namespace fs = std::filesystem;
using test_support::ReadText;

namespace {

// Other.json is in the build list but is not the start scene, which lets a test show that a listed
// scene not in use is neither watched nor reloaded.
constexpr const char* kBuild = R"({"start": "Level", "scenes": ["Scenes/Level.json", "Scenes/Other.json"]})";

// Each object reaches the disk by a different route: Track through a material, Sparkle through a
// material and its texture, Gate through a controller and its clip, Bolt through a prefab. The
// tests edit this text by exact match, for example "[1, 0.5, 5]", and one expects the prefab at
// /objects/5, so spacing and order matter.
constexpr const char* kLevel = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 3, -6], "rotation": [20, 0, 0]},
   "components": [{"type": "Camera"}]},
  {"name": "Sun", "transform": {"rotation": [50, -30, 0]}, "components": [{"type": "Light"}]},
  {"name": "Track", "transform": {"scale": [4, 0.2, 40]},
   "components": [{"type": "MeshRenderer", "fields": {"mesh": "builtin:box", "materials": ["Materials/Track"]}}]},
  {"name": "Sparkle", "transform": {"position": [0, 2, 4]},
   "components": [{"type": "MeshRenderer", "fields": {"mesh": "builtin:plane", "materials": ["Materials/Sparkle"]}}]},
  {"name": "Gate", "components": [{"type": "Animator", "fields": {"controller": "Animations/Pulse.controller"}}]},
  {"prefab": "Prefabs/Pickups/Bolt", "transform": {"position": [1, 0.5, 5]}}
]})";

// The child's name makes it reachable as "Bolt/Model", and the prefab brings in two more files, a
// model and a controller.
constexpr const char* kBolt = R"({"name": "Bolt",
  "children": [{"model": "Models/FabricBolt", "name": "Model",
                "components": [{"type": "Animator", "fields": {"controller": "Animations/FabricBolt.controller"}}]}]})";

// Changes only the first occurrence. A `from` that is not there fails the test and returns the
// text unchanged, so an edit that does nothing cannot pass unnoticed. The check is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// SetUp only lays out the folder and the options; a test calls Start itself, so it can change the
// options first. From then on the tests touch the files on disk and step frames, and read the
// outcome from the scene and the watch's counters.
class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"Models/FabricBolt.glb", "Models/ColorGem.glb", "Animations/FabricBolt.controller.json",
                          "Animations/Pulse.controller.json", "Animations/Pulse.clip.json", "Materials/Track.json",
                          "Materials/Sparkle.json", "Resources/Textures/Sparkle.png"}) {
      // copy_file does not create folders, so the parent has to exist first. ColorGem is copied
      // although the level does not use it: one test later puts it in the place of FabricBolt.
      fs::create_directories((assets() / f).parent_path());
      fs::copy_file(fs::path(HEMLINE_ASSETS_DIR) / f, assets() / f);
    }
    dir.Write("assets/build.json", kBuild);
    dir.Write("assets/Scenes/Level.json", kLevel);
    dir.Write("assets/Scenes/Other.json", R"({"objects": [{"name": "Elsewhere"}]})");
    dir.Write("assets/Prefabs/Pickups/Bolt.json", kBolt);
    options.headless = true;
    options.watch = true;
    options.assetsDir = assets().string();
    options.prefsPath = dir.prefsFile().string();
  }
  void Start() {
    session = std::make_unique<Session>(options, hooks, std::make_unique<SimulatedClock>());
    ASSERT_TRUE(session->Start());
    Step(0.5);
  }
  fs::path assets() const { return dir / "assets"; }
  Engine& engine() { return session->engine(); }
  // Usable only when the session has a watch. The test that runs without one asks the session for
  // the pointer instead.
  SceneWatch& watch() { return *session->watch(); }
  void Step(double seconds) { test_support::StepSeconds(engine(), seconds); }

  // Saves a file as an editor would, a second after its last save: the file system's clock
  // may not tick between two writes this close together.
  void Edit(const std::string& rel, const std::string& text) {
    const fs::path file = assets() / rel;
    // The old time has to be read before the write replaces it. For a file that was deleted there
    // is none, `ec` is set, and the new file keeps the time the write gave it.
    std::error_code ec;
    const auto before = fs::last_write_time(file, ec);
    dir.Write(fs::path("assets") / rel, text);
    if (!ec) fs::last_write_time(file, before + std::chrono::seconds(1));
  }
  std::string Text(const std::string& rel) const { return ReadText(assets() / rel); }

  // The part before the first slash must equal a root's name and the rest is looked up below that
  // root: "Bolt/Model" finds the root "Bolt", then "Model" under it. Returns null if nothing
  // matches. A reload builds new objects, so look them up again after one rather than keeping the
  // pointer.
  GameObject* Object(const std::string& path) {
    for (GameObject* root : engine().RootObjects()) {
      const std::size_t slash = path.find('/');
      if (root->name() != path.substr(0, slash)) continue;
      if (slash == std::string::npos) return root;
      if (Transform* t = root->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
  }
  template <class T>
  T* Get(const std::string& path) {
    GameObject* go = Object(path);
    return go ? go->GetComponent<T>() : nullptr;
  }

  test_support::TempDir dir;
  RunOptions options;
  GameHooks hooks;
  // Declared last so that it is destroyed first: the session ends while the hooks, the options and
  // the temporary folder still exist.
  std::unique_ptr<Session> session;
};

TEST_F(WatchTest, APickUpMovedOnDiskMovesInTheRunningSceneWithinASecondAndTheCameraStays) {
  Start();
  // The Ref reads as null once its object is destroyed, which is how the tests tell a scene that
  // was built again from one that was changed in place.
  const Ref<GameObject> before(Object("Bolt"));
  ASSERT_TRUE(before.get());
  EXPECT_EQ(before->transform().position(), vec3(1, 0.5f, 5));
  // The designer has the camera somewhere of their own.
  Object("Main Camera")->transform().SetPosition(vec3(2, 3, -1));

  Edit("Scenes/Level.json", Replaced(kLevel, "[1, 0.5, 5]", "[-1, 0.5, 9]"));
  int frames = 0;
  // Sixty frames are one second of game time here. Going frame by frame lets the loop stop as soon
  // as the move shows, and the null check covers a frame in which no "Bolt" is found.
  while (frames < 60 && !(Object("Bolt") && Object("Bolt")->transform().position() == vec3(-1, 0.5f, 9))) {
    test_support::StepFrames(engine(), 1);
    ++frames;
  }
  EXPECT_LT(frames, 60) << "the pick-up did not move within a second";
  EXPECT_EQ(before.get(), nullptr) << "the scene was built again";
  EXPECT_EQ(watch().reloads(), 1);
  EXPECT_FALSE(watch().broken());
  Step(0.1);
  // The camera's position in the file did not change in this edit, so the place it was given at
  // run time survives the rebuild.
  EXPECT_EQ(Object("Main Camera")->transform().position(), vec3(2, 3, -1));

  // Moved in the data, the camera goes where the data puts it.
  Edit("Scenes/Level.json", Replaced(Text("Scenes/Level.json"), "[0, 3, -6]", "[0, 4, -8]"));
  // The edit above starts from the text on disk, not from kLevel, so the pick-up's earlier move
  // stays and the camera's position is the only difference.
  Step(1);
  EXPECT_EQ(watch().reloads(), 2);
  EXPECT_EQ(Object("Main Camera")->transform().position(), vec3(0, 4, -8));

  // A scene of the build list the running one does not use changes nothing.
  Edit("Scenes/Other.json", R"({"objects": [{"name": "Moved"}]})");
  Step(1);
  EXPECT_EQ(watch().reloads(), 2);

  // What is watched is what the level was read from.
  std::vector<std::string> names;
  // Paths are made relative to the assets folder and written with forward slashes, so they compare
  // equal to the names below.
  for (const std::string& f : watch().watchedFiles()) names.push_back(fs::relative(f, assets()).generic_string());
  for (const char* f : {"build.json", "Scenes/Level.json", "Prefabs/Pickups/Bolt.json", "Models/FabricBolt.glb",
                        "Animations/FabricBolt.controller.json", "Animations/Pulse.controller.json",
                        "Animations/Pulse.clip.json", "Materials/Track.json", "Materials/Sparkle.json",
                        "Resources/Textures/Sparkle.png"})
    EXPECT_NE(std::find(names.begin(), names.end(), f), names.end()) << f;
  EXPECT_EQ(std::find(names.begin(), names.end(), "Scenes/Other.json"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Models/ColorGem.glb"), names.end());
}

TEST_F(WatchTest, WithoutTheWatchAHeadlessRunReadsNothingAgain) {
  // The option is cleared, not set to false, so this tests what a headless run does when nothing
  // is said about the watch.
  options.watch.reset();
  Start();
  EXPECT_EQ(session->watch(), nullptr);
  Edit("Scenes/Level.json", Replaced(kLevel, "[1, 0.5, 5]", "[-1, 0.5, 9]"));
  Step(1);
  EXPECT_EQ(Object("Bolt")->transform().position(), vec3(1, 0.5f, 5));
}

TEST_F(WatchTest, AChangedFileReachesTheSceneThroughEveryCacheBuiltOnIt) {
  Start();
  Image green(2, 2, Color(0, 1, 0));
  std::string gemChild;
  {
    std::string error;
    DataPaths::SetAssetsRoot(assets());
    const auto gem = Model::Load("Models/ColorGem", error);
    ASSERT_TRUE(gem) << error;
    // The gem's first child serves as its mark: after the gem's bytes replace FabricBolt.glb,
    // finding this name under "Bolt/Model" proves that the new content was read under the old file
    // name.
    gemChild = gem->outline().children.at(0).name;
  }
  // `check` runs after the reload and finds its objects anew, since those from before the edit are
  // gone.
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::function<void()> check;
  };
  // The cases share one session and their edits add up, so each later scene is built with the
  // earlier changes still in place.
  const Case cases[] = {
      {"a prefab", [&] { Edit("Prefabs/Pickups/Bolt.json", Replaced(kBolt, R"("name": "Bolt",)", R"("name": "Bolt", "transform": {"scale": [2, 2, 2]},)")); },
       [&] { EXPECT_EQ(Object("Bolt")->transform().localScale(), vec3(2)); }},
      {"a material", [&] { Edit("Materials/Track.json", R"({"color": "#204080", "lit": true})"); },
       [&] {
         EXPECT_EQ(Get<MeshRenderer>("Track")->materials.at(0)->color, Color::FromBytes(0x20, 0x40, 0x80));
       }},
      {"a texture a material names",
       [&] {
         const fs::path png = assets() / "Resources/Textures/Sparkle.png";
         // Image and model files are not written through Edit, so the same step is done by hand:
         // take the old time, replace the file, then set the time one second later for the poll to
         // notice.
         const auto before = fs::last_write_time(png);
         ASSERT_TRUE(green.SavePng(png.string()));
         fs::last_write_time(png, before + std::chrono::seconds(1));
       },
       [&] {
         const auto& texture = Get<MeshRenderer>("Sparkle")->materials.at(0)->mainTexture;
         ASSERT_TRUE(texture);
         EXPECT_EQ(texture->image().Pixel(0, 0), Color(0, 1, 0));
       }},
      {"a controller",
       [&] {
         Edit("Animations/FabricBolt.controller.json",
              Replaced(Text("Animations/FabricBolt.controller.json"), R"("loop": true)", R"("loop": true, "speed": 2)"));
       },
       [&] { EXPECT_EQ(Get<Animator>("Bolt/Model")->controller->layers.at(0).states.at(0).speed, 2.0f); }},
      {"a clip a controller names",
       [&] { Edit("Animations/Pulse.clip.json", Replaced(Text("Animations/Pulse.clip.json"), R"("length": 1)", R"("length": 3)")); },
       [&] { EXPECT_EQ(Get<Animator>("Gate")->controller->layers.at(0).states.at(0).clip->length, 3.0f); }},
      {"a model a prefab places",
       [&] {
         const fs::path glb = assets() / "Models/FabricBolt.glb";
         const auto before = fs::last_write_time(glb);
         fs::copy_file(assets() / "Models/ColorGem.glb", glb, fs::copy_options::overwrite_existing);
         fs::last_write_time(glb, before + std::chrono::seconds(1));
       },
       [&] {
         GameObject* model = Object("Bolt/Model");
         ASSERT_TRUE(model);
         ASSERT_FALSE(model->transform().children().empty());
         EXPECT_EQ(model->transform().children()[0]->gameObject().name(), gemChild);
       }},
  };
  int reloads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.edit();
    Step(1);
    // Exactly one reload per edit is expected: 1 after the first case, 2 after the second. A
    // missed change or a second rebuild for the same one would both fail.
    EXPECT_EQ(watch().reloads(), ++reloads);
    EXPECT_FALSE(watch().broken()) << ::testing::PrintToString(watch().errors());
    c.check();
  }
}

TEST_F(WatchTest, ABrokenFileKeepsTheLastGoodSceneRunningAndItsErrorShownUntilItIsMended) {
  Start();
  Image notPng;
  struct Case {
    const char* what;
    std::string file;
    std::string broken;  // empty: the file is deleted
    std::string words;   // what an error line says
    bool wholeFolder = false;  // the file's folder is deleted with it
  };
  const Case cases[] = {
      {"bad JSON in the scene", "Scenes/Level.json", R"({"objects": [)", "Scenes/Level.json: not valid JSON"},
      {"an unknown field in a prefab", "Prefabs/Pickups/Bolt.json",
       R"({"name": "Bolt", "components": [{"type": "Light", "fields": {"brightness": 2}}]})",
       "Prefabs/Pickups/Bolt.json: at /components/0/fields/brightness: unknown field 'brightness' of Light"},
      {"a prefab the scene names that is missing", "Scenes/Level.json",
       Replaced(kLevel, "Prefabs/Pickups/Bolt", "Prefabs/Pickups/Gone"),
       "Scenes/Level.json: at /objects/5/prefab: Prefabs/Pickups/Gone.json: cannot read the file"},
      {"a prefab deleted", "Prefabs/Pickups/Bolt.json", "", "Prefabs/Pickups/Bolt.json: cannot read the file"},
      {"a prefab's folder deleted", "Prefabs/Pickups/Bolt.json", "", "Prefabs/Pickups/Bolt.json: cannot read the file",
       true},
      {"a broken model", "Models/FabricBolt.glb", "glTF", "Models/FabricBolt.glb: "},
      {"a bad clip", "Animations/Pulse.clip.json", R"({"length": -1, "curves": []})",
       "Animations/Pulse.clip.json: at /length: expected a number of at least"},
      {"a bad material", "Materials/Track.json", R"({"color": "#12", "lit": true})", "Materials/Track.json: at /color"},
      {"a build list naming a missing scene", "build.json",
       R"({"start": "Level", "scenes": ["Scenes/Level.json", "Scenes/Gone.json"]})",
       "build.json: at /scenes/1: no scene file at 'Scenes/Gone.json'"},
  };
  Renderer& renderer = engine().System<Renderer>();
  // Records the overlays into a canvas of its own and counts the characters drawn. Only batches
  // with a font are text, and a character takes six of a batch's count, so a count of 246 means 41
  // characters.
  auto overlayText = [&] {
    Draw2D overlay(vec2(540, 960));
    renderer.RecordOverlays(overlay);
    int glyphs = 0;
    for (const Draw2D::Batch& b : overlay.batches())
      if (b.font) glyphs += static_cast<int>(b.count / 6);
    return glyphs;
  };
  int reloads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good content is read before anything is damaged and is later written back as it was.
    // This includes the model, whose bytes pass through the same string.
    const std::string good = Text(c.file);
    const Ref<GameObject> bolt(Object("Bolt"));
    ASSERT_TRUE(bolt.get());
    // Deleting the folder also takes away the place the file is written to, so mending this case
    // needs the write to create the folder again.
    if (c.wholeFolder) fs::remove_all((assets() / c.file).parent_path());
    else if (c.broken.empty()) fs::remove(assets() / c.file);
    else Edit(c.file, c.broken);
    // Frame count and game time are noted before the second in which the file is broken, to show
    // that the game neither stops nor starts over: 60 more frames and one more second are
    // expected.
    const std::int64_t frame = engine().time().frameCount;
    const double time = engine().time().time;
    Step(1);
    // The old scene runs on: the same objects, frames and game time going on.
    EXPECT_EQ(bolt.get(), Object("Bolt"));
    EXPECT_EQ(engine().time().frameCount, frame + 60);
    EXPECT_NEAR(engine().time().time, time + 1, 1e-6);
    // A failed read is not counted as a reload; the counter moves only when the mended file is
    // taken up.
    EXPECT_EQ(watch().reloads(), reloads);
    ASSERT_TRUE(watch().broken());
    const std::vector<std::string>& errors = watch().errors();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [&](const std::string& e) { return e.find(c.words) != std::string::npos; }))
        << ::testing::PrintToString(errors);
    // More than 40 characters asks for a real message on screen, not just a short mark; once the
    // file is mended the count has to return to 0.
    EXPECT_GT(overlayText(), 40) << "the overlay tells the error";

    Edit(c.file, good);
    Step(1);
    // The mended text equals the one the running scene was built from, yet it still counts as a
    // reload and replaces the objects.
    EXPECT_EQ(watch().reloads(), ++reloads);
    EXPECT_FALSE(watch().broken()) << ::testing::PrintToString(watch().errors());
    EXPECT_EQ(bolt.get(), nullptr) << "mended, the scene was built again";
    EXPECT_EQ(overlayText(), 0);
  }
}

TEST_F(WatchTest, F5ReadsEveryFileAgainEvenOneThePollCannotSeeChange) {
  Start();
  // New text with the old time: nothing the poll can see.
  const fs::path file = assets() / "Materials/Track.json";
  const auto before = fs::last_write_time(file);
  dir.Write("assets/Materials/Track.json", R"({"color": "#204080", "lit": true})");
  fs::last_write_time(file, before);
  Step(1);
  // No reload after a full second shows that the poll missed the change, so the one counted at the
  // end can only come from the key.
  EXPECT_EQ(watch().reloads(), 0);
  InputSystem& input = engine().System<InputSystem>();
  InputEvent down;
  down.type = InputEvent::Type::KeyDown;
  down.key = "F5";
  input.Queue(down);
  // One frame passes between press and release so that the key is seen as down before it goes up.
  test_support::StepFrames(engine(), 1);
  InputEvent up = down;
  up.type = InputEvent::Type::KeyUp;
  input.Queue(up);
  Step(0.1);
  EXPECT_EQ(watch().reloads(), 1);
  EXPECT_EQ(Get<MeshRenderer>("Track")->materials.at(0)->color, Color::FromBytes(0x20, 0x40, 0x80));
}

}  // namespace
