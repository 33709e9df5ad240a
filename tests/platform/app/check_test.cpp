// hemline --check: the game's own assets pass, and each fault planted in a small folder is
// named with its file, its JSON pointer or glTF part, and what was expected.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/app/app.h"
#include "platform/data/data.h"
#include "tests/platform/app/run_hemline.h"
#include "tests/support/support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Plants one fault at a time in a small, otherwise sound asset folder and checks that the error
// lines name it. WriteFolder lays the folder down from this scene, a few shipped files and short
// JSON texts; a case then changes or adds a file and CheckAssets reads the whole folder again. The
// files lean on each other: the scene names a material, a controller and a prefab, the controller
// a clip, the prefab a model, so one fault can show up in several places. Expected pointers count
// the objects here, with the gate at /objects/2 and the prefab at /objects/3, so their order
// matters.
constexpr const char* kLevel = R"({"objects": [
  {"name": "Main Camera", "components": [{"type": "Camera", "fields": {"fieldOfView": 58}}]},
  {"name": "Track", "layer": "Ground",
   "components": [{"type": "MeshRenderer", "fields": {"mesh": "builtin:box", "materials": ["Materials/Gold"]}}]},
  {"name": "Gate", "components": [{"type": "Animator", "fields": {"controller": "Animations/Pulse.controller"}}]},
  {"prefab": "Prefabs/Bolt", "transform": {"position": [1, 0.5, 5]}, "overrides": [{"path": "", "layer": "Ground"}]}
]})";

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CheckAssets runs inside the test process too, where component names in the scene, such as
    // Camera and Animator, must be registered to be known.
    RegisterPlatformTypes();
    WriteFolder();
  }
  // The small folder with no fault, written afresh.
  void WriteFolder() const {
    // Overwriting would not be enough: cases also add files, such as Prefabs/Spare.json, and these
    // would carry their fault into the next case. On the first call there is nothing to remove,
    // which is no error. An emptied folder also matters to copy_file below, which fails if its
    // target exists.
    fs::remove_all(assets());
    for (const char* f : {"Animations/Pulse.controller.json", "Animations/Pulse.clip.json"}) {
      fs::create_directories((assets() / f).parent_path());
      fs::copy_file(fs::path(HEMLINE_ASSETS_DIR) / f, assets() / f);
    }
    fs::create_directories(assets() / "Models");
    // The model gets the name the prefab uses, "Models/Bolt", which is written without its
    // extension.
    fs::copy_file(fs::path(HEMLINE_ASSETS_DIR) / "Models/FabricBolt.glb", assets() / "Models/Bolt.glb");
    // The scene puts objects on the layer "Ground", a name that exists only because the build list
    // gives it to layer 8. The cases that replace this file with a sound one repeat the entry for
    // that reason.
    Write("build.json", R"({"scenes": ["Scenes/Level.json"], "layers": {"8": "Ground"}})");
    Write("Scenes/Level.json", kLevel);
    Write("Prefabs/Bolt.json", R"({"name": "Bolt", "children": [{"model": "Models/Bolt", "name": "Model"}]})");
    Write("Materials/Gold.json", R"({"color": "#ffcc00", "lit": false})");
  }
  // Layer names are shared by the whole process, so "Ground" would otherwise stay known to tests
  // that run later.
  void TearDown() override { Layers::ResetNames(); }
  fs::path assets() const { return dir / "assets"; }
  void Write(const std::string& rel, const std::string& text) const { dir.Write(fs::path("assets") / rel, text); }
  test_support::TempDir dir;
};

