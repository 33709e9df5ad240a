// The vibration switch, its button and the triggers on a desktop (not Android) device.
#include <gtest/gtest.h>

#include "platform/data/data.h"
#include "prototype/vibration/vibration.h"
#include "tests/support/support.h"

using namespace engine;
using namespace Prototype::Vibration;
using test_support::BuildScene;

namespace {

// Checks the vibration switch and the triggers by reading the list of haptic requests instead of
// feeling a device. Run() makes an engine on the fixture's preferences file, so two runs within
// one test share the stored switch as a restart would. With the switch off the triggers add no
// request; with it on, the trigger used decides the kind of request. Each test has its own fixture
// and folder, so a test begins with nothing stored and the switch on.
class VibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUITypes();
    RegisterVibrationTypes();
  }
  // A program run on this test's preferences file.
  std::unique_ptr<Engine> Run() {
    auto e = std::make_unique<Engine>();
    dir.OpenPrefs(*e);
    return e;
  }
  int Count(HapticRequest::Kind kind) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& r : Haptics::Requests()) n += r.kind == kind;
    return n;
  }
  test_support::TempDir dir;
};

TEST_F(VibrationTest, TheSwitchIsStoredLoggedShownAndReadBackAfterARestart) {
  {
    // The block destroys this engine before the next one is made, so the file carries the switch
    // across.
    auto e = Run();
    GameObject* go = e->CreateObject("Switch");
    auto* image = go->AddComponent<UIImage>();
    auto* sw = go->AddComponent<SwitchVibration>();
    LogCapture log;
    e->Frame(0.01);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"True"}));
    EXPECT_EQ(image->color, Color(0, 1, 0, 1));  // no pictures: tinted green for on
    // No VibrationManager exists in this run: the switch is stored, logged and shown without one.
    sw->SetEnableVibro();
    EXPECT_EQ(log.Texts().back(), "False");
    EXPECT_EQ(image->color, Color(1, 0, 0, 1));
    EXPECT_EQ(e->prefs().GetInt("vibro_on", -1), 0);
  }
  // A new program run reads the stored switch when the manager is created.
  auto e = Run();
  EXPECT_TRUE(VibrationSettings::IsVibroEnabled());  // on at start
  // Until here the switch reads true although the file holds 0; creating the manager is what loads
  // it.
  auto* manager = e->CreateObject("Vibration")->AddComponent<VibrationManager>();
  EXPECT_FALSE(VibrationSettings::IsVibroEnabled());
  manager->TriggerSuccess();
  manager->TriggerDefault();
  EXPECT_EQ(Count(HapticRequest::Kind::Haptic), 0);
  EXPECT_EQ(Count(HapticRequest::Kind::DefaultVibration), 0);
  // With pictures the button shows the "disable" one.
  GameObject* go = e->CreateObject("Switch");
  auto* image = go->AddComponent<UIImage>();
  auto* sw = go->AddComponent<SwitchVibration>();
  sw->enable = Sprite::Icon("vibration", 16);
  sw->disable = Sprite::Icon("vibration_off", 16);
  // Called by hand because no frame has run since the pictures were set.
  sw->UpdateBttn();
  EXPECT_EQ(image->sprite, sw->disable);
  sw->SetEnableVibro();
  EXPECT_EQ(image->sprite, sw->enable);
  EXPECT_EQ(e->prefs().GetInt("vibro_on", -1), 1);
}

TEST_F(VibrationTest, TriggersOnADeviceThatIsNotAndroid) {
  auto e = Run();
  auto* m = e->CreateObject("Vibration")->AddComponent<VibrationManager>();
  EXPECT_EQ(VibrationManager::Instance.get(), m);
  // Two entries share the name "pulse" at positions 0 and 1. Below, "pulse" and 1 therefore match
  // an entry while "missing" and 9 do not, and all four must end the same way.
  m->hapticTypes = {{"pulse", {0, 50, 50, 50}, {0, 255, 0, 255}, true}, {"pulse", {0, 10}, {0, 100}, false}};
  m->TriggerSuccess();
  ASSERT_EQ(Haptics::Requests().back().kind, HapticRequest::Kind::Haptic);
  EXPECT_EQ(Haptics::Requests().back().type, HapticTypes::Success);
  EXPECT_FALSE(Haptics::Requests().back().fallbackToVibrate);
  // By name and by position: the engine's default vibration, whatever the list holds.
  for (auto trigger : {+[](VibrationManager* v) { v->TriggerNoDefault(std::string("pulse")); },
                       +[](VibrationManager* v) { v->TriggerNoDefault(std::string("missing")); },
                       +[](VibrationManager* v) { v->TriggerNoDefault(1); },
                       +[](VibrationManager* v) { v->TriggerNoDefault(9); }}) {
    // Cleared before each trigger, so a size of 1 means that this trigger made exactly one
    // request.
    Haptics::ClearRequests();
    // The plus sign before each lambda turns it into a plain function pointer, which gives the
    // list a single element type.
    trigger(m);
    ASSERT_EQ(Haptics::Requests().size(), 1u);
    EXPECT_EQ(Haptics::Requests()[0].kind, HapticRequest::Kind::DefaultVibration);
  }
  // A custom Vibro plays the typed haptic off Android.
  auto* vibro = e->CreateObject("Vibro")->AddComponent<Vibro>();
  vibro->type = TVibration::Custom;
  vibro->hapticTypes = HapticTypes::Warning;
  // A pattern is given too, yet the request off Android is an IOSHaptic that carries the Warning
  // type.
  vibro->pattern = {0, 100};
  Haptics::ClearRequests();
  vibro->Trigger();
  ASSERT_EQ(Haptics::Requests().size(), 1u);
  EXPECT_EQ(Haptics::Requests()[0].kind, HapticRequest::Kind::IOSHaptic);
  EXPECT_EQ(Haptics::Requests()[0].type, HapticTypes::Warning);
  // Disabling the manager releases the haptics engine.
  m->SetEnabled(false);
  EXPECT_EQ(Haptics::Requests().back().kind, HapticRequest::Kind::IOSRelease);
}

TEST_F(VibrationTest, PatternsComeFromSceneData) {
  auto e = Run();
  auto roots = BuildScene(*e, R"({"objects": [{"name": "Vibration", "components": [{"type": "VibrationManager",
    "fields": {"hapticTypes": [{"name": "buzz", "pattern": [0, 200], "amplitudes": [0, 255], "repeat": true}]}}]}]})",
                          "v.json");
  auto* m = roots[0]->GetComponent<VibrationManager>();
  // Asserted before the first entry is read.
  ASSERT_EQ(m->hapticTypes.size(), 1u);
  EXPECT_EQ(m->hapticTypes[0].name, "buzz");
  EXPECT_EQ(m->hapticTypes[0].pattern, (std::vector<std::int64_t>{0, 200}));
  EXPECT_TRUE(m->hapticTypes[0].repeat);
  std::string error;
  // A misspelt field is an error and is not skipped. The path in the message includes the position
  // in the list, hapticTypes/0/patern, so the entry can be found among several.
  BuildFromText(*e, R"({"objects": [{"name": "V", "components": [{"type": "VibrationManager",
    "fields": {"hapticTypes": [{"name": "buzz", "patern": [0]}]}}]}]})",
                "bad.json", error);
  EXPECT_NE(error.find("bad.json: at /objects/0/components/0/fields/hapticTypes/0/patern: unknown field 'patern'"),
            std::string::npos)
      << error;
}

}  // namespace
