// Every data loader given files that once crashed, hung or wrapped: each is a clear error
// naming the file, the JSON pointer and what was expected, and nothing is built.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/anim/anim.h"
#include "platform/app/app.h"
#include "platform/data/data.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"
#include "tests/support/support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

using Loader = std::function<bool(const std::string& path, std::string& error)>;

// These adapters give every loader one shape, success as a bool and the reason in `error`, so a
// single table can drive them all. The result of PrepareSceneFile needs the explicit cast; the
// pointer-returning loaders are compared with null instead.
bool LoadScene(const std::string& path, std::string& error) { return static_cast<bool>(PrepareSceneFile(path, error)); }
bool LoadPrefab(const std::string& path, std::string& error) { return Prefab::Load(path, error) != nullptr; }
bool LoadBuildList(const std::string& path, std::string& error) {
  BuildScenes list;
  return list.Load(path, error);
}
bool LoadMaterial(const std::string& path, std::string& error) { return AssetLoaders::Load<Material>(path, error) != nullptr; }
bool LoadClip(const std::string& path, std::string& error) { return AnimationClip::Load(path, error) != nullptr; }
bool LoadController(const std::string& path, std::string& error) {
  return AnimatorController::Load(path, error) != nullptr;
}
bool LoadDocument(const std::string& path, std::string& error) { return DataDocument::Load(path, error) != nullptr; }
// A curve takes two steps: the file is read as a document, then its root is decoded by the field
// codec. A failure in the first step has already filled `error`. The codec reports into `ctx`
// instead, so its first error is copied out by hand.
bool LoadCurve(const std::string& path, std::string& error) {
  auto doc = DataDocument::Load(path, error);
  if (!doc) return false;
  PlainContext ctx(path);
  AnimationCurve curve;
  if (FieldCodec<AnimationCurve>::Read(doc->root(), curve, ctx)) return true;
  error = ctx.FirstError();
  return false;
}

// `count` levels of `open` ... `close` around `inner`.
std::string Nested(int count, const std::string& open, const std::string& inner, const std::string& close) {
  std::string out;
  // Reserving the final size keeps the deepest inputs to one allocation: 100000 levels of a
  // six-character opening and a one-character closing around "1" come to 700001 characters.
  out.reserve(static_cast<std::size_t>(count) * (open.size() + close.size()) + inner.size());
  for (int i = 0; i < count; ++i) out += open;
  out += inner;
  for (int i = 0; i < count; ++i) out += close;
  return out;
}

class LoadersTest : public ::testing::Test {
 protected:
  // The assets root and the loader cache are reached through static calls and so outlive a single
  // test. Each test points the root at its own temporary folder and starts with an empty cache,
  // otherwise an asset cached under the same name could answer in place of the file just written.
  void SetUp() override {
    RegisterPlatformTypes();
    DataPaths::SetAssetsRoot(dir.path());
    AssetLoaders::ClearCache();
  }
  // Layer names are static state as well, so they are reset here along with the cache, and no test
  // passes its own on to the next.
  void TearDown() override {
    AssetLoaders::ClearCache();
    Layers::ResetNames();
  }
  void Write(const std::string& rel, const std::string& text) const { dir.Write(rel, text); }
  Engine engine;
  test_support::TempDir dir;
};

struct Case {
  const char* what;
  Loader load;
  // Materials, prefabs, clips and controllers are asked for without ".json", while scenes, build
  // lists and plain documents are given in full.
  std::string file;  // as the loader is asked for it
  std::string text;
  std::string words;  // what the error must say, after the file's name
};

// `named` is the file name the error must begin with, which differs from `c.file` where the loader
// adds the extension: asked for "Materials/M", it must answer "Materials/M.json: ". Searching
// backwards from position 0 can match only at the very start, so a name further into the text does
// not count.
void ExpectRefused(const Case& c, const std::string& named) {
  std::string error;
  EXPECT_FALSE(c.load(c.file, error)) << c.what;
  EXPECT_EQ(error.rfind(named + ": ", 0), 0u) << c.what << ": " << error;
  EXPECT_NE(error.find(c.words), std::string::npos) << c.what << ": " << error;
}

