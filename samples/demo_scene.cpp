// The demo scene: one of everything the renderer draws, built in code.
#include <cmath>

#include "samples/samples.h"

namespace samples {
using namespace engine;

namespace {

// Waves a hanging grid like a banner in the wind, rebuilding its vertices each frame.
class BannerWave final : public Component {
 public:
  // The same mesh the renderer draws. Update replaces its positions but not its triangles, so the
  // grid has to match the one it was built with.
  MeshRef mesh;
  // These repeat the arguments given to PlaneGrid in BuildDemoScene; a change there has to be made
  // here too.
  glm::ivec2 cells{16, 24};
  vec2 size{2.0f, 3.0f};

  void Update() override {
    if (!mesh) return;
    const float t = Time::time();
    // A grid has one more vertex than cells each way: 16 by 24 cells need 17 * 25 = 425. From the
    // second frame on the size is unchanged and the storage is reused.
    points_.resize(static_cast<std::size_t>((cells.x + 1) * (cells.y + 1)));
    std::size_t i = 0;
    // Runs row by row from the top and left to right, an order that has to agree with the mesh's
    // triangles.
    for (int row = 0; row <= cells.y; ++row) {
      const float hang = float(row) / cells.y;  // 0 at the top edge, which stays put
      for (int col = 0; col <= cells.x; ++col, ++i) {
        const float across = float(col) / cells.x;
        // The swing grows from 0 at the top to at most 0.25 at the bottom. At t = 0, the middle of
        // the lower edge gives 0.25 * sin(4.5), about -0.24. Subtracting the time moves the crests
        // towards larger x.
        const float z = 0.25f * hang * std::sin(6.0f * across - 2.5f * t + 1.5f * hang);
        // Puts the origin at the middle of the top edge: x runs from -1 to 1 and y from 0 down to
        // -3, so the object's position is where the banner hangs.
        points_[i] = vec3((across - 0.5f) * size.x, -hang * size.y, z);
      }
    }
    mesh->SetVertices(points_);
    // Has to follow the new positions, or the light would fall on the cloth as it was shaped
    // before.
    mesh->RecalculateNormals();
  }

