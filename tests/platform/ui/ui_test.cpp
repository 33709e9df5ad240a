// Rect layout, canvas scaling, fills and pointer routing, without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/data/data.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

using namespace engine;

namespace {

// Builds an engine with a 1080 x 1920 screen and one canvas, then checks the UI from outside
// through world corners, emitted triangles, tints and listener calls. Elements hang below the
// canvas unless a test gives another parent. Layout tests call LayoutAll directly and read the
// corners back, while pointer tests queue events in screen pixels, with y growing upwards, and run
// frames to have them handled. A queued event has no effect until a frame runs, so a frame comes
// between the input and its check.
class UITest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.SetScreenSize(1080, 1920);
    canvasObject = engine.CreateObject("Canvas");
    canvas = canvasObject->AddComponent<Canvas>();
  }
  // A child element with a rect transform.
  RectTransform* Element(const std::string& name, Transform* parent, vec2 size, vec2 pos = vec2(0)) {
    // A null parent means the canvas, so this helper cannot make a root object; tests that need
    // one call CreateObject themselves.
    GameObject* go = engine.CreateObject(name, parent ? parent : &canvasObject->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->anchoredPosition = pos;
    return rt;
  }
  // Puts a UIImage on the element before the control. Several tests read the button's state back
  // from that image's tint, so the image is part of the setup and not decoration.
  template <class T>
  T* Control(const std::string& name, vec2 size, vec2 pos) {
    RectTransform* rt = Element(name, nullptr, size, pos);
    rt->gameObject().AddComponent<UIImage>();
    return rt->gameObject().AddComponent<T>();
  }
  // Only queues the event. Nothing is pressed, and no listener runs, until the next Frame.
  void Press(vec2 p) { Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Down, p}); }
  void Move(vec2 p) { Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Move, p}); }
  void Release(vec2 p) { Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Up, p}); }
  // A press and a release at the same place, a frame each.
  void Tap(vec2 p) {
    Press(p);
    Frame();
    Release(p);
    Frame();
  }
  // Each call advances a fixed sixtieth of a second, so results do not depend on how fast the
  // machine runs the tests.
  void Frame() { engine.Frame(1.0 / 60); }

  Engine engine;
  // Plain pointers to objects made through the engine. No test deletes them, and they must not be
  // used once the engine is gone.
  GameObject* canvasObject;
  Canvas* canvas;
};

// One layout input with its expected result. Anchors are fractions of the parent, and the pivot is
// a fraction of the element itself. The size is sizeDelta plus the span between the anchors:
// stretched over 1080 x 1920 with (-40, -40) gives 1040 x 1880.
struct LayoutCase {
  vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  vec2 worldCentre;  // on a 1080 x 1920 screen
  vec2 size;
};

TEST_F(UITest, RectLayoutFollowsAnchorsPivotAndSize) {
  // The expected centres follow from where the pivot lands. In the top-right case the pivot is at
  // (1080 - 10, 1920 - 20) = (1070, 1900), and half the size back from there is (970, 1850). The
  // top bar hangs from its upper edge, so its centre is at 1920 - 75 = 1845.
  const LayoutCase cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {540, 960}, {200, 100}},
      {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {200, 100}, {110, 70}, {200, 100}},       // bottom-left corner
      {{1, 1}, {1, 1}, {1, 1}, {-10, -20}, {200, 100}, {970, 1850}, {200, 100}},   // top-right corner
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}, {540, 960}, {1040, 1880}},  // stretched, inset
      {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 150}, {540, 1845}, {1080, 150}},     // a top bar
  };
  for (const auto& c : cases) {
    RectTransform* rt = Element("e", nullptr, c.sizeDelta);
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.anchoredPosition;
    Engine::Current().System<UISystem>().LayoutAll();
    const auto corners = rt->GetWorldCorners();
    // Corners 0 and 2 are the bottom-left and the top-right, so their mean is the centre whatever
    // the pivot is. The transform's position would not do here.
    const vec2 centre = (vec2(corners[0]) + vec2(corners[2])) * 0.5f;
    EXPECT_NEAR(centre.x, c.worldCentre.x, 1e-3) << c.anchorMin.x << "," << c.anchorMax.x;
    EXPECT_NEAR(centre.y, c.worldCentre.y, 1e-3);
    EXPECT_NEAR(rt->size().x, c.size.x, 1e-3);
    EXPECT_NEAR(rt->size().y, c.size.y, 1e-3);
    Destroy(&rt->gameObject());
    Frame();
  }
}