// A number no double holds, in every kind of file: the library's out-of-range error becomes
// the file's error at the number's place.
TEST_F(LoadersTest, ANumberOutOfRangeIsAnErrorAtItsPlaceInEveryLoader) {
  // 1e400 is valid JSON, but the largest double is about 1.8e308. The controller case uses the
  // negative number, so it spells out its own message.
  const std::string number = "the number 1e400 is out of range";
  const Case cases[] = {
      {"scene", LoadScene, "Scenes/A.json", R"({"objects": [{"name": "A", "transform": {"position": [0, 1e400, 0]}}]})",
       "at /objects/0/transform/position/1: " + number},
      {"prefab", LoadPrefab, "Prefabs/P", R"({"name": "P", "layer": 1e400})", "at /layer: " + number},
      {"build list", LoadBuildList, "build.json", R"({"scenes": ["Scenes/A.json"], "start": 1e400})",
       "at /start: " + number},
      {"material", LoadMaterial, "Materials/M", R"({"color": [1e400, 0, 0]})", "at /color/0: " + number},
      {"clip", LoadClip, "Animations/C.clip", R"({"length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 1e400]]}]})",
       "at /curves/0/keys/0/1: " + number},
      {"controller", LoadController, "Animations/C.controller", R"({"layers": [{"states": [{"name": "A", "speed": -1e400}]}]})",
       "at /layers/0/states/0/speed: the number -1e400 is out of range"},
      {"document", LoadDocument, "Curves/D.json", R"([1, 2, {"x": 1e400}])", "at /2/x: " + number},
  };
  for (const Case& c : cases) {
    // The file on disk needs the extension even where the loader is asked without it:
    // "Animations/C.clip" is written, and named in the error, as "Animations/C.clip.json".
    Write(c.file.find(".json") == std::string::npos ? c.file + ".json" : c.file, c.text);
    const std::string named = c.file.find(".json") == std::string::npos ? c.file + ".json" : c.file;
    ExpectRefused(c, named);
  }
}

