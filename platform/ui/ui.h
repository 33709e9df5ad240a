#pragma once
// The UI: screen-space canvases scaled from a reference resolution, rect
// transforms, images, texts, buttons, sliders, canvas groups and the routing
// of the pointer to the topmost element under it. UI world space is screen
// pixels (origin bottom-left), so a UI object's transform position is where
// it shows on screen. Drawn by the renderer over the 3D frame; headless it
// still lays out and routes input (also at time-scale 0).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"

namespace engine {

class InputSystem;
class RectTransform;
class UISystem;

// ------------------------------------------------------------------ canvases and layout

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class Canvas final : public Component {
  REFLECT_TYPE(Canvas);

 public:
  int sortingOrder = 0;
  // Scaling from the reference resolution (portrait 1080 x 1920 in our scenes).
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0.5f;  // 0 follows the width, 1 the height, in between on a log scale
  float scaleFactor() const { return scaleFactor_; }
  // Lays the canvas out for the current screen, children included. The UI system does the same
  // each frame for what changed since.
  void Layout();

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class UISystem;
  // Places the canvas itself (its children follow separately) and remembers what for.
  void LayoutSelf(RectTransform& rt);
  bool NeedsLayout(const RectTransform& rt) const;

  struct Placement {
    int width = -1, height = -1;
    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    vec2 referenceResolution{0};
    float matchWidthOrHeight = 0;
  };
  Placement placed_;
  float scaleFactor_ = 1;
};

// The rectangle of a UI object within its parent's rectangle.
class RectTransform final : public Component {
  REFLECT_TYPE(RectTransform);

 public:
  vec2 anchorMin{0.5f}, anchorMax{0.5f};
  vec2 pivot{0.5f};
  vec2 anchoredPosition{0};
  vec2 sizeDelta{100, 100};

  // In the object's own space, relative to its pivot.
  Rect rect() const;
  vec2 size() const { return vec2(rect().width, rect().height); }
  // World-space corners (screen pixels): bottom-left, top-left, top-right, bottom-right.
  std::array<vec3, 4> GetWorldCorners() const;
  bool ContainsScreenPoint(vec2 p) const;

  void SetAnchoredPosition(vec2 p);
  void SetSizeDelta(vec2 s);
  void SetPivot(vec2 p);
  void SetAnchors(vec2 min, vec2 max);
  // Places the transform from the values above (and its children after it). When code has
  // moved the transform itself since, the anchored position follows the transform instead.
  void Apply();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Canvas;
  friend class UISystem;
  Rect ParentRect() const;
  Rect RectIn(const Rect& parent) const;
  // Places this transform (not its children) within `parent` and remembers what from.
  void ApplyIn(const Rect& parent);
  void RememberPlacement(const Rect& parent);
  // The values, the parent's rectangle and the transform (version) are as when last placed.
  bool PlacedFor(const Rect& parent) const;

  // What the transform was last placed from; a change of any of it places it again.
  struct Placement {
    vec2 anchorMin{0}, anchorMax{0}, pivot{0}, anchoredPosition{0}, sizeDelta{0};
    vec4 parent{0};
    std::uint32_t version = 0;  // 0: never placed (transform versions start at 1)
  };
  Placement placed_;
  vec3 written_{0};
  bool hasWritten_ = false;
};

// Alpha over a subtree, and whether it takes pointer input.
class CanvasGroup final : public Component {
  REFLECT_TYPE(CanvasGroup);

 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

// The safe area of the screen, in pixels (the whole window on desktop).
class ScreenSafeArea {
 public:
  static Rect Get();
};

// ------------------------------------------------------------------ sprites and graphics

// A picture for images: a texture and, for sliced drawing, its border in texels.
class Sprite {
 public:
  std::shared_ptr<Texture> texture;
  vec4 border{0};  // left, bottom, right, top
  std::string name;