TEST_F(UITest, CentringThePivotKeepsTheRectangleOnScreen) {
  // Pivot (0, 0) on 200 x 100 at scale 1: moving the pivot to the centre moves the anchored position by (100, 50).
  RectTransform* rt = Element("button", nullptr, {200, 100}, {30, 40});
  rt->pivot = vec2(0);
  Engine::Current().System<UISystem>().LayoutAll();
  const auto before = rt->GetWorldCorners();
  // Kept before SetPivot overwrites it, because the compensation below needs the difference
  // between the new pivot and the old one.
  const vec2 old = rt->pivot;
  rt->SetPivot(vec2(0.5f));
  const vec3 scale = rt->transform().localScale();
  rt->SetAnchoredPosition(rt->anchoredPosition + (vec2(0.5f) - old) * rt->sizeDelta * vec2(scale.x, scale.y));
  EXPECT_EQ(rt->anchoredPosition, vec2(130, 90));
  // The test asks for no layout between the setters and this read, so the corners must already
  // reflect both the new pivot and the new position.
  const auto after = rt->GetWorldCorners();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(after[i].x, before[i].x, 1e-3);
    EXPECT_NEAR(after[i].y, before[i].y, 1e-3);
  }
}

TEST_F(UITest, TheCanvasScalesFromItsReferenceResolution) {
  struct Case {
    int w, h;
    float match;
    float scale;
  };
  // At 1080 x 960 the width ratio is 1 and the height ratio is 0.5. Match 0 takes the width, match
  // 1 takes the height, and 0.5 blends them as a geometric mean: sqrt(1 * 0.5) = 0.7071, where a
  // plain average would give 0.75.
  const Case cases[] = {{1080, 1920, 0.5f, 1.0f}, {540, 960, 0.5f, 0.5f}, {1080, 960, 0.5f, 0.70710678f},
                        {1080, 960, 0.0f, 1.0f},  {1080, 960, 1.0f, 0.5f}};
  RectTransform* full = Element("full", nullptr, {0, 0});
  full->anchorMin = vec2(0);
  full->anchorMax = vec2(1);
  for (const auto& c : cases) {
    engine.SetScreenSize(c.w, c.h);
    canvas->matchWidthOrHeight = c.match;
    Engine::Current().System<UISystem>().LayoutAll();
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5) << c.w << "x" << c.h;
    const auto corners = full->GetWorldCorners();  // a stretched child covers the screen whatever the scale
    EXPECT_NEAR(corners[0].x, 0, 1e-2);
    EXPECT_NEAR(corners[2].x, c.w, 1e-2);
    EXPECT_NEAR(corners[2].y, c.h, 1e-2);
  }
}

TEST_F(UITest, MovingTheTransformMovesTheAnchoredPosition) {
  RectTransform* rt = Element("coin", nullptr, {50, 50}, {0, 0});
  // Places the element once, so that the second layout meets a transform moved by code and not a
  // first placement.
  Engine::Current().System<UISystem>().LayoutAll();
  rt->transform().SetPosition(vec3(100, 200, 0));
  Engine::Current().System<UISystem>().LayoutAll();
  EXPECT_NEAR(rt->transform().position().x, 100, 1e-3);  // layout does not snap it back
  // The anchors are at the parent's centre, x = 540, and the scale is 1, so world x 100 reads back
  // as -440.
  EXPECT_NEAR(rt->anchoredPosition.x, 100 - 540, 1e-3);
}

