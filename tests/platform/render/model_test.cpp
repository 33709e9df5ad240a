// Models from .glb files: what a valid file holds, the mirror into our coordinates,
// placing a model from scene data (overrides, references, template fields), and a table
// of broken files that must each give an error naming the file and the fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/data/data.h"
#include "platform/render/render.h"
#include "tests/support/glb_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Points at an object and can make copies of a template: what scene data wires into a model.
class Pointer : public Component {
  // Scene data names this type "ModelTestPointer", not by its C++ name, and the three fields
  // listed here are the ones its "fields" object may set. A member left out of this list could not
  // be filled from a scene.
  REFLECT_TYPE_AS(Pointer, "ModelTestPointer") {
    b.Field(REFLECT(target));
    b.Field(REFLECT(spawn));
    b.Field(REFLECT(label));
  }

 public:
  // Filled from a path such as "Girl/Marker", given as plain text or as {"path": ...}. It stays
  // empty when the path leads into a model whose file could not be read.
  Ref<Transform> target;
  // Filled from {"model": ...}. It is a template and not an object in the scene: nothing appears
  // until it is passed to Instantiate.
  TemplateRef spawn;
  std::string label;
};

// Compares the distance between the two points, not each coordinate, so rounding left by rotations
// passes while a flipped sign does not.
bool Near(const vec3& a, const vec3& b, float tolerance = 1e-4f) { return glm::length(a - b) <= tolerance; }

// Gives each test a fresh engine and a temporary assets root. Model files go into a folder named
// after the test, and every path a test loads or writes into scene text starts with that folder.
class ModelTest : public ::testing::Test {
 protected:
  // The types must be registered before a test builds a scene, because scene text refers to
  // components by their registered names.
  void SetUp() override {
    RegisterRenderTypes();
    Types::Register<Pointer>();
    // Models are read once per file for the whole run, so each test writes into a folder of its own.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // For the first test below this is "ModelTest-HoldsTheNodesMaterialsBonesAndClipsOfTheFile".
    // Two tests can both write a Puppet.glb without one being given the model already read for the
    // other.
    folder = std::string(info->test_suite_name()) + "-" + info->name();
    // The process id keeps test processes that run at the same time out of each other's files,
    // which matters because TearDown deletes the whole root.
    root = fs::temp_directory_path() / ("hemline-model-" + std::to_string(::getpid()));
    fs::create_directories(root / folder);
    DataPaths::SetAssetsRoot(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes a .glb into this test's folder; returns its model path (no extension).
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The extension is added here for the file only. The returned path goes without it, which is
    // the form scene data uses.
    glb_fixture::WriteFile(root / folder / (name + ".glb"), bytes);
    return folder + "/" + name;
  }
  // Writes Puppet.glb as well as loading it, so a test must call this before it builds scene text
  // that names "@/Puppet". Null on failure with the reason already reported, hence the ASSERT_TRUE
  // at each call.
  std::shared_ptr<const Model> Puppet() {
    std::string error;
    auto model = Model::Load(Write("Puppet", glb_fixture::Puppet()), error);
    EXPECT_TRUE(model) << error;
    return model;
  }
  std::string Replace(std::string text, const std::string& what, const std::string& with) {
    // The search goes on after the inserted text, so a replacement that itself contains `what` is
    // not replaced again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
    return text;
  }

  Engine engine;
  fs::path root;
  std::string folder;
};

// Reads the loaded Model alone, with nothing built in the engine. The lists refer to each other by
// index (roots and joints into nodes, a node's part into parts), so the order of nodes checked
// first is what the later numbers rest on.
TEST_F(ModelTest, HoldsTheNodesMaterialsBonesAndClipsOfTheFile) {
  const auto model = Puppet();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->name(), "Puppet");
  std::vector<std::string> paths;
  for (const Model::Node& n : model->nodes) paths.push_back(n.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Rig", "Rig/Root", "Rig/Root/Tip", "Rig/Body", "Marker"}));
  // Indexes into nodes: 0 is "Rig" and 4 is "Marker", the two whose path has no parent in it.
  EXPECT_EQ(model->roots, (std::vector<int>{0, 4}));

  ASSERT_EQ(model->materials.size(), 3u);
  EXPECT_EQ(model->materials[0]->name, "Dress");
  // The file's linear factor (0.6, 0.02, 0.02) as the sRGB colour everything else is in.
  EXPECT_NEAR(model->materials[0]->color.r, 0.7976f, 1e-3f);
  // The sRGB curve gives 1.055 * 0.02^(1/2.4) - 0.055 = 0.1517 here, and the same formula turns
  // 0.6 into 0.798.
  EXPECT_NEAR(model->materials[0]->color.g, 0.1517f, 1e-3f);
  EXPECT_EQ(model->materials[0]->color.a, 1.0f);
  // Compares pointers: the lookup must hand back the very material in the list, since recolouring
  // it has to reach everything drawn with it.
  EXPECT_EQ(model->FindMaterial("Skin"), model->materials[1]);
  const auto& texture = model->materials[1]->mainTexture;
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->nearestFilter);
  EXPECT_TRUE(texture->repeat);
  // Stored bottom row first, as every Image: the PNG's top row (blue) is row 1.
  ASSERT_EQ(texture->width(), 2);
  EXPECT_GT(texture->image().Pixel(0, 1).b, 0.9f);
  EXPECT_GT(texture->image().Pixel(0, 0).r, 0.9f);