// Deep nesting, prefabs that multiply, prefabs inside prefabs: refused before anything is
// built or walked, each with the limit it passed.
TEST_F(LoadersTest, NestingAndSizePastTheLimitsAreRefusedBeforeAnyWork) {
  // Eight small prefabs, each placing the next ten times: ten million objects.
  for (int i = 0; i < 8; ++i) {
    // The expected count follows from the bottom up. Grow7 is a root with ten leaves, 11 objects;
    // Grow6 is a root with ten of those, 111; then come 1111, 11111 and, for Grow3, 111111. That
    // is the first total above 100000, so the error names Grow3 although the scene places Grow0.
    std::string children;
    for (int k = 0; k < 10; ++k)
      children += std::string(k ? ", " : "") + (i == 7 ? R"({"name": "Leaf"})" : "{\"prefab\": \"Prefabs/Grow" + std::to_string(i + 1) + "\"}");
    Write("Prefabs/Grow" + std::to_string(i) + ".json", "{\"name\": \"G\", \"children\": [" + children + "]}");
  }
  // Prefabs inside prefabs, 40 deep.
  for (int i = 0; i < 40; ++i)
    Write("Prefabs/Deep" + std::to_string(i) + ".json",
          i == 39 ? std::string(R"({"name": "End"})") : "{\"prefab\": \"Prefabs/Deep" + std::to_string(i + 1) + "\"}");
  // Thirty prefabs of five levels each, one below the other: 150 levels of objects.
  for (int i = 0; i < 30; ++i) {
    const std::string next = i == 29 ? R"({"name": "Bottom"})" : "{\"prefab\": \"Prefabs/Tall" + std::to_string(i + 1) + "\"}";
    // Four levels come from Nested and the fifth from the text put around them. The last file,
    // Tall29, is six levels deep with its "Bottom" object, and each file before it adds five:
    // Tall5 reaches 126 and Tall4 reaches 131. Tall4 is therefore the first past 128 and the one
    // the error names. Changing the levels per file or the number of files moves both the name and
    // the number.
    Write("Prefabs/Tall" + std::to_string(i) + ".json",
          Nested(4, R"({"name": "L", "children": [)", next, "]}").insert(0, R"({"name": "T", "children": [)") + "]}");
  }
  const std::string children = Nested(10000, R"({"name": "A", "children": [)", R"({"name": "B"})", "]}");
  const Case cases[] = {
      {"10000 nested children", LoadScene, "Scenes/Deep.json", "{\"objects\": [" + children + "]}",
       "nested deeper than 128 levels"},
      {"100000 nested lists", LoadMaterial, "Materials/Deep", "{\"color\": " + Nested(100000, "[", "", "]") + "}",
       "at /color/0/0/0/"},
      {"100000 nested lists, message", LoadMaterial, "Materials/Deep", "{\"color\": " + Nested(100000, "[", "", "]") + "}",
       ": nested deeper than 128 levels"},
      {"100000 nested objects", LoadDocument, "Deep.json", Nested(100000, "{\"a\": ", "1", "}"), "nested deeper than 128 levels"},
      {"prefabs that multiply", LoadScene, "Scenes/Grow.json", R"({"objects": [{"prefab": "Prefabs/Grow0"}]})",
       "Prefabs/Grow3.json: at /: the prefab builds 111111 objects with its prefabs and models; at most 100000 are allowed"},
      {"prefabs 40 deep", LoadScene, "Scenes/Nest.json", R"({"objects": [{"prefab": "Prefabs/Deep0"}]})",
       "prefabs are placed inside each other more than 32 deep"},
      {"objects 150 levels deep", LoadScene, "Scenes/Tall.json", R"({"objects": [{"prefab": "Prefabs/Tall0"}]})",
       "Prefabs/Tall4.json: at /: the prefab nests its objects 131 levels deep with its prefabs and models; at most 128 "
       "are allowed"},
  };
  for (const Case& c : cases) {
    const std::string named = c.file.find(".json") == std::string::npos ? c.file + ".json" : c.file;
    Write(named, c.text);
    ExpectRefused(c, named);
    // The fixture's engine must still hold no objects after each refusal, so a loader that built
    // part of the content into it before failing would be caught here.
    EXPECT_TRUE(engine.objects().empty());
  }
}

