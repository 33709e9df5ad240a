// The draw list built without GL: what a camera culls, the order things draw in,
// what leaves the list when disabled, and what each view carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/render/render.h"

using namespace engine;

namespace {

// Builds small scenes in one engine and reads the DrawList that the renderer makes of them. SetUp
// fixes the screen size and adds a camera at the origin, Box and MakeCamera add to the scene, and
// Build turns its present state into a list. A view owns a range of the list's items, and an
// item's first and count mark its part of shared arrays such as instances and quads. Changes to
// the scene after a Build show up in the next one.
class DrawListTest : public testing::Test {
 protected:
  void SetUp() override {
    engine.SetScreenSize(540, 960);
    camera = MakeCamera("Main Camera", vec3(0.0f));
  }

  // Looks along +z from `position`.
  Camera* MakeCamera(const char* name, vec3 position) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetPosition(position);
    auto* cam = go->AddComponent<Camera>();
    cam->fieldOfView = 60;
    cam->nearClipPlane = 0.3f;
    cam->farClipPlane = 100;
    return cam;
  }
  // With no material given, the box gets a new one under its own name. With no mesh given, it gets
  // a unit box of its own, which is what lets ItemsOf find a single object by its mesh pointer.
  MeshRenderer* Box(const char* name, vec3 position, MaterialRef material = nullptr, MeshRef mesh = nullptr) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetPosition(position);
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = mesh ? std::move(mesh) : Mesh::Box(vec3(1.0f));
    r->materials = {material ? std::move(material) : std::make_shared<Material>(name)};
    return r;
  }
  // Asks for the list directly, since a frame run without GL does not build one.
  const DrawList& Build() { return engine.System<Renderer>().BuildDrawList(); }
  // The items drawing `mesh`, over every view.
  static std::vector<DrawItem> ItemsOf(const DrawList& list, const MeshRef& mesh) {
    std::vector<DrawItem> found;
    for (const DrawItem& item : list.items)
      if (item.mesh == mesh.get()) found.push_back(item);
    return found;
  }

  Engine engine;
  // Points to a component of an object made by engine, so it must not be used after that object is
  // destroyed.
  Camera* camera = nullptr;
};

TEST_F(DrawListTest, OnlyWhatTheCameraCanSeeIsListed) {
  // "across the left edge" is the borderline case: a box one unit wide centred at -3.6 reaches to
  // -3.1, just inside the view's 3.25, so an object that is partly visible has to be listed.
  struct Case {
    const char* name;
    vec3 position;
    int layer;
    bool listed;
  };
  // At 10 ahead the view is about 3.25 wide to either side (60 degrees tall, 540 x 960).
  const Case cases[] = {
      {"ahead", {0, 0, 10}, 0, true},
      {"behind the camera", {0, 0, -10}, 0, false},
      {"far to the left", {-50, 0, 10}, 0, false},
      {"above the view", {0, 40, 10}, 0, false},
      {"beyond the far plane", {0, 0, 150}, 0, false},
      {"across the left edge", {-3.6f, 0, 10}, 0, true},
      {"on a layer the camera leaves out", {0, 1, 10}, 5, false},
  };
  // Clears layer 5 and keeps the other bits of the mask. The box on that layer stands well inside
  // the view, so the mask is the one reason for it to be missing.
  camera->cullingMask.value &= ~LayerMask::Of(5).value;
  std::vector<MeshRenderer*> renderers;
  for (const Case& c : cases) {
    // Filled in the order of cases, because the check below pairs the two arrays by index.
    renderers.push_back(Box(c.name, c.position));
    renderers.back()->gameObject().SetLayer(c.layer);
  }
  // Nearer than the near plane, though in front of the camera.
  MeshRenderer* tooNear = Box("inside the near plane", vec3(0, 0, 0.1f), nullptr, Mesh::Box(vec3(0.1f)));

  const DrawList& list = Build();
  ASSERT_EQ(list.views.size(), 1u);
  int listed = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(ItemsOf(list, renderers[i]->mesh).size(), cases[i].listed ? 1u : 0u);
    // Adds 1 for true and 0 for false, giving the total that the list's own count is compared
    // with.
    listed += cases[i].listed;
  }
  // This box spans z from 0.05 to 0.15, wholly short of the near plane at 0.3.
  EXPECT_TRUE(ItemsOf(list, tooNear->mesh).empty());
  // Two of the cases are listed. The total also shows that nothing beyond them was counted, the
  // box inside the near plane included.
  EXPECT_EQ(list.counts.objectsDrawn, listed);
}