  const Model::Node& body = model->nodes[static_cast<std::size_t>(model->FindNode("Rig/Body"))];
  // The index is signed, so it is checked before it is used to reach into parts.
  ASSERT_GE(body.part, 0);
  const Model::Part& part = model->parts[static_cast<std::size_t>(body.part)];
  // Joints are node indexes, 1 for "Rig/Root" and 2 for "Rig/Root/Tip". Bone weights count within
  // this list instead: the weight index 1 checked below means the second joint, Tip, not node 1.
  EXPECT_EQ(part.joints, (std::vector<int>{1, 2}));
  ASSERT_EQ(part.mesh->subMeshCount(), 2);
  // One material for each submesh, in the same order: submesh 0 wears "Dress", submesh 1 "Skin".
  EXPECT_EQ(part.materials, (std::vector<MaterialRef>{model->materials[0], model->materials[1]}));
  ASSERT_EQ(part.mesh->bindPoses.size(), 2u);
  // Column 3 of a glm matrix is its translation. Tip rests at (0, 1, 0), and the bind pose takes
  // mesh space into the bone's space, so it moves by (0, -1, 0).
  EXPECT_TRUE(Near(vec3(part.mesh->bindPoses[1][3]), vec3(0, -1, 0)));
  ASSERT_EQ(part.mesh->boneWeights().size(), part.mesh->vertices().size());
  EXPECT_EQ(part.mesh->boneWeights().back().index[0], 1);  // the upper half rides the Tip

  std::vector<std::string> clips;
  // Name and length are joined so that one comparison covers order, names and lengths.
  // std::to_string writes six decimals, hence "Wave/2.000000".
  for (const Model::Animation& a : model->animations) clips.push_back(a.name + "/" + std::to_string(a.length));
  EXPECT_EQ(clips, (std::vector<std::string>{"Wave/2.000000", "Idle/0.500000"}));
  EXPECT_EQ(model->FindAnimation("Wave")->tracks.size(), 3u);

  std::string error;
  // Puppet() loaded this path without the extension and here it has one. Both spellings must reach
  // the same object, as comparing shared pointers compares addresses.
  EXPECT_EQ(Model::Load(folder + "/Puppet.glb", error), model);  // read once, shared
}