// Values that once wrapped onto another or passed silently.
TEST_F(LoadersTest, ValuesThatWouldWrapOrMakeNoSenseAreRefused) {
  // These helpers wrap a fragment in the smallest scene around it. The object lands at /objects/0
  // and the camera's fields at /objects/0/components/0/fields, which is where the expected
  // pointers below come from.
  auto scene = [](const std::string& object) { return "{\"objects\": [" + object + "]}"; };
  auto camera = [&](const std::string& fields) {
    return scene(R"({"name": "Cam", "components": [{"type": "Camera", "fields": {)" + fields + "}}]}");
  };
  // The prefab must exist for the NUL case to mean anything: a path cut at the NUL byte would read
  // "Prefabs/Coin" and find this file.
  Write("Prefabs/Coin.json", R"({"name": "Coin"})");
  // The whole document is one string, the path of the file itself. Following it as a reference
  // would lead back here, so the codec has to ask for keys instead.
  Write("Curves/Self.json", R"("Curves/Self")");
  fs::create_directories(dir / "Scenes/Folder.json");
  // 4294967308 is 2^32 + 12, so cut to 32 bits it would become the valid layer 12. Likewise 1e39
  // and -1e300 fit a double but not a float, so they pass the number parser and have to be stopped
  // by the field that stores them.
  const Case cases[] = {
      {"a layer past 32 bits", LoadScene, "Scenes/A.json", scene(R"({"name": "A", "layer": 4294967308})"),
       "at /objects/0/layer: expected a layer number 0..31 or a layer name"},
      {"a mask layer past 32 bits", LoadScene, "Scenes/A.json", camera(R"("cullingMask": [4294967308])"),
       "at /objects/0/components/0/fields/cullingMask/0: expected a layer number 0..31"},
      {"a layer pair past 32 bits", LoadBuildList, "build.json",
       R"({"scenes": ["Scenes/A.json"], "ignoreCollisions": [[4294967308, 1]]})",
       "at /ignoreCollisions/0/0: expected a layer number 0..31"},
      {"a negative field of view", LoadScene, "Scenes/A.json", camera(R"("fieldOfView": -10)"),
       "fields/fieldOfView: expected a number above 0 and below 180"},
      {"a zero near plane", LoadScene, "Scenes/A.json", camera(R"("nearClipPlane": 0)"),
       "fields/nearClipPlane: expected a number above 0"},
      {"an enum number it does not have", LoadScene, "Scenes/A.json", camera(R"("projection": 7)"),
       "fields/projection: expected one of \"Perspective\", \"Orthographic\""},
      {"a float past its range", LoadScene, "Scenes/A.json",
       scene(R"({"name": "L", "components": [{"type": "Light", "fields": {"intensity": 1e39}}]})"),
       "fields/intensity: expected a number within ±3.4e38"},
      {"a position past a float", LoadScene, "Scenes/A.json",
       scene(R"({"name": "A", "transform": {"position": [0, -1e300, 0]}})"),
       "at /objects/0/transform/position/1: expected a number within ±3.4e38"},
      {"particles past memory", LoadScene, "Scenes/A.json",
       scene(R"({"name": "P", "components": [{"type": "ParticleSystem", "fields": {"maxParticles": 2000000000}}]})"),
       "fields/maxParticles: expected a number from 0 to 100000"},
      {"a prefab path with a NUL", LoadScene, "Scenes/A.json", scene(R"({"prefab": "Prefabs/Coin\u0000.json"})"),
       "at /objects/0/prefab: Prefabs/Coin\\0.json: the path 'Prefabs/Coin\\0.json' holds a NUL byte"},
      {"a folder as a scene file", LoadScene, "Scenes/Folder.json", "", "a folder, not a file"},
      {"a curve file naming itself", LoadCurve, "Curves/Self.json", "", "expected the curve's keys, not the path"},
  };
  for (const Case& c : cases) {
    // An empty text marks a case whose file or folder was prepared above; writing here would
    // replace the curve that names itself, or try to write over the folder.
    if (!c.text.empty()) Write(c.file, c.text);
    ExpectRefused(c, c.file);
    // Several cases are about layers, and a build list is loaded among them, so each case starts
    // from the default names.
    Layers::ResetNames();
  }
}

// What a file says wrong is told in a bounded text, however much is wrong and however deep.
TEST_F(LoadersTest, ErrorTextsStayShortForHugeAndWrongEverywhereFiles) {
  std::string objects;
  // Layer 99 is outside 0..31, so every one of the 50000 objects is wrong. The error may spell out
  // five of them and must count the rest, which gives 49995.
  for (int i = 0; i < 50000; ++i) objects += std::string(i ? ", " : "") + R"({"name": "A", "layer": 99})";
  Write("Scenes/Wrong.json", "{\"objects\": [" + objects + "]}");
  std::string error;
  EXPECT_FALSE(PrepareSceneFile("Scenes/Wrong.json", error));
  EXPECT_LT(error.size(), 2000u) << error.substr(0, 400);
  EXPECT_NE(error.find("(49995 more errors)"), std::string::npos) << error.substr(0, 400);
  // A long text in a wrong place is shown cut short.
  Write("Scenes/Long.json", "{\"objects\": [{\"name\": \"A\", \"layer\": \"" + std::string(1000000, 'x') + "\"}]}");
  // The million-character layer name is itself the wrong value, so the message stays under 300
  // characters only if the quoted value is cut.
  EXPECT_FALSE(PrepareSceneFile("Scenes/Long.json", error));
  EXPECT_LT(error.size(), 300u) << error.substr(0, 400);
}

}  // namespace
