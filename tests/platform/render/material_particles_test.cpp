// Shared materials copied in place, and particle systems simulated without a window.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/data/data.h"
#include "platform/render/render.h"
#include "tests/support/support.h"

using namespace engine;

namespace {

// Covers how renderers share or separate their materials, in code and from files, and how particle
// systems emit, age and stop as frames pass. The material tests change one Material and look at it
// through two renderers. The particle tests set the system's fields first, then step the engine by
// small fixed amounts with Advance and compare counts or motion with numbers worked out by hand.
MeshRenderer* AddRenderer(Engine& e, const char* name, MaterialRef m) {
  auto* r = e.CreateObject(name)->AddComponent<MeshRenderer>();
  r->mesh = Mesh::Box();
  r->materials = {std::move(m)};
  return r;
}

TEST(MaterialTest, CopyingPropertiesInPlaceChangesEveryHolder) {
  Engine e;
  auto shared = std::make_shared<Material>("Train", Color(1, 1, 1));
  MeshRenderer* a = AddRenderer(e, "A", shared);
  MeshRenderer* b = AddRenderer(e, "B", shared);
  // pink differs from shared in the properties checked below, so a property that was not copied
  // would show.
  Material pink("Pink", Color::FromBytes(236, 120, 190), RenderMode::Transparent);
  pink.lit = false;
  pink.doubleSided = true;
  pink.mainTexture = std::make_shared<Texture>(Image(2, 2, Color(1, 0, 0)));
  pink.textureScale = vec2(2, 3);

  shared->CopyPropertiesFromMaterial(pink);
  for (MeshRenderer* r : {a, b}) {
    const Material& m = *r->material();
    // Both renderers still hold the same object; its contents changed and no pointer was replaced.
    EXPECT_EQ(&m, shared.get());
    EXPECT_EQ(m.name, "Train");  // the name is the material's own
    EXPECT_TRUE(m.color == pink.color);
    EXPECT_EQ(m.renderMode, RenderMode::Transparent);
    EXPECT_FALSE(m.lit);
    EXPECT_TRUE(m.doubleSided);
    EXPECT_EQ(m.mainTexture, pink.mainTexture);
    EXPECT_EQ(m.textureScale, vec2(2, 3));
  }
  // The source stays separate.
  pink.color = Color(0, 1, 0);
  EXPECT_FALSE(a->material()->color == pink.color);
}

TEST(MaterialTest, AUniqueCopyStaysWithItsRenderer) {
  Engine e;
  auto shared = std::make_shared<Material>("Hair", Color(1, 1, 0));
  MeshRenderer* a = AddRenderer(e, "A", shared);
  MeshRenderer* b = AddRenderer(e, "B", shared);
  // Puts a copy in a's slot 0 and returns it. The colour set through own then shows on a, while b
  // keeps the shared material.
  MaterialRef own = a->MakeMaterialUnique(0);
  ASSERT_TRUE(own);
  own->color = Color(0, 0, 1);
  EXPECT_TRUE(b->material()->color == Color(1, 1, 0));
  EXPECT_TRUE(a->material()->color == Color(0, 0, 1));
  // a has one slot, so index 3 gives null, and the size checked at the end shows that no slots
  // were added.
  EXPECT_EQ(a->MakeMaterialUnique(3), nullptr);
  a->SetMaterial(shared);  // swapping back, as a see-through wall does
  EXPECT_EQ(a->material(), shared);
  EXPECT_EQ(a->materials.size(), 1u);
}

ParticleSystem* AddParticles(Engine& e, bool active = true) {
  GameObject* go = e.CreateObject("Sparks");
  // Set before the component is added, so that with active false the system never sits on an
  // active object until the test activates it.
  go->SetActive(active);
  return go->AddComponent<ParticleSystem>();
}

void Advance(Engine& e, double seconds, double dt = 0.01) { test_support::StepSeconds(e, seconds, dt); }

TEST(ParticleTest, ABurstLivesItsLifetimeAndThenTheSystemStops) {
  Engine e;
  ParticleSystem* ps = AddParticles(e);
  ps->looping = false;
  ps->duration = 1.0f;
  ps->emissionRate = 0;
  ps->bursts = {{0.0f, 30}};
  ps->startLifetime = 1.0f;
  // The burst is due at time 0, so the first frame already emits all 30.
  e.Frame(0.01);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 30);
  Advance(e, 0.5);
  EXPECT_EQ(ps->particleCount(), 30);
  // About 1.03 s have now passed, beyond both the lifetime and the duration of 1 s. With no
  // looping, an empty system past its duration counts as finished.
  Advance(e, 0.52);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  Advance(e, 1.0);  // a finished burst does not come back
  EXPECT_EQ(ps->particleCount(), 0);
  // Play starts the cycle again from time 0, so the burst fires once more.
  ps->Play();
  e.Frame(0.01);
  EXPECT_EQ(ps->particleCount(), 30);
}