// glTF is right-handed with the asset's right on -X; ours is left-handed with +x right.
TEST_F(ModelTest, TheMirrorKeepsTheFrontOnZAndPutsTheAssetsLeftOnOurLeft) {
  const auto model = Puppet();
  ASSERT_TRUE(model);
  GameObject* puppet = model->Build(engine, nullptr);
  Transform* marker = puppet->transform().Find("Marker");
  ASSERT_TRUE(marker);
  // The marker sits on the asset's left (glTF +X), turned a quarter about +Y, which points
  // its long local z along glTF +X. Its corner at local glTF (0.1, 0.1, 0.2) is at glTF
  // (0.7, 1.1, -0.1), so ours is at (-0.7, 1.1, -0.1): still on the asset's left.
  const MeshRef mesh = marker->gameObject().GetComponent<MeshRenderer>()->mesh;
  const auto& v = mesh->vertices();
  // The vertices are mirrored when the file is read, so the glTF corner (0.1, 0.1, 0.2) is stored
  // with its x negated. It is looked up by position, which leaves the test free of the vertex
  // order.
  const auto corner = std::find_if(v.begin(), v.end(), [](const vec3& p) { return Near(p, vec3(-0.1f, 0.1f, 0.2f)); });
  ASSERT_NE(corner, v.end());
  // The mirror also reverses the turn about y. Local z 0.2 becomes x -0.2 and local x -0.1 becomes
  // z -0.1; adding the marker's position (-0.5, 1, 0) gives (-0.7, 1.1, -0.1).
  const vec3 world = marker->TransformPoint(*corner);
  EXPECT_TRUE(Near(world, vec3(-0.7f, 1.1f, -0.1f))) << world.x << " " << world.y << " " << world.z;
  EXPECT_TRUE(Near(marker->forward(), vec3(-1, 0, 0)));
  EXPECT_TRUE(Near(marker->position(), vec3(-0.5f, 1, 0)));

  // Every triangle still faces along its normals by our winding, and v counts from the bottom.
  for (const Model::Part& part : model->parts) {
    const Mesh& m = *part.mesh;
    for (int s = 0; s < m.subMeshCount(); ++s) {
      const auto& t = m.triangles(s);
      // An empty submesh would pass the loop below without a single check.
      ASSERT_FALSE(t.empty());
      for (std::size_t i = 0; i < t.size(); i += 3) {
        // Negating x alone turns this cross product against the mirrored normals. The dot product
        // is positive only if the order of each triangle's corners is reversed as well; without
        // that the models would show their insides.
        const vec3 face =
            glm::cross(m.vertices()[t[i + 1]] - m.vertices()[t[i]], m.vertices()[t[i + 2]] - m.vertices()[t[i]]);
        ASSERT_GT(glm::dot(face, m.normals()[t[i]]), 0.0f) << m.name << " triangle " << i / 3;
      }
    }
  }
  const Mesh& bodyMesh = *model->parts[0].mesh;
  for (std::size_t i = 0; i < bodyMesh.vertices().size(); ++i)
    if (bodyMesh.vertices()[i].y > 1.99f && bodyMesh.normals()[i].z > 0.5f) {
      // glTF counts v from the top, so v = 0 along the top edge becomes 1 - 0 = 1. The condition
      // above picks that edge on the front face, the vertices at height 2 whose normal points to
      // +z.
      EXPECT_FLOAT_EQ(bodyMesh.uvs()[i].y, 1.0f);
    }
}

// Two copies of one model are built to tell apart what each copy owns, its objects and bone links,
// from what they share, the materials.
TEST_F(ModelTest, BuildsObjectsNamedAfterNodesWithRenderersAndBoundBones) {
  const auto model = Puppet();
  ASSERT_TRUE(model);
  GameObject* a = model->Build(engine, nullptr);
  GameObject* b = model->Build(engine, nullptr);
  engine.Frame(0.02);
  EXPECT_EQ(a->name(), "Puppet");
  Transform* body = a->transform().Find("Rig/Body");
  ASSERT_TRUE(body);
  auto* skinned = body->gameObject().GetComponent<SkinnedMeshRenderer>();
  ASSERT_TRUE(skinned);
  ASSERT_EQ(skinned->bones.size(), 2u);
  // Bones follow the order of the part's joints and must be transforms of this same copy. Links
  // into the other copy would make one puppet bend with the other's skeleton.
  EXPECT_EQ(skinned->bones[0].get(), a->transform().Find("Rig/Root"));
  EXPECT_EQ(skinned->bones[1].get(), a->transform().Find("Rig/Root/Tip"));
  EXPECT_TRUE(a->transform().Find("Marker")->gameObject().GetComponent<MeshRenderer>());
  // Materials are the model's: recolouring "Dress" shows on every copy.
  auto* other = b->transform().Find("Rig/Body")->gameObject().GetComponent<SkinnedMeshRenderer>();
  EXPECT_EQ(skinned->materials[0], other->materials[0]);
  EXPECT_EQ(skinned->materials[0]->name, "Dress");

  // At the bind pose the skinned mesh is where the file put it; turning Tip bends the top.
  Mesh baked;
  skinned->BakeMesh(baked);
  EXPECT_NEAR(baked.bounds().max().y, 2.0f, 1e-4f);
  a->transform().Find("Rig/Root/Tip")->SetLocalRotation(glm::angleAxis(glm::radians(-90.0f), vec3(0, 0, 1)));
  skinned->BakeMesh(baked);
  // The upper half reaches 1 above Tip, which sits at y = 1, and is 0.2 wide to either side.
  // Turned by -90 degrees about z, a point (x, y) from the joint goes to (y, -x): the height
  // becomes x = 1.0 and the half width gives y = 1 + 0.2.
  EXPECT_NEAR(baked.bounds().max().y, 1.2f, 1e-4f);
  EXPECT_NEAR(baked.bounds().max().x, 1.0f, 1e-4f);  // towards our +x: the asset's right
}