TEST_F(UITest, FilledImagesDrawOnlyTheirShare) {
  RectTransform* rt = Element("bar", nullptr, {200, 100});
  auto* img = rt->gameObject().AddComponent<UIImage>();
  img->type = ImageType::Filled;
  Engine::Current().System<UISystem>().LayoutAll();
  // Draws the image into a fresh list and adds up the triangle areas. Taking each area as absolute
  // makes the winding irrelevant, but overlapping triangles would count twice and show up as too
  // large a share.
  auto area = [&](float fill, FillMethod method) {
    img->fillAmount = fill;
    img->fillMethod = method;
    Draw2D out(vec2(1080, 1920));
    img->Draw(out, 1);
    float a = 0;
    const auto& v = out.vertices();
    // Written as i + 2 < size because the size is unsigned: size - 2 would wrap round on the empty
    // list that a zero fill may give.
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
      const vec2 p = v[i].position, q = v[i + 1].position, r = v[i + 2].position;
      a += std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
    return a;
  };
  // The full area is 200 * 100 = 20000. The radial check works at quarter turns, where a sweep
  // starting on an axis covers whole quadrants of 5000. Between them the swept area of a 2:1
  // rectangle is not proportional to the angle, so other fractions would need other expected
  // values.
  for (float f : {0.0f, 0.25f, 0.5f, 1.0f}) {
    EXPECT_NEAR(area(f, FillMethod::Horizontal), 20000 * f, 1) << f;
    EXPECT_NEAR(area(f, FillMethod::Radial360), 20000 * f, 20000 * 0.02) << f;
  }
}

TEST_F(UITest, SpritesLoadFromPngFilesAndBuiltInShapes) {
  const test_support::TempDir dir;
  const std::filesystem::path root = dir.path();
  std::filesystem::create_directories(root / "Resources/Sprites");
  Image img(4, 2, Color(1, 0, 0, 1));
  ASSERT_TRUE(img.SavePng((root / "Resources/Sprites/Red.png").string()));
  DataPaths::SetAssetsRoot(root);
  std::string error;
  // The name is relative to the Resources folder under the assets root and leaves out the .png
  // extension.
  auto red = Sprite::Load("Sprites/Red", error);
  ASSERT_TRUE(red) << error;
  EXPECT_EQ(red->texture->width(), 4);
  EXPECT_EQ(red->texture->image().Pixel(1, 1), Color(1, 0, 0, 1));
  EXPECT_FALSE(Sprite::Load("Sprites/Missing", error));
  EXPECT_FALSE(Sprite::Load("../Sprites/Red", error));
  EXPECT_FALSE(Sprite::Load("builtin:nothing", error));
  auto ring = Sprite::Load("builtin:ring", error);
  ASSERT_TRUE(ring);
  const Image& r = ring->texture->image();
  EXPECT_LT(r.Pixel(64, 64).a, 0.01f);   // the hole
  EXPECT_GT(r.Pixel(64, 120).a, 0.99f);  // the band
}

TEST_F(UITest, AClickGoesToTheTopmostButtonOnly) {
  // The lower button covers x 390 to 690 and the upper one 490 to 790. So 640 lies in both, and
  // 420 only in the lower.
  auto* below = Control<Button>("below", {300, 300}, {0, 0});
  auto* above = Control<Button>("above", {300, 300}, {100, 0});  // later sibling: drawn on top
  int belowClicks = 0, aboveClicks = 0;
  below->onClick.AddListener([&] { ++belowClicks; });
  above->onClick.AddListener([&] { ++aboveClicks; });
  Frame();
  Press({640, 960});  // inside both
  Frame();
  EXPECT_TRUE(above->pressed());
  Release({640, 960});
  Frame();
  EXPECT_EQ(aboveClicks, 1);
  EXPECT_EQ(belowClicks, 0);
  Press({420, 960});  // only the lower one is here
  Frame();
  Release({420, 960});
  Frame();
  EXPECT_EQ(belowClicks, 1);
  EXPECT_EQ(aboveClicks, 1);
}

