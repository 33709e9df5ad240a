// The tuning panel's two sliders on the hair runner's drag and run speeds, bound to the
// sliders' change as a scene binds them; a speed of exactly 0 stays 0.
#include <string>

#include "game/flow/test_settings.h"
#include "tests/game/hair/hair_runner_fixture.h"

namespace hair_test {
namespace {

// Checks the panel that shows and sets the runner's drag and run speeds. BuildPanel adds it to the
// runner's scene with both sliders bound to the same method, and the frame it runs fills sliders
// and texts from the current speeds. The tests then move a slider and read the speed and the text.
class TestSettingsTest : public HairRunnerTest {
 protected:
  void BuildPanel() {
    // The maximum of 50 leaves room for the values the tests set, the largest being 30.
    Build(R"({"name": "Panel", "components": [{"type": "Canvas"}, {"type": "TestSettings", "fields": {
        "slider": "Panel/Drag", "txt": "Panel/DragText", "slider2": "Panel/Run", "txt2": "Panel/RunText"}}],
      "children": [
        {"name": "Drag", "components": [{"type": "Slider", "fields": {"maxValue": 50, "onValueChanged": [
          {"target": "Panel", "component": "TestSettings", "method": "Chnage"}]}}]},
        {"name": "DragText", "components": [{"type": "Text"}]},
        {"name": "Run", "components": [{"type": "Slider", "fields": {"maxValue": 50, "onValueChanged": [
          {"target": "Panel", "component": "TestSettings", "method": "Chnage"}]}}]},
        {"name": "RunText", "components": [{"type": "Text"}]}]})");
    Frames(1);
  }
  // Nothing is checked for null here or in Text, so BuildPanel has to come first and the name must
  // be a child of Panel.
  Slider& Get(const char* name) { return *engine.Find("Panel")->transform().Find(name)->gameObject().GetComponent<Slider>(); }
  std::string Text(const char* name) {
    return engine.Find("Panel")->transform().Find(name)->gameObject().GetComponent<UIText>()->text;
  }
};

TEST_F(TestSettingsTest, TheSlidersStartAtTheRunnersSpeedsAndMovingThemSetsThem) {
  BuildPanel();
  EXPECT_FLOAT_EQ(Get("Drag").value(), 2.0f);
  EXPECT_EQ(Text("DragText"), "2");
  EXPECT_FLOAT_EQ(Get("Run").value(), 15.0f);
  EXPECT_EQ(Text("RunText"), "15");
  Get("Drag").SetValue(3.5f);
  EXPECT_FLOAT_EQ(input->dragSpeed, 3.5f);
  EXPECT_EQ(Text("DragText"), "3.5");
  Get("Run").SetValue(20);
  EXPECT_FLOAT_EQ(movement->speed, 20.0f);
  EXPECT_EQ(Text("RunText"), "20");
}

TEST_F(TestSettingsTest, ASpeedOfZeroStaysZeroAndOnlyTheTextsItAllowsChange) {
  BuildPanel();
  // Set after BuildPanel, so the sliders already hold 2 and 15 from the speeds at the start.
  input->dragSpeed = 0;
  Get("Drag").SetValue(4);
  EXPECT_FLOAT_EQ(input->dragSpeed, 0.0f);
  EXPECT_EQ(Text("DragText"), "4") << "the drag speed's text still follows its slider";
  movement->speed = 0;
  Get("Run").SetValue(30);
  EXPECT_FLOAT_EQ(movement->speed, 0.0f);
  // The 15 was written when the panel started; moving the slider to 30 leaves it there.
  EXPECT_EQ(Text("RunText"), "15") << "the run speed's text waits for a speed it may write";
}

}  // namespace
}  // namespace hair_test