// One scene holds an altered copy, an untouched copy and an outside object pointing into the
// first. Each change is checked on the first copy, and several again on the second, where they
// must not show.
TEST_F(ModelTest, SceneDataPlacesAModelWithOverridesAndReferencesIntoIt) {
  ASSERT_TRUE(Puppet());
  // Each "@" becomes this test's folder, so "@/Puppet" is the path under which Puppet() wrote the
  // file.
  const std::string text = Replace(R"({"objects": [
      {"model": "@/Puppet", "name": "Girl", "transform": {"position": [3, 0, 0]},
       "components": [{"type": "ModelTestPointer", "fields": {"label": "root", "target": "Girl/Rig/Root/Tip"}}],
       "overrides": [
         {"path": "Rig/Body", "component": "SkinnedMeshRenderer", "fields": {"castsBlobShadow": true}},
         {"path": "Rig/Root/Tip", "component": "ModelTestPointer",
          "fields": {"label": "tip", "target": "Girl/Marker"}},
         {"path": "Rig/Root/Tip", "layer": 12, "tag": "Blade"},
         {"path": "Marker", "active": false},
         {"path": "Rig/Root", "children": [{"name": "Crown", "transform": {"position": [0, 0.5, 0]}}]}],
       "children": [{"name": "Hat", "transform": {"position": [0, 2, 0]}}]},
      {"model": "@/Puppet"},
      {"name": "Watcher", "components": [{"type": "ModelTestPointer",
        "fields": {"target": {"path": "Girl/Rig/Root/Tip"}, "spawn": {"model": "@/Puppet"}}}]}]})",
                                   "@", folder);
  std::string error;
  const auto roots = BuildFromText(engine, text, "Scene.json", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(roots.size(), 3u);
  GameObject* girl = roots[0];
  EXPECT_EQ(girl->name(), "Girl");
  EXPECT_EQ(roots[1]->name(), "Puppet");  // the file's name when the entry gives none
  EXPECT_TRUE(Near(girl->transform().position(), vec3(3, 0, 0)));
  // The model's own roots, Rig and Marker, come first, and the entry's "children" are added after
  // them, which puts Hat at index 2.
  ASSERT_EQ(girl->transform().childCount(), 3);
  EXPECT_EQ(girl->transform().GetChild(2)->gameObject().name(), "Hat");

  Transform* tip = girl->transform().Find("Rig/Root/Tip");
  ASSERT_TRUE(tip);
  EXPECT_TRUE(girl->transform().Find("Rig/Body")->gameObject().GetComponent<SkinnedMeshRenderer>()->castsBlobShadow);
  EXPECT_FALSE(
      roots[1]->transform().Find("Rig/Body")->gameObject().GetComponent<SkinnedMeshRenderer>()->castsBlobShadow);
  auto* onTip = tip->gameObject().GetComponent<Pointer>();
  ASSERT_TRUE(onTip);  // added by the override: a model's objects carry only their renderers
  EXPECT_EQ(onTip->label, "tip");
  // Marker is switched off in this copy, yet both the reference and Find still reach it.
  EXPECT_EQ(onTip->target.get(), girl->transform().Find("Marker"));
  EXPECT_EQ(girl->GetComponent<Pointer>()->target.get(), tip);
  // A node's own settings change in this copy alone.
  EXPECT_EQ(tip->gameObject().layer(), 12);
  EXPECT_TRUE(tip->gameObject().CompareTag("Blade"));
  EXPECT_FALSE(girl->transform().Find("Marker")->gameObject().activeSelf());
  EXPECT_EQ(roots[1]->transform().Find("Rig/Root/Tip")->gameObject().layer(), 0);
  EXPECT_TRUE(roots[1]->transform().Find("Marker")->gameObject().activeSelf());
  // An object placed below a node moves with it; references find it by its path.
  Transform* crown = girl->transform().Find("Rig/Root/Crown");
  ASSERT_TRUE(crown);
  EXPECT_TRUE(Near(crown->localPosition(), vec3(0, 0.5, 0)));
  EXPECT_FALSE(roots[1]->transform().Find("Rig/Root/Crown"));

  auto* watcher = roots[2]->GetComponent<Pointer>();
  // The same node is reached from another entry through the {"path": ...} form, starting at the
  // name "Girl" that the entry gave the model.
  EXPECT_EQ(watcher->target.get(), tip);
  ASSERT_TRUE(watcher->spawn);
  // glm's quat takes w first, so (1, 0, 0, 0) is no rotation.
  GameObject* copy = engine.Instantiate(*watcher->spawn, vec3(0, 0, 5), quat(1, 0, 0, 0));
  EXPECT_EQ(copy->name(), "Puppet");
  EXPECT_TRUE(copy->transform().Find("Rig/Root/Tip"));
}