 private:
  std::vector<vec3> points_;
};

// Each call makes a new material, so a later change such as the banner's doubleSided touches no
// other object.
MaterialRef Lit(const char* name, Color c) { return std::make_shared<Material>(name, c); }

MeshRenderer* AddMesh(Engine& e, const char* name, MeshRef mesh, MaterialRef material, vec3 position,
                      vec3 euler = vec3(0.0f), Transform* parent = nullptr) {
  GameObject* go = e.CreateObject(name, parent);
  go->transform().SetLocalPosition(position);
  go->transform().SetLocalEulerAngles(euler);
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->materials = {std::move(material)};
  return r;
}

}  // namespace

DemoScene BuildDemoScene(Engine& e, const DemoSceneOptions& options) {
  Engine::ConstructionScope scope(e);  // lifecycle calls run once every field is set
  DemoScene scene;

  GameObject* camObject = e.CreateObject("Main Camera");
  camObject->SetTag("MainCamera");
  camObject->transform().SetPosition(vec3(0, 3.4f, -6.5f));
  // Aimed after it is placed, because the direction depends on where the camera stands.
  camObject->transform().LookAt(vec3(0, 1.2f, 3.0f));
  auto* cam = camObject->AddComponent<Camera>();
  cam->fieldOfView = 55;
  scene.camera = cam;

  GameObject* sun = e.CreateObject("Sun");
  sun->transform().SetEulerAngles(vec3(50, -35, 0));
  sun->AddComponent<Light>();

  // The ground and a track along +z.
  AddMesh(e, "Ground", Mesh::PlaneGrid(vec2(400, 400), glm::ivec2(1)),
          Lit("Grass", Color::FromBytes(150, 214, 126)), vec3(0, 0, 150));
  // Half the 0.1 thickness lifts the centre to 0.05, so the track lies on the ground with its top
  // at 0.1. Its 160 units centred on z = 60 run from -20 to 140.
  AddMesh(e, "Track", Mesh::Box(vec3(3.2f, 0.1f, 160)), Lit("Track", Color::FromBytes(250, 214, 196)),
          vec3(0, 0.05f, 60));

  // Half of 1.2 below y = 0.7 is 0.1, which rests the box on the track's top.
  MeshRenderer* box = AddMesh(e, "Box", Mesh::Box(vec3(1.2f)), Lit("Box", Color::FromBytes(238, 92, 60)),
                              vec3(-1.1f, 0.7f, 1.5f), vec3(0, 30, 0));
  box->castsBlobShadow = true;
  scene.box = &box->gameObject();

  MeshRenderer* sphere = AddMesh(e, "Sphere", Mesh::Sphere(0.6f), Lit("Sphere", Color::FromBytes(72, 146, 236)),
                                 vec3(1.3f, 1.1f, 2.5f));
  sphere->castsBlobShadow = true;
  scene.sphere = &sphere->gameObject();

  // A banner hanging from a bar: the dynamic mesh path.
  auto cloth = Mesh::PlaneGrid(vec2(2, 3), glm::ivec2(16, 24));
  cloth->name = "Banner";
  cloth->MarkDynamic();
  auto clothLook = Lit("Banner", Color::FromBytes(236, 120, 190));
  clothLook->doubleSided = true;
  MeshRenderer* banner = AddMesh(e, "Banner", cloth, clothLook, vec3(0.2f, 3.4f, 6.0f));
  auto* wave = banner->gameObject().AddComponent<BannerWave>();
  // The wave and the renderer share this one mesh, so the vertices written each frame are those
  // that get drawn.
  wave->mesh = cloth;
  // Turned 90 degrees about z so the cylinder lies along x. At 2.4 long it reaches 0.2 past each
  // side of the banner, and its underside at 3.39 just covers the top edge at 3.4.
  AddMesh(e, "Bar", Mesh::Cylinder(0.06f, 2.4f), Lit("Bar", Color::FromBytes(120, 90, 70)), vec3(0.2f, 3.45f, 6.0f),
          vec3(0, 0, 90));
  scene.cloth = &banner->gameObject();

  AddMesh(e, "Ring", Mesh::Torus(0.45f, 0.12f), Lit("Ring", Color::FromBytes(255, 200, 60)), vec3(-1.6f, 0.6f, 4.5f),
          vec3(70, 0, 0))
      ->castsBlobShadow = true;
  AddMesh(e, "Cone", Mesh::Cone(0.45f, 1.1f), Lit("Cone", Color::FromBytes(130, 90, 220)), vec3(1.8f, 0.1f, 5.0f));
  AddMesh(e, "Capsule", Mesh::Capsule(0.35f, 1.4f), Lit("Capsule", Color::FromBytes(90, 200, 190)),
          vec3(-2.4f, 0.8f, 7.0f))
      ->castsBlobShadow = true;

  // Sparks bursting upwards (+z of the emitter turned to +y) and falling back.
  GameObject* sparks = e.CreateObject("Sparks");
  sparks->transform().SetPosition(vec3(0.3f, 0.3f, 3.2f));
  sparks->transform().SetEulerAngles(vec3(-90, 0, 0));
  auto* burst = sparks->AddComponent<ParticleSystem>();
  burst->duration = 1.5f;
  // No steady stream: the 80 sparks come in one burst at time 0. The longest life, 1.4 s, ends
  // within the 1.5 s duration.
  burst->emissionRate = 0;
  burst->bursts = {{0.0f, 80}};
  burst->startLifetime = FloatRange(0.9f, 1.4f);
  burst->startSpeed = FloatRange(2.5f, 4.5f);
  burst->startSize = FloatRange(0.12f, 0.22f);
  burst->startColor = Color::FromBytes(255, 236, 120);
  burst->colorOverLifetimeEnd = Color(1, 0.5f, 0.3f, 0);
  burst->gravityModifier = 0.6f;
  burst->shapeAngle = 30;
  burst->shapeRadius = 0.1f;
  scene.burst = burst;

  GameObject* title = e.CreateObject("Title");
  title->transform().SetPosition(vec3(0, 4.6f, 6.0f));
  auto* label = title->AddComponent<TextLabel3D>();
  label->text = "HEMLINE";
  label->size = 1.1f;
  label->color = Color::FromBytes(255, 214, 64);
  scene.label = label;

  if (options.extraMeshes > 0) {
    const MaterialRef palette[] = {Lit("P0", Color::FromBytes(238, 92, 60)), Lit("P1", Color::FromBytes(72, 146, 236)),
                                   Lit("P2", Color::FromBytes(255, 200, 60)), Lit("P3", Color::FromBytes(130, 90, 220)),
                                   Lit("P4", Color::FromBytes(90, 200, 190)), Lit("P5", Color::FromBytes(236, 120, 190))};
    // The props share these two meshes and six materials, so a larger crowd adds objects to draw
    // but no new resources.
    const MeshRef shapes[] = {Mesh::Box(vec3(0.5f)), Mesh::Sphere(0.3f, 16, 10)};
    GameObject* crowd = e.CreateObject("Crowd");
    const int perRow = 20;
    for (int i = 0; i < options.extraMeshes; ++i) {
      const int row = i / perRow, col = i % perRow;
      // Twenty columns run from x = -9.5 to 9.5, with rows 1.2 apart going away from the camera.
      // Prop 45 is in row 2, column 5, at x = -4.5 and z = 10.4.
      const vec3 at(-9.5f + col * 1.0f, 0.3f, 8.0f + row * 1.2f);
      // Shapes alternate while the colour changes every second prop, so each colour goes to a box
      // and then a sphere, and the pattern repeats after 12. The 37 degree step varies the turn
      // without random numbers, so each run builds the same crowd.
      AddMesh(e, "Prop", shapes[i % 2], palette[(i / 2) % 6], at, vec3(0, float(i * 37 % 360), 0),
              &crowd->transform());
    }
  }
  if (options.extraParticles > 0) {
    GameObject* fountainObject = e.CreateObject("Fountain");
    fountainObject->transform().SetPosition(vec3(0, 0.2f, 10.0f));
    fountainObject->transform().SetEulerAngles(vec3(-90, 0, 0));
    auto* fountain = fountainObject->AddComponent<ParticleSystem>();
    fountain->maxParticles = options.extraParticles;
    fountain->startLifetime = 2.0f;
    // Rate times lifetime is the number alive: 1000 particles give 500 a second, and over 2 s that
    // fills maxParticles exactly. The divisor is startLifetime, so change them together.
    fountain->emissionRate = float(options.extraParticles) / 2.0f;
    fountain->startSpeed = FloatRange(3, 6);
    fountain->startSize = FloatRange(0.08f, 0.16f);
    fountain->startColor = Color::FromBytes(140, 220, 255);
    fountain->gravityModifier = 0.5f;
    fountain->colorOverLifetimeEnd = Color(1, 1, 1, 0);
  }
  return scene;
}

}  // namespace samples