  static std::shared_ptr<Sprite> FromImage(Image image, std::string name, vec4 border = vec4(0));
  // Shapes made in code, white so that the image colour tints them.
  static std::shared_ptr<Sprite> RoundedRect(int width, int height, int radius);
  static std::shared_ptr<Sprite> Circle(int diameter);
  static std::shared_ptr<Sprite> Ring(int diameter, int thickness);
  // Small white icons: "speaker", "speaker_off", "music", "music_off", "vibration", "gear",
  // "coin", "star", "play", "pause", "close", "home", "retry", "arrow_right", "lock", "check", "hand".
  static std::shared_ptr<Sprite> Icon(const std::string& name, int size = 128);
  // Loads "Sprites/Name" (a PNG in the resource folder) or "builtin:rounded", "builtin:circle",
  // "builtin:ring", "builtin:icon/NAME".
  static std::shared_ptr<Sprite> Load(const std::string& path, std::string& error);
};

// Something that draws in a canvas and can be hit by the pointer.
class Graphic : public Component {
  REFLECT_TYPE(Graphic);

 public:
  Color color;
  bool raycastTarget = true;

  // The colour a selectable gives it (pressed, disabled looks), multiplied in when drawn.
  Color tint;
  // The alpha of the canvas groups above, times its own colour's.
  float EffectiveAlpha() const;
  // Draws into its rect transform's rectangle; nothing without one.
  void Draw(Draw2D& out, float alpha);
  // Draws into `rect`, in the object's own space (the UI system passes the one it laid out).
  virtual void DrawRect(Draw2D& out, float alpha, const Rect& rect) = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class UIImage final : public Graphic {
  REFLECT_TYPE_AS(UIImage, "Image");

 public:
  std::shared_ptr<Sprite> sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;  // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: 0 bottom 1 right 2 top 3 left
  float fillAmount = 1;
  bool fillClockwise = true;
  bool preserveAspect = false;

  void DrawRect(Draw2D& out, float alpha, const Rect& rect) override;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                        LowerCenter, LowerRight };

class UIText final : public Graphic {
  REFLECT_TYPE_AS(UIText, "Text");

 public:
  std::string text;
  float fontSize = 36;  // in canvas units
  TextAnchor alignment = TextAnchor::MiddleCenter;

  UIText() { raycastTarget = false; }  // texts let clicks through unless asked

  void DrawRect(Draw2D& out, float alpha, const Rect& rect) override;
};

// ------------------------------------------------------------------ controls

struct PointerEvent {
  vec2 position{0};
  vec2 pressPosition{0};
  vec2 delta{0};
};

// Any component that wants the clicks on its element (the topmost graphic under the
// pointer, or its children) implements this beside being a component.
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEvent& e) = 0;
};

// A UI element that reacts to the pointer; the routing finds the nearest one at or above
// the topmost graphic under the pointer.
class Selectable : public Component {
  REFLECT_TYPE(Selectable);

 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // the graphic tinted by the looks; its own when unset
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  // Interactable here and in every canvas group above.
  bool IsInteractable() const;
  bool pressed() const { return pressed_; }

  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
  virtual void OnPointerClick(const PointerEvent&) {}
  virtual void OnDrag(const PointerEvent&) {}

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void UpdateLook();

 private:
  friend class UISystem;
  // The look for what the canvas groups above allow; `own` is the object's first graphic.
  void ApplyLook(Graphic* own, bool groupsAllow);
  bool pressed_ = false;
};

class Button final : public Selectable {
  REFLECT_TYPE(Button);

 public:
  BoundEvent<> onClick;
  // The moment the finger lands, for controls that must not wait for the release (a
  // start prompt that the same held finger goes on to steer from).
  BoundEvent<> onPointerDown;
  void OnPointerClick(const PointerEvent&) override;
  void OnPointerDown(const PointerEvent&) override;
};

class Slider final : public Selectable {
  REFLECT_TYPE(Slider);

 public:
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  BoundEvent<float> onValueChanged;

  float value() const { return value_; }
  void SetValue(float v);               // notifies on a change
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;

  void Start() override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;

 private:
  void Set(float v, bool notify);
  void FromPointer(vec2 p);
  void UpdateVisuals();
  float value_ = 0;
};

// ------------------------------------------------------------------ the system

class UISystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 200;  // routes the pointer after the input layer has read it
  explicit UISystem(Engine& e);
  ~UISystem() override;