TEST_F(UITest, APressThatLeavesBeforeTheReleaseDoesNotClick) {
  // Covers x 440 to 640, so 900 is outside and 550 is inside again.
  auto* b = Control<Button>("b", {200, 200}, {0, 0});
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  Frame();
  Press({540, 960});
  Frame();
  Move({900, 960});
  Frame();
  Release({900, 960});
  Frame();
  EXPECT_EQ(clicks, 0);
  // Leaving and coming back before the release still clicks.
  Press({540, 960});
  Frame();
  Move({900, 960});
  Frame();
  Move({550, 960});
  Frame();
  Release({550, 960});
  Frame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, APressNotifiesWhenTheFingerLandsAndTheClickAtItsRelease) {
  auto* b = Control<Button>("b", {200, 200}, {0, 0});
  // Both listeners write to one list, so the test checks their order as well as their number.
  std::vector<std::string> heard;
  b->onPointerDown.AddListener([&] { heard.push_back("down"); });
  b->onClick.AddListener([&] { heard.push_back("click"); });
  Frame();
  Press({540, 960});
  Frame();
  EXPECT_EQ(heard, std::vector<std::string>{"down"});  // held: no click yet
  Release({540, 960});
  Frame();
  EXPECT_EQ(heard, (std::vector<std::string>{"down", "click"}));
  Press({100, 100});  // beside it
  Frame();
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(UITest, ClicksWorkAtTimeScaleZeroAndNotWhenDisabled) {
  auto* b = Control<Button>("b", {200, 200}, {0, 0});
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  // Stops scaled time, as a paused game does; pointer handling must not wait on it.
  Time::SetTimeScale(0);
  Frame();
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);
  b->interactable = false;
  // The disabled tint is checked after a frame, since writing the field alone is not expected to
  // recolour the image.
  Frame();
  EXPECT_EQ(b->GetComponent<UIImage>()->tint, b->disabledColor);
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, ACanvasGroupAtAlphaZeroStillBlocksWhatIsBelow) {
  auto* b = Control<Button>("b", {200, 200}, {0, 0});
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  // A later sibling stretched over the whole canvas, so it lies above the button everywhere.
  RectTransform* cover = Element("cover", nullptr, {0, 0});
  cover->anchorMin = vec2(0);
  cover->anchorMax = vec2(1);
  cover->gameObject().AddComponent<UIImage>()->color = Color(0, 0, 0, 1);
  auto* group = cover->gameObject().AddComponent<CanvasGroup>();
  group->alpha = 0;
  Frame();
  Tap({540, 960});
  EXPECT_EQ(clicks, 0);
  // The image's own colour is fully opaque; the zero comes from the group.
  EXPECT_EQ(cover->GetComponent<UIImage>()->EffectiveAlpha(), 0.0f);
  group->blocksRaycasts = false;
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, ASliderDragNotifiesOncePerChange) {
  auto* s = Control<Slider>("s", {1000, 100}, {0, 0});  // x from 40 to 1040
  s->minValue = 0;
  s->maxValue = 10;
  s->wholeNumbers = true;
  std::vector<float> seen;
  s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  Frame();
  // The track maps 1000 pixels to values 0 to 10. Pixel 500 gives 5, 520 gives 5.2 and rounds to 5
  // again without a notification, and 700 gives 7. The release at the same place adds nothing.
  Press({40 + 500, 960});
  Frame();
  Move({40 + 520, 960});  // still 5
  Frame();
  Move({40 + 700, 960});
  Frame();
  Release({40 + 700, 960});
  Frame();
  EXPECT_EQ(seen, (std::vector<float>{5, 7}));
  EXPECT_EQ(s->value(), 7);
  s->SetValueWithoutNotify(3);
  EXPECT_EQ(seen.size(), 2u);
  s->interactable = false;  // a progress bar: set by code only
  Frame();
  // The right end stands for the maximum, 10, yet the value set by code stays.
  Tap({1040, 960});
  EXPECT_EQ(s->value(), 3);
}