TEST_F(CheckTest, TheGamesAssetsHaveNoErrors) {
  const Result r = Hemline("--check " + std::string(HEMLINE_ASSETS_DIR));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("hemline: checked 1 build list, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": no errors\n"), std::string::npos) << r.out;
  // A single line break means that the summary is the whole output, so an extra line of any kind
  // fails the test.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(CheckTest, EachPlantedFaultIsNamedWithItsFileAndPlace) {
  // The folder must pass before anything is planted; otherwise an error that was there from the
  // start could be taken for a planted one. The two animations in the summary are the controller
  // and its clip.
  const AssetCheck clean = CheckAssets(assets().string());
  ASSERT_TRUE(clean.errors.empty()) << ::testing::PrintToString(clean.errors);
  EXPECT_EQ(clean.Summary(),
            "checked 1 build list, 1 scene, 1 prefab, 1 material, 2 animations and 1 model: no errors");
  struct Case {
    const char* what;
    // Run only after WriteFolder, so it changes a fresh folder and can rely on the other files
    // being sound.
    std::function<void()> plant;
    std::string words;  // an error line holds them
    const char* never = nullptr;  // and no line holds these: a fault told once, not again by what follows from it
  };
  const Case cases[] = {
      {"bad JSON", [&] { Write("Prefabs/Bolt.json", R"({"name": "Bolt", )"); }, "Prefabs/Bolt.json: not valid JSON"},
      {"an unknown field",
       [&] { Write("Scenes/Level.json", R"({"objects": [{"name": "C", "components": [{"type": "Camera", "fields": {"fov": 5}}]}]})"); },
       "Scenes/Level.json: at /objects/0/components/0/fields/fov: unknown field 'fov' of Camera"},
      {"a missing prefab",
       [&] {
         std::string level = kLevel;
         // 12 is the length of "Prefabs/Bolt". The overrides on the same object stay in the text,
         // and with the prefab gone they have nothing to apply to; the case's last string makes
         // sure that this is not reported as a second fault.
         level.replace(level.find("Prefabs/Bolt"), 12, "Prefabs/Gone");
         Write("Scenes/Level.json", level);
       },
       "Scenes/Level.json: at /objects/3/prefab: Prefabs/Gone.json: cannot read the file",
       "overrides apply to"},
      {"a broken model", [&] { Write("Models/Bolt.glb", "glTF\x02"); }, "Models/Bolt.glb: "},
      {"a broken model a prefab places", [&] { Write("Models/Bolt.glb", "glTF\x02"); },
       "Prefabs/Bolt.json: at /children/0/model: Models/Bolt.glb: "},
      {"a bad clip", [&] { Write("Animations/Pulse.clip.json", R"({"length": -2, "curves": []})"); },
       "Animations/Pulse.clip.json: at /length: expected a number of at least 0"},
      {"a bad clip a scene's controller names", [&] { Write("Animations/Pulse.clip.json", R"({"length": -2, "curves": []})"); },
       "Scenes/Level.json: at /objects/2/components/0/fields/controller: Animations/Pulse.controller.json: at "
       "/layers/0/states/0/clip: Animations/Pulse.clip.json: at /length"},
      {"a bad material", [&] { Write("Materials/Gold.json", R"({"color": "#ffcc00", "lit": 3})"); },
       "Materials/Gold.json: at /lit: expected true or false"},
      {"a build list naming a missing scene",
       [&] { Write("build.json", R"({"scenes": ["Scenes/Level.json", "Scenes/Gone.json"], "layers": {"8": "Ground"}})"); },
       "build.json: at /scenes/1: no scene file at 'Scenes/Gone.json'"},
      {"a broken build list", [&] { Write("build.json", R"({"scenes": []})"); }, "build.json: at /scenes: expected a list"},
      {"a prefab no scene places", [&] { Write("Prefabs/Spare.json", R"({"name": "Spare", "layer": "Nowhere"})"); },
       "Prefabs/Spare.json: at /layer: expected a layer number 0..31 or a layer name"},
      {"other JSON that is not JSON", [&] { Write("Curves/Fly.json", "[1, 2"); }, "Curves/Fly.json: not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFolder();
    c.plant();
    const AssetCheck check = CheckAssets(assets().string());
    // One matching line is enough, since a fault may be told from more than one side: a broken
    // model is named under its own file and again at the prefab that places it, and a case checks
    // each.
    EXPECT_TRUE(std::any_of(check.errors.begin(), check.errors.end(),
                            [&](const std::string& e) { return e.find(c.words) != std::string::npos; }))
        << ::testing::PrintToString(check.errors);
    if (c.never) {
      EXPECT_TRUE(std::none_of(check.errors.begin(), check.errors.end(),
                               [&](const std::string& e) { return e.find(c.never) != std::string::npos; }))
          << ::testing::PrintToString(check.errors);
    }
    EXPECT_NE(check.Summary().find(" error"), std::string::npos) << check.Summary();
  }
  // Through the executable: the same lines and the code that says so.
  const Result r = Hemline("--check " + assets().string());
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("Curves/Fly.json: not valid JSON"), std::string::npos) << r.out;
}

TEST_F(CheckTest, AFolderBelowTheBuildListIsReadAgainstItAndAMissingFolderIsAnError) {
  // The prefab names a model that lies outside the checked folder, so paths must still be resolved
  // from the folder of the build list above. The summary counts only what lies in the folder asked
  // for.
  const AssetCheck prefabs = CheckAssets((assets() / "Prefabs").string());
  EXPECT_TRUE(prefabs.errors.empty()) << ::testing::PrintToString(prefabs.errors);
  EXPECT_EQ(prefabs.Summary(), "checked 1 prefab: no errors");
  const AssetCheck missing = CheckAssets((dir / "nowhere").string());
  // A missing folder comes back as exactly one error in the result, and the executable turns it
  // into exit code 1 like any other error.
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_NE(missing.errors[0].find("nowhere: no such folder"), std::string::npos);
  const Result r = Hemline("--check " + (dir / "nowhere").string());
  EXPECT_EQ(r.code, 1) << r.out;
}

}  // namespace