  void FrameStart() override;  // layout where something changed, then the pointer
  // Draws every canvas, in sorting order then hierarchy order (the renderer calls this).
  void Draw(Draw2D& out);
  // The topmost graphic under a screen point that takes the pointer, or null.
  Graphic* Raycast(vec2 screenPoint);
  // Lays out every canvas now, whether or not anything changed.
  void LayoutAll();

  void Add(Canvas* c);
  void Remove(Canvas* c);
  // UI components call this when they come, go or change activation: the element lists
  // are built again before their next use.
  void MarkHierarchyChanged() { hierarchyChanged_ = true; }

 private:
  // An object under a root canvas. A canvas's objects are consecutive, depth first, parents
  // before children: the drawing order.
  struct Node {
    Transform* transform = nullptr;
    std::shared_ptr<LifeToken> life;  // the object's; a new object at a dead one's address never passes for it
    Ref<RectTransform> rect;
    Ref<CanvasGroup> group;
    Ref<Graphic> graphic;  // the first one: what a selectable without a target graphic tints
    int parent = -1;
    std::uint32_t firstClickable = 0, clickableEnd = 0;
    std::size_t componentCount = 0;
    bool active = false;
    bool canvas = false;  // the search for the element under the pointer stops at a canvas
    // Each refresh: what the canvas groups from here up allow, and where the layout put it.
    float alpha = 1;
    bool interactable = true, blocksRaycasts = true;
    Rect laidOut;
  };
  // An object above a canvas: its groups count for input, and a move there can nest the canvas.
  struct Ancestor {
    Transform* transform = nullptr;
    std::shared_ptr<LifeToken> life;
    Ref<CanvasGroup> group;
    std::size_t componentCount = 0;
  };
  struct CanvasEntry {
    Canvas* canvas = nullptr;
    bool root = false;  // nested canvases are drawn as part of the root one
    std::uint32_t firstAncestor = 0, ancestorEnd = 0;
    std::uint32_t firstNode = 0, nodeEnd = 0;
    std::uint32_t firstDrawn = 0, drawnEnd = 0;
  };
  struct Clickable {
    Ref<Component> component;
    Selectable* selectable = nullptr;
    IPointerClickHandler* handler = nullptr;
  };
  struct Drawn {
    Ref<Graphic> graphic;
    int node = -1;
  };
  struct Look {
    Ref<Selectable> selectable;
    int node = -1;
  };

  // Builds the element lists again where the hierarchy changed, orders the canvases and
  // lays out what changed (everything when forced).
  void Refresh(bool force = false);
  bool ListsUpToDate() const;
  bool SameSubtree(const Transform& t, int parent, std::uint32_t& at, std::uint32_t end) const;
  void Rebuild();
  void AddSubtree(Transform& t, int parent);
  void LayOut(const CanvasEntry& entry, bool force);
  int DrawnAt(vec2 screenPoint) const;  // an index into drawn_, or -1
  int NodeAt(vec2 screenPoint) const;
  int TargetAt(int node) const;
  Selectable* SelectableAt(int node) const;
  void UpdateLooks();

  InputSystem* input_ = nullptr;
  std::vector<Canvas*> canvases_;  // enabled canvases, in the order they came
  bool hierarchyChanged_ = true;
  std::vector<CanvasEntry> entries_;  // one per canvas, in the same order
  std::vector<std::uint32_t> order_;  // root canvases' entries in sorting order
  std::vector<Ancestor> ancestors_;
  std::vector<Node> nodes_;
  std::vector<Drawn> drawn_;
  std::vector<Look> looks_;
  std::vector<Clickable> clickables_;
  std::vector<Clickable> clicking_;  // the clicked element's handlers, copied: a handler may change the lists
  Ref<GameObject> pressedObject_;
  Ref<Selectable> pressed_;
  vec2 pressPosition_{0};
  int overlay_ = 0;
};

// Registers the UI's component types for data files.
void RegisterUITypes();

}  // namespace engine
