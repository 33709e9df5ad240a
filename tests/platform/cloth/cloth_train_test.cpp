// A train of stitched cloth segments behind a fast carrier: tethers keep its length,
// the solve follows the chain whatever order it was made in, holds exact and soft,
// starting velocities, shear diagonals, normals shared across seams, and a held edge
// that stays with its carrier whatever the frame's length.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/cloth/cloth.h"
#include "tests/support/support.h"

namespace cloth_train_test {
namespace {

using namespace engine;

// Moves its object at a constant velocity in physics steps, as the runner moves.
class Runner : public Component {
 public:
  vec3 velocity{0.0f};
  void FixedUpdate() override { transform().SetPosition(transform().position() + velocity * Time::deltaTime()); }
};
// The same, each frame: a carrier moved by animation or a tween.
class FrameRunner : public Component {
 public:
  vec3 velocity{0.0f};
  void Update() override { transform().SetPosition(transform().position() + velocity * Time::deltaTime()); }
};

constexpr int kSide = 4;
constexpr float kSpacing = 0.2f;
constexpr float kSegment = kSpacing * (kSide - 1);

// Segments of 4 x 4 lying flat one behind the other along -z at height 1, each stitched
// at zero length to the one in front, the front one held by its top row at `carrier`.
// `order` is the order the segments are made in (front to back when empty).
struct Train {
  GameObject* carrier = nullptr;
  std::vector<ClothActor*> segments;  // front to back

  Train(Engine& engine, int count, std::vector<int> order = {}) {
    carrier = engine.CreateObject("Carrier");
    carrier->transform().SetPosition(vec3(0, 1, 0));
    if (order.empty())
      for (int s = 0; s < count; ++s) order.push_back(s);
    segments.assign(count, nullptr);
    for (int s : order) {
      GameObject* go = engine.CreateObject("Segment" + std::to_string(s));
      go->transform().SetPosition(vec3(0, 1, -0.5f * kSegment - kSegment * s));
      go->transform().SetEulerAngles(vec3(90, 0, 0));
      auto* cloth = go->AddComponent<ClothActor>();
      cloth->rows = cloth->columns = kSide;
      cloth->spacing = kSpacing;
      cloth->BuildGrid();
      segments[s] = cloth;
    }
    for (int s : order) {
      if (s == 0) {
        auto* hold = segments[0]->gameObject().AddComponent<ParticleAttachment>();
        hold->SetParticleGroup("top");
        hold->target = &carrier->transform();
      } else {
        auto* stitcher = segments[s]->gameObject().AddComponent<ClothStitcher>();
        stitcher->actor1 = segments[s - 1];
        stitcher->actor2 = segments[s];
        stitcher->StitchGroups("bottom", "top");
        stitcher->PushToSolver();
      }
    }
  }
  vec3 At(int segment, int row, int column) const {
    return segments[segment]->GetParticlePosition(row * kSide + column);
  }
  // The centre line's length over its rest length, minus 1.
  float Stretch() const {
    float length = 0;
    vec3 last = At(0, 0, kSide / 2);
    for (std::size_t s = 0; s < segments.size(); ++s)
      for (int r = 0; r < kSide; ++r) {
        length += glm::distance(last, At(int(s), r, kSide / 2));
        last = At(int(s), r, kSide / 2);
      }
    return length / (kSegment * float(segments.size())) - 1.0f;
  }
  float WidestSeam() const {
    float widest = 0;
    for (std::size_t s = 1; s < segments.size(); ++s)
      for (int c = 0; c < kSide; ++c)
        widest = std::max(widest, glm::distance(At(int(s) - 1, kSide - 1, c), At(int(s), 0, c)));
    return widest;
  }
  std::vector<vec3> Positions() const {
    std::vector<vec3> out;
    for (const ClothActor* a : segments)
      for (int i = 0; i < a->particleCount(); ++i) out.push_back(a->GetParticlePosition(i));
    return out;
  }
};

void Frames(Engine& engine, int count, double dt = 1.0 / 60) { test_support::StepFrames(engine, count, dt); }

TEST(ClothTrainTest, TethersKeepATrainYankedAtSpeedNearItsRestLength) {
  // A train at rest yanked to 20 units a second at once, dragged over the ground.
  struct Case {
    bool tethers;
    float worstAtMost, worstAtLeast;
  };
  for (const Case c : {Case{true, 0.03f, -1.0f}, Case{false, 1e9f, 0.05f}}) {
    Engine engine;
    Train train(engine, 8);
    for (ClothActor* a : train.segments) a->tethers = c.tethers;
    train.carrier->AddComponent<Runner>()->velocity = vec3(0, 0, 20);
    float worst = -1;
    for (int frame = 0; frame < 90; ++frame) {
      Frames(engine, 1);
      worst = std::max(worst, train.Stretch());
    }
    EXPECT_LE(worst, c.worstAtMost) << "tethers " << c.tethers;
    EXPECT_GE(worst, c.worstAtLeast) << "tethers " << c.tethers;  // the yank is hard enough to tell
    if (c.tethers) {
      EXPECT_EQ(train.segments.back()->tetherCount(), kSide * kSide);
    }
  }
}

TEST(ClothTrainTest, TheSolveFollowsTheChainWhateverOrderItWasMadeIn) {
  // The same train made front to back and back to front moves the same, seams closed.
  std::vector<std::vector<vec3>> runs;
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3, 4, 5}, std::vector<int>{5, 3, 1, 4, 2, 0}}) {
    Engine engine;
    Train train(engine, 6, order);
    auto* runner = train.carrier->AddComponent<Runner>();
    float widest = 0;
    for (int frame = 0; frame < 120; ++frame) {
      runner->velocity = vec3(6 * std::cos(frame * 0.1f), 0, 15);  // running and swerving
      Frames(engine, 1);
      widest = std::max(widest, train.WidestSeam());
    }
    EXPECT_LT(widest, 1e-5f);
    runs.push_back(train.Positions());
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t i = 0; i < runs[0].size(); ++i) ASSERT_EQ(runs[0][i], runs[1][i]) << "particle " << i;
}