struct CountCase {
  const char* what;
  bool looping;
  float duration, rate, lifetime;
  int burst, maxParticles;
  double seconds;
  int expected;
};

TEST(ParticleTest, CountsFromRatesBurstsCyclesAndTheCap) {
  // The expected counts, in order: 20 * 2 = 40; 20 * 1 = 20, since emission ends after 1 s while
  // the particles live for 10; bursts at 0, 0.5, 1.0 and 1.5 s make 4 * 10 = 40; 100 asked for but
  // held to 40; and 100 per second living 0.5 s settle at 50.
  const CountCase cases[] = {
      {"rate 20/s for 2 s", false, 2, 20, 10, 0, 1000, 2.0, 40},
      {"rate stops with a non-looping duration", false, 1, 20, 10, 0, 1000, 3.0, 20},
      {"a burst again each looping cycle", true, 0.5f, 0, 10, 10, 1000, 1.6, 40},
      {"the cap holds", false, 1, 0, 10, 100, 40, 0.5, 40},
      {"short lives keep a steady count", true, 5, 100, 0.5f, 0, 1000, 3.0, 50},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    ParticleSystem* ps = AddParticles(e);
    ps->looping = c.looping;
    ps->duration = c.duration;
    ps->emissionRate = c.rate;
    ps->startLifetime = c.lifetime;
    ps->maxParticles = c.maxParticles;
    if (c.burst) ps->bursts = {{0.0f, c.burst}};
    Advance(e, c.seconds);
    // A particle due close to the last step may fall on either side of it, hence the tolerance of
    // 1.
    EXPECT_NEAR(ps->particleCount(), c.expected, 1);
  }
}

TEST(ParticleTest, GameTimeDrivesTheSimulation) {
  Engine e;
  ParticleSystem* ps = AddParticles(e);
  ps->emissionRate = 0;
  ps->startSpeed = 0;
  ps->gravityModifier = 1;
  ps->startLifetime = 10;
  // With world space, a radius of 0 and no start speed, the particle begins exactly at y = 5, and
  // gravity is all that moves it.
  ps->simulationSpace = SimulationSpace::World;
  ps->gameObject().transform().SetPosition(vec3(0, 5, 0));
  ps->shapeRadius = 0;
  e.time().timeScale = 0;
  e.Frame(0.01);
  ps->Emit(1);
  Advance(e, 0.5);
  // Guards the index below, which needs a particle to exist.
  ASSERT_EQ(ps->particleCount(), 1);
  EXPECT_FLOAT_EQ(ps->particles()[0].age, 0.0f);  // frozen at time-scale 0
  e.time().timeScale = 1;
  Advance(e, 1.0);
  const auto& p = ps->particles()[0];
  EXPECT_NEAR(p.velocity.y, -9.81f, 1e-3f);
  // The exact curve gives 5 - 4.905 = 0.095 after 1 s. Steps of 0.01 s drift from it by about 9.81
  // * 0.01 / 2 = 0.049, which the tolerance of 0.06 lets through.
  EXPECT_NEAR(p.position.y, 5 - 0.5f * 9.81f, 0.06f);  // per-step integration, close to the curve
}