TEST_F(DrawListTest, OpaquesGroupByMaterialAndMeshIntoRunsOfInstances) {
  auto red = std::make_shared<Material>("Red", Color(1, 0, 0));
  auto blue = std::make_shared<Material>("Blue", Color(0, 0, 1));
  const MeshRef cube = Mesh::Box(), ball = Mesh::Sphere();
  // Interleaved, so only sorting can bring the runs together.
  const struct {
    MaterialRef material;
    MeshRef mesh;
    float x;
  } placed[] = {{red, cube, -2}, {blue, cube, -1}, {red, ball, 0}, {red, cube, 1}, {blue, cube, 2}, {red, cube, 3}};
  // The objects share their meshes and materials by pointer, which is what makes them candidates
  // for one run.
  for (const auto& p : placed) Box("Prop", vec3(p.x, 0, 12), p.material, p.mesh);

  const DrawList& list = Build();
  const auto items = list.ItemsOf(list.views.front());
  // Six objects become three items: three red cubes, two blue cubes and one red ball.
  ASSERT_EQ(items.size(), 3u);  // red cubes, red ball, blue cubes
  // Strictly less, so two items with the same key would fail as well as two in the wrong order.
  for (std::size_t i = 0; i + 1 < items.size(); ++i) EXPECT_LT(items[i].sortKey, items[i + 1].sortKey);
  int materialChanges = 0;
  // Compares neighbours by pointer. Two materials need at least one change; an order of red, blue,
  // red would give 2.
  for (std::size_t i = 1; i < items.size(); ++i) materialChanges += items[i].material != items[i - 1].material;
  EXPECT_EQ(materialChanges, 1);  // each material's runs side by side

  // Each run's instances are the world matrices of exactly its objects.
  for (const DrawItem& item : items) {
    ASSERT_EQ(item.pass, DrawPass::Opaque);
    // For the red cubes expected is -2, 1, 3. The x values in placed rise within each group, so
    // expected is already sorted and seen is the one that needs sorting: the order of instances
    // inside a run is left open.
    std::vector<float> expected, seen;
    for (const auto& p : placed)
      if (p.material.get() == item.material && p.mesh.get() == item.mesh) expected.push_back(p.x);
    // world[3] is the translation column of the matrix, so its x is the object's position.
    for (std::uint32_t k = item.first; k < item.first + item.count; ++k) seen.push_back(list.instances[k].world[3].x);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected) << item.material->name;
  }
}