TEST(ClothTrainTest, ExactHoldsStayOnTheTargetSoftOnesGiveMoreTheSofterTheyAre) {
  // The carrier jumps sideways and runs on; the held row lags by how soft the hold is.
  float lastLag = -1;
  for (const float compliance : {0.0f, 1e-4f, 1e-3f}) {
    Engine engine;
    Train train(engine, 3);
    auto* hold = train.segments[0]->GetComponent<ParticleAttachment>();
    hold->compliance = compliance;
    Frames(engine, 30);  // hanging at rest
    train.carrier->AddComponent<Runner>()->velocity = vec3(8, 0, 8);
    float lag = 0;
    for (int frame = 0; frame < 30; ++frame) {
      Frames(engine, 1);
      const vec3 centre = (train.At(0, 0, 1) + train.At(0, 0, 2)) * 0.5f;
      lag = std::max(lag, glm::distance(centre, train.carrier->transform().position()));
    }
    if (compliance == 0) {
      EXPECT_LT(lag, 1e-5f);
    } else {
      EXPECT_GT(lag, lastLag + 0.005f) << compliance;
      EXPECT_LT(lag, 1.0f) << compliance;  // soft, but still held
    }
    lastLag = lag;
  }
}

TEST(ClothTrainTest, AStartingVelocityCarriesTheCloth) {
  Engine engine;
  GameObject* go = engine.CreateObject("Cloth");
  go->transform().SetPosition(vec3(0, 5, 0));
  auto* cloth = go->AddComponent<ClothActor>();
  cloth->rows = cloth->columns = 3;
  cloth->BuildGrid();
  cloth->gravity = vec3(0);
  cloth->damping = 0;
  cloth->collideWithGround = false;
  cloth->SetInverseMass(0, 0);
  cloth->SetVelocity(vec3(3, 0, -1));
  cloth->SetParticleVelocity(8, vec3(3, 0, -1));  // the same again: one particle at a time works too
  EXPECT_EQ(cloth->GetParticleVelocity(4), vec3(3, 0, -1));
  EXPECT_EQ(cloth->GetParticleVelocity(0), vec3(0));  // pinned: it stays
  cloth->SetInverseMass(0, 1);  // let go, so the whole cloth moves as one
  cloth->SetVelocity(vec3(3, 0, -1));
  const vec3 start = cloth->GetParticlePosition(4);
  Frames(engine, 30);  // half a second
  EXPECT_LT(glm::distance(cloth->GetParticlePosition(4), start + vec3(1.5f, 0, -0.5f)), 1e-3f);
  EXPECT_LT(glm::distance(cloth->GetParticleVelocity(8), vec3(3, 0, -1)), 1e-3f);
}

TEST(ClothTrainTest, ShearDiagonalsKeepACornerHungClothFromRoping) {
  // Hung by one corner, a grid without diagonals folds up like lazy tongs into a rope.
  for (const float shear : {1.0f, 0.0f}) {
    Engine engine;
    GameObject* go = engine.CreateObject("Cloth");
    go->transform().SetPosition(vec3(0, 5, 0));
    auto* cloth = go->AddComponent<ClothActor>();
    cloth->rows = cloth->columns = 5;
    cloth->spacing = 0.15f;
    cloth->shearStiffness = shear;
    cloth->BuildGrid();
    cloth->PinGroup(cloth->AddGroup("corner", {0}));
    if (shear > 0) {
      // One diagonal per cell, and every triangle edge is held by a constraint.
      int diagonals = 0;
      for (const auto& k : cloth->constraints()) diagonals += std::abs(k.rest - 0.15f * std::sqrt(2.0f)) < 1e-5f;
      EXPECT_EQ(diagonals, 16);
      const auto& t = cloth->mesh()->triangles();
      for (std::size_t i = 0; i < t.size(); ++i) {
        const int a = int(t[i]), b = int(t[i % 3 == 2 ? i - 2 : i + 1]);
        const bool held = std::any_of(cloth->constraints().begin(), cloth->constraints().end(), [&](const auto& k) {
          return (k.a == a && k.b == b) || (k.a == b && k.b == a);
        });
        EXPECT_TRUE(held) << a << "-" << b;
      }
    }
    Frames(engine, 300);
    // The two free corners beside the hung one, across the fall.
    const vec3 d = cloth->GetParticlePosition(4) - cloth->GetParticlePosition(20);
    const float across = std::sqrt(d.x * d.x + d.z * d.z);
    if (shear > 0) {
      EXPECT_GT(across, 0.9f * 0.6f * std::sqrt(2.0f));
    } else {
      EXPECT_LT(across, 0.3f);
    }
  }
}