TEST(ParticleTest, PlayOnAwakeStartsOnActivationAndStopKeepsTheLiving) {
  Engine e;
  ParticleSystem* ps = AddParticles(e, false);
  ps->emissionRate = 100;
  ps->startLifetime = 1;
  // Time passes while the object is inactive, and none of it counts towards emission later: the
  // count after activation is 100 * 0.2 = 20.
  Advance(e, 0.2);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 0);
  ps->gameObject().SetActive(true);
  Advance(e, 0.2);
  EXPECT_TRUE(ps->isPlaying());
  const int alive = ps->particleCount();
  EXPECT_NEAR(alive, 20, 1);
  ps->Stop();
  EXPECT_FALSE(ps->isEmitting());
  Advance(e, 0.2);
  EXPECT_EQ(ps->particleCount(), alive);  // nobody new, nobody old enough to go
  // The oldest particles were about 0.4 s old before this step and the youngest about 0.2 s, so
  // one more second takes them all past their lifetime of 1 s. With emission stopped and nobody
  // alive, the system is no longer playing.
  Advance(e, 1.0);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  ps->Play();
  // Clear removes the particles but leaves the system playing, unlike Stop, which ends emission
  // and keeps the particles.
  ps->Clear();
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST(ParticleTest, OverLifetimeSizeAndColour) {
  Engine e;
  ParticleSystem* ps = AddParticles(e);
  ps->sizeOverLifetime = vec2(1, 0);
  ps->colorOverLifetimeEnd = Color(1, 1, 1, 0);
  ParticleSystem::Particle p;
  p.size = 2;
  p.lifetime = 2;
  // A quarter of the lifetime has gone, so a factor running from 1 to 0 stands at 0.75: the size
  // is 2 * 0.75 = 1.5 and the alpha 0.75.
  p.age = 0.5f;
  EXPECT_FLOAT_EQ(ps->SizeOf(p), 1.5f);
  EXPECT_FLOAT_EQ(ps->ColorOf(p).a, 0.75f);
}

}  // namespace

namespace {

TEST(MaterialDataTest, RenderersNamingOneMaterialFileShareIt) {
  const test_support::TempDir root;
  root.Write("Materials/Dress.json", R"({"color": "#ff0000", "renderMode": "Transparent"})");
  root.Write("Materials/Broken.json", R"({"colour": "#ff0000"})");
  // Has to come before the scene is built, because "Materials/Dress" is looked up under this root,
  // with .json added.
  engine::DataPaths::SetAssetsRoot(root.path());
  engine::Engine e;
  engine::RegisterRenderTypes();
  std::string error;
  auto roots = engine::BuildFromText(e, R"({"objects": [
    {"name": "A", "components": [{"type": "MeshRenderer", "fields": {"mesh": "builtin:box", "materials": ["Materials/Dress"]}}]},
    {"name": "B", "components": [{"type": "MeshRenderer", "fields": {"mesh": "builtin:sphere", "materials": ["Materials/Dress"]}}]}]})",
                                      "two.json", error);
  ASSERT_EQ(error, "");
  auto* a = roots[0]->GetComponent<engine::MeshRenderer>();
  auto* b = roots[1]->GetComponent<engine::MeshRenderer>();
  ASSERT_TRUE(a->material());
  // Compares pointers: both renderers hold one Material and not two equal ones, which is why the
  // change made through a below reaches b.
  EXPECT_EQ(a->material(), b->material());
  EXPECT_EQ(a->material()->renderMode, engine::RenderMode::Transparent);
  a->material()->CopyPropertiesFromMaterial(engine::Material("green", engine::Color(0, 1, 0)));
  EXPECT_EQ(b->material()->color, engine::Color(0, 1, 0));
  engine::BuildFromText(e, R"({"objects": [{"name": "C", "components": [{"type": "MeshRenderer", "fields": {"materials": ["Materials/Broken"]}}]}]})",
                        "broken.json", error);
  // The bad key is found when a scene names the material, and the message gives the material's
  // file and not the scene's.
  EXPECT_NE(error.find("Materials/Broken.json: at /colour: unknown key 'colour'"), std::string::npos) << error;
}

}  // namespace
