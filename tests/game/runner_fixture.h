/*
 * Gives the runner's tests a complete small level and short calls to play it. A test calls Build
 * first, which makes the scene from text, gives the girl's model its animator controller, fills
 * the pointers and runs one frame. After that the test queues pointer events with Press, Move and
 * Release, advances time with Frame or Seconds, and reads the outcome from the components or from
 * Pos.
 */
#pragma once
// A small level for the runner's tests: ground on layer 8, the girl on layer 9 with
// her controller, body, movement, animator and character, the input handler, the
// camera rig and the game manager, built from scene text as a level scene would be.
#include <gtest/gtest.h>

#include <string>

#include "game/character/camera_controller.h"
#include "game/character/character.h"
#include "game/character/character_movement.h"
#include "game/character/input_handler.h"
#include "game/flow/game_manager.h"
#include "game/game.h"
#include "platform/app/app.h"
#include "platform/input/input.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace runner_test {

using namespace engine;
using namespace game;

// The girl's animator parameters, on states without clips.
inline constexpr const char* kController = R"({"parameters": [
  {"name": "Run", "type": "bool"}, {"name": "Hang", "type": "bool"}, {"name": "Swing", "type": "bool"},
  {"name": "Fail", "type": "bool"}, {"name": "FallBack", "type": "bool"}],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}]}]})";

// The extra fields are spliced in after _isCanMove, with the comma added here. Pass bare JSON
// members without braces or a leading comma: "a": 1 ends the object as true, "a": 1}}. An empty
// string adds nothing.
inline std::string RunnerScene(const std::string& movementFields) {
  // The ground is 1 thick and centred at y = -0.5, so its top is at y = 0, and it reaches from z =
  // -50 to 250. The girl's capsule has its foot at her origin (0.8 - 1.6 / 2 = 0), so she starts
  // 0.1 above it.
  return R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 4, -7]},
     "components": [{"type": "Camera"}, {"type": "CameraController", "fields": {"cameraOffset": [0, 4, -6], "distance": 2}}]},
    {"name": "GameManager", "components": [{"type": "GameManager"}]},
    {"name": "Input", "components": [{"type": "InputHandler", "fields": {"_swipeIntesity": 1, "_maxAspectPercent": 1}}]},
    {"name": "Ground", "layer": 8, "transform": {"position": [0, -0.5, 100]},
     "components": [{"type": "BoxCollider", "fields": {"size": [10, 1, 300]}}]},
    {"name": "Girl", "tag": "Player", "layer": 9, "transform": {"position": [0, 0.1, 0]}, "components": [
      {"type": "CharacterController", "fields": {"radius": 0.3, "height": 1.6, "center": [0, 0.8, 0]}},
      {"type": "Rigidbody", "fields": {"isKinematic": true, "useGravity": false}},
      {"type": "CharacterMovement", "fields": {"_characterController": "Girl", "_selfRigidbody": "Girl",
        "_horizontalMoveCurve": [[0, 1], [1, 1]], "_shiftLimits": [-2, 2], "_groundLayerMask": [8],
        "_horizontalMoveSpeed": 10, "_isCanMove": true)" +
         (movementFields.empty() ? "" : ", " + movementFields) + R"(}},
      {"type": "CharacterAnimator", "fields": {"_selfAnimator": "Girl/Model", "_crownPlaceBone": "Girl/Model/Head"}},
      {"type": "Character", "fields": {"_characterMovement": "Girl", "_animator": "Girl"}}],
     "children": [{"name": "Model", "components": [{"type": "Animator"}],
                   "children": [{"name": "Head", "transform": {"position": [0, 1.5, 0]}}]}]}
  ]})";
}

class RunnerTest : public ::testing::Test {
 protected:
  // The types are registered before any scene is built, since the scene text names its components
  // by type.
  RunnerTest() {
    dir.OpenPrefs(engine);
    RegisterPlatformTypes();
    Prototype::RegisterPrototypeTypes();
    RegisterGameTypes();
  }

  // Builds the level; the frame after it runs the first Start calls.
  void Build(const std::string& movementFields = "") {
    engine.SetScreenSize(540, 960);
    test_support::BuildScene(engine, RunnerScene(movementFields));
    girl = engine.Find("Girl");
    // A failed assertion here leaves Build but not the calling test, which goes on with the
    // pointers not yet filled still null.
    ASSERT_TRUE(girl);
    std::string error;
    auto controller = AnimatorController::Parse(kController, "girl.controller.json", error);
    ASSERT_TRUE(controller) << error;
    // The animator lives on the model below the runner's object, as in the real prefab.
    animator = girl->transform().Find("Model")->gameObject().GetComponent<Animator>();
    // Set before the first frame, so the controller is in place when the Start calls run.
    animator->controller = controller;
    character = girl->GetComponent<Character>();
    movement = girl->GetComponent<CharacterMovement>();
    camera = CameraController::Instance.get();
    Frame();
  }

  void Frame(double dt = 1.0 / 60) { engine.Frame(dt); }
  void Seconds(double s) { test_support::StepSeconds(engine, s); }
  // The default x of 270 is the middle of the 540-pixel screen that Build sets.
  void Press(float x = 270, float y = 300) { Input().Queue({0, InputEvent::Type::Down, vec2(x, y)}); }
  void Move(float x, float y = 300) { Input().Queue({0, InputEvent::Type::Move, vec2(x, y)}); }
  // The finger lifts where the pointer is at the moment of this call, as the position is read here
  // and stored in the event.
  void Release() { Input().Queue({0, InputEvent::Type::Up, Input().pointer()}); }
  InputSystem& Input() { return engine.System<InputSystem>(); }
  vec3 Pos() const { return girl->transform().position(); }

  // Declared before the engine and so destroyed after it: the folder with the preferences outlives
  // the engine that opened them.
  test_support::TempDir dir;
  Engine engine;
  // These pointers are null until Build and own nothing; they point at objects in the engine's
  // scene.
  GameObject* girl = nullptr;
  Animator* animator = nullptr;
  Character* character = nullptr;
  CharacterMovement* movement = nullptr;
  CameraController* camera = nullptr;
};

}  // namespace runner_test