TEST(ClothTrainTest, NormalsAreSharedAcrossZeroLengthSeams) {
  // Two segments bent over a cylinder across their seam: stitched, the seam's particles
  // share the cylinder's normal in both meshes; apart, each sees only its own side.
  for (const bool stitched : {true, false}) {
    Engine engine;
    Train train(engine, 2);
    if (!stitched) train.segments[1]->GetComponent<ClothStitcher>()->Clear();
    Time::SetTimeScale(0);  // only the mesh is written
    const float radius = 0.6f;
    for (int s = 0; s < 2; ++s)
      for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
          const float angle = (s * (kSide - 1) + r) * kSpacing / radius - 0.6f;
          train.segments[s]->SetParticlePosition(
              r * kSide + c, vec3((c - 1.5f) * kSpacing, 1 + radius * std::cos(angle), radius * std::sin(angle)));
        }
    Frames(engine, 1);
    const float seamAngle = (kSide - 1) * kSpacing / radius - 0.6f;
    const vec3 outward(0, std::cos(seamAngle), std::sin(seamAngle));
    for (int c = 0; c < kSide; ++c) {
      const int back = (kSide - 1) * kSide + c, front = c;
      const auto worldNormal = [](const ClothActor* a, int i) {
        return glm::normalize(glm::mat3(a->transform().localToWorldMatrix()) * a->mesh()->normals()[i]);
      };
      const vec3 n1 = worldNormal(train.segments[0], back), n2 = worldNormal(train.segments[1], front);
      const float facing = glm::dot(n1, outward) < 0 ? -1.0f : 1.0f;  // the grid may face inwards
      if (stitched) {
        EXPECT_LT(glm::distance(n1, n2), 1e-5f) << c;
        EXPECT_GT(facing * glm::dot(n1, outward), 0.995f) << c;  // one side alone tilts by 0.986
      } else {
        EXPECT_GT(glm::distance(n1, n2), 0.1f) << c;
      }
    }
  }
}

// How the carrier moves, and how the cloth steps to follow it.
struct CarrierCase {
  const char* name;
  bool inPhysicsSteps;
};
class HeldEdgeTest : public ::testing::TestWithParam<CarrierCase> {};

TEST_P(HeldEdgeTest, TheDrawnTrainStaysWithItsCarrierWhateverTheFrameLength) {
  Engine engine;
  Train train(engine, 4);
  const vec3 speed(0, 0, 15);
  if (GetParam().inPhysicsSteps) {
    train.carrier->AddComponent<Runner>()->velocity = speed;
  } else {
    train.carrier->AddComponent<FrameRunner>()->velocity = speed;
    engine.System<ClothSystem>().stepWithPhysics = false;
  }
  const double frames[] = {1.0 / 45, 1.0 / 75, 1.0 / 60, 1.0 / 90, 1.0 / 50};
  const ClothActor& front = *train.segments[0];
  const ClothActor& tail = *train.segments.back();
  float wobble = 0;
  vec3 lastOffset(0);
  for (int frame = 0; frame < 240; ++frame) {
    Frames(engine, 1, frames[frame % 5]);
    // What is drawn: the mesh in world space. Its held row rides on the carrier...
    const vec3 carrier = train.carrier->transform().position();
    for (int c = 0; c < kSide; ++c) {
      const vec3 drawn = front.transform().TransformPoint(front.mesh()->vertices()[c]);
      ASSERT_LT(glm::distance(drawn, carrier + vec3((c - 1.5f) * kSpacing, 0, 0)), 1e-4f) << frame;
    }
    // ...and, once running steadily, the tail keeps its place behind it, frame after frame.
    const vec3 offset = tail.transform().TransformPoint(tail.mesh()->vertices()[kSide * kSide - 2]) - carrier;
    if (frame > 120) wobble = std::max(wobble, glm::distance(offset, lastOffset));
    lastOffset = offset;
  }
  EXPECT_LT(wobble, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Carriers, HeldEdgeTest,
                         ::testing::Values(CarrierCase{"MovedInPhysicsSteps", true},
                                           CarrierCase{"MovedEachFrame", false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cloth_train_test