TEST_F(DrawListTest, SeeThroughThingsDrawFarToNearAfterOpaquesAndShadows) {
  auto glass = [](const char* name) {
    return std::make_shared<Material>(name, Color(1, 1, 1, 0.5f), RenderMode::Transparent);
  };
  // Made in an order that is neither near-to-far nor far-to-near.
  MeshRenderer* near = Box("near glass", vec3(0, 0, 5), glass("Near"));
  MeshRenderer* far = Box("far glass", vec3(0, 0, 20), glass("Far"));
  MeshRenderer* middle = Box("middle glass", vec3(0, 0, 12), glass("Middle"));
  MeshRenderer* solid = Box("solid", vec3(2, 0, 10));
  solid->castsBlobShadow = true;

  GameObject* sparks = engine.CreateObject("Sparks");
  sparks->transform().SetPosition(vec3(0, 0, 15));
  auto* ps = sparks->AddComponent<ParticleSystem>();
  // No steady emission and no start speed: the 40 particles come from Emit alone and stay where
  // the sphere of radius 2 placed them, at differing depths.
  ps->emissionRate = 0;
  ps->shape = ParticleShape::Sphere;
  ps->shapeRadius = 2;
  ps->startSpeed = 0;
  ps->Emit(40);

  GameObject* title = engine.CreateObject("Title");
  title->transform().SetPosition(vec3(0, 1, 8));
  title->AddComponent<TextLabel3D>()->text = "HI";

  const DrawList& list = Build();
  const auto items = list.ItemsOf(list.views.front());
  std::vector<DrawPass> passes;
  for (const DrawItem& item : items) passes.push_back(item.pass);
  // After the solid box and its shadow, the blended things follow by their z: glass at 20, sparks
  // at 15, glass at 12, label at 8, glass at 5. Particles and text therefore go in between the
  // panes and are not drawn as groups of their own.
  const std::vector<DrawPass> expected = {DrawPass::Opaque,    DrawPass::BlobShadow,  DrawPass::Transparent,
                                          DrawPass::Particles, DrawPass::Transparent, DrawPass::Text3D,
                                          DrawPass::Transparent};
  // Stops the test on a mismatch, since the lines below index as far as items[6].
  ASSERT_EQ(passes, expected);
  EXPECT_EQ(items[2].mesh, far->mesh.get());
  EXPECT_EQ(items[4].mesh, middle->mesh.get());
  EXPECT_EQ(items[6].mesh, near->mesh.get());
  for (std::size_t i = 0; i + 1 < items.size(); ++i) EXPECT_LT(items[i].sortKey, items[i + 1].sortKey) << i;
  for (std::size_t i = 3; i + 1 < items.size(); ++i) EXPECT_GE(items[i - 1].distance, items[i].distance) << i;

  EXPECT_EQ(items[1].count, 1u);  // the solid box's shadow
  EXPECT_EQ(list.counts.blobShadows, 1);
  // Within the blended system, far particles first.
  const DrawItem& particles = items[3];
  ASSERT_EQ(particles.count, 40u);
  // The camera sits at the origin looking along +z, so a quad's z serves as its depth and may not
  // rise from one quad to the next. The loop starts at the second quad because it looks back at
  // the one before.
  for (std::uint32_t k = particles.first + 1; k < particles.first + particles.count; ++k)
    EXPECT_GE(list.quads[k - 1].centerSize.z, list.quads[k].centerSize.z);
  EXPECT_GT(items[5].count, 0u);  // the label's glyph vertices
  // The list carries a font here because a label is in it.
  EXPECT_NE(list.font, nullptr);
}

TEST_F(DrawListTest, DisabledComponentsAndInactiveObjectsAreLeftOut) {
  MeshRenderer* shown = Box("shown", vec3(-1, 0, 10));
  MeshRenderer* disabled = Box("disabled", vec3(0, 0, 10));
  MeshRenderer* inactive = Box("inactive", vec3(1, 0, 10));
  auto* label = engine.CreateObject("Label")->AddComponent<TextLabel3D>();
  label->transform().SetPosition(vec3(0, 0, 10));
  label->text = "OFF";
  auto* ps = engine.CreateObject("Sparks")->AddComponent<ParticleSystem>();
  ps->transform().SetPosition(vec3(0, 0, 10));
  // Emits at once, so there are particles to draw if the inactive object were not skipped.
  ps->Emit(5);
  GameObject* offCamera = engine.CreateObject("Off Camera");
  offCamera->AddComponent<Camera>();

  // Covers both switches: SetEnabled turns off one component, while SetActive turns off the whole
  // object with the renderer, particles or camera on it.
  disabled->SetEnabled(false);
  inactive->gameObject().SetActive(false);
  label->SetEnabled(false);
  ps->gameObject().SetActive(false);
  offCamera->SetActive(false);
  const DrawList& list = Build();
  // A camera on an inactive object gives no view.
  ASSERT_EQ(list.views.size(), 1u);
  EXPECT_EQ(ItemsOf(list, shown->mesh).size(), 1u);
  EXPECT_TRUE(ItemsOf(list, disabled->mesh).empty());
  EXPECT_TRUE(ItemsOf(list, inactive->mesh).empty());
  // The box named "shown" is the whole list, so neither the text nor the particles left an item
  // behind.
  EXPECT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.counts.objectsDrawn, 1);

  disabled->SetEnabled(true);
  inactive->gameObject().SetActive(true);
  label->SetEnabled(true);
  ps->gameObject().SetActive(true);
  ps->Emit(5);  // deactivating cleared it
  offCamera->SetActive(true);
  const DrawList& again = Build();
  EXPECT_EQ(again.views.size(), 2u);
  EXPECT_EQ(ItemsOf(again, disabled->mesh).size(), 2u);  // once for each camera
  EXPECT_EQ(ItemsOf(again, inactive->mesh).size(), 2u);
  // Looks at the first view alone. The second camera has items of its own, so counting over the
  // whole list could find the label and the sparks twice.
  const auto first = again.ItemsOf(again.views.front());
  EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const DrawItem& i) { return i.pass == DrawPass::Text3D; }), 1);
  EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const DrawItem& i) { return i.pass == DrawPass::Particles; }),
            1);
}

