// The UI's component types, enums and sprite loader for data files.
#include "platform/ui/ui.h"

namespace engine {

// Describes the UI components to the reflection layer, so that data can address their fields by
// name. A Bind function names the fields of one component, and a component with a shared base
// pulls in the base's list first. RegisterUITypes then makes the enums, the sprite loader and the
// component types known in one call. A member left out of Bind is not reachable through the names
// given here.
void Canvas::Bind(TypeBuilder<Canvas>& b) {
  b.Field(REFLECT(sortingOrder));
  b.Field(REFLECT(scaleMode));
  b.Field(REFLECT(referenceResolution));
  b.Field(REFLECT(matchWidthOrHeight));
}

void RectTransform::Bind(TypeBuilder<RectTransform>& b) {
  b.Field(REFLECT(anchorMin));
  b.Field(REFLECT(anchorMax));
  b.Field(REFLECT(pivot));
  b.Field(REFLECT(anchoredPosition));
  b.Field(REFLECT(sizeDelta));
}

void CanvasGroup::Bind(TypeBuilder<CanvasGroup>& b) {
  b.Field(REFLECT(alpha));
  b.Field(REFLECT(interactable));
  b.Field(REFLECT(blocksRaycasts));
  b.Field(REFLECT(ignoreParentGroups));
}

void Graphic::Bind(TypeBuilder<Graphic>& b) {
  b.Field(REFLECT(color));
  b.Field(REFLECT(raycastTarget));
}

void UIImage::Bind(TypeBuilder<UIImage>& b) {
  // Brings in color and raycastTarget from Graphic::Bind, so a field added there reaches UIImage
  // and UIText without a change here.
  b.Inherit<Graphic>();
  b.Field(REFLECT(sprite));
  b.Field(REFLECT(type));
  b.Field(REFLECT(fillMethod));
  b.Field(REFLECT(fillOrigin));
  b.Field(REFLECT(fillAmount));
  b.Field(REFLECT(fillClockwise));
  b.Field(REFLECT(preserveAspect));
}

void UIText::Bind(TypeBuilder<UIText>& b) {
  b.Inherit<Graphic>();
  b.Field(REFLECT(text));
  b.Field(REFLECT(fontSize));
  b.Field(REFLECT(alignment));
}

// No highlighted look: a touch screen has no hover to show it.
void Selectable::Bind(TypeBuilder<Selectable>& b) {
  b.Field(REFLECT(interactable));
  b.Field(REFLECT(targetGraphic));
  b.Field(REFLECT(normalColor));
  b.Field(REFLECT(pressedColor));
  b.Field(REFLECT(disabledColor));
}

void Button::Bind(TypeBuilder<Button>& b) {
  b.Inherit<Selectable>();
  b.Field(REFLECT(onClick));
  b.Field(REFLECT(onPointerDown));
}

void Slider::Bind(TypeBuilder<Slider>& b) {
  // Adds interactable, targetGraphic and the three colors to the slider's own fields; Button takes
  // the same five.
  b.Inherit<Selectable>();
  b.Field(REFLECT(fillRect));
  b.Field(REFLECT(handleRect));
  b.Field(REFLECT(minValue));
  b.Field(REFLECT(maxValue));
  b.Field(REFLECT(wholeNumbers));
  // The value a scene starts with is not a change: the slider's event stays quiet.
  b.Setter("value", &Self::SetValueWithoutNotify);
  b.Field(REFLECT(onValueChanged));
}

void RegisterUITypes() {
  // The numbers are written out by hand rather than taken from the enumerators, so renumbering or
  // extending an enum has to be repeated in its list.
  Types::RegisterEnum<ScaleMode>("ScaleMode", {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
  Types::RegisterEnum<ImageType>("ImageType", {{"Simple", 0}, {"Sliced", 1}, {"Filled", 2}});
  Types::RegisterEnum<FillMethod>("FillMethod", {{"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 2}});
  Types::RegisterEnum<TextAnchor>("TextAnchor", {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2},
                                                 {"MiddleLeft", 3}, {"MiddleCenter", 4}, {"MiddleRight", 5},
                                                 {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8}});
  AssetLoaders::Register<Sprite>("sprite", [](const std::string& p, std::string& e) { return Sprite::Load(p, e); });
  // Graphic and Selectable are not registered: they serve as bases, and their fields arrive
  // through Inherit in the types below.
  Types::Register<Canvas>();
  Types::Register<RectTransform>();
  Types::Register<CanvasGroup>();
  Types::Register<UIImage>();
  Types::Register<UIText>();
  Types::Register<Button>();
  Types::Register<Slider>();
}

}  // namespace engine
