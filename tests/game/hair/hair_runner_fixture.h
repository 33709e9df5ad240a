#pragma once
// A small hair level for the runner's tests: ground on layer 8 with an edge at z = 40, the
// hair runner on layer 9 with her controller, body, movement, input and animator, the start
// point, the camera rig and the game manager, built from scene text as a level would be.
#include <string>

#include "game/character/camera_controller.h"
#include "game/flow/game_manager.h"
#include "game/hair/hair_movement.h"
#include "tests/game/hair/hair_fixture.h"

namespace hair_test {

// The hair runner's animator parameters, on states without clips.
inline constexpr const char* kRunnerController = R"({"parameters": [
  {"name": "Run", "type": "bool"}, {"name": "Hang", "type": "bool"}, {"name": "Swing", "type": "bool"},
  {"name": "idle", "type": "bool"}, {"name": "Fail", "type": "trigger"}],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}, {"name": "Fail"}],
    "transitions": [{"from": "Any", "to": "Fail", "conditions": [{"trigger": "Fail"}]}]}]})";

inline std::string HairRunnerScene(const std::string& extraObjects) {
  return R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 5, -8]},
     "components": [{"type": "Camera"}, {"type": "CameraController", "fields": {"cameraOffset": [0, 5, -8], "_currentState": "Follow"}}]},
    {"name": "GameManager", "components": [{"type": "GameManager"}]},
    {"name": "Start", "transform": {"position": [0, 0.1, -2]}, "components": [{"type": "PlayerPointController"}]},
    {"name": "Ground", "layer": 8, "transform": {"position": [0, -0.5, 15]},
     "components": [{"type": "BoxCollider", "fields": {"size": [10, 1, 50]}}]},
    {"name": "Girl", "tag": "Player", "layer": 9, "transform": {"position": [0, 0.1, 0]}, "components": [
      {"type": "CharacterController", "fields": {"radius": 0.3, "height": 1.6, "center": [0, 0.8, 0]}},
      {"type": "Rigidbody", "fields": {"isKinematic": true, "useGravity": false}},
      {"type": "CharacterMovementController", "fields": {"_characterController": "Girl", "groundLayerMask": [8]}},
      {"type": "CharacterInputController", "fields": {"dragSpeed": 2}}],
     "children": [{"name": "Model", "components": [{"type": "Animator"}]}]})" +
         (extraObjects.empty() ? "" : ", " + extraObjects) + R"(
  ]})";
}

class HairRunnerTest : public HairTest {
 protected:
  // Builds the level; the frame after it runs the first Start calls.
  void Build(const std::string& extraObjects = "") {
    test_support::BuildScene(engine, HairRunnerScene(extraObjects));
    girl = engine.Find("Girl");
    ASSERT_TRUE(girl);
    std::string error;
    auto controller = AnimatorController::Parse(kRunnerController, "runner.controller.json", error);
    ASSERT_TRUE(controller) << error;
    animator = girl->transform().Find("Model")->gameObject().GetComponent<Animator>();
    animator->controller = controller;
    movement = girl->GetComponent<CharacterMovementController>();
    input = girl->GetComponent<CharacterInputController>();
    CharacterMovementController::OnFollowMe.Subscribe(this, [this](StateCamera s, float v) {
      follows.push_back({s, v});
    });
    Frames(1);
  }

  void Steps(int n) { Frames(n, 0.02); }  // one physics step a frame
  void Press(float x = 270, float y = 300) { In().Queue({0, InputEvent::Type::Down, vec2(x, y)}); }
  void MoveTo(float x, float y = 300) { In().Queue({0, InputEvent::Type::Move, vec2(x, y)}); }
  void Release() { In().Queue({0, InputEvent::Type::Up, In().pointer()}); }
  InputSystem& In() { return engine.System<InputSystem>(); }
  vec3 Pos() const { return girl->transform().position(); }
  GameManager& Game() const { return *GameManager::instance.get(); }

  struct Follow {
    StateCamera state;
    float value;
    friend bool operator==(const Follow&, const Follow&) = default;
  };

  GameObject* girl = nullptr;
  Animator* animator = nullptr;
  CharacterMovementController* movement = nullptr;
  CharacterInputController* input = nullptr;
  std::vector<Follow> follows;
};

}  // namespace hair_test