// One override entry may mix several settings, such as a tag, a layer and a transform, or a layer
// and a component. What it leaves out keeps the value it has in the untouched copy, "Plain".
TEST_F(ModelTest, OverridesGiveAModelsObjectsTagsLayersAndPoses) {
  ASSERT_TRUE(Puppet());
  std::string error;
  const auto roots = BuildFromText(engine, Replace(R"({"objects": [
      {"model": "@/Puppet", "name": "Girl", "overrides": [
         {"path": "Rig/Root/Tip", "tag": "HairBone", "layer": 13, "transform": {"scale": [1, 3, 1]}},
         {"path": "Rig/Root", "layer": 4, "component": "ModelTestPointer", "fields": {"label": "root"}}]},
      {"model": "@/Puppet", "name": "Plain"}]})", "@", folder), "Scene.json", error);
  ASSERT_EQ(error, "");
  const GameObject& tip = roots[0]->transform().Find("Rig/Root/Tip")->gameObject();
  EXPECT_EQ(tip.tag(), "HairBone");
  EXPECT_EQ(tip.layer(), 13);
  EXPECT_EQ(tip.transform().localScale(), vec3(1, 3, 1));
  // Only "scale" was given, so the position must still be the one from the file. The untouched
  // copy supplies the value to compare with.
  EXPECT_TRUE(Near(tip.transform().localPosition(),
                   roots[1]->transform().Find("Rig/Root/Tip")->localPosition()));  // the file's, where not given
  const GameObject& rigRoot = roots[0]->transform().Find("Rig/Root")->gameObject();
  EXPECT_EQ(rigRoot.layer(), 4);
  EXPECT_EQ(rigRoot.tag(), "Untagged");
  EXPECT_EQ(rigRoot.GetComponent<Pointer>()->label, "root");
  const GameObject& plainTip = roots[1]->transform().Find("Rig/Root/Tip")->gameObject();
  EXPECT_EQ(plainTip.tag(), "Untagged");
  EXPECT_EQ(plainTip.layer(), 0);
}

// Faults in the scene text itself fail the whole build, unlike a model file that cannot be read,
// which leaves an empty object and lets the scene start.
TEST_F(ModelTest, WrongPlacementsAreErrorsOfTheSceneFile) {
  ASSERT_TRUE(Puppet());
  struct Case {
    // JSON placed between the brackets of "objects". It may hold more than one object, as the last
    // case does with its comma.
    const char* entry;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"model": "@/Puppet", "overrides": [{"path": "Rig/Nope", "component": "MeshRenderer"}]})",
       "no object at 'Rig/Nope' in the model"},
      {R"({"model": "@/Puppet", "prefab": "Prefabs/SpinningBox"})", "expected a prefab or a model, not both"},
      {R"({"model": "@/Puppet", "overrides": [{"path": "Rig/Root", "layer": 40}]})",
       "expected a layer number 0..31 or a layer name"},
      {R"({"model": "@/Puppet", "overrides": [{"path": "Rig/Root", "tag": 3}]})", "expected a text"},
      {R"({"model": "@/Puppet", "overrides": [{"path": "Rig/Root", "transform": {"size": 2}}]})",
       "unknown key 'size'; expected position, rotation or scale"},
      {R"({"model": 3})", "expected a model path"},
      {R"({"model": "@/Puppet", "overrides": [{"path": "Marker"}]})", "the object's \"layer\", \"tag\", \"active\" or \"transform\", or \"children\""},
      {R"({"model": "@/Puppet", "overrides": [{"path": "Marker", "layer": 40}]})", "expected a layer number 0..31"},
      {R"({"model": "@/Puppet", "overrides": [{"path": "Marker", "children": {}}]})", "expected a list of objects"},
      {R"({"name": "A", "components": [{"type": "ModelTestPointer", "fields": {"target": "Puppet/Rig/Nope"}}]},
          {"model": "@/Puppet"})",
       "no object at 'Puppet/Rig/Nope'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string error;
    const auto roots = BuildFromText(engine, Replace(std::string(R"({"objects": [)") + c.entry + "]}", "@", folder),
                                     "Scene.json", error);
    // Nothing is handed back, not even the sound second object of the last case.
    EXPECT_TRUE(roots.empty());
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