// Frames lay out only what changed; whatever the change, the result is what a full layout gives.
TEST_F(UITest, EachFrameLaysOutWhatChangedAsAFullLayoutWould) {
  RectTransform* panel = Element("panel", nullptr, {600, 400}, {0, 100});
  RectTransform* corner = Element("corner", &panel->transform(), {200, 100});
  corner->anchorMin = corner->anchorMax = corner->pivot = vec2(1, 0);
  RectTransform* fill = Element("fill", &corner->transform(), {-20, -20});
  fill->anchorMin = vec2(0);
  fill->anchorMax = vec2(1);
  GameObject* plain = engine.CreateObject("plain", &canvasObject->transform());  // no rect transform
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // The changes add up: each starts from the state the one before left, so their order matters.
  // Reactivation needs the deactivation before it, and the checks after the loop rely on the 0.5
  // scale and on no later step moving the panel.
  const Change changes[] = {
      {"a field written directly", [&] { panel->anchoredPosition = vec2(50, -30); }},
      {"the parent's size", [&] { panel->sizeDelta = vec2(800, 300); }},
      {"pivot and anchors", [&] { corner->pivot = vec2(0.5f); corner->anchorMin = corner->anchorMax = vec2(1); }},
      {"the screen", [&] { engine.SetScreenSize(540, 960); }},
      {"the canvas scaling", [&] { engine.SetScreenSize(1080, 960); canvas->matchWidthOrHeight = 1; }},
      {"the transform moved by code", [&] { panel->transform().SetPosition(vec3(300, 500, 0)); }},
      {"a reparenting", [&] { corner->transform().SetParent(&canvasObject->transform(), false); }},
      {"a move under a plain object", [&] { corner->transform().SetParent(&plain->transform(), false); }},
      {"an inactive parent's child", [&] { plain->SetActive(false); corner->sizeDelta = vec2(120, 80); }},
      {"reactivation", [&] { plain->SetActive(true); }},
  };
  Frame();
  for (const Change& c : changes) {
    c.make();
    Frame();
    // Copies the corners the frame produced before LayoutAll runs. Anything the frame failed to
    // update then differs from the full layout.
    std::vector<vec3> framed;
    for (RectTransform* rt : {panel, corner, fill})
      for (const vec3& v : rt->GetWorldCorners()) framed.push_back(v);
    Engine::Current().System<UISystem>().LayoutAll();
    std::size_t i = 0;
    // Must visit the elements and corners in the same order as the copy above, as i pairs them by
    // position only.
    for (RectTransform* rt : {panel, corner, fill})
      for (const vec3& v : rt->GetWorldCorners()) {
        EXPECT_NEAR(framed[i].x, v.x, 1e-3) << c.what << ", " << rt->gameObject().name();
        EXPECT_NEAR(framed[i].y, v.y, 1e-3) << c.what << ", " << rt->gameObject().name();
        ++i;
      }
  }
  // Moved by code, the panel kept its place and the anchored position followed (canvas units, scale 0.5).
  EXPECT_NEAR(panel->transform().position().x, 300, 1e-3);
  // 240 pixels left of the centre is -480 canvas units at this scale.
  EXPECT_NEAR(panel->anchoredPosition.x, (300 - 540) / 0.5f, 1e-3);
}

TEST_F(UITest, SteadyFramesLeaveTheTransformsAlone) {
  RectTransform* a = Control<Button>("a", {200, 200}, {-300, 0})->GetComponent<RectTransform>();
  RectTransform* b = Control<Button>("b", {200, 200}, {300, 0})->GetComponent<RectTransform>();
  Frame();
  // The version changes when the transform is written, so an equal number shows that layout left
  // it alone, which equal positions could not show.
  const std::uint32_t canvasVersion = canvasObject->transform().version();
  const std::uint32_t aVersion = a->transform().version(), bVersion = b->transform().version();
  for (int i = 0; i < 3; ++i) {
    // The pointer passes below both buttons, which start at y = 860, so there is input in each
    // frame but nothing to lay out.
    Move(vec2(100.0f + 10 * i, 500));
    Frame();
  }
  EXPECT_EQ(canvasObject->transform().version(), canvasVersion);
  EXPECT_EQ(a->transform().version(), aVersion);
  EXPECT_EQ(b->transform().version(), bVersion);
  b->anchoredPosition = vec2(250, 0);
  Frame();
  EXPECT_NE(b->transform().version(), bVersion);
  EXPECT_EQ(a->transform().version(), aVersion);
  EXPECT_NEAR(b->transform().position().x, 540 + 250, 1e-3);
}

// Takes clicks through the handler interface alone, to show that a click reached an object that
// has no Button.
class ClickCounter final : public Component, public IPointerClickHandler {
 public:
  int clicks = 0;
  void OnPointerClick(const PointerEvent&) override { ++clicks; }
};

