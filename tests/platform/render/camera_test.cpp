// Camera maths without a window: screen/world round trips, the depth-0 plane,
// left-handedness, agreement with the matrices the GPU uses, the main camera.
#include <gtest/gtest.h>

#include "platform/render/render.h"

using namespace engine;

namespace {

// Compares the camera's conversions between screen and world points with each other, with the
// matrices and with positions worked out by hand. A screen point holds pixels in x and y, counted
// from the bottom left, and the depth ahead of the camera in z. The CameraTest cases run once for
// each projection, and the plain tests cover what belongs to one projection or to the choice of
// main camera. MakeCamera supplies the cameras with fixed lens settings, on which the expected
// numbers depend.
void ExpectNear(const vec3& a, const vec3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Sets both lens sizes whatever the projection, so callers can pass either one. An
// orthographicSize of 4 is half the height of the view, which makes it 8 world units tall.
Camera* MakeCamera(Engine& e, Projection p, vec3 position, vec3 euler, const char* tag = "MainCamera") {
  GameObject* go = e.CreateObject("Camera");
  go->SetTag(tag);
  go->transform().SetPosition(position);
  go->transform().SetEulerAngles(euler);
  auto* cam = go->AddComponent<Camera>();
  cam->projection = p;
  cam->fieldOfView = 50;
  cam->orthographicSize = 4;
  return cam;
}

// Through the view and projection matrices, as the vertex shader does.
vec3 ByMatrices(const Camera& cam, const vec3& world) {
  // Read from right to left: world to camera space, then to clip space. The 1 in the fourth
  // component makes the matrices' translations apply to the point.
  const vec4 clip = cam.projectionMatrix() * cam.worldToCameraMatrix() * vec4(world, 1.0f);
  const vec2 ndc = vec2(clip) / clip.w;
  // Maps -1..1 to 0..size in pixels: an ndc x of 0 on a 540-pixel screen gives 0.5 * 540 = 270.
  // The result's z is a plain 0 and carries no depth.
  return vec3((ndc * 0.5f + 0.5f) * vec2(cam.pixelWidth(), cam.pixelHeight()), 0.0f);
}

class CameraTest : public testing::TestWithParam<Projection> {
 protected:
  Engine engine;
};

TEST_P(CameraTest, ScreenToWorldAndBackRoundTrip) {
  engine.SetScreenSize(540, 960);
  Camera* cam = MakeCamera(engine, GetParam(), vec3(2, 5, -8), vec3(12, 30, 0));
  // The centre, two opposite corners and two points between, at depths from 0.5 to 60.
  const vec3 screens[] = {{270, 480, 10}, {0, 0, 3}, {540, 960, 25}, {100, 800, 0.5f}, {400, 120, 60}};
  for (const vec3& s : screens) {
    SCOPED_TRACE(testing::Message() << s.x << "," << s.y << "," << s.z);
    const vec3 world = cam->ScreenToWorldPoint(s);
    // The tolerance is in pixels here, a fiftieth of one, and wider than the default because the
    // values run up to 960.
    ExpectNear(cam->WorldToScreenPoint(world), s, 2e-2f);
    // The depth is the distance along the camera's forward axis.
    EXPECT_NEAR(glm::dot(world - cam->transform().position(), cam->transform().forward()), s.z, 1e-3f);
    // The GPU's path puts the point on the same pixel.
    const vec3 gpu = ByMatrices(*cam, world);
    // The GPU clips what lies nearer than the near plane, so closer points are left out of this
    // comparison.
    if (s.z >= cam->nearClipPlane) {
      EXPECT_NEAR(gpu.x, s.x, 2e-2f);
      EXPECT_NEAR(gpu.y, s.y, 2e-2f);
    }
  }
}

TEST_P(CameraTest, RayThroughAPixelMeetsItsWorldPoints) {
  Camera* cam = MakeCamera(engine, GetParam(), vec3(0, 3, -5), vec3(20, -15, 0));
  const vec3 pixel(123, 777, 0);
  const Ray ray = cam->ScreenPointToRay(pixel);
  EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
  for (float depth : {1.0f, 7.5f, 40.0f}) {
    const vec3 target = cam->ScreenToWorldPoint(vec3(pixel.x, pixel.y, depth));
    const vec3 toTarget = target - ray.origin;
    // Takes away the part of toTarget that runs along the ray; what is left is the distance to the
    // side, which is 0 for a point on the ray. This needs a direction of length 1, checked above.
    // Depth is measured along the camera's forward axis, so it cannot simply be used as a distance
    // along a slanted ray.
    const vec3 off = toTarget - ray.direction * glm::dot(toTarget, ray.direction);
    EXPECT_LT(glm::length(off), 1e-3f) << "depth " << depth;
  }
}

TEST_P(CameraTest, PlusXIsOnTheRightAndPlusYUp) {
  Camera* cam = MakeCamera(engine, GetParam(), vec3(0), vec3(0));
  // No screen size is set in this test, so the expected centre of 270, 480 rests on the engine's
  // default of 540 x 960.
  const vec3 centre = cam->WorldToScreenPoint(vec3(0, 0, 5));
  EXPECT_NEAR(centre.x, 270, 1e-2f);
  EXPECT_NEAR(centre.y, 480, 1e-2f);
  const vec3 right = cam->WorldToScreenPoint(vec3(1, 0, 5));
  const vec3 up = cam->WorldToScreenPoint(vec3(0, 1, 5));
  // The margin of 10 tests the direction and not the scale. In the orthographic view one unit is
  // 960 / 8 = 120 pixels, so the point lands near x = 390.
  EXPECT_GT(right.x, centre.x + 10);
  EXPECT_NEAR(right.y, centre.y, 1e-2f);
  EXPECT_GT(up.y, centre.y + 10);
  EXPECT_GT(ByMatrices(*cam, vec3(1, 0, 5)).x, 280.0f);  // the same on the GPU
  EXPECT_GT(ByMatrices(*cam, vec3(0, 1, 5)).y, 490.0f);
  EXPECT_NEAR(right.z, 5.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Projections, CameraTest, testing::Values(Projection::Perspective, Projection::Orthographic),
                         [](const testing::TestParamInfo<Projection>& p) {
                           // gtest adds this text to the test's name, so it must be unique within
                           // the suite and hold letters, digits or underscores.
                           return p.param == Projection::Perspective ? std::string("Perspective")
                                                                     : std::string("Orthographic");
                         });

TEST(CameraDepthZeroTest, PerspectiveGivesTheCameraPositionForEveryPixel) {
  Engine e;
  Camera* cam = MakeCamera(e, Projection::Perspective, vec3(1, 2, 3), vec3(10, 40, 5));
  // All lines of sight meet at the camera in perspective, so at depth 0 the pixel makes no
  // difference.
  for (const vec2 px : {vec2(0, 0), vec2(270, 480), vec2(539, 12), vec2(10, 950)})
    ExpectNear(cam->ScreenToWorldPoint(vec3(px, 0)), vec3(1, 2, 3), 1e-5f);
}

TEST(CameraDepthZeroTest, OrthographicGivesPointsOnTheCameraPlane) {
  Engine e;
  e.SetScreenSize(500, 1000);
  Camera* cam = MakeCamera(e, Projection::Orthographic, vec3(1, 2, 3), vec3(0));
  ExpectNear(cam->ScreenToWorldPoint(vec3(250, 500, 0)), vec3(1, 2, 3));
  // Half the width is orthographicSize * aspect = 4 * 0.5 world units.
  ExpectNear(cam->ScreenToWorldPoint(vec3(500, 500, 0)), vec3(3, 2, 3));
  // Half the height is orthographicSize, so the bottom edge lies at y = 2 - 4 = -2.
  ExpectNear(cam->ScreenToWorldPoint(vec3(250, 0, 0)), vec3(1, -2, 3));
}

TEST(CameraMainTest, TheFirstEnabledCameraTaggedMainCamera) {
  Engine e;
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* untagged = MakeCamera(e, Projection::Perspective, vec3(0), vec3(0), "Untagged");
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* first = MakeCamera(e, Projection::Perspective, vec3(0), vec3(0));
  Camera* second = MakeCamera(e, Projection::Perspective, vec3(0), vec3(0));
  EXPECT_EQ(Camera::main(), first);
  first->SetEnabled(false);
  EXPECT_EQ(Camera::main(), second);
  // first is still disabled, so once second is gone no camera qualifies. The frame in between lets
  // the destruction take effect.
  e.Destroy(&second->gameObject());
  e.Frame(0.016);
  EXPECT_EQ(Camera::main(), nullptr);
  (void)untagged;
}

TEST(CameraMainTest, AspectFollowsTheScreen) {
  Engine e;
  // The camera is made before both size changes, so its aspect has to come from the current screen
  // and not from a value kept at creation.
  Camera* cam = MakeCamera(e, Projection::Perspective, vec3(0), vec3(0));
  e.SetScreenSize(540, 960);
  EXPECT_NEAR(cam->aspect(), 0.5625f, 1e-6f);
  e.SetScreenSize(1170, 2532);
  EXPECT_NEAR(cam->aspect(), 1170.0f / 2532.0f, 1e-6f);
  EXPECT_EQ(cam->pixelWidth(), 1170);
}

}  // namespace