// A broken model is the artist's file: an error naming it and what is wrong, and never a crash.
TEST_F(ModelTest, BrokenFilesGiveAnErrorNamingTheFileAndTheFault) {
  const std::vector<std::uint8_t> good = glb_fixture::Puppet();
  // The edit runs on the JSON before the file is put together, so the chunk lengths fit the edited
  // text and the loader gets as far as the fault meant for it.
  auto edited = [](std::function<void(std::string&)> edit) {
    glb_fixture::Options o;
    o.editJson = std::move(edit);
    return glb_fixture::Puppet(o);
  };
  auto replaced = [&](std::string what, std::string with) {
    return edited([=](std::string& json) {
      const std::size_t at = json.find(what);
      // If the fixture's JSON changes and the text is no longer there, the case fails here instead
      // of loading an undamaged file.
      ASSERT_NE(at, std::string::npos) << what;
      json.replace(at, what.size(), with);
    });
  };
  // Overwrites four bytes and leaves the rest as it was, which is how a length field comes to
  // disagree with the data. The word is copied in the machine's byte order, while .glb stores its
  // numbers little-endian.
  auto patched = [&](std::size_t at, std::uint32_t word) {
    std::vector<std::uint8_t> b = good;
    std::memcpy(&b[at], &word, 4);
    return b;
  };
  struct Case {
    // Also the file's name, so it must differ from case to case: a model path is read once in a
    // run.
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  glb_fixture::Options badIndex, badImage, noBin;
  badIndex.badIndex = true;
  badImage.badImage = true;
  noBin.binChunk = false;
  // The JSON chunk's length is stored little-endian at byte 12, and its lower three bytes suffice
  // up to 16,777,215. The JSON starts at byte 20, so the BIN chunk's length field lies at 20 plus
  // this number.
  const std::string jsonLength = std::to_string(good[12] | good[13] << 8 | good[14] << 16);
  // The numbers in the messages follow from the layout. A VEC3 of floats takes 12 bytes: 24 of
  // them fill the 288 bytes of view 0, and 2400 would need 28800. A chunk's data starts at byte
  // 20, after the 12-byte header and the chunk's own 8 bytes, so size - 20 bytes remain.
  const Case cases[] = {
      {"Empty", {}, "truncated: 0 bytes, shorter than the 12-byte header"},
      {"Cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 120),
       "truncated: the header says " + std::to_string(good.size()) + " bytes but the file has 120"},
      {"Magic", patched(0, 0x46546C68), "not a binary glTF: it does not start with 'glTF'"},
      {"Text", {'{', '"', 'a', 's', 's', 'e', 't', '"', ':', '{', '}', '}', ' ', ' ', ' ', ' '}, "a text .gltf?"},
      {"Version", patched(4, 1), "glTF version 1; only version 2 is read"},
      {"JsonLength", patched(12, 5000000),
       "truncated: the JSON chunk says 5000000 bytes but " + std::to_string(good.size() - 20) + " remain"},
      {"BinLength", patched(20 + std::stoul(jsonLength), 9000000), "truncated: the BIN chunk says 9000000 bytes"},
      {"Json", replaced(R"("nodes": [)", R"("nodes": [}])"), "not valid JSON"},
      {"AccessorPastView", replaced(R"("count": 24, "type": "VEC3")", R"("count": 2400, "type": "VEC3")"),
       "accessor 0 (POSITION of mesh 'Body' primitive 0) reads bytes 0..28800 of buffer view 0, which holds 288"},
      {"NoAccessor", replaced(R"("POSITION": 0)", R"("POSITION": 99)"),
       "POSITION of mesh 'Body' primitive 0 names accessor 99, but the file has"},
      {"ViewPastBuffer", replaced(R"("byteOffset": 0, "byteLength": 288)", R"("byteOffset": 0, "byteLength": 2880000)"),
       "buffer view 0 covers bytes 0..2880000 of buffer 0, which holds"},
      {"NoBinChunk", glb_fixture::Puppet(noBin),
       "buffer 0 has no data: a .glb keeps it in a BIN chunk, and this file has none"},
      {"OutsideBuffer", replaced(R"("buffers": [{)", R"("buffers": [{"uri": "Puppet.bin", )"),
       "'Puppet.bin' is outside the file"},
      {"IndexPastVertices", glb_fixture::Puppet(badIndex),
       "mesh 'Body' primitive 0: index 999 is past its 24 vertices"},
      {"Image", glb_fixture::Puppet(badImage), "image 'Checker': cannot decode the image"},
      {"Loop", replaced(R"("name": "Root", "children": [2])", R"("name": "Root", "children": [2, 0])"),
       "the scene lists node 'Rig', which is a child of node 'Root'"},
      {"TwoParents", replaced(R"("name": "Rig", "children": [1, 3])", R"("name": "Rig", "children": [1, 3, 2])"),
       "node 'Tip' has two parents"},
      {"NoSkin", replaced(R"("mesh": 0, "skin": 0)", R"("mesh": 0, "skin": 7)"), "node 'Body' names skin 7"},
      {"Interpolation", replaced(R"("interpolation": "STEP")", R"("interpolation": "BOUNCY")"),
       "animation 'Wave' channel 1: interpolation 'BOUNCY'; expected LINEAR, STEP or CUBICSPLINE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    std::string error;
    EXPECT_FALSE(Model::Load(path, error));
    // rfind from position 0 can match only at the very start, so this asks whether the message
    // begins with the file's name.
    EXPECT_EQ(error.rfind(path + ".glb: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(Model::Load(folder + "/Missing", error));
  EXPECT_EQ(error, folder + "/Missing.glb: no such file");
}

// Damage anywhere: every cut is an error, every changed byte an error or a model, never a crash.
TEST_F(ModelTest, DamageAnywhereInTheFileNeverCrashes) {
  const std::vector<std::uint8_t> good = glb_fixture::Puppet();
  int loaded = 0;
  // A step of 3 against 4-byte words lands on each of the four byte positions in turn: 0, 3, 6 and
  // 9 are bytes 0, 3, 2 and 1 of their words.
  for (std::size_t at = 0; at < good.size(); at += 3) {
    std::string error;
    // The lengths run from 0 to just below the full size, so the whole file is never among the
    // cuts that must fail.
    const std::span<const std::uint8_t> cut(good.data(), at);
    EXPECT_FALSE(Model::Parse(cut, "Cut.glb", error)) << at;
    EXPECT_EQ(error.rfind("Cut.glb: ", 0), 0u) << error;
    // Flips the lowest bit, the highest bit, then all eight. XOR with a non-zero value always
    // changes the byte, so no round parses the intact file.
    for (std::uint8_t change : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xff)}) {
      std::vector<std::uint8_t> bytes = good;
      bytes[at] ^= change;
      // Without this, a message left by the previous change would pass the prefix check below even
      // if this parse gave none.
      error.clear();
      if (Model::Parse(bytes, "Flipped.glb", error))
        ++loaded;
      else
        EXPECT_EQ(error.rfind("Flipped.glb: ", 0), 0u) << error;
    }
  }
  EXPECT_GT(loaded, 0);  // most of the buffer is vertex data: changed, still a model
}

TEST_F(ModelTest, ASceneWithABrokenModelStartsWithTheObjectPlacedEmpty) {
  // Ten bytes, two short of the header, so reading stops before anything else is looked at.
  Write("Broken", std::vector<std::uint8_t>(10, 7));
  // Must exist before the scene is built, as the fault is reported in the log and not through
  // `error`.
  LogCapture log;
  std::string error;
  const auto roots = BuildFromText(engine,
                                   Replace(R"({"objects": [
      {"model": "@/Broken", "overrides": [{"path": "Rig/Body", "component": "MeshRenderer"}],
       "components": [{"type": "ModelTestPointer", "fields": {"spawn": {"model": "@/Broken"}}}]},
      {"name": "Watcher", "components": [{"type": "ModelTestPointer", "fields": {"target": "Broken/Rig/Root"}}]}]})",
                                           "@", folder),
                                   "Scene.json", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->name(), "Broken");
  // The override for "Rig/Body" finds no such object and is passed over. With a readable model the
  // same gap is an error of the scene file.
  EXPECT_EQ(roots[0]->transform().childCount(), 0);
  ASSERT_TRUE(roots[0]->GetComponent<Pointer>());
  // The template stands in as an empty object of the model's name.
  ASSERT_TRUE(roots[0]->GetComponent<Pointer>()->spawn);
  EXPECT_EQ(engine.Instantiate(*roots[0]->GetComponent<Pointer>()->spawn)->name(), "Broken");
  // A reference into the model that could not be read stays empty and does not fail the build.
  EXPECT_FALSE(roots[1]->GetComponent<Pointer>()->target);
  EXPECT_TRUE(log.Contains("Scene.json: at /objects/0/model: " + folder +
                           "/Broken.glb: truncated: 10 bytes, shorter than the 12-byte header; the object is placed "
                           "without it"))
      << ::testing::PrintToString(log.Texts());
}