TEST_F(DrawListTest, ViewsComeInCameraDepthOrderWithTheirClearFogAndLight) {
  Renderer& renderer = engine.System<Renderer>();
  Box("box", vec3(0, 0, 10));
  // The sky camera is made later but has the lower depth, -1 against 1, so its view has to come
  // first.
  camera->depth = 1;
  camera->clearFlags = ClearFlags::SolidColor;
  camera->backgroundColor = Color(1, 0, 0);
  camera->fog = false;
  Camera* sky = MakeCamera("Sky Camera", vec3(0, 2, 0));
  sky->depth = -1;
  sky->fogAmount = 3;  // more than all of it is all of it
  sky->fogStart = 5;
  sky->fogEnd = 50;
  renderer.AddOverlay([](Draw2D& d) { d.FillRect({10, 10, 20, 20}, Color()); });

  // A run without GL builds no list unless asked.
  engine.Frame(1.0 / 60);
  // The frame above has run, yet the list and its counts are still empty until Build is called.
  EXPECT_TRUE(renderer.drawList().views.empty());
  EXPECT_EQ(renderer.stats().objectsDrawn, 0);

  const DrawList& list = Build();
  ASSERT_EQ(list.views.size(), 2u);
  const DrawView& first = list.views[0];
  const DrawView& second = list.views[1];
  EXPECT_EQ(first.camera, sky);
  // The sky camera keeps its default clear flags, while the fixture's camera was given a solid
  // colour.
  EXPECT_EQ(first.clearFlags, ClearFlags::Sky);
  EXPECT_FLOAT_EQ(first.fogAmount, 1.0f);
  EXPECT_FLOAT_EQ(first.fogStart, 5.0f);
  EXPECT_FLOAT_EQ(first.position.y, 2.0f);
  EXPECT_EQ(second.camera, camera);
  EXPECT_EQ(second.clearFlags, ClearFlags::SolidColor);
  EXPECT_FLOAT_EQ(second.backgroundColor.g, 0.0f);
  // Turning fog off reaches the view as an amount of 0, with no separate flag checked here.
  EXPECT_FLOAT_EQ(second.fogAmount, 0.0f);
  EXPECT_EQ(first.viewProjection, sky->projectionMatrix() * sky->worldToCameraMatrix());
  // Both see the box, each in its own range of the list.
  EXPECT_EQ(first.itemCount, 1u);
  // The ranges lie end to end: the second view starts at the item after the first view's last.
  EXPECT_EQ(second.firstItem, first.firstItem + first.itemCount);
  // Objects are counted once per view, so one box seen by two cameras makes 2.
  EXPECT_EQ(list.counts.objectsDrawn, 2);

  // The UI over every view, in screen pixels.
  EXPECT_EQ(list.overlay.size(), vec2(540, 960));
  // One filled rectangle is two triangles of three vertices. Two views exist, but the overlay is
  // drawn once.
  EXPECT_EQ(list.overlay.vertices().size(), 6u);

  // No light: the default from above. A light: its own direction, colour and ambient.
  EXPECT_GT(list.KeyLight().toLight.y, 0.5f);
  GameObject* sun = engine.CreateObject("Sun");
  sun->transform().SetEulerAngles(vec3(90, 0, 0));  // shining straight down
  auto* light = sun->AddComponent<Light>();
  light->color = Color(1, 0.5f, 0);
  light->intensity = 2;
  // Builds again because the light was added after the last list, and copies the light out of the
  // new one.
  const DrawLight key = Build().KeyLight();
  // toLight points from the scene to the light, against the way it shines, so a light shining
  // straight down gives +y.
  EXPECT_NEAR(key.toLight.y, 1.0f, 1e-5f);
  // The colour is already multiplied by the intensity: 1 * 2 = 2 for red and 0.5 * 2 = 1 for
  // green.
  EXPECT_NEAR(key.color.x, 2.0f, 1e-5f);
  EXPECT_NEAR(key.color.y, 1.0f, 1e-5f);
}

}  // namespace