// Changes that no UI component hears of (sibling order, reparenting, a plain object's
// activation, a handler added later) still reach the pointer in the next frame.
TEST_F(UITest, ClicksFollowTheHierarchyAsItChanges) {
  std::string clicked;
  auto button = [&](const std::string& name, Transform* parent, vec2 pos) {
    RectTransform* rt = Element(name, parent, {300, 300}, pos);
    rt->gameObject().AddComponent<UIImage>();
    // The name is captured by value because the listener outlives this call; the string it appends
    // to lives as long as the test.
    rt->gameObject().AddComponent<Button>()->onClick.AddListener([&clicked, name] { clicked += name; });
    return &rt->gameObject();
  };
  GameObject* group = engine.CreateObject("group", &canvasObject->transform());  // a plain object
  GameObject* a = button("A", &group->transform(), {0, 0});
  GameObject* b = button("B", nullptr, {100, 0});  // a later sibling of the group: on top
  GameObject* c = nullptr;
  ClickCounter* handler = nullptr;
  struct Step {
    const char* what;
    std::function<void()> make;
    const char* clicks;  // at the overlap
  };
  // Each step builds on the one before. A covers x 390 to 690, B and C cover 490 to 790 and the
  // picture 440 to 740, so the tap at 640 hits whatever is on top.
  const Step steps[] = {
      {"as built", [] {}, "B"},
      {"the group drawn last", [&] { group->transform().SetAsLastSibling(); }, "A"},
      {"the group inactive", [&] { group->SetActive(false); }, "B"},
      {"the group active", [&] { group->SetActive(true); }, "A"},
      {"A moved out of the canvas", [&] { a->transform().SetParent(nullptr); }, "B"},
      {"B replaced in the same frame",
       [&] {
         // The pointer b must not be used after this; C takes the same place before any frame runs
         // between the two.
         Destroy(b);
         c = button("C", nullptr, {100, 0});
       },
       "C"},
      {"a handler added to a picture",
       [&] {
         RectTransform* rt = Element("picture", nullptr, {300, 300}, {50, 0});
         rt->gameObject().AddComponent<UIImage>();
         // The picture now lies above C and takes the click itself, so no button adds a letter and
         // the expected string is empty.
         handler = rt->gameObject().AddComponent<ClickCounter>();
       },
       ""},
  };
  Frame();
  for (const Step& s : steps) {
    s.make();
    Frame();
    clicked.clear();
    Tap({640, 960});
    EXPECT_EQ(clicked, s.clicks) << s.what;
  }
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->clicks, 1);
  EXPECT_TRUE(c->GetComponent<Button>()->isActiveAndEnabled());
}

TEST_F(UITest, GroupsAboveTheCanvasAndSortingOrdersCountEachFrame) {
  auto* b = Control<Button>("b", {200, 200}, {0, 0});
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  GameObject* screen = engine.CreateObject("Screen");
  auto* group = screen->AddComponent<CanvasGroup>();
  group->interactable = false;
  // Puts the group above the canvas, so its setting must reach the button through the canvas
  // object.
  canvasObject->transform().SetParent(&screen->transform());
  Frame();
  EXPECT_EQ(b->GetComponent<UIImage>()->tint, b->disabledColor);
  Tap({540, 960});
  EXPECT_EQ(clicks, 0);
  group->interactable = true;
  // Follows the change without a separate frame, so the new setting must count by the time the tap
  // is handled.
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b->GetComponent<UIImage>()->tint, b->normalColor);

  // A second canvas below this one takes the click once its sorting order lifts it above.
  GameObject* other = engine.CreateObject("Other");
  other->AddComponent<Canvas>()->sortingOrder = -1;
  GameObject* cover = engine.CreateObject("cover", &other->transform());
  auto* rt = cover->AddComponent<RectTransform>();
  rt->anchorMin = vec2(0);
  rt->anchorMax = vec2(1);
  rt->sizeDelta = vec2(0);
  cover->AddComponent<UIImage>();
  auto* coverHandler = cover->AddComponent<ClickCounter>();
  Tap({540, 960});
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(coverHandler->clicks, 0);
  // The order is written straight to the field, and the next tap must already go to the cover. The
  // button's count stays at 2.
  other->GetComponent<Canvas>()->sortingOrder = 5;
  Tap({540, 960});
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(coverHandler->clicks, 1);
}

}  // namespace