// The game's own model, once it is in assets/: the rig and the clips the game names, and its
// left side (Blender's ".L", glTF +X) on our left, -x, as it faces +z.
TEST(GirlModelTest, HasTheBonesAndClipsTheGameNamesWithItsLeftOnOurLeft) {
  RegisterRenderTypes();
  // This test has no fixture, so it registers the types and sets the root itself, here to the real
  // assets folder.
  DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
  std::string error;
  const auto girl = Model::Load("Models/Girl", error);
  ASSERT_TRUE(girl) << error;
  Engine engine;
  GameObject* placed = girl->Build(engine, nullptr);
  // Goes from a node's name to its path and from there to the transform in the placed copy. The
  // first node of that name is taken; null if there is none.
  auto bone = [&](const std::string& name) -> Transform* {
    for (const Model::Node& n : girl->nodes)
      if (n.name == name && !n.path.empty()) return placed->transform().Find(n.path);
    return nullptr;
  };
  std::vector<const Transform*> skinnedBones;
  // Collects the bones that the meshes are skinned to. A joint used by several parts is listed
  // more than once, which does no harm to a search.
  for (const Model::Part& part : girl->parts)
    for (int j : part.joints) skinnedBones.push_back(bone(girl->nodes[static_cast<std::size_t>(j)].name));
  for (const char* name : {"Hips", "Spine", "Chest", "Neck", "Head", "Crown"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(bone(name));
    // Being in the hierarchy is not enough: a bone that no part lists as a joint would move
    // without moving any skin.
    EXPECT_NE(std::find(skinnedBones.begin(), skinnedBones.end(), bone(name)), skinnedBones.end());
  }
  for (const char* limb : {"Shoulder", "UpperArm", "LowerArm", "Hand", "UpperLeg", "LowerLeg", "Foot"}) {
    SCOPED_TRACE(limb);
    Transform* left = bone(std::string(limb) + ".L");
    Transform* right = bone(std::string(limb) + ".R");
    // Both sides are checked before their positions are read, since bone() returns null for a
    // missing name.
    ASSERT_TRUE(left && right);
    EXPECT_LT(left->position().x, 0.0f);
    EXPECT_GT(right->position().x, 0.0f);
  }
  // Catches a model lying down or upside down, which the left and right checks along x would let
  // pass.
  EXPECT_GT(bone("Head")->position().y, bone("Hips")->position().y);
  for (const char* clip : {"Idle", "Run", "Hang", "Swing", "Fail", "FallBack", "Walk"}) {
    SCOPED_TRACE(clip);
    const Model::Animation* a = girl->FindAnimation(clip);
    ASSERT_TRUE(a);
    EXPECT_GT(a->length, 0.0f);
  }
  EXPECT_TRUE(girl->FindMaterial("Dress"));
}

}  // namespace
